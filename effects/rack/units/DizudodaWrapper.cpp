/*
 * Wraps up to kMaxModels effect models as one rack unit, one of them heard at a time. A parameter
 * change is stored, rounded to a menu step where it has one, and sent to each model that maps it,
 * so a model not heard is already up to date when chosen. Choosing another model while audio runs
 * only notes the wish; process then fades the input out, swaps and fades back in. The derived
 * class at the end adds a rate that can follow the tempo and be shown as a note length.
 */
#include "effects/rack/units/DizudodaWrapper.h"

#include "effects/studio/ModelFactory.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/ChoiceValues.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
const char* const kSyncTable0[] = {"1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T",
                                   "1/4",  "1/4 D",  "1/2 T", "1/2", "1/2 D"};
const char* const kSyncTable1[] = {"1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D",
                                   "1/4 T",  "1/4",  "1/4 D",  "1/2 T", "1/2", "1/2 D"};
const char* const kSyncTable2[] = {"1x",    "1/2 D",  "1/2",  "1/2 T",  "1/4 D",  "1/4",  "1/4 T",  "1/8 D",
                                   "1/8",   "1/8 T",  "1/16 D", "1/16", "1/16 T", "1/32 D", "1/32", "1/32 T"};
const char* const kSyncTable3[] = {"4x",    "3x",    "2x",    "1x",     "1/2 D", "1/2",  "1/2 T",  "1/4 D",
                                   "1/4",   "1/4 T", "1/8 D", "1/8",    "1/8 T", "1/16 D", "1/16", "1/16 T"};
const char* const kSyncTable4[] = {"4x",    "3x",    "2x",    "1x",     "1/2 D",  "1/2",  "1/2 T",
                                   "1/4 D", "1/4",   "1/4 T", "1/8 D",  "1/8",    "1/8 T", "1/16 D",
                                   "1/16",  "1/16 T", "1/32 D", "1/32", "1/32 T"};

// The sizes in kSyncTables are counted by hand and must match the arrays, because syncTableEntry
// relies on them as its bound.
struct SyncTable
{
    const char* const* entries;
    int size;
};
const SyncTable kSyncTables[] = {{kSyncTable0, 11}, {kSyncTable1, 12}, {kSyncTable2, 16}, {kSyncTable3, 16},
                                 {kSyncTable4, 19}};

/** Display texts are short; every caller's buffer holds at least this much. */
constexpr size_t kTextSize = 64;

bool near (float value, float target) { return value - 0.001f < target && target < value + 0.001f; }
} // namespace

int64_t wrapperClockMicros()
{
    int32_t seconds = 0, micros = 0;
    getTimeSecondsMicros (seconds, micros);
    // Widened before multiplying: in 32 bits the product would overflow after 2147 seconds. 2
    // seconds and 500 micros give 2000500.
    return int64_t (seconds) * 1000000 + micros;
}

DizudodaWrapper::DizudodaWrapper (void* host, int numParams) : EffModule (host, 1, numParams)
{
    switchTime = wrapperClockMicros();
}

DizudodaWrapper::~DizudodaWrapper()
{
    // The unit owns its holders; deleting an empty slot does nothing.
    for (TPublicEffect* holder : models)
        delete holder;
}

// Fill the slots from 0 upwards without gaps: the loops over models stop at the first empty one,
// so a model behind a gap would get no parameters, rate or reset. A taken slot, a bad index or an
// unknown model id leaves everything as it was.
void DizudodaWrapper::addModel (int index, int modelId)
{
    if (index < 0 || index >= kMaxModels || models[index] != nullptr) return;
    TEffect* model = createTEffectModel (modelId);
    if (model == nullptr) return;
    models[index] = new TPublicEffect (model);
    // A starting rate, in force until setSampleRate brings the real one.
    models[index]->setSampleRate (44100.0f, 2, 2);
}

