/*
 * Filters a mono block in place with a clipped-feedback biquad whose type and cutoff both follow
 * one tone value. A change of type spans three calls of process: the first ramps the old filter
 * open and fades to dry, the second passes dry and adopts the type the tone then asks for, the
 * third fades the new filter in. switchPending and fadeInPending carry that sequence from call to
 * call, and currentTone carries the ramp.
 */
#include "engine/modulation/ToneFilter.h"

#include "dsp/DenormalFlush.h"

#include <cmath>
#include <cstring>

namespace
{

/** Largest call that the dry copies hold; longer calls fade over their first and last 64 samples. */
constexpr int kFadeLength = 64;

// Two curves joined at index 400: the low-pass half rises as a square from 0.005 towards 1, the
// high-pass half as a fourth power from 0 to 0.3. Entry 200 is 0.25375 and entry 600 is 0.01875.
struct CutoffTable
{
    float values[801];
    CutoffTable()
    {
        for (int i = 0; i < 400; ++i)
        {
            const float u = float(i) / 400.0f;
            values[i] = 0.005f + 0.995f * u * u;
        }
        for (int i = 400; i <= 800; ++i)
        {
            const float u = float(i - 400) / 400.0f;
            values[i] = 0.3f * u * u * u * u;
        }
    }
};

} // namespace

const float* ToneFilter::cutoffTable()
{
    static const CutoffTable table;
    return table.values;
}

ToneFilter::ToneFilter()
{
    clip.threshold = 4.0f;
    clip.negativeThreshold = -4.0f;
    clip.ceiling = 5.0f;
    clip.kneeEnd = 6.0f;
    clip.inverseWidth = 0.5f;
    clip.unity = 1.0f;
    // Builds the shared table now, so that no later process call has to.
    cutoffTable();
}

void ToneFilter::reset(float rate)
{
    sampleRate = rate;
    tone = resonance = 0.0f;
    x1 = x2 = y1 = y2 = 0.0f;
    // With mode 0 the next non-empty process call does not filter, and it replaces this value with
    // the tone before any coefficients use it.
    currentTone = 0.999f;
    mode = 0;
    switchPending = fadeInPending = false;
}

int ToneFilter::getName(char* text)
{
    std::strcpy(text, "ZIZ filter");
    return 0;
}

void ToneFilter::setParameter(int index, float value)
{
    if (index == 0)
        tone = value;
    else if (index == 1)
        resonance = value;
}

float ToneFilter::getParameter(int index)
{
    return index == 0 ? tone : (index == 1 ? resonance : 0.0f);
}

int ToneFilter::modeForTone(float t)
{
    // One low-pass threshold for both decisions, so a tone between two thresholds cannot
    // make the filter restart its mode change on every call.
    if (t < -0.002f) return 1;
    // Both comparisons are strict, so a tone of exactly -0.002 or 0.001 still means off.
    if (t > 0.001f) return 2;
    return 0;
}

void ToneFilter::computeCoefficients(int forMode, float& b0, float& b1, float& b2, float& a1, float& a2) const
{
    // Reads the ramped currentTone, not tone: -0.5 gives index 200 and 0.5 gives 600.
    int index = 400 + int(400.0f * currentTone);
    index = index < 0 ? 0 : (index > 800 ? 800 : index);
    float w = cutoffTable()[index];
    w = w < 0.001f ? 0.001f : (w > 0.9999f ? 0.9999f : w);
    // The table is relative to half of 44100 Hz, so the ratio keeps a tone at the same frequency
    // at other rates: an entry of 0.5 means 11025 Hz.
    const float omega = float(double(w) * 3.14159265358979323846 * double(44100.0f / sampleRate));
    const float s = std::sin(omega), k = std::cos(omega);
    const float alpha = s / (24.0f * resonance + 1.0f);
    const float r = 1.0f / (1.0f + alpha);
    a1 = -2.0f * k * r;
    a2 = (1.0f - alpha) * r;
    if (forMode == 1)
    {
        b0 = b2 = (1.0f - k) / 2.0f * r;
        b1 = (1.0f - k) * r;
    }
    else
    {
        b0 = b2 = (1.0f + k) / 2.0f * r;
        b1 = -(1.0f + k) * r;
    }
    flushDenormals(b0, b1, b2, a1, a2);
}

void ToneFilter::process(float* samples, int n)
{
    if (n <= 0) return;
    const float T = tone;
    const int m = n < kFadeLength ? n : kFadeLength;
    // The old filter's history is dropped here, while the output is dry, so the new type starts
    // from a cleared state under the fade-in.
    if (switchPending)
    {
        mode = modeForTone(T);
        switchPending = false;
        fadeInPending = true;
        x1 = x2 = y1 = y2 = 0.0f;
        return;
    }
    float dryA[kFadeLength];
    float dryB[kFadeLength];
    if (fadeInPending) std::memcpy(dryA, samples, sizeof(float) * size_t(m));

    int c = modeForTone(T);
    float target = T;
    int interval = 16;
    const bool changing = c != mode;
    if (changing)
    {
        c = mode;
        switchPending = true;
        interval = 8;
        std::memcpy(dryB, samples + (n - m), sizeof(float) * size_t(m));
        // A closing low-pass stops at -0.01, about index 396, because index 400 already belongs to
        // the high-pass half, where the cutoff is 0. The high-pass does ramp to that entry, its
        // lowest cutoff.
        target = mode == 1 ? -0.01f : 0.0f;
    }

    if (c != 0)
    {
        // With n = 64 and interval 16, updates fall on samples 0, 1, 17, 33 and 49. Each uses
        // currentTone before adding a quarter of the distance, so the last one reaches the target.
        const float g = (target - currentTone) * float(interval) / float(n);
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        bool ramping = true;
        for (int j = 0; j < n; ++j)
        {
            if (ramping && (j == 0 || (j - 1) % interval == 0))
            {
                computeCoefficients(c, b0, b1, b2, a1, a2);
                currentTone += g;
                if (g == 0.0f) ramping = false;
            }
            const float x = samples[j];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            // Only the fed-back value is clipped; the sample written out is the unclipped y.
            y1 = kneeClip(y, clip);
            flushDenormals(x1, x2, y1, y2);
            samples[j] = y;
        }
    }
    // Drops the ramp's rounding error, and after a mode change makes the new type start from the
    // requested tone rather than from the open position.
    currentTone = T;
    mode = c;

    // With mode 0 the samples are still dry, and both fades would only round them.
    if (changing && c != 0)
        for (int i = 0; i < m; ++i)
        {
            // The dry share grows from 0 to (m - 1) / m, leading into the dry call that follows.
            const float t = float(i) / float(m);
            float& out = samples[n - m + i];
            out = t * dryB[i] + (1.0f - t) * out;
        }
    if (fadeInPending)
    {
        if (c != 0)
            for (int i = 0; i < m; ++i)
            {
                const float t = float(i) / float(m);
                samples[i] = (1.0f - t) * dryA[i] + t * samples[i];
            }
        fadeInPending = false;
    }
}
