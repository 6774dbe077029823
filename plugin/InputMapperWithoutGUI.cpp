/*
 * Answers, for each event and part, whether the part gets the event and how loud, by reading
 * switches, channels and the mode from the engine's parameters on every query instead of caching
 * them. Routing starts in acceptEvent, which applies the live switch test, the stack zone test or
 * both; partVelocityWeight supplies the level separately when a controller splits the stack.
 * handleLiveSwitch goes the other way: it turns a switch change into a list of selected slots and
 * writes the block's switches back through the engine. Zones are edited on a copy and published
 * whole, so queries see a complete set. Saving and loading use the same key tables.
 */
#include "plugin/InputMapperWithoutGUI.h"

#include "control/MidiLearnTable.h"
#include "engine/part/XjEngine.h"
#include "engine/part/XjEngineCB.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// One row of the tables below: key is the archive attribute, so changing it makes saved values
// unreadable, while name is only for showing.
struct NamedParameter
{
    int index;
    const char* key;
    const char* name;
};

// The mapper's own parameters; index 9 has no texts.
const NamedParameter generalNames[] = {
    {0, "liveOnOff_v2", "LiveOnOff"},   {1, "liveDualOnOff_v2", "LiveDualOnOff"},
    {2, "stackOnOff_v2", "StackOnOff"}, {3, "cyckleOnOff_v2", "CycleOnOff"},
    {4, "mapMode", "Live Mode"},        {5, "advSplit", "Stack Split"},
    {6, "cc", "Stack CC Choice"},       {7, "stackLabel", "Stack Label"},
    {8, "stackChan", "stackChan"},
};

// Offsets inside the Live, Dual left and Dual right behaviour blocks; 16..23 are the live switches.
const NamedParameter behaviourNames[] = {
    {0, "trig", "GUI Trigger"},
    {1, "moof", "Mouse On-Off"},
    {2, "ccof", "CC On-Off"},
    {3, "pcof", "Program Change On-Off"},
    {4, "noof", "Note On-Off"},
    {5, "stlv", "Use Stack During Live"},
    {6, "moac", "Mouse Mode"},
    {7, "ccac", "CC Mode"},
    {8, "pcac", "Program Change Mode"},
    {9, "noac", "Note Mode"},
    {10, "nxt", "Step Next"},
    {11, "prev", "Step Previous"},
    {12, "nodm", "Note Display Mode"},
    {13, "pcdm", "Program Change Display Mode"},
    {14, "MIDIch", "Channels Accepted"},
    {15, "sh", "Shortcut Display"},
    {24, "ooend", "OnOff End"},
};

// The three behaviour blocks share one set of names, so 10..84 are named. The cycle block from 85
// has none and is archived under "k" keys.
constexpr int kNamedBlocks = 3;
// A zone's right edge is exclusive, so it must be able to reach 128 for the value 127 to lie
// inside.
constexpr int kZoneLimit = 128;

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/** The attribute under which parameter index is archived: its key, else "k<index>". */
XjString archiveKey(int index)
{
    XjString key, name;
    // Offsets 0..24 of a behaviour block all have a key, so the fallback serves the cycle block,
    // for example "k99" for its channel.
    InputMapperWithoutGUI::getParameterNames(index, key, name);
    if (key.getLength() > 0) return key;
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "k%d", index);
    return XjString(buffer);
}

// Note-on and note-off are both tested against the stack zones; other kinds are not.
bool isNoteKind(int kind)
{
    return kind == 0x80 || kind == 0x90;
}
} // namespace


InputMapperWithoutGUI::InputMapperWithoutGUI(XjEngine* owner) : engine(owner)
{
    // State needs no engine and is set first; with a null engine the second call does nothing.
    resetState();
    resetParameters();
}

void InputMapperWithoutGUI::resetParameters()
{
    if (engine == nullptr) return;
    // Stored without the master's side effects: the switches are not live changes.
    auto set = [this](int index, float value) { engine->XjEngine::setParameter(1 + index, value); };
    // This covers indexes 10..84. Of the rest, only the stack split and its controller are set
    // below; the live mode, the stack channel and the cycle block keep their values.
    for (const InputMapperBehavior* b : behaviors)
        b->resetToDefaults(set);
    set(kStackSplitIndex, intToParam(0));
    set(kStackCcIndex, intToParam(1));
}

