/*
 * Filters audio in place with a one-pole recursion and a two-sample sum, followed by a short delay
 * that supplies both output and feedback. setCutoff uses the rate stored by reset, so reset comes
 * first.
 */
#include "engine/modulation/FeedbackOnePoleFilter.h"

#include "dsp/DenormalFlush.h"
#include "engine/modulation/ResonanceTable.h"

#include <cmath>

void FeedbackOnePoleFilter::reset(float sampleRate)
{
    fs = sampleRate;
    s0 = s1 = s2 = s3 = feedbackState = 0.0f;
}

void FeedbackOnePoleFilter::setCutoff(float fc, float r, float c)
{
    // The upper limit is applied last and wins over the 70 Hz floor.
    const float g = 2.0f * std::fmin((0.5f - c / 4.0f) * fs, std::fmax(fc, 70.0f)) / fs;
    const double gd = g;
    pole = float(3.2937 * gd - (0.69346 * gd * gd * gd + 0.59515 * gd * gd) - 1.0072);
    if (pole < -0.9967f) pole = -0.9967f;
    float i = (pole + 1.0f) * 99.0f;
    if (i < 0.0f) i = 0.0f;
    if (i > 197.0f) i = 197.0f;
    feedback = resonanceTableAt(i) * (0.6f * r + 0.19999999f);
}

void FeedbackOnePoleFilter::process(float* s, int n)
{
    float fb = feedbackState;
    for (int j = 0; j < n; ++j)
    {
        const float u = (0.8f * s[j] - fb) * 0.8f;
        const float a = u + (u - s0) * pole;
        // Output lags by three samples because s3 is read before the shift; s1 needs the old s0,
        // so s0 changes last.
        s[j] = s3;
        fb = s3 * feedback;
        s3 = s2;
        s2 = s1;
        s1 = a + s0;
        s0 = a;
    }
    feedbackState = fb;
    flushDenormals(s0, s1, s2, s3, feedbackState);
}
