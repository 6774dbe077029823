/*
 * Routes one flat range of parameter ids to where each value lives: the master engine, its effect
 * racks, or one of the parts, whose ids follow the master block part after part. Writes come
 * through setParameter, which stores the value and then acts on it; work that loads, reads files
 * or calls the host is queued for the worker with queueDeferred. The read, name and display calls
 * split an id the same way, through locateParameter. Engine-wide settings are also master
 * parameters, and syncSettings moves them to and from the preferences through the same
 * setParameter.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "content/samples/StreamableSampleFile.h"

#include "engine/part/CLocaleFormat.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/XjEngineCB.h"
#include "dsp/FaderTaper.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "plugin/MasterParamTable.h"
#include "plugin/MasterPartLink.h"
#include "control/MidiLearnTable.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Part-local ids, 128 of them (2552 to 2679), that setParameter copies to the other parts while
// the link is on.
constexpr int kCustomControlFirst = 2552;
constexpr int kCustomControlLast = 2679;
// Ids in this range are kept as preferences: setParameter ignores them without persist, and
// resetMulti leaves them out of its pass over the defaults.
constexpr int kSettingsFirst = 272;
constexpr int kSettingsLast = 313;
// Each slot holds its type at 0, its on switch at 1 and the unit's own values from 2 to 16, so the
// four slots take 68 ids.
constexpr int kRackSlotSize = 17;
// These browser ids are far above the master block, so getParameterName must test for them before
// it treats a large id as a part parameter.
constexpr int kMultiBrowserId = 888888887;
constexpr int kPatchBrowserId = 888888888;
constexpr int kLayerBrowserId = 888888938;
constexpr int kMaxNameLength = 50;

bool isLiveSwitch(int id)
{
    // Asks the mapper's class rather than the object, so the answer does not depend on inputMapper
    // being set.
    return InputMapperWithoutGUI::isLivePartId(id);
}

int stepJobOf(int id)
{
    // The ids map to worker jobs 20 to 25, right after the rack slot jobs 0 to 19. Callers test
    // the result for >= 0, so -1 means the id is not a stepping one.
    switch (id)
    {
    case 21:
        return 20;
    case 22:
        return 21;
    case 46:
        return 22;
    case 47:
        return 23;
    case 71:
        return 24;
    case 72:
        return 25;
    default:
        return -1;
    }
}

void truncateName(XjString& text)
{
    if (text.getLength() > kMaxNameLength)
        text = XjString(std::string(text.getText(), kMaxNameLength).c_str());
}

/** The name of a part-local id from the part's parameter layout: its block's name with the layer,
    LFO, envelope or effect slot it belongs to; "Param <id>" for an id no block names. */
void partLayoutName(int local, XjString& text)
{
    // The block name is tried first and the key second; only when both are empty does the number
    // at the end stand in, still behind the prefix chosen below.
    XjString name;
    getPartParameterBlockName(local, name);
    if (name.getLength() == 0) getPartParameterKey(local, name);
    const PartParamLocation at = locatePartParameter(local);
    text = "";
    switch (at.scope)
    {
    case PartParamScope::LayerOsc:
    case PartParamScope::LayerAmpEnv:
    case PartParamScope::LayerOnOff:
    case PartParamScope::LayerOwn:
    case PartParamScope::LayerFilterEnv:
    case PartParamScope::LayerFilterModule:
    case PartParamScope::LayerPitchEnv:
    case PartParamScope::LayerWaveShaper:
        // The clamp keeps the letter within A to D for any instance.
        appendFormatC(text, "%c ", 'A' + std::clamp(at.instance, 0, 3));
        break;
    case PartParamScope::LayerEffect:
        // Effect instances run through the layers four at a time: instance 6 gives layer 6 / 4 = 1
        // and slot 6 % 4 + 1 = 3, so the prefix is "B FX3 ".
        appendFormatC(text, "%c FX%d ", 'A' + std::clamp(at.instance / 4, 0, 3), at.instance % 4 + 1);
        break;
    case PartParamScope::Lfo:
        appendFormatC(text, "LFO%d ", at.instance + 1);
        break;
    case PartParamScope::ModEnvelope:
        appendFormatC(text, "Env%d ", at.instance + 1);
        break;
    case PartParamScope::PartRack:
        appendFormatC(text, "FX%d ", at.instance + 1);
        break;
    case PartParamScope::AuxRack:
        appendFormatC(text, "Aux FX%d ", at.instance + 1);
        break;
    default:
        break;
    }
    if (name.getLength() > 0)
        text.append(name.getText());
    else
        appendFormatC(text, "Param %d", local);
}
} // namespace

