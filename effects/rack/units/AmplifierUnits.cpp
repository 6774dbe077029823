/*
 * Builds the guitar units of the effect rack: table-driven amplifiers, and a speaker unit with a
 * stomp menu, a mono fold and a dry/wet mix. Both kinds share one path per block: preparePair
 * copies the input into a working stereo pair, runModelStage runs the needed models and blends
 * them, and the cabinet processes the result in place. A parameter change only records the wanted
 * model slot; the next block carries it out, letting a cleared model settle unheard first, while
 * reset switches at once. The registration function at the end gives the rack a factory and the
 * menu and default answers for each type.
 */
#include "effects/rack/units/AmplifierUnits.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
using P = AmpUnitParam;
// Marks controls with no amplifier parameter of their own. The switches, the cabinet and the voice
// menu among them are acted on in AmpUnit::setParameter.
constexpr int kPlain = DizudodaWrapper::kMapPlainNumber;
/** The amplifier model's parameters. */
constexpr int kDrive = 0, kBass = 1, kMid = 2, kHigh = 3, kPresence = 4, kVolume = 5, kMode1 = 6, kLevel = 8,
              kLowHigh = 9;

// Unnamed controls carry a name all the same: the editor labels every control of a slot.
const P kBritVoxParams[] = {{"Bass", 0, kBass, 0.5f},        {"Mid", 0, kMid, 0.5f},
                            {"Treble", 0, kHigh, 0.5f},      {"Presence", 0, kPresence, 0.5f},
                            {"Level", 0, kVolume, 0.75f},    {"Master", 0, kLevel, 0.75f},
                            {" ", 8, kPlain, 0.5f},          {"Gain On/Off", 2, kLowHigh, 0.5f},
                            {"Boost", 0, kDrive, 0.5f},      {"Amp On/Off", 2, kPlain, 0.5f},
                            {"Tone On/Off", 2, kPlain, 0.5f}, {"Cabinet", 4, kPlain, 0.0f},
                            {" ", 8, kPlain, 0.5f}};

// Serves two rows of kTables: Rock Stack uses all 13 entries, Bassman counts only 12 and so drops
// the last. A change here alters both units.
const P kRockStackParams[] = {{"Bass", 0, kBass, 0.5f},     {"Mid", 0, kMid, 0.5f},
                              {"Treble", 0, kHigh, 0.5f},   {"Presence", 0, kPresence, 0.5f},
                              {"Volume", 0, kVolume, 0.75f}, {"Master", 0, kLevel, 0.75f},
                              {" ", 3, kPlain, 0.5f},       {"Gain On/Off", 2, kLowHigh, 0.5f},
                              {"Boost", 0, kDrive, 0.5f},   {"Amp On/Off", 2, kPlain, 0.5f},
                              {"Cabinet", 4, kPlain, 0.0f}, {" ", 8, kPlain, 0.5f},
                              {" ", 8, kPlain, 0.5f}};

// The tone switch goes straight to the model's Mode1 here, so this unit has one model and no
// voicing switch in kTables.
const P kClassicTwinParams[] = {{"Bass", 0, kBass, 0.5f},          {"Mid", 0, kMid, 0.5f},
                                {"Treble", 0, kHigh, 0.5f},        {"Presence", 0, kPresence, 0.5f},
                                {"Volume", 0, kVolume, 0.75f},     {"Master", 0, kLevel, 0.75f},
                                {" ", 8, kPlain, 0.5f},            {"Gain On/Off", 2, kLowHigh, 0.5f},
                                {"Boost", 0, kDrive, 0.5f},        {"Tone On/Off", 2, kMode1, 0.5f},
                                {"Amp On/Off", 2, kPlain, 0.5f},   {"Cabinet", 4, kPlain, 0.0f},
                                {" ", 8, kPlain, 0.5f}};

// Drive sits at index 4 and pushes Volume and Master to 5 and 6, which is why this unit's dB pair
// in kTables is {5, 6} and not {4, 5}.
const P kDozuzozurParams[] = {{"Bass", 0, kBass, 0.5f},           {"Mid", 0, kMid, 0.5f},
                              {"Treble", 0, kHigh, 0.5f},         {"Presence", 0, kPresence, 0.5f},
                              {"Drive", 0, kDrive, 0.5f},         {"Volume", 0, kVolume, 0.75f},
                              {"Master", 0, kLevel, 0.75f},       {"Gain On/Off", 2, kLowHigh, 0.5f},
                              {"Bright On/Off", 2, kPlain, 0.5f}, {"Amp On/Off", 2, kPlain, 0.5f},
                              {"Cabinet", 4, kPlain, 0.0f},       {" ", 8, kPlain, 0.5f}};

