/*
 * Turns one knob into a low-pass or a high-pass with a blended passage between them. setTone moves
 * the tone a limited step, picks one of four modes and sets the weights and the cutoff of the
 * stage in charge; the sample methods then follow that mode. Because of the step limit, setTone
 * must be called repeatedly for the tone to arrive.
 */
#include "engine/modulation/LowHighToneFilter.h"

#include <cmath>

LowHighToneFilter::LowHighToneFilter()
{
    setSampleRate(44100.0f);
    setTone(0.5f, 0.0f);
}

void LowHighToneFilter::setSampleRate(float sr)
{
    highpassStage.setSampleRate(sr);
    lowpassStage.setSampleRate(sr);
}

void LowHighToneFilter::setTone(float t, float resonance)
{
    const float c = tone;
    const double cd = c;
    float e;
    // Steps shrink near the middle, where the blends are just 0.01 wide. From 0.5 towards 1 the
    // tone takes about 25 calls to reach 0.505, about 5 more to 0.51, then moves 0.005 per call.
    if (cd <= 0.49)
        e = 0.005f;
    else if (cd <= 0.495)
        e = 0.001f;
    else if (cd < 0.505)
        e = 0.0002f;
    else if (cd < 0.51)
        e = 0.001f;
    else
        e = 0.005f;
    targetTone = t;
    if (t - c >= e)
        tone = c + e;
    else if (c - t >= e)
        tone = c - e;
    else
        tone = t;

    const float a = tone;
    filterWeight = 1.0f;
    bypassWeight = 0.0f;
    const float r = std::fmin(resonance, 0.9f);
    if (a < 0.49f)
    {
        mode = 0;
        // At a tone of 0.49 the cubic reaches about 20000 Hz, the fixed cutoff of the blend, so
        // the cutoff does not jump between the modes.
        lowpassStage.setCutoffResonance(a * a * a * 169997.2f, r, false);
    }
    else if (a > 0.49f && a < 0.5f)
    {
        mode = 1;
        // The weight is 1 at 0.49, 0.25 at 0.495 and 0 at 0.5.
        filterWeight = (0.5f - a) * (0.5f - a) * 10000.0f;
        bypassWeight = 1.0f - filterWeight;
        lowpassStage.setCutoffResonance(20000.0f, r, false);
    }
    else if (a > 0.5f && a < 0.51f)
    {
        mode = 2;
        // h runs from 0 at 0.5 to 1 at 0.51, so 0.505 gives a filter weight of 0.25.
        const float h = float(1.0 - (0.51 - double(a)) * 100.0);
        filterWeight = h * h;
        bypassWeight = 1.0f - h * h;
        highpassStage.setCutoffResonance(5.0f, r, false);
    }
    else
    {
        mode = 3;
        const float d = a - 0.51f;
        // A tone of exactly 0.5 also lands here, with a cutoff near 4.9 Hz. The 10000 Hz cap is
        // reached at about 0.942.
        highpassStage.setCutoffResonance(std::fmin(d * d * d * 123927.945f + 5.0f, 10000.0f), r, false);
    }
}

float LowHighToneFilter::processSample(float x)
{
    switch (mode)
    {
    case 0:
        return lowpassStage.lowpassSample(x);
    case 1:
    {
        // The stages run in series here, whereas process feeds both of them the input.
        const float h = highpassStage.highpassSample(x);
        return lowpassStage.lowpassSample(h) * filterWeight + h * bypassWeight;
    }
    case 2:
    {
        const float l = lowpassStage.lowpassSample(x);
        return l * bypassWeight + highpassStage.highpassSample(l) * filterWeight;
    }
    case 3:
        return highpassStage.highpassSample(x);
    default:
        return x;
    }
}

void LowHighToneFilter::process(float* s, int n)
{
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j];
        switch (mode)
        {
        case 0:
            s[j] = lowpassStage.lowpassSample(x);
            break;
        case 1:
            // The result is dropped; the call keeps the idle stage's state following the signal
            // for when the tone crosses the middle.
            highpassStage.highpassSample(x);
            s[j] = lowpassStage.lowpassSample(x) * filterWeight + x * bypassWeight;
            break;
        case 2:
            lowpassStage.lowpassSample(x);
            s[j] = highpassStage.highpassSample(x) * filterWeight + x * bypassWeight;
            break;
        case 3:
            s[j] = highpassStage.highpassSample(x);
            break;
        default:
            break;
        }
    }
}
