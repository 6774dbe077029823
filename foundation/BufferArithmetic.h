#pragma once

#include <cstdint>

// Block operations on 32-bit float stereo buffers (separate left and right arrays),
// used by the render paths. Each operation takes a four-wide SIMD path when the
// frame count is a multiple of 4 and every buffer is 16-byte aligned, and a scalar
// path otherwise; both compute the same per-frame formulas. Nothing here allocates,
// locks or fails.
//
// Ramps: a ramp from `start` to `end` over `count` frames has the value
// start + i * (end - start) / count at frame i.
// Pan law: c = min(2 * pan, 1), d = min(2 - 2 * pan, 1);
// outL = gain * sum(L * d + R * (1 - c)), outR = gain * sum(R * c + L * (1 - d)).

/** True when the address is a multiple of 16. */
bool isAligned16(const void* address);

/** dst += src, both channels. */
void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count);
/** dst += gain * src, both channels. */
void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain,
                        int count);
/** dst += g(i) * src, with g ramping from startGain towards endGain. */
void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count);
/** Both channels times gain. */
void applyGainStereo(float* left, float* right, float gain, int count);
/** Left times gainL, right times gainR. */
void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count);
/** Both channels times a gain ramping from startGain towards endGain. */
void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count);
/** Each channel times its own gain ramp. */
void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count);
/** Pair 0 becomes gain times the sum of all pairs (pair 0 included). */
void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count);
/** Pair 0 becomes the panned, scaled sum of all pairs. */
void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count);
/** As panSumPairs, with the four pan coefficients ramping over the block. */
void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count);

/** Turns `frames` interleaved integer frames of `channels` samples of `bytesPerSample`
    bytes (1 to 4) into one float array per channel, full scale -1 to just below 1.
    Big-endian 16- and 32-bit data are byte-swapped in place in `buffer` first. A non-zero
    `mask` first unscrambles the buffer (see scrambleSampleBytes). Null input does nothing. */
void convertPcmToFloat(int frames, unsigned char* buffer, uint32_t mask, int channels, int bytesPerSample,
                       bool littleEndian, float* const* channelBuffers);

/** Scrambles or unscrambles sample bytes in place: byte i is XORed with byte (i mod 4)
    of the little-endian form of `mask`. Applying it twice restores the data; a mask of 0
    changes nothing. */
void scrambleSampleBytes(unsigned char* buffer, int64_t byteCount, uint32_t mask);

/** One stored little-endian sample on the integer scale: 1 byte unsigned minus 128,
    2 and 3 bytes signed; any other width 0. */
float readSampleLE(const unsigned char* p, int bytes);
/** One stored big-endian sample on the integer scale: 2 and 3 bytes signed; any other width 0. */
float readSampleBE(const unsigned char* p, int bytes);

/** The two paths behind the operations above, for tests and benchmarks. The vector
    path (SSE2) requires 16-byte aligned buffers and a count that is a multiple of 4. */
namespace BufferArithmetic
{
namespace scalar
{
void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count);
void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain,
                        int count);
void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count);
void applyGainStereo(float* left, float* right, float gain, int count);
void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count);
void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count);
void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count);
void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count);
void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count);
void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count);
} // namespace scalar

namespace vector
{
void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count);
void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain,
                        int count);
void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count);
void applyGainStereo(float* left, float* right, float gain, int count);
void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count);
void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count);
void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count);
void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count);
void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count);
void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count);
} // namespace vector
} // namespace BufferArithmetic
