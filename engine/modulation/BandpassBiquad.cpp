/*
 * Implements three two-pole filters that run one channel in place, sample by sample. reset()
 * stores the rate that the coefficient setters divide by but leaves the old coefficients standing,
 * so a setter must follow a change of rate. The notch and the high-pass share runBiquad(), while
 * the band-pass has its own loop because it feeds its last output back into its input.
 */
#include "engine/modulation/BandpassBiquad.h"

#include "dsp/DenormalFlush.h"

#include <cmath>

namespace
{

/** The direct-form-I step over a buffer in place. */
template <typename B> void runBiquad(B& f, float* s, int n)
{
    flushDenormals(f.x1, f.x2, f.y2, f.y1);
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j];
        const float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        s[j] = y;
    }
}

template <typename B> void resetBiquad(B& f, float sampleRate)
{
    f.fs = sampleRate;
    f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
}

} // namespace

void BandpassBiquad::setCutoff(float fc, float r)
{
    // The gain rises from 0.54 at r = 0 to 0.9 at r = 1, and Q = 0.9 r + 0.1 rises from 0.1 to 1.
    outputGain = 0.36f * r + 0.54f;
    const float w = fc * 6.2824f / fs;
    const float alpha = std::sin(w) * 0.5f / (0.9f * r + 0.1f);
    const float n = 1.0f / (1.0f + alpha);
    b0 = alpha * n;
    b1 = 0.0f;
    b2 = -alpha * n;
    a1 = -2.0f * std::cos(w) * n;
    a2 = (1.0f - alpha) * n;
}

void BandpassBiquad::process(float* s, int n)
{
    flushDenormals(x1, x2, y2, y1);
    for (int j = 0; j < n; ++j)
    {
        const float v = s[j] + 0.9f * y1;
        const float y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        // The input history keeps v with its feedback, and y1 below is taken before outputGain, so
        // the gain stays outside the loop.
        x1 = v;
        y2 = y1;
        y1 = y;
        s[j] = y * outputGain;
    }
}

void BandpassBiquad::reset(float sampleRate)
{
    resetBiquad(*this, sampleRate);
}

void NotchBiquad::setNotch(float fc, float r)
{
    const float w = fc * 6.2824f / fs;
    // Q is 0.9 - 0.8 r, so more resonance widens the notch: 0.9 at r = 0, 0.1 at r = 1.
    const float alpha = std::sin(w) * 0.5f / (0.9f - 0.8f * r);
    const float n = 1.0f / (1.0f + alpha);
    b0 = b2 = n;
    b1 = a1 = -2.0f * std::cos(w) * n;
    a2 = (1.0f - alpha) * n;
}

void NotchBiquad::process(float* s, int n)
{
    runBiquad(*this, s, n);
}

void NotchBiquad::reset(float sampleRate)
{
    resetBiquad(*this, sampleRate);
}

void HighpassBiquad::setCutoff(float fc, float r)
{
    const float w = fc * 6.2824f / fs;
    const float alpha = std::sin(w) * 0.5f / (2.5f * r + 0.5f);
    const float n = 1.0f / (1.0f + alpha);
    const float c = std::cos(w);
    b0 = b2 = (1.0f + c) / 2.0f * n;
    b1 = -(1.0f + c) * n;
    a1 = -2.0f * c * n;
    a2 = (1.0f - alpha) * n;
}

void HighpassBiquad::process(float* s, int n)
{
    runBiquad(*this, s, n);
}

void HighpassBiquad::reset(float sampleRate)
{
    resetBiquad(*this, sampleRate);
}
