/*
 * Turns incoming controllers, notes and program changes into new learns, or into moves of the
 * targets already learned. Raw controller bytes are first folded into NRPN numbers and 14-bit
 * values, with state kept from one message to the next, so messages must be parsed in the order
 * they arrive. An event can then be offered to an armed learn or unlearn, which edits the records
 * under the lock and publishes them. Playing an event matches it against the published snapshot
 * instead of the records. Both paths only try the lock and carry on without it when it is busy, so
 * the audio thread isn't held up there.
 */
#include "control/MidiLearnManager.h"

#include "foundation/DiagnosticsLog.h"

#include <algorithm>

namespace
{
// Static texts, so the parser can hand out a plain pointer without allocating or passing on
// ownership.
const char* const kNrpn6Advice = "MIDI learning #6: If you are intending to do a NRPN learn, then unlearn this, "
                                 "touch any other control, then start learning agin.";
const char* const kNrpn38Advice = "MIDI learning #38: If you are intending to do a NRPN learn, then unlearn this, "
                                  "touch any other control, then start learning agin.";
// Both windows run from the first event that opened them and are not extended by later ones. No
// timer ends them here: the next event to reach captureLocked notices that the time is over.
constexpr auto kCaptureWindow = std::chrono::milliseconds(500);
constexpr auto kTrainingWindow = std::chrono::milliseconds(2000);
} // namespace

