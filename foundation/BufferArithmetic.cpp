/*
 * Adds, scales, ramps and pans blocks of stereo samples held in separate left and right buffers,
 * and turns raw PCM bytes into floats. Each block operation exists as a plain loop in the scalar
 * namespace and as a four-frame SSE loop in the vector namespace. The public functions choose
 * between them per call: the vector loop needs a frame count divisible by four and 16-byte aligned
 * buffers, and everything else takes the plain loop. The pair operations write their sum over pair
 * 0. The PCM part unmasks bytes in place, then reads the samples channel by channel.
 */
#include "foundation/BufferArithmetic.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <initializer_list>

// x86_64 always has SSE2, the four-wide float vectors of the vector path.
#if !defined(__SSE2__)
#error "The vector path of the buffer operations needs SSE2"
#endif
#include <emmintrin.h>

namespace
{
// The four pan coefficients, already multiplied by the gain.
struct PanCoefficients
{
    float leftToLeft, rightToLeft, rightToRight, leftToRight;
};

// Pan runs from 0 to 1 with 0.5 as centre and is not clamped here. Off centre, the side the pan
// moves away from is partly folded into the other instead of being dropped: at 0.25 with gain 1, c
// = 0.5 and d = 1, so left keeps 1.0 and takes 0.5 of the right, and right keeps 0.5. For each
// input the two shares add up to the gain.
PanCoefficients panCoefficients(float pan, float gain)
{
    const float c = std::min(2.0f * pan, 1.0f);
    const float d = std::min(2.0f - 2.0f * pan, 1.0f);
    return {gain * d, gain * (1.0f - c), gain * c, gain * (1.0f - d)};
}

struct PanSteps
{
    PanCoefficients start, step;
};

// Both ends are turned into coefficients first and the coefficients are interpolated, not the pan.
// From 0.25 to 0.75 at gain 1, leftToLeft passes 0.75 halfway, whereas a fixed pan of 0.5 gives
// 1.0. The division by count means the end values belong to frame count, the first of the next
// block. The callers reject a count of 0 beforehand.
PanSteps panSteps(float startPan, float endPan, float startGain, float endGain, int count)
{
    const PanCoefficients a = panCoefficients(startPan, startGain);
    const PanCoefficients b = panCoefficients(endPan, endGain);
    const float n = static_cast<float>(count);
    return {a,
            {(b.leftToLeft - a.leftToLeft) / n, (b.rightToLeft - a.rightToLeft) / n,
             (b.rightToRight - a.rightToRight) / n, (b.leftToRight - a.leftToRight) / n}};
}

// Checks the two arrays and the counts but not the pointers inside the arrays, which the caller
// must supply for each pair.
bool pairsValid(float* const* lefts, float* const* rights, int pairCount, int count)
{
    return lefts != nullptr && rights != nullptr && pairCount > 0 && count > 0;
}

// The vector loops advance by four frames with aligned loads, so one unaligned buffer or a count
// such as 130 sends the whole call to the plain loop.
bool canUseVector(int count, std::initializer_list<const void*> buffers)
{
    if (count % 4 != 0) return false;
    for (const void* b : buffers)
        if (!isAligned16(b)) return false;
    return true;
}

bool canUseVectorPairs(float* const* lefts, float* const* rights, int pairCount, int count)
{
    if (count % 4 != 0) return false;
    for (int k = 0; k < pairCount; ++k)
        if (!isAligned16(lefts[k]) || !isAligned16(rights[k])) return false;
    return true;
}
} // namespace

NIMBRA_HOT_PATH bool isAligned16(const void* address)
{
    return (reinterpret_cast<uintptr_t>(address) & 15u) == 0;
}

//==============================================================================
namespace BufferArithmetic::scalar
{
void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count)
{
    for (int i = 0; i < count; ++i)
    {
        dstL[i] += srcL[i];
        dstR[i] += srcR[i];
    }
}

