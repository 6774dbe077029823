/*
 * Describes five compressor and limiter units as tables, and adds code for the three whose knobs
 * need more than a direct link to a model parameter. A row ties one unit parameter to one or two
 * model parameters, and a settings list pairs model parameters with preset values. In the three
 * classes, setParameter catches the special rows, stores the knob, reads it back and sends a
 * converted value to the model; other rows go on to StudioTableUnit. The overrides test bare row
 * numbers, so a table's row order and its class must change together.
 */
#include "effects/rack/units/StudioDynamicsUnits.h"

#include "effects/studio/ModelFactory.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>

namespace
{
using P = StudioUnitParam;
using S = StudioModelSetting;
// Stands in rows that link to no model parameter: an "Unused" slot, or a knob such as "Studio"
// whose target is set in setParameter.
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;

// Variable-mu limiter: the unit drives both sections alike (right/side first, left/mid paired).
const P kTubeParams[] = {
    {"Mix", 0, 8, -1, nullptr, 0.5f},         {"Input", 0, 0, 4, nullptr, 0.5f},
    {"Studio", 9, kUnit, -1, nullptr, 0.5f},  {"Threshold", 0, 1, 5, nullptr, 0.5f},
    {"Constant", 0, 3, 7, nullptr, 0.5f},     {"Make-Up", 0, 13, 14, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},        {"Unused", 5, kUnit, -1, nullptr, 0.5f},
    {"DC Threshold", 0, 2, 6, nullptr, 0.5f}, {"Harmonics", 0, 20, -1, nullptr, 0.5f},
    {"Bass Filter", 0, 11, 12, nullptr, 0.5f}, {"Quality", 2, kUnit, -1, nullptr, 0.5f},
    {"Output", 0, 9, -1, nullptr, 0.5f},      {"Unused", 3, kUnit, -1, nullptr, 0.5f},
    {"Unused", 5, kUnit, -1, nullptr, 0.5f},
};
const S kTubeSettings[] = {{10, 0.0f}, {19, 1.0f}, {18, 1.0f}};
// The counts 15 and 3 must follow the two lists, since plain pointers carry no length. The last
// field is the row of "Quality", or -1 in a table without that switch.
const StudioUnitTable kTubeTable = {71, "1950s Tube Compressor", kModelVariMuLimiter, 15, kTubeParams, kTubeSettings, 3, 11};

// The nullptr marks the end of a menu, as a row holds no entry count.
const char* const kStudioMenu[] = {"London", "LA", "Milan", nullptr};
const char* const kConstantMenu[] = {"1", "2", "3", "4", "5", nullptr};
const P kFairchildParams[] = {
    {"Mix", 0, 8, -1, nullptr, 0.5f},            {"Input", 0, 0, 4, nullptr, 0.5f},
    {"Studio", 1, 15, -1, kStudioMenu, 0.5f},    {"Threshold", 0, 1, 5, nullptr, 0.5f},
    {"Constant", 1, 3, 7, kConstantMenu, 0.5f},  {"Make-Up", 0, 13, 14, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},           {"Unused", 5, kUnit, -1, nullptr, 0.5f},
    {"DC Threshold", 0, 2, 6, nullptr, 0.5f},    {"Harmonics", 0, 20, -1, nullptr, 0.5f},
    {"Bass Filter", 0, 11, 12, nullptr, 0.5f},   {"Output", 0, 9, -1, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},           {"Unused", 3, kUnit, -1, nullptr, 0.5f},
    {"Unused", 5, kUnit, -1, nullptr, 0.5f},
};
// Parameter 18 is held at 0.0, the value the other variable-mu unit sends when its "Quality" is
// off.
const S kFairchildSettings[] = {{10, 0.0f}, {18, 0.0f}, {19, 1.0f}};
const StudioUnitTable kFairchildTable = {102, "Fairchild 670 Comp", kModelVariMuLimiter, 15, kFairchildParams,
                                         kFairchildSettings, 3, -1};

const char* const kRatioMenu[] = {"4:1", "8:1", "12:1", "20:1", "ALL", nullptr};
const P kFetParams[] = {
    {"Mix", 0, 11, -1, nullptr, 0.5f},          {"Input", 0, 0, -1, nullptr, 0.5f},
    {"Ratio", 1, 4, -1, kRatioMenu, 0.5f},      {"Attack", 0, kUnit, -1, nullptr, 0.5f},
    {"Release", 0, kUnit, -1, nullptr, 0.5f},   {"Make-Up Gain", 0, kUnit, -1, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},          {"Unused", 5, kUnit, -1, nullptr, 0.5f},
    {"Input Trim", 0, 17, -1, nullptr, 0.5f},   {"Harmonics", 0, 19, -1, nullptr, 0.5f},
    {"Year", 9, kUnit, -1, nullptr, 0.5f},      {"Bass Filter", 0, 20, -1, nullptr, 0.5f},
    {"Quality", 2, 21, -1, nullptr, 0.5f},      {"Master Output", 0, 18, -1, nullptr, 0.5f},
    {"Unused", 5, kUnit, -1, nullptr, 0.5f},
};
const S kFetSettings[] = {{10, 0.0f}, {22, 1.0f}, {21, 1.0f}};
const StudioUnitTable kFetTable = {73, "Classic 1176 Limiter", kModelFetCompressor, 15, kFetParams, kFetSettings, 3, 12};

// Attack, Release and Output link straight to model parameters 2, 3 and 1, without the reversal
// and make-up curve that the other FET unit applies.
const P kFetLaterParams[] = {
    {"Mix", 0, 11, -1, nullptr, 0.5f},     {"Input", 0, 0, -1, nullptr, 0.5f},
    {"Ratio", 1, 4, -1, kRatioMenu, 0.5f}, {"Attack", 0, 2, -1, nullptr, 0.5f},
    {"Release", 0, 3, -1, nullptr, 0.5f},  {"Output", 0, 1, -1, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},     {"Unused", 5, kUnit, -1, nullptr, 0.5f},
};
const S kFetLaterSettings[] = {{10, 0.0f}};
const StudioUnitTable kFetLaterTable = {104, "U-1176 Limiter", kModelFetCompressorLater, 8, kFetLaterParams,
                                        kFetLaterSettings, 1, -1};

const P kOpticalParams[] = {
    {"Mix", 0, 10, -1, nullptr, 0.5f},        {"Comp/Limit", 2, 2, -1, nullptr, 0.0f},
    {"Gain", 0, 0, -1, nullptr, 0.5f},        {"Unused", 5, kUnit, -1, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},        {"Unused", 3, kUnit, -1, nullptr, 0.5f},
    {"Peak", 0, 1, -1, nullptr, 0.5f},        {"Model", 2, kUnit, -1, nullptr, 0.0f},
    {"Input", 0, 7, -1, nullptr, 0.5f},       {"Harmonics", 0, 14, -1, nullptr, 0.5f},
    {"Bass Filter", 0, 9, -1, nullptr, 0.0f}, {"Quality", 2, 17, -1, nullptr, 0.0f},
    {"Output", 0, 11, -1, nullptr, 0.5f},
};
const S kOpticalSettings[] = {{8, 0.0f}, {17, 1.0f}};
const StudioUnitTable kOpticalTable = {84, "Optical Leveling Amp", kModelOpticalLeveller, 13, kOpticalParams,
                                       kOpticalSettings, 2, 11};

// Model parameters the units set themselves.
constexpr int kVariMuModel = 15, kVariMuOversampling = 18;
constexpr int kFetOutput = 1, kFetAttack = 2, kFetRelease = 3, kFetRevision = 16, kFetLfSens = 20;
constexpr int kOpticalModel = 6;

// Given to snprintf as the buffer size, so the caller's text must have room for 64 characters,
// closing zero included.
constexpr size_t kTextSize = 64;
} // namespace

