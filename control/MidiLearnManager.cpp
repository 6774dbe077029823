/*
 * Keeps the table of learns that tie MIDI controls and host automation ids to parameters and
 * entries, and publishes a compact copy for readers that do not take the lock. An edit changes
 * records under the recursive lock, sorts them when targets changed, then calls changedLocked,
 * which publishes and notifies the listeners. Sorting moves records, so an index holds only until
 * the next sort, while a record's slot stays with it and leads to its runtime state. Interactive
 * learning is split in two: beginLearn reserves a record, and assignLearnTarget gives it a target,
 * finishing the learn if a control is already bound.
 */
#include "control/MidiLearnManager.h"

#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

MidiLearnManager::MidiLearnManager(MidiLearnOwner& o)
    : owner(o), runtime(new Runtime[kMaxPlayedLearns]),
      played(std::make_unique_for_overwrite<LearnSnapshot<PlayedTable>>())
{
    // The played tables are left unwritten (megabytes a fresh instance would otherwise touch): publishing
    // sets both tables' counts and host map, and readers look only below the counts.
    std::lock_guard<std::recursive_mutex> guard(lock);
    publishLocked(-1);
    publishLocked(-1);
}

MidiLearnManager::~MidiLearnManager() = default;

//==============================================================================
MidiParamCtrlTableEntry& MidiLearnManager::newRecordLocked()
{
    for (MidiParamCtrlTableEntry& r : records)
        if (!r.isComplete())
        {
            r.clear();
            // The slot may have served an earlier learn; without this reset a learn that had been
            // disabled would hand its disabled state to the new one.
            resetRuntime(r);
            return r;
        }
    MidiParamCtrlTableEntry& r = records.emplace_back();
    // Slots are handed out in rising order, and runtimeUsed never goes down here. Once
    // kMaxPlayedLearns are taken the record gets -1, and publishLocked leaves such a record out.
    r.slot = runtimeUsed < kMaxPlayedLearns ? runtimeUsed++ : -1;
    resetRuntime(r);
    return r;
}

void MidiLearnManager::resetRuntime(const MidiParamCtrlTableEntry& record)
{
    if (record.slot < 0) return;
    runtime[record.slot].enabled.store(true);
    runtime[record.slot].endlessDirection.store(1);
    runtime[record.slot].endlessLastValue.store(64);
}

// A record without a slot has no stored flag and counts as enabled; setEnabled does nothing for
// it.
bool MidiLearnManager::isEnabled(const MidiParamCtrlTableEntry& record) const
{
    return record.slot < 0 || runtime[record.slot].enabled.load();
}

void MidiLearnManager::setEnabled(const MidiParamCtrlTableEntry& record, bool on)
{
    if (record.slot >= 0) runtime[record.slot].enabled.store(on);
}

// Finds a record again after a sort. Pass a slot of 0 or more: records beyond the runtime limit
// all share -1.
int MidiLearnManager::indexOfSlotLocked(int slot) const
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].slot == slot) return static_cast<int>(i);
    return -1;
}

// Binds a control without touching the target, inversion or range, but drops toggling. Nothing is
// published here, so the caller has to do that.
void MidiLearnManager::bindControl(MidiParamCtrlTableEntry& r, int controller, int channel, int kind, bool isNrpn)
{
    r.nrpn = isNrpn;
    r.controller = controller;
    r.channel = channel;
    r.kind = kind;
    r.toggled = false;
}

// Orders by parameter, with free records (negative param) at the end: params 7, -1, 3 become 3, 7,
// -1. The sort is stable, so learns of one parameter keep their relative order, which
// activationPartnerLocked and the searches for the n-th learn depend on.
void MidiLearnManager::sortLocked()
{
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        if ((a.param < 0) != (b.param < 0)) return b.param < 0;
        return a.param < b.param;
    });
}

void MidiLearnManager::applyPendingRangeOffLocked()
{
    // The exchange takes the request and clears it in one step, so a request is applied once. It
    // runs at the start of each publish, so the table written next already holds the full range of
    // 0 to 127.
    const int index = rangeOffPending.exchange(-1);
    if (index < 0 || index >= static_cast<int>(records.size())) return;
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    r.rangeEnabled = false;
    r.rangeMin = 0;
    r.rangeMax = 127;
}

