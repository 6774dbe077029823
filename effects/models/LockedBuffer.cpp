#include "effects/models/LockedBuffer.h"

#include <cstdint>
#include <sys/mman.h>

LockedBuffer::~LockedBuffer()
{
    release();
}

int LockedBuffer::allocate(size_t bytes)
{
    if (bytes < size) return 0;
    release();
    if (bytes == 0 || bytes > UINT32_MAX) return -1;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return -1;
    // The size counts only a buffer that exists, so a failed request is never kept as a success.
    address = pages;
    size = bytes;
    return 0;
}

void* LockedBuffer::lock()
{
    if (address != nullptr) (void)mlock(address, size);
    return address;
}

bool LockedBuffer::unlock()
{
    return address != nullptr && munlock(address, size) == 0;
}

void LockedBuffer::release()
{
    if (address != nullptr)
    {
        munlock(address, size);
        munmap(address, size);
    }
    // Emptied, so that a second release or a later allocate never frees the pages again.
    address = nullptr;
    size = 0;
}