// Tries the general table, then the live switches, then the behaviour table by offset. Index 53
// gives offset (53 - 10) % 25 = 18, a switch, so the key is "p2" and the name "LivePart3".
void InputMapperWithoutGUI::getParameterNames(int index, XjString& key, XjString& name)
{
    // Cleared first, so each early return leaves both empty.
    key = "";
    name = "";
    if (index < 0 || index >= kParameterCount) return;
    for (const NamedParameter& row : generalNames)
        if (row.index == index)
        {
            key = row.key;
            name = row.name;
            return;
        }
    // Stops index 9 and the cycle block here; otherwise the modulo below would give them the names
    // of a behaviour block.
    if (index < kBlockFirst[0] || index >= kBlockFirst[0] + kNamedBlocks * kBlockSize) return;
    const int offset = (index - kBlockFirst[0]) % kBlockSize;
    if (offset >= InputMapperBehavior::kFirstSwitch && offset < InputMapperBehavior::kFirstSwitch + kPartCount)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "p%d", offset - InputMapperBehavior::kFirstSwitch);
        key = buffer;
        // The shown name counts from 1, the archive key from 0.
        std::snprintf(buffer, sizeof(buffer), "LivePart%d", offset - InputMapperBehavior::kFirstSwitch + 1);
        name = buffer;
        return;
    }
    for (const NamedParameter& row : behaviourNames)
        if (row.index == offset)
        {
            key = row.key;
            name = row.name;
            return;
        }
}

float InputMapperWithoutGUI::parameter(int index) const
{
    // Without an engine every parameter reads 0, which makes the mode off and each switch off.
    return engine != nullptr ? engine->getParameter(1 + index) : 0.0f;
}

float InputMapperWithoutGUI::getMapperParam(int k) const
{
    return parameter(clampInt(k, 0, kParameterCount - 1));
}

int InputMapperWithoutGUI::getMapMode() const
{
    const int mode = paramToInt(parameter(kLiveModeIndex));
    // A stored value outside 0..4 counts as off, so the switches on the mode need no further range
    // check.
    return mode >= kModeOff && mode <= kModeCycle ? mode : kModeOff;
}

int InputMapperWithoutGUI::getLiveMode() const
{
    switch (getMapMode())
    {
    case kModeOff: return 0;
    case kModeStack: return 2;
    case kModeCycle: return 3;
    // Live and Dual share the answer 1.
    default: return 1;
    }
}

int InputMapperWithoutGUI::getSplitSource() const
{
    return clampInt(paramToInt(parameter(kStackSplitIndex)), 0, 2);
}

int InputMapperWithoutGUI::getStackCcChoice() const
{
    return clampInt(paramToInt(parameter(kStackCcIndex)), 0, 127);
}

//==============================================================================
const InputMapperBehavior& InputMapperWithoutGUI::behaviorOfPart(int mode, int part) const
{
    if (mode == kModeLive) return simple;
    return part < 4 ? static_cast<const InputMapperBehavior&>(dualLeft) : dualRight;
}

// Finds the part's slot through the page's map, then reads the channel setting and the switch of
// the block that owns that slot. channelOk is only ever cleared here, so the caller must set it to
// true beforehand.
bool InputMapperWithoutGUI::liveTest(int channel, int part, int mode, bool& channelOk) const
{
    int channelIndex = 0, switchIndex = 0;
    if (mode == kModeLive)
    {
        const int slot = order[0][part];
        channelIndex = simple.getBase() + InputMapperBehavior::kChannels;
        switchIndex = simple.switchIndex(slot);
    }
    else if (mode == kModeDual)
    {
        const int slot = order[1][part];
        const InputMapperBehavior& half = slot < 4 ? static_cast<const InputMapperBehavior&>(dualLeft) : dualRight;
        channelIndex = half.getBase() + InputMapperBehavior::kChannels;
        switchIndex = half.switchIndex(slot);
    }
    else
    {
        channelIndex = kCycleChannelIndex;
        switchIndex = kCycleSwitchIndex + order[2][part];
    }
    // A setting below 1 takes any channel; otherwise it is the channel counted from 1, so 3
    // accepts channel 2. A channel of -1 skips the filter.
    const int setting = paramToInt(parameter(channelIndex));
    if (setting >= 1 && channel >= 0 && setting != channel + 1)
    {
        channelOk = false;
        return false;
    }
    // A part that is switched off is refused with channelOk untouched, which lets the caller tell
    // this from a channel mismatch.
    return on(switchIndex);
}

// For left 40, leftRamp 20 and v 50, t is 10 / 20 = 0.5 and the weight 1 - 0.25 = 0.75. Between
// the ramps the weight is 1. The caller has already checked that v lies in the zone.
float InputMapperWithoutGUI::zoneWeight(const StackZone& zone, int v)
{
    // t runs 0..1 over a ramp; the weight rises as 1 - (1 - t)^2, so both ends of a crossfade stay loud.
    float t = 1.0f;
    // A ramp of 0 gives full weight at once and also avoids the division by zero.
    if (v <= zone.left + zone.leftRamp)
        t = zone.leftRamp > 0 ? static_cast<float>(v - zone.left) / static_cast<float>(zone.leftRamp) : 1.0f;
    else if (v >= zone.right - zone.rightRamp)
        t = zone.rightRamp > 0 ? static_cast<float>(zone.right - v) / static_cast<float>(zone.rightRamp) : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t);
}

