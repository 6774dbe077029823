#pragma once

#include <cstdint>

// Level fader taper, its dB table and texts, knob helpers and the equal-power curve.

/** Fader positions for the whole dB values -24..+10 (index dB + 24). */
extern const float faderDbTable[35];

/** Volume taper of every level fader: position 0..1 to gain (0.75 is unity, 1.0 about +9.5 dB). */
float faderToGain(float x);
/** The fader position of unity gain, 0.75. */
inline float unityFaderPosition()
{
    return 0.75f;
}
/** Table position of a whole dB value, clamped to -24..+10. */
float faderPositionForDb(int db);
/** The dB value -24..+10 whose table position is nearest to x (the lower one on a tie). */
int dbForFaderPosition(float x);
/** Writes faderToGain(x) through out and returns it. */
float storeFaderGain(float* out, float x);
/** Writes faderToGain(x) through out and returns out. */
float* storeFaderGainPointer(float* out, float x);

/** Knob 0..1 to a speed ratio 0.125..8 (exactly 1 at the centre). */
float knobToSpeedRatio(float x);
/** The inverse of knobToSpeedRatio. */
float speedRatioToKnob(float r);
inline float knobMaximumThreshold()
{
    return 0.996f;
}
inline float knobMinimumThreshold()
{
    return 0.004f;
}
inline bool isKnobAtMaximum(float x)
{
    return x > knobMaximumThreshold();
}
inline bool isKnobAtMinimum(float x)
{
    return x < knobMinimumThreshold();
}

/** sqrt(0.5 - 0.5 cos(pi x)), that is sin(pi x / 2) on 0..1. */
float equalPowerGain(float x);

/** Writes value rounded half away from zero with `decimals` significant places into text
    (at most 8 characters before the fraction; see the .cpp). Values above 1e8 (or below
    -1e7) leave text untouched. */
void formatDecimal(double value, char* text, int decimals);
/** The fader's level as "<number> dB" with two decimals, or "   -inf    dB" at zero gain. */
void faderToDbText(float x, char* text);
/** Writes "OFF". */
void writeOffText(char* text);
