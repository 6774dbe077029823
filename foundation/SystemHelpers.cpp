/*
 * Wraps Linux system calls and small pure helpers that mostly stand alone; a few share state. The
 * host's executable name is read once, and isHost compares it with fixed marks. From that,
 * isMemoryLockingAllowed decides once whether lockMemoryRange, unlockMemoryRange and canAllocate
 * do anything or refuse at once. The memory budget comes from maxMemory, which getMaxMemory fills
 * at first use unless a mode was set before. Cursor calls go through one installed handler and do
 * nothing until there is one.
 */
#include "foundation/SystemHelpers.h"

#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

//==============================================================================
void getTimeSecondsMicros(int32_t& seconds, int32_t& micros)
{
    // The monotonic clock has no fixed calendar origin, so only differences between two readings
    // mean anything.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    seconds = static_cast<int32_t>(ts.tv_sec);
    micros = static_cast<int32_t>(ts.tv_nsec / 1000);
}

void sleepMicroseconds(int us)
{
    if (us <= 0)
    {
        sched_yield();
        return;
    }
    // Rounds to the nearest millisecond but never down to 0: 1499 gives 1, 1500 gives 2, and 20
    // gives 1.
    const int ms = us > 500 ? (us + 500) / 1000 : 1;
    // tv_nsec must stay below one billion, hence the split: 2500 ms becomes 2 s and 500,000,000
    // ns.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the loop
    // sleeps the rest and not the whole time again.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

int64_t currentThreadId()
{
    return static_cast<int64_t>(syscall(SYS_gettid));
}

//==============================================================================
namespace
{
std::once_flag lockingDecided;
bool lockingAllowed = true;
// Set by the first refused lock whether or not raising then succeeds, so the limit is raised at
// most once per process.
std::atomic<bool> lockLimitRaised{false};

// After the first refused lock, raises the process's lock limit: 128 MiB, halved
// after each refusal, giving up below 20002 bytes.
bool raiseLockLimit()
{
    rlimit current{};
    getrlimit(RLIMIT_MEMLOCK, &current);
    for (rlim_t minimum = 128u * 1024u * 1024u; minimum >= 20002; minimum /= 2)
    {
        rlimit wanted = current;
        // The soft limit asked for is twice minimum: 256 MiB at first, 64 KiB at the last try
        // (minimum 32768).
        wanted.rlim_cur = 2 * minimum;
        // A soft limit above the hard one is invalid, so the hard limit moves up too. Without the
        // privilege for that the call fails, and a later, smaller request may fit below the
        // existing hard limit.
        if (wanted.rlim_max != RLIM_INFINITY && wanted.rlim_max < wanted.rlim_cur)
            wanted.rlim_max = wanted.rlim_cur;
        if (setrlimit(RLIMIT_MEMLOCK, &wanted) == 0) return true;
    }
    return false;
}
} // namespace

bool isMemoryLockingAllowed()
{
    // call_once makes threads that arrive during the first decision wait for it, so the plain bool
    // can be read afterwards without a lock.
    std::call_once(lockingDecided, [] { lockingAllowed = !isHost(kHostTools); });
    return lockingAllowed;
}

void lockMemoryRange(void* address, int64_t size)
{
    if (!isMemoryLockingAllowed() || address == nullptr) return;
    // With a negative size the address must be the start of a heap block, because the allocator is
    // asked for its length.
    const size_t bytes = size < 0 ? heapBlockSize(address) : static_cast<size_t>(size);
    if (mlock(address, bytes) == 0) return;
    // The exchange lets one thread raise the limit and retry; later refusals are dropped. Locking
    // is best effort, and the caller is not told of a failure.
    if (!lockLimitRaised.exchange(true) && raiseLockLimit()) (void)mlock(address, bytes);
}

void prefaultMemoryRange(void* address, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so neighbouring data on shared pages is left out.
    // With 4096-byte pages, address 5000 and size 10000 give 8192 to 12288, one page.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size) & ~(page - 1);
    if (address != nullptr && end > first)
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)address;
    (void)size;
#endif
}

int unlockMemoryRange(void* address, int64_t size)
{
    if (!isMemoryLockingAllowed() || address == nullptr) return 0;
    const size_t bytes = size < 0 ? heapBlockSize(address) : static_cast<size_t>(size);
    return munlock(address, bytes) == 0 ? 1 : 0;
}

void* alignedAlloc16(size_t size)
{
    // aligned_alloc expects a multiple of the alignment, so 20 bytes become 32.
    return std::aligned_alloc(16, (size + 15) & ~size_t(15));
}

void alignedFree(void* p)
{
    std::free(p);
}

size_t heapBlockSize(void* p)
{
    return p == nullptr ? 0 : malloc_usable_size(p);
}

//==============================================================================
namespace
{
constexpr float kUnsetMemory = -1.0f;
float maxMemory = kUnsetMemory;
int outOfMemoryFlag = 0;
bool lastCanAllocate = false;
int canAllocateReuses = 0;
} // namespace

float getTotalPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(pages) * static_cast<double>(pageSize));
}

bool canAllocate(double bytes)
{
    if (!isMemoryLockingAllowed()) return false;
    // Up to ten requests below 1,000,000 bytes reuse the last yes before the share is worked out
    // again; a no is never reused.
    if (lastCanAllocate && bytes < 1000000.0 && canAllocateReuses < 10)
    {
        ++canAllocateReuses;
        return true;
    }
    canAllocateReuses = 0;
    const double total = getTotalPhysicalMemory();
    // The request alone is set against total physical memory: of 16,000,000,000 bytes,
    // 11,900,000,000 pass and 12,000,000,000 do not.
    lastCanAllocate = total > 0.0 && bytes * 100.0 / total < 75.0;
    return lastCanAllocate;
}