// Splits a flat id into its owner and a local id. The sixth id of the second part
// (kMasterParameterCount + kParamsPerPart + 5) gives part 1, local 5. Rack group 0 is the master
// rack and 1 to 4 are the aux racks. Other master ids leave the struct at its defaults, so callers
// check part or rackGroup before they use local.
MasterParamLocation ZuzavUvivurEngine::locateParameter(int id)
{
    MasterParamLocation where;
    if (id >= kMasterParameterCount)
    {
        where.part = (id - kMasterParameterCount) / kParamsPerPart;
        where.local = (id - kMasterParameterCount) % kParamsPerPart;
    }
    else if (id >= kMasterRackId && id < kMasterRackId + kRackStride)
    {
        where.rackGroup = 0;
        where.local = id - kMasterRackId;
    }
    else if (id >= kAuxRackId && id < kAuxRackId + 4 * kRackStride)
    {
        where.rackGroup = (id - kAuxRackId) / kRackStride + 1;
        where.local = (id - kAuxRackId) % kRackStride;
    }
    return where;
}

int ZuzavUvivurEngine::mixerStripOfParameter(int id)
{
    for (int base : {kLevelId, kPanId, kLatchId, kMuteId, kSoloId})
        if (id >= base && id < base + 8) return id - base;
    // The sends lie four to a strip, so send id kAuxSendId + 13 belongs to strip 13 / 4 = 3.
    if (id >= kAuxSendId && id < kAuxSendId + 32) return (id - kAuxSendId) / 4;
    return -1;
}

