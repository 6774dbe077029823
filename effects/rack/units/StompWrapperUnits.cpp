#include "effects/rack/units/StompWrapperUnits.h"

#include "effects/models/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
using P = StompUnitParam;
using Table = StompUnitTable;
constexpr int kSel = DizudodaWrapper::kMapSelector;
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;
constexpr int kNone = DizudodaWrapper::kMapNone;

const char* const kPedalMenu[] = {"Boss BD-2 Blues Driver", "Ibanez Tube Screamer", "Boss SD-1 Overdrive",
                                  "DOD 250 Overdrive", "Arbiter Fuzz Face", "Sola Tone Bender",
                                  "MXR Distortion +", "Pro Co RAT", "Big Muff Pi", "Boss DS-1 Distortion",
                                  "DOD FX69 Grunge", nullptr};
const P kPedalParams[] = {{"Drive", 0, 0, nullptr}, {"Tone", 0, 1, nullptr}, {"Level", 0, 2, nullptr},
                          {"Model", 1, kSel, kPedalMenu}, {"", 8, kNone, nullptr}};
// Holder slot k plays menu item k.
const int kPedalModels[] = {0, 1, 2, 3, 10, 12, 4, 5, 9, 8, 7};

const P kFuzzParams[] = {{"Sustain", 0, 0, nullptr}, {"Tone (mellow-bright)", 0, 1, nullptr},
                         {"Level", 0, 2, nullptr}, {"Octave/Sustain", 2, 3, nullptr}};
const int kFuzzModels[] = {11};

const P kMetalParams[] = {{"Drive", 0, 0, nullptr}, {"Low", 0, 1, nullptr}, {"Mid", 0, 3, nullptr},
                          {"High", 0, 4, nullptr}, {"Level", 0, 2, nullptr}};
const int kMetalModels[] = {6};

const P kSolinaParams[] = {{"Mix", 0, 2, nullptr}, {"Rate ", 0, 0, nullptr}, {"Depth", 0, 1, nullptr},
                           {"Mono", 2, kUnit, nullptr}};
const int kSolinaModels[] = {kModelEnsembleChorus};

const char* const kEq1Menu[] = {"Lo Shelf", "Peaking", "HPF", nullptr};
const char* const kEq2Menu[] = {"Hi Shelf", "Peaking", "LPF", nullptr};
const P kEqParams[] = {{"EQ1 Gain", 0, 0, nullptr}, {"EQ1 Frequency", 0, 1, nullptr}, {"EQ1 Q", 0, 2, nullptr},
                       {"EQ1 Mode", 1, 3, kEq1Menu},  {"EQ2 Gain", 0, 4, nullptr},      {"EQ2 Frequency", 0, 5, nullptr},
                       {"EQ2 Q", 0, 6, nullptr},      {"EQ2 Mode", 1, 7, kEq2Menu}};
const int kEqModels[] = {kModelParamEq};

const char* const kMicMenu[] = {"Off axis", "Center", "Classic", nullptr};
const char* const kModMenu[] = {"Hot wired", "Hi Gain", "Clean", nullptr};
const char* const kAmpMenu[] = {"California", "British", "Tweed", nullptr};
const P kAmpSansParams[] = {{"Drive", 0, 1, nullptr}, {"Low", 0, 4, nullptr},    {"High", 0, 5, nullptr},
                            {"Mic", 1, 7, kMicMenu},  {"Mod", 1, 8, kModMenu},   {"Amp", 1, 9, kAmpMenu},
                            {"Master", 0, 3, nullptr}};
const int kAmpSansModels[] = {kModelAmpSimulator};

template <int N>
constexpr int count (const int (&)[N]) { return N; }
template <int N>
constexpr int count (const P (&)[N]) { return N; }

const char* const kVibratoMenu[] = {"JC-120", "Univibe", nullptr};
const P kVibratoParams[] = {{"Rate", 0, 0, nullptr},     {"Depth", 0, 1, nullptr},    {"Sync", 2, 4, nullptr},
                            {"Model", 1, kSel, kVibratoMenu}, {"Mono", 2, kUnit, nullptr}, {"Level", 0, 2, nullptr}};
const int kVibratoModels[] = {kModelVibrato1, kModelVibrato2};