// Copies the playable records into the table that beginWrite hands out. If there is none, the
// dirty flag records that the edit is still unpublished and false is returned. Rows follow the
// order of records, so "first learn" means the same to readers of the table as it does here.
bool MidiLearnManager::publishLocked(int spins)
{
    applyPendingRangeOffLocked();
    PlayedTable* table = played->beginWrite(spins);
    if (table == nullptr)
    {
        dirty.store(true);
        return false;
    }
    table->count = 0;
    table->captureCount = 0;
    // Ids without a learn must read as -1, because getParamForHostAutomationId returns this
    // array's content directly.
    table->hostParams.fill(-1);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const MidiParamCtrlTableEntry& r = records[i];
        // Skipped records leave no gap in the table, so a row number there is not an index into
        // records. Code that has to get from a row to its record uses the slot.
        if (!r.isComplete() || r.slot < 0 || table->count >= kMaxPlayedLearns) continue;
        PlayedLearn& p = table->learns[static_cast<size_t>(table->count++)];
        p.param = r.param;
        p.kind = r.kind;
        p.controller = r.controller;
        p.channel = r.channel;
        p.choices = r.choices;
        p.rangeMin = r.rangeMin;
        p.rangeMax = r.rangeMax;
        p.slot = r.slot;
        p.inverted = r.inverted;
        p.toggled = r.toggled;
        p.nrpn = r.nrpn;
        p.rangeEnabled = r.rangeEnabled;
        p.endless = r.endless;
        p.activation = r.activation != 0;
        p.flex = r.flex;
        // The partner is stored by slot and not by index, since table rows and records are
        // numbered differently and records move when sorted.
        const int partner = activationPartnerLocked(static_cast<int>(i));
        p.partnerSlot = partner >= 0 ? records[static_cast<size_t>(partner)].slot : -1;
        // The captures of all learns share one array, and each learn marks its stretch. Two learns
        // with 3 and 2 captures get firstCapture 0 and 3, with captureCount 3 and 2.
        p.firstCapture = table->captureCount;
        p.captureCount = 0;
        for (const MidiLearnCapture& c : r.captures)
        {
            // When the shared array is full, further captures stay in the record but are not
            // played.
            if (table->captureCount >= kMaxPlayedCaptures) break;
            PlayedCapture& pc = table->captures[static_cast<size_t>(table->captureCount++)];
            pc.midiValue = c.midiValue;
            pc.paramValue = c.paramValue;
            pc.text[0] = 0;
            const int textLength = c.text.getLength();
            if (r.choices == kTextCaptureChoices && !r.isEntryTarget())
            {
                // A name that does not fit is never played cut short (a learn refuses it; a document may hold
                // one).
                pc.usable = textLength > 0 && textLength < kMaxLearnTextBytes;
                // The extra byte copies the terminating zero. The length check above keeps the
                // total within kMaxLearnTextBytes.
                if (pc.usable) std::memcpy(pc.text, c.text.getText(), static_cast<size_t>(textLength) + 1);
            }
            else if (r.choices == kTextCaptureChoices)
                pc.usable = textLength > 0;
            else if (r.isEntryTarget())
                pc.usable = true;
            else
                pc.usable = c.paramValue >= 0.0f;
            // Unusable captures are counted too, so a capture's position in the table equals its
            // position in the record. getTriggeredEntry relies on this when it looks up a capture
            // by number.
            ++p.captureCount;
        }
        // If two learns hold the same id, the one later in records wins.
        if (r.kind == kLearnHostAutomation && r.controller < kHostAutomationIds)
            table->hostParams[static_cast<size_t>(r.controller)] = r.param;
    }
    played->publish();
    dirty.store(false);
    return true;
}

// Publishes first and then calls the listeners with the lock still held. The lock is recursive, so
// a listener may call back into the manager on the same thread, but it should return quickly. Null
// places belong to removed listeners.
void MidiLearnManager::changedLocked(int param, const MidiParamCtrlTableEntry* record, int flag)
{
    publishLocked(-1);
    for (MidiLearnAssignmentListener* l : listeners)
        if (l != nullptr) l->learnAssignmentChanged(param, record, *this, flag);
}

// Returns the listener's position, which stays valid because removal leaves a null place instead
// of shifting the others; such places are filled again first. Duplicates are not checked: a
// listener added twice is called twice.
int MidiLearnManager::addListener(MidiLearnAssignmentListener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listeners[i] == nullptr)
        {
            listeners[i] = listener;
            return static_cast<int>(i);
        }
    listeners.push_back(listener);
    return static_cast<int>(listeners.size()) - 1;
}

// Nulls each place that holds the listener. As no element moves, a listener can remove itself
// while changedLocked is looping over the list.
void MidiLearnManager::removeListener(MidiLearnAssignmentListener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& l : listeners)
        if (l == listener) l = nullptr;
}

//==============================================================================
int MidiLearnManager::findLearnLocked(int param, int channel, int controller, int kind, int n)
{
    if (kind == kLearnNoteOff) kind = kLearnNote;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const MidiParamCtrlTableEntry& r = records[i];
        if (param >= 0 && r.param != param) continue;
        if (channel >= 0 && r.channel != channel) continue;
        if (controller >= 0 ? r.controller != controller : r.controller < 0) continue;
        if (kind != -1 && r.kind != kind) continue;
        if (n-- == 0) return static_cast<int>(i);
    }
    return -1;
}

// The partner is the parameter's first learn or, for that first learn itself, the second. With
// learns of one parameter at 4, 5 and 6, index 4 gives 5, while 5 and 6 both give 4. A learn
// without activation, or alone on its parameter, gives -1.
int MidiLearnManager::activationPartnerLocked(int index)
{
    const MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    if (r.activation == 0 || r.param < 0) return -1;
    const int first = findLearnLocked(r.param, -1, -1, -1, 0);
    if (first != index) return first;
    return findLearnLocked(r.param, -1, -1, -1, 1);
}

// Entry targets lie outside the parameter range and are decoded first: a multi is accepted as it
// is, a part must be 0 to 7 with a layer below 4, where a negative layer is allowed. Any other id
// must be below targetCount.
bool MidiLearnManager::validTarget(int param, int targetCount)
{
    int isMulti = 0, part = -1, layer = -1;
    if (decodeEntryTarget(param, isMulti, part, layer))
        return isMulti != 0 || (part >= 0 && part < 8 && (layer < 0 || layer < 4));
    return param >= 0 && param < targetCount;
}

// Controllers go up to 16383 to leave room for 14-bit NRPN numbers, while notes and program
// changes are 7-bit. Negative channels down to -100 are accepted besides 0 to 15.
bool MidiLearnManager::validControl(int kind, int controller, int channel)
{
    if (channel < -100 || channel > 15) return false;
    switch (kind)
    {
    case kLearnHostAutomation: return controller >= 0 && controller < kHostAutomationIds;
    case kLearnController: return controller >= 0 && controller < 16384;
    case kLearnNote:
    case kLearnNoteOff:
    case kLearnProgramChange: return controller >= 0 && controller < 128;
    default: return false;
    }
}

int MidiLearnManager::addLearn(int param, int kind, int controller, int channel, bool inverted, bool toggled,
                               bool nrpn, const LearnEntry* entry, int choices)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return addLearnLocked(param, kind, controller, channel, inverted, toggled, nrpn, entry, choices);
}

