/*
 * Provides the aligned 32-sample block and the elementwise arithmetic, gain ramps, level measures
 * and format conversions that work on it. The block type finds its aligned start once, at
 * construction, and its copies move samples only. The free functions take plain pointers and keep
 * no state, apart from the noise generator, whose shared seed also feeds noise fills.
 */
#include "effects/models/SampleBlock.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kNearUnity = 0.99995f;

/** Storage plus 16 bytes, rounded down to a multiple of 16. */
float* alignedStart (float* storage)
{
    // Moves the start on by 4 to 16 bytes for a float-aligned address, which the four spare floats
    // in storage cover: an address ending in hex 4 advances 12 bytes.
    const uintptr_t address = (reinterpret_cast<uintptr_t> (storage) + 16) & ~uintptr_t (15);
    return reinterpret_cast<float*> (address);
}
/** A plain comparison (unlike fmax), so that the loops vectorise. */
inline float larger (float a, float b)
{
    // If either value is NaN the comparison fails and b is returned.
    return a > b ? a : b;
}
} // namespace

// The samples are left uninitialised; fill, assign or a copy must come before the first read.
SampleBlock::SampleBlock() : samples (alignedStart (storage)) {}

// The pointer is worked out from this object's own storage, because a copied one would refer to
// the other block's memory.
SampleBlock::SampleBlock (const SampleBlock& other) : samples (alignedStart (storage))
{
    copyFrom (other);
}

SampleBlock& SampleBlock::operator= (const SampleBlock& other)
{
    copyFrom (other);
    return *this;
}

void SampleBlock::copyFrom (const SampleBlock& source)
{
    assign (source.samples);
}

void SampleBlock::assign (const float* source)
{
    // memmove allows the source to overlap the block, so self-assignment is harmless.
    std::memmove (samples, source, sizeof (float) * kBlockSize);
}

void SampleBlock::fill (int kind)
{
    for (int i = 0; i < kBlockSize; ++i)
        samples[i] = kind == 1 ? 1.0f : (kind == 2 ? nextNoiseSample() : 0.0f);
}

uint32_t& noiseSeed()
{
    // Callers get a reference, so writing to it restarts or repositions the shared sequence.
    static uint32_t seed = 1;
    return seed;
}

float nextNoiseSample()
{
    return nextNoiseSample (noiseSeed());
}

float nextNoiseSample (uint32_t& seed)
{
    // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on.
    seed = seed * 1103515245u + 12345u;
    // The low 30 bits are scaled to a span of 2 and shifted down by 1: seed 1 steps to 1103527590,
    // whose low bits are 29785766, giving about -0.9445.
    return float (seed & 0x3FFFFFFFu) * (1.0f / 536870912.0f) - 1.0f;
}

float blockPeak (const float* block)
{
    // Four separate maxima allow four samples to be compared at once; they are merged at the end.
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kBlockSize; i += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] = larger (lanes[l], std::fabs (block[i + l]));
    return larger (larger (lanes[0], lanes[1]), larger (lanes[2], lanes[3]));
}

float blockEnergy (const float* block)
{
    // A plain sum of squares, not a mean: a block of ones gives 32.
    float sum = 0.0f;
    for (int i = 0; i < kBlockSize; ++i)
        sum += block[i] * block[i];
    return sum;
}

void addBlocks (float* out, const float* a, const float* b)
{
    // Each index is read before it is written, so out may be the same block as a or b.
    for (int i = 0; i < kBlockSize; ++i) out[i] = a[i] + b[i];
}

void subtractBlocks (float* out, const float* a, const float* b)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = a[i] - b[i];
}

void multiplyBlocks (float* out, const float* a, const float* b)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = a[i] * b[i];
}

void accumulateBlock (float* out, const float* in)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] += in[i];
}

void subtractFromBlock (float* out, const float* in)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] -= in[i];
}

void multiplyIntoBlock (float* out, const float* in)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] *= in[i];
}

void scaleBlock (float* block, float gain)
{
    for (int i = 0; i < kBlockSize; ++i) block[i] *= gain;
}

void copyScaledBlock (float* out, const float* in, float gain)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = in[i] * gain;
}

void accumulateScaledBlock (float* out, const float* in, float gain)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] += in[i] * gain;
}

void mixScaledBlock (float* out, const float* a, const float* b, float gain)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = a[i] + b[i] * gain;
}

void crossfadeIntoBlock (float* out, const float* in, float amount)
{
    // An amount of 0 keeps out and 1 moves it to in.
    for (int i = 0; i < kBlockSize; ++i) out[i] += (in[i] - out[i]) * amount;
}

void rampGainBlock (float* block, float end, float start)
{
    // Note the argument order, end before start, the reverse of rampGainBlockPairs. The last
    // sample gets end - step, so a following ramp that starts at end continues evenly.
    const float step = (end - start) / float (kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
        block[i] *= start + float (i) * step;
}

void rampGainBlockPairs (float* block, float start, float end)
{
    const float step = (end - start) / float (kBlockSize);
    // The gain is accumulated rather than computed from the index, so rounding can differ slightly
    // from rampGainBlock.
    float gain = start;
    for (int i = 0; i < kBlockSize; i += 2)
    {
        block[i] *= gain;
        block[i + 1] *= gain + step;
        gain += step + step;
    }
}

void addConstantToBlock (float* block, float value)
{
    for (int i = 0; i < kBlockSize; ++i) block[i] += value;
}

void absBlock (float* block)
{
    for (int i = 0; i < kBlockSize; ++i) block[i] = std::fabs (block[i]);
}

void clampBlockNearUnity (float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
    {
        // NaN fails both tests and passes through unchanged.
        if (block[i] > kNearUnity) block[i] = kNearUnity;
        else if (block[i] < -kNearUnity) block[i] = -kNearUnity;
    }
}

void maxAbsBlocks (float* out, const float* a, const float* b)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = larger (std::fabs (a[i]), std::fabs (b[i]));
}

void maxAbsIntoBlock (float* out, const float* in)
{
    for (int i = 0; i < kBlockSize; ++i) out[i] = larger (std::fabs (out[i]), std::fabs (in[i]));
}

bool blockHasDenormal (const float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
        if (std::fpclassify (block[i]) == FP_SUBNORMAL) return true;
    return false;
}

void int16BlockToFloat (float* out, const int16_t* in16)
{
    // -32768 maps to exactly -1 and 32767 to just under 1.
    for (int i = 0; i < kBlockSize; ++i) out[i] = float (in16[i]) / 32768.0f;
}

void int32BlockToFloatInPlace (float* block)
{
    for (int i = 0; i < kBlockSize; ++i)
    {
        int32_t word;
        // Copying the bytes reads the integer without breaking the aliasing rules for float
        // storage.
        std::memcpy (&word, block + i, sizeof (word));
        block[i] = float (word) / 32768.0f;
    }
}

void fillRampBlock (RampRecord& ramp, float target)
{
    // The ramp's buffer must point to 32 writable floats, as it starts out null. Going from 0 to 1
    // writes 0, 1/32 and so on up to 31/32.
    const float step = (target - ramp.current) / float (kBlockSize);
    float value = ramp.current;
    for (int i = 0; i < kBlockSize; ++i)
    {
        ramp.buffer[i] = value;
        value += step;
    }
    // Setting the exact target, not the summed value, keeps rounding from building up over blocks.
    ramp.current = target;
}