void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain, int count)
{
    for (int i = 0; i < count; ++i)
    {
        dstL[i] += gain * srcL[i];
        dstR[i] += gain * srcR[i];
    }
}

void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count)
{
    if (count <= 0) return;
    const float step = (endGain - startGain) / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
    {
        // The gain is computed afresh from i, so rounding errors do not build up over the block.
        // From 0 to 1 over 4 frames the gains are 0, 0.25, 0.5 and 0.75; the end gain itself is
        // left for the next block's start.
        const float g = startGain + static_cast<float>(i) * step;
        dstL[i] += g * srcL[i];
        dstR[i] += g * srcR[i];
    }
}

void applyGainStereo(float* left, float* right, float gain, int count)
{
    for (int i = 0; i < count; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
}

void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count)
{
    for (int i = 0; i < count; ++i)
    {
        left[i] *= gainL;
        right[i] *= gainR;
    }
}

void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count)
{
    applyGainRampsStereo(left, right, startGain, endGain, startGain, endGain, count);
}

void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count)
{
    if (count <= 0) return;
    const float n = static_cast<float>(count);
    const float stepL = (endL - startL) / n;
    const float stepR = (endR - startR) / n;
    for (int i = 0; i < count; ++i)
    {
        const float fi = static_cast<float>(i);
        left[i] *= startL + fi * stepL;
        right[i] *= startR + fi * stepR;
    }
}

// Pair 0 is both an input and the output; the other pairs are read and left as they are. The gain
// is applied once to the finished sum. With a single pair the inner loop does not run and this is
// a plain gain.
void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    for (int i = 0; i < count; ++i)
    {
        float l = lefts[0][i];
        float r = rights[0][i];
        for (int k = 1; k < pairCount; ++k)
        {
            l += lefts[k][i];
            r += rights[k][i];
        }
        lefts[0][i] = gain * l;
        rights[0][i] = gain * r;
    }
}

void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    const PanCoefficients p = panCoefficients(pan, gain);
    for (int i = 0; i < count; ++i)
    {
        // Sums are collected in locals because both outputs need both inputs of pair 0, and
        // storing the left one early would spoil the right.
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < pairCount; ++k)
        {
            const float inL = lefts[k][i];
            const float inR = rights[k][i];
            l += inL * p.leftToLeft + inR * p.rightToLeft;
            r += inR * p.rightToRight + inL * p.leftToRight;
        }
        lefts[0][i] = l;
        rights[0][i] = r;
    }
}

void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    const PanSteps s = panSteps(startPan, endPan, startGain, endGain, count);
    for (int i = 0; i < count; ++i)
    {
        const float fi = static_cast<float>(i);
        const float ll = s.start.leftToLeft + fi * s.step.leftToLeft;
        const float rl = s.start.rightToLeft + fi * s.step.rightToLeft;
        const float rr = s.start.rightToRight + fi * s.step.rightToRight;
        const float lr = s.start.leftToRight + fi * s.step.leftToRight;
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < pairCount; ++k)
        {
            const float inL = lefts[k][i];
            const float inR = rights[k][i];
            l += inL * ll + inR * rl;
            r += inR * rr + inL * lr;
        }
        lefts[0][i] = l;
        rights[0][i] = r;
    }
}
} // namespace BufferArithmetic::scalar

//==============================================================================
namespace
{
// Frame indexes i .. i + 3 as floats.
inline __m128 frameIndexes(int i)
{
    // _mm_set_epi32 takes the highest lane first, so lane 0 receives i itself: i = 8 gives 8, 9,
    // 10, 11.
    return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(i), _mm_set_epi32(3, 2, 1, 0)));
}

// start + index * step, per lane.
inline __m128 rampAt(__m128 index, float start, float step)
{
    return _mm_add_ps(_mm_set1_ps(start), _mm_mul_ps(index, _mm_set1_ps(step)));
}
} // namespace