/** Boutique's voice menu: sent to the model's Mode1 by the unit itself, only for a valid entry. */
constexpr int kBoutiqueVoice = 4;
// The order fixes the value sent to the model: entry n becomes n * 0.5.
const char* const kBoutiqueVoices[] = {"JAZZ", "BRITE", "MID"};
// The controls stand in a different order from the other amplifiers. kBoutiqueVoice and the
// indexes in this unit's kTables row must follow any reordering.
const P kBoutiqueParams[] = {{"Gain On/Off", 2, kLowHigh, 0.5f}, {"Amp On/Off", 2, kPlain, 0.5f},
                             {"Level", 0, kVolume, 0.75f},      {"Preamp", 0, kDrive, 0.5f},
                             {"Voice", 1, kPlain, 0.5f},        {"Master", 0, kLevel, 0.75f},
                             {" ", 8, kPlain, 0.5f},            {"Bass", 0, kBass, 0.5f},
                             {"Mid", 0, kMid, 0.5f},            {"Treble", 0, kHigh, 0.5f},
                             {"Presence", 0, kPresence, 0.5f},  {"Cabinet", 4, kPlain, 0.0f},
                             {" ", 8, kPlain, 0.5f}};

// These numbers are the keys for registration and for AmpUnit::tableFor, so each amplifier number
// needs exactly one row in kTables.
constexpr int kTypeThriftshop = 52, kTypeBritVox = 54, kTypeRockStack = 55, kTypeBassman = 56, kTypeClassicTwin = 57,
              kTypeDozuzozur = 58, kTypeBoutique = 59;

// After the models come the indexes of the amp switch, the voicing switch and the cabinet control,
// then the two controls shown in dB and whether the display shows the value passed in. -1 means no
// second model or no voicing switch. In Brit-Vox, 9, 10 and 11 are "Amp On/Off", "Tone On/Off" and
// "Cabinet" of its parameter list; moving an entry there means changing the index here.
const AmpUnitTable kTables[] = {
    {kTypeBritVox, "Brit-Vox", 13, kBritVoxParams, {kModelAmpBritNormal, kModelAmpBrit}, 9, 10, 11, {4, 5}, true},
    {kTypeRockStack, "Rock Stack", 13, kRockStackParams, {kModelAmpRockStack, -1}, 9, -1, 10, {4, 5}, false},
    {kTypeBassman, "Bassman", 12, kRockStackParams, {kModelAmpBassman, -1}, 9, -1, 10, {4, 5}, false},
    {kTypeClassicTwin, "Classic Twin", 13, kClassicTwinParams, {kModelAmpTwin, -1}, 10, -1, 11, {4, 5}, true},
    {kTypeDozuzozur, "Dozuzozur", 12, kDozuzozurParams, {kModelAmpHiwattA, kModelAmpHiwattB}, 9, 8, 10, {5, 6}, false},
    {kTypeBoutique, "Boutique", 13, kBoutiqueParams, {kModelAmpBoutique, -1}, 1, -1, 11, {2, 5}, true},
};

/** The cabinets' level: -12 dB in the amplifiers, -8 dB in Thriftshop Speaker. */
constexpr float kAmpCabinetLevel = 0.2f;
constexpr float kThriftshopCabinetLevel = 0.3f;

// Thriftshop Speaker.
constexpr int kMix = 0, kInputLevel = 1, kStomp = 2, kTone = 3, kMono = 4, kThriftshopImpulse = 5, kGain = 7;
constexpr int kThriftshopParams = 8;
// Indexed by the constants above; the blank at 6 has no constant, and paramKind names it by
// number.
const char* const kThriftshopNames[kThriftshopParams] = {"Mix", "Input Level", "Stomp", "Tone",
                                                         "Mono On/Off", "Cabinet", " ", "Gain"};
