/*
 * Draws process-wide pseudo-random floats from one atomic 32-bit word that all callers share. A
 * zero word means unseeded, so the next draw hashes the clock text into a start value before a
 * linear congruential step advances it. randomUnipolar merely rescales a randomBipolar draw, so
 * both consume the same sequence.
 */
#include "dsp/SharedRandom.h"

#include "foundation/XjDateTime.h"
#include "foundation/XjString.h"

#include <atomic>
#include <bit>

namespace
{

std::atomic<uint32_t> randomState{0};

/** Hash of the local date and time as "YYYY-MM-DD hh:mm:ss.mmm" (first draw only). */
uint32_t seedFromClock()
{
    XjString text;
    formatDateTime(text, true, true, ':');
    return murmurHash2(text.getText(), int(text.getLength()), 2634);
}

} // namespace

uint32_t murmurHash2(const void* bytes, int length, uint32_t seed)
{
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* data = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed ^ uint32_t(length);
    while (length >= 4)
    {
        // Assembling the word byte by byte gives the same hash on any host byte order and needs no
        // alignment.
        uint32_t k =
            uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    switch (length)
    {
    case 3:
        h ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(data[0]);
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

float randomBipolar()
{
    uint32_t current = randomState.load(std::memory_order_relaxed);
    uint32_t next;
    do
    {
        const uint32_t seeded = current != 0 ? current : seedFromClock();
        next = seeded * 196314165u + 907633515u;
    } while (!randomState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    // The low 23 bits become the mantissa of a float in [2, 4); mantissa 0x400000 is 3.0 and so
    // returns 0.
    return std::bit_cast<float>(0x40000000u | (next & 0x7FFFFFu)) - 3.0f;
}

float randomUnipolar()
{
    return (randomBipolar() + 1.0f) * 0.5f;
}
