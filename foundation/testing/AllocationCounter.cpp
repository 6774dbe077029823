/*
 * Replaces the global operator new and delete with malloc and free so that allocations can be
 * counted. Each replaced new ends in allocate, which adds to the count only while counting is
 * enabled and, in marked mode, only on a marked thread. All deletes go to free, so the two
 * families have to be changed together.
 */
#include "foundation/testing/AllocationCounter.h"

#include <cstdlib>
#include <new>

std::atomic<long>& AllocationCounter::count()
{
    // A local static exists from its first use, so an operator new that runs during static
    // initialisation of another file finds it ready.
    static std::atomic<long> value{0};
    return value;
}

std::atomic<bool>& AllocationCounter::enabled()
{
    static std::atomic<bool> value{false};
    return value;
}

std::atomic<bool>& AllocationCounter::markedOnly()
{
    static std::atomic<bool> value{false};
    return value;
}

namespace
{
thread_local bool threadMarked = false;

void* allocate(std::size_t size)
{
    if (AllocationCounter::enabled() && (!AllocationCounter::markedOnly() || threadMarked))
        ++AllocationCounter::count();
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // owes a non-null pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
} // namespace

void AllocationCounter::markThisThread(bool counted)
{
    threadMarked = counted;
}

bool AllocationCounter::isThisThreadMarked()
{
    return threadMarked;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

// The nothrow forms must come from the same family, or a sanitizer sees
// memory from its own operator new released by the free() above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Going through the throwing form keeps these calls counted too; its bad_alloc becomes the
    // null that nothrow callers test for.
    try
    {
        return operator new(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