// Returns the new learn's index after sorting, or -1 if it was refused. A parameter takes one host
// automation learn at most. Learning the same control, channel and kind twice is refused for an
// ordinary parameter, whereas on an entry target the new learn replaces the old one unless
// keepSameControl is set.
int MidiLearnManager::addLearnLocked(int param, int kind, int controller, int channel, bool inverted,
                                     bool toggled, bool nrpn, const LearnEntry* entry, int choices,
                                     bool keepSameControl)
{
    if (kind == kLearnNoteOff) kind = kLearnNote;
    if (!validTarget(param, owner.learnTargetCount()) || !validControl(kind, controller, channel)) return -1;
    const bool entryTarget = param > kLearnEntryBase;
    for (MidiParamCtrlTableEntry& r : records)
    {
        if (!r.isComplete() || r.param != param) continue;
        const bool same = r.controller == controller && r.channel == channel && r.kind == kind;
        if (kind == kLearnHostAutomation && r.kind == kLearnHostAutomation) return -1;
        if (!same) continue;
        if (!entryTarget) return -1;
        // Clearing before newRecordLocked runs lets the new learn take over a freed record instead
        // of growing the list.
        if (!keepSameControl) r.clear();
    }
    MidiParamCtrlTableEntry& r = newRecordLocked();
    // Without a slot the learn could never be published, so it is given up here and not kept as a
    // learn that does nothing.
    if (r.slot < 0)
    {
        logMessage("MIDI learn table full: learn of %d dropped", param);
        r.clear();
        return -1;
    }
    r.param = param;
    r.kind = kind;
    r.controller = controller;
    r.channel = channel;
    r.inverted = inverted;
    r.toggled = toggled;
    r.nrpn = nrpn;
    r.choices = choices;
    if (entry != nullptr) r.entry = *entry;
    if (kind == kLearnHostAutomation) r.showsNumbers = showsNumbers(param);
    // After the sort r may refer to a different record, so the slot is saved to find the new learn
    // again.
    const int slot = r.slot;
    sortLocked();
    changedLocked(param, nullptr, 0);
    return indexOfSlotLocked(slot);
}

// Reserves a record whose target and control are still to come. Learning is switched on only if
// the record got a slot, so a full table never starts a learn that could not be played.
void MidiLearnManager::beginLearn(bool inverted, int kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    MidiParamCtrlTableEntry& r = newRecordLocked();
    r.inverted = inverted;
    wantedKind = kind;
    learning.store(r.slot >= 0);
}

// Does one of two jobs. In unlearn mode 1 or 3 it clears the learns of param and leaves that mode.
// Otherwise it gives param to the waiting record: with a control already bound the learn is
// finished, sorted and published; without one, the index of the still waiting record is returned.
// It returns -1 if no learn is running or param is negative.
int MidiLearnManager::assignLearnTarget(int param, const LearnEntry* entry, int choices)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int mode = unlearnMode.load();
    if (mode == 1 || mode == 3)
    {
        cancelCapture();
        int last = -1;
        if (param >= 0)
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].param == param)
                {
                    records[i].clear();
                    // This index is from before the sort below. It tells the caller that something
                    // was cleared, not where that record is now.
                    last = static_cast<int>(i);
                }
        // The mode serves one call: it ends even if param is negative or had no learns.
        unlearnMode.store(0);
        sortLocked();
        changedLocked(-1, nullptr, 0);
        owner.learnsChanged();
        return last;
    }
    if (!learning.load() || param < 0) return -1;
    int index = -1;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].param < 0)
        {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0) return -1;
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    r.param = param;
    r.choices = choices;
    if (r.controller < 0 && wantedKind == kLearnHostAutomation)
    {
        // A host automation learn takes the first free slot when its parameter is chosen.
        r.param = -1;
        const int id = firstFreeHostAutomationId();
        r.param = param;
        // With every host automation id in use the learn cannot be completed, so the record is
        // freed and learning ends.
        if (id < 0)
        {
            r.clear();
            learning.store(false);
            return -1;
        }
        r.kind = kLearnHostAutomation;
        r.controller = id;
        r.channel = -1;
    }
    // No control has arrived yet. The record keeps its target and learning stays on, so the
    // control can still be added later.
    if (r.controller < 0)
    {
        if (entry != nullptr) r.entry = *entry;
        return index;
    }
    learning.store(false);
    captureIndex.store(-1);
    const bool entryTarget = param > kLearnEntryBase;
    // Applies the same duplicate rules as addLearnLocked: the existing learn wins on a parameter,
    // the new one on an entry target. The new record is cleared only after the loop, because the
    // comparisons still need its control.
    bool dropNew = false;
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (static_cast<int>(i) == index) continue;
        MidiParamCtrlTableEntry& o = records[i];
        if (!o.isComplete() || o.param != param) continue;
        if (o.kind == kLearnHostAutomation && r.kind == kLearnHostAutomation)
            dropNew = true;
        else if (o.controller == r.controller && o.channel == r.channel && o.kind == r.kind)
        {
            if (entryTarget)
                o.clear();
            else
                dropNew = true;
        }
    }
    if (dropNew) r.clear();
    if (r.kind == kLearnHostAutomation && !dropNew) r.showsNumbers = showsNumbers(param);
    const int slot = r.slot;
    sortLocked();
    changedLocked(param, nullptr, 0);
    owner.learnsChanged();
    return indexOfSlotLocked(slot);
}

// Ids are ignored unless a learn is running or unlearn mode 1 or 3 is set, so callers can pass
// them on without checking first.
void MidiLearnManager::learnParameter(int id)
{
    if (!learning.load() && unlearnMode.load() != 1 && unlearnMode.load() != 3) return;
    assignLearnTarget(id, nullptr, 0);
}