//==============================================================================
void ZuzavUvivurEngine::setParameter(int id, float value, int source, int persist)
{
    (void)source;
    if (id < 0) return;
    if (id >= kMasterParameterCount)
    {
        // A write to a part that has no engine is dropped without a trace.
        const MasterParamLocation where = locateParameter(id);
        XjEngine* owner = getPart(where.part);
        if (owner == nullptr) return;
        owner->setParameter(where.local, value);
        if (where.local >= kCustomControlFirst && where.local <= kCustomControlLast &&
            masterValue(kLinkCustomId) > 0.5f)
        {
            // Linked custom controls: every other part follows, and the listeners hear its flat id.
            for (int p = 0; p < partCount; ++p)
            {
                // The value goes straight into the other engines. Going through this method with
                // their flat ids would find the link on again and have the parts call each other
                // without end.
                if (p == where.part || parts[p].engine == nullptr) continue;
                parts[p].engine->setParameter(where.local, value);
                notifyParameterListeners(partFlatId(p) + where.local, value, 1);
            }
        }
        return;
    }
    if (id >= parameterCount) return;

    if (id >= kSettingsFirst && id <= kSettingsLast)
    {
        // A setting is left wholly unchanged when persist is 0, as it is for values sent by
        // setControlParameter. Callers that mean to change one must pass a nonzero persist.
        if (persist == 0) return;
        const MasterParamEntry& entry = masterParamEntry(id);
        if (entry.key.getLength() > 0)
        {
            // syncSetting reads this text back with parseDoubleC, so the two must agree on the
            // number format.
            XjString text;
            appendFormatC(text, "%.9f", static_cast<double>(value));
            // The last argument is false while syncSettings is reading, when each value read
            // passes through here and is handed back to the preferences.
            setPreference("XjEngine", entry.key.getText(), text.getText(), !settingsReadInProgress);
        }
    }

    const MasterParamLocation where = locateParameter(id);
    // Only the four slots' values are handled here; ids in the rest of the rack's stride go on to
    // the plain store at the end.
    if (where.rackGroup >= 0 && where.local < 4 * kRackSlotSize)
    {
        // Local id 37 gives slot 37 / 17 = 2 and k = 37 % 17 = 3, which is value k - 2 = 1 of that
        // slot's unit.
        const int slot = where.local / kRackSlotSize;
        const int k = where.local % kRackSlotSize;
        // A unit's value chosen by number replaces one chosen by name still waiting for the worker.
        if (k >= 2 && !makingNamedChoice && namedChoices.isBusy()) namedChoices.cancel(id);
        // Stored before the rack hears it: a unit the worker builds meanwhile then reads this value, or the
        // worker finds it changed once that unit is in the slot (buildPendingRackUnits).
        XjEngine::setParameter(id, value);
        // Keeps the store above from being ordered after the look at the rack below. Otherwise
        // this thread could still see the old unit while the worker reads the old value, and the
        // change would reach neither.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        EffRack& rack = where.rackGroup == 0 ? masterRack : auxRacks[where.rackGroup - 1];
        if (k == 0)
        {
            // Creating a unit allocates and waits for the rack: the worker does it.
            pendingRackType[where.rackGroup * 4 + slot].store(std::max(paramToInt(value), 0));
            // The type is stored before the job is queued so that the worker finds it. Group 2,
            // slot 3 is job 2 * 4 + 3 = 11. A second change before the worker runs replaces the
            // type, so only the latest one is left to build.
            queueDeferred(where.rackGroup * 4 + slot);
        }
        else if (k == 1)
            rack.setSlotActive(slot, value > 0.01f);
        else if (rackValueReachesUnit(rack, slot, id - k))
        {
            // A value whose change loads waits, when posted on the audio thread, for the worker to prepare it.
            if (rack.setUnitParameter(slot, k - 2, value)) queueDeferred(kJobRackLoads);
        }
        // Otherwise the value belongs to the unit the worker builds, which takes it from here: the leaving
        // unit would read it as its own setting and might correct a neighbour's value in the engine.
        return;
    }
    if (id >= 1 && id <= 3)
    {
        // Notes stop whatever the value is, so a release stops them as well as a press.
        for (Part& part : parts)
            if (part.link != nullptr) part.link->stopNotes(2);
        if (value > 0.01f)
        {
            // Pressing the active mode turns it off and pressing another switches to it: with mode
            // 2 stored in id 5, id 2 stores 0 and id 3 stores 3.
            const int mode = paramToInt(masterValue(5));
            XjEngine::setParameter(5, intToParam(mode == id ? 0 : id));
        }
        // The id acts as a button, so the store below always leaves it at 0, ready for the next
        // press.
        value = 0.0f;
    }
    else if (isLiveSwitch(id))
    {
        // The mapper sets the block's switches from its selection; an accepted switch is stored as 1.
        if (inputMapper && inputMapper->acceptLiveSwitch(id, value)) value = 1.0f;
    }
    else if (stepJobOf(id) >= 0)
    {
        // Stepping sets other parameters through the host callback: not on the caller's (audio) thread.
        if (value > 0.5f) queueDeferred(stepJobOf(id));
    }
    else if (id == kPanicId)
    {
        // Only a press stops the notes; writing 0, as a reset or a release does, has no effect on
        // them.
        if (value > 0.01f)
            for (Part& part : parts)
                if (part.link != nullptr) part.link->stopNotes(3);
        value = 0.0f;
    }
    else if (id == kTuneId)
    {
        // Reads preferences and may load scale files: the worker does it, after the value is stored.
        XjEngine::setParameter(id, value);
        queueDeferred(27);
        return;
    }
    else if (id == 280)
    {
        for (Part& part : parts)
            if (part.link != nullptr) part.link->setStreamingMode(paramToInt(value));
    }
    else if (id == 289)
    {
        // Walking every sample record is long: the worker does it.
        pendingVariation.store(std::max(paramToInt(value), 0));
        // As with the rack types, the value is left in pendingVariation first, with negatives
        // raised to 0, and a later change overwrites one not yet taken.
        queueDeferred(26);
    }

    // Reached by every id whose branch did not return. The value may have been changed on the way:
    // buttons arrive as 0 and an accepted live switch as 1. The calls below come after it so that
    // anything they read from the engine is already the new value.
    XjEngine::setParameter(id, value);
    if (inputMapper && isLiveSwitch(id)) inputMapper->updateRouting();
    if (id == 282) setStreamBrake(value);
    if (id == 276 || id == 277 || id == 278 || id == 281 || id == 282 || id == 283 || id == 288)
        pushStreamSettings();
}

