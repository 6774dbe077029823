#pragma once

#include <cstddef>

/**
    A page-aligned buffer that can be asked to stay in physical memory. Growing
    replaces it; asking for less keeps it. Locking is a separate, optional request
    whose outcome does not matter: the buffer works the same either way.
*/
class LockedBuffer
{
public:
    LockedBuffer() = default;
    /** Frees the pages. */
    ~LockedBuffer();
    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;

    /**
        Makes the buffer at least size bytes: a smaller size keeps the buffer; otherwise the
        old pages are unlocked and freed and new zeroed pages taken. 0 on success, -1 when
        the pages cannot be had (no buffer then) or size exceeds 32 bits.
    */
    int allocate(size_t size);
    /** Asks to keep the whole buffer in physical memory; the address (null without a buffer). */
    void* lock();
    /** Releases the lock; true when the system did. */
    bool unlock();
    /** Frees the pages; the buffer is then empty. */
    void release();

    void* getAddress() const { return address; }
    size_t getSize() const { return size; }

private:
    void* address = nullptr;
    size_t size = 0;
};