// Modes outside 0 to 3 are pulled to the nearest end: 9 is stored as 3.
void MidiLearnManager::setUnlearnMode(int mode)
{
    unlearnMode.store(std::clamp(mode, 0, 3));
}

// Starts a learn that collects single controller values for a target, by name if text is given,
// else by the target's present value. It uses beginLearn and assignLearnTarget to get a record,
// then removes the record's control so that it is caught afresh. Names are checked before anything
// changes, so a refusal leaves a running learn untouched.
bool MidiLearnManager::startCaptureLearn(int param, const char* text, int mode, const LearnEntry* entry)
{
    const bool byText = text != nullptr && text[0] != 0;
    if (byText && param >= 0 && param < kLearnEntryBase)
    {
        // The audio thread plays the name from a fixed buffer, and only to targets that choose by name without
        // reading files.
        const char* refusal = nullptr;
        if (std::strlen(text) >= static_cast<size_t>(kMaxLearnTextBytes))
            refusal = "Unable to capture-learn this entry: its name is too long.";
        else if (!owner.acceptsLearnText(param))
            refusal = "Unable to capture-learn this control: its entries cannot be chosen by a MIDI control.";
        if (refusal != nullptr)
        {
            owner.learnRefused(refusal);
            return false;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A capture that joins a learn already on its control must not make that learn's list grow later, on the
    // audio thread.
    for (MidiParamCtrlTableEntry& o : records)
        if (o.param == param && o.isComplete()) o.captures.reserve(1000);
    beginLearn(false, kLearnController);
    cancelCapture();
    const int index = assignLearnTarget(param, nullptr, 0);
    if (index < 0) return false;
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    r.controller = -1;
    // Any mode but 0 turns activation on, and mode 2 also inverts: mode 1 gives activation 1
    // without inversion, mode 2 gives activation 1 with it.
    r.activation = mode != 0 ? 1 : 0;
    r.kind = kLearnController;
    r.toggled = false;
    r.inverted = mode == 2;
    r.choices = byText ? kTextCaptureChoices : 0;
    // Room for every capture the window can take, so capturing never grows the list.
    r.captures.reserve(1000);
    // Entry targets have no value to read, so -1 stands for none.
    const float current = param > kLearnEntryBase ? -1.0f : owner.learnTargetValue(param);
    // The first capture knows its parameter value but not its controller value, so midiValue
    // starts at -1.
    r.addCapture(-1, current, text, 0, 255, entry);
    // The index is stored only after the record and its capture list are ready, because other
    // threads can read it.
    captureIndex.store(index);
    wantedKind = kLearnController;
    learning.store(true);
    return true;
}

// Starts a learn that finds a controller's range from the values it sends. cancelCapture has to
// come before the training fields are set, since it resets trainingIndex.
void MidiLearnManager::startRangeTrainingLearn(int param, int choices, bool inverted, int flex)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    beginLearn(inverted, kLearnController);
    cancelCapture();
    const int index = assignLearnTarget(param, nullptr, choices);
    if (index < 0) return;
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    r.clear();
    r.flex = flex;
    r.param = param;
    r.choices = choices;
    r.kind = kLearnController;
    r.inverted = inverted;
    trainingParam.store(param);
    trainingIndex.store(index);
    // The limits start crossed, the minimum at the 14-bit top and the maximum at 0, so that the
    // first value can replace both. Values 30 and 90 would then leave a range of 30 to 90.
    trainingMin = 16383;
    trainingMax = 0;
    wantedKind = kLearnController;
    learning.store(true);
}

// Drops the capture window, the held capture and the training, but leaves the learning flag and
// the reserved record alone. Callers that want learning to end clear the flag themselves, as
// removeCapture does.
void MidiLearnManager::cancelCapture()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    windowOpen = false;
    captureIndex.store(-1);
    captureSlot = -1;
    trainingIndex.store(-1);
    heldCapture.reset();
}

// The two flags narrow each other: with both set, only host automation learns on entry targets go,
// and with neither set every learn does.
void MidiLearnManager::clearLearns(bool hostAutomationOnly, bool entryLearnsOnly)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (MidiParamCtrlTableEntry& r : records)
    {
        if (hostAutomationOnly && r.kind != kLearnHostAutomation) continue;
        if (entryLearnsOnly && !r.isEntryTarget()) continue;
        r.clear();
    }
    sortLocked();
    changedLocked(-1, nullptr, 0);
}

// For an entry target with a given entry, one match at most is removed: a record's own entry is
// tried first, and a single capture only if no record matched. In any other case all learns of
// param go. Listeners get flag 1 here and in removeCaptureLearns, while other edits send 0.
void MidiLearnManager::removeLearnsForParam(int param, const LearnEntry* entry)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (param > kLearnEntryBase && entry != nullptr)
    {
        bool done = false;
        for (MidiParamCtrlTableEntry& r : records)
            if (!done && r.param == param && r.entry && *r.entry == *entry)
            {
                r.clear();
                done = true;
            }
        for (MidiParamCtrlTableEntry& r : records)
            for (size_t c = 0; !done && c < r.captures.size(); ++c)
                if (r.param == param && r.captures[c].entry && *r.captures[c].entry == *entry)
                {
                    r.captures.erase(r.captures.begin() + static_cast<long>(c));
                    done = true;
                }
    }
    else
        for (MidiParamCtrlTableEntry& r : records)
            if (r.param == param) r.clear();
    sortLocked();
    changedLocked(param, nullptr, 1);
    owner.learnsChanged();
}

