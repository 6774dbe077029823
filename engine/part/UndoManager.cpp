/*
 * Keeps the undo history as a list of steps, oldest first, with a position that marks how far back
 * the user has gone. Parameter changes may wait in a lock-free ring until a thread other than the
 * audio thread files them; object edits keep snapshot files of the states before and after, which
 * neighbours share. A null position means nothing is undone. Otherwise positionApplied tells
 * whether the record at the position is the next to undo (set) or the next to redo (clear). A new
 * step drops the records after the position.
 */
#include "engine/part/UndoManager.h"

#include "engine/part/XjEngine.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// Each manager takes its own number, which keeps the snapshot names of several managers in one
// process apart.
std::atomic<int> nextInstanceNumber{0};
} // namespace

bool UndoRecord::isSameStep(const UndoRecord& other) const
{
    if (kind != other.kind) return false;
    // Parameter steps merge on the id alone, whatever their part; object edits need the same part,
    // id and object.
    if (kind == kParameterChange) return id == other.id;
    if (kind == kObjectEdit) return part == other.part && id == other.id && object == other.object;
    return false;
}

//==============================================================================
UndoManager::UndoManager() : instanceNumber(nextInstanceNumber.fetch_add(1)) {}

UndoManager::~UndoManager()
{
    clearHistory(-1);
}

// The methods ending in Locked expect the caller to hold the mutex. It is recursive, so a method
// that holds it can call others that take it again.
UndoRecord* UndoManager::recordAtLocked(int i) const
{
    return static_cast<UndoRecord*>(records.get(i));
}

UndoRecord* UndoManager::lastRecordLocked() const
{
    return records.count > 0 ? recordAtLocked(records.count - 1) : nullptr;
}

bool UndoManager::isFileReferencedLocked(const XjString& path) const
{
    for (int i = 0; i < records.count; ++i)
    {
        const UndoRecord* r = recordAtLocked(i);
        if (r->beforeFile.equals(path) || r->afterFile.equals(path)) return true;
    }
    return false;
}

void UndoManager::removeRecordLocked(int i)
{
    UndoRecord* record = recordAtLocked(i);
    if (record == nullptr) return;
    // The record has to leave the list before its files are checked, or it would count as a user
    // of its own snapshots and they would stay on disk.
    records.removeAt(i);
    if (position == record)
    {
        position = nullptr;
        positionApplied = 0;
    }
    // Snapshots are shared between neighbouring steps; delete a file with its last user.
    for (const XjString* file : {&record->beforeFile, &record->afterFile})
        if (file->getLength() > 0 && !isFileReferencedLocked(*file)) std::remove(file->getText());
    delete record;
}

void UndoManager::removeRecordsAfterLocked(int i)
{
    // Runs from the end, so a removal does not shift the indexes still to come.
    for (int k = records.count - 1; k > i; --k)
        removeRecordLocked(k);
}

void UndoManager::trimLocked()
{
    // Runs before a new record is appended, so the list can hold kMaxKeptRecords + 1 records
    // afterwards.
    while (records.count > kMaxKeptRecords)
        removeRecordLocked(0);
}

//==============================================================================
void UndoManager::writeSnapshot(XjEngine* object, XjString& path)
{
    snapshotFileName(path);
    busy.store(1);
    object->writeArchiveFile(path.getText());
    busy.store(0);
}

void UndoManager::completeLastRecord(const char* afterFile)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    UndoRecord* last = lastRecordLocked();
    if (last == nullptr || last->kind != UndoRecord::kObjectEdit || last->part < 0 || last->object == nullptr)
        return;
    // The state after an object edit is captured only when the next step arrives, since the object
    // itself holds it until then. A given afterFile is shared; with null a new snapshot is
    // written.
    XjString previous = last->afterFile;
    if (afterFile != nullptr)
        last->afterFile = afterFile;
    else
        writeSnapshot(last->object, last->afterFile);
    // The record already names its new file here, so the old one is deleted unless another record
    // still uses it.
    if (previous.getLength() > 0 && !previous.equals(last->afterFile) && !isFileReferencedLocked(previous))
        std::remove(previous.getText());
}

