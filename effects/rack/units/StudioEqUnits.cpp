/*
 * Defines seven equaliser and filter units on three models, adding code where direct links from
 * knob to model parameter are not enough. Knob changes enter through setParameter, which passes
 * plain rows to StudioTableUnit and itself works out the shared desk gain, the filter mutes, the
 * curved low boost and the clipper. Readouts take a separate path: the display methods read the
 * stored knob and turn it into dB or hertz with ranges and curves kept here, so editing a
 * frequency curve changes the text and not the sound. Methods pick knobs by row number, which ties
 * them to the row order of the tables.
 */
#include "effects/rack/units/StudioEqUnits.h"

#include "effects/studio/ModelFactory.h"
#include "dsp/FaderTaper.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace
{
using P = StudioUnitParam;
using S = StudioModelSetting;
// Marks a row with no linked model parameter. The desk's "Input" and "Mic Pre" are such rows,
// because both feed one gain that setParameter computes.
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;

// Console equaliser: every band powered, no cue.
const P kConsoleParams[] = {
    {"Input", 0, 0, -1, nullptr, 0.5f},        {"Gain Lo", 0, 13, -1, nullptr, 0.5f},
    {"Gain Mid 1", 0, 7, -1, nullptr, 0.5f},   {"Gain Mid 2", 0, 10, -1, nullptr, 0.5f},
    {"Gain Hi", 0, 3, -1, nullptr, 0.5f},      {"Output", 0, 1, -1, nullptr, 0.5f},
    {"Unused", 6, kUnit, -1, nullptr, 0.5f},         {"Curve Lo", 2, 14, -1, nullptr, 0.5f},
    {"Freq Lo", 0, 12, -1, nullptr, 0.5f},     {"Freq Mid 1", 0, 6, -1, nullptr, 0.5f},
    {"Freq Mid 2", 0, 9, -1, nullptr, 0.5f},   {"Freq Hi", 0, 2, -1, nullptr, 0.5f},
    {"Filter Curve", 2, 16, -1, nullptr, 0.5f}, {"Quality", 2, 18, -1, nullptr, 0.5f},
};
// Parameter 4 is preset to 0.0 because this unit has no row for it; kAp550Params offers it as
// "Curve Hi".
const S kConsoleSettings[] = {{5, 1.0f}, {8, 1.0f}, {11, 1.0f}, {15, 1.0f}, {17, 0.0f}, {4, 0.0f}, {18, 1.0f}};
// The counts 14 and 7 must be kept equal to the lengths of the two lists. The final 13 is the
// "Quality" row, and -1 there means the table has none.
const StudioUnitTable kConsoleTable = {70, "1970s Class-A Console", kModelConsoleEq, 14, kConsoleParams,
                                       kConsoleSettings, 7, 13};

// The first twelve rows have the same names and links as kConsoleParams. After them come "Curve
// Hi" and "Filter Curve", where the console has "Filter Curve" and "Quality".
const P kAp550Params[] = {
    {"Input", 0, 0, -1, nullptr, 0.5f},        {"Gain Lo", 0, 13, -1, nullptr, 0.5f},
    {"Gain Mid 1", 0, 7, -1, nullptr, 0.5f},   {"Gain Mid 2", 0, 10, -1, nullptr, 0.5f},
    {"Gain Hi", 0, 3, -1, nullptr, 0.5f},      {"Output", 0, 1, -1, nullptr, 0.5f},
    {"Unused", 6, kUnit, -1, nullptr, 0.5f},         {"Curve Lo", 2, 14, -1, nullptr, 0.5f},
    {"Freq Lo", 0, 12, -1, nullptr, 0.5f},     {"Freq Mid 1", 0, 6, -1, nullptr, 0.5f},
    {"Freq Mid 2", 0, 9, -1, nullptr, 0.5f},   {"Freq Hi", 0, 2, -1, nullptr, 0.5f},
    {"Curve Hi", 2, 4, -1, nullptr, 0.5f},     {"Filter Curve", 2, 16, -1, nullptr, 0.5f},
};
// With no "Quality" row to drive it, parameter 18 stays at the 0.0 given here.
const S kAp550Settings[] = {{5, 1.0f}, {8, 1.0f}, {11, 1.0f}, {15, 1.0f}, {17, 0.0f}, {18, 0.0f}};
const StudioUnitTable kAp550Table = {101, "Classic AP-550 EQ", kModelConsoleEq, 14, kAp550Params, kAp550Settings, 6, -1};

// Channel strip: every band and the equaliser powered, no cue, no phase flip.
const P kDeskParams[] = {
    {"Input", 0, kUnit, -1, nullptr, 0.5f},    {"Mic Pre", 2, kUnit, -1, nullptr, 0.5f},
    {"Gain Lo", 0, 13, -1, nullptr, 0.5f},     {"Gain Mid 1", 0, 5, -1, nullptr, 0.5f},
    {"Gain Mid 2", 0, 9, -1, nullptr, 0.5f},   {"Gain Hi", 0, 2, -1, nullptr, 0.5f},
    {"Output", 0, 22, -1, nullptr, 0.5f},      {"HPF", 0, 15, -1, nullptr, 0.5f},
    {"LPF", 0, 17, -1, nullptr, 0.5f},         {"Freq Lo", 0, 12, -1, nullptr, 0.5f},
    {"Freq Mid 1", 0, 4, -1, nullptr, 0.5f},   {"Freq Mid 2", 0, 8, -1, nullptr, 0.5f},
    {"Freq Hi", 0, 1, -1, nullptr, 0.5f},      {"Quality", 2, 23, -1, nullptr, 0.5f},
};
// Parameters 6 and 10 are preset because this unit lacks the "Mid Q" row that drives both in
// kNvParams. The filter mutes, 16 and 18, are not listed since BritishDeskEq derives them from the
// HPF and LPF knobs.
const S kDeskSettings[] = {{3, 1.0f},  {7, 1.0f},  {11, 1.0f}, {14, 1.0f}, {21, 1.0f},
                           {19, 0.0f}, {20, 0.0f}, {6, 0.0f},  {10, 0.0f}, {23, 1.0f}};
const StudioUnitTable kDeskTable = {72, "Vintage British Desk", kModelConsoleChannelEq, 14, kDeskParams,
                                    kDeskSettings, 10, 13};

const P kNvParams[] = {
    {"Input", 0, kUnit, -1, nullptr, 0.5f},    {"Mic Pre", 2, kUnit, -1, nullptr, 0.5f},
    {"Gain Lo", 0, 13, -1, nullptr, 0.5f},     {"Gain Mid 1", 0, 5, -1, nullptr, 0.5f},
    {"Gain Mid 2", 0, 9, -1, nullptr, 0.5f},   {"Gain Hi", 0, 2, -1, nullptr, 0.5f},
    {"Output", 0, 22, -1, nullptr, 0.5f},      {"HPF", 0, 15, -1, nullptr, 0.5f},
    {"LPF", 0, 17, -1, nullptr, 0.5f},         {"Freq Lo", 0, 12, -1, nullptr, 0.5f},
    {"Freq Mid 1", 0, 4, -1, nullptr, 0.5f},   {"Freq Mid 2", 0, 8, -1, nullptr, 0.5f},
    {"Freq Hi", 0, 1, -1, nullptr, 0.5f},      {"Mid Q", 2, 6, 10, nullptr, 0.5f},
};
const S kNvSettings[] = {{3, 1.0f}, {7, 1.0f}, {11, 1.0f}, {14, 1.0f}, {21, 1.0f}, {19, 0.0f}, {20, 0.0f}, {23, 0.0f}};
const StudioUnitTable kNvTable = {103, "Classic NV-1084 EQ", kModelConsoleChannelEq, 14, kNvParams, kNvSettings, 8, -1};

// Program equaliser: each unit powers one section.
const char* const kLowFreqMenu[] = {"20 Hz", "30 Hz", "60 Hz", "100 Hz", nullptr};
const char* const kHiFreqMenu[] = {"3 kHz", "4 kHz", "5 kHz", "8 kHz", "10 kHz", "12 kHz", "16 kHz", nullptr};
const char* const kAttenFreqMenu[] = {"5 kHz", "10 kHz", "20 kHz", nullptr};
// "Low Boost" and "Low Atten" carry no link because their values are bent by a curve before they
// reach the model.
const P kTwoBandParams[] = {
    {"Low Boost", 0, kUnit, -1, nullptr, 0.0f},        {"Low Atten", 0, kUnit, -1, nullptr, 0.0f},
    {"Low Freq", 1, 16, -1, kLowFreqMenu, 0.5f},       {"Hi Boost", 0, 18, -1, nullptr, 0.0f},
    {"Hi Atten", 0, 19, -1, nullptr, 0.0f},            {"Hi Freq", 1, 20, -1, kHiFreqMenu, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},                 {"Input", 0, 1, -1, nullptr, 0.5f},
    {"Saturation", 2, 26, -1, nullptr, 0.0f},          {"Bandwidth", 0, 17, -1, nullptr, 1.0f},
    {"HF Atten Freq", 1, 21, -1, kAttenFreqMenu, 0.5f}, {"Quality", 2, 24, -1, nullptr, 1.0f},
    {"Output", 0, 2, -1, nullptr, 0.5f},
};
// Parameter 12 is on and 4 is off here; kMidbandSettings has them the other way round, and
// kFiltersSettings turns both off. The 1.0 for parameter 3 equals what the filter unit sends when
// its clipper knob is at minimum.
const S kTwoBandSettings[] = {{0, 0.0f}, {3, 1.0f}, {4, 0.0f}, {12, 1.0f}, {13, 0.5f}, {24, 1.0f}};
const StudioUnitTable kTwoBandTable = {81, "Rovadev Aruz 2-Oviz", kModelProgramEq, 13, kTwoBandParams,
                                       kTwoBandSettings, 6, 11};

const char* const kPeak1Menu[] = {"200 Hz", "300 Hz", "500 Hz", "700 Hz", "1000 Hz", nullptr};
const char* const kDipMenu[] = {"200 Hz", "300 Hz", "500 Hz", "700 Hz", "1 kHz", "1.5 kHz",
                                "2 kHz",  "3 kHz",  "4 kHz",  "5 kHz",  "7 kHz", nullptr};
const char* const kPeak2Menu[] = {"1.5 kHz", "2 kHz", "3 kHz", "4 kHz", "5 kHz", nullptr};
const P kMidbandParams[] = {
    {"PK1 Boost", 0, 7, -1, nullptr, 0.0f},     {"PK1 Freq", 1, 6, -1, kPeak1Menu, 0.5f},
    {"Dip Atten", 0, 9, -1, nullptr, 0.0f},     {"Dip Freq", 1, 8, -1, kDipMenu, 0.5f},
    {"PK2 Boost", 0, 11, -1, nullptr, 0.0f},    {"PK2 Freq", 1, 10, -1, kPeak2Menu, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},          {"Input", 0, 1, -1, nullptr, 0.5f},
    {"Saturation", 2, 26, -1, nullptr, 0.0f},   {"Output", 0, 2, -1, nullptr, 0.5f},
    {"Quality", 2, 24, -1, nullptr, 1.0f},      {"Harmonics", 6, kUnit, -1, nullptr, 0.5f},
};
const S kMidbandSettings[] = {{0, 0.0f}, {4, 1.0f}, {5, 0.5f}, {12, 0.0f}, {24, 1.0f}};
const StudioUnitTable kMidbandTable = {82, "Ravedav Iziz Udidude", kModelProgramEq, 12, kMidbandParams,
                                       kMidbandSettings, 5, 10};

const P kFiltersParams[] = {
    {"Input", 0, 1, -1, nullptr, 0.5f},   {"Saturation", 2, 26, -1, nullptr, 0.0f},
    {"Clipper", 0, kUnit, -1, nullptr, 0.0f}, {"Low Cut", 0, 23, -1, nullptr, 0.0f},
    {"Hi Cut", 0, 22, -1, nullptr, 1.0f}, {"Output", 0, 2, -1, nullptr, 0.5f},
};
// The clipper's parameter 3 is left out, as EffClassicTubeFilters sends it from the knob.
const S kFiltersSettings[] = {{0, 1.0f}, {4, 0.0f}, {12, 0.0f}, {24, 0.0f}};
const StudioUnitTable kFiltersTable = {83, "Voduviz Ezed Idevizu", kModelProgramEq, 6, kFiltersParams,
                                       kFiltersSettings, 4, -1};

// Model parameters the units set themselves.
constexpr int kDeskGain = 0, kDeskHpfMute = 16, kDeskLpfMute = 18;
constexpr int kPultecClipper = 3, kPultecLowBoost = 14, kPultecLowAtten = 15, kPultecBandwidth = 17;

// The size snprintf is told for the caller's text, which must therefore hold at least 64
// characters.
constexpr size_t kTextSize = 64;

// Appends points in the order given. The lists used here run in rising x from 0 to 1, the full
// travel of a knob; keep new ones that way.
void addPoints (Polyline2D& curve, std::initializer_list<Point2D> points)
{
    for (const Point2D& p : points)
        curve.addPoint (p.x, p.y);
}

/** "%.1f" of a linear dB range at v, labelled "dB". */
void writeDb (char* text, float lo, float hi, float v)
{
    // With a range of -12 to 12, v = 0.75 writes "6.0". Only the number is written here; the unit
    // comes from getParameterLabel.
    std::snprintf (text, kTextSize, "%.1f", double (ParamRange {0, lo, hi}.toNative (v)));
}

void writeHz (char* text, const Polyline2D& curve, float v)
{
    // Written without decimals: on the console's low curve, 0.5 gives "200".
    std::snprintf (text, kTextSize, "%.0f", double (curve.valueAt (v)));
}
} // namespace

