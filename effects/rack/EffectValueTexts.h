#pragma once

/*
    Value texts and small value maps that the effect units share. Each text
    function writes a NUL-terminated string into a caller buffer of at least 32 bytes.
*/

/** "%.3f" of 20 log10(gain) for gain > 0, else "   -inf   ". */
void formatDecibels(float gain, char* text);
/** "%.3f". */
void formatValue3(float x, char* text);
/** "%7d", or " Huge!  " from 100000000 on. */
void formatCount(int n, char* text);
/** The mix law wet = 1 - (1 - a)^2, dry = 1 - a^2 with a = x within 0..1. */
void mixLawGains(float x, float* wet, float* dry);
/** Index 0..26 of the note-value table for a normalised value. */
int noteValueIndex(float x);
/** Name of note value i ("32X" .. "1/16 triplet"), "" outside the table. */
const char* noteValueName(int i);
/** Length of note value i in beats, 0 outside the table. */
float noteValueBeats(int i);
/** Synced: the note value's name; free: "%.3f Hz" of x x 15. */
void formatRate(float x, bool synced, char* text);
/** Synced: one cycle per note value at the tempo; free: x x 15 Hz. */
float rateInHz(float x, bool synced, float tempo);
/** The registry's default value for types without a default table. */
float defaultParameterValueHalf();