// Entry 0 has no model behind it, so menu entry n plays slot n - 1 and kStompModels is one shorter
// than this list.
const char* const kStompMenu[] = {"OFF", "BLUES", "TUBE", "SD-1", "DOD", "FUZZ", "SOLA",
                                  "MXR", "RAT",   "MUFF", "DS-1", "FX69"};
constexpr int kStompEntries = 12;
/** The stomp models of menu entries 1..11, in menu order. */
const int kStompModels[kStompEntries - 1] = {0, 1, 2, 3, 10, 12, 4, 5, 9, 8, 7};
/** The imager unit behind the mono switch. */
constexpr int kTypeImager = 6;

// Size assumed for every text buffer that snprintf fills here; callers must provide at least this
// much room.
constexpr size_t kTextSize = 64;
/** How long a model that was cleared runs unheard before it is faded in. */
constexpr float kWarmUpSeconds = 0.08f;

// The default 0.5 counts as on, so the amplifiers start switched on. NaN compares false and reads
// as off.
bool isOn(float value) { return value > 0.01f; }

/** A list index from a stored value. */
int choiceOf(float value) { return std::isfinite(value) ? paramToInt(value) : 0; }

template <int Type>
int tableKind(int k)
{
    // The result is used without a null check, so Type must have a row in kTables.
    const AmpUnitTable* t = AmpUnit::tableFor(Type);
    return k >= 0 && k < t->numParams ? t->params[k].kind : 0;
}

template <int Type>
float tableDefault(int k)
{
    const AmpUnitTable* t = AmpUnit::tableFor(Type);
    return k >= 0 && k < t->numParams ? t->params[k].defaultValue : 0.5f;
}

bool boutiqueMenuText(int k, int j, char* text)
{
    // On false the text is left untouched, so a caller that shows it anyway has to clear it
    // beforehand.
    if (k != kBoutiqueVoice || j < 0 || j >= 3) return false;
    std::snprintf(text, kTextSize, "%s", kBoutiqueVoices[j]);
    return true;
}

bool noMenuText(int, int, char*) { return false; }

// The type travels as a template argument, so the answer functions and the lambdas need no
// captured state to find their table row.
template <int Type>
void registerAmp()
{
    EffectTypeAnswers answers;
    answers.paramKind = tableKind<Type>;
    answers.paramDefault = tableDefault<Type>;
    answers.menuItemText = Type == kTypeBoutique ? boutiqueMenuText : noMenuText;
    answers.structuredMenu = [](int k, XjString& text) {
        const AmpUnitTable* t = AmpUnit::tableFor(Type);
        // Only the cabinet control has a file menu; for any other index the text stays as it was.
        if (k != t->impulseParam) return false;
        CabinetStage::writeFileMenu(t->name, true, text);
        return true;
    };
    registerEffectUnitClass(Type, [](int) -> EffModule* { return new AmpUnit(*AmpUnit::tableFor(Type)); }, answers);
}
} // namespace

//==============================================================================
GuitarRigUnit::GuitarRigUnit(const char* name, int count, float cabinetLevel, int cabinetParameter)
    : DizudodaWrapper(nullptr, count), displayName(name), cabinetParam(cabinetParameter), cabinet(name, cabinetLevel)
{
    setName(name);
    // No model has been added yet, so the unit starts on the unprocessed signal. The derived
    // constructors add their models and then choose again.
    chooseModel(-1);
    stage.choose(kNoModel);
    stage.jump();
}

bool GuitarRigUnit::getEffectName(char* text)
{
    std::snprintf(text, kTextSize, "%s", displayName);
    return true;
}

void GuitarRigUnit::setSampleRate(float rate)
{
    // The negated comparison also catches NaN. A rejected rate leaves the cabinet and the wrapper
    // both at the old one, so the two never disagree.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    cabinet.setSampleRate(rate);
    DizudodaWrapper::setSampleRate(rate);
}

void GuitarRigUnit::prepareParameter(int index, float value)
{
    // NaN is turned away first because clamp would let it through. The index is then found with
    // choiceOf, as in setParameter, so a value within 0 to 1 prepares the same entry that is
    // selected later.
    if (!parameterLoads(index) || std::isnan(value)) return;
    cabinet.prepare(choiceOf(std::clamp(value, 0.0f, 1.0f)));
}