// Acts on the parts' links and the mapper for a value, without storing it, except that button and
// stepping ids are put back to 0. That goes through setStoredValue, not setParameter, so no stop
// or step is set off again.
void ZuzavUvivurEngine::applyParameter(int id, float value)
{
    if (id == 264 || id == 265 || stepJobOf(id) >= 0)
    {
        setStoredValue(id, 0.0f);
        return;
    }
    // Gives the part index within a block of eight ids, or -1 outside it, so each test below both
    // picks the block and sets p.
    auto partOf = [id](int base) { return id >= base && id < base + 8 ? id - base : -1; };
    int p;
    if ((p = partOf(kLatchId)) >= 0)
    {
        if (MasterPartLink* link = getPartLink(p))
        {
            link->setLatchMode(value > 0.01f);
            // Turning latch off also stops notes, so that none is left held by a latch that is no
            // longer on.
            if (value <= 0.01f) link->stopNotes(0);
        }
    }
    else if ((p = partOf(kTriggerId)) >= 0)
    {
        if (MasterPartLink* link = getPartLink(p)) link->setTriggerMode(paramToInt(value));
    }
    else if ((p = partOf(kSustainId)) >= 0)
    {
        if (MasterPartLink* link = getPartLink(p)) link->setSustainPedalEnabled(value > 0.01f);
    }
    else if ((p = partOf(kChannelId)) >= 0)
    {
        // Values 0 to 15 pass through as channels; 16 and above are handed to the link as -1.
        const int channel = paramToInt(value);
        if (MasterPartLink* link = getPartLink(p)) link->setMidiChannel(channel >= 16 ? -1 : channel);
    }
    else if (id == 3 || id == 5 || id == 15 || id == 40 || id == 65)
    {
        if (inputMapper) inputMapper->updateRouting();
    }
}

float ZuzavUvivurEngine::getParameterValue(int id)
{
    // A negative id, a part without an engine and a master id past parameterCount all read as 0,
    // so the result cannot tell these from a stored 0.
    if (id < 0) return 0.0f;
    if (id >= kMasterParameterCount)
    {
        const MasterParamLocation where = locateParameter(id);
        XjEngine* owner = getPart(where.part);
        return owner != nullptr ? owner->getParameter(where.local) : 0.0f;
    }
    return id < parameterCount ? masterValue(id) : 0.0f;
}

void ZuzavUvivurEngine::getParameterRange(int id, float& low, float& high) const
{
    // The six ids 266 to 271 are signed, unlike those whose range comes from the base class.
    constexpr int kFirstStepper = 266, kLastStepper = 271;
    if (id == kTuneId)
    {
        // The same bounds as the master-tune preference.
        low = 220.0f;
        high = 880.0f;
    }
    else if (id >= kFirstStepper && id <= kLastStepper)
    {
        low = -1.0f;
        high = 1.0f;
    }
    else
    {
        XjEngine::getParameterRange(id, low, high);
    }
}