Eff1950sTubeCompressor::Eff1950sTubeCompressor() : StudioTableUnit (kTubeTable) { applyDefaults(); }

void Eff1950sTubeCompressor::setParameter (int index, float value)
{
    if (index != 2 && index != 11)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    // A NaN is dropped before it is stored, so the unit and the model both keep their previous
    // value.
    if (std::isnan (value)) return;
    storeParameter (index, value);
    const float v = getParameter (index);
    if (index == 11)
    {
        setModelParameter (kVariMuOversampling, v >= 0.5f ? 1.0f : 0.0f);
        return;
    }
    const int n = paramToInt (v);
    // The selector's order differs from the model's: choices 0, 1 and 2 are sent as 0.5, 0.0 and
    // 1.0.
    setModelParameter (kVariMuModel, n == 0 ? 0.5f : n == 2 ? 1.0f : 0.0f);
}

EffClassicU1176Limiter::EffClassicU1176Limiter() : StudioTableUnit (kFetTable)
{
    // Knob position against model output. The first half of the knob covers 0 to 0.75 and the
    // second half the last quarter, so 0.5 gives 0.75 and 0.75 gives 0.875.
    const float points[][2] = {{0.0f, 0.0f},    {0.125f, 0.1875f}, {0.25f, 0.375f},  {0.375f, 0.5625f}, {0.5f, 0.75f},
                               {0.625f, 0.8125f}, {0.75f, 0.875f}, {0.875f, 0.9375f}, {1.0f, 1.0f}};
    for (const auto& p : points)
        makeUpCurve.addPoint (p[0], p[1]);
    // Comes after the curve is filled, because setParameter looks up row 5 in it.
    applyDefaults();
}

