/*
 * Describes a family of pedal units by static tables and builds them all from one class template
 * over two wrapper bases. A type number finds its row in kTables; the unit keeps a reference to
 * that row and answers names, labels, kinds, menus and model mapping from it, while the wrapper
 * base runs the models. The flanger, chorus and wah add what a table cannot say: their own dry
 * mix, a shared warmth stage, and an inner compressor with an output gain. Because base
 * constructors run before derived overrides take effect, the chorus and the wah apply the defaults
 * a second time.
 */
#include "effects/rack/units/StompWrapperUnits.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "dsp/FaderTaper.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
using P = StompUnitParam;
using Table = StompUnitTable;
// These three stand in the map column in place of a model parameter: the model selector, a value
// that the unit or its wrapper uses itself, and an entry with no effect.
constexpr int kSel = DizudodaWrapper::kMapSelector;
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;
constexpr int kNone = DizudodaWrapper::kMapNone;

// The order must match kPedalModels: item 4, the Fuzz Face, selects slot 4, which holds model id
// 10. Adding an item means adding a model at the same place, before the null that ends the menu.
const char* const kPedalMenu[] = {"Boss BD-2 Blues Driver", "Ibanez Tube Screamer", "Boss SD-1 Overdrive",
                                  "DOD 250 Overdrive", "Arbiter Fuzz Face", "Sola Tone Bender",
                                  "MXR Distortion +", "Pro Co RAT", "Big Muff Pi", "Boss DS-1 Distortion",
                                  "DOD FX69 Grunge", nullptr};
// Five entries for four parameters: the last one is a spacer that only getParameterKind() and the
// registry's kind answer can see.
const P kPedalParams[] = {{"Drive", 0, 0, nullptr}, {"Tone", 0, 1, nullptr}, {"Level", 0, 2, nullptr},
                          {"Model", 1, kSel, kPedalMenu}, {"", 8, kNone, nullptr}};
// Holder slot k plays menu item k.
const int kPedalModels[] = {0, 1, 2, 3, 10, 12, 4, 5, 9, 8, 7};

const P kFuzzParams[] = {{"Sustain", 0, 0, nullptr}, {"Tone (mellow-bright)", 0, 1, nullptr},
                         {"Level", 0, 2, nullptr}, {"Octave/Sustain", 2, 3, nullptr}};
const int kFuzzModels[] = {11};

// The unit's order is not the model's: Level is shown last but drives model parameter 2, while Mid
// and High drive 3 and 4.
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

// Takes the length from the array type, so a row of kTables cannot disagree with its array;
// passing a pointer does not compile.
template <int N>
constexpr int count (const int (&)[N]) { return N; }
template <int N>
constexpr int count (const P (&)[N]) { return N; }

const char* const kVibratoMenu[] = {"JC-120", "Univibe", nullptr};
const P kVibratoParams[] = {{"Rate", 0, 0, nullptr},     {"Depth", 0, 1, nullptr},    {"Sync", 2, 4, nullptr},
                            {"Model", 1, kSel, kVibratoMenu}, {"Mono", 2, kUnit, nullptr}, {"Level", 0, 2, nullptr}};
const int kVibratoModels[] = {kModelVibrato1, kModelVibrato2};

const char* const kPhaserMenu[] = {"Chorus+Phase Shifter", "Oberheim Phasor", "MXR Phase 90", nullptr};
// Here the spacer sits between two parameters, so it takes index 5 and counts as one of the seven;
// Mono is therefore index 6, as the row in kTables says.
const P kPhaserParams[] = {{"Mix", 0, 2, nullptr},          {"Rate", 0, 0, nullptr}, {"Depth", 0, 1, nullptr},
                           {"Sync", 2, 4, nullptr},         {"Model", 1, kSel, kPhaserMenu},
                           {" ", 8, kNone, nullptr}, // a spacer: a blank, not an empty name
                           {"Mono", 2, kUnit, nullptr}};
const int kPhaserModels[] = {kModelPhaser2, kModelPhaser3, kModelPhaser4};