const char* const kPhaserMenu[] = {"Chorus+Phase Shifter", "Oberheim Phasor", "MXR Phase 90", nullptr};
const P kPhaserParams[] = {{"Mix", 0, 2, nullptr},          {"Rate", 0, 0, nullptr}, {"Depth", 0, 1, nullptr},
                           {"Sync", 2, 4, nullptr},         {"Model", 1, kSel, kPhaserMenu},
                           {" ", 8, kNone, nullptr}, // a spacer: a blank, not an empty name
                           {"Mono", 2, kUnit, nullptr}};
const int kPhaserModels[] = {kModelPhaser2, kModelPhaser3, kModelPhaser4};

const P kFlangerParams[] = {{"Mix", 0, 5, nullptr},    {"Rate", 0, 0, nullptr},   {"Depth", 0, 1, nullptr},
                            {"Sync", 2, 10, nullptr},  {"Colour", 0, 3, nullptr}, {"Enhance", 0, 4, nullptr},
                            {"Mono", 2, kUnit, nullptr}};
const int kFlangerModels[] = {kModelAnalogFlanger};

const Table kTables[] = {
    {34, "Zazivedo Ruzudid", 4, kPedalParams, count (kPedalParams), kPedalModels, count (kPedalModels), -1,
     {0, 1, -1}, 0.5f, {-1, -1}, "", false, -1, -1, 0, 0},
    {35, "Foxxy Fuzz", 4, kFuzzParams, count (kFuzzParams), kFuzzModels, 1, -1, {-1, -1, -1}, 0.5f, {-1, -1}, "", false, -1, -1, 0, 0},
    {36, "Metalzone Distortion", 5, kMetalParams, count (kMetalParams), kMetalModels, 1, -1, {-1, -1, -1}, 0.5f,
     {-1, -1}, "", false, -1, -1, 0, 0},
    {37, "Solina Ensemble", 4, kSolinaParams, count (kSolinaParams), kSolinaModels, 1, 3, {0, -1, -1}, 0.5f,
     {-1, -1}, "", false, -1, -1, 0, 0},
    {41, "Studio EQ", 8, kEqParams, count (kEqParams), kEqModels, 1, -1, {-1, -1, -1}, 0.5f, {0, 4}, "dB", true, -1, -1, 0, 0},
    {47, "Daz-I-Rad", 7, kAmpSansParams, count (kAmpSansParams), kAmpSansModels, 1, -1, {-1, -1, -1}, 0.75f,
     {-1, -1}, "", false, -1, -1, 0, 0},
    {42, "Analog Flanger", 7, kFlangerParams, count (kFlangerParams), kFlangerModels, 1, 6, {5, -1, -1}, 0.5f,
     {-1, -1}, "", false, 1, 3, 4, 9},
    {43, "Analog Vibrato", 6, kVibratoParams, count (kVibratoParams), kVibratoModels, 2, 4, {-1, -1, -1}, 0.5f,
     {5, -1}, "%", false, 0, 2, 2, 3},
    {44, "Analog Phaser", 7, kPhaserParams, count (kPhaserParams), kPhaserModels, 3, 6, {2, -1, -1}, 0.5f,
     {-1, -1}, "", false, 1, 3, 4, 3},
};

const char* menuEntry (const Table& t, int k, int j)
{
    if (k < 0 || k >= t.numEntries || j < 0 || t.params[k].menu == nullptr) return nullptr;
    for (int i = 0; i <= j; ++i)
        if (t.params[k].menu[i] == nullptr) return nullptr;
    return t.params[k].menu[j];
}

template <int Type>
int tableKind (int k)
{
    const auto* t = StompTableUnit::tableFor (Type);
    return k >= 0 && k < t->numEntries ? t->params[k].kind : 0;
}

template <int Type>
float tableDefault (int k)
{
    const auto* t = StompTableUnit::tableFor (Type);
    // A unit whose last default is not 0.5 answers 0.5 past its count as well.
    if (k < 0 || k >= t->numParams) return t->lastDefault != 0.5f ? 0.5f : 0.0f;
    return k == t->numParams - 1 ? t->lastDefault : 0.5f;
}

template <int Type>
bool tableMenuText (int k, int j, char* text)
{
    const char* entry = menuEntry (*StompTableUnit::tableFor (Type), k, j);
    if (entry == nullptr) return false;
    std::snprintf (text, 64, "%s", entry);
    return true;
}