// Clears up to maxCount learns with captures, in table order, and returns how many went. If none
// matched, nothing is published and nobody is notified.
int MidiLearnManager::removeCaptureLearns(int param, int maxCount)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    int removed = 0;
    for (MidiParamCtrlTableEntry& r : records)
        if (removed < maxCount && r.isComplete() && r.param == param && !r.captures.empty())
        {
            r.clear();
            ++removed;
        }
    if (removed == 0) return 0;
    sortLocked();
    changedLocked(param, nullptr, 1);
    owner.learnsChanged();
    return removed;
}

void MidiLearnManager::resetLearnsInRange(int firstId, int lastId)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (MidiParamCtrlTableEntry& r : records)
        if (r.param >= firstId && r.param <= lastId) r.clear();
    sortLocked();
    changedLocked(-1, nullptr, 0);
}

// A negative param sets the flag on every record.
void MidiLearnManager::setToggled(bool on, int param)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (MidiParamCtrlTableEntry& r : records)
        if (param < 0 || r.param == param) r.toggled = on;
    changedLocked(param, nullptr, 0);
}

int MidiLearnManager::setChannelOfLearns(int firstId, int lastId, int channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    int changed = 0;
    for (MidiParamCtrlTableEntry& r : records)
        if (r.isComplete() && r.param >= firstId && r.param <= lastId && r.channel != channel)
        {
            r.channel = channel;
            ++changed;
        }
    if (changed > 0) changedLocked(-1, nullptr, 0);
    return changed;
}

// The first matching learn decides and the others follow it, so mixed states become uniform: with
// the first endless and the second not, both end up off and 0 is returned. Without a controller
// learn on param the result is -1.
int MidiLearnManager::toggleEndless(int param)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    int flag = -1;
    for (MidiParamCtrlTableEntry& r : records)
        if (r.param == param && r.kind == kLearnController && r.controller >= 0)
        {
            if (flag < 0) flag = r.endless ? 0 : 1;
            r.endless = flag != 0;
        }
    if (flag >= 0) changedLocked(param, nullptr, 0);
    return flag;
}

// Returns the lowest id that no learn with a target holds, so ids of removed learns are given out
// again, or -1 if all are taken.
int MidiLearnManager::firstFreeHostAutomationId()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    std::array<bool, kHostAutomationIds> used{};
    for (const MidiParamCtrlTableEntry& r : records)
        if (r.kind == kLearnHostAutomation && r.param >= 0 && r.controller >= 0 && r.controller < kHostAutomationIds)
            used[static_cast<size_t>(r.controller)] = true;
    for (int i = 0; i < kHostAutomationIds; ++i)
        if (!used[static_cast<size_t>(i)]) return i;
    return -1;
}

// Copies the channel 0 learns of one id range to the following parts, each on the channel of its
// part. With a stride of 1000, a learn on id 5 is copied to 1005 on channel 1, 2005 on channel 2
// and so on.
void MidiLearnManager::copyLearnsToParts(int firstId, int lastId, int stride, int parts)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Works from a copy, because addCopyLocked sorts records and may grow it, which would break a
    // loop over the list itself.
    const std::vector<MidiParamCtrlTableEntry> sources = records;
    for (const MidiParamCtrlTableEntry& s : sources)
    {
        if (s.channel != 0 || s.param < firstId || s.param > lastId || s.controller < 0) continue;
        for (int j = 1; j < parts; ++j)
        {
            const int target = s.param + j * stride;
            // An equal learn from an earlier copy is freed first; otherwise addLearnLocked would
            // refuse the new one as a duplicate.
            for (MidiParamCtrlTableEntry& r : records)
                if (r.param == target && r.channel == j && r.controller == s.controller
                    && r.inverted == s.inverted && r.kind == s.kind)
                {
                    r.param = -1;
                    r.controller = -1;
                }
            addCopyLocked(s, target, j);
        }
    }
    // Needed although addLearnLocked has already published: addCopyLocked fills in the captures,
    // range and other fields only after that.
    changedLocked(-1, nullptr, 0);
}

int MidiLearnManager::addLearnCopy(const MidiParamCtrlTableEntry& learn, int param)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int index = addCopyLocked(learn, param, learn.channel);
    if (index >= 0)
    {
        changedLocked(param, nullptr, 0);
        owner.learnsChanged();
    }
    return index;
}

// Adds the learn through addLearnLocked and then overwrites the new record with the full source.
// The learn passed in must not be an element of records, as the sort or growth in between would
// change what it refers to. Callers have to publish again for the copied fields to reach the
// readers.
int MidiLearnManager::addCopyLocked(const MidiParamCtrlTableEntry& learn, int param, int channel)
{
    // Entry learns with captured values share a control, each with its own list: a copy keeps them apart,
    // and replaces only a learn that captured the same values.
    const auto sameCapture = [](const MidiLearnCapture& a, const MidiLearnCapture& b)
    {
        return a.midiValue == b.midiValue && a.paramValue == b.paramValue && a.text.compare(b.text) == 0
               && a.entry == b.entry;
    };
    // The comparison checks length as well as content, so a learn with a longer or shorter capture
    // list is never replaced.
    if (!learn.captures.empty())
        for (MidiParamCtrlTableEntry& r : records)
            if (r.isComplete() && r.param == param && r.controller == learn.controller && r.channel == channel
                && r.kind == learn.kind
                && std::equal(r.captures.begin(), r.captures.end(), learn.captures.begin(), learn.captures.end(),
                              sameCapture))
                r.clear();
    const int index = addLearnLocked(param, learn.kind, learn.controller, channel, learn.inverted, learn.toggled,
                                     learn.nrpn, learn.entry ? &*learn.entry : nullptr, learn.choices,
                                     !learn.captures.empty());
    if (index < 0) return -1;
    // The record keeps its own runtime slot; everything else, captures included, comes from the learn.
    MidiParamCtrlTableEntry& r = records[static_cast<size_t>(index)];
    // The assignment copies the source's slot too. Were it kept, both learns would share one
    // enabled flag and one endless state.
    const int slot = r.slot;
    r = learn;
    r.slot = slot;
    r.param = param;
    r.channel = channel;
    return index;
}

