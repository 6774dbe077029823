/*
 * Filters a block in place through a four-stage ladder whose coefficients setCutoff prepares. Both
 * block methods first clear unusable state, then call step for each sample and mix its two
 * outputs. setSampleRate must come before setCutoff, since the coefficients depend on the rate and
 * are not recomputed when it changes.
 */
#include "engine/modulation/LadderFilter.h"

#include "engine/modulation/ResonanceTable.h"

#include <cmath>

namespace
{

/** NaN and subnormal state becomes 0. */
inline float flushed(float x)
{
    return std::isnormal(x) ? x : 0.0f;
}

} // namespace

void LadderFilter::setSampleRate(float sr)
{
    sampleRate = sr > 0.0f ? sr : 44100.0f;
    s1 = s2 = s3 = s4 = fb = 0.0f;
}

void LadderFilter::setCutoff(float cutoffHz, float resonance)
{
    double a = 2.0 * double(cutoffHz) / double(sampleRate);
    // Between 0 and the Nyquist frequency (NaN counts as 0), so the table index stays defined.
    a = a > 0.0 ? (a < 1.0 ? a : 1.0) : 0.0;
    // a = 0.5 gives g of about 0.404 and a table position p of about 139.
    g = float(3.2937 * a - (0.69346 * a * a * a + 0.59515 * a * a) - 1.0072);
    const float p = 99.0f * (g + 1.0f);
    int i = int(std::floor(p));
    const float phi = p - float(i);
    c = 0.0f;
    float r = resonance;
    const float af = float(a);
    if (af < 0.25f)
    {
        c = 0.625f;
        r = std::fmin(0.25f - af + resonance, 0.95f);
    }
    else if (af > 0.8f)
        r = std::fmax(resonance - (af - 0.8f), 0.05f);
    outputGain = 1.0f / std::fmax(af, 0.3f);
    // Below the table (g < -1) the feedback is 0.
    if (i > 197) i = 197;
    // The index is capped at 197 so that entry i + 1 is at most 198.
    k = ((1.0f - phi) * resonanceTableEntry(i) + phi * resonanceTableEntry(i + 1)) * r;
}

// The stages feed back into themselves, so a single NaN would otherwise stay for good.
void LadderFilter::flushState()
{
    s1 = flushed(s1);
    s2 = flushed(s2);
    s3 = flushed(s3);
    s4 = flushed(s4);
    fb = flushed(fb);
}

void LadderFilter::process(float* samples, int n, float morph)
{
    if (morph > 0.001f)
    {
        processMorph(samples, n, morph);
        return;
    }
    flushState();
    for (int j = 0; j < n; ++j)
    {
        float t3, o;
        step(samples[j], t3, o);
        samples[j] = ((3.0f * t3 - o) * c + o) * outputGain;
    }
}

void LadderFilter::processMorph(float* samples, int n, float morph)
{
    flushState();
    // 3.99999 keeps j0 at 3 or below, so taps[j0 + 1] stays inside the five entries.
    const float m = 3.99999f * (morph > 0.0f ? (morph < 1.0f ? morph : 1.0f) : 0.0f);
    const int j0 = int(m);
    float phi = m - float(j0);
    phi = phi > 0.0f ? (phi < 1.0f ? phi : 1.0f) : 0.0f;
    // Halfway between two taps both weights are 0.75; on a tap they are 1 and 0.
    const float wA = 1.0f - phi * phi;
    const float wB = 1.0f - (1.0f - phi) * (1.0f - phi);
    for (int j = 0; j < n; ++j)
    {
        const float x = samples[j];
        float t3, o;
        step(x, t3, o);
        const float lowpass = (3.0f * t3 - o) * c + o;
        const float taps[5] = {lowpass, 3.0f * t3 - o, x - o, x - (7.0f * t3 - o), lowpass};
        samples[j] = wA * taps[j0] + wB * taps[j0 + 1];
    }
}