void InputMapperWithoutGUI::resolveOverlaps(std::array<StackZone, kPartCount>& z)
{
    for (int i = 0; i < kPartCount; ++i)
    {
        StackZone& a = z[static_cast<size_t>(i)];
        // A negative bar means the part is not in the stack; as b, such a zone never matches
        // because a.bar is at least 0.
        if (a.bar < 0) continue;
        for (int j = 0; j < kPartCount; ++j)
        {
            const StackZone& b = z[static_cast<size_t>(j)];
            if (j == i || b.bar != a.bar) continue;
            // The comparisons are strict and exactly one edge must lie inside. Identical zones,
            // and a zone that wholly encloses another, are therefore left as they are and sound as
            // layers.
            const bool rightInside = a.left < b.right && b.right < a.right;
            const bool leftInside = a.left < b.left && b.left < a.right;
            if (rightInside && !leftInside)
            {
                // a starts where b begins to fade out and rises over the same span, so the two
                // ramps coincide.
                a.left = b.right - b.rightRamp;
                a.leftRamp = b.rightRamp;
            }
            else if (leftInside && !rightInside)
            {
                a.right = b.left + b.leftRamp;
                a.rightRamp = b.leftRamp;
            }
        }
        // The trimming above can leave edges that no longer fit. A width of at least 1 remains,
        // and the ramps together stay below it, so they cannot overlap.
        a.left = clampInt(a.left, 0, a.right - 1);
        const int width = a.right - a.left;
        a.leftRamp = clampInt(a.leftRamp, 0, width - 1);
        a.rightRamp = clampInt(a.rightRamp, 0, width - a.leftRamp - 1);
    }
}

void InputMapperWithoutGUI::zoneTest(int kind, int channel, int value1, int value2, int part, bool& accepted,
                                     float& weight, bool& channelOk) const
{
    accepted = false;
    // The stack has its own channel setting, read like those of the live pages: 0 takes any
    // channel, n takes channel n - 1.
    const int stackChannel = paramToInt(parameter(kStackChannelIndex));
    if (channel >= 0 && stackChannel > 0 && stackChannel != channel + 1)
    {
        channelOk = false;
        return;
    }
    // Controllers, pitch bend and the like have no place in a zone, so they reach every part once
    // the channel fits.
    if (!isNoteKind(kind))
    {
        accepted = true;
        return;
    }
    const int source = getSplitSource();
    int v = source == 0 ? value1 : (source == 1 ? value2 : getControllerValue(getStackCcChoice()));
    // A controller that has not been received yet reads -1 and counts as 0 here.
    v = clampInt(v, 0, 127);
    // Overlaps are resolved on this local copy only; the stored zones keep the edges they were
    // given, so moving one zone later restores its neighbour.
    std::array<StackZone, kPartCount> resolved = zoneSet.read();
    resolveOverlaps(resolved);
    const StackZone& zone = resolved[static_cast<size_t>(part)];
    // A part outside the stack gets no notes, even when a controller does the splitting.
    if (zone.bar < 0) return;
    // The range is half open: zones 0..60 and 60..128 share no value, and 60 belongs to the
    // second.
    if (v < zone.left || v >= zone.right)
    {
        // A controller split lets every note through; the part's level follows the controller instead.
        if (source == 2)
        {
            accepted = true;
            weight = 0.0f;
        }
        return;
    }
    accepted = true;
    weight = zoneWeight(zone, v);
}

void InputMapperWithoutGUI::acceptEvent(int kind, int channel, int value1, int value2, int part, bool& accepted,
                                        float& weight, bool& channelOk) const
{
    // All three results are set before any return, because the tests below change only what they
    // need to.
    accepted = false;
    weight = 1.0f;
    channelOk = true;
    if (part < 0 || part >= kPartCount) return;
    const int mode = getMapMode();
    float zone = 1.0f;
    switch (mode)
    {
    case kModeLive:
    case kModeDual:
        if (!liveTest(channel, part, mode, channelOk)) return;
        // A live part can also be confined to its stack zone; then both tests must pass.
        if (parameter(behaviorOfPart(mode, part).getBase() + InputMapperBehavior::kUseStack) > 0.01f)
            zoneTest(kind, channel, value1, value2, part, accepted, zone, channelOk);
        else
            accepted = true;
        break;
    case kModeStack:
        zoneTest(kind, channel, value1, value2, part, accepted, zone, channelOk);
        break;
    case kModeCycle:
    {
        // Cycle mode filters by channel alone; the part number and the cycle switches play no role
        // in this answer.
        const int setting = paramToInt(parameter(kCycleChannelIndex));
        channelOk = !(setting >= 1 && channel >= 0 && setting != channel + 1);
        accepted = channelOk;
        break;
    }
    // With the mapper off, the answer is not accepted, weight 1 and a matching channel.
    default:
        return;
    }
    // Under a controller split the weight stays 1, since partVelocityWeight already applies the
    // zone to the part's level and it would otherwise count twice.
    if (accepted && getSplitSource() != 2) weight = zone;
}

