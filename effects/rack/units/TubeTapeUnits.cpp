/*
 * Describes six unit types by tables over three studio models and registers them, together with
 * the organ units. Most knobs reach their model parameter through the table's map. What a
 * one-to-one map cannot express is done in code: constructors fix some model parameters once, and
 * two setParameter overrides drive further ones from a single control. Each constructor finally
 * sends every default through setParameter, so that the model matches the values the registry
 * reports.
 */
#include "effects/rack/units/TubeTapeUnits.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/OrganUnits.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstdio>

namespace
{
using P = StompUnitParam;
using Table = StompUnitTable;
// A row with this map value sends nothing to the model by itself.
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;

constexpr int kTypeEnhancer = 68;
constexpr int kTypeStudio = 69;
constexpr int kTypeOverdrive = 75;
constexpr int kTypeSaturator = 76;
constexpr int kTypeDevEnhancer = 99;
constexpr int kTypeDevStudio = 100;

// Model parameters of the tube, console-tape and exciter models.
constexpr int kTubeOverdrive = 1;
// This and the overdrive switch are absent from the map in kTubeParams, so the values the
// constructor gives them are not overwritten by a knob.
constexpr int kTubeOutputDamping = 6;
constexpr int kTapeInstanceCount = 6;
constexpr int kTapeRecLevel = 10;
constexpr int kTapePlayBackLevel = 11;
constexpr int kTapeOversampling = 19;
constexpr int kEnhancerModel = 0;
constexpr int kEnhancerVocalMod = 3;

// Unlike the constants above, this and kEnhancerType count the unit's own parameters: they are row
// positions in kStudioParams and kEnhancerParams and must move with those rows.
constexpr int kStudioSaturation = 1;
constexpr int kEnhancerType = 2;

// The closing null marks the end of the menu for tableMenuText, which has no separate count.
const char* const kTubeMenu[] = {"Triode", "Pentode", "Special", nullptr};
// Each row holds name, control kind, model parameter and menu; "Mix" is unit parameter 0 but
// drives model parameter 7. Row order is the unit's parameter numbering, on which tubeDefault also
// relies.
const P kTubeParams[] = {{"Mix", 0, 7, nullptr},    {"Drive", 0, 0, nullptr},  {"Bias", 0, 3, nullptr},
                         {"Tube", 1, 2, kTubeMenu}, {"Lo Cut", 0, 10, nullptr}, {"Hi Cut", 0, 4, nullptr},
                         {"Output", 0, 5, nullptr}};

const char* const kSpeedMenu[] = {"30", "15", "7.5", nullptr};
const char* const kConsoleMenu[] = {"S4000", "n80", "T88", nullptr};
// Parameter 6 has no control (kind 3) and drives nothing. "Saturation" reaches "Rec Level" through
// the map and "Play Back Level" in setParameter.
const P kStudioParams[] = {
    {"Tape On/Off", 2, 9, nullptr},      {"Saturation", 0, kTapeRecLevel, nullptr}, {"Speed", 1, 12, kSpeedMenu},
    {"Over Bias", 2, 13, nullptr},       {"Wow", 0, 14, nullptr},                   {"Flutter", 0, 20, nullptr},
    {"Unused", 3, kUnit, nullptr},       {"Console On/Off", 2, 0, nullptr},         {"Input", 0, 2, nullptr},
    {"Model", 1, 1, kConsoleMenu},       {"Mic Pre On/Off", 2, 3, nullptr},         {"Tolerances On/Off", 2, 5, nullptr},
    {"Fader", 0, 4, nullptr}};

const char* const kEnhancerMenu[] = {"A-Type", "Vocal", "dbx 180", nullptr};
// "Type" drives the model's "Model" and "Vocal Mod" in setParameter.
const P kEnhancerParams[] = {{"Dry", 0, 1, nullptr},  {"Wet", 0, 2, nullptr},    {"Type", 1, kUnit, kEnhancerMenu},
                             {"Comp", 0, 4, nullptr}, {"Level", 0, 5, nullptr}};

const int kTubeModels[] = {kModelTubeSaturator};
const int kStudioModels[] = {kModelConsoleTape};
const int kEnhancerModels[] = {kModelProgramCompressor};

// Takes the length from the array type, so adding a row to a table updates its parameter count.
template <int N>
constexpr int count (const P (&)[N]) { return N; }

constexpr Table makeTable (int type, const char* name, const P* params, int n, const int* models)
{
    // The values are matched to the fields of StompUnitTable by position, so a change in that
    // struct's order has to be repeated here.
    return {type, name, n, params, n, models, 1, -1, {-1, -1, -1}, 0.5f, {-1, -1}, "", false, -1, -1, 0, -1};
}

const Table kTables[] = {
    makeTable (kTypeOverdrive, "Tube Overdrive", kTubeParams, count (kTubeParams), kTubeModels),
    makeTable (kTypeSaturator, "Tube Saturator", kTubeParams, count (kTubeParams), kTubeModels),
    makeTable (kTypeStudio, "Divari Vuroza Zaze+Zidirev", kStudioParams, count (kStudioParams), kStudioModels),
    makeTable (kTypeDevStudio, "Vedode Dedeva", kStudioParams, count (kStudioParams), kStudioModels),
    makeTable (kTypeEnhancer, "Vintage Enhancer", kEnhancerParams, count (kEnhancerParams), kEnhancerModels),
    makeTable (kTypeDevEnhancer, "Analog Enhancer", kEnhancerParams, count (kEnhancerParams), kEnhancerModels),
};

// Returns a reference and so always needs a table: an unlisted type would get the first one. The
// calls here pass only the six listed types.
const Table& tableFor (int type)
{
    for (const Table& t : kTables)
        if (t.type == type) return t;
    return kTables[0];
}

// "Lo Cut" starts at its minimum and "Hi Cut" at its maximum; the rest start in the middle.
float tubeDefault (int k) { return k == 4 ? 0.0f : k == 5 ? 1.0f : 0.5f; }
float middleDefault (int) { return 0.5f; }

// The type is a template argument because the registry's callback receives only the parameter
// index; each type thus gets a plain function of its own.
template <int Type>
int tableKind (int k)
{
    const Table& t = tableFor (Type);
    return k >= 0 && k < t.numParams ? t.params[k].kind : 0;
}

template <int Type>
bool tableMenuText (int k, int j, char* text)
{
    const Table& t = tableFor (Type);
    if (k < 0 || k >= t.numParams || j < 0 || t.params[k].menu == nullptr) return false;
    // Checks the entries in order up to j, so a j past the end meets the null terminator instead
    // of reading beyond the array.
    for (int i = 0; i <= j; ++i)
        if (t.params[k].menu[i] == nullptr) return false;
    std::snprintf (text, 64, "%s", t.params[k].menu[j]);
    return true;
}

template <int Type, class Unit>
void registerUnit (float (*defaultOf) (int))
{
    EffectTypeAnswers answers;
    answers.paramKind = tableKind<Type>;
    answers.paramDefault = defaultOf;
    answers.menuItemText = tableMenuText<Type>;
    registerEffectUnitClass (Type, [] (int) -> EffModule* { return new Unit(); }, answers);
}
} // namespace