float computeMemoryUsage(float used, float limit, float* freeOut, float* budgetOut)
{
    // The budget is what is used plus the maximum, cut to a positive limit. With 3e9 used and a
    // limit of 4e9, 1e9 is free and the result is 0.75; use above the limit gives 0 free and 1.
    float budget = used + getMaxMemory();
    if (limit > 0.0f) budget = std::min(limit, budget);
    if (freeOut != nullptr) *freeOut = std::max(budget - used, 0.0f);
    if (budgetOut != nullptr) *budgetOut = budget;
    if (nearlyEqual(budget, 0.0f)) return 0.0f;
    const float ratio = used / budget;
    if (ratio < 0.0f) return 0.0f;
    return std::min(ratio, 1.0f);
}

void setMaxMemoryMode(bool reserve)
{
    maxMemory = reserve ? 68419476736.0f : 68719476736.0f;
}

float getMaxMemory()
{
    if (nearlyEqual(maxMemory, kUnsetMemory)) setMaxMemoryMode(true);
    return maxMemory;
}

bool nearlyEqual(float a, float b)
{
    return a > b - 0.001f && a < b + 0.001f;
}

void setOutOfMemoryFlag(int n)
{
    outOfMemoryFlag = n;
}

int getOutOfMemoryFlag()
{
    return outOfMemoryFlag;
}

//==============================================================================
namespace
{
// The host's executable name, read once from /proc/self/exe.
const std::string& hostProcessName()
{
    static const std::string name = []
    {
        char buffer[4096];
        // readlink writes no terminator, so one byte of the buffer is kept for it.
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n <= 0) return std::string();
        buffer[n] = 0;
        const char* slash = std::strrchr(buffer, '/');
        std::string base = slash != nullptr ? slash + 1 : buffer;
        return base.substr(0, 259);
    }();
    return name;
}
} // namespace

void getProcessName(XjString& out)
{
    const std::string& name = hostProcessName();
    if (!name.empty()) out.assign(name.c_str());
}

bool isHost(int kind, const char* processName)
{
    const char* name = processName != nullptr ? processName : hostProcessName().c_str();
    auto has = [name](const char* mark) { return std::strstr(name, mark) != nullptr; };
    switch (kind)
    {
    case kHostLive:
        return has("Live");
    case kHostLogic:
        return has("Logic") || has("AUHosting");
    case kHostTools:
        return has("Tools");
    case kHostBitwig:
        return has("Bitwig");
    case kHostReaper:
        return has("REAPER");
    case kHostCubase:
        return has("Cubase");
    case kHostDigital:
        return has("Digital");
    default:
        return false;
    }
}

int detectHost()
{
    // The lowest kind wins when a name holds several marks: "Live Tools" gives kHostLive.
    for (int kind = kHostLive; kind <= kHostDigital; ++kind)
        if (isHost(kind)) return kind;
    return kHostUnknown;
}

void getOsVersion(int& major, int& minor, int& build)
{
    major = -1;
    minor = 0;
    build = 0;
    utsname u{};
    if (uname(&u) != 0) return;
    int a = 0, b = 0, c = 0;
    // Parts that are not found stay 0: "6.8.0-45-generic" gives 6, 8, 0 and "6.8" also gives 6, 8,
    // 0.
    if (std::sscanf(u.release, "%d.%d.%d", &a, &b, &c) >= 1)
    {
        major = a;
        minor = b;
        build = c;
    }
}

bool removeFolderUtf8(const char* path)
{
    return rmdir(toSystemPath(path).c_str()) == 0;
}

bool deleteFileUtf8(const char* path)
{
    return unlink(toSystemPath(path).c_str()) == 0;
}

FILE* fopenUtf8(const char* path, const char* mode)
{
    return std::fopen(toSystemPath(path).c_str(), mode != nullptr ? mode : "r");
}

//==============================================================================
uint16_t byteSwap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t byteSwap32(uint32_t v)
{
    // Each byte moves to its mirrored place: 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t byteSwap32InPlace(void* p)
{
    auto* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    uint32_t v;
    // memcpy because p may have any alignment; the result is what a native load of the reversed
    // bytes yields.
    std::memcpy(&v, b, 4);
    return v;
}

uint16_t lowWord(uint32_t v)
{
    return static_cast<uint16_t>(v & 0xFFFFu);
}

int32_t readInt32(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

//==============================================================================
namespace
{
std::atomic<void (*)(int)> cursorHandler{nullptr};

void showCursor(int kind)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the handler in between.
    if (auto* handler = cursorHandler.load()) handler(kind);
}
} // namespace

void setCursorHandler(void (*handler)(int cursorKind))
{
    cursorHandler = handler;
}

void setArrowCursor()
{
    showCursor(kCursorArrow);
}

void setWaitCursor()
{
    showCursor(kCursorWait);
}

void setCrossCursor()
{
    showCursor(kCursorCross);
}

void debugHook() {}

int alwaysTrue()
{
    return 1;
}

const char* toStaticText(const char* text)
{
    static char buffer[256];
    if (text == nullptr) text = "";
    // strncpy leaves out the terminator when text has 255 bytes or more, so the last byte is set
    // by hand.
    std::strncpy(buffer, text, 255);
    buffer[255] = 0;
    return buffer;
}
