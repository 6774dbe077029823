/*
 * Filters a buffer in place through one or two resonant biquads in series. setSampleRate comes
 * before setCoefficients, which divides by the stored rate; process then carries x1, x2, y1 and y2
 * over from block to block.
 */
#include "engine/modulation/SaturatingLowpassSection.h"

#include "dsp/DenormalFlush.h"

#include <cmath>

void SaturatingLowpassSection::setCoefficients(float f, float r, bool alternativeQ)
{
    // Equals 1 - f x r / (2 x sampleRate): 11025 Hz with r = 1 at 44100 gives 0.875, so more
    // resonance means less input.
    inputGain = (1.0f - f * r / sampleRate + 1.0f) * 0.5f;
    const float Q = alternativeQ ? 3.0f * r + 0.2f : 4.5f * r + 0.5f;
    const float w = f * 6.2824f / sampleRate;
    const float s = std::sin(w), c = std::cos(w);
    const float alpha = s * 0.5f / Q;
    // Scaling all five coefficients by 1 / (1 + alpha) keeps the gain at 0 Hz at 1, before
    // inputGain.
    const float t = 1.0f / (1.0f + alpha);
    b0 = b2 = (1.0f - c) / 2.0f * t;
    b1 = (1.0f - c) * t;
    a1 = -2.0f * c * t;
    a2 = (1.0f - alpha) * t;
}

void SaturatingLowpassSection::setSampleRate(float sr)
{
    sampleRate = sr;
    x1 = x2 = y1 = y2 = 0.0f;
}

void SaturatingLowpassSection::process(float* s, int n, bool clipped)
{
    flushDenormals(x1, x2, y1, y2);
    if (!clipped)
    {
        for (int j = 0; j < n; ++j)
        {
            const float u = inputGain * s[j];
            const float y = b0 * u + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = u;
            y2 = y1;
            y1 = y;
            s[j] = y;
        }
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j];
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Only the fed-back value is softened; the output stays y. y = 1 feeds back 0.95, and fmin
        // holds the cut at 5 percent beyond that, where a bare cubic would in the end flip the
        // sign.
        y1 = y - 0.05f * y * std::fmin(y * y, 1.0f);
        s[j] = y;
    }
}

void TwoSectionLowpass::setSampleRate(float sr)
{
    sectionA.setSampleRate(sr);
    sectionB.setSampleRate(sr);
}

void TwoSectionLowpass::setCoefficients(float f, float r, bool alternativeQ)
{
    sectionA.setCoefficients(f, r, alternativeQ);
    sectionB.setCoefficients(f, r, alternativeQ);
}

void TwoSectionLowpass::process(float* s, int n)
{
    switch (mode)
    {
    case 0:
        sectionB.process(s, n, false);
        break;
    case 1:
        sectionA.process(s, n, false);
        sectionB.process(s, n, false);
        break;
    case 2:
        sectionA.process(s, n, true);
        sectionB.process(s, n, true);
        break;
    default:
        break;
    }
}