void InputMapperWithoutGUI::routeEvent(int kind, int data1, int velocity, int part, int& accept, float& gain,
                                       int channel, int& channelFlag) const
{
    bool accepted = false, channelOk = true;
    // gain is handed on directly, so it is written even when the event is refused.
    acceptEvent(kind, channel, data1, velocity, part, accepted, gain, channelOk);
    accept = accepted ? 1 : 0;
    channelFlag = channelOk ? 1 : 0;
}

// Lets a held note fade as the controller moves, since it reads the controller's current value at
// each call rather than at note-on.
float InputMapperWithoutGUI::partVelocityWeight(int part) const
{
    const int mode = getMapMode();
    if (part < 0 || part >= kPartCount || getSplitSource() != 2) return 1.0f;
    // Only a part that passes through the stack follows the controller.
    const bool stacked = mode == kModeStack
                         || ((mode == kModeLive || mode == kModeDual)
                             && parameter(behaviorOfPart(mode, part).getBase() + InputMapperBehavior::kUseStack) > 0.01f);
    if (!stacked) return 1.0f;
    std::array<StackZone, kPartCount> resolved = zoneSet.read();
    resolveOverlaps(resolved);
    const StackZone& zone = resolved[static_cast<size_t>(part)];
    const int v = clampInt(getControllerValue(getStackCcChoice()), 0, 127);
    // Outside its zone the part is silent; notes are still accepted there by zoneTest, so it can
    // fade in when the controller enters the zone.
    if (zone.bar < 0 || v < zone.left || v >= zone.right) return 0.0f;
    return zoneWeight(zone, v);
}

bool InputMapperWithoutGUI::isPartEnabled(int part) const
{
    if (part < 0 || part >= kPartCount) return false;
    // Every mode other than Live reads the dual page's switches.
    if (getMapMode() == kModeLive) return parameter(simple.switchIndex(order[0][part])) > 0.01f;
    const int slot = order[1][part];
    const InputMapperBehavior& half = slot < 4 ? static_cast<const InputMapperBehavior&>(dualLeft) : dualRight;
    return parameter(half.switchIndex(slot)) > 0.01f;
}

bool InputMapperWithoutGUI::isPartLive(int part) const
{
    const int mode = getMapMode();
    // The mode is tested before the part, so outside the live modes even an out-of-range part
    // counts as live.
    if (mode != kModeLive && mode != kModeDual) return true;
    if (part < 0 || part >= kPartCount) return false;
    bool channelOk = true;
    // Channel -1 leaves the channel filter out, so only the switch decides.
    return liveTest(-1, part, mode, channelOk);
}

//==============================================================================
bool InputMapperWithoutGUI::Selection::contains(int slot) const
{
    // Only the first count entries are valid; older numbers may remain behind them.
    for (int i = 0; i < count; ++i)
        if (slots[static_cast<size_t>(i)] == slot) return true;
    return false;
}

void InputMapperWithoutGUI::Selection::add(int slot)
{
    // Ignores a slot already listed, which keeps the order of first selection and bounds the list
    // to the array.
    if (!contains(slot) && count < kPartCount) slots[static_cast<size_t>(count++)] = slot;
}

void InputMapperWithoutGUI::Selection::remove(int slot)
{
    // Moves the kept entries forward in place: removing 5 from 2, 5, 7 leaves 2, 7 in the same
    // order.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (slots[static_cast<size_t>(i)] != slot) slots[static_cast<size_t>(kept++)] = slots[static_cast<size_t>(i)];
    count = kept;
}

bool InputMapperWithoutGUI::isLivePartId(int id)
{
    int block = 0, slot = 0;
    return decodeLivePartId(id, block, slot);
}

bool InputMapperWithoutGUI::decodeLivePartId(int id, int& block, int& slot)
{
    // The runs begin at 27, 52, 77 and 102. Id 54 is block 1, slot 2. Slots count from the block's
    // first switch, so the right half's own switches are ids 81..84, slots 4..7.
    for (int b = 0; b < 4; ++b)
    {
        const int first = livePartId(b, 0);
        if (id >= first && id < first + kPartCount)
        {
            block = b;
            slot = id - first;
            return true;
        }
    }
    block = -1;
    slot = -1;
    return false;
}

// The source holds for one change only: handleLiveSwitch takes it and puts back none. It must be
// set just before the switch is changed.
void InputMapperWithoutGUI::setTriggerSource(int source)
{
    triggerSource.store(source >= kTriggerMouse && source <= kTriggerProgramChange ? source : kTriggerNone,
                        std::memory_order_relaxed);
}