//==============================================================================
Eff1970sClassAConsole::Eff1970sClassAConsole() : StudioTableUnit (kConsoleTable)
{
    // These curves only serve the readout. The model receives the knob position through the table,
    // so the points have to agree with the model's own frequencies for the text to be true.
    addPoints (freqLoCurve, {{0.0f, 50.0f}, {0.25f, 100.0f}, {0.5f, 200.0f}, {0.75f, 300.0f}, {1.0f, 400.0f}});
    addPoints (freqMidCurve, {{0.0f, 400.0f}, {0.25f, 800.0f}, {0.5f, 1500.0f}, {0.75f, 3000.0f}, {1.0f, 5000.0f}});
    addPoints (freqHiCurve, {{0.0f, 5000.0f}, {0.5f, 10000.0f}, {1.0f, 15000.0f}});
    applyDefaults();
}

// Rows 9 and 10, the two mid bands, share one curve. The stored parameter is shown for the rows
// handled here, and value matters only to the base call.
void Eff1970sClassAConsole::getParameterDisplay (int index, char* text, float value)
{
    const float v = getParameter (index);
    if (index >= 1 && index <= 4)
        writeDb (text, -12.0f, 12.0f, v);
    else if (index == 8)
        writeHz (text, freqLoCurve, v);
    else if (index == 9 || index == 10)
        writeHz (text, freqMidCurve, v);
    else if (index == 11)
        writeHz (text, freqHiCurve, v);
    else
        StudioTableUnit::getParameterDisplay (index, text, value);
}

