#include "effects/composite/LumoraBasicDelay.h"

#include <algorithm>
#include <cmath>

LumoraBasicDelay::LumoraBasicDelay() : BasicDelay(kMaxDelay)
{
    applyDelay();
    clear();
}

int LumoraBasicDelay::delayFor(float seconds, float rate)
{
    // In single precision, as the stored time and rate are: 0.12 s at 44.1 kHz is 5292 samples.
    const float product = seconds * rate;
    float d = std::isfinite(product) && product > 0.0f ? float(int(std::min(product, 2.0e9f))) : 0.0f;
    while (d >= float(kMaxDelay))
        d *= 0.5f;
    return int(std::max(d, float(kMinDelay)));
}

void LumoraBasicDelay::applyDelay()
{
    setDelay(delayFor(seconds, rate));
}

void LumoraBasicDelay::reset()
{
    clear();
}

void LumoraBasicDelay::setSampleRate(float newRate)
{
    if (!(newRate > 0.0f) || !std::isfinite(newRate)) return;
    rate = newRate;
    applyDelay();
}

void LumoraBasicDelay::setDelayTime(float newSeconds)
{
    seconds = std::isfinite(newSeconds) ? std::max(newSeconds, 0.0f) : 0.0f;
    applyDelay();
}

void LumoraBasicDelay::processChannel(const float* in, float* out, int frames)
{
    // The read index trails the write index by the delay (at least 32), so each sample is read
    // before the write that could land on it.
    for (int i = 0; i < frames; ++i)
    {
        const float x = in[i];
        out[i] = buffer[readIndex];
        buffer[writeIndex] = x;
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;
    }
}