// The caller's array must have room for kPartCount entries. An unknown behaviour returns 0 and
// leaves it untouched.
int InputMapperWithoutGUI::getSelection(int behavior, int* slots) const
{
    if (behavior < 0 || behavior > 2) return 0;
    const Selection& s = selections[static_cast<size_t>(selectionOf(behavior))];
    for (int i = 0; i < s.count; ++i)
        slots[i] = s.slots[static_cast<size_t>(i)];
    return s.count;
}

// Makes the page's switches mirror its selection: each listed slot gets 1 and the others 0. Slots
// outside the page's own range are not written.
void InputMapperWithoutGUI::writeSwitches(int b)
{
    const InputMapperBehavior& behavior = *behaviors[static_cast<size_t>(b)];
    const Selection& s = selections[static_cast<size_t>(selectionOf(b))];
    for (int slot = behavior.getFirstSlot(); slot < behavior.getFirstSlot() + behavior.getSlotCount(); ++slot)
        engine->setParameter(1 + behavior.switchIndex(slot), s.contains(slot) ? 1.0f : 0.0f);
}

bool InputMapperWithoutGUI::handleLiveSwitch(int id, float value)
{
    int b = 0, slot = 0;
    // While a state is being read, switch values must be stored as they come, without altering
    // selections. Cycle switches have no behaviour and are refused too.
    if (engine == nullptr || reading || !decodeLivePartId(id, b, slot) || b > 2) return false;
    bool expected = false;
    // writeSwitches sets parameters through the engine; this flag turns away any call that comes
    // back here meanwhile, which would otherwise change the selection halfway.
    if (!switching.compare_exchange_strong(expected, true)) return false;
    // Clears the flag on every way out, including the early returns below.
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag.store(false); }
    } release{switching};

    const InputMapperBehavior& behavior = *behaviors[static_cast<size_t>(b)];
    const int base = behavior.getBase();
    Selection& selection = selections[static_cast<size_t>(selectionOf(b))];
    const bool ccOn = on(base + InputMapperBehavior::kCcOnOff);
    const bool noteOn = on(base + InputMapperBehavior::kNoteOnOff);
    const bool pcOn = on(base + InputMapperBehavior::kProgramChangeOnOff);

    // Taking the source resets it, so an old note or controller cannot be credited with the next
    // change. Calls refused above leave it in place.
    int source = triggerSource.exchange(kTriggerNone, std::memory_order_relaxed);
    if (source == kTriggerNone)
    {
        // The three flags add up as 0 or 1. If exactly one kind may switch the page, an unmarked
        // change is put down to that kind.
        if (ccOn + noteOn + pcOn == 1)
            source = ccOn ? kTriggerController : (noteOn ? kTriggerNote : kTriggerProgramChange);
        else
        {
            // Otherwise the switch's first learn decides: 176 is a controller, 144 a note-on and
            // 192 a program change status. With no such learn the change counts as a mouse click.
            const int kind = learnTable != nullptr ? learnTable->firstLearnKind(id) : -1;
            source = kind == 176 ? kTriggerController
                     : kind == 144 ? kTriggerNote
                     : kind == 192 ? kTriggerProgramChange
                                   : kTriggerMouse;
        }
    }

    bool accepted = false;
    switch (source)
    {
    case kTriggerNote:
    {
        const int mode = paramToInt(parameter(base + InputMapperBehavior::kNoteMode));
        // Mode 1 holds a slot while its note is down. In mode 3 a value above 0 leaves only this
        // slot selected, and a value of 0 never empties the list: it selects the slot if nothing
        // was selected, keeps a sole slot, and drops the slot only from among several.
        if (!noteOn || (mode != 1 && mode != 3)) return false;
        if (mode == 1)
        {
            if (value > 0.0f)
                selection.add(slot);
            else
            {
                selection.remove(slot);
                if (XjEngineCB* host = engine->getHostCallback()) host->engineParamChanged(id, 1.0f, 1, 0);
            }
            accepted = true;
        }
        else if (value > 0.0f)
            selection.only(slot);
        else if (selection.count == 0)
        {
            selection.add(slot);
            accepted = true;
        }
        else if (selection.count == 1 && selection.contains(slot))
            accepted = true;
        else
            selection.remove(slot);
        break;
    }
    case kTriggerController:
    case kTriggerProgramChange:
    {
        const int mode = paramToInt(parameter(base + InputMapperBehavior::kCcMode));
        // A controller needs its switch on and mode 1 or 3; a program change needs only its switch
        // on.
        const bool allowed = source == kTriggerController ? ccOn && (mode == 1 || mode == 3) : pcOn;
        if (!allowed) return false;
        // The value is not looked at, so a controller value of 0 selects the slot as well.
        selection.only(slot);
        accepted = true;
        break;
    }
    default:
    {
        if (paramToInt(parameter(base + InputMapperBehavior::kMouseMode)) != 1) return false;
        const auto now = std::chrono::steady_clock::now();
        // Clicks less than 200 ms apart build up one selection. Each click restarts the time:
        // clicks at 0, 150 and 300 ms all join, while one at 600 ms starts afresh. A late click
        // with value 0 therefore empties the page.
        if (now - lastClick >= std::chrono::milliseconds(200)) selection.count = 0;
        lastClick = now;
        if (value > 0.01f) selection.add(slot);
        break;
    }
    }
    // The switches are written even when the answer is false, as after a mouse click; only the
    // returns above leave them unchanged.
    writeSwitches(b);
    return accepted;
}

