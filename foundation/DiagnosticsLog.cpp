/*
 * Writes timed text lines to a log that the first log call opens if a marker file exists;
 * openLogFile makes no second attempt. logMessage and logRawText turn away audio threads, then
 * pass through openLogFile; logMessage formats into a stack buffer that writeLine stamps and
 * flushes. The atomics attempted and logOpen answer most callers without openMutex, which guards
 * opening and resetLogFile. The heap report is separate and needs no marker.
 */
#include "foundation/DiagnosticsLog.h"

#include "foundation/SystemHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/TimerCallbackList.h"
#include "foundation/UnloadRelease.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjDateTime.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

#include <sys/stat.h>

namespace
{
// Process-wide log state; plain values without destructors so that logging stays
// safe while static objects are torn down at exit.
std::atomic<bool> attempted{false};
std::atomic<bool> logOpen{false};
std::atomic<bool> linesEnabled{true};
std::atomic<int64_t> previousMicros{0};
std::atomic<TimerCallbackList*> logClock{nullptr};
FILE* logFile = nullptr;
char logPath[4096] = {};
bool selfTestDone = false;
std::mutex openMutex;
thread_local bool onAudioThread = false;
std::atomic<int> skippedAudioLines{0};

/** True when the caller is an audio thread: the line is counted instead of written. */
bool skipOnAudioThread()
{
    if (!onAudioThread) return false;
    skippedAudioLines.fetch_add(1, std::memory_order_relaxed);
    return true;
}

const char* const kMarkerFileName = "DiagnosticsEnabled.txt";

// Creates the clock without a lock: threads racing here each build one, the compare-exchange
// publishes one, and a loser deletes its own and uses the pointer the failed exchange left in c.
// Line times count from this creation, so an early getLogClock call moves time zero.
TimerCallbackList& theLogClock()
{
    TimerCallbackList* c = logClock.load();
    if (c == nullptr)
    {
        auto* fresh = new TimerCallbackList();
        if (logClock.compare_exchange_strong(c, fresh))
        {
            c = fresh;
            // Kept to the end of the process (a late log line may still read it); freed at unload.
            UnloadRelease::add([](void*) { delete logClock.exchange(nullptr); }, nullptr);
        }
        else
            delete fresh;
    }
    return *c;
}

void writeLine(const char* message)
{
    // The exchange reads and zeroes the count in one step, so no skip is reported twice and those
    // that happen meanwhile are left for a later line.
    if (const int skipped = skippedAudioLines.exchange(0, std::memory_order_relaxed); skipped > 0)
        std::fprintf(logFile, "(%d log lines from the audio thread skipped)\n", skipped);
    const int64_t now = theLogClock().elapsedMicrosecondsExact();
    // Readings of 1500 and then 4000 give a delta of 2500. Threads can swap in their readings out
    // of order, and the negative delta that results is written as 0.
    const int64_t delta = std::max<int64_t>(now - previousMicros.exchange(now), 0);
    std::fprintf(logFile, "%s / %s usec - %s\n", formatThousands(static_cast<uint64_t>(delta)),
                 formatThousands(static_cast<uint64_t>(std::max<int64_t>(now, 0))), message);
    std::fflush(logFile);
}

// Times file creation, writing, reading, status and allocation on this machine; one log line per step.
void runPerformanceSelfTest()
{
    selfTestDone = true;
    logMessage("\n\n --- Begin computer performance test -------");
    logMessage("Linux");

    XjString testFile(nullptr), missingFile(nullptr);
    getLocalAppDataPath(testFile, "acewpxppDummyTestFile");
    getLocalAppDataPath(missingFile, "a25lkcNonExistentTestFile");

    char block[1024] = {};
    bool created = false;
    if (FILE* f = fopenUtf8(testFile.getText(), "wb"))
    {
        created = true;
        logMessage("After file creation;");
        std::fwrite(block, 1, sizeof(block), f);
        logMessage("After write");
        std::fclose(f);
    }
    else
        logMessage("Cannot create dummy file %s ", testFile.getText());

    // The time of a step is the delta on the line logged after it, which includes finishing the
    // previous log line. Repeating the round puts first-time costs beside repeated ones.
    for (int i = 0; i < 10; ++i)
    {
        logMessage("Before malloc");
        void* p = std::malloc(10000);
        logMessage("After malloc");
        std::free(p);
        logMessage("After free");

        if (FILE* f = fopenUtf8(testFile.getText(), "rb"))
        {
            logMessage("After open (for read) an existing file ");
            const size_t got = std::fread(block, 1, sizeof(block), f);
            (void)got;
            logMessage("After read");
            std::fclose(f);
            logMessage("After close");
            struct stat st
            {
            };
            (void)stat(toSystemPath(testFile.getText()).c_str(), &st);
            logMessage("After stat");
        }
        else
            logMessage("Cannot perform disk IO test: file %s cannot be opened", testFile.getText());

        FILE* missing = fopenUtf8(missingFile.getText(), "rb");
        logMessage("After fopen on non-existent file");
        if (missing != nullptr) std::fclose(missing);
        deleteFileUtf8(missingFile.getText());
        logMessage("After close and unlink on non-existent file");
    }

    if (created) deleteFileUtf8(testFile.getText());
    logMessage("\n\n --- End computer performance test -------");
}
} // namespace

