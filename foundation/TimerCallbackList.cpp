/*
 * Keeps timer callbacks in reusable slots and runs those that are due each time runDue is called.
 * Times are milliseconds since the list was created, and each slot's baseMs marks where its
 * interval starts. The file also offers a clock reading taken from a freshly written file.
 */
#include "foundation/TimerCallbackList.h"

#include "foundation/SystemHelpers.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjString.h"

TimerCallbackList::TimerCallbackList() : entries(static_cast<int>(sizeof(TimerEntry)))
{
    getTimeSecondsMicros(startSeconds, startMicros);
}

void TimerCallbackList::add(TimerCallback callback, void* userData, int intervalMs, int mode)
{
    const TimerEntry entry{callback, userData, intervalMs, elapsedMilliseconds(), mode};
    for (int i = 0; i < entries.count; ++i)
    {
        auto* slot = static_cast<TimerEntry*>(entries.at(i));
        if (slot->callback == nullptr)
        {
            *slot = entry;
            return;
        }
    }
    entries.append(&entry);
}

int TimerCallbackList::removeCallback(TimerCallback callback)
{
    for (int i = 0; i < entries.count; ++i)
    {
        auto* slot = static_cast<TimerEntry*>(entries.at(i));
        if (slot->callback == callback)
        {
            // The slot is emptied, not erased, so the other entries keep their indices even when a
            // callback removes one during runDue.
            slot->callback = nullptr;
            return i;
        }
    }
    return entries.count;
}

void TimerCallbackList::runDue()
{
    const int now = elapsedMilliseconds();
    if (!firstPassDone)
    {
        // Restarts the intervals at the first pass, so time spent between add and the first runDue
        // does not count.
        firstPassDone = 1;
        for (int i = 0; i < entries.count; ++i)
        {
            auto* slot = static_cast<TimerEntry*>(entries.at(i));
            if (slot->callback != nullptr) slot->baseMs = now;
        }
    }

    // The count is read on every pass: callbacks may add entries, which run in this pass too.
    for (int i = 0; i < entries.count; ++i)
    {
        const TimerEntry entry = *static_cast<TimerEntry*>(entries.at(i));
        // The comparison is strict: base 0 with interval 100 is first due at 101.
        if (entry.callback == nullptr || !(now > entry.baseMs + entry.intervalMs)) continue;

        entry.callback(entry.userData);

        // The callback may have removed or replaced its own slot (and the array may have grown).
        auto* slot = static_cast<TimerEntry*>(entries.at(i));
        if (slot->callback != entry.callback || slot->userData != entry.userData) continue;
        // With base 0, interval 100 and a run at 250, this mode sets the base to 350, due after
        // 450. The fixed period sets it to 100, due after 200, so the next runDue runs it again.
        if (entry.mode == kRepeatFromNow)
            slot->baseMs = now + entry.intervalMs;
        else if (entry.mode == kRepeatFixedPeriod)
            slot->baseMs = entry.baseMs + entry.intervalMs;
        else
            slot->callback = nullptr;
    }
}

int64_t TimerCallbackList::elapsedMicrosecondsExact() const
{
    int32_t seconds, micros;
    getTimeSecondsMicros(seconds, micros);
    // The microsecond difference may be negative: from 5 s 900000 to 6 s 100000 gives -800000 +
    // 1000000 = 200000.
    return static_cast<int64_t>(micros - startMicros) +
           static_cast<int64_t>(seconds - startSeconds) * 1000000;
}

float TimerCallbackList::elapsedMicroseconds() const
{
    return static_cast<float>(elapsedMicrosecondsExact());
}

int TimerCallbackList::elapsedMilliseconds() const
{
    return static_cast<int>(elapsedMicroseconds() * 0.001f);
}

int64_t getFileSystemTime()
{
    XjString path(nullptr);
    getLocalAppDataPath(path, "fileMod");
    const char byte = 0;
    if (writeFileAtomically(path.getText(), &byte, 1))
        return getModificationTime(path.getText(), false, nullptr, nullptr);
    int32_t seconds, micros;
    getTimeSecondsMicros(seconds, micros);
    return seconds;
}