void EffClassicU1176Limiter::setParameter (int index, float value)
{
    if (index != 3 && index != 4 && index != 5 && index != 10)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    storeParameter (index, value);
    const float v = getParameter (index);
    // Attack and release run against the model's direction, so a knob at 0.25 is sent as 0.75. The
    // "Year" choice becomes a float before it is halved; integer division would turn choice 1 into
    // 0.0 instead of 0.5.
    if (index == 3 || index == 4)
        setModelParameter (index == 3 ? kFetAttack : kFetRelease, 1.0f - v);
    else if (index == 5)
        setModelParameter (kFetOutput, makeUpValue (v));
    else
        setModelParameter (kFetRevision, float (paramToInt (v)) / 2.0f);
}

// Builds its own texts from the stored parameter; value is only passed on to the base. Attack and
// release read 1.00 to 7.00 from the unreversed knob, so 0.5 shows "4.00". "Bass Filter" is shown
// as a negative number whatever the sign of the native value.
void EffClassicU1176Limiter::getParameterDisplay (int index, char* text, float value)
{
    const float v = getParameter (index);
    if (index == 5)
    {
        // Takes the same curve as setParameter, so the dB shown belong to the output level sent to
        // the model.
        const float dB = modelNativeValue (kFetOutput, makeUpValue (v));
        if (dB < -999.0f)
            std::snprintf (text, kTextSize, "-inf");
        else
            std::snprintf (text, kTextSize, "%.2f", double (dB));
    }
    else if (index == 11)
        std::snprintf (text, kTextSize, "%.2f", double (-std::fabs (modelNativeValue (kFetLfSens, v))));
    else if (index == 3 || index == 4)
        std::snprintf (text, kTextSize, "%.2f", double (1.0f + 6.0f * v));
    else
        StudioTableUnit::getParameterDisplay (index, text, value);
}

void EffClassicU1176Limiter::getParameterLabel (int index, char* text)
{
    if (index == 5)
        std::snprintf (text, kTextSize, "dB");
    else
        StudioTableUnit::getParameterLabel (index, text);
}

EffOpticalLevelingAmp::EffOpticalLevelingAmp() : StudioTableUnit (kOpticalTable) { applyDefaults(); }

void EffOpticalLevelingAmp::setParameter (int index, float value)
{
    if (index != 7)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    storeParameter (index, value);
    // The switch is the reverse of the model parameter: above 0.5 sends 0.0, while 0.5 and below,
    // the default 0.0 included, sends 1.0.
    setModelParameter (kOpticalModel, getParameter (index) > 0.5f ? 0.0f : 1.0f);
}

void registerStudioDynamicsUnits()
{
    // The template argument repeats the type number in the table's first field, so change both
    // together. The factory hands over a newly allocated unit and keeps no pointer to it.
    StudioTableUnit::registerTable<71> (kTubeTable, [] (int) -> EffModule* { return new Eff1950sTubeCompressor(); });
    StudioTableUnit::registerTable<73> (kFetTable, [] (int) -> EffModule* { return new EffClassicU1176Limiter(); });
    StudioTableUnit::registerTable<84> (kOpticalTable, [] (int) -> EffModule* { return new EffOpticalLevelingAmp(); });
    StudioTableUnit::registerTable<102> (kFairchildTable,
                                         [] (int) -> EffModule* { return new PlainStudioUnit (kFairchildTable); });
    StudioTableUnit::registerTable<104> (kFetLaterTable,
                                         [] (int) -> EffModule* { return new PlainStudioUnit (kFetLaterTable); });
}