void Eff1970sClassAConsole::getParameterLabel (int index, char* text)
{
    // These ranges have to cover the same rows as getParameterDisplay, or a number would appear
    // with the wrong unit.
    if (index >= 1 && index <= 4)
        std::snprintf (text, kTextSize, "dB");
    else if (index >= 8 && index <= 11)
        std::snprintf (text, kTextSize, "Hz");
    else
        StudioTableUnit::getParameterLabel (index, text);
}

//==============================================================================
BritishDeskEq::BritishDeskEq (const StudioUnitTable& t) : StudioTableUnit (t) { applyDefaults(); }

// Treats three cases: rows 0 and 1 merge into one gain, rows 7 and 8 set a mute and then continue
// as ordinary linked rows, and the rest go directly to the base class.
void BritishDeskEq::setParameter (int index, float value)
{
    if (index < 0 || index > 1) // "Input" and "Mic Pre" share the model's gain.
    {
        // At the bottom of its travel the high-pass is muted: a knob at 0.005 sends 1.0 to the
        // mute, while 0.01 and above sends 0.0. The value is stored first because the test reads
        // it back.
        if (index == 7 && !std::isnan (value))
        {
            storeParameter (index, value);
            setModelParameter (kDeskHpfMute, getParameter (index) >= 0.01f ? 0.0f : 1.0f);
        }
        else if (index == 8 && !std::isnan (value))
        {
            // The low-pass mutes at the opposite end, so 1.0 mutes it and 0.99 does not.
            storeParameter (index, value);
            setModelParameter (kDeskLpfMute, getParameter (index) > 0.99f ? 1.0f : 0.0f);
        }
        // HPF and LPF arrive here too, since the base call handles their linked parameters 15 and
        // 17; returning early would set the mute but leave the frequency behind. A NaN skips both
        // mute branches and is passed on as it came.
        StudioTableUnit::setParameter (index, value);
        return;
    }
    // Leaves the stored knob and the shared gain untouched, as a NaN would otherwise spread into
    // the sum below.
    if (std::isnan (value)) return;
    storeParameter (index, value);
    // Both knobs are read back, so moving one keeps the other's share. With "Mic Pre" off the gain
    // runs from 0 to 0.4, and with it on from 0.6 to 1.0. Both knobs at their default 0.5 give 0.2
    // + 0.6 = 0.8.
    setModelParameter (kDeskGain, 0.4f * getParameter (0) + (getParameter (1) >= 0.5f ? 0.6f : 0.0f));
}

