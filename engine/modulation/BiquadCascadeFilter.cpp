/*
 * Builds a resonant low-pass from an input gain and four biquads in series, each of which softly
 * clips the output it feeds back. setSampleRate() zeroes the coefficients, so setCutoff() must
 * follow before process() gives any sound. setCutoff() spreads one cutoff and one resonance over
 * the stages, and process() takes the whole buffer through one stage after another.
 */
#include "engine/modulation/BiquadCascadeFilter.h"

#include "dsp/DenormalFlush.h"

#include <cmath>

ClippedBiquadStage::ClippedBiquadStage()
{
    setCoefficients(10000.0f, 0.5f, false);
}

void ClippedBiquadStage::reset(float sampleRate)
{
    fs = sampleRate;
    b0 = b1 = b2 = a1 = a2 = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
}

void ClippedBiquadStage::setCoefficients(float fc, float r, bool highPass)
{
    const float ar = std::fabs(r);
    // The two fabs terms clamp 2 r to 0..2 without a branch, so d falls from 1.4142 at r = 0 to
    // 0.1 at r = 1 and stays there beyond.
    const float d = 1.4142135f - (ar + 1.0f - std::fabs(r - 1.0f)) * 0.657106757f;
    const double pi = 3.14159265358979323846;
    const double t = std::tan(pi * double(std::fmin(fs / 4.0f, fc)) / double(fs));
    const float K = float(highPass ? t : 1.0 / t);
    const float o = 1.0f / (K * d + 1.0f + K * K);
    b0 = b2 = o;
    b1 = highPass ? -2.0f * o : 2.0f * o;
    a1 = highPass ? 2.0f * o * (K * K - 1.0f) : 2.0f * o * (1.0f - K * K);
    a2 = o * (1.0f - K * d + K * K);
    flushDenormals(b0, b1, b2, a1, a2);
    flushState();
}

void ClippedBiquadStage::flushState()
{
    flushDenormals(x1, x2, y1, y2);
}

void ClippedBiquadStage::process(float* s, int n)
{
    flushState();
    for (int j = 0; j < n; ++j)
    {
        const float x = s[j];
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        s[j] = y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y - 0.01f * y * y * y;
    }
}

void BiquadCascadeFilter::setSampleRate(float fs)
{
    for (auto& stage : stages)
        stage.reset(fs);
}

float BiquadCascadeFilter::warpedCutoff(float fc)
{
    // The two lines meet at 150 Hz; 0 Hz gives 30 Hz, and 19000 Hz or more gives about 6150 Hz.
    if (fc >= 150.0f) return 150.0f + (std::fmin(fc, 19000.0f) - 150.0f) * 0.3183024f;
    return 150.0f - (150.0f - fc) * 0.8f;
}

void BiquadCascadeFilter::setCutoff(float fc, float r, int newMode, float /*drive*/, float /*shape*/)
{
    mode = newMode;
    const float e = warpedCutoff(fc);
    const float rc = std::fmin(r, 0.95f);
    // Resonance costs input level: the gain is 1 at r = 0 and levels off near 0.23 from r = 0.95.
    inputGain = (1.0f - rc * rc * rc) * 0.9f + 0.1f;
    const float r2 = 1.0f - 0.9f * r;
    stages[0].setCoefficients(e, 0.9f * r, false);
    stages[1].setCoefficients(e, 0.9f * r, false);
    stages[2].setCoefficients(2.0f * e, 0.7f * (1.0f - r2 * r2), false);
    stages[3].setCoefficients(2.0f * e, 0.7f * (1.0f - r2 * r2), false);
}

void BiquadCascadeFilter::process(float* s, int n)
{
    for (int j = 0; j < n; ++j)
        s[j] *= inputGain;
    for (auto& stage : stages)
        stage.process(s, n);
}