void DizudodaWrapper::setAllParameters (float value)
{
    // Goes through the virtual setParameter, so a derived class's own handling applies to each
    // value.
    for (int k = 0; k < numParams; ++k)
        setParameter (k, value);
}

TPublicEffect* DizudodaWrapper::currentHolder() const
{
    return currentModel >= 0 && currentModel < kMaxModels ? models[currentModel] : nullptr;
}

void DizudodaWrapper::runHolder (TPublicEffect& holder, float* const* in, float* const* out, int frames)
{
    // A model that listens to side channels hears the caller's key when the call brought one, else the
    // unit's own input.
    float* const key0 = callKey != nullptr ? callKey[0] : nullptr;
    // A key with one channel feeds both side inputs.
    float* const key1 = callKey != nullptr && callKey[1] != nullptr ? callKey[1] : key0;
    if (in[1] != nullptr && out[1] != nullptr)
    {
        float* ins[4] = {in[0], in[1], key0 != nullptr ? key0 : in[0], key1 != nullptr ? key1 : in[1]};
        float* outs[2] = {out[0], out[1]};
        holder.process (outs, ins, frames);
        return;
    }
    // One channel: the holder gets it on both sides and channel 0 of its output is kept.
    for (int at = 0; at < frames; at += 128)
    {
        // Pieces of at most 128 frames: a call of 300 runs as 128, 128 and 44. The key pointers
        // move along by the same offset.
        const int n = std::min (128, frames - at);
        std::memcpy (monoScratch[0], in[0] + at, sizeof (float) * size_t (n));
        std::memcpy (monoScratch[1], in[0] + at, sizeof (float) * size_t (n));
        float* pair[2] = {monoScratch[0], monoScratch[1]};
        float* keyed[4] = {monoScratch[0], monoScratch[1], key0 != nullptr ? key0 + at : monoScratch[0],
                           key1 != nullptr ? key1 + at : monoScratch[1]};
        // The scratch pair is input and output at once, so it is filled again for each piece.
        holder.process (pair, keyed, n);
        std::memcpy (out[0] + at, monoScratch[0], sizeof (float) * size_t (n));
    }
}

void DizudodaWrapper::processCurrentModel (float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    TPublicEffect* holder = currentHolder();
    if (holder != nullptr)
    {
        runHolder (*holder, in, out, frames);
        return;
    }
    // Without a model the input passes through. Channels already in place are skipped, and memmove
    // allows buffers that overlap.
    for (int ch = 0; ch < 2; ++ch)
        if (in[ch] != nullptr && out[ch] != nullptr && in[ch] != out[ch])
            std::memmove (out[ch], in[ch], sizeof (float) * size_t (frames));
}

void DizudodaWrapper::process (float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    hasProcessed.store (true, std::memory_order_relaxed);
    // The first block after a model choice decides how to switch. If more than 100 whole
    // milliseconds have passed since the choice, the new model is taken at once without a fade.
    // The division drops the rest, so 100999 micros still fade and 101000 do not.
    if (switchPending)
    {
        switchPending = false;
        if ((wrapperClockMicros() - switchTime) / 1000 > 100)
        {
            currentModel = pendingModel;
            rampActive = false;
        }
    }
    // The fade scales the signal before the model runs. It has two halves: down to 0 with the old
    // model, then up to 1 with the new one.
    if (rampActive)
    {
        const float start = rampValue;
        if (rampValue != rampTarget)
        {
            // The step is per frame: with -0.001, a block of 128 frames would go from 1 to 0.872.
            // The check after it stops at the target in either direction.
            rampValue += float (frames) * rampStep;
            if ((rampStep > 0.0f && rampValue >= rampTarget) || (rampStep < 0.0f && rampValue <= rampTarget))
                rampValue = rampTarget;
        }
        // Both pointer pairs are scaled; a caller working in place passes the same pair twice.
        float* const* pairs[2] = {in, out};
        for (float* const* pair : pairs)
        {
            // With one channel the ramp is worked out here. Sample 0 gets the start value and the
            // last one stops a step short of the end value, which is where the next block begins.
            if (pair[1] != nullptr)
                applyGainRampStereo (pair[0], pair[1], start, rampValue, frames);
            else
                for (int i = 0; i < frames; ++i)
                    pair[0][i] *= start + float (i) * (rampValue - start) / float (frames);
        }
        if (std::fabs (rampValue - rampTarget) < 0.001f)
        {
            // The end value tells the halves apart: near 1 the switch is complete, near 0 it is
            // time to swap.
            if (rampValue >= 0.5f)
                rampActive = false;
            else
            {
                // The swap happens at silence, and the new model already runs on this block's
                // faded input. It is reset first, so nothing from an earlier use sounds.
                currentModel = pendingModel;
                reset();
                rampTarget = 1.0f;
                // setParameter made the step negative for the way down; the way up needs it
                // positive.
                rampStep = std::fabs (rampStep);
            }
        }
    }
    processCurrentModel (in, out, frames);
}

