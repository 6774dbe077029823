#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class XjEngine;

/** One step of the undo history. */
struct UndoRecord
{
    static constexpr int kParameterChange = 0;
    static constexpr int kObjectEdit = 2;

    /** 0 parameter change, 2 object edit. */
    int kind = kParameterChange;
    /** The part of the change; -1 for master parameters or the multi. */
    int part = -1;
    /** Kind 0: the flat parameter id; kind 2: a value the caller supplies. */
    int id = 0;
    /** Kind 2: the description the editor shows. */
    XjString text;
    int secondaryKey = -1;
    /** Kind 2: the engine whose document is snapshot. */
    XjEngine* object = nullptr;
    int extra = 0;
    /** Kind 2: the snapshots before and after the edit. */
    XjString beforeFile;
    XjString afterFile;
    /** Kind 0: the values before and after the change; newValue is -1 until known. */
    float oldValue = 0.0f;
    float newValue = -1.0f;

    /** Same step: equal kinds and, for kind 0, equal ids; for kind 2, equal part, id and object. */
    bool isSameStep(const UndoRecord& other) const;
};

/**
    The undo and redo history of one plug-in instance: parameter changes with
    their old and new values, and object edits recorded as snapshot files of the
    object's document before and after the edit. At most 61 steps are kept.

    Snapshot files are named per process and per instance, so two instances (or
    two processes sharing the folder) never overwrite each other's snapshots, and
    a file is deleted once no record of the history refers to it any more.

    Every list operation takes the history's mutex (recursive, so that the editor
    can hold it while it completes and applies a step).
*/
class UndoManager
{
public:
    /** Records kept before a new one is appended. */
    static constexpr int kMaxKeptRecords = 60;
    /** Steps the audio thread can keep before they are filed. */
    static constexpr int kDeferredCapacity = 1024;

    UndoManager();
    virtual ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    /**
        Closes the newest step. For a kind-2 record with a part of 0 or more and an
        object, the after file becomes afterFile when given, else a new snapshot of
        the object. The master engine overrides this to also give the newest kind-0
        record whose new value is still -1 the parameter's current value.
    */
    virtual void completeLastRecord(const char* afterFile);

    /** Appends a parameter change (takes ownership of record); merge folds repeats of the newest step. */
    void pushParameterRecord(UndoRecord* record, bool merge);
    /**
        Audio thread: keeps a parameter change (flat id, its part or -1, the values before and after) as a
        step for the history, without allocating or locking; the next list operation on another thread
        files it. False when kDeferredCapacity steps wait already (the step is dropped).
    */
    bool deferParameterRecord(int id, int part, float oldValue, float newValue, bool merge);
    /** Not on the audio thread: files the steps deferParameterRecord kept, in order (done by every list operation). */
    void fileDeferredRecords();
    /** Records an object edit before it happens: snapshots object's document and marks it modified. */
    void recordUndoStep(const char* text, XjEngine* object, int part, int id, bool noMerge, int extra);
    /** Removes every record (kind below 0) or those of kind; resets position and suppression. */
    void clearHistory(int kind);

    /** The record an undo would apply, or null. */
    UndoRecord* getUndoRecord();
    /** The record a redo would apply, or null. */
    UndoRecord* getRedoRecord();
    /** Record i (oldest first), null out of range. */
    UndoRecord* recordAt(int i);
    int getRecordCount();
    /** -1 when absent. */
    int indexOfRecord(const UndoRecord* record);
    /** The position's index, -1 without a position. */
    int indexOfPosition();
    /** The record after the position, null without one. */
    UndoRecord* nextRecord();
    /** The record before the position, null without one. */
    UndoRecord* previousRecord();
    /** The record the last undo or redo moved to (null at the end of the history). */
    UndoRecord* getPosition();
    /** 1 when the position's record is in its redone state. */
    int isPositionApplied();
    /** Stores where the editor's last undo (applied 0) or redo (applied 1) left the history. */
    void setPosition(UndoRecord* record, int applied);

    void beginSuppress(int tag);
    /** Ends the suppression only when tag is the one that began it. */
    void endSuppress(int tag);
    bool isSuppressed() const { return suppressed.load() != 0; }

    /** The next snapshot path of this instance; any file of that name is deleted. */
    void snapshotFileName(XjString& path);

    /** 1 while a snapshot is written or a step is applied. */
    int isBusy() const { return busy.load(); }
    void setBusy(int flag) { busy.store(flag); }

    std::recursive_mutex& getMutex() { return mutex; }

protected:
    /** Writes a snapshot of object into a new file; its path into path. */
    void writeSnapshot(XjEngine* object, XjString& path);
    /** The newest record, null when empty. */
    UndoRecord* lastRecordLocked() const;

private:
    /** A parameter change kept by the audio thread until another thread files it. */
    struct DeferredStep
    {
        int id;
        int part;
        float oldValue;
        float newValue;
        bool merge;
    };

    void pushParameterRecordLocked(UndoRecord* record, bool merge);
    void removeRecordLocked(int i);
    void removeRecordsAfterLocked(int i);
    void trimLocked();
    bool isFileReferencedLocked(const XjString& path) const;
    UndoRecord* recordAtLocked(int i) const;

    std::recursive_mutex mutex;
    std::atomic<int> suppressed{0};
    std::atomic<int> suppressTag{-1};
    XjPointerArray records;
    UndoRecord* position = nullptr;
    int positionApplied = 0;
    std::atomic<int> busy{0};
    /** This instance's number in the process, and its running snapshot number. */
    int instanceNumber;
    int snapshotCounter = 0;
    /** Written by the audio thread only; read under the mutex. */
    std::array<DeferredStep, kDeferredCapacity> deferred{};
    std::atomic<uint32_t> deferredWrite{0}, deferredRead{0};
};