// Returns the controller number of the parameter's n-th learn, not its index, or -1 if there is
// none. The record itself is copied to out if given.
int MidiLearnManager::getLearnOfParam(int n, int param, MidiParamCtrlTableEntry* out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int i = findLearnLocked(param, -1, -1, -1, n);
    if (i < 0) return -1;
    if (out != nullptr) *out = records[static_cast<size_t>(i)];
    return records[static_cast<size_t>(i)].controller;
}

// Here i counts complete records only, so it is neither an index into records nor bounded by
// recordCount, which includes free ones. On false, out is left unchanged.
bool MidiLearnManager::getLearnAt(int i, MidiParamCtrlTableEntry& out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const MidiParamCtrlTableEntry& r : records)
        if (r.isComplete() && i-- == 0)
        {
            out = r;
            return true;
        }
    return false;
}

int MidiLearnManager::recordCount()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(records.size());
}

void MidiLearnManager::describeLearn(int i, XjString& out, bool shortForm)
{
    out = "";
    std::lock_guard<std::recursive_mutex> guard(lock);
    MidiParamCtrlTableEntry r;
    if (getLearnAt(i, r)) r.describe(out, shortForm, hiResCoarseMin, isEnabled(r));
}

// Decides whether a parameter reads as a number by asking the owner for its text at 21 positions
// from 0 to 1. A text of digits alone, such as "64", settles it as true. One with two separate
// numbers, or with no digits and no leading "OFF", such as "Saw", settles it as false. Texts such
// as "OFF" or "64 Hz" decide nothing, and if no position decides the answer is true.
bool MidiLearnManager::showsNumbers(int param)
{
    for (int step = 0; step <= 20; ++step)
    {
        XjString text("");
        owner.learnTargetText(param, static_cast<float>(step) * 0.05f, text);
        const char* t = text.getText();
        bool digitsOnly = t[0] != 0;
        int runs = 0;
        bool inRun = false;
        for (const char* c = t; *c != 0; ++c)
        {
            const bool digit = std::isdigit(static_cast<unsigned char>(*c)) != 0;
            if (!digit && *c != '.') digitsOnly = false;
            if (digit && !inRun) ++runs;
            inRun = digit;
        }
        if (runs >= 2 || (runs == 0 && text.compareNoCase("OFF") != 0 && strncasecmp(t, "OFF", 3) != 0))
            return false;
        if (digitsOnly) return true;
    }
    return true;
}

//==============================================================================
int MidiLearnManager::getParamForHostAutomationId(int slot)
{
    if (slot < 0 || slot >= kHostAutomationIds) return -1;
    LearnSnapshot<PlayedTable>::Reader table(*played);
    return table->hostParams[static_cast<size_t>(slot)];
}

int MidiLearnManager::getHostAutomationIdForParam(int id)
{
    LearnSnapshot<PlayedTable>::Reader table(*played);
    for (int i = 0; i < table->count; ++i)
    {
        const PlayedLearn& p = table->learns[static_cast<size_t>(i)];
        if (p.kind == kLearnHostAutomation && p.param == id) return p.controller;
    }
    return -1;
}

float MidiLearnManager::choiceToNormalized(int id, float value)
{
    return mapHostValue(id, value, false);
}

float MidiLearnManager::normalizedToChoice(int id, float value)
{
    return mapHostValue(id, value, true);
}

// Converts only for parameters with a host automation learn; for others the value comes back
// unchanged. A temporary record carries the learn's choices, so the conversion is the same as the
// one records use.
float MidiLearnManager::mapHostValue(int id, float value, bool fromHost)
{
    LearnSnapshot<PlayedTable>::Reader table(*played);
    for (int i = 0; i < table->count; ++i)
    {
        const PlayedLearn& p = table->learns[static_cast<size_t>(i)];
        if (p.kind != kLearnHostAutomation || p.param != id) continue;
        MidiParamCtrlTableEntry shape;
        shape.choices = p.choices;
        if (fromHost)
            shape.quantizeToChoices(value);
        else
            shape.choiceToValue(value);
        return value;
    }
    return value;
}

void MidiLearnManager::setParserSettings(bool require, bool after, int coarseMin, bool outside)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    require38 = require;
    sixAfter38 = after;
    // MIDI pairs coarse controllers 0 to 31 with fine ones 32 higher, so a start outside that
    // range is stored as -1: 40 becomes -1.
    hiResCoarseMin = coarseMin >= 0 && coarseMin < 32 ? coarseMin : -1;
    acceptOutside = outside;
}

//==============================================================================
int MidiLearnManager::findLearn(int param, int channel, int controller, int inverted, int kind,
                                const LearnEntry* entry, int n, MidiParamCtrlTableEntry* out)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (kind == kLearnNoteOff) kind = kLearnNote;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const MidiParamCtrlTableEntry& r = records[i];
        if (param >= 0 && r.param != param) continue;
        if (channel >= 0 && r.channel != channel) continue;
        if (inverted >= 0 && r.inverted != (inverted != 0)) continue;
        if (controller >= 0 ? r.controller != controller : r.controller < 0) continue;
        if (kind != -1 && r.kind != kind) continue;
        int counts = 1;
        if (entry != nullptr && r.isEntryTarget())
        {
            counts = r.entry && *r.entry == *entry ? 1 : 0;
            for (size_t c = 0; c < r.captures.size() && c < 999; ++c)
                if (r.captures[c].entry && *r.captures[c].entry == *entry) ++counts;
        }
        if (n < counts)
        {
            if (out != nullptr) *out = r;
            return static_cast<int>(i);
        }
        n -= counts;
    }
    return -1;
}

