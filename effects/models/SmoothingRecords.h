#pragma once

#include <cstdint>

/** Two time constants (milliseconds to decay to 1 %) with their one-pole coefficients
    and a state that starts tiny but non-zero. */
struct TimeConstantPair
{
    float fs = 44100.0f;
    float timeA = 50.0f;
    float timeB = 50.0f;
    float coefficientA = 0.0f;
    float coefficientB = 0.0f;
    float state = 1e-30f;

    /** fs 44100, both times 50 ms, state 1e-30. */
    void init();
    /** ms floored at 0.0001; coefficient 1 - 0.01^(1000 / (ms fs)) when the time changes. */
    void setTimeA (float ms);
    void setTimeB (float ms);
    void clearState() { state = 1e-30f; }
};

/** A first-order shelf H(z) = gain (1 + zero z^-1) / (1 - pole z^-1), designed here and
    run by its owner. Frequencies are fractions of the sample rate, at most 0.49. */
struct FirstOrderShelf
{
    float gain = 1.0f;
    float pole = 0.0f;
    float zero = 0.0f;

    void setIdentity();
    /** Exactly dcGain at DC and nyquistGain at half the rate; midGain places the step. */
    void design (double dcGain, double frequency, double midGain, double nyquistGain);
    void setHighDamping (float frequency, float nyquistGain);
    void setLowDamping (float frequency, float dcGain);
    /** Gains for a delay of length seconds with decay rates (1 / decay time) per band. */
    void setFromDecay (float dcRate, float frequency, float midRate, float nyquistRate, float length);
    void setTiltPower (float frequency, float exponent);
};

/** Sets the three floats to 1. */
void setUnityTriple (float* triple);

/** Where a ParameterGlide goes: an integer and two floats. */
struct GlideTarget
{
    int value = 0;
    float a = 0.0f;
    float b = 0.0f;
};

/** Glides an integer and two floats in equal integer steps; the floats travel as the bit
    patterns of 1.000002 - a and b + 1.000002, which moves them evenly on a log scale. */
struct ParameterGlide
{
    int value = 0;
    int32_t patternA = 0;
    int32_t patternB = 0;
    int stepsRemaining = 0;
    int incrementValue = 0;
    int32_t incrementA = 0;
    int32_t incrementB = 0;

    /** Sets the per-step increments toward target over max(steps, 1) steps. */
    void start (const GlideTarget& target, int steps);
    /** Adds the increments once while steps remain. */
    void step();
    float floatA() const;
    float floatB() const;
};