//==============================================================================
void MidiLearnManager::parseController(int, int number, int value, bool mpe, LearnControllerParse& out)
{
    // The result starts as a plain controller. nrpn stays -1 unless a full 14-bit value is known,
    // and processIt turns false when the message is only one part of a longer one. Numbers outside
    // 0..127 leave here as they came, without touching the state kept between messages.
    out.number = number;
    out.value = value;
    out.processIt = true;
    out.mpeConfiguration = false;
    out.fourteenBit = false;
    out.nrpn = -1;
    out.message = nullptr;
    if (number > 127 || number < 0) return;

    const bool learningSpecial = trainingIndex.load() >= 0 || captureIndex.load() >= 0;
    // Controllers such as 98 and 99 may also be ordinary knobs. The first message is taken as an
    // NRPN selection, but the same controller twice in a row is treated as an ordinary one.
    const bool repeat = lastController == number;
    bool ordinary = false;
    auto resetData = [this] {
        if (hostIsLive)
        {
            // With hostIsLive a missing half is taken as 0 and known halves are kept. Otherwise a
            // new selection forgets the data entered before, so that old halves can't combine with
            // the new number.
            if (dataMsb == -1) dataMsb = 0;
        }
        else
        {
            dataMsb = -1;
            dataLsb = -1;
        }
    };
    switch (number)
    {
    case 99:
        if (repeat)
            ordinary = true;
        else
        {
            nrpnMsb = value;
            if (hostIsLive)
                nrpnLsb = nrpnLsb == -1 ? 0 : nrpnLsb;
            else
                nrpnLsb = -1;
            // Unless hostIsLive is set, a 99 has just dropped the low half, so a 98 has to follow
            // it before data entry counts as NRPN.
            resetData();
            out.processIt = false;
        }
        break;
    case 98:
        if (repeat)
            ordinary = true;
        else
        {
            nrpnLsb = value;
            if (hostIsLive && nrpnMsb == -1) nrpnMsb = 0;
            resetData();
            out.processIt = false;
        }
        break;
    case 100:
    case 101:
    case 121:
        if (number != 121)
        {
            // Selecting an RPN deselects the NRPN: data entry that follows (hosts send RPN 0 routinely)
            // belongs to the RPN, not to the NRPN learned before.
            nrpnMsb = nrpnLsb = -1;
            dataLsb = -1;
            if (!mpe) dataMsb = -1;
        }
        if (!mpe || repeat)
            ordinary = true;
        else
        {
            if (number == 100) rpnLsb = value, rpnMsb = -1;
            if (number == 101) rpnMsb = value;
            if (number == 121) rpnLsb = -1, rpnMsb = -1;
            dataMsb = -1;
            out.processIt = false;
        }
        break;
    case 6:
        if (mpe && rpnLsb >= 0 && rpnMsb >= 0)
        {
            // The selected RPN's low byte goes out as the number and the data byte stays in value.
            // Clearing the selection makes it good for one configuration only.
            out.mpeConfiguration = true;
            out.number = rpnLsb;
            dataMsb = rpnLsb = rpnMsb = -1;
        }
        else if (sixAfter38 && nrpnMsb >= 0 && nrpnLsb >= 0 && dataLsb >= 0)
        {
            // A 6 after its 38 completes the message: the 14-bit value of both halves.
            dataMsb = value;
            // For example, NRPN halves 1 and 5 give number 133; a 38 with 20 followed by a 6 with
            // 64 gives 64 * 128 + 20 = 8212.
            out.number = nrpnMsb * 128 + nrpnLsb;
            out.fourteenBit = true;
            out.nrpn = value * 128 + dataLsb;
            const int training = trainingIndex.load();
            if (training >= 0)
            {
                trainingMin = std::min(trainingMin, out.nrpn);
                trainingMax = std::max(trainingMax, out.nrpn);
            }
            // The low half is used up, so a later 6 without its own 38 is not paired with an old
            // one.
            dataLsb = -1;
        }
        else if (nrpnMsb < 0 || nrpnLsb < 0)
        {
            ordinary = true;
            if (learningSpecial) out.message = kNrpn6Advice;
        }
        else
        {
            // Only the high half is known here, so out.nrpn stays -1 and the value remains 7-bit.
            // With require38 the message is held back, and the 38 that follows completes it.
            dataMsb = value;
            out.number = nrpnMsb * 128 + nrpnLsb;
            out.fourteenBit = true;
            const int training = trainingIndex.load();
            if (training < 0)
                out.processIt = !require38;
            else if (!require38)
            {
                // The training ends as a plain NRPN learn. The record is switched to the full range by
                // the next holder of the table's lock: the audio thread never waits for it.
                if (trainingParam.load() != 0)
                {
                    rangeOffPending.store(training);
                    trainingIndex.store(-1);
                }
                else
                    out.processIt = false;
            }
            else
                out.processIt = false;
        }
        break;
    case 38:
        if (sixAfter38 && nrpnLsb >= 0 && nrpnMsb >= 0)
        {
            // The low half came first: it is stored and nothing is played until the 6 arrives.
            dataLsb = value;
            out.number = nrpnMsb * 128 + nrpnLsb;
            out.fourteenBit = true;
            out.processIt = false;
        }
        else if (!sixAfter38 && nrpnMsb >= 0 && nrpnLsb >= 0 && dataMsb >= 0 && require38)
        {
            out.number = nrpnMsb * 128 + nrpnLsb;
            out.fourteenBit = true;
            // While a range is being trained, the full value only widens the bounds; otherwise it
            // goes out as the event's 14-bit value.
            const int full = dataMsb * 128 + value;
            if (trainingIndex.load() >= 0)
            {
                trainingMin = std::min(trainingMin, full);
                trainingMax = std::max(trainingMax, full);
            }
            else
                out.nrpn = full;
        }
        else
        {
            ordinary = true;
            if (!sixAfter38 && learningSpecial) out.message = kNrpn38Advice;
        }
        break;
    default:
        ordinary = true;
        break;
    }

    if (ordinary && !mpe && hiResCoarseMin >= 0)
    {
        // A changed coarse value goes out at once with a low half of 0. An unchanged one is
        // swallowed, because playing it would pull the target back to that 0 just before the fine
        // half arrives.
        if (number >= hiResCoarseMin && number < 32)
        {
            if (value != coarse[static_cast<size_t>(number)])
            {
                coarse[static_cast<size_t>(number)] = value;
                out.nrpn = value * 128;
            }
            else
                out.processIt = false;
        }
        else if (number >= hiResCoarseMin + 32 && number < 64)
        {
            // The fine half is reported under its coarse controller. With coarse[7] at 100,
            // controller 39 with value 5 becomes number 7, value 100 and nrpn 100 * 128 + 5 =
            // 12805.
            const int c = number - 32;
            out.nrpn = coarse[static_cast<size_t>(c)] * 128 + value;
            out.number = c;
            out.value = coarse[static_cast<size_t>(c)];
        }
    }
    // The bound matters because out.number may be an NRPN number such as 133, beyond the 7-bit
    // controllers.
    if (out.processIt && out.number >= 0 && out.number < 128) coarse[static_cast<size_t>(out.number)] = out.value;
    // Remembers the number as reported, not as received: after NRPN data this is the NRPN number,
    // and the repeat test of the next call compares with that.
    lastController = out.number;
    lastValue = out.value;
    lastReceivedValue.store(out.value, std::memory_order_relaxed);
}