// Runs several units in place, as one group where possible and otherwise one after another. The
// group needs 1 to 4 units, each with a model, two channels and no switch under way; a single unit
// that fails this sends all of them down the separate route.
void DizudodaWrapper::processSideBySide (DizudodaWrapper* const* units, float* const* const* channels,
                                         float* const* key, int frames, int count, TPublicEffect::GroupRunner runner)
{
    constexpr int kMaxCount = 4;
    bool together = frames > 0 && count >= 1 && count <= kMaxCount;
    TPublicEffect* holders[kMaxCount] = {};
    for (int k = 0; together && k < count; ++k)
    {
        const DizudodaWrapper& unit = *units[k];
        holders[k] = unit.currentHolder();
        // A unit that is switching needs its own process, which advances the fade.
        together = !unit.switchPending && !unit.rampActive && holders[k] != nullptr && channels[k][0] != nullptr
                   && channels[k][1] != nullptr;
    }
    if (together)
    {
        // What runHolder hands each holder: the channels, then the key (or the channels again).
        const bool keyed = key != nullptr && key[0] != nullptr;
        float* const key0 = keyed ? key[0] : nullptr;
        float* const key1 = keyed && key[1] != nullptr ? key[1] : key0;
        float* ins[kMaxCount][4] = {};
        float* outs[kMaxCount][2] = {};
        float** inputs[kMaxCount] = {};
        float** outputs[kMaxCount] = {};
        for (int k = 0; k < count; ++k)
        {
            float* const* pair = channels[k];
            ins[k][0] = pair[0];
            ins[k][1] = pair[1];
            ins[k][2] = key0 != nullptr ? key0 : pair[0];
            ins[k][3] = key1 != nullptr ? key1 : pair[1];
            outs[k][0] = pair[0];
            outs[k][1] = pair[1];
            inputs[k] = ins[k];
            outputs[k] = outs[k];
        }
        // The group call can decline by returning false, and the units are then processed singly
        // below.
        if (TPublicEffect::processSideBySide (holders, outputs, inputs, frames, count, runner))
        {
            // The group route bypasses process, so the flag is set here; without it the next model
            // choice would jump instead of fade.
            for (int k = 0; k < count; ++k)
                units[k]->hasProcessed.store (true, std::memory_order_relaxed);
            return;
        }
    }
    for (int k = 0; k < count; ++k)
    {
        if (key != nullptr)
            units[k]->processKeyed (channels[k], channels[k], key, frames);
        else
            units[k]->process (channels[k], channels[k], frames);
    }
}

void DizudodaWrapper::processKeyed (float* const* in, float* const* out, float* const* key, int frames)
{
    // The key holds for this call only; the unit's own process (and a subclass's) runs as ever.
    callKey = key != nullptr && key[0] != nullptr ? key : nullptr;
    process (in, out, frames);
    // Cleared so that a later call without a key hears the unit's own input again.
    callKey = nullptr;
}

