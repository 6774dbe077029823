/*
 * Ties each filter type number to its name, its unit and its place in two selection lists, and
 * converts the cutoff knob to and from Hz. One constant table serves the lookups: going from a
 * type indexes it directly, while going from a list position scans it for the matching row.
 * Nothing here changes at run time, and a lookup that fails answers null or -1.
 */
#include "engine/modulation/FilterTypeInfo.h"

#include <cmath>

namespace
{

// Each row must sit at the index equal to its type number, because filterTypeInfo indexes without
// comparing the type field. Menu positions 0..34 and effect ids 0..30 each occur exactly once, so
// the reverse scans have one answer. The StereoTone rows hold menu positions 12..15 but no effect
// id, so from position 16 on the effect id is the menu position minus 4.
const FilterTypeInfo typeTable[kFilterTypeCount] = {
    {0, "Off", 0, 0, FilterUnit::None, false},
    {1, nullptr, -1, -1, FilterUnit::DualFourPole, false},
    {2, "LPF Colorful 24db", 8, 8, FilterUnit::BiquadCascade, false},
    {3, "Bandpass", 21, 17, FilterUnit::Bandpass, false},
    {4, "Notch", 26, 22, FilterUnit::Notch, false},
    {5, nullptr, -1, -1, FilterUnit::Highpass, false},
    {6, nullptr, -1, -1, FilterUnit::SaturatingSection, false},
    {7, "HPF Crisp", 16, 12, FilterUnit::StateVariable, false},
    {8, nullptr, -1, -1, FilterUnit::Ladder, false},
    {9, "LPF Gentle 6db", 1, 1, FilterUnit::FeedbackOnePole, false},
    {10, "LPF ZIZ 1", 12, -1, FilterUnit::StereoTone, true},
    {11, "LPF ZIZ 2", 13, -1, FilterUnit::StereoTone, true},
    {12, "LPF ZIZ 3", 14, -1, FilterUnit::StereoTone, true},
    {13, "HPF ZIZ", 15, -1, FilterUnit::StereoTone, true},
    {14, "LPF Warm 12db", 3, 3, FilterUnit::TwoSection, false},
    {15, "LPF Warm 24db", 6, 6, FilterUnit::TwoSection, false},
    {16, "LPF Smooth 24db", 7, 7, FilterUnit::TwoSection, false},
    {17, "LPF Edge 24db", 9, 9, FilterUnit::TwoSection, false},
    {18, nullptr, -1, -1, FilterUnit::LowHighTone, false},
    {19, "Formant", 30, 26, FilterUnit::Vowel, true},
    {20, "Metal Pipe-", 28, 24, FilterUnit::Flanger, false},
    {21, "Metal Pipe+", 29, 25, FilterUnit::Flanger, false},
    {22, "Allpass", 27, 23, FilterUnit::Phaser, false},
    {23, "LPF Crisp 12db", 2, 2, FilterUnit::StateVariable, false},
    {24, "LPF Juicy 24db", 10, 10, FilterUnit::StateVariable, false},
    {25, "LPF Power 24db", 11, 11, FilterUnit::Modal, true},
    {26, "LPF Juicy 12db", 4, 4, FilterUnit::StateVariable, false},
    {27, "HPF Juicy 12db", 17, 13, FilterUnit::StateVariable, false},
    {28, "HPF Juicy 24db", 19, 15, FilterUnit::StateVariable, false},
    {29, "Bandpass Juicy 12db", 22, 18, FilterUnit::StateVariable, false},
    {30, "Bandpass Juicy 24db", 24, 20, FilterUnit::StateVariable, false},
    {31, "LPF Power 12db", 5, 5, FilterUnit::Modal, true},
    {32, "HPF Power 12db", 18, 14, FilterUnit::Modal, true},
    {33, "HPF Power 24db", 20, 16, FilterUnit::Modal, true},
    {34, "Bandpass Power 12db", 23, 19, FilterUnit::Modal, true},
    {35, "Bandpass Power 24db", 25, 21, FilterUnit::Modal, true},
    {36, "Resonator-", 31, 27, FilterUnit::Flanger, false},
    {37, "Resonator+", 32, 28, FilterUnit::Flanger, false},
    {38, "State Variable Filter 12db", 33, 29, FilterUnit::StateVariable, false},
    {39, "State Variable Filter 24db", 34, 30, FilterUnit::StateVariable, false},
};

// Must keep the order of the FilterUnit enumerators, whose values index it.
const char* const unitNames[] = {"None",        "DualFourPole",    "BiquadCascade",     "Bandpass",
                                 "Notch",       "Highpass",        "SaturatingSection", "StateVariable",
                                 "Ladder",      "FeedbackOnePole", "StereoTone",        "TwoSection",
                                 "LowHighTone", "Vowel",           "Flanger",           "Phaser",
                                 "Modal"};

} // namespace

const FilterTypeInfo* filterTypeInfo(int type)
{
    return type >= 0 && type < kFilterTypeCount ? &typeTable[type] : nullptr;
}

const char* filterUnitName(FilterUnit unit)
{
    // There is no range check, so unit must be a declared enumerator.
    return unitNames[int(unit)];
}

int filterTypeForMenuPosition(int position)
{
    // Testing for a negative position stops -1 from matching the first unlisted row, type 1.
    // Position 16 gives type 7.
    for (const auto& row : typeTable)
        if (position >= 0 && row.menuPosition == position) return row.type;
    return -1;
}

int menuPositionForFilterType(int type)
{
    const FilterTypeInfo* row = filterTypeInfo(type);
    // An out-of-range type and an unlisted one both give -1, so callers cannot tell them apart
    // here.
    return row ? row->menuPosition : -1;
}

int filterTypeForEffectId(int id)
{
    // The same guard against -1 applies; id 12 gives type 7.
    for (const auto& row : typeTable)
        if (id >= 0 && row.effectId == id) return row.type;
    return -1;
}

int effectIdForFilterType(int type)
{
    const FilterTypeInfo* row = filterTypeInfo(type);
    return row ? row->effectId : -1;
}

float filterKnobToHz(float k)
{
    // The cubic gives low frequencies more of the knob's travel: 0.5 gives 18950 * 0.125 + 50 =
    // 2418.75 Hz. The knob is not clamped.
    return 18950.0f * k * k * k + 50.0f;
}

float filterHzToKnob(float hz)
{
    // Below 50 Hz the knob is 0 (the cube root of a negative base would be NaN).
    const float u = (hz - 50.0f) * 5.2770447e-5f;
    // The exponent is just under 1/3, so a round trip is close but not exact. Above 19000 Hz the
    // result exceeds 1.
    return u > 0.0f ? std::pow(u, 0.33333f) : 0.0f;
}