// Searches the map backwards, since order holds the slot of each part. If two parts share a slot
// the lower part is found; if none has it, the position itself is returned.
int InputMapperWithoutGUI::partAtPosition(int page, int position) const
{
    if (page < 0 || page > 2) return position;
    for (int p = 0; p < kPartCount; ++p)
        if (order[page][p] == position) return p;
    return position;
}

int InputMapperWithoutGUI::positionOfPart(int page, int part) const
{
    if (page < 0 || page > 2 || part < 0 || part >= kPartCount) return part;
    return order[page][part];
}

void InputMapperWithoutGUI::swapPositions(int page, int a, int b)
{
    if (page < 0 || page > 2 || a < 0 || a >= kPartCount || b < 0 || b >= kPartCount) return;
    // Both parts are looked up before anything moves. From identity, swapping slots 1 and 6 gives
    // part 1 slot 6 and part 6 slot 1.
    const int partA = partAtPosition(page, a);
    const int partB = partAtPosition(page, b);
    std::swap(order[page][partA], order[page][partB]);
}

void InputMapperWithoutGUI::updateSwitchLearns()
{
    const int mode = getMapMode();
    for (int b = 0; b < 3; ++b)
    {
        const InputMapperBehavior& behavior = *behaviors[static_cast<size_t>(b)];
        // Dual mode enables both halves, each by its own note switch; in the off, stack and cycle
        // modes the note learns of all three blocks are disabled.
        const bool current = b == 0 ? mode == kModeLive : mode == kModeDual;
        const bool enabled = current && on(behavior.getBase() + InputMapperBehavior::kNoteOnOff);
        // All eight ids of the block are covered, including the four that a dual half does not
        // show.
        setLearnsEnabled(1 + behavior.switchIndex(0), kPartCount, enabled, 144);
    }
}

void InputMapperWithoutGUI::setLearnsEnabled(int firstId, int count, bool enabled, int kind)
{
    if (learnTable == nullptr) return;
    for (int id = firstId; id < firstId + count; ++id)
        learnTable->setFirstLearnEnabled(id, kind, enabled);
}

//==============================================================================
int InputMapperWithoutGUI::getControllerValue(int number) const
{
    // Relaxed access is enough because each controller value stands alone and no other data is
    // ordered by it.
    return number >= 0 && number < 128 ? controllerValues[number].load(std::memory_order_relaxed) : -1;
}

void InputMapperWithoutGUI::setControllerValue(int number, int value)
{
    if (number >= 0 && number < 128)
        controllerValues[number].store(clampInt(value, 0, 127), std::memory_order_relaxed);
}

namespace
{
// Bounds each field by itself, so left may still exceed right afterwards. A bar outside 0..7 takes
// the part out of the stack.
StackZone boundedZone(const StackZone& zone)
{
    StackZone z;
    z.bar = zone.bar >= 0 && zone.bar < InputMapperWithoutGUI::kPartCount ? zone.bar : -1;
    z.left = clampInt(zone.left, 0, kZoneLimit);
    z.right = clampInt(zone.right, 0, kZoneLimit);
    z.leftRamp = clampInt(zone.leftRamp, 0, kZoneLimit);
    z.rightRamp = clampInt(zone.rightRamp, 0, kZoneLimit);
    return z;
}

// Order matters: right first, then left against it, then the ramps against the width. Left 90 and
// right 40 become 39..40 with both ramps 0.
void normaliseZone(StackZone& z)
{
    if (z.bar < 0) return;
    // An empty or inverted zone keeps at least its first value: left never falls below 0.
    z.right = clampInt(z.right, 1, kZoneLimit);
    z.left = clampInt(z.left, 0, z.right - 1);
    const int width = z.right - z.left;
    z.leftRamp = clampInt(z.leftRamp, 0, width - 1);
    z.rightRamp = clampInt(z.rightRamp, 0, width - z.leftRamp - 1);
}
} // namespace

StackZone InputMapperWithoutGUI::getZone(int part) const
{
    // This is the zone as stored, before overlaps with its neighbours are resolved.
    return zoneSet.get(part);
}

