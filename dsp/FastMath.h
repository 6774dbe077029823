#pragma once

// Fast 2^x and log2 approximations and note-number-to-frequency conversion.

/** Ratios of the semitones 0..12 of one octave, stored rounded. */
extern const float semitoneRatioTable[13];

/** log2(x) for x > 0 from the float's bit pattern plus a parabolic correction. */
float fastLog2(float x);
/** 2^x from a bit-pattern construction plus a parabolic correction; 0 below about 2^-127,
    infinity from 2^128 on. */
float fastExp2(float x);
/** a^b = fastExp2(fastLog2(a) x b) for a > 0. */
inline float fastPow(float a, float b)
{
    return fastExp2(fastLog2(a) * b);
}

/** Frequency of note n with note 57 at 440 Hz (note 69 at 880 Hz). */
float noteToHz(int n);
/** Frequency of note n with note 57 at referenceHz. */
float noteToHzFromReference(int n, float referenceHz);
