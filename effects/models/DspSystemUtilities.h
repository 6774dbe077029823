#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** Small system services of the DSP toolkit's utility set. */
namespace DspSystem
{
/** A zero-filled block of bytes from the process heap; null when memory runs out. */
void* heapAllocZeroed(size_t bytes);
/** Frees a block from heapAllocZeroed; false for null. */
bool heapFree(void* pointer);
/** The physical memory the system reports available, in bytes; 0 when it does not answer. */
uint64_t availablePhysicalMemory();
/** The path up to and including its last "/" or "\\"; "" for a path without one. */
std::string directoryOfPath(const char* path);
/** Sleeps for ms milliseconds (none for 0 or less). */
void sleepMilliseconds(int ms);
} // namespace DspSystem