// Delays the dry signal by the model's latency, so that it lines up with the processed one. Each
// dry channel holds 128 frames, which is the most a call may ask for.
void DizudodaWrapper::alignDry (LatencyDelayLine& line, float (*dry)[128], int frames)
{
    // The qualified call takes this class's latency even if a derived class overrides getLatency.
    const int lag = std::clamp (DizudodaWrapper::getLatency(), 0, LatencyDelayLine::kMaxDelay);
    // The delay is set only when it differs, not on every block.
    if (lag != line.getDelay()) line.setDelay (lag);
    line.setChannels (2);
    float* const channels[2] = {dry[0], dry[1]};
    line.process (channels, channels, frames);
}

void DizudodaWrapper::setSampleRate (float rate)
{
    EffModule::setSampleRate (rate);
    // Menus are counted here, before audio runs, so that setting a menu value never builds texts.
    for (int p = 0; p < numParams && p < kMaxParameters; ++p)
        if (getParameterKind (p) == 1) countMenuItems (p);
    for (TPublicEffect* holder : models)
    {
        if (holder == nullptr) break;
        holder->setSampleRate (rate, 2, 2);
    }
    // Comes last, so the models are cleared at their new rate, and the next model choice before
    // audio applies at once.
    reset();
}

void DizudodaWrapper::reset()
{
    // A reset unit is as good as new: a model chosen before its next block applies at once.
    hasProcessed.store (false, std::memory_order_relaxed);
    for (TPublicEffect* holder : models)
    {
        if (holder == nullptr) break;
        holder->reset();
    }
}

void DizudodaWrapper::setParameter (int index, float value)
{
    // NaN is dropped before anything is stored or sent on.
    if (std::isnan (value)) return;
    EffModule::setParameter (index, value);
    // The models hear the value as stored: within 0..1.
    if (index >= 0 && index < numParams) value = getParameter (index);
    const float q = quantizeParameter (index, value);
    for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
    {
        // The mapping is asked per model, since the same control may sit at different numbers; a
        // negative answer means that this model does not take it.
        const int k = mapParameter (index, i);
        if (k >= 0) models[i]->setParameter (k, q, 0);
    }
    if (index == getMonoParameter())
        for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
            models[i]->setMono (int (value));
    if (index == getModelSelectorParameter())
    {
        const int k = paramToInt (value);
        // Nothing has been heard since the last reset, so the model changes directly and a fade in
        // progress is dropped.
        if (k >= 0 && k < kMaxModels && models[k] != nullptr && ! hasProcessed.load (std::memory_order_relaxed))
        {
            currentModel = pendingModel = k;
            switchPending = rampActive = false;
        }
        else if (k >= 0 && k < kMaxModels && models[k] != nullptr && !(currentModel == k && pendingModel == k))
        {
            // The fade is only prepared here, and process carries it out. Choosing the model that
            // is both current and pending does not get this far, so repeating a choice causes no
            // dip; going back to the current one while another is pending does start a fade.
            switchTime = wrapperClockMicros();
            pendingModel = k;
            switchPending = true;
            rampValue = 1.0f;
            rampTarget = 0.0f;
            rampStep = -std::fabs (rampStep);
            rampActive = true;
        }
    }
}

int DizudodaWrapper::countMenuItems (int index)
{
    if (index >= 0 && index < kMaxParameters)
    {
        // A negative count means not counted yet. Relaxed order is enough, as the number stands
        // alone and a second count would store the same one.
        const int known = menuItemCounts[index].load (std::memory_order_relaxed);
        if (known >= 0) return known;
    }
    XjString text;
    int n = 0;
    // The first empty text ends the menu, so an item in the middle must not be empty. The limit of
    // 999 ends the loop for a menu that never returns one.
    while (n < 999)
    {
        text.assign ("");
        getMenuItemText (index, n, text);
        if (text.getLength() == 0) break;
        ++n;
    }
    if (index >= 0 && index < kMaxParameters) menuItemCounts[index].store (n, std::memory_order_relaxed);
    return n;
}

