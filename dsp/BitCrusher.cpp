/*
 * Quantises audio in place to the level count set by setDepth, in one of two loops chosen by
 * force. The smoothed loop carries lastStep and the corrector from block to block, so one object
 * serves one continuous stream until reset.
 */
#include "dsp/BitCrusher.h"

#include <cmath>

namespace
{

/** floor(x) as an int, saturated to the int range (NaN gives 0). */
int32_t floorToInt(double x)
{
    const double f = std::floor(x);
    // NaN fails this comparison too and gives 0, so the cast below only sees values that fit.
    if (!(f > -2147483648.0)) return f < 0.0 ? INT32_MIN : 0;
    if (f > 2147483647.0) return INT32_MAX;
    return int32_t(f);
}

} // namespace

void BitCrusher::setDepth(float c)
{
    c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    levels = float(std::pow(2.0, 2.0 + 14.0 * double(c) * double(c) * double(c)));
}

void BitCrusher::reset()
{
    lastStep = 0;
    corrector.clear();
}

void BitCrusher::process(float* samples, int count, float force, float mix)
{
    const float L = levels;
    if (L >= 64000.0f) return;

    if (force > -0.001f && force < 0.001f)
    {
        // Half a level turns floor into rounding: with L = 4, x = 0.2 gives floor(1.3) / 4 = 0.25,
        // where the smoothed loop's q is 0.
        const float h = L > 0.1f ? 0.5f / L : 0.0f;
        const bool fullMix = mix > 0.999f && mix < 1.001f;
        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];
            const float q = std::floor((x + h) * L) / L * mix;
            samples[i] = fullMix ? q : q + (1.0f - mix) * x;
        }
        corrector.clear();
        if (count > 0) lastStep = floorToInt(double(samples[count - 1] * L));
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const int32_t n = floorToInt(double(L * x));
        const float q = float(n) / L;
        // Only a change of level is a step: with L = 4, going from 0.2 to 0.3 adds one of 0.25.
        if (n != lastStep)
        {
            corrector.addStep(q - float(lastStep) / L, 0.0f);
            lastStep = n;
        }
        const float c = corrector.popSample();
        samples[i] = (c * force + q) * mix + (1.0f - mix) * x;
    }
}