const P kFlangerParams[] = {{"Mix", 0, 5, nullptr},    {"Rate", 0, 0, nullptr},   {"Depth", 0, 1, nullptr},
                            {"Sync", 2, 10, nullptr},  {"Colour", 0, 3, nullptr}, {"Enhance", 0, 4, nullptr},
                            {"Mono", 2, kUnit, nullptr}};
const int kFlangerModels[] = {kModelAnalogFlanger};

const char* const kChorusMenu[] = {"Boss CE-2 Chorus", "Boss CE-5 Chorus Ens ", "TC Electronic Chorus", nullptr};
// The position of Warmth must agree with kWarmth. The model parameter given for Mix is right for
// slots 0 and 2 only; EffAnalogChorus::mapParameter() changes it for slot 1.
const P kChorusParams[] = {{"Mix", 0, 2, nullptr},   {"Rate", 0, 0, nullptr},          {"Depth", 0, 1, nullptr},
                           {"Warmth", 2, kUnit, nullptr}, {"Select model", 1, kSel, kChorusMenu},
                           {" ", 8, kNone, nullptr}, {"Mono", 2, kUnit, nullptr}};
const int kChorusModels[] = {kModelChorusCE2, kModelChorusCE5, kModelStereoChorus};
constexpr int kWarmth = 3;
/** The warmth EQ's settings, its parameters 0 to 7: a low boost at 60 Hz and a deep cut of the highest band. */
const float kWarmthSettings[] = {0.24f, 0.06f, 0.0f, 0.0f, 0.5f, 0.12f, 1.0f, 0.53f};
// An effect type number, passed to createEffectUnit() by the warmth stage.
constexpr int kVintageTwoBandEq = 7;

// The inner compressor's parameters 0..2 are the unit's 3..5; the names are the compressor's.
const P kWahParams[] = {{"Pedal", 0, 0, nullptr},         {"Env. Sensitivity", 0, 3, nullptr},
                        {"Env. Attack time", 0, 4, nullptr}, {"Input", 0, kUnit, nullptr},
                        {"Sustain", 0, kUnit, nullptr},    {"Release", 0, kUnit, nullptr},
                        {"Gain", 0, kUnit, nullptr}};
const int kWahModels[] = {kModelWah};
// Unit parameters 3, 4 and 5 are the compressor's 0, 1 and 2; the gain after them belongs to the
// unit itself.
constexpr int kWahFirstCompressor = 3;
constexpr int kWahGain = 6;

// Rows are found by type, so their order is free, but the indices inside a row depend on the order
// of its parameter array. The last four numbers of the phaser's row, 1, 3, 4, 3, say: the rate is
// unit parameter 1, the sync switch is 3, the sync table is 4, and the rate drives model parameter
// 3. Units hold references to these rows, so the rows must stay constant and live as long as the
// program.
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
    {38, "Analog Chorus", 7, kChorusParams, count (kChorusParams), kChorusModels, 3, 6, {2, -1, -1}, 0.5f,
     {-1, -1}, "", false, 1, -1, 4, 3},
    {45, "Crying Wah", 7, kWahParams, count (kWahParams), kWahModels, 1, -1, {-1, -1, -1}, 0.75f, {-1, -1}, "",
     false, -1, -1, 0, 0},
};

int knobKind (int) { return 0; }
// Written by hand because type 39 has no row in kTables.
float stompCompDefault (int k) { return k >= 0 && k < EffStompComp::kNumParams ? 0.5f : 0.0f; }
bool noMenu (int, int, char*) { return false; }

} // namespace

const char* stompTableMenuEntry (const Table& t, int k, int j)
{
    if (k < 0 || k >= t.numEntries || j < 0 || t.params[k].menu == nullptr) return nullptr;
    // Menus carry no length, so the walk starts at the first entry and stops at the null. With two
    // entries, asking for item 5 returns at i = 2 and reads nothing beyond the end.
    for (int i = 0; i <= j; ++i)
        if (t.params[k].menu[i] == nullptr) return nullptr;
    return t.params[k].menu[j];
}

