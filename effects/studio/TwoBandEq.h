#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/TEffect.h"

#include <array>
#include <cstddef>

/** The table rows "EQon", "EQ1 Gain", "EQ1 Freq", "EQ1 Q", "EQ2 Gain", "EQ2 Freq", "EQ2 Q", in this
    order, as the echo and modulation models list them. */
inline constexpr ParamDesc kTwoBandEqRows[] = {
    {{2, 0.0f, 1.0f}, "EQon", nullptr},
    {{0, -15.0f, 15.0f}, "EQ1 Gain", nullptr},
    {{1, 40.0f, 5000.0f}, "EQ1 Freq", nullptr},
    {{4, 0.2f, 20.0f}, "EQ1 Q", nullptr},
    {{0, -15.0f, 15.0f}, "EQ2 Gain", nullptr},
    {{1, 200.0f, 20000.0f}, "EQ2 Freq", nullptr},
    {{4, 0.2f, 20.0f}, "EQ2 Q", nullptr},
};
inline constexpr int kTwoBandEqRowCount = int(std::size(kTwoBandEqRows));

/** A parameter table: the rows before, the EQ's rows, then the rows after. */
template <size_t before, size_t after>
constexpr std::array<ParamDesc, before + std::size(kTwoBandEqRows) + after>
tableWithTwoBandEq(const ParamDesc (&head)[before], const ParamDesc (&tail)[after])
{
    std::array<ParamDesc, before + std::size(kTwoBandEqRows) + after> table{};
    size_t n = 0;
    for (const ParamDesc& row : head)
        table[n++] = row;
    for (const ParamDesc& row : kTwoBandEqRows)
        table[n++] = row;
    for (const ParamDesc& row : tail)
        table[n++] = row;
    return table;
}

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
