#pragma once

#include "effects/models/BiquadSection.h"

/** Settings of the two-band output EQ of the echo and modulation models (native values). */
struct TwoBandEqSettings
{
    float gain1 = 0.0f, frequency1 = 400.0f, q1 = 1.0f;
    float gain2 = 0.0f, frequency2 = 2000.0f, q2 = 1.0f;
    /** The normalised "EQ1 Freq", which sets the make-up gain of the high-pass form. */
    float normalisedFrequency1 = 0.0f;

    /** Stores one setting by its place in the parameter order "EQ1 Gain", "EQ1 Freq", "EQ1 Q",
        "EQ2 Gain", "EQ2 Freq", "EQ2 Q" (0..5): the native value, and for "EQ1 Freq" also its
        0..1 value. False for any other place, which changes nothing. */
    bool set(int place, float native, float normalised);
};

/**
    Designs the two bands at the sections' sample rate. Band 1: a low shelf at the lowest Q, a
    high-pass (damping from the gain, make-up 9 dB x normalised frequency) at the highest, else a
    peak; band 2: a high shelf, a low-pass or a peak likewise. Inactive, both pass exactly.
*/
void designTwoBandEq(BiquadSection& band1, BiquadSection& band2, bool active, const TwoBandEqSettings& s);

/** Gives to the coefficients and rate of from; to keeps its own state. */
void copyCoefficients(BiquadSection& to, const BiquadSection& from);