bool openLogFile(const char* name)
{
    if (attempted.load(std::memory_order_acquire)) return logOpen.load(std::memory_order_acquire);

    std::unique_lock<std::mutex> lock(openMutex);
    if (attempted.load(std::memory_order_acquire)) return logOpen.load(std::memory_order_acquire);

    previousMicros = theLogClock().elapsedMicrosecondsExact();
    // Set before the folder lookups and file work: a log call made during them, even on this
    // thread, sees attempted without logOpen and drops its line instead of locking openMutex
    // again.
    attempted.store(true, std::memory_order_release);

    XjString folder(nullptr);
    getSharedDataPath(folder, kMakerFolderName, true);
    XjString marker(folder.getText());
    appendPathComponent(marker, kMarkerFileName);
    struct stat st
    {
    };
    // attempted stays set here, so a marker added later takes effect at the next process start.
    if (stat(toSystemPath(marker.getText()).c_str(), &st) != 0) return false;

    XjString path(folder.getText());
    // The name counts just on the call that opens the log. logMessage and logRawText pass the
    // default, so another name needs a call to this function before anything logs.
    appendPathComponent(path, name != nullptr ? name : "HalcyraLogFile");
    path.append(".txt");
    logFile = fopenUtf8(path.getText(), "a+");
    if (logFile == nullptr) return false;
    std::snprintf(logPath, sizeof(logPath), "%s", path.getText());

    logOpen.store(true, std::memory_order_release);
    XjString now(nullptr);
    formatDateTime(now, true, true, ':');
    std::fprintf(logFile, "\n\n ==========  %s ===================== \n\n", now.getText());
    std::fflush(logFile);
    lock.unlock();

    if (!selfTestDone) runPerformanceSelfTest();
    return true;
}

bool isLogOpen()
{
    return logOpen.load(std::memory_order_acquire);
}

void logMessage(const char* format, ...)
{
    // Tested before openLogFile, because a first call there does file work and runs the self-test,
    // which would stall an audio thread.
    if (skipOnAudioThread()) return;
    if (attempted.load(std::memory_order_acquire) && !logOpen.load(std::memory_order_acquire)) return;
    // On the first call the header and the self-test lines are written in here, ahead of the
    // caller's own message.
    if (!openLogFile("HalcyraLogFile") || !linesEnabled.load()) return;

    char message[1024];
    message[0] = 0;
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof(message), format, args);
        va_end(args);
    }
    writeLine(message);
}

void logRawText(const char* text)
{
    if (skipOnAudioThread()) return;
    if (attempted.load(std::memory_order_acquire) && !logOpen.load(std::memory_order_acquire)) return;
    if (!openLogFile("HalcyraLogFile") || !linesEnabled.load() || text == nullptr) return;
    std::fputs(text, logFile);
    std::fflush(logFile);
}

void resetLogFile()
{
    std::lock_guard<std::mutex> lock(openMutex);
    if (!logOpen.load()) return;
    // Lines written meanwhile by other threads are dropped, not written to a closed file.
    logOpen.store(false);
    std::fclose(logFile);
    logFile = nullptr;
    if (FILE* truncated = fopenUtf8(logPath, "w")) std::fclose(truncated);
    logFile = fopenUtf8(logPath, "a+");
    // If reopening fails the log stays closed for the rest of the process, because attempted is
    // still set and openLogFile will not try again.
    logOpen.store(logFile != nullptr);
}

void setLogEnabled(int n)
{
    linesEnabled = n > 0;
}

TimerCallbackList& getLogClock()
{
    return theLogClock();
}

void writeHeapReport(const char* name)
{
    if (name == nullptr) return;
    XjString path(nullptr);
    getSharedDataPath(path, kMakerFolderName, true);
    appendPathComponent(path, name);

    // The C library's heap: glibc reports totals rather than a walk of its blocks.
    const struct mallinfo2 info = mallinfo2();
    XjString report(nullptr);
    report.append("OK - end of heap\n");
    // The sizes are capped at 2147483647 to fit %d, so 3000000000 bytes in use are reported as
    // that maximum.
    report.appendFormat("Used: %d\n", static_cast<int>(std::min<size_t>(info.uordblks, INT32_MAX)));
    report.appendFormat("Free: %d\n", static_cast<int>(std::min<size_t>(info.fordblks, INT32_MAX)));
    report.appendFormat("MaxUsed: %d\n", static_cast<int>(std::min<size_t>(info.usmblks, INT32_MAX)));
    report.appendFormat("MaxFree: %d\n", static_cast<int>(std::min<size_t>(info.keepcost, INT32_MAX)));
    report.appendFormat("---------------Heap %d of %d\n", 1, 1);
    report.appendFormat("Type %d Size: %d\n", 0, static_cast<int>(std::min<size_t>(info.arena, INT32_MAX)));
    if (info.hblkhd > 0)
        report.appendFormat("Type %d Size: %d\n", 1,
                            static_cast<int>(std::min<size_t>(info.hblkhd, INT32_MAX)));
    writeFileAtomically(path.getText(), report.getText(), report.getLength());
}

bool isOnAudioThread()
{
    return onAudioThread;
}

// Saves the earlier state so that scopes can nest: an inner scope saves true and restores true,
// and the thread is unmarked when the outer one restores false. The flag is per thread, so a scope
// must end on the thread that began it.
AudioThreadLogScope::AudioThreadLogScope() : wasAudioThread(onAudioThread)
{
    onAudioThread = true;
}

AudioThreadLogScope::~AudioThreadLogScope()
{
    onAudioThread = wasAudioThread;
}