//==============================================================================
void ZuzavUvivurEngine::getParameterText(int id, XjString& text, bool key)
{
    text = "";
    if (id >= kMasterParameterCount)
    {
        const MasterParamLocation where = locateParameter(id);
        if (XjEngine* owner = getPart(where.part)) owner->getParameterName(where.local, text);
        return;
    }
    const MasterParamEntry& entry = masterParamEntry(id);
    const MasterParamLocation where = locateParameter(id);
    // With key set the rack is not asked, because the key must stay the same whichever unit is
    // loaded. The slot's type and on switch (0 and 1) take the table's name in either case.
    if (!key && where.rackGroup >= 0 && where.local % kRackSlotSize >= 2)
    {
        // A rack slot's parameter is named by its unit; the definition's name stands in without one.
        EffRack& rack = where.rackGroup == 0 ? masterRack : auxRacks[where.rackGroup - 1];
        rack.getUnitParamName(where.local / kRackSlotSize, where.local % kRackSlotSize - 2, text);
        if (text.getLength() > 0) return;
    }
    text = key ? entry.key : entry.name;
}

const char* ZuzavUvivurEngine::getParameterName(int id, XjString& text)
{
    text = "";
    if (id == kMultiBrowserId)
        text = "Multi browser";
    else if (id >= kPatchBrowserId && id < kPatchBrowserId + kPartCountMax)
        appendFormatC(text, "Part browser %d ", id - kPatchBrowserId + 1);
    else if (id >= kLayerBrowserId && id < kLayerBrowserId + 128 * kPartCountMax)
    {
        // Each part has 128 layer ids: kLayerBrowserId + 130 is part index 1, layer 2, and reads
        // "Layer browser C (part 2) ". Layers past the 26 letters get an empty name.
        const int p = (id - kLayerBrowserId) / 128;
        const int layer = (id - kLayerBrowserId) % 128;
        if (layer < 26) appendFormatC(text, "Layer browser %c (part %d) ", 'A' + layer, p + 1);
    }
    else if (id >= kMasterParameterCount)
    {
        const MasterParamLocation where = locateParameter(id);
        // The name stays empty when the part has no engine, and the layout then supplies it, so
        // parameters of empty parts are still named.
        XjString name;
        if (XjEngine* owner = getPart(where.part)) owner->getParameterName(where.local, name);
        // Most part parameters are named by the part's layout rather than by the part itself.
        if (name.getLength() == 0) partLayoutName(where.local, name);
        appendFormatC(text, "%d %s", where.part + 1, name.getText());
    }
    else if (id >= 0)
        getParameterText(id, text, false);
    // The cut comes last so that the part number in front counts towards the limit. The returned
    // pointer belongs to the caller's text and holds only while that text is unchanged.
    truncateName(text);
    return text.getText();
}

void ZuzavUvivurEngine::getParameterShortName(int id, char* buffer)
{
    if (id < kMasterParameterCount)
    {
        XjEngine::getParameterShortName(id, buffer);
        // The master's name table is empty: a master parameter is then named as the menus name it.
        if (buffer[0] != 0 || id < 0) return;
    }
    XjString text;
    getParameterName(id, text);
    // The buffer must have room for kNameLength bytes; a longer name is cut and still ends in a
    // zero.
    std::snprintf(buffer, kNameLength, "%s", text.getText());
}

void ZuzavUvivurEngine::getParameterDisplay(int id, XjString& text, float value)
{
    text = "";
    if (id >= kMasterParameterCount)
    {
        const MasterParamLocation where = locateParameter(id);
        if (XjEngine* owner = getPart(where.part)) owner->getParameterDisplay(where.local, text, value);
        return;
    }
    if (id < 0 || id >= parameterCount) return;
    // FLT_MIN asks for the stored value. It is a tiny positive number, not zero, so 0 can still be
    // passed as a value to show.
    const float x = value == FLT_MIN ? masterValue(id) : value;
    const MasterParamLocation where = locateParameter(id);
    // Ids 277 and 278 never show less than 1000. For 278, 0.5 gives 240000 Bytes, while 0.001
    // comes to 480 and is shown as 1000.
    if (id == 114 || id == kMasterGainId || (id >= kLevelId && id < kLevelId + 8))
    {
        char buffer[64];
        faderToDbText(x, buffer);
        text = buffer;
    }
    else if (id == 277)
        appendFormatC(text, "%d Samples", std::max(largeIntegerOfParam(x), 1000));
    else if (id == 278)
        appendFormatC(text, "%d Bytes", std::max(static_cast<int>(x * 480000.0f), 1000));
    else if (id == 282)
        appendFormatC(text, "%.2f Sec", static_cast<double>(x));
    else if (id == 283)
        text = x > 0.5f ? "Retain Sh. Memory On" : "Retain Sh. Memory Off";
    else if (id == 281)
        text = x > 0.5f ? "On" : "Off";
    else if (where.rackGroup >= 0 && where.local % kRackSlotSize >= 2)
    {
        EffRack& rack = where.rackGroup == 0 ? masterRack : auxRacks[where.rackGroup - 1];
        // The rack takes the id local to the whole rack here, not slot and index as for names. An
        // empty answer falls back to the plain number.
        rack.getParamText(where.local, x, text);
        if (text.getLength() == 0) appendFormatC(text, "%.3f", static_cast<double>(x));
    }
    else
        appendFormatC(text, "%.3f", static_cast<double>(x));
}

