/*
 * Gets aligned blocks from malloc by storing malloc's own pointer in the eight bytes before each
 * block, where the matching free reads it back.
 */
#include "effects/models/AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace DspMemory
{

void* alignedAlloc(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (size > SIZE_MAX - alignment - 8) return nullptr;
    char* raw = static_cast<char*>(std::malloc(size + alignment + 8));
    if (raw == nullptr) return nullptr;
    // The first multiple of alignment strictly above raw + 8.
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + 8;
    // With raw 0x1000 and alignment 16, 0x1018 rounds down to 0x1010; the result never exceeds raw
    // + 8 + alignment, so size bytes fit.
    const uintptr_t aligned = (base + alignment) & ~(uintptr_t(alignment) - 1);
    char* p = reinterpret_cast<char*>(aligned);
    std::memcpy(p - 8, &raw, sizeof(raw));
    return p;
}

void alignedFree(void* pointer)
{
    char* raw = nullptr;
    // Only pointers from alignedAlloc have this stored address.
    std::memcpy(&raw, static_cast<char*>(pointer) - 8, sizeof(raw));
    std::free(raw);
}
} // namespace DspMemory
