/*
 * Wraps a few C library and POSIX services for heap blocks, memory size, paths and sleeping, with
 * null and failure cases folded into plain return values.
 */
#include "effects/models/DspSystemUtilities.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace DspSystem
{

void* heapAllocZeroed(size_t bytes)
{
    return std::calloc(1, bytes);
}

bool heapFree(void* pointer)
{
    if (pointer == nullptr) return false;
    std::free(pointer);
    return true;
}

uint64_t availablePhysicalMemory()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, so both values are checked before the 64-bit product.
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

std::string directoryOfPath(const char* path)
{
    const std::string text(path != nullptr ? path : "");
    // Either separator counts: "a/b.wav" gives "a/".
    const size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

void sleepMilliseconds(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace DspSystem