EffVintageBritishDesk::EffVintageBritishDesk() : BritishDeskEq (kDeskTable)
{
    // The BritishDeskEq constructor has already applied the defaults by now. That order works
    // because its setParameter does not use the curves, which are needed only for display.
    addPoints (freqLoCurve, {{0.0f, 35.0f}, {0.33f, 60.0f}, {0.66f, 110.0f}, {1.0f, 220.0f}});
    addPoints (freqMidCurve, {{0.0f, 350.0f}, {0.2f, 700.0f}, {0.4f, 1600.0f}, {0.6f, 3200.0f}, {0.8f, 4800.0f},
                              {1.0f, 7200.0f}});
    addPoints (freqHiCurve, {{0.0f, 10000.0f}, {0.5f, 12000.0f}, {1.0f, 16000.0f}});
    addPoints (hpfCurve, {{0.0f, 45.0f}, {0.33f, 70.0f}, {0.5f, 100.0f}, {0.66f, 150.0f}, {0.88f, 250.0f},
                          {1.0f, 360.0f}});
    addPoints (lpfCurve, {{0.0f, 6000.0f}, {0.25f, 8000.0f}, {0.5f, 10000.0f}, {0.75f, 14000.0f}, {1.0f, 18000.0f}});
}

void EffVintageBritishDesk::getParameterDisplay (int index, char* text, float value)
{
    const float v = getParameter (index);
    // Listed in the order of rows 7 to 12 and picked by index - 7: row 9 takes curves[2], the low
    // band, and rows 10 and 11 both reach the mid curve. Moving a frequency row in kDeskParams
    // calls for the same move here.
    const Polyline2D* curves[] = {&hpfCurve, &lpfCurve, &freqLoCurve, &freqMidCurve, &freqMidCurve, &freqHiCurve};
    if (index == 0)
        writeDb (text, -12.0f, 12.0f, v);
    else if (index >= 2 && index <= 5)
        writeDb (text, -16.0f, 16.0f, v);
    else if (index >= 7 && index <= 12)
        writeHz (text, *curves[index - 7], v);
    else
        BritishDeskEq::getParameterDisplay (index, text, value);
}

