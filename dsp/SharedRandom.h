#pragma once

#include <cstdint>

// The process-wide pseudo-random generator and its seeding hash. The generator seeds
// itself from the local date and time on its first draw; draws from several threads are
// safe (the state advances atomically) but not ordered.

/** A value in [-1, 1) with a step of 2^-22. */
float randomBipolar();
/** (randomBipolar() + 1) x 0.5, in [0, 1). */
float randomUnipolar();
/** The 32-bit MurmurHash2 of length bytes (read unsigned) with the given seed. */
uint32_t murmurHash2(const void* bytes, int length, uint32_t seed);
