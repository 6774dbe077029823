#pragma once

#include <cstddef>

/**
    A block of memory aligned to 512 bytes and locked in RAM (when the host allows
    locking). Unless asked to keep it, the block is unlocked and freed on release
    and when the owner is destroyed.
*/
class LockedAlignedBuffer
{
public:
    static constexpr size_t kAlignment = 512;

    LockedAlignedBuffer() = default;
    ~LockedAlignedBuffer();

    LockedAlignedBuffer(const LockedAlignedBuffer&) = delete;
    LockedAlignedBuffer& operator=(const LockedAlignedBuffer&) = delete;

    /** Allocates and locks size bytes; alignedStart stays null when the allocation fails. */
    void allocate(size_t size, bool keep);
    /** Unlocks and frees the block unless it is kept. */
    void release();

    /** The raw allocation. */
    void* raw = nullptr;
    /** The start rounded up to a multiple of 512; null without block. */
    void* alignedStart = nullptr;
    size_t size = 0;
    /** Keeps the block when the owner is destroyed. */
    bool keep = false;
};