void InputMapperWithoutGUI::setZone(int part, const StackZone& zone)
{
    if (part < 0 || part >= kPartCount) return;
    // The whole set is copied, changed and published, so a reader never meets a half-written zone.
    // The edges are not ordered here; clampZone does that as a separate step.
    StackZoneSet::Zones copy = zoneSet.read();
    copy[static_cast<size_t>(part)] = boundedZone(zone);
    zoneSet.publish(copy);
}

void InputMapperWithoutGUI::clampZone(int part)
{
    if (part < 0 || part >= kPartCount) return;
    StackZoneSet::Zones copy = zoneSet.read();
    normaliseZone(copy[static_cast<size_t>(part)]);
    zoneSet.publish(copy);
}

void InputMapperWithoutGUI::setZones(const StackZoneSet::Zones& zones, bool normalise)
{
    StackZoneSet::Zones copy;
    for (size_t p = 0; p < copy.size(); ++p)
    {
        copy[p] = boundedZone(zones[p]);
        if (normalise) normaliseZone(copy[p]);
    }
    zoneSet.publish(copy);
}

//==============================================================================
void InputMapperWithoutGUI::resetState()
{
    zoneSet.publish(StackZoneSet::Zones{});
    zoneSetName = "Unnamed";
    for (auto& page : order)
        for (int p = 0; p < kPartCount; ++p)
            page[p] = p;
    for (Selection& s : selections)
        s.count = 0;
    // -1 marks a controller as not yet received, a value setControllerValue can never store.
    for (auto& value : controllerValues)
        value.store(-1, std::memory_order_relaxed);
}

void InputMapperWithoutGUI::writeStackRamps(ArchiveElement& element) const
{
    element.writeStart("StackRamps");
    // readStackRamps accepts only set 0, so this number must stay in step with it.
    element.writeInt("SnapshotNum", 0);
    element.writeAttribute("Name", zoneSetName.getText());
    element.endStartTag();
    // One snapshot serves the whole element, so the parts written belong together.
    const StackZoneSet::Zones zones = zoneSet.read();
    for (int p = 0; p < kPartCount; ++p)
    {
        const StackZone& zone = zones[static_cast<size_t>(p)];
        // Parts outside the stack are left out; on reading, a missing part keeps the reset zone.
        if (zone.bar < 0) continue;
        element.writeStart("SplitPart");
        element.writeInt("Part", p);
        element.writeInt("Bar", zone.bar);
        element.writeInt("Left", zone.left);
        element.writeInt("LeftRamp", zone.leftRamp);
        element.writeInt("Right", zone.right);
        element.writeInt("RightRamp", zone.rightRamp);
        element.endStartTag();
        element.writeEnd("SplitPart");
    }
    element.writeEnd("StackRamps");
}

bool InputMapperWithoutGUI::readStackRamps(const ArchiveElement& element)
{
    if (std::strcmp(element.name.getText(), "StackRamps") != 0) return false;
    // Checked before anything is changed, so a refused element leaves the zones and their name
    // alone.
    if (element.getIntOr("SnapshotNum", 0) != 0) return false;
    // The file's zones are gathered apart and swapped in whole.
    StackZoneSet::Zones zones{};
    if (!element.getAttribute("Name", zoneSetName)) zoneSetName = "Unnamed";
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (std::strcmp(child.name.getText(), "SplitPart") != 0) continue;
        // A part or bar outside the stack is ignored; the zone stays reset.
        const int part = child.getIntOr("Part", -1);
        const int bar = child.getIntOr("Bar", -1);
        if (part < 0 || part >= kPartCount || bar < 0 || bar >= kPartCount) continue;
        StackZone zone;
        zone.bar = bar;
        // Missing edges give the full range 0..128 without ramps.
        zone.left = child.getIntOr("Left", 0);
        zone.leftRamp = child.getIntOr("LeftRamp", 0);
        zone.right = child.getIntOr("Right", kZoneLimit);
        zone.rightRamp = child.getIntOr("RightRamp", 0);
        zones[static_cast<size_t>(part)] = zone;
    }
    // Normalising here makes zones with reversed edges or oversized ramps usable before the
    // routing sees them.
    setZones(zones, true);
    return true;
}

namespace
{
// Only the single and dual maps are archived. The cycle map is not, so it is back to identity
// after a read.
const char* const kSlotMapNames[2] = {"LiveSeq0", "LiveSeq1"};
/** The unnamed cycle block (channel and cycle switches) is kept in a child of its own. */
const char* const kCycleElement = "Cycle";
} // namespace

