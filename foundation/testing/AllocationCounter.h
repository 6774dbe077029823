#pragma once

#include <atomic>
#include <cstddef>

/**
    Counts operator new calls of the test program while a scope is open: of every thread, or with
    markedThreadsOnly of the threads that called markThisThread (an audio thread beside workers).
*/
struct AllocationCounter
{
    static std::atomic<long>& count();
    static std::atomic<bool>& enabled();
    static std::atomic<bool>& markedOnly();
    /** Whether the calling thread counts while a counter of marked threads is open. */
    static void markThisThread(bool counted);
    static bool isThisThreadMarked();

    explicit AllocationCounter(bool markedThreadsOnly = false)
    {
        count() = 0;
        markedOnly() = markedThreadsOnly;
        enabled() = true;
    }
    ~AllocationCounter()
    {
        enabled() = false;
        markedOnly() = false;
    }
    long allocations() const { return count().load(); }
};