void UndoManager::pushParameterRecord(UndoRecord* record, bool merge)
{
    // Takes ownership of the record: it is appended, or deleted after merging into the last step
    // or while recording is suppressed.
    if (record == nullptr) return;
    if (isSuppressed())
    {
        delete record;
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Waiting steps happened earlier, so they go into the list first.
    fileDeferredRecords();
    pushParameterRecordLocked(record, merge);
}

bool UndoManager::deferParameterRecord(int id, int part, float oldValue, float newValue, bool merge)
{
    // False means that the ring is full and the step was not taken. A suppressed step is dropped
    // on purpose and so answers true.
    if (isSuppressed()) return true;
    const uint32_t write = deferredWrite.load(std::memory_order_relaxed);
    // The counters keep running and the unsigned difference is the number of waiting steps, even
    // across the wrap: write 2 and read 4294967294 give 4. The write counter is loaded and stored
    // separately, so only one thread at a time may add steps.
    if (write - deferredRead.load(std::memory_order_acquire) >= kDeferredCapacity) return false;
    deferred[write % kDeferredCapacity] = {id, part, oldValue, newValue, merge};
    // Stored after the slot is filled, with release order, so a reader that sees the new count
    // also sees the whole step.
    deferredWrite.store(write + 1, std::memory_order_release);
    return true;
}

void UndoManager::fileDeferredRecords()
{
    // Filing locks, allocates and may write a snapshot file, so on the audio thread the steps stay
    // in the ring.
    if (isOnAudioThread()) return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint32_t write = deferredWrite.load(std::memory_order_acquire);
    uint32_t read = deferredRead.load(std::memory_order_relaxed);
    for (; read != write; ++read)
    {
        const DeferredStep& step = deferred[read % kDeferredCapacity];
        auto* record = new UndoRecord;
        record->kind = UndoRecord::kParameterChange;
        record->part = step.part;
        record->id = step.id;
        record->oldValue = step.oldValue;
        // The value the change set, not the one the parameter has by the time the step is filed.
        record->newValue = step.newValue;
        pushParameterRecordLocked(record, step.merge);
    }
    // The slots are given back only now, when every step has been copied out and the writer may
    // reuse them.
    deferredRead.store(read, std::memory_order_release);
}

void UndoManager::pushParameterRecordLocked(UndoRecord* record, bool merge)
{
    // A new step ends the redo branch. With steps A, B and C and the position at B, A and B remain
    // if B is applied, and only A if it is not.
    if (position != nullptr)
    {
        const int at = records.indexOf(&position);
        removeRecordsAfterLocked(at);
        if (!positionApplied) removeRecordLocked(at);
    }
    else if (merge)
    {
        // The merged step keeps its first oldValue, so undo returns to the start of the gesture:
        // 0.2 to 0.5 followed by 0.5 to 0.7 becomes 0.2 to 0.7.
        UndoRecord* last = lastRecordLocked();
        if (last != nullptr && last->isSameStep(*record))
        {
            // A filed step knows its new value: the merged step ends there.
            if (record->newValue != -1.0f) last->newValue = record->newValue;
            delete record;
            return;
        }
    }
    trimLocked();
    // Must come before the append, as it works on the last record: an object edit there gets its
    // after state now.
    completeLastRecord(nullptr);
    records.append(&record);
    position = nullptr;
    positionApplied = 0;
}

void UndoManager::recordUndoStep(const char* text, XjEngine* object, int part, int id, bool noMerge,
                                 int extra)
{
    if (isSuppressed() || object == nullptr) return;
    if (part < 0 && !isEffectKindOf(-1)) return;

    auto* record = new UndoRecord;
    record->kind = UndoRecord::kObjectEdit;
    record->text = text != nullptr ? text : "";
    record->part = part;
    record->id = id;
    record->object = object;
    record->extra = extra;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        fileDeferredRecords();
        if (!noMerge)
        {
            if (position != nullptr && !positionApplied)
            {
                if (position->kind == UndoRecord::kObjectEdit && position->part == part &&
                    position->object == object)
                {
                    // The undone edit of this object and its redo branch give way to the new step.
                    // Removing the record also clears position, so the trimming further down is
                    // skipped.
                    const int at = records.indexOf(&position);
                    removeRecordsAfterLocked(at);
                    removeRecordLocked(at);
                }
            }
            else if (position == nullptr)
            {
                const UndoRecord* last = lastRecordLocked();
                if (last != nullptr && last->isSameStep(*record))
                {
                    // The earlier step's beforeFile already holds the state before the whole run
                    // of edits, so a repeat needs no snapshot.
                    delete record;
                    return;
                }
            }
        }
        if (position != nullptr) removeRecordsAfterLocked(records.indexOf(&position));
        trimLocked();

        XjString path;
        // This snapshot becomes the step's beforeFile, so the caller has to record the step before
        // it changes the object.
        writeSnapshot(object, path);
        // The new snapshot is also the state after the previous step, but only when
        // that step edited the same object; another object gets its own snapshot.
        const UndoRecord* last = lastRecordLocked();
        const bool sameObject =
            last != nullptr && last->kind == UndoRecord::kObjectEdit && last->object == object;
        completeLastRecord(sameObject ? path.getText() : nullptr);
        record->beforeFile = path;
        records.append(&record);
        position = nullptr;
        positionApplied = 0;
    }
    object->setModified(1);
}

