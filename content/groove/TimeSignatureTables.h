#pragma once

/** One meter id of the time-signature choice: its signature, variant count and label. */
struct TimeSignatureMeter
{
    int numerator;
    int denominator;
    int variants;
    const char* label;
};

/**
    How one bar of a target time signature is laid from segments of a source bar:
    segment k starts at k x segmentBeats and copies the source from positions[k].
*/
struct TimeSignatureRecipe
{
    int meterId;
    int variant;
    float segmentBeats;
    int segmentCount;
    float positions[13];
};

inline constexpr int kTimeSignatureMeterCount = 15;
inline constexpr int kTimeSignatureRecipeCount = 89;

extern const TimeSignatureMeter kTimeSignatureMeters[kTimeSignatureMeterCount];
extern const TimeSignatureRecipe kTimeSignatureRecipes[kTimeSignatureRecipeCount];