//==============================================================================
bool MidiLearnManager::capture(int channel, int controller, int kind, int value, bool isNrpn)
{
    // Reads only the flags, so that events cost no lock attempt while nothing is armed. An open
    // capture window still passes, because captureIndex stays set after learning has been cleared.
    if (!learning.load() && unlearnMode.load() == 0 && captureIndex.load() < 0 && trainingIndex.load() < 0)
        return false;
    if (kind == kLearnNoteOff) kind = kLearnNote;
    if (kind != kLearnNote && kind != kLearnController && kind != kLearnProgramChange) return false;
    // Never wait on the audio thread: a busy table lets the event pass as an ordinary one.
    std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    return captureLocked(channel, controller, kind, value, isNrpn);
}

// Expects the lock to be held. The order of the stages matters: an open capture window comes
// first, then the end of a training, then unlearning, and only then a new binding. True means the
// event was taken by the learn; false lets it pass on.
bool MidiLearnManager::captureLocked(int channel, int controller, int kind, int value, bool isNrpn)
{
    applyPendingRangeOffLocked();
    const auto now = std::chrono::steady_clock::now();
    int capture = captureIndex.load();
    const int training = trainingIndex.load();
    // A fine controller is learned under its coarse number, 39 as 7, because that is the number
    // the parser reports.
    const int stored = !isNrpn && hiResCoarseMin >= 0 && controller >= hiResCoarseMin + 32 && controller < 64
                           ? controller - 32
                           : controller;

    if (windowOpen && training < 0 && capture >= 0)
    {
        MidiParamCtrlTableEntry& r = records[static_cast<size_t>(capture)];
        if (now - windowStart > kCaptureWindow)
            cancelCapture();
        else if (r.controller == stored && r.kind == kind)
        {
            // The control is still moving within its window, so the capture follows it to the
            // latest value. A switch that passes 40 on its way to 127 ends up captured at 127.
            if (captureSlot >= 0 && captureSlot < static_cast<int>(r.captures.size()))
            {
                // Captures move, never copy: their texts would allocate on the audio thread. The list
                // has room reserved for every capture the window can take.
                MidiLearnCapture taken = std::move(r.captures[static_cast<size_t>(captureSlot)]);
                r.captures.erase(r.captures.begin() + captureSlot);
                // Keeps each value unique in the list; the capture just moved replaces one that
                // already had this value.
                std::erase_if(r.captures, [&](const MidiLearnCapture& c) { return c.midiValue == value; });
                taken.midiValue = value;
                r.captures.push_back(std::move(taken));
                // A control may pass 0 before it reaches its real value. The older capture at 0
                // was set aside then and returns now that the control has moved on, provided there
                // is room without allocating.
                if (value != 0 && heldCapture && heldCapture->midiValue == 0 &&
                    r.captures.size() < r.captures.capacity())
                {
                    r.captures.push_back(std::move(*heldCapture));
                    heldCapture.reset();
                }
                r.sortCaptures();
                // Sorting moves the entries, so the slot is found again by its value.
                for (size_t i = 0; i < r.captures.size(); ++i)
                    if (r.captures[i].midiValue == value) captureSlot = static_cast<int>(i);
            }
            publishLocked(1000);
            owner.learnsChanged();
            return true;
        }
        else
            cancelCapture();
    }
    // A capture whose window ended, or that another control interrupted, is over: the event goes on
    // as one for the learn armed now, never as another value of that capture.
    capture = captureIndex.load();
    if (windowOpen && training >= 0)
    {
        if (now - windowStart > kTrainingWindow)
        {
            MidiParamCtrlTableEntry& r = records[static_cast<size_t>(training)];
            // The bounds are still crossed when the parser collected no value during the training.
            // The record is then unbound instead of getting an empty range.
            if (trainingMax < trainingMin)
            {
                r.param = -1;
                r.controller = -1;
                r.rangeEnabled = false;
            }
            else
            {
                r.rangeEnabled = true;
                r.rangeMin = trainingMin;
                r.rangeMax = trainingMax;
            }
            logMessage("RangeTraining DONE: deltaMSB=%d min=%d max=%d", trainingMax - trainingMin, trainingMin,
                       trainingMax);
            cancelCapture();
            learning.store(false);
            publishLocked(1000);
            owner.learnsChanged();
            return true;
        }
    }
    const int mode = unlearnMode.load();
    // Unlearning works once: the mode falls back to 0 after this event, whether or not a record
    // matched. Records are compared by controller and kind, and the event itself still passes on
    // as an ordinary one.
    if (mode == 1 || mode == 2)
    {
        cancelCapture();
        // Unbound, not cleared: freeing the record's captures is left to the editor thread that reuses it.
        for (MidiParamCtrlTableEntry& r : records)
            if (controller >= 0 && r.controller == stored && r.kind == kind)
            {
                r.param = -1;
                r.controller = -1;
            }
        unlearnMode.store(0);
        publishLocked(1000);
        owner.learnsChanged();
        return false;
    }
    if (!learning.load() && !windowOpen) return false;
    if (wantedKind != -1 && kind != wantedKind) return false;
    // The first accepted event of a training starts its clock.
    if (training >= 0 && !windowOpen)
    {
        windowOpen = true;
        windowStart = now;
    }
    if (capture >= 0)
    {
        // The index may change here, so the record must be looked up after this call, not before.
        capture = joinExistingLearnLocked(capture, stored, channel, isNrpn);
        MidiParamCtrlTableEntry& r = records[static_cast<size_t>(capture)];
        if (!r.captures.empty())
        {
            for (size_t i = 0; i < r.captures.size();)
                if (r.captures[i].midiValue == value)
                {
                    // The new capture replaces an older one at the same value. One at 0 is kept
                    // aside, since 0 may only be a value the control passes through.
                    if (value == 0) heldCapture = std::move(r.captures[i]);
                    r.captures.erase(r.captures.begin() + static_cast<long>(i));
                }
                else
                    ++i;
            // A midiValue of -1 marks a capture still waiting for its control; it receives the
            // value now.
            for (MidiLearnCapture& c : r.captures)
                if (c.midiValue == -1) c.midiValue = value;
            windowOpen = true;
            windowStart = now;
            bindControl(r, stored, channel, kLearnController, isNrpn);
            r.inverted = false;
        }
        r.sortCaptures();
        for (size_t i = 0; i < r.captures.size(); ++i)
            if (r.captures[i].midiValue == value) captureSlot = static_cast<int>(i);
        // The arming ends here but the window stays open, so the next values from this control can
        // still move the capture.
        learning.store(false);
        publishLocked(1000);
        owner.learnsChanged();
        return true;
    }
    if (controller < 0) return false;
    for (size_t i = 0; i < records.size(); ++i)
    {
        MidiParamCtrlTableEntry& r = records[i];
        // Takes the first record that lacks a part; a training accepts its own record only.
        if (r.isComplete()) continue;
        if (training >= 0 && static_cast<int>(i) != training) continue;
        bindControl(r, stored, channel, kind, isNrpn);
        // Not published yet: the range is known only once the training window has ended.
        if (training >= 0) return true;
        // The control is bound but has no target yet, so learning stays armed.
        if (r.param < 0) return false;
        learning.store(false);
        // The target was chosen first: a learn that repeats an existing one is dropped.
        for (size_t j = 0; j < records.size(); ++j)
        {
            const MidiParamCtrlTableEntry& o = records[j];
            if (j != i && o.isComplete() && o.param == r.param && o.controller == r.controller
                && o.channel == r.channel && o.kind == r.kind)
            {
                r.clear();
                break;
            }
        }
        publishLocked(1000);
        owner.learnsChanged();
        return true;
    }
    return false;
}