template <class Base>
TableUnit<Base>::TableUnit (const Table& t) : Base (nullptr, t.numParams), table (t)
{
    // The base depends on a template parameter, so its members are found only through this->.
    auto& models = this->models;
    for (int slot = 0; slot < t.numModels; ++slot)
    {
        this->addModel (slot, t.modelIds[slot]);
        // A slot can stay empty when its model is not available, so code that uses models checks
        // for null.
        if (models[slot] == nullptr) continue;
        for (int p : t.initialHalf)
            if (p >= 0) models[slot]->setParameter (p, 0.5f, 0);
    }
}

template <class Base>
void TableUnit<Base>::applyDefaults()
{
    // Only the last parameter can differ: the wah's Gain starts at 0.75 and its other six at 0.5.
    // Each value goes through the virtual setParameter(), so the result depends on which class's
    // constructor is running.
    for (int k = 0; k < table.numParams; ++k)
        this->setParameter (k, k == table.numParams - 1 ? table.lastDefault : 0.5f);
}

// During this constructor the object is still a plain table unit, so overrides in a derived class
// are not called yet. A class that changes setParameter() or mapParameter() has to call
// applyDefaults() again in its own constructor.
StompTableUnit::StompTableUnit (const Table& t) : TableUnit (t) { applyDefaults(); }

RateSyncTableUnit::RateSyncTableUnit (const Table& t) : TableUnit (t) { applyDefaults(); }

// The pointer leads into kTables and stays valid for the whole run. Constructors here dereference
// it at once, so the type they pass must have a row.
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
    // The test for index >= 0 matters because unused places in labelParams hold -1, which an index
    // of -1 would match. The Studio EQ labels parameters 0 and 4 "dB" and leaves the rest blank;
    // the vibrato labels only parameter 5 and asks the wrapper about the others.
    const bool labelled = index >= 0 && (index == table.labelParams[0] || index == table.labelParams[1]);
    if (labelled || table.othersUnlabelled)
        std::snprintf (text, 64, "%s", labelled ? table.label : "");
    else
        Base::getParameterLabel (index, text);
}

template <class Base>
int TableUnit<Base>::getParameterKind (int index)
{
    // Bounded by numEntries, not numParams, so that a spacer after the last parameter still
    // reports its kind.
    return index >= 0 && index < table.numEntries ? table.params[index].kind : 0;
}

template <class Base>
void TableUnit<Base>::getMenuItemText (int index, int item, XjString& text)
{
    const char* entry = stompTableMenuEntry (table, index, item);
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
    // The dry buffers hold 128 frames per channel.
    frames = std::clamp (frames, 0, 128);
    // This method does not go through the base's process(), so it hands the tempo to the models
    // itself. The loop ends at the first empty slot.
    if (isSyncOn())
        for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i) models[i]->setTempo (tempo);
    // A null second output means a mono call; both dry channels are then filled from the first
    // input. The copy is taken before the model runs, which would overwrite the input when in and
    // out are the same buffers.
    const int channels = out[1] != nullptr ? 2 : 1;
    for (int ch = 0; ch < 2; ++ch)
        std::copy (in[std::min (ch, channels - 1)], in[std::min (ch, channels - 1)] + frames, dry[ch]);
    processCurrentModel (in, out, frames);
    alignDry (dryDelay, dry, frames);

    const float mix = getParameter (0);
    const float m = mix >= 0.0f ? std::min (mix, 1.0f) : 0.0f; // NaN plays dry
    // At a mix of 0 the gains are wet 0 and dry 1, at 1 the reverse. At 0.5 both are 1 - 0.25 =
    // 0.75, so neither side drops to half in the middle.
    const float wetGain = 1.0f - (1.0f - m) * (1.0f - m);
    const float dryGain = 1.0f - m * m;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i) out[ch][i] = dry[ch][i] * dryGain + out[ch][i] * wetGain;
}

// The template's members are defined in this file only, so each base in use needs a line here;
// another base without one would fail to link.
template class TableUnit<DizudodaWrapper>;
template class TableUnit<DizuDodaWrapperWithRateSync>;

