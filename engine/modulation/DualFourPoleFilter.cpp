/*
 * Low-pass filters audio in place through two resonant four-pole sections in series, then applies
 * one gain. Each section subtracts its saturated fourth stage from the next input sample, and its
 * state carries over between blocks. Coefficients are derived from the stored rate, so setCutoff
 * must follow a reset that changes it.
 */
#include "engine/modulation/DualFourPoleFilter.h"

#include "dsp/DenormalFlush.h"

#include <cmath>

void FourPoleSection::init()
{
    reset(44100.0f);
    setCutoff(2400.0f, 0.5f);
}

void FourPoleSection::reset(float sampleRate)
{
    fs = sampleRate;
    y1 = y2 = y3 = y4 = oldX = oldY1 = oldY2 = oldY3 = 0.0f;
}

void FourPoleSection::setCutoff(float fc, float r)
{
    fc = fc < 10.0f ? 10.0f : std::fmin(fc, 20000.0f);
    // The section's feedback coefficient passes 1 (the filter runs away) for cutoffs between half the rate and
    // 0.625 of it: the cutoff stays just below half the rate.
    fc = std::fmin(fc, kHighestCutoffShare * fs);
    if (double(r) < 0.0001) r = 0.0001f;
    if (double(r) > 0.9999) r = 0.9999f;
    cutoffHz = fc;
    resonance = r;
    const double d = 2.0 * double(fc) / double(fs);
    k = float(3.6 * d - 1.6 * d * d - 1.0);
    // Half of k + 1 gives each stage unity gain for a constant input, before saturation. At 2400
    // Hz and a 44100 Hz rate, d is 0.1088, k about -0.627 and p about 0.186.
    p = (k + 1.0f) * 0.5f;
    feedbackAmount = std::exp((1.0f - p) * 1.386249f) * r;
}

void FourPoleSection::flushState()
{
    flushDenormals(y1, y2, y3, y4, oldX, oldY1, oldY2, oldY3);
}

void FourPoleSection::process(float* s, int n)
{
    flushState();
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j] - feedbackAmount * y4;
        y1 = (x + oldX) * p - k * y1;
        y2 = (y1 + oldY1) * p - k * y2;
        y3 = (y2 + oldY2) * p - k * y3;
        y4 = (y3 + oldY3) * p - k * y4;
        // The saturated value, not the raw one, is output, fed back and kept as this stage's
        // state.
        y4 = y4 - y4 * y4 * y4 * 0.1666666f;
        s[j] = y4;
        oldX = x;
        oldY1 = y1;
        oldY2 = y2;
        oldY3 = y3;
    }
}

DualFourPoleFilter::DualFourPoleFilter()
{
    lower.init();
    upper.init();
    setCutoff(1000.0f, 0.5f);
}

void DualFourPoleFilter::reset(float sampleRate)
{
    lower.reset(sampleRate);
    upper.reset(sampleRate);
}

void DualFourPoleFilter::setCutoff(float fc, float r)
{
    cutoffHz = fc;
    resonance = r;
    lower.setCutoff(fc - 0.1f, 0.8f * r + 0.05f);
    upper.setCutoff(fc + 0.1f, 0.8f * r + 0.05f);
    // The gain reaches its cap at resonance 0.5.
    outputGain = std::fmin(r + 1.0f, 1.5f);
}

void DualFourPoleFilter::process(float* s, int n)
{
    lower.process(s, n);
    upper.process(s, n);
    for (int j = 0; j < n; ++j)
        s[j] *= outputGain;
}
