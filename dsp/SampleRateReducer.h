#pragma once

#include "dsp/MinBLEP.h"

#include <cstdint>

/** A sample-and-hold whose hold period follows an amount and can jitter; each new held
    value is reached through a band-limited step. */
class SampleRateReducer
{
public:
    SampleRateReducer() { setSampleRate(44100.0f); }

    /** Stores the rate and restarts the hold (counter and held value 0). */
    void setSampleRate(float sr);
    /** In place: the hold period is 1 + 0.005 x rate x amount^4 samples, jittered by up to
        +-50 % x jitter when above 10; amount near 0 leaves the samples untouched and holds
        the last one. */
    void process(float* samples, int count, float amount, float jitter, float mix);

    MinBLEP corrector;
    float counter = 0.0f;
    float held = 0.0f;
    float sampleRate = 44100.0f;
    /** The reducer's own jitter generator, so that two reducers with the same settings sound alike. */
    uint32_t jitterState = 0x2545F491u;
};