void MidiLearnManager::remapParams(const std::vector<int>& oldIds, const std::vector<int>& newIds)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    remapParams(idBase, oldIds, newIds);
}

// Moves learns from old to new ids, both offset by base; surplus ids in the longer list are
// ignored. A learn on a new id that is not itself moved is cleared, because that id now belongs to
// another parameter.
void MidiLearnManager::remapParams(int base, const std::vector<int>& oldIds, const std::vector<int>& newIds)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const size_t count = std::min(oldIds.size(), newIds.size());
    // Every record moves by its id before the remap, so a swap of two ids swaps their learns.
    std::vector<int> moved(records.size(), -2);
    for (size_t i = 0; i < count; ++i)
    {
        if (oldIds[i] == newIds[i]) continue;
        const int from = oldIds[i] + base, to = newIds[i] + base;
        for (size_t k = 0; k < records.size(); ++k)
        {
            if (records[k].param == from) moved[k] = to;
            else if (records[k].param == to && moved[k] == -2) moved[k] = -1;
        }
    }
    bool changed = false;
    for (size_t k = 0; k < records.size(); ++k)
    {
        if (moved[k] == -2) continue;
        changed = true;
        if (moved[k] == -1)
            records[k].clear();
        else
            records[k].param = moved[k];
    }
    if (!changed) return;
    sortLocked();
    changedLocked(-1, nullptr, 0);
}

// Gathers the learns of several parameters into one on targetId. The first match in table order
// survives and the others are cleared. With ids 5 and 6 and a learn already on target 9, the learn
// of 5 replaces that of 9 and the learn of 6 is cleared. If no learn matches, the target keeps
// what it had.
void MidiLearnManager::mergeParams(const std::vector<int>& ids, int targetId, int kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (kind == kLearnNoteOff) kind = kLearnNote;
    const int existing = findLearnLocked(targetId, -1, -1, kind, 0);
    bool placed = false;
    for (size_t k = 0; k < records.size(); ++k)
    {
        MidiParamCtrlTableEntry& r = records[k];
        if (static_cast<int>(k) == existing || r.param < 0 || r.param == targetId) continue;
        if (kind != -1 && r.kind != kind) continue;
        if (std::find(ids.begin(), ids.end(), r.param) == ids.end()) continue;
        if (!placed && existing >= 0)
        {
            MidiParamCtrlTableEntry& t = records[static_cast<size_t>(existing)];
            // The target's record keeps its own slot, as two records must not share one. Its
            // runtime state is reset because it belonged to the learn just replaced.
            const int slot = t.slot;
            t = r;
            t.slot = slot;
            t.param = targetId;
            resetRuntime(t);
            r.clear();
        }
        else if (!placed)
            r.param = targetId;
        else
            r.clear();
        placed = true;
    }
    if (!placed) return;
    sortLocked();
    changedLocked(targetId, nullptr, 0);
}

// Removes one captured value, chosen by entry or by a parameter value within 0.001, and returns 0
// on success or 1 if nothing was removed. If several match, the controller value received last
// decides: with captures at 20 and 90 for the same value and 90 received last, the one at 90 goes.
int MidiLearnManager::removeCapture(int param, bool byEntry, const LearnEntry* entry, float paramValue)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto matches = [&](const MidiLearnCapture& c) {
        if (byEntry) return entry != nullptr && c.entry && *c.entry == *entry;
        return std::abs(c.paramValue - paramValue) <= 0.001f;
    };
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t k = 0; k < records.size(); ++k)
        if (records[k].param == param)
            for (size_t c = 0; c < records[k].captures.size(); ++c)
                if (matches(records[k].captures[c])) found.emplace_back(k, c);
    if (found.size() > 1)
    {
        const int last = lastReceivedValue.load(std::memory_order_relaxed);
        auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) {
            return records[f.first].captures[f.second].midiValue == last;
        });
        if (it == found.end()) return 1;
        found = {*it};
    }
    if (found.empty()) return 1;
    MidiParamCtrlTableEntry& r = records[found[0].first];
    r.captures.erase(r.captures.begin() + static_cast<long>(found[0].second));
    learning.store(false);
    cancelCapture();
    r.sortCaptures();
    changedLocked(param, nullptr, 0);
    return 0;
}

// Returns value and pane, or 255 and 0 for no link; a pane of 0 marks a link as unset. A capture
// whose controller value equals captureValue ends the search. Otherwise the last link found is
// used, and within one record links of captures take precedence over the record's own.
std::pair<int, int> MidiLearnManager::getGuiLink(const MidiParamCtrlTableEntry& probe, int captureValue)
{
    std::pair<int, int> link{255, 0};
    if (probe.controller < 0 || probe.kind == -1) return link;
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const MidiParamCtrlTableEntry& r : records)
    {
        if (r.controller != probe.controller || r.kind != probe.kind || r.nrpn != probe.nrpn) continue;
        bool fromCapture = false;
        for (const MidiLearnCapture& c : r.captures)
        {
            if (c.guiPane == 0) continue;
            link = {c.guiValue, c.guiPane};
            fromCapture = true;
            if (captureValue >= 0 && c.midiValue == captureValue) return link;
        }
        if (!fromCapture && r.guiPane != 0) link = {r.guiValue, r.guiPane};
    }
    return link;
}

void MidiLearnManager::clearGuiLinks(const MidiParamCtrlTableEntry* probe)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    clearGuiLinksLocked(probe);
    changedLocked(-1, nullptr, 0);
}