template <int Type, class Unit>
void registerTable()
{
    EffectTypeAnswers answers;
    answers.paramKind = tableKind<Type>;
    answers.paramDefault = tableDefault<Type>;
    answers.menuItemText = tableMenuText<Type>;
    registerEffectUnitClass (Type, [] (int) -> EffModule* { 
        if constexpr (std::is_default_constructible_v<Unit>)
            return new Unit();
        else
            return new Unit (*StompTableUnit::tableFor (Type)); },
                             answers);
}
} // namespace

template <class Base>
TableUnit<Base>::TableUnit (const Table& t) : Base (nullptr, t.numParams), table (t)
{
    auto& models = this->models;
    for (int slot = 0; slot < t.numModels; ++slot)
    {
        this->addModel (slot, t.modelIds[slot]);
        if (models[slot] == nullptr) continue;
        for (int p : t.initialHalf)
            if (p >= 0) models[slot]->setParameter (p, 0.5f, 0);
    }
}

template <class Base>
void TableUnit<Base>::applyDefaults()
{
    for (int k = 0; k < table.numParams; ++k)
        this->setParameter (k, k == table.numParams - 1 ? table.lastDefault : 0.5f);
}

StompTableUnit::StompTableUnit (const Table& t) : TableUnit (t) { applyDefaults(); }

RateSyncTableUnit::RateSyncTableUnit (const Table& t) : TableUnit (t) { applyDefaults(); }

const StompTableUnit::Table* StompTableUnit::tableFor (int type)
{
    for (const auto& t : kTables)
        if (t.type == type) return &t;
    return nullptr;
}

template <class Base>
bool TableUnit<Base>::getEffectName (char* text)
{
    std::snprintf (text, 64, "%s", table.name);
    return true;
}

template <class Base>
void TableUnit<Base>::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", index >= 0 && index < table.numParams ? table.params[index].name : "");
}

template <class Base>
void TableUnit<Base>::getParameterLabel (int index, char* text)
{
    const bool labelled = index >= 0 && (index == table.labelParams[0] || index == table.labelParams[1]);
    if (labelled || table.othersUnlabelled)
        std::snprintf (text, 64, "%s", labelled ? table.label : "");
    else
        Base::getParameterLabel (index, text);
}

template <class Base>
int TableUnit<Base>::getParameterKind (int index)
{
    return index >= 0 && index < table.numEntries ? table.params[index].kind : 0;
}

template <class Base>
void TableUnit<Base>::getMenuItemText (int index, int item, XjString& text)
{
    const char* entry = menuEntry (table, index, item);
    text.assign (entry != nullptr ? entry : "");
}

template <class Base>
int TableUnit<Base>::mapParameter (int unitIndex, int)
{
    return unitIndex >= 0 && unitIndex < table.numParams ? table.params[unitIndex].map : kNone;
}

void RateSyncTableUnit::setTempo (float bpm)
{
    if (std::isfinite (bpm) && bpm > 0.0f) DizuDodaWrapperWithRateSync::setTempo (bpm);
}

EffAnalogFlanger::EffAnalogFlanger() : RateSyncTableUnit (*StompTableUnit::tableFor (42)) {}

void EffAnalogFlanger::process (float* const* in, float* const* out, int frames)
{
    frames = std::clamp (frames, 0, 128);
    if (isSyncOn())
        for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i) models[i]->setTempo (tempo);
    const int channels = out[1] != nullptr ? 2 : 1;
    for (int ch = 0; ch < 2; ++ch)
        std::copy (in[std::min (ch, channels - 1)], in[std::min (ch, channels - 1)] + frames, dry[ch]);
    processCurrentModel (in, out, frames);

    const float mix = getParameter (0);
    const float m = mix >= 0.0f ? std::min (mix, 1.0f) : 0.0f; // NaN plays dry
    const float wetGain = 1.0f - (1.0f - m) * (1.0f - m);
    const float dryGain = 1.0f - m * m;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i) out[ch][i] = dry[ch][i] * dryGain + out[ch][i] * wetGain;
}

template class TableUnit<DizudodaWrapper>;
template class TableUnit<DizuDodaWrapperWithRateSync>;

void registerStompWrapperUnits()
{
    registerTable<34, StompTableUnit>();
    registerTable<35, StompTableUnit>();
    registerTable<36, StompTableUnit>();
    registerTable<37, StompTableUnit>();
    registerTable<41, StompTableUnit>();
    registerTable<42, EffAnalogFlanger>();
    registerTable<43, RateSyncTableUnit>();
    registerTable<44, RateSyncTableUnit>();
    registerTable<47, StompTableUnit>();
}
