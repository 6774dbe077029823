#pragma once

/** Number of filter type numbers, 0..39. */
constexpr int kFilterTypeCount = 40;
/** Entries of the voice layer's filter menu. */
constexpr int kFilterMenuSize = 35;
/** Entries of the envelope-filter effect unit's type list. */
constexpr int kFilterEffectListSize = 31;

/** The filter unit that a type runs. */
enum class FilterUnit
{
    None,
    DualFourPole,
    BiquadCascade,
    Bandpass,
    Notch,
    Highpass,
    SaturatingSection,
    StateVariable,
    Ladder,
    FeedbackOnePole,
    StereoTone,
    TwoSection,
    LowHighTone,
    Vowel,
    Flanger,
    Phaser,
    Modal
};

/** One filter type: its display name (null when no list offers it), its positions in the
    layer menu and the effect unit's list (-1 when absent), its unit and whether the unit is
    stereo (one per slot) or per channel. */
struct FilterTypeInfo
{
    int type;
    const char* displayName;
    int menuPosition;
    int effectId;
    FilterUnit unit;
    bool stereo;
};

/** The row of a type number; null outside 0..39. */
const FilterTypeInfo* filterTypeInfo(int type);
/** The unit's name as in the type listing ("StateVariable", "Modal", ...). */
const char* filterUnitName(FilterUnit unit);
/** The type at a layer menu position, -1 outside 0..34. */
int filterTypeForMenuPosition(int position);
/** The layer menu position of a type, -1 when the menu does not offer it. */
int menuPositionForFilterType(int type);
/** The type of an effect-list id, -1 outside 0..30. */
int filterTypeForEffectId(int id);
/** The effect-list id of a type, -1 when the list does not offer it. */
int effectIdForFilterType(int type);

/** Cutoff knob 0..1 to Hz: 18950 k^3 + 50 (50 .. 19000 Hz). */
float filterKnobToHz(float knob);
/** The inverse of filterKnobToHz. */
float filterHzToKnob(float hz);