namespace BufferArithmetic::vector
{
// _mm_load_ps and _mm_store_ps require 16-byte alignment and may fault without it. The loop also
// works in whole groups of four: a count of 6 would touch frames 6 and 7. Call the functions of
// this namespace directly only when both conditions hold.
NIMBRA_HOT_PATH void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count)
{
    for (int i = 0; i < count; i += 4)
    {
        _mm_store_ps(dstL + i, _mm_add_ps(_mm_load_ps(dstL + i), _mm_load_ps(srcL + i)));
        _mm_store_ps(dstR + i, _mm_add_ps(_mm_load_ps(dstR + i), _mm_load_ps(srcR + i)));
    }
}

NIMBRA_HOT_PATH void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain, int count)
{
    const __m128 g = _mm_set1_ps(gain);
    for (int i = 0; i < count; i += 4)
    {
        _mm_store_ps(dstL + i, _mm_add_ps(_mm_load_ps(dstL + i), _mm_mul_ps(g, _mm_load_ps(srcL + i))));
        _mm_store_ps(dstR + i, _mm_add_ps(_mm_load_ps(dstR + i), _mm_mul_ps(g, _mm_load_ps(srcR + i))));
    }
}

NIMBRA_HOT_PATH void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count)
{
    if (count <= 0) return;
    const float step = (endGain - startGain) / static_cast<float>(count);
    for (int i = 0; i < count; i += 4)
    {
        // Lane n holds the gain for frame i + n, with the step still being the change per single
        // frame, not per group.
        const __m128 g = rampAt(frameIndexes(i), startGain, step);
        _mm_store_ps(dstL + i, _mm_add_ps(_mm_load_ps(dstL + i), _mm_mul_ps(g, _mm_load_ps(srcL + i))));
        _mm_store_ps(dstR + i, _mm_add_ps(_mm_load_ps(dstR + i), _mm_mul_ps(g, _mm_load_ps(srcR + i))));
    }
}

NIMBRA_HOT_PATH void applyGainStereo(float* left, float* right, float gain, int count)
{
    applyGainsStereo(left, right, gain, gain, count);
}

NIMBRA_HOT_PATH void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count)
{
    const __m128 gl = _mm_set1_ps(gainL);
    const __m128 gr = _mm_set1_ps(gainR);
    for (int i = 0; i < count; i += 4)
    {
        _mm_store_ps(left + i, _mm_mul_ps(_mm_load_ps(left + i), gl));
        _mm_store_ps(right + i, _mm_mul_ps(_mm_load_ps(right + i), gr));
    }
}

NIMBRA_HOT_PATH void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count)
{
    applyGainRampsStereo(left, right, startGain, endGain, startGain, endGain, count);
}

NIMBRA_HOT_PATH void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count)
{
    if (count <= 0) return;
    const float n = static_cast<float>(count);
    const float stepL = (endL - startL) / n;
    const float stepR = (endR - startR) / n;
    for (int i = 0; i < count; i += 4)
    {
        const __m128 index = frameIndexes(i);
        _mm_store_ps(left + i, _mm_mul_ps(_mm_load_ps(left + i), rampAt(index, startL, stepL)));
        _mm_store_ps(right + i, _mm_mul_ps(_mm_load_ps(right + i), rampAt(index, startR, stepR)));
    }
}

void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    const __m128 g = _mm_set1_ps(gain);
    for (int i = 0; i < count; i += 4)
    {
        // Starts from pair 0 and adds the rest in the same order as the plain loop, which keeps
        // the rounding alike.
        __m128 l = _mm_load_ps(lefts[0] + i);
        __m128 r = _mm_load_ps(rights[0] + i);
        for (int k = 1; k < pairCount; ++k)
        {
            l = _mm_add_ps(l, _mm_load_ps(lefts[k] + i));
            r = _mm_add_ps(r, _mm_load_ps(rights[k] + i));
        }
        _mm_store_ps(lefts[0] + i, _mm_mul_ps(g, l));
        _mm_store_ps(rights[0] + i, _mm_mul_ps(g, r));
    }
}