void EffVintageBritishDesk::getParameterLabel (int index, char* text)
{
    // Follows the split in getParameterDisplay. "Mic Pre", "Output" and "Quality" are left to the
    // base class in both methods.
    if (index == 0 || (index >= 2 && index <= 5))
        std::snprintf (text, kTextSize, "dB");
    else if (index >= 7 && index <= 12)
        std::snprintf (text, kTextSize, "Hz");
    else
        BritishDeskEq::getParameterLabel (index, text);
}

//==============================================================================
EffClassicTube2Band::EffClassicTube2Band() : StudioTableUnit (kTwoBandTable)
{
    // The first half of the knob climbs only to 0.3 and the second half covers the remaining 0.7,
    // which gives finer control over small amounts. The points go in before applyDefaults because
    // setting rows 0 and 1 depends on boostValue.
    addPoints (boostCurve, {{0.0f, 0.0f},   {0.125f, 0.075f}, {0.25f, 0.15f},  {0.375f, 0.225f}, {0.5f, 0.3f},
                            {0.625f, 0.475f}, {0.75f, 0.65f}, {0.875f, 0.825f}, {1.0f, 1.0f}});
    applyDefaults();
}

void EffClassicTube2Band::setParameter (int index, float value)
{
    if (index != 0 && index != 1)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    storeParameter (index, value);
    // Both knobs use the same curve but end in different model parameters. A knob at 0.5 is sent
    // as 0.3.
    setModelParameter (index == 0 ? kPultecLowBoost : kPultecLowAtten, boostValue (getParameter (index)));
}