void GuitarRigUnit::reset()
{
    DizudodaWrapper::reset();
    cabinet.reset();
    // Takes the wanted slot without the warm-up. The loop below marks it as running, so the next
    // block neither clears it again nor starts a countdown; the other slots count as stopped and
    // are cleared when next needed.
    stage.choose(wanted);
    stage.jump();
    warmUpLeft = 0;
    // Every holder is cleared now: the heard one need not be cleared again.
    for (int k = 0; k < kMaxModels; ++k)
        running[k] = k == wanted;
}

int GuitarRigUnit::getHeardModel() const
{
    // While a new model warms up this still names the one chosen before it. -1 stands for the
    // unprocessed signal.
    const int k = stage.getChosen();
    return k < kNoModel ? k : -1;
}

void GuitarRigUnit::chooseModel(int slot)
{
    // Only records the wish; runModelStage or reset makes the switch. A slot out of range or
    // without a model falls back to the unprocessed signal, kept as kNoModel in wanted and as -1
    // in currentModel.
    const bool valid = slot >= 0 && slot < kMaxModels && models[slot] != nullptr;
    wanted = valid ? slot : kNoModel;
    currentModel = valid ? slot : -1;
}

int GuitarRigUnit::getLatency()
{
    // Follows the heard model and not the wanted one, so the reported delay changes only when the
    // stage really switches.
    const int k = getHeardModel();
    const int model = k >= 0 && models[k] != nullptr ? models[k]->getLatency(-1) : 0;
    return model + cabinet.getLatency();
}

void GuitarRigUnit::preparePair(float* const* in, float* const* out, int frames, float** pair)
{
    // With one channel missing on either side, the left input feeds both halves of the pair and
    // the right half lives in scratchRight, so the models and the cabinet can always work in
    // stereo.
    const bool stereo = in[1] != nullptr && out[1] != nullptr;
    pair[0] = out[0];
    pair[1] = stereo ? out[1] : scratchRight;
    if (out[0] != in[0]) std::memmove(out[0], in[0], sizeof(float) * size_t(frames));
    const float* right = stereo ? in[1] : in[0];
    if (pair[1] != right) std::memmove(pair[1], right, sizeof(float) * size_t(frames));
}

void GuitarRigUnit::runModelStage(float* const* block, int frames)
{
    // The block is both the unprocessed source and the final output. Models therefore write to
    // their own modelOut buffers, and nothing changes the block until the mix at the end.
    const float* dryIn[2] = {block[0], block[1]};
    const float* outs[kMaxModels][2] = {};
    const float* const* sources[kMaxModels + 1] = {};
    sources[kNoModel] = dryIn;
    // The unprocessed signal has no filters to settle and is chosen at once, as is a model that is
    // already running when no countdown is left. A different stopped model picked during a warm-up
    // restarts the countdown.
    if (wanted != stage.getChosen())
    {
        // A model starting from cleared filters is heard only once its own fade-in and
        // coupling networks have settled; until then the sound chosen before plays on.
        if (wanted != kNoModel && !running[wanted])
            warmUpLeft = int(kWarmUpSeconds * sampleRate);
        else if (warmUpLeft <= 0 || wanted == kNoModel)
            stage.choose(wanted);
    }
    for (int k = 0; k < kMaxModels; ++k)
    {
        // A model that is no longer wanted keeps running while the stage can still hear it, so its
        // fade-out has a signal. A wanted one runs before it is audible, which is its warm-up.
        if (models[k] == nullptr || !(stage.isAudible(k) || k == wanted))
        {
            // Forgetting the running state here is what makes the next use clear the model and
            // warm it up again.
            running[k] = false;
            continue;
        }
        if (!running[k])
        {
            // Heard again after a pause: its filters still hold what it played then.
            models[k]->reset();
            running[k] = true;
        }
        // The models take four input pointers; the same two channels are passed twice.
        float* ins[4] = {block[0], block[1], block[0], block[1]};
        float* results[2] = {modelOut[k][0], modelOut[k][1]};
        models[k]->process(results, ins, frames);
        outs[k][0] = modelOut[k][0];
        outs[k][1] = modelOut[k][1];
        sources[k] = outs[k];
    }
    // Counts down after the models have run, so this block is part of the warm-up. At 48000 Hz,
    // 0.08 s is about 3840 samples: with blocks of 128 the switch comes in the 30th block, just
    // before its mix.
    warmUpLeft = std::max(warmUpLeft - frames, 0);
    if (warmUpLeft <= 0 && wanted != stage.getChosen()) stage.choose(wanted);
    stage.mix(sources, block, frames);
}

