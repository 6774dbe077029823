#pragma once

#include <atomic>
#include <cstddef>

/** Counts operator new calls of the test program while a scope is open. */
struct AllocationCounter
{
    static std::atomic<long>& count();
    static std::atomic<bool>& enabled();

    AllocationCounter()
    {
        count() = 0;
        enabled() = true;
    }
    ~AllocationCounter() { enabled() = false; }
    long allocations() const { return count().load(); }
};