//==============================================================================
EffTubeDistortion::EffTubeDistortion (bool overdrive)
    : TableUnit (tableFor (overdrive ? kTypeOverdrive : kTypeSaturator))
{
    // The model pointer can be null, in which case the unit still stores its parameters.
    if (models[0] != nullptr)
    {
        models[0]->setParameter (kTubeOverdrive, overdrive ? 1.0f : 0.0f, 0);
        models[0]->setParameter (kTubeOutputDamping, 0.0f, 0);
    }
    // Uses the same function that registerColourAndOrganUnits passes to the registry, so a new
    // unit and the reported defaults agree.
    for (int k = 0; k < numParams; ++k)
        setParameter (k, tubeDefault (k));
}

//==============================================================================
EffAnalogStudio::EffAnalogStudio() : EffAnalogStudio (tableFor (kTypeStudio)) {}

EffAnalogStudio::EffAnalogStudio (const Table& t) : TableUnit (t)
{
    if (models[0] != nullptr)
    {
        models[0]->setParameter (kTapeInstanceCount, 0.0f, 0);
        models[0]->setParameter (kTapeOversampling, 1.0f, 0);
    }
    // While this constructor runs, the call reaches EffAnalogStudio's override, which sets the
    // playback level as well. An override in a derived class would not be called yet.
    for (int k = 0; k < numParams; ++k)
        setParameter (k, 0.5f);
}

void EffAnalogStudio::setParameter (int index, float value)
{
    TableUnit::setParameter (index, value);
    if (index != kStudioSaturation || std::isnan (value) || models[0] == nullptr) return;
    // Turns the playback level down as the recording level goes up: a saturation of 0.8 gives 0.8
    // to "Rec Level" and 0.2 here.
    models[0]->setParameter (kTapePlayBackLevel, 1.0f - getParameter (index), 0);
}

EffDEVAnalogStudio::EffDEVAnalogStudio() : EffAnalogStudio (tableFor (kTypeDevStudio)) {}

//==============================================================================
EffAnalogEnhancer::EffAnalogEnhancer() : EffAnalogEnhancer (tableFor (kTypeEnhancer)) {}

EffAnalogEnhancer::EffAnalogEnhancer (const Table& t) : TableUnit (t)
{
    for (int k = 0; k < numParams; ++k)
        setParameter (k, 0.5f);
}

// One menu stands for two model switches: item 0 sets model 0 without vocal mode, item 1 model 0
// with it, and item 2 model 1.
void EffAnalogEnhancer::setParameter (int index, float value)
{
    TableUnit::setParameter (index, value);
    if (index != kEnhancerType || std::isnan (value) || models[0] == nullptr) return;
    switch (paramToInt (getParameter (index)))
    {
        case 0:
            models[0]->setParameter (kEnhancerModel, 0.0f, 0);
            models[0]->setParameter (kEnhancerVocalMod, 0.0f, 0);
            break;
        case 1:
            models[0]->setParameter (kEnhancerModel, 0.0f, 0);
            models[0]->setParameter (kEnhancerVocalMod, 1.0f, 0);
            break;
        // The vocal switch keeps its last setting here; items 0 and 1 both write it again, so
        // nothing stale remains on the way back.
        case 2: models[0]->setParameter (kEnhancerModel, 1.0f, 0); break;
        // A choice past the menu leaves the model as it was.
        default: break;
    }
}

EffDEVAnalogEnhancer::EffDEVAnalogEnhancer() : EffAnalogEnhancer (tableFor (kTypeDevEnhancer)) {}

//==============================================================================
void registerColourAndOrganUnits()
{
    registerOrganUnits();
    // The default function given here must match what the unit's constructor applies.
    registerUnit<kTypeOverdrive, EffTubeOverdrive> (tubeDefault);
    registerUnit<kTypeSaturator, EffTubeSaturator> (tubeDefault);
    registerUnit<kTypeStudio, EffAnalogStudio> (middleDefault);
    registerUnit<kTypeDevStudio, EffDEVAnalogStudio> (middleDefault);
    registerUnit<kTypeEnhancer, EffAnalogEnhancer> (middleDefault);
    registerUnit<kTypeDevEnhancer, EffDEVAnalogEnhancer> (middleDefault);
}