// Moves the armed captures into a learn that already ties this target to the same control, so that
// one learn holds all its values. If record 2 has captures at 0 and 127 and record 5 is armed for
// the same target and control, the capture of 5 moves to 2 and record 5 becomes free. Answers the
// index to go on with, which is the one passed in when nothing was joined.
int MidiLearnManager::joinExistingLearnLocked(int capture, int controller, int channel, bool isNrpn)
{
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(capture)];
    for (size_t j = 0; j < records.size(); ++j)
    {
        MidiParamCtrlTableEntry& o = records[j];
        if (static_cast<int>(j) == capture || !o.isComplete() || o.param != r.param || o.controller != controller
            || o.channel != channel || o.kind != kLearnController || o.nrpn != isNrpn
            || (o.activation != 0) != (r.activation != 0))
            continue;
        // Moves only: the list has room reserved when the capture started (a learn that lacks it stays apart).
        if (o.captures.capacity() - o.captures.size() < r.captures.size()) return capture;
        for (MidiLearnCapture& c : r.captures)
            o.captures.push_back(std::move(c));
        o.choices = r.choices;
        // Unbound, not cleared: freeing its list is left to the editor thread that reuses the record.
        r.captures.clear();
        r.param = -1;
        r.controller = -1;
        // Later events of the window find the record through this index, so it must follow the
        // captures.
        captureIndex.store(static_cast<int>(j));
        return static_cast<int>(j);
    }
    return capture;
}

