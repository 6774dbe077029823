/*
 * Over-allocates, rounds the start up to a 512-byte boundary and locks that range; allocate and
 * the destructor both go through release first.
 */
#include "foundation/LockedAlignedBuffer.h"

#include "foundation/SystemHelpers.h"

#include <cstdint>
#include <cstdlib>

LockedAlignedBuffer::~LockedAlignedBuffer()
{
    release();
}

void LockedAlignedBuffer::allocate(size_t bytes, bool keepBlock)
{
    release();
    keep = keepBlock;
    size = bytes;
    raw = std::malloc(bytes + kAlignment);
    if (raw == nullptr)
    {
        alignedStart = nullptr;
        return;
    }
    const auto address = reinterpret_cast<uintptr_t>(raw);
    // Address 1000 gives 1511 & ~511 = 1024; the shift is at most 511, within the spare kAlignment
    // bytes.
    alignedStart = reinterpret_cast<void*>((address + kAlignment - 1) & ~uintptr_t(kAlignment - 1));
    lockMemoryRange(alignedStart, static_cast<int64_t>(size));
}

void LockedAlignedBuffer::release()
{
    if (alignedStart == nullptr || keep) return;
    unlockMemoryRange(alignedStart, static_cast<int64_t>(size));
    // Only raw came from malloc, so free cannot take alignedStart.
    std::free(raw);
    raw = nullptr;
    alignedStart = nullptr;
    size = 0;
}