ChorusWarmthStage::ChorusWarmthStage() : eq (createEffectUnit (kVintageTwoBandEq))
{
    if (eq == nullptr) return;
    // The count comes from the array, which must follow the EQ's parameter order from 0.
    for (int k = 0; k < int (std::size (kWarmthSettings)); ++k) eq->setParameter (k, kWarmthSettings[k]);
}

void ChorusWarmthStage::reset()
{
    if (eq != nullptr) eq->reset();
}

void ChorusWarmthStage::processWetBlock (float* const* channels, int frames)
{
    // Input and output are the same buffers, so the wet block is replaced in place.
    if (eq != nullptr) eq->process (channels, channels, frames);
}

EffAnalogChorus::EffAnalogChorus() : RateSyncTableUnit (*StompTableUnit::tableFor (38))
{
    // The models' own sync switches stay off: the unit has none.
    for (int slot = 0; slot < 3; ++slot)
        if (models[slot] != nullptr) models[slot]->setParameter (slot == 1 ? 6 : 4, 0.0f, 0);
    // Again, now that the per-slot mapping of this class answers.
    applyDefaults();
    // Warmth starts at 0.5, which does not count as on, so the stage begins detached.
    applyWarmth();
}

int EffAnalogChorus::mapParameter (int unitIndex, int modelIndex)
{
    // In slot 1 the mix is model parameter 4; in the other slots it is 2. The slot is passed as
    // modelIndex, so one Mix control reaches the right parameter in each model.
    if (unitIndex == 0) return modelIndex == 1 ? 4 : 2;
    return RateSyncTableUnit::mapParameter (unitIndex, modelIndex);
}

void EffAnalogChorus::applyWarmth()
{
    // The comparison is strict, so exactly 0.5 is off. Without an EQ unit the switch has no
    // effect, and the models run with no tone stage.
    WetBlockStage* stage = warmth.isAvailable() && getParameter (kWarmth) > 0.5f ? &warmth : nullptr;
    // Covers every filled slot, not just the selected one, so changing the model keeps the warmth
    // setting. The models hold a plain pointer to a member of this unit, which stays the owner.
    for (TPublicEffect* holder : models)
        if (holder != nullptr) holder->getModel()->toneStage = stage;
}

const WetBlockStage* EffAnalogChorus::toneStageOf (int slot) const
{
    return slot >= 0 && slot < kMaxModels && models[slot] != nullptr ? models[slot]->getModel()->toneStage : nullptr;
}

void EffAnalogChorus::process (float* const* in, float* const* out, int frames)
{
    // Comes before the base runs the models, so a changed switch holds for the whole block and not
    // for part of it.
    applyWarmth();
    RateSyncTableUnit::process (in, out, frames);
}

void EffAnalogChorus::reset()
{
    RateSyncTableUnit::reset();
    warmth.reset();
}

void EffAnalogChorus::setSampleRate (float rate)
{
    RateSyncTableUnit::setSampleRate (rate);
    // The models take their mix, rate and depth again at the new rate; the warmth EQ keeps its own.
    for (int k = 0; k < 3; ++k) setParameter (k, getParameter (k));
}

// The base constructor has already set defaults, but through its own setParameter(), as the
// compressor did not exist yet. The applyDefaults() at the end goes through this class's
// setParameter() and so reaches the compressor as well.
EffCryingWah::EffCryingWah() : StompTableUnit (*StompTableUnit::tableFor (45))
{
    if (models[0] != nullptr)
        for (int p : {2, 1, 7, 5}) models[0]->setParameter (p, 0.0f, 0);
    for (int k = 0; k < 3; ++k) compressor.setParameter (k, 0.5f);
    // The compressor's fourth parameter has no control on the unit and stays at 1.
    compressor.setParameter (3, 1.0f);
    applyDefaults();
}

