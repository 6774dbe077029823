/*
 * Holds input samples for a computed period and smooths each change of the held value with the
 * corrector. Counter, held value and jitter state persist between calls.
 */
#include "dsp/SampleRateReducer.h"


void SampleRateReducer::setSampleRate(float sr)
{
    sampleRate = sr;
    counter = 0.0f;
    held = 0.0f;
}

void SampleRateReducer::process(float* samples, int count, float amount, float jitter, float mix)
{
    if (amount > -0.001f && amount < 0.001f)
    {
        counter = 0.0f;
        if (count > 0) held = samples[count - 1];
        return;
    }

    const float a2 = amount * amount;
    // At 44100 Hz, amount 0.5 gives 1 + 220.5 x 0.0625, about 14.8 samples.
    float period = 1.0f + 0.005f * sampleRate * a2 * a2;
    if (period > 10.0f && jitter > 0.0f)
    {
        jitterState = jitterState * 1664525u + 1013904223u;
        const float bipolar = float(jitterState >> 9) * (1.0f / 4194304.0f) - 1.0f; // [-1, 1), step 2^-22
        period += bipolar * period * 0.5f * jitter;
    }

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        counter -= 1.0f;
        if (counter < 0.0f)
        {
            // Adding keeps the fractional remainder: a period of 2.5 alternates holds of 2 and 3
            // samples.
            counter += period;
            corrector.clear();
            // The jump needs the old held value, so held changes afterwards.
            corrector.addStep(x - held, 0.0f);
            held = x;
        }
        const float c = corrector.popSample();
        samples[i] = (c + held) * mix + (1.0f - mix) * x;
    }
}
