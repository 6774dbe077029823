#pragma once

#include <cstdint>
#include <cstdio>

class XjString;

// Small system services: time, sleeping, memory locking and budgets, the host
// program's name and kind, UTF-8 file calls, byte swapping, cursors.

//==============================================================================
/** The monotonic high-resolution time as whole seconds and microseconds. */
void getTimeSecondsMicros(int32_t& seconds, int32_t& micros);
/** Above 500 sleeps (us + 500) / 1000 ms; 1 to 500 sleeps 1 ms; 0 or below yields. */
void sleepMicroseconds(int us);
/** The operating system's id of the calling thread. */
int64_t currentThreadId();

//==============================================================================
/** Locks the range in RAM when locking is allowed; a negative size means the heap block's size. */
void lockMemoryRange(void* address, int64_t size);
/** Unlocks the range; nothing (0) when locking is not allowed. */
int unlockMemoryRange(void* address, int64_t size);
/** True unless the host's process name contains "Tools"; decided once. */
bool isMemoryLockingAllowed();
/**
    Has the system map the whole pages inside a freshly allocated range in one call, before they are
    written: much cheaper than a fault at the first write to each page. Nothing where the system lacks it.
*/
void prefaultMemoryRange(void* address, size_t size);

/** Memory aligned to 16 bytes; free it with alignedFree. */
void* alignedAlloc16(size_t size);
void alignedFree(void* p);
/** The size of a heap block; 0 for null. */
size_t heapBlockSize(void* p);

/** Total physical memory in bytes; 0 when the system does not answer. */
float getTotalPhysicalMemory();
/** Whether an allocation of this size still leaves the machine under 75% use. */
bool canAllocate(double bytes);
/** Fraction of the budget in use (at most 1); free bytes and budget into the optional outputs. */
float computeMemoryUsage(float used, float limit, float* freeOut, float* budgetOut);
/** Maximum memory: 64 GiB, less 300,000,000 bytes when reserve is set. */
void setMaxMemoryMode(bool reserve);
float getMaxMemory();
/** a within 0.001 of b. */
bool nearlyEqual(float a, float b);

void setOutOfMemoryFlag(int n);
int getOutOfMemoryFlag();

//==============================================================================
/** Host kinds tested by isHost. */
enum HostKind
{
    kHostUnknown = 0,
    kHostLive = 1,
    kHostLogic = 2,
    kHostTools = 3,
    kHostBitwig = 4,
    kHostReaper = 5,
    kHostCubase = 6,
    kHostDigital = 7
};

/** The base name of the host process's executable; out unchanged when unknown. */
void getProcessName(XjString& out);
/** Whether processName (the host's name when null) holds the case-sensitive mark of that kind. */
bool isHost(int kind, const char* processName = nullptr);
/** The first kind from 1 to 7 that matches the host, else 0. */
int detectHost();
/** The kernel version; -1, 0, 0 when unknown. */
void getOsVersion(int& major, int& minor, int& build);

/** File calls with UTF-8 paths (either separator). */
bool removeFolderUtf8(const char* path);
bool deleteFileUtf8(const char* path);
FILE* fopenUtf8(const char* path, const char* mode);

//==============================================================================
uint16_t byteSwap16(uint16_t v);
uint32_t byteSwap32(uint32_t v);
/** Reverses four bytes in memory and returns them as a value. */
uint32_t byteSwap32InPlace(void* p);
uint16_t lowWord(uint32_t v);
/** The 32-bit value at p (native order, any alignment). */
int32_t readInt32(const void* p);

//==============================================================================
/** Mouse cursors; the editor installs the handler that shows them. */
enum CursorKind
{
    kCursorArrow = 0,
    kCursorWait = 1,
    kCursorCross = 2
};
void setCursorHandler(void (*handler)(int cursorKind));
void setArrowCursor();
void setWaitCursor();
void setCrossCursor();

/** The wait cursor while it lives, the arrow cursor after: the scope of a long operation. */
class WaitCursorScope
{
public:
    WaitCursorScope() { setWaitCursor(); }
    ~WaitCursorScope() { setArrowCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

/** Does nothing; the thread pool calls it at one point of its work. */
void debugHook();
/** Returns 1. */
int alwaysTrue();
/** Copies at most 255 bytes into one static buffer and returns it; each call overwrites it. */
const char* toStaticText(const char* text);