namespace
{
// Adds the panned pairs at frames i .. i + 3 with per-lane coefficients and stores them into pair 0.
inline void panSumBlock(float* const* lefts, float* const* rights, int pairCount, int i, __m128 ll, __m128 rl,
                        __m128 rr, __m128 lr)
{
    __m128 l = _mm_setzero_ps();
    __m128 r = _mm_setzero_ps();
    for (int k = 0; k < pairCount; ++k)
    {
        const __m128 inL = _mm_load_ps(lefts[k] + i);
        const __m128 inR = _mm_load_ps(rights[k] + i);
        l = _mm_add_ps(l, _mm_add_ps(_mm_mul_ps(inL, ll), _mm_mul_ps(inR, rl)));
        r = _mm_add_ps(r, _mm_add_ps(_mm_mul_ps(inR, rr), _mm_mul_ps(inL, lr)));
    }
    // Pair 0 is overwritten after the loop, since its frames were an input in the first pass.
    _mm_store_ps(lefts[0] + i, l);
    _mm_store_ps(rights[0] + i, r);
}
} // namespace

void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    const PanCoefficients p = panCoefficients(pan, gain);
    const __m128 ll = _mm_set1_ps(p.leftToLeft);
    const __m128 rl = _mm_set1_ps(p.rightToLeft);
    const __m128 rr = _mm_set1_ps(p.rightToRight);
    const __m128 lr = _mm_set1_ps(p.leftToRight);
    for (int i = 0; i < count; i += 4)
        panSumBlock(lefts, rights, pairCount, i, ll, rl, rr, lr);
}

void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    const PanSteps s = panSteps(startPan, endPan, startGain, endGain, count);
    for (int i = 0; i < count; i += 4)
    {
        const __m128 index = frameIndexes(i);
        panSumBlock(lefts, rights, pairCount, i, rampAt(index, s.start.leftToLeft, s.step.leftToLeft),
                    rampAt(index, s.start.rightToLeft, s.step.rightToLeft),
                    rampAt(index, s.start.rightToRight, s.step.rightToRight),
                    rampAt(index, s.start.leftToRight, s.step.leftToRight));
    }
}
} // namespace BufferArithmetic::vector

//==============================================================================
namespace BA = BufferArithmetic;

NIMBRA_HOT_PATH void mixAddStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, int count)
{
    // The list names each buffer that is read or written: leaving one out would let an unaligned
    // pointer reach an aligned load.
    if (canUseVector(count, {dstL, dstR, srcL, srcR}))
        BA::vector::mixAddStereo(dstL, dstR, srcL, srcR, count);
    else
        BA::scalar::mixAddStereo(dstL, dstR, srcL, srcR, count);
}

NIMBRA_HOT_PATH void mixAddScaledStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float gain, int count)
{
    if (canUseVector(count, {dstL, dstR, srcL, srcR}))
        BA::vector::mixAddScaledStereo(dstL, dstR, srcL, srcR, gain, count);
    else
        BA::scalar::mixAddScaledStereo(dstL, dstR, srcL, srcR, gain, count);
}

NIMBRA_HOT_PATH void mixAddRampStereo(float* dstL, float* dstR, const float* srcL, const float* srcR, float startGain,
                      float endGain, int count)
{
    if (canUseVector(count, {dstL, dstR, srcL, srcR}))
        BA::vector::mixAddRampStereo(dstL, dstR, srcL, srcR, startGain, endGain, count);
    else
        BA::scalar::mixAddRampStereo(dstL, dstR, srcL, srcR, startGain, endGain, count);
}

NIMBRA_HOT_PATH void applyGainStereo(float* left, float* right, float gain, int count)
{
    if (canUseVector(count, {left, right}))
        BA::vector::applyGainStereo(left, right, gain, count);
    else
        BA::scalar::applyGainStereo(left, right, gain, count);
}