//==============================================================================
void ZuzavUvivurEngine::resetPartMixer(int i)
{
    // The bound is the largest possible part count, not partCount, so strips of parts not in use
    // can be reset too.
    if (i < 0 || i >= kPartCountMax) return;
    setParameter(kLevelId + i, 0.75f);
    setParameter(kPanId + i, 0.5f);
    setParameter(kLatchId + i, 0.0f);
    setParameter(kTriggerId + i, 0.0f);
    setParameter(kSustainId + i, 1.0f);
    setParameter(kMuteId + i, 0.0f);
    setParameter(kSoloId + i, 0.0f);
    setParameter(kOutputId + i, 0.0f);
}

void ZuzavUvivurEngine::resetMulti()
{
    resetCustomControls(2);
    // Settings are skipped because they belong to the user's preferences and not to the multi. The
    // base class is called directly, so this class's handling of racks, buttons and worker jobs is
    // not run.
    for (int id = 0; id < kMasterParamCount; ++id)
        if (masterParamEntry(id).isDefined() && (id < kSettingsFirst || id > kSettingsLast))
            XjEngine::setParameter(id, masterParamEntry(id).defaultValue);
    // These ids lie in the settings range the loop above skipped. The direct base call gets past
    // the persist check and writes no preference. The three that do not start at 0 must be set
    // after this loop.
    for (int id = 297; id <= 311; ++id)
        XjEngine::setParameter(id, 0.0f);
    XjEngine::setParameter(297, 1.0f);
    XjEngine::setParameter(304, intToParam(0));
    XjEngine::setParameter(306, intToParam(60));
    if (inputMapper)
    {
        inputMapper->resetState();
        inputMapper->resetParameters();
    }
    setModified(0);
    // The link is held at 0 while the mixers are reset and then gets its value back, so the reset
    // does not change it.
    const float link = masterValue(kLinkCustomId);
    setStoredValue(kLinkCustomId, 0.0f);
    for (int i = 0; i < partCount; ++i)
        resetPartMixer(i);
    setStoredValue(kLinkCustomId, link);
}

void ZuzavUvivurEngine::stepLivePart(int group, int half, bool up)
{
    // Group 0 uses eight rows from id 27 and group 2 eight rows from id 102. Group 1 is split in
    // two halves of four rows, each with its own base id and stepping only within itself.
    int first = 0, count = 8, base = 27;
    if (group == 1)
    {
        count = 4;
        first = half == 1 ? 0 : 4;
        base = half == 1 ? 52 : 77;
    }
    else if (group == 2)
        base = 102;
    // Positions are rows of the live page; the mapper knows which part each row shows.
    const int page = group;
    auto partAt = [this, page](int pos)
    { return inputMapper ? inputMapper->partAtPosition(page, pos) : pos; };
    int on = -1;
    for (int pos = first; pos < first + count && on < 0; ++pos)
        if (masterValue(base + partAt(pos)) > 0.01f) on = pos;
    // With no row on there is nothing to step from, so nothing changes.
    if (on < 0) return;
    // Going down adds count - 1 instead of subtracting 1, so the remainder is never negative. In
    // rows 4 to 7, down from 4 gives 4 + (0 + 3) % 4 = 7 and up from 7 gives 4 + (3 + 1) % 4 = 4.
    const int next = first + (on - first + (up ? 1 : count - 1)) % count;
    auto set = [this](int id, float value)
    {
        if (hostCallback != nullptr)
            hostCallback->engineParamChanged(id, value, 1, 1);
        else
            setParameter(id, value);
    };
    // All rows are cleared before the new one is set, so the group ends with a single row on.
    for (int pos = first; pos < first + count; ++pos)
        set(base + partAt(pos), 0.0f);
    set(base + partAt(next), 1.0f);
}