void GuitarRigUnit::writeValueText(float value, bool asDb, char* text)
{
    // A value that is not finite is shown as 0. Without the dB option, 0.5 gives "0.50".
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    if (asDb)
        faderToDbText(v, text);
    else
        std::snprintf(text, kTextSize, "%.2f", double(v));
}

//==============================================================================
const AmpUnitTable* AmpUnit::tableFor(int type)
{
    // An unknown type gives null, which the registration templates do not check.
    for (const AmpUnitTable& t : kTables)
        if (t.type == type) return &t;
    return nullptr;
}

// The base is built from t and not from table, because the member is bound only after the base
// exists.
AmpUnit::AmpUnit(const AmpUnitTable& t) : GuitarRigUnit(t.name, t.numParams, kAmpCabinetLevel, t.impulseParam), table(t)
{
    for (int slot = 0; slot < 2; ++slot)
        if (t.models[slot] >= 0) addModel(slot, t.models[slot]);
    chooseModel(0);
    // Every model hears the defaults, so what it plays matches what the unit shows.
    for (int k = 0; k < t.numParams; ++k)
        AmpUnit::setParameter(k, t.params[k].defaultValue);
    // Set only after the defaults have been sent. Earlier, setParameter would skip a default equal
    // to the value already stored, and the models would never hear it.
    constructed = true;
    reset();
}

int AmpUnit::chosenSlot()
{
    // With the amp switch off no model plays, yet the cabinet still does. Otherwise the voicing
    // switch picks slot 1 when on and slot 0 when off or absent; Brit-Vox, with both switches at
    // 0.5, starts in slot 1.
    if (!isOn(values[table.ampSwitch])) return -1;
    return table.voicingSwitch >= 0 && isOn(values[table.voicingSwitch]) ? 1 : 0;
}

void AmpUnit::process(float* const* in, float* const* out, int frames)
{
    // One call handles at most 128 frames, so callers must split longer blocks.
    frames = std::clamp(frames, 0, 128);
    if (frames == 0) return;
    float* pair[2];
    preparePair(in, out, frames, pair);
    runModelStage(pair, frames);
    cabinet.process(pair, frames);
}

void AmpUnit::sendPresence()
{
    // With the voicing switch off both voicings hear the presence turned around.
    const float presence = values[3];
    const float p = isOn(values[table.voicingSwitch]) ? presence : 1.0f - presence;
    for (int slot = 0; slot < 2; ++slot)
        if (models[slot] != nullptr) models[slot]->setParameter(kPresence, p, 0);
}

void AmpUnit::setParameter(int index, float value)
{
    if (index < 0 || index >= numParams || std::isnan(value)) return;
    // The models' power stage settles a step at every change they hear, so a value sent again
    // (a host restoring what the unit already holds) is kept from them: their sound never
    // depends on how often, or when, unchanged values arrive.
    if (constructed && std::clamp(value, 0.0f, 1.0f) == values[index]) return;
    DizudodaWrapper::setParameter(index, value);
    // Read back after the base call, so the steps below work with the value the unit now holds.
    const float v = values[index];
    if (index == table.impulseParam) cabinet.select(choiceOf(v), sampleRate);
    // An absent voicing switch is -1 and can never match, since negative indexes have already been
    // turned away.
    if (index == table.ampSwitch || index == table.voicingSwitch) chooseModel(chosenSlot());
    // Both controls lead here because the value sent depends on both. It has to follow the base
    // call, so that the turned presence is the last one the models receive.
    if (table.type == kTypeBritVox && (index == 3 || index == table.voicingSwitch)) sendPresence();
    if (table.type == kTypeBoutique && index == kBoutiqueVoice)
    {
        const int n = choiceOf(v);
        // JAZZ, BRITE and MID are sent as 0, 0.5 and 1. Any other entry leaves the model in its
        // present mode.
        if (n >= 0 && n < 3 && models[0] != nullptr) models[0]->setParameter(kMode1, float(n) * 0.5f, 0);
    }
}