// Low boost and attenuation are shown on a 0 to 10 scale after the curve, so a knob at 0.5 reads
// "3.00" and not "5.00". "Bandwidth" has words at its two ends and the model's native value
// between them.
void EffClassicTube2Band::getParameterDisplay (int index, char* text, float value)
{
    const float v = getParameter (index);
    if (index == 0 || index == 1)
        std::snprintf (text, kTextSize, "%.2f", double (10.0f * boostValue (v)));
    else if (index == 9 && isKnobAtMinimum (v))
        std::snprintf (text, kTextSize, "Sharp");
    else if (index == 9 && isKnobAtMaximum (v))
        std::snprintf (text, kTextSize, "Broad");
    else if (index == 9)
        std::snprintf (text, kTextSize, "%.2f", double (modelNativeValue (kPultecBandwidth, v)));
    else
        StudioTableUnit::getParameterDisplay (index, text, value);
}

//==============================================================================
EffClassicTubeFilters::EffClassicTubeFilters() : StudioTableUnit (kFiltersTable) { applyDefaults(); }

void EffClassicTubeFilters::setParameter (int index, float value)
{
    if (index != 2)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    storeParameter (index, value);
    const float v = getParameter (index);
    // The minimum is a separate state that sends 1.0. Just above it the value drops to slightly
    // under 0.923, then falls evenly to 0.0 at full travel, with 0.5 giving 0.4615. Without the
    // test, the minimum would send 0.923.
    setModelParameter (kPultecClipper, isKnobAtMinimum (v) ? 1.0f : 0.923f - 0.923f * v);
}

void EffClassicTubeFilters::getParameterDisplay (int index, char* text, float value)
{
    // The percentage follows the knob and not the falling model value, so 0.5 reads "50.00".
    const float v = getParameter (index);
    if (index != 2)
        StudioTableUnit::getParameterDisplay (index, text, value);
    else if (isKnobAtMinimum (v))
        writeOffText (text);
    else
        std::snprintf (text, kTextSize, "%.2f", double (100.0f * v));
}

void EffClassicTubeFilters::getParameterLabel (int index, char* text)
{
    // The label is empty at minimum, where the display writes its off text instead of a number.
    // The percent sign is passed through "%s" because a lone % is not a valid format string.
    if (index != 2)
        StudioTableUnit::getParameterLabel (index, text);
    else
        std::snprintf (text, kTextSize, "%s", isKnobAtMinimum (getParameter (index)) ? "" : "%");
}

//==============================================================================
void registerStudioEqUnits()
{
    // The number in angle brackets matches the type in the table's first field; a unit that
    // changes type needs both edited.
    StudioTableUnit::registerTable<70> (kConsoleTable, [] (int) -> EffModule* { return new Eff1970sClassAConsole(); });
    StudioTableUnit::registerTable<72> (kDeskTable, [] (int) -> EffModule* { return new EffVintageBritishDesk(); });
    StudioTableUnit::registerTable<81> (kTwoBandTable, [] (int) -> EffModule* { return new EffClassicTube2Band(); });
    StudioTableUnit::registerTable<82> (kMidbandTable, [] (int) -> EffModule* { return new PlainStudioUnit (kMidbandTable); });
    StudioTableUnit::registerTable<83> (kFiltersTable, [] (int) -> EffModule* { return new EffClassicTubeFilters(); });
    // Uses the plain unit, so it has the console's model but not the dB and hertz readouts of
    // Eff1970sClassAConsole.
    StudioTableUnit::registerTable<101> (kAp550Table, [] (int) -> EffModule* { return new PlainStudioUnit (kAp550Table); });
    // Built from BritishDeskEq itself: this unit needs the shared gain and the filter mutes, but
    // does not get the curves and texts that EffVintageBritishDesk adds.
    StudioTableUnit::registerTable<103> (kNvTable, [] (int) -> EffModule* { return new BritishDeskEq (kNvTable); });
}