void ZuzavUvivurEngine::setControlParameter(int source, int id, float value)
{
    if (!isLiveSwitch(id))
    {
        setParameter(id, value, source, 0);
        return;
    }
    // The mapper learns the source first, before the switch can reach it through setParameter.
    if (inputMapper) inputMapper->setTriggerSource(source);
    float sent = 0.0f;
    if (value > 0.01f)
    {
        // Every press is a new value for the host, so it records each one.
        controlSeed = controlSeed * 1664525u + 1013904223u;
        // The top 24 bits of a 32-bit seed divided by 2^24 give a fraction, so a press lies
        // between 0.6 and 1, well above the 0.01 that counts as on. A release is sent as plain 0.
        sent = 0.6f + 0.4f * static_cast<float>(controlSeed >> 8) / 16777216.0f;
    }
    if (hostCallback != nullptr)
        hostCallback->engineParamChanged(id, sent, 1, 0);
    else
        setParameter(id, sent, source, 0);
}

void ZuzavUvivurEngine::applyEngineParamChange(int id, float value, bool mergeUndo)
{
    if (id >= 0 && id != 264 && id != 265)
    {
        const MasterParamLocation where = locateParameter(id);
        // The record is made before the value is set, since oldValue must be the one being
        // replaced; completeLastRecord fills in the new one later. Nothing here deletes the
        // record: it is handed over to pushParameterRecord.
        auto* record = new UndoRecord;
        record->kind = UndoRecord::kParameterChange;
        record->part = where.part;
        record->id = id;
        record->oldValue = getParameterValue(id);
        pushParameterRecord(record, mergeUndo);
        XjEngine* owner = where.part >= 0 ? getPart(where.part) : this;
        if (owner != nullptr) owner->setModified(1);
    }
    // Persist is 1, so a setting changed this way is accepted and saved as a preference.
    setParameter(id, value, 0, 1);
    if (learnTable != nullptr) learnTable->learnParameter(id);
}

void ZuzavUvivurEngine::completeLastRecord(const char* afterFile)
{
    // The lock covers both finding the last record and filling it in. It is recursive, so the base
    // class may take it again.
    std::lock_guard<std::recursive_mutex> lock(getMutex());
    UndoRecord* last = lastRecordLocked();
    if (last == nullptr || last->kind != UndoRecord::kParameterChange)
    {
        UndoManager::completeLastRecord(afterFile);
        return;
    }
    // A newValue of -1 marks a record still open, so completing it twice keeps the first result.
    if (last->newValue == -1.0f) last->newValue = getParameterValue(last->id);
}

//==============================================================================
void ZuzavUvivurEngine::syncSetting(const char* key, float def, bool write)
{
    int id = -1;
    for (int n = kSettingsFirst; n <= kSettingsLast && id < 0; ++n)
        if (std::strcmp(masterParamEntry(n).key.getText(), key) == 0) id = n;
    // A key that no entry in the settings range has is passed over silently.
    if (id < 0) return;
    if (write)
    {
        XjString text;
        appendFormatC(text, "%.9f", static_cast<double>(masterValue(id)));
        // Passes false for each value because syncSettings calls savePreferences once after the
        // last.
        setPreference("XjEngine", key, text.getText(), false);
        return;
    }
    XjString text;
    const float value =
        getPreference("XjEngine", key, text) != 0 ? static_cast<float>(parseDoubleC(text.getText())) : def;
    // Persist must be 1 here, or setParameter would drop the value that was read.
    setParameter(id, value, 0, 1);
}