//==============================================================================
int MidiLearnManager::matchCapture(const PlayedTable& table, const PlayedLearn& learn, int value) const
{
    // Walks down from the highest capture and answers the first one not above the value; this
    // relies on ascending order. With captures at 0, 64 and 127, a value of 100 gives index 1. A
    // value below them all gives the lowest usable one, and -1 means there is none. The index
    // counts from the learn's own first capture.
    int lowest = -1;
    for (int i = learn.captureCount - 1; i >= 0; --i)
    {
        const PlayedCapture& c = table.captures[static_cast<size_t>(learn.firstCapture + i)];
        if (c.midiValue == -1 || !c.usable) continue;
        lowest = i;
        if (c.midiValue <= value) return i;
    }
    return lowest;
}

// For callers whose value is 7-bit: NRPN values are then scaled by 127 instead of 16383.
bool MidiLearnManager::applyControllerInput(int channel, int number, int value, int kind, bool isNrpn)
{
    return applyParsedControllerInput(channel, number, value, kind, isNrpn, false);
}

// Plays one event on every learn that fits it, so one control can move several targets. The answer
// tells whether an enabled learn matched, even if the value then changed nothing.
bool MidiLearnManager::applyParsedControllerInput(int channel, int number, int value, int kind, bool isNrpn,
                                                  bool wideValue)
{
    // While a learn is armed, touching a control must not move what it already plays.
    if (learning.load()) return false;
    // Pending changes are published before the reader is taken, so that this event can already see
    // them. If the lock is busy, the event uses the current table.
    if (dirty.load())
    {
        std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
        if (guard.owns_lock()) publishLocked(0);
    }
    const int eventKind = kind;
    const int learnKind = kind == kLearnNoteOff ? kLearnNote : kind;
    bool matched = false;
    // Holds this copy until the method returns, which keeps the capture pointers below valid.
    LearnSnapshot<PlayedTable>::Reader table(*played);
    for (int i = 0; i < table->count; ++i)
    {
        const PlayedLearn& p = table->learns[static_cast<size_t>(i)];
        // NRPN 7 and controller 7 share a number, so the flag has to match as well.
        if (p.kind != learnKind || p.nrpn != isNrpn) continue;
        if (p.channel >= 0 && p.channel != channel) continue;
        const bool fourteen = hiResCoarseMin >= 0 && !p.nrpn && p.controller >= hiResCoarseMin && p.controller < 32;
        if (p.controller != number && !(fourteen && p.controller + 32 == number)) continue;
        Runtime& state = runtime[static_cast<size_t>(p.slot)];
        if (!state.enabled.load(std::memory_order_relaxed)) continue;
        matched = true;

        const int hit = matchCapture(*table, p, value);
        const PlayedCapture* cap =
            hit >= 0 ? &table->captures[static_cast<size_t>(p.firstCapture + hit)] : nullptr;
        // 2 is an exact hit, 1 a capture at another value, 0 none. With captures at 0 and 127, a
        // value of 127 gives 2 and 90 gives 1.
        const int r = cap == nullptr ? 0 : (cap->midiValue == value ? 2 : 1);
        // A learn by entry name without a name to play has nothing to set.
        const bool byText = p.choices == kTextCaptureChoices && p.param < kLearnEntryBase;
        if (byText && r == 0) continue;

        if (p.param > kLearnEntryBase)
        {
            // Without captures, a controller triggers the entry only at 127, so a button acts when
            // pressed and not when released.
            const bool acts = (r > 0 && (acceptOutside || r == 2))
                              || (p.captureCount == 0 && eventKind != kLearnNoteOff
                                  && (eventKind != kLearnController || value >= 127));
            if (p.activation)
            {
                // An activation learn switches its partner on at a captured value and off at
                // others.
                if (r > 0 && p.partnerSlot >= 0) runtime[static_cast<size_t>(p.partnerSlot)].enabled.store(r == 2);
            }
            else if (acts)
                owner.triggerEntryLearn(p.param, p.slot, r > 0 ? hit : -1);
            continue;
        }

        const float cur = owner.learnTargetValue(p.param);
        const float flipped = 1.0f - (cur >= 0.5f ? 1.0f : 0.0f);
        float v = -1.0f;
        bool captured = false;
        // A note-on with velocity 0 is a release in MIDI, unless the learn has a capture to match
        // it with.
        if (eventKind == kLearnNoteOff || (eventKind == kLearnNote && value == 0 && r == 0))
        {
            // A toggle flips on the press, so the release must leave it alone.
            if (p.toggled) continue;
            v = p.inverted ? 1.0f : 0.0f;
        }
        else if (eventKind == kLearnNote)
        {
            if (r > 0)
            {
                v = cap->paramValue;
                captured = true;
            }
            else
                v = p.toggled ? flipped : (p.inverted ? 0.0f : 1.0f);
        }
        else if (eventKind == kLearnController)
        {
            if (p.toggled)
            {
                // Only the upper half flips, so a button that sends 127 and then 0 flips once.
                if (value < 64) continue;
                v = flipped;
            }
            else if (p.endless)
            {
                // The direction comes from the change since the last value. An equal value keeps
                // the old direction, so an encoder resting at 127 goes on stepping up, for example
                // from 0.500 to 0.505.
                const int last = state.endlessLastValue.load(std::memory_order_relaxed);
                int direction = state.endlessDirection.load(std::memory_order_relaxed);
                if (value > last) direction = 1;
                if (value < last) direction = -1;
                state.endlessDirection.store(direction, std::memory_order_relaxed);
                state.endlessLastValue.store(value, std::memory_order_relaxed);
                v = std::clamp(cur + static_cast<float>(direction) * 0.005f, 0.0f, 1.0f);
            }
            else if (r > 0)
            {
                if (p.activation)
                {
                    if (p.partnerSlot >= 0) runtime[static_cast<size_t>(p.partnerSlot)].enabled.store(r == 2);
                    continue;
                }
                if (!acceptOutside && r != 2) continue;
                v = cap->paramValue;
                captured = true;
            }
            else if (p.rangeEnabled && p.rangeMax > p.rangeMin)
            {
                // With a range of 20 to 100, a value of 40 gives 0.25, or 0.75 inverted. 110 is
                // ignored, or counts as 100 where outside values are accepted.
                if (!acceptOutside && !p.activation && (value < p.rangeMin || value > p.rangeMax)) continue;
                const int clamped = std::clamp(value, p.rangeMin, p.rangeMax);
                v = std::clamp(static_cast<float>(clamped - p.rangeMin) / static_cast<float>(p.rangeMax - p.rangeMin),
                               0.0f, 1.0f);
                if (p.inverted) v = 1.0f - v;
            }
            else
            {
                // 14-bit pairs and NRPN data with its 38 carry 0..16383; plain controllers 0..127.
                if (fourteen || (p.nrpn && wideValue))
                    v = static_cast<float>(value) / 16383.0f;
                else if (value == 63 || value == 64)
                    v = 0.5f;
                else
                    v = static_cast<float>(value) / 127.0f;
                v = std::clamp(v, 0.0f, 1.0f);
                if (p.inverted) v = 1.0f - v;
            }
        }
        else if (eventKind == kLearnProgramChange)
            v = 1.0f;
        else
            return false;

        MidiLearnAction action;
        action.param = p.param;
        // The event's own kind, so a release arrives as a note-off although it was matched as a
        // note.
        action.kind = eventKind;
        action.anyChannel = p.channel < 0;
        action.flex = p.flex;
        action.choices = p.choices;
        // Only a captured value carries the name: toggles, note-offs and endless moves have none.
        if (byText && !captured) continue;
        if (byText) action.text = cap->text;
        owner.applyLearn(action, v);
    }
    return matched;
}