void AmpUnit::getParameterDisplay(int index, char* text, float value)
{
    text[0] = 0;
    if (index < 0 || index >= numParams) return;
    // Some units show the value the caller asks about, the others only what they hold.
    // kShowCurrentValue or a value that is not finite always shows the held one.
    const bool passed = table.showsPassedValue && value != kShowCurrentValue && std::isfinite(value);
    writeValueText(passed ? value : values[index], index == table.dbParams[0] || index == table.dbParams[1], text);
}

void AmpUnit::getParameterName(int index, char* text)
{
    std::snprintf(text, kTextSize, "%s", index >= 0 && index < numParams ? table.params[index].name : "");
}

void AmpUnit::getMenuItemText(int index, int item, XjString& text)
{
    // Starts empty, so a control or an entry without menu text gives an empty string.
    char entry[kTextSize] = {};
    if (table.type == kTypeBoutique) boutiqueMenuText(index, item, entry);
    text.assign(entry);
}

int AmpUnit::mapParameter(int unitIndex, int)
{
    // An index outside the table is answered like a control without a model parameter.
    return unitIndex >= 0 && unitIndex < numParams ? table.params[unitIndex].map : kPlain;
}

int AmpUnit::archive(ArchiveElement& element, void*, int storing)
{
    // Only the cabinet takes part in the archive here; it is told which control holds its file
    // choice.
    return cabinet.archive(element, storing, *this, table.impulseParam);
}

//==============================================================================
int ThriftshopSpeaker::paramKind(int k)
{
    // The codes match those in the amplifier tables: 1 for a text menu, 2 for a switch, 4 for the
    // cabinet and 8 for the unnamed control.
    switch (k)
    {
        case kStomp: return 1;
        case kMono: return 2;
        case kThriftshopImpulse: return 4;
        case 6: return 8;
        default: return 0;
    }
}

float ThriftshopSpeaker::paramDefault(int k)
{
    if (k == kThriftshopImpulse) return 0.0f; // no cabinet file
    // The 0.75 also covers the mono switch, which therefore starts on.
    return k == kMix ? 0.5f : 0.75f;
}

bool ThriftshopSpeaker::menuItemText(int k, int j, char* text)
{
    if (k != kStomp || j < 0 || j >= kStompEntries) return false;
    std::snprintf(text, kTextSize, "%s", kStompMenu[j]);
    return true;
}

ThriftshopSpeaker::ThriftshopSpeaker()
    : GuitarRigUnit("Thriftshop Speaker", kThriftshopParams, kThriftshopCabinetLevel, kThriftshopImpulse),
      imager(createEffectUnit(kTypeImager))
{
    for (int slot = 0; slot < kStompEntries - 1; ++slot)
    {
        // Slot 0 holds menu entry 1. A model that could not be added leaves its slot null, and
        // choosing it later plays the unprocessed signal.
        addModel(slot, kStompModels[slot]);
        if (models[slot] == nullptr) continue;
        models[slot]->setParameter(0, 0.5f, 0);
        models[slot]->setParameter(1, 0.5f, 0);
    }
    chooseModel(-1);
    if (imager != nullptr)
    {
        // Parameter 1, at 0.5 here, is the one the mono switch moves later.
        const float settings[8] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
        for (int k = 0; k < 8; ++k)
            imager->setParameter(k, settings[k]);
    }
    for (int k = 0; k < kThriftshopParams; ++k)
        ThriftshopSpeaker::setParameter(k, paramDefault(k));
    // Runs last, so the stomp chosen by the defaults is in place at once, without a warm-up in the
    // first blocks.
    reset();
}

void ThriftshopSpeaker::setParameter(int index, float value)
{
    if (index < 0 || index >= numParams || std::isnan(value)) return;
    // Bypasses the wrapper's setParameter: this unit has no parameter map, and the switch below
    // does the forwarding itself. Mix, input level and gain need no case because process reads
    // them at every block.
    EffModule::setParameter(index, value);
    const float v = values[index];
    switch (index)
    {
        case kStomp:
        {
            // Entries past the menu leave the stomp stage as it is.
            const int n = choiceOf(v);
            // OFF gives slot -1, the unprocessed signal, and BLUES gives slot 0.
            if (n >= 0 && n < kStompEntries) chooseModel(n - 1);
            break;
        }
        case kTone:
            // Every stomp model gets the tone, including the silent ones, so a later change of
            // stomp keeps the setting.
            for (TPublicEffect* holder : models)
                if (holder != nullptr) holder->setParameter(1, v, 0);
            break;
        case kMono:
            if (imager != nullptr) imager->setParameter(1, isOn(v) ? 0.0f : 0.5f);
            break;
        case kThriftshopImpulse: cabinet.select(choiceOf(v), sampleRate); break;
        default: break;
    }
}