namespace
{
// The key must match the key of a master table entry in the settings range, or syncSetting skips
// the line.
struct SettingDefault
{
    const char* key;
    float def;
};

/** The engine-wide settings before "DCEF" and after it, with their defaults when no preference is stored. */
const SettingDefault* settingsBeforeFolder(int& n)
{
    static const SettingDefault list[] = {
        {"AcceptRemoteControlConnections", 0.0f}, {"CustomPaneTabReset", 1.0f}, {"SyncTabbedPanes_v2", 1.0f}};
    // The count is written by hand and must change with the list. The list is static, so the
    // pointer stays valid after the return.
    n = 3;
    return list;
}

const SettingDefault* settingsAfterFolder(int& n)
{
    static const SettingDefault list[] = {{"VarySampleAlgorithm_v2", intToParam(3)},
                                          {"MaxSampleMemory", 0.0f},
                                          {"BrowserThinSticky_v12", 1.0f},
                                          {"StreamPrimer", 0.3f},
                                          {"StreamRead", 0.2f},
                                          {"DiskCachePreRead", 0.0f},
                                          {"LinkCustom", 0.0f},
                                          {"LockMemory", 1.0f},
                                          {"StreamBrake", 0.1f},
                                          {"RetainShMem", 1.0f}};
    n = 10;
    return list;
}

const SettingDefault* browserSettings(int& n)
{
    static const SettingDefault list[] = {{"AudNote", intToParam(60)},
                                          {"AudLen", intToParam(4)},
                                          {"BrowserLayout_v2", intToParam(1)},
                                          {"ShareF", 0.0f},
                                          {"LockSearch", 0.0f},
                                          {"ThinLock", 0.0f},
                                          {"ResetDefFiltersNewCat", 1.0f},
                                          {"ProgressiveSoundsourceLoading", 1.0f},
                                          {"BrowserSteppers", 1.0f},
                                          {"ScenesArrowKeys", 1.0f},
                                          {"AudAutoPl_v2", 1.0f}};
    n = 11;
    return list;
}
} // namespace

void ZuzavUvivurEngine::syncSettings(bool write)
{
    // setParameter looks at this flag for each value read; it must be cleared again below, or
    // loadSettings would treat every later write as a read.
    if (!write) settingsReadInProgress = true;
    int n = 0;
    const SettingDefault* list = settingsBeforeFolder(n);
    for (int k = 0; k < n; ++k)
        syncSetting(list[k].key, list[k].def, write);
    syncTextPreference("DCEF", dataFolderText, write);
    // Reading always turns spigot streaming on, whatever is stored.
    if (!write)
        setParameter(280, intToParam(1), 0, 1);
    else
        syncSetting("StreamVsImmed_64bit", intToParam(1), write);
    list = settingsAfterFolder(n);
    for (int k = 0; k < n; ++k)
        syncSetting(list[k].key, list[k].def, write);
    syncBrowserSettings(write);
    settingsReadInProgress = false;
    if (write) savePreferences();
}

void ZuzavUvivurEngine::syncBrowserSettings(bool write)
{
    // Can also run by itself, but then neither sets the reading flag nor calls savePreferences;
    // syncSettings does both around it.
    int n = 0;
    const SettingDefault* list = browserSettings(n);
    for (int k = 0; k < n; ++k)
        syncSetting(list[k].key, list[k].def, write);
}

void ZuzavUvivurEngine::loadSettings(bool write)
{
    // A write asked for while a read is under way becomes a read, so half-read values are not
    // written out as the user's settings.
    if (!write || settingsReadInProgress)
    {
        syncSettings(false);
        // Until a read has been done, a write request does nothing, which keeps start-up values
        // from replacing the stored preferences.
        settingsReadOnce = true;
    }
    else if (settingsReadOnce)
        syncSettings(true);
}
