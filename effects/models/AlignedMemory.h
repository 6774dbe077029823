#pragma once

#include <cstddef>

/** The DSP toolkit's aligned blocks (apart from the foundation's 16-byte helpers). */
namespace DspMemory
{

/**
    A block of size bytes whose address is a multiple of alignment (a power of
    two), always strictly above the raw block by at least 8 bytes; the raw
    pointer lies in the 8 bytes below it. Null when memory runs out.
*/
void* alignedAlloc(size_t size, size_t alignment);
/** Frees a block from alignedAlloc (never null). */
void alignedFree(void* pointer);
} // namespace DspMemory