// Resets the links of records that match the probe's controller, kind and NRPN flag, on any
// channel; a null probe resets them all. It does not publish.
void MidiLearnManager::clearGuiLinksLocked(const MidiParamCtrlTableEntry* probe)
{
    for (MidiParamCtrlTableEntry& r : records)
    {
        if (probe != nullptr && (r.controller != probe->controller || r.kind != probe->kind || r.nrpn != probe->nrpn))
            continue;
        r.guiValue = 255;
        r.guiPane = 0;
        for (MidiLearnCapture& c : r.captures)
        {
            c.guiValue = 255;
            c.guiPane = 0;
        }
    }
}

bool MidiLearnManager::resetLearnValues(int kind, int channel, int d1, bool fourteenBit)
{
    (void)channel;
    // Only tries the lock, so the calling thread never waits for an edit in progress. False means
    // that nothing was reset.
    std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    // Only fields the audio thread's copy does not hold change: nothing is published, nothing allocates.
    MidiParamCtrlTableEntry probe;
    probe.controller = d1;
    probe.kind = kind == kLearnNoteOff ? kLearnNote : kind;
    probe.nrpn = fourteenBit;
    clearGuiLinksLocked(&probe);
    owner.learnsChanged();
    return true;
}

// Stores the link on the capture that holds exactly this controller value or, without one, on the
// learn itself. Learns on channel -1 accept an event from any channel. Returns the learn's
// controller, or -1 if no learn matches.
int MidiLearnManager::storeGuiLink(const MidiLearnEvent& event, int value, int layer, int page)
{
    const int kind = event.kind == kLearnNoteOff ? kLearnNote : event.kind;
    std::lock_guard<std::recursive_mutex> guard(lock);
    MidiParamCtrlTableEntry* chosen = nullptr;
    MidiLearnCapture* capture = nullptr;
    for (MidiParamCtrlTableEntry& r : records)
    {
        if (!r.isComplete() || r.controller != event.number || r.kind != kind || r.nrpn != event.fourteenBit ||
            (r.channel != event.channel && r.channel != -1))
            continue;
        if (value >= 0)
            for (MidiLearnCapture& c : r.captures)
                if (c.midiValue == value)
                {
                    chosen = &r;
                    capture = &c;
                    break;
                }
        if (capture != nullptr) break;
        // Without a controller value the first learn serves, else the last one.
        if (chosen == nullptr || value >= 0) chosen = &r;
    }
    if (chosen == nullptr) return -1;
    chosen->guiValue = 255;
    chosen->guiPane = 0;
    if (capture != nullptr)
    {
        // Both numbers are cut to one byte, so 300 becomes 44. A page whose low byte is 0 reads
        // back as no link.
        capture->guiValue = layer & 0xFF;
        capture->guiPane = page & 0xFF;
    }
    else
    {
        chosen->guiValue = layer & 0xFF;
        chosen->guiPane = page & 0xFF;
    }
    // Read before the listeners run, since a callback may edit records and leave the pointer
    // dangling.
    const int controller = chosen->controller;
    changedLocked(chosen->param, nullptr, 0);
    return controller;
}

std::pair<int, int> MidiLearnManager::getGuiLink(const MidiLearnEvent& event, int value)
{
    MidiParamCtrlTableEntry probe;
    probe.controller = event.number;
    probe.kind = event.kind == kLearnNoteOff ? kLearnNote : event.kind;
    probe.nrpn = event.fourteenBit;
    return getGuiLink(probe, value);
}

void MidiLearnManager::setChoicesForPartParam(int part, int localId, int choices)
{
    const int param = owner.learnPartParamId(part, localId);
    if (param < 0) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (MidiParamCtrlTableEntry& r : records)
        if (r.isComplete() && r.param == param) r.choices = choices;
    changedLocked(param, nullptr, 0);
}

// Takes a plain index into records, free ones included, unlike getLearnAt.
int MidiLearnManager::activationPartner(int i)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (i < 0 || i >= static_cast<int>(records.size())) return -1;
    return activationPartnerLocked(i);
}

int MidiLearnManager::firstLearnKind(int param)
{
    LearnSnapshot<PlayedTable>::Reader table(*played);
    for (int i = 0; i < table->count; ++i)
        if (table->learns[static_cast<size_t>(i)].param == param) return table->learns[static_cast<size_t>(i)].kind;
    return -1;
}

// Switches the first published learn of param, or the first of the given kind unless that is -1.
// The flag lives in the runtime state and not in the table, so the change takes effect without
// publishing. The slot is valid as an index because records without one are not published.
void MidiLearnManager::setFirstLearnEnabled(int param, int kind, bool on)
{
    if (kind == kLearnNoteOff) kind = kLearnNote;
    LearnSnapshot<PlayedTable>::Reader table(*played);
    for (int i = 0; i < table->count; ++i)
    {
        const PlayedLearn& p = table->learns[static_cast<size_t>(i)];
        if (p.param != param || (kind != -1 && p.kind != kind)) continue;
        runtime[static_cast<size_t>(p.slot)].enabled.store(on);
        return;
    }
}

// Looks up what a played learn chose, by slot, because records may have been sorted since the
// table was published. The entry of the capture comes before the record's own, which also serves
// if the capture number is out of range. An entry with an empty name gives false and leaves both
// strings untouched.
bool MidiLearnManager::getTriggeredEntry(int slot, int capture, XjString& name, XjString& library)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const int i = indexOfSlotLocked(slot);
    if (i < 0) return false;
    const MidiParamCtrlTableEntry& r = records[static_cast<size_t>(i)];
    const std::optional<LearnEntry>* entry = &r.entry;
    if (capture >= 0 && capture < static_cast<int>(r.captures.size()) && r.captures[static_cast<size_t>(capture)].entry)
        entry = &r.captures[static_cast<size_t>(capture)].entry;
    if (!entry->has_value() || (*entry)->name.getLength() == 0) return false;
    name = (*entry)->name;
    library = (*entry)->library;
    return true;
}