float DizudodaWrapper::quantizeParameter (int index, float value)
{
    if (getParameterKind (index) != 1) return value;
    const int n = countMenuItems (index);
    // Spreads the items evenly over 0..1: item 1 of 3 becomes 0.5. A menu with fewer than two
    // items passes the value on unchanged, which avoids a division by zero.
    return n > 1 ? float (paramToInt (value)) / float (n - 1) : value;
}

// By default unit and model numbers agree for every model; derived classes override this for other
// layouts.
int DizudodaWrapper::mapParameter (int unitIndex, int) { return unitIndex; }

// Searches the mapping of the current model and returns -1 when no parameter selects models.
int DizudodaWrapper::getModelSelectorParameter()
{
    for (int p = 0; p < kMaxParameters; ++p)
        if (mapParameter (p, currentModel) == kMapSelector) return p;
    return -1;
}

// Shows the stored value and not the one passed in. A parameter without a model target, other than
// a plain number, leaves the text untouched.
void DizudodaWrapper::getParameterDisplay (int index, char* text, float)
{
    const float v = getParameter (index);
    const int k = mapParameter (index, currentModel);
    if (k == kMapPlainNumber)
    {
        std::snprintf (text, kTextSize, "%.2f", double (v));
        return;
    }
    TPublicEffect* holder = currentHolder();
    if (k < 0 || holder == nullptr) return;
    // With 1 as the last argument the call is made for its return value, the number in the model's
    // own unit.
    const float native = holder->setParameter (k, quantizeParameter (index, v), 1);

    char paramName[256] = {};
    getParameterName (index, paramName);
    char unit[256] = {};
    getParameterLabel (index, unit);
    const char* format = "%.2f";
    // The first match decides, so "Mix" shows whole numbers whatever its unit. Frequencies lose
    // their decimal above 12: 440 shows "440" and 5.24 shows "5.2".
    if (strcasecmp (paramName, "Mix") == 0 || std::strcmp (unit, "%") == 0)
        format = "%.0f";
    else if (std::strcmp (unit, "s") == 0)
        format = "%.3f";
    else if (strcasecmp (unit, "HZ") == 0)
        format = native > 12.0f ? "%.0f" : "%.1f";
    else if (near (native, 1.0f) || near (native, 0.0f))
        format = "%.0f";
    // Levels under -999 dB stand for silence.
    if (std::strcmp (unit, "dB") == 0 && native < -999.0f)
        std::snprintf (text, kTextSize, "-inf");
    else
        std::snprintf (text, kTextSize, format, double (native));
    // A value that rounds to nothing shows as "0", never "-0".
    if (std::strcmp (text, "-0") == 0) std::snprintf (text, kTextSize, "0");
}

void DizudodaWrapper::getParameterLabel (int index, char* text)
{
    // Emptied first, so the label is blank when neither the model nor the name supplies one.
    text[0] = 0;
    const int k = mapParameter (index, currentModel);
    if (TPublicEffect* holder = currentHolder())
    {
        ModelInfo info;
        holder->getInfo (info);
        if (info.params != nullptr && k >= 0 && k < info.numParams && info.params[k].unit != nullptr)
            std::snprintf (text, kTextSize, "%s", info.params[k].unit);
    }
    char paramName[256] = {};
    getParameterName (index, paramName);
    // Placed last so that it replaces a unit given by the model.
    if (strcasecmp (paramName, "Ratio") == 0) std::snprintf (text, kTextSize, ": 1");
}

void DizudodaWrapper::setSideChainChannels (int n)
{
    EffModule::setSideChainChannels (n);
    // The base class gets the number as given, the models at most 2, matching the two side inputs
    // runHolder fills.
    for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
        models[i]->sideChannels = std::clamp (n, 0, 2);
}

float DizudodaWrapper::getMeterValue()
{
    TPublicEffect* holder = currentHolder();
    return holder != nullptr ? holder->getMeterValue (0) : 0.0f;
}