NIMBRA_HOT_PATH void applyGainsStereo(float* left, float* right, float gainL, float gainR, int count)
{
    if (canUseVector(count, {left, right}))
        BA::vector::applyGainsStereo(left, right, gainL, gainR, count);
    else
        BA::scalar::applyGainsStereo(left, right, gainL, gainR, count);
}

NIMBRA_HOT_PATH void applyGainRampStereo(float* left, float* right, float startGain, float endGain, int count)
{
    if (canUseVector(count, {left, right}))
        BA::vector::applyGainRampStereo(left, right, startGain, endGain, count);
    else
        BA::scalar::applyGainRampStereo(left, right, startGain, endGain, count);
}

NIMBRA_HOT_PATH void applyGainRampsStereo(float* left, float* right, float startL, float endL, float startR, float endR,
                          int count)
{
    if (canUseVector(count, {left, right}))
        BA::vector::applyGainRampsStereo(left, right, startL, endL, startR, endR, count);
    else
        BA::scalar::applyGainRampsStereo(left, right, startL, endL, startR, endR, count);
}

void sumPairsScaled(float* const* lefts, float* const* rights, int pairCount, float gain, int count)
{
    // This check has to come first, because the next one reads the pointer arrays. The chosen loop
    // repeats it for callers that enter there directly.
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    if (canUseVectorPairs(lefts, rights, pairCount, count))
        BA::vector::sumPairsScaled(lefts, rights, pairCount, gain, count);
    else
        BA::scalar::sumPairsScaled(lefts, rights, pairCount, gain, count);
}

void panSumPairs(float* const* lefts, float* const* rights, int pairCount, float pan, float gain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    if (canUseVectorPairs(lefts, rights, pairCount, count))
        BA::vector::panSumPairs(lefts, rights, pairCount, pan, gain, count);
    else
        BA::scalar::panSumPairs(lefts, rights, pairCount, pan, gain, count);
}

void panSumPairsRamp(float* const* lefts, float* const* rights, int pairCount, float startPan, float endPan,
                     float startGain, float endGain, int count)
{
    if (!pairsValid(lefts, rights, pairCount, count)) return;
    if (canUseVectorPairs(lefts, rights, pairCount, count))
        BA::vector::panSumPairsRamp(lefts, rights, pairCount, startPan, endPan, startGain, endGain, count);
    else
        BA::scalar::panSumPairsRamp(lefts, rights, pairCount, startPan, endPan, startGain, endGain, count);
}

//==============================================================================
void scrambleSampleBytes(unsigned char* buffer, int64_t byteCount, uint32_t mask)
{
    // XORs the bytes with the mask, lowest byte first, repeating every four bytes: 0x04030201
    // applies 01, 02, 03, 04 and then 01 again. A second pass with the same mask restores the
    // data. The cycle starts at buffer[0], so data handled in pieces must be cut at multiples of
    // four bytes.
    if (buffer == nullptr || mask == 0) return;
    for (int64_t i = 0; i < byteCount; ++i)
        buffer[i] ^= static_cast<unsigned char>(mask >> (8 * (i & 3)));
}