void InputMapperWithoutGUI::writeState(ArchiveElement& element) const
{
    element.writeStart("InputMapper");
    // Writes indexes 0..8; index 9, which has no key, is left out.
    for (int k = 0; k < kBlockFirst[0] - 1; ++k)
        element.writeFloat(archiveKey(k).getText(), parameter(k));
    element.endStartTag();

    const StackZoneSet::Zones zones = zoneSet.read();
    // With no part in the stack the element is omitted, and readState then publishes the reset
    // set.
    if (std::any_of(zones.begin(), zones.end(), [](const StackZone& z) { return z.bar >= 0; }))
        writeStackRamps(element);
    for (const InputMapperBehavior* b : behaviors)
    {
        element.writeStart(b->getName());
        // The three blocks use the same keys, taken from the first; the element name tells them
        // apart. For "DualLeft", offset 14 is written as "MIDIch" with the value of index 49.
        for (int o = 0; o < kBlockSize; ++o)
            element.writeFloat(archiveKey(kBlockFirst[0] + o).getText(), parameter(b->getBase() + o));
        element.endStartTag();
        element.writeEnd(b->getName());
    }
    element.writeStart(kCycleElement);
    for (int k = kBlockFirst[3]; k < kParameterCount; ++k)
        element.writeFloat(archiveKey(k).getText(), parameter(k));
    element.endStartTag();
    element.writeEnd(kCycleElement);
    for (int page = 0; page < 2; ++page)
    {
        element.writeStart(kSlotMapNames[page]);
        for (int p = 0; p < kPartCount; ++p)
        {
            char attribute[8];
            std::snprintf(attribute, sizeof(attribute), "pa%d", p);
            element.writeInt(attribute, order[page][p]);
        }
        element.endStartTag();
        element.writeEnd(kSlotMapNames[page]);
    }
    element.writeEnd("InputMapper");
}

bool InputMapperWithoutGUI::readState(const ArchiveElement& element)
{
    if (std::strcmp(element.name.getText(), "InputMapper") != 0) return false;
    // Without an engine the element is recognised, but nothing is read from it.
    if (engine == nullptr) return true;
    // Makes handleLiveSwitch refuse, so each archived switch is not treated as a player's change
    // that would rewrite its neighbours.
    reading = true;
    auto readParameter = [this](const ArchiveElement& from, const char* key, int k)
    {
        float value = 0.0f;
        // A missing attribute leaves the parameter at its present value; nothing is reset to a
        // default.
        if (from.getFloat(key, value)) engine->setParameter(1 + k, value);
    };
    for (int k = 0; k < kBlockFirst[0] - 1; ++k)
        readParameter(element, archiveKey(k).getText(), k);

    // Reset before the children are read, because either map element may be absent.
    for (auto& page : order)
        for (int p = 0; p < kPartCount; ++p)
            page[p] = p;
    zoneSetName = "Unnamed";

    // The zones are replaced in one swap: by the document's set, else by the reset set.
    bool zonesRead = false;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const char* tag = child.name.getText();
        if (std::strcmp(tag, "StackRamps") == 0)
            zonesRead = readStackRamps(child) || zonesRead;
        else if (std::strcmp(tag, kCycleElement) == 0)
            for (int k = kBlockFirst[3]; k < kParameterCount; ++k)
                readParameter(child, archiveKey(k).getText(), k);
        for (const InputMapperBehavior* b : behaviors)
            if (std::strcmp(tag, b->getName()) == 0)
                for (int o = 0; o < kBlockSize; ++o)
                    readParameter(child, archiveKey(kBlockFirst[0] + o).getText(), b->getBase() + o);
        for (int page = 0; page < 2; ++page)
            if (std::strcmp(tag, kSlotMapNames[page]) == 0)
                for (int p = 0; p < kPartCount; ++p)
                {
                    char attribute[8];
                    std::snprintf(attribute, sizeof(attribute), "pa%d", p);
                    // Each slot is bounded by itself; a missing attribute gives the part its own
                    // number.
                    order[page][p] = clampInt(child.getIntOr(attribute, p), 0, kPartCount - 1);
                }
    }
    if (!zonesRead) zoneSet.publish(StackZoneSet::Zones{});
    // Cleared only after the last parameter write, since from here on switch changes act on the
    // selections again.
    reading = false;
    // The lists do not take up the switches just loaded. Those stand until the next accepted
    // change, which rewrites the page from a list that starts empty.
    for (Selection& s : selections)
        s.count = 0;
    // Note switches that add and remove slots are momentary: their learns must not toggle.
    if (learnTable != nullptr)
        for (const InputMapperBehavior* b : behaviors)
            if (paramToInt(parameter(b->getBase() + InputMapperBehavior::kNoteMode)) == 1)
                for (int slot = 0; slot < kPartCount; ++slot)
                    learnTable->setToggled(false, 1 + b->switchIndex(slot));
    // Comes last because it depends on the live mode and note switches that were just read.
    updateSwitchLearns();
    return true;
}