void ThriftshopSpeaker::setSampleRate(float rate)
{
    GuitarRigUnit::setSampleRate(rate);
    // The rate is checked again because the base returns without a word when it refuses one.
    if (imager != nullptr && rate > 0.0f && std::isfinite(rate)) imager->setSampleRate(rate);
}

void ThriftshopSpeaker::reset()
{
    GuitarRigUnit::reset();
    inputGain.reset();
    if (imager != nullptr) imager->reset();
}

void ThriftshopSpeaker::foldToMono(float* const* block, int frames)
{
    if (imager != nullptr)
    {
        imager->process(block, block, frames);
        return;
    }
    // Stands in when no imager could be created. The average is computed before either channel is
    // written: 0.8 and 0.2 become 0.5 in both.
    for (int i = 0; i < frames; ++i)
        block[0][i] = block[1][i] = 0.5f * (block[0][i] + block[1][i]);
}

void ThriftshopSpeaker::process(float* const* in, float* const* out, int frames)
{
    frames = std::clamp(frames, 0, 128);
    if (frames == 0) return;
    float* pair[2];
    preparePair(in, out, frames, pair);
    for (int c = 0; c < 2; ++c)
        std::memcpy(dry[c], pair[c], sizeof(float) * size_t(frames));

    inputGain.applyGain(pair[0], pair[1], faderToGain(values[kInputLevel]), frames);
    runModelStage(pair, frames);
    cabinet.process(pair, frames);
    // The imager runs only while the switch is on; otherwise the cabinet's stereo output goes
    // straight to the mix.
    if (isOn(values[kMono])) foldToMono(pair, frames);

    mixer.setMix(values[kMix]);
    mixer.setSideGain(faderToGain(values[kGain]));
    const float* dryIn[2] = {dry[0], dry[1]};
    mixer.processWithSide(dryIn, pair, frames);
}

void ThriftshopSpeaker::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    // Shows the stored value; the one passed in is ignored.
    if (index >= 0 && index < numParams) writeValueText(values[index], index == kInputLevel || index == kGain, text);
}

void ThriftshopSpeaker::getParameterName(int index, char* text)
{
    std::snprintf(text, kTextSize, "%s", index >= 0 && index < numParams ? kThriftshopNames[index] : "");
}

void ThriftshopSpeaker::getMenuItemText(int index, int item, XjString& text)
{
    char entry[kTextSize] = {};
    menuItemText(index, item, entry);
    text.assign(entry);
}

int ThriftshopSpeaker::archive(ArchiveElement& element, void*, int storing)
{
    return cabinet.archive(element, storing, *this, kThriftshopImpulse);
}

//==============================================================================
void registerAmplifierUnits()
{
    EffectTypeAnswers answers;
    answers.paramKind = &ThriftshopSpeaker::paramKind;
    answers.paramDefault = &ThriftshopSpeaker::paramDefault;
    answers.menuItemText = &ThriftshopSpeaker::menuItemText;
    // "Bypass" heads this menu too: the list's entry 0 is no cabinet, the unit's default.
    answers.structuredMenu = [](int k, XjString& text) {
        // Answers only for the cabinet control and leaves the text alone for the others.
        if (k != kThriftshopImpulse) return false;
        CabinetStage::writeFileMenu("Thriftshop Speaker", true, text);
        return true;
    };
    registerEffectUnitClass(kTypeThriftshop, [](int) -> EffModule* { return new ThriftshopSpeaker(); }, answers);
    // A new amplifier needs its row in kTables as well as a call here, since the registered
    // functions look the row up by type.
    registerAmp<kTypeBritVox>();
    registerAmp<kTypeRockStack>();
    registerAmp<kTypeBassman>();
    registerAmp<kTypeClassicTwin>();
    registerAmp<kTypeDozuzozur>();
    registerAmp<kTypeBoutique>();
}