namespace
{
// Puts the 24 bits into the top three bytes, so the sample's sign bit becomes the sign bit of the
// 32-bit value and no separate sign extension is needed. The result is 256 times the sample: FF FF
// FF is -1 and gives -256.
int32_t readUpper24(const unsigned char* p, bool littleEndian)
{
    const uint32_t b0 = littleEndian ? p[0] : p[2];
    const uint32_t b1 = p[1];
    const uint32_t b2 = littleEndian ? p[2] : p[0];
    return static_cast<int32_t>((b2 << 24) | (b1 << 16) | (b0 << 8));
}

int16_t readInt16LE(const unsigned char* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t readInt32LE(const unsigned char* p)
{
    // Each byte is widened to unsigned first, as shifting a promoted int by 24 could run into its
    // sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The float value of the sample at p (one sample of `bytes` bytes), before scaling.
float pcmSampleValue(const unsigned char* p, int bytes, bool littleEndian)
{
    // Two- and four-byte samples must already be little-endian here; convertPcmToFloat reverses
    // them beforehand. The flag still matters for the other sizes: it selects unsigned or signed
    // for one byte and the byte order for three.
    switch (bytes)
    {
    case 1:
        return littleEndian ? static_cast<float>(static_cast<int>(p[0]) - 128)
                            : static_cast<float>(static_cast<int8_t>(p[0]));
    case 2:
        return static_cast<float>(readInt16LE(p));
    case 3:
        return static_cast<float>(readUpper24(p, littleEndian));
    default:
        return static_cast<float>(readInt32LE(p));
    }
}
} // namespace

// Works on interleaved samples and changes buffer in place when it unmasks or reverses bytes, so
// converting the same bytes again would in general give different results. Each channel buffer
// must hold `frames` floats.
void convertPcmToFloat(int frames, unsigned char* buffer, uint32_t mask, int channels, int bytesPerSample,
                       bool littleEndian, float* const* channelBuffers)
{
    if (buffer == nullptr || channelBuffers == nullptr || frames <= 0 || channels <= 0 ||
        bytesPerSample < 1 || bytesPerSample > 4)
        return;

    // Widened before multiplying, so large blocks do not overflow an int.
    const int64_t sampleCount = static_cast<int64_t>(frames) * channels;
    // Unmasking comes first because the mask follows the stored byte positions, which the reversal
    // changes.
    scrambleSampleBytes(buffer, sampleCount * bytesPerSample, mask);

    // Three-byte samples are left out, since readUpper24 picks their bytes by the flag.
    if (!littleEndian && (bytesPerSample == 2 || bytesPerSample == 4))
        for (int64_t s = 0; s < sampleCount; ++s)
            std::reverse(buffer + s * bytesPerSample, buffer + (s + 1) * bytesPerSample);

    // 24-bit samples are read into the upper bits of a 32-bit value.
    const int scaleBits = bytesPerSample == 3 ? 31 : 8 * bytesPerSample - 1;
    // Full negative scale maps to -1.0: 16 bits give 1 / 32768 and 8 bits 1 / 128. For 24 bits the
    // divisor is 2^31, matching the factor 256 of readUpper24. The shift is done in 64 bits,
    // because 2^31 does not fit an int.
    const float scale = 1.0f / static_cast<float>(int64_t(1) << scaleBits);
    const int frameBytes = channels * bytesPerSample;

    for (int c = 0; c < channels; ++c)
    {
        float* out = channelBuffers[c];
        if (out == nullptr) continue;
        // Channel c starts c samples into the frame and advances by whole frames: in 16-bit stereo
        // the right channel reads at bytes 2, 6, 10.
        const unsigned char* p = buffer + c * bytesPerSample;
        for (int i = 0; i < frames; ++i, p += frameBytes)
            out[i] = pcmSampleValue(p, bytesPerSample, littleEndian) * scale;
    }
}

// Returns the sample at its integer size, not scaled to -1..1 as convertPcmToFloat does. Sizes
// other than 1, 2 and 3 bytes give 0.
float readSampleLE(const unsigned char* p, int bytes)
{
    if (p == nullptr) return 0.0f;
    switch (bytes)
    {
    case 1:
        return static_cast<float>(static_cast<int>(p[0]) - 128);
    case 2:
        return static_cast<float>(readInt16LE(p));
    case 3:
        // Shifting back by 8 removes the factor 256 and keeps the sign, so the range is
        // -8388608..8388607.
        return static_cast<float>(readUpper24(p, true) >> 8);
    default:
        return 0.0f;
    }
}

// The big-endian counterpart handles two and three bytes; a single byte gives 0 here, unlike in
// readSampleLE.
float readSampleBE(const unsigned char* p, int bytes)
{
    if (p == nullptr) return 0.0f;
    switch (bytes)
    {
    case 2:
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1])));
    case 3:
        return static_cast<float>(readUpper24(p, false) >> 8);
    default:
        return 0.0f;
    }
}
