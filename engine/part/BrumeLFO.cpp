/*
 * Mixes the base LFO's value with its product with a second LFO, then scales the result.
 * applySettings writes the fields that the next tick reads, and passes on shape and rates only
 * when they differ from the current ones.
 */
#include "engine/part/BrumeLFO.h"

#include "engine/part/LfoParams.h"

#include <algorithm>

BrumeLFO::BrumeLFO()
{
    second.setWaveform(3);
}

float BrumeLFO::tick(int frames)
{
    float v = LFO::tick(frames);
    // While off, the second LFO is not ticked and does not advance.
    if (secondOn != 0)
    {
        const float s = second.tick(frames);
        // With v = 0.5, s = -1 and depth 0.5 the mix is -0.25 + 0.25 = 0.
        v = secondDepth * v * s + (1.0f - secondDepth) * v;
    }
    output = v * scale;
    return output;
}

void BrumeLFO::applySettings(const LfoSettings& s)
{
    if (s.shape != waveform) setWaveform(s.shape);
    setCenterAndDepth(s.center, s.depth);
    if (s.rateHz != rate) setRate(std::max(s.rateHz, 0.001f));
    setRandomAmount(s.randomRange);
    setRandomDirection(s.randomReverse ? 1 : 0);
    unipolar = s.unidirectional ? 1 : 0;
    secondOn = s.pulseOn ? 1 : 0;
    secondDepth = s.pulseMix;
    if (s.pulseRate > 0.0f && s.pulseRate != second.rate) second.setRate(s.pulseRate);
    scale = s.scale;
}