void UndoManager::clearHistory(int kind)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Parameter steps still waiting go with the parameter steps (the objects whose last step they would
    // complete may be going too).
    if (kind < 0 || kind == UndoRecord::kParameterChange)
        deferredRead.store(deferredWrite.load(std::memory_order_acquire), std::memory_order_release);
    else
        fileDeferredRecords();
    for (int i = records.count - 1; i >= 0; --i)
        if (kind < 0 || recordAtLocked(i)->kind == kind) removeRecordLocked(i);
    // The position is dropped even when only one kind is cleared, so the steps that remain all
    // count as applied. Any suppression ends too, whatever its tag.
    position = nullptr;
    positionApplied = 0;
    suppressed.store(0);
    suppressTag.store(-1);
}

//==============================================================================
UndoRecord* UndoManager::getUndoRecord()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    fileDeferredRecords();
    // With steps A, B and C, no position gives C. A position at B gives B when it is applied and A
    // when it is not.
    if (position == nullptr) return lastRecordLocked();
    if (positionApplied) return position;
    return recordAtLocked(records.indexOf(&position) - 1);
}

UndoRecord* UndoManager::getRedoRecord()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    fileDeferredRecords();
    // The counterpart of getUndoRecord: no position leaves nothing to redo, and a position at B
    // gives C when it is applied and B itself when it is not.
    if (position == nullptr) return nullptr;
    if (positionApplied) return recordAtLocked(records.indexOf(&position) + 1);
    return position;
}

UndoRecord* UndoManager::recordAt(int i)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    fileDeferredRecords();
    return recordAtLocked(i);
}

int UndoManager::getRecordCount()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    fileDeferredRecords();
    return records.count;
}

int UndoManager::indexOfRecord(const UndoRecord* record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return record != nullptr ? records.indexOf(&record) : -1;
}

int UndoManager::indexOfPosition()
{
    return indexOfRecord(getPosition());
}

UndoRecord* UndoManager::nextRecord()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return position != nullptr ? recordAtLocked(records.indexOf(&position) + 1) : nullptr;
}

UndoRecord* UndoManager::previousRecord()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return position != nullptr ? recordAtLocked(records.indexOf(&position) - 1) : nullptr;
}

UndoRecord* UndoManager::getPosition()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return position;
}

int UndoManager::isPositionApplied()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return positionApplied;
}

void UndoManager::setPosition(UndoRecord* record, int applied)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A record that is not in the list counts as no position, so position points to a listed
    // record or is null.
    position = record != nullptr && records.indexOf(&record) >= 0 ? record : nullptr;
    positionApplied = position != nullptr ? applied : 0;
}

//==============================================================================
void UndoManager::beginSuppress(int tag)
{
    suppressTag.store(tag);
    suppressed.store(1);
}

void UndoManager::endSuppress(int tag)
{
    // Only the tag of the latest beginSuppress ends the suppression: after begin(1) and begin(2),
    // end(1) does nothing and end(2) resumes recording.
    if (tag != suppressTag.load()) return;
    suppressed.store(0);
    suppressTag.store(-1);
}

void UndoManager::snapshotFileName(XjString& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    XjString name("");
    // Process id, manager number and a running counter make up the name, such as
    // "undo_812_0_3.dat".
    name.appendFormat("undo_%d_%d_%d.dat", static_cast<int>(getpid()), instanceNumber, snapshotCounter++);
    getLocalAppDataPath(path, name.getText());
    // Process ids come round again, so a file left by an earlier process may bear this name; it is
    // removed first.
    std::remove(path.getText());
}
