#pragma once

#include "foundation/XjArray.h"

#include <cstdint>

/** A timer callback: called with its user data. */
using TimerCallback = void (*)(void* userData);

/** One slot of a TimerCallbackList; a free slot has a null callback. */
struct TimerEntry
{
    TimerCallback callback;
    void* userData;
    int32_t intervalMs;
    /** Milliseconds on the list's clock from which the interval counts. */
    int32_t baseMs;
    /** One of TimerCallbackList::Mode. */
    int32_t mode;
};

/**
    Callbacks run after a delay or periodically from whatever loop drives the
    list (runDue). The list has no lock: add, remove and run on the driving thread.
    Its clock starts when the list is created.
*/
class TimerCallbackList
{
public:
    enum Mode
    {
        /** Runs once, then frees its slot. */
        kOnce = 0,
        /** Repeats; the next interval counts from one interval after the run. */
        kRepeatFromNow = 1,
        /** Repeats at a fixed period; a late list catches up by one run per runDue. */
        kRepeatFixedPeriod = 2
    };

    /** Empty list; the clock starts now; the first pass is pending. */
    TimerCallbackList();

    /** Stores the callback in the first free slot, else a new slot; its interval counts from now. */
    void add(TimerCallback callback, void* userData, int intervalMs, int mode);
    /** Frees the first slot holding callback; its index, or the slot count when none. */
    int removeCallback(TimerCallback callback);
    /** Runs the callbacks whose interval has passed. Nothing is due on the first call. */
    void runDue();

    /** Microseconds since creation, as a 32-bit float. */
    float elapsedMicroseconds() const;
    /** elapsedMicroseconds * 0.001, truncated. */
    int elapsedMilliseconds() const;
    /** Microseconds since creation, exact. */
    int64_t elapsedMicrosecondsExact() const;

    int32_t startSeconds = 0;
    int32_t startMicros = 0;
    /** TimerEntry slots. */
    XjDynArray entries;
    int32_t firstPassDone = 0;
};

/**
    Writes the one-byte file "fileMod" in the maker's local folder and returns its
    modification time in seconds since 1970; the seconds of the high-resolution
    time when it cannot be written.
*/
int64_t getFileSystemTime();