void EffCryingWah::setParameter (int index, float value)
{
    // Index 4, for example, becomes compressor parameter 1. The gain at index 6 falls through to
    // the table unit, which stores it for process() to read.
    if (index >= kWahFirstCompressor && index < kWahGain)
    {
        // Returns before either store is touched, so the compressor and the unit keep their last
        // value.
        if (std::isnan (value)) return;
        // The value is read back from the compressor rather than stored as given, so the saved
        // value is the one the compressor reports.
        compressor.setParameter (index - kWahFirstCompressor, value);
        // Kept in the unit's own store too, so that patches save and restore it.
        EffModule::setParameter (index, compressor.getParameter (index - kWahFirstCompressor));
        return;
    }
    StompTableUnit::setParameter (index, value);
}

void EffCryingWah::process (float* const* in, float* const* out, int frames)
{
    StompTableUnit::process (in, out, frames);
    // Works in place on the wah's output, and the gain follows it, so moving Gain does not change
    // how hard the compressor is driven.
    compressor.process (out, out, frames);
    if (frames <= 0) return;
    frames = std::min (frames, 128);
    // The ramp takes two channels; in a mono call spare stands in for the second, and its 128
    // frames set the limit above.
    gainRamp.applyGain (out[0], out[1] != nullptr ? out[1] : spare, faderToGain (getParameter (kWahGain)), frames);
}

void EffCryingWah::setSampleRate (float rate)
{
    StompTableUnit::setSampleRate (rate);
    compressor.setSampleRate (rate);
}

void EffCryingWah::reset()
{
    StompTableUnit::reset();
    compressor.reset();
}

void EffCryingWah::getParameterDisplay (int index, char* text, float value)
{
    // The three inner parameters are shown by the compressor, which gets its own index: 5 here is
    // 2 there.
    if (index >= kWahFirstCompressor && index < kWahGain)
        compressor.getParameterDisplay (index - kWahFirstCompressor, text, value);
    else if (index == kWahGain)
        faderToDbText (getParameter (kWahGain), text);
    else
        StompTableUnit::getParameterDisplay (index, text, value);
}

void EffCryingWah::getParameterLabel (int index, char* text)
{
    if (index >= kWahFirstCompressor && index < kWahGain)
        compressor.getParameterLabel (index - kWahFirstCompressor, text);
    else
        StompTableUnit::getParameterLabel (index, text);
}

void EffCryingWah::getParameterName (int index, char* text)
{
    // For parameters 3 to 5 the name comes from the compressor, not from the matching entries of
    // kWahParams.
    if (index >= kWahFirstCompressor && index < kWahGain)
        compressor.getParameterName (index - kWahFirstCompressor, text);
    else
        StompTableUnit::getParameterName (index, text);
}

void registerStompWrapperUnits()
{
    // The lookup is a template argument, so the registry's answers can be plain static functions
    // that know their type without a unit to ask.
    constexpr StompTableLookup lookup = StompTableUnit::tableFor;
    // Each type number must have a row in kTables, since the answers dereference the lookup
    // without a check. Classes with a default constructor, such as the chorus, flanger and wah,
    // name their own type inside it, so that number has to match the one given here; the others
    // are built from the looked-up row.
    registerStompTableType<lookup, 34, StompTableUnit>();
    registerStompTableType<lookup, 35, StompTableUnit>();
    registerStompTableType<lookup, 36, StompTableUnit>();
    registerStompTableType<lookup, 37, StompTableUnit>();
    registerStompTableType<lookup, 38, EffAnalogChorus>();
    registerStompTableType<lookup, 41, StompTableUnit>();
    registerStompTableType<lookup, 42, EffAnalogFlanger>();
    registerStompTableType<lookup, 43, RateSyncTableUnit>();
    registerStompTableType<lookup, 44, RateSyncTableUnit>();
    registerStompTableType<lookup, 45, EffCryingWah>();
    registerStompTableType<lookup, 47, StompTableUnit>();

    // The stomp compressor is not a table unit, so its answers are filled in by hand: knobs only,
    // 0.5 for each real parameter and no menus.
    EffectTypeAnswers compAnswers;
    compAnswers.paramKind = knobKind;
    compAnswers.paramDefault = stompCompDefault;
    compAnswers.menuItemText = noMenu;
    registerEffectUnitClass (39, [] (int) -> EffModule* { return new EffStompComp(); }, compAnswers);
}