int DizudodaWrapper::getLatency()
{
    TPublicEffect* holder = currentHolder();
    // The model's own delay, and one work block more while calls that are not whole blocks go
    // through its buffer.
    return holder != nullptr ? holder->getLatency (blockSize) : 0;
}

void DizudodaWrapper::setName (const char* text)
{
    // A longer name is cut to fit and a null one becomes empty.
    std::snprintf (name, sizeof (name), "%s", text != nullptr ? text : "");
}

// Copies the whole array, so the caller's buffer must be at least as large as name.
void DizudodaWrapper::getName (char* text) const { std::memcpy (text, name, sizeof (name)); }

bool DizudodaWrapper::getVendorString (char* text) const
{
    std::snprintf (text, kTextSize, "Halcyra");
    return true;
}

// ---------------------------------------------------------------------------

DizuDodaWrapperWithRateSync::DizuDodaWrapperWithRateSync (void* host, int numParams) : DizudodaWrapper (host, numParams) {}

int DizuDodaWrapperWithRateSync::syncTableSize (int t) { return t >= 0 && t <= 4 ? kSyncTables[t].size : 0; }

const char* DizuDodaWrapperWithRateSync::syncTableEntry (int t, int i)
{
    // An unknown table has size 0, so a bad table number also ends in the empty text.
    return i >= 0 && i < syncTableSize (t) ? kSyncTables[t].entries[i] : "";
}

bool DizuDodaWrapperWithRateSync::isSyncOn()
{
    const int sync = getSyncParameter();
    return sync >= 0 && getParameter (sync) > 0.5f;
}

void DizuDodaWrapperWithRateSync::process (float* const* in, float* const* out, int frames)
{
    // Every model gets the tempo before each block while sync is on, so one that fades in already
    // has it.
    if (isSyncOn())
        for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
            models[i]->setTempo (tempo);
    DizudodaWrapper::process (in, out, frames);
}

void DizuDodaWrapperWithRateSync::setParameter (int index, float value)
{
    if (index != getRateParameter() || std::isnan (value))
    {
        DizudodaWrapper::setParameter (index, value);
        return;
    }
    // The base class stores the value and serves the ordinary mapping first; reading it back gives
    // the stored form, which the models then get at their rate parameter as well.
    DizudodaWrapper::setParameter (index, value);
    value = getParameter (index);
    // Kept only while sync is on, and it is what the note-length text is made from.
    if (isSyncOn()) storedRate = value;
    for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
        models[i]->setParameter (getModelRateParameter (i), value, 0);
}

void DizuDodaWrapperWithRateSync::getParameterDisplay (int index, char* text, float value)
{
    const float v = getParameter (index);
    const int k = mapParameter (index, currentModel);
    if (k < 0) return;
    if (index != getRateParameter())
    {
        DizudodaWrapper::getParameterDisplay (index, text, value);
        return;
    }
    if (!isSyncOn())
    {
        if (TPublicEffect* holder = currentHolder())
            std::snprintf (text, kTextSize, "%.1f", double (holder->setParameter (k, v, 1)));
        return;
    }
    const int t = getSyncTable();
    const int n = syncTableSize (t);
    // Rounds to the nearest entry: with 16 entries, 0.5 gives 8 and 0.2 gives 3. The max keeps the
    // upper bound from falling below 0 for an empty table, which clamp does not allow.
    const int i = std::clamp (int (std::floor (float (n - 1) * storedRate + 0.5f)), 0, std::max (n - 1, 0));
    std::snprintf (text, kTextSize, "%s", syncTableEntry (t, i));
}

void DizuDodaWrapperWithRateSync::getParameterLabel (int index, char* text)
{
    // A note length such as "1/4" carries no unit.
    if (index == getRateParameter() && isSyncOn())
        text[0] = 0;
    else
        DizudodaWrapper::getParameterLabel (index, text);
}
