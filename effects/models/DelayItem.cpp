/*
 * Runs delay lines on a power-of-two ring, 32 samples at a time: plain blocks, taps behind the
 * write index, and feedback loops whose delay is fixed, LFO-driven or gliding. Positions wrap
 * through mask, so negative indices work too. Until clear has run, setDelay only notes the delay
 * and leaves the indexes alone. The taps expect the current block to be written already, while the
 * all-pass and comb loops read and write sample by sample. Moving delays are fixed-point integers
 * whose end value carries over into the next block.
 */
#include "effects/models/DelayItem.h"

#include "effects/models/SampleBlock.h"
#include "foundation/SystemHelpers.h"

#include <cstdint>
#include <cstring>

namespace
{
// Equals 65535 x 65536, so a phase offset of plus or minus 0.5 becomes plus or minus 2147450880,
// still inside 32 bits.
constexpr float kPhaseScale = 4294901760.0f;
/** 2^32 phase units per cycle times 32 samples per LFO step: 65535 x 2^21. */
constexpr float kBlockPhaseScale = 65535.0f * 2097152.0f;

/** Truncates toward zero through 64 bits, so that large products wrap instead of
    overflowing the conversion. */
int32_t toInt (float value)
{
    // For example 3000000000 becomes -1294967296.
    return int32_t (int64_t (value));
}
} // namespace

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

DelayItem::DelayItem (int maxDelay, bool withSecondBuffer)
    : size (nextPowerOfTwo (maxDelay)), mask (size - 1)
{
    // No buffer exists yet. This is sound only because cleared is still 0, so setDelay stores the
    // number and returns before its memset calls.
    setDelay (size / 2);
    writeIndex = delay;
    readIndex = 0;
    // Zeroed here too, so that a line used before its first clear reads silence.
    buffer = static_cast<float*> (alignedAlloc16 (sizeof (float) * size_t (size)));
    std::memset (buffer, 0, sizeof (float) * size_t (size));
    if (withSecondBuffer)
    {
        secondBuffer = static_cast<float*> (alignedAlloc16 (sizeof (float) * size_t (size)));
        std::memset (secondBuffer, 0, sizeof (float) * size_t (size));
    }
}

DelayItem::~DelayItem()
{
    if (secondBuffer != nullptr) alignedFree (secondBuffer);
    alignedFree (buffer);
}

int DelayItem::clear()
{
    cleared = 1;
    std::memset (buffer, 0, sizeof (float) * size_t (size));
    if (secondBuffer != nullptr) std::memset (secondBuffer, 0, sizeof (float) * size_t (size));
    readIndex = 0;
    writeIndex = delay;
    return delay;
}

void DelayItem::setDelay (int d)
{
    if (d >= size) d = size - 1;
    if (d < 0) d = 0;
    if (deferred)
    {
        pendingDelay = d;
        return;
    }
    // Before the first clear the indexes stay put; clear places them for whatever delay is set by
    // then.
    if (cleared == 0)
    {
        delay = d;
        return;
    }
    // With size 16, writeIndex 10 and delay 4 the read index is 6. A delay of 7 moves it to 3 and
    // silences 3 to 5; a delay of 12 moves it to 14 and silences 14, 15 and 0 to 5.
    const int newRead = (writeIndex + size - d) & mask;
    if (d >= delay)
    {
        // Samples that a longer delay brings back are silenced, never stale.
        if (newRead <= readIndex)
            std::memset (buffer + newRead, 0, sizeof (float) * size_t (readIndex - newRead));
        else
        {
            std::memset (buffer + newRead, 0, sizeof (float) * size_t (size - newRead));
            std::memset (buffer, 0, sizeof (float) * size_t (readIndex));
        }
    }
    readIndex = newRead;
    delay = d;
}

int DelayItem::readWriteBlock (float* out, const float* in)
{
    // The whole block is read before in is stored, so out must not overlap in, and a delay under
    // 32 would reach slots this block has yet to write.
    for (int k = 0; k < kBlockSize; ++k)
        out[k] = buffer[(readIndex + k) & mask];
    writeBlock (in);
    return writeIndex;
}

void DelayItem::writeBlock (const float* in)
{
    readIndex = (readIndex + kBlockSize) & mask;
    for (int k = 0; k < kBlockSize; ++k)
        buffer[(writeIndex + k) & mask] = in[k];
    writeIndex = (writeIndex + kBlockSize) & mask;
}

void DelayItem::readTap (float* out, int d) const
{
    readTapScaled (out, d, 1.0f);
}

void DelayItem::readTapScaled (float* out, int d, float gain) const
{
    // writeIndex already stands past the block, so d = 0 returns the block itself. The ring still
    // holds the full tap up to d = size - 32.
    const int base = writeIndex - d - kBlockSize;
    for (int k = 0; k < kBlockSize; ++k)
        out[k] = at (base + k) * gain;
}

void DelayItem::addTapScaled (float* out, int d, float gain) const
{
    const int base = writeIndex - d - kBlockSize;
    for (int k = 0; k < kBlockSize; ++k)
        out[k] += at (base + k) * gain;
}

float DelayItem::cubicAt (float p, float b, float c, float d, float f)
{
    // At f = 0 this gives b and at f = 1 it gives c, so neighbouring segments join without a jump.
    return (((p - 2.5f * b + 2.0f * c - 0.5f * d) + ((d - p) * 0.5f + (b - c) * 1.5f) * f) * f + (c - p) * 0.5f) * f + b;
}

template <typename Position, bool cubic, bool add>
Position DelayItem::modulatedTap (float* out, Position start, float target, float gain) const
{
    const Position end = sizeof (Position) == 4 ? Position (toInt (target * 8192.0f)) : Position (int64_t (target * 8192.0f));
    // Integer division drops the remainder: from 0 to 81928 the step is 2560 and the block ends at
    // 81920. Returning the position really reached keeps the next block continuous.
    const Position tapStep = (end - start) / kBlockSize;
    // At delay 0 and k = 31 the newer cubic sample lies at writeIndex - 3. Without the extra 3 it
    // would lie at writeIndex, which this block has not written.
    const int back = cubic ? kBlockSize + 3 : kBlockSize;
    // The ring's samples and fractions first, then the arithmetic over the block, which the compiler
    // runs several samples at a time.
    float newer[kBlockSize], base[kBlockSize], older[kBlockSize], oldest[kBlockSize], fraction[kBlockSize];
    for (int k = 0; k < kBlockSize; ++k)
    {
        const Position D = start + k * tapStep;
        // The low 13 bits are the fraction: D = 20480 is 2 whole samples plus 4096 / 8192 = 0.5.
        // Masking comes before the narrowing to int, so a 64-bit position fits.
        const int i = writeIndex - back + k - int ((D >> 13) & mask);
        fraction[k] = float (D & 0x1FFF) * (1.0f / 8192.0f);
        base[k] = at (i);
        older[k] = at (i - 1);
        if (cubic)
        {
            newer[k] = at (i + 1);
            oldest[k] = at (i - 2);
        }
    }
    for (int k = 0; k < kBlockSize; ++k)
    {
        const float f = fraction[k];
        const float v = cubic ? cubicAt (newer[k], base[k], older[k], oldest[k], f)
                              : (1.0f - f) * base[k] + f * older[k];
        out[k] = add ? out[k] + v * gain : v * gain;
    }
    return start + kBlockSize * tapStep;
}

int DelayItem::addModulatedTap (float* out, int start, float target, float gain) const
{
    return modulatedTap<int, true, true> (out, start, target, gain);
}

int DelayItem::readModulatedTap (float* out, int start, float target, float gain) const
{
    return modulatedTap<int, true, false> (out, start, target, gain);
}

int64_t DelayItem::readModulatedTapWide (float* out, int64_t start, float target, float gain) const
{
    return modulatedTap<int64_t, true, false> (out, start, target, gain);
}

int DelayItem::addModulatedTapLinear (float* out, int start, float target, float gain) const
{
    return modulatedTap<int, false, true> (out, start, target, gain);
}

int DelayItem::readModulatedTapLinear (float* out, int start, float target, float gain) const
{
    return modulatedTap<int, false, false> (out, start, target, gain);
}

//==============================================================================
void AllPass::process (float* out, const float* in)
{
    const float g = coefficient;
    for (int k = 0; k < kBlockSize; ++k)
    {
        // Taking x before out is written lets in and out be the same buffer. With g = 0.5 an
        // impulse of 1 gives -0.5 at once, then 0.75, 0.375 and so on, one delay apart.
        const float x = in[k];
        const float y = buffer[readIndex] - g * x;
        buffer[writeIndex] = y * g + x;
        out[k] = y;
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;
    }
}

void Comb::process (float* out, const float* in)
{
    const float g = coefficient;
    for (int k = 0; k < kBlockSize; ++k)
    {
        // With g = 0.5 an impulse returns as 1, 0.5, 0.25, one delay apart; the magnitude of g
        // must stay below 1 for the echoes to die out.
        const float y = buffer[readIndex];
        buffer[writeIndex] = y * g + in[k];
        out[k] = y;
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;
    }
}

//==============================================================================
DelayItemLFO::DelayItemLFO (int maxDelay) : DelayItem (maxDelay, false)
{
    lfo.setUpdateRate (44100.0f / 32.0f);
    lfo.updatePeriod = 32.0f / 44100.0f;
    lfo.kind = 0;
    lfo.rate = 1.0f;
    lfo.increment = 3116482;
    lfo.syncLength = 1.0f;
    lfo.tempo = 120.0f;
    lfo.shape = 0.5f;
    lfo.sync = false;
    // As a signed value this is -2147450880, the same phase that reset gives for a start phase of
    // 0.
    lfo.phase = int32_t (0x80008000u);
    lfo.nextValue();
    setSampleRate (44100.0f);
    setModulation (0, 0.015f);
    currentOffset = 0;
}

void DelayItemLFO::setSampleRate (float fs)
{
    lfo.updateRate = fs / 32.0f;
    lfo.updatePeriod = 32.0f / fs;
    // The synced rate is tempo / (240 x syncLength) cycles per second, so tempo 120 with
    // syncLength 1 gives 0.5. The increment covers 32 samples, hence it must be recomputed
    // whenever fs changes.
    if (lfo.sync)
        lfo.increment = toInt (0.004166667f / lfo.syncLength * lfo.tempo * kBlockPhaseScale / fs);
    else
        lfo.increment = toInt (kBlockPhaseScale / fs * lfo.rate);
}

void DelayItemLFO::setModulation (int depthSamples, float rate)
{
    lfo.configure (0, rate, 0.5f);
    // Scaled to 16.16 fixed point, the format of currentOffset.
    depth = float (depthSamples) * 65536.0f;
}

int DelayItemLFO::reset (float startPhase)
{
    clear();
    lfo.startPhase = startPhase;
    lfo.phase = toInt ((startPhase - 0.5f) * kPhaseScale);
    currentOffset = toInt (lfo.nextValue() * depth);
    return currentOffset;
}

void DelayItemLFO::prepareBlock()
{
    const float v = lfo.nextValue();
    // Measuring from the offset actually reached, not from the last LFO value, keeps division
    // remainders from adding up over the blocks.
    step = (toInt (v * depth) - currentOffset) / kBlockSize;
}

template <bool allPass>
void DelayItemLFO::processModulated (float* out, const float* in)
{
    // The cubic read also touches i + 1, so the delay must exceed the largest negative swing by at
    // least 2 samples, against 1 for the linear read, or it meets slots not yet written.
    if constexpr (allPass)
        runModulated<true> (out, in, [this] (int i, float f) { return cubicAt (at (i + 1), at (i), at (i - 1), at (i - 2), f); });
    else
        runModulated<false> (out, in, [this] (int i, float f) { return at (i) + (at (i - 1) - at (i)) * f; });
}

void DelayItemLFO::processComb (float* out, const float* in)
{
    processModulated<false> (out, in);
}

void AllPassLFO::process (float* out, const float* in)
{
    processModulated<true> (out, in);
}

//==============================================================================
void CombVariable::process (float* out, const float* in, float target)
{
    // Going from 100 to 108 samples gives 8 x 4096 / 32 = 1024, a quarter of a sample per step.
    const int glide = (toInt (target * 4096.0f) - current) / kBlockSize;
    const float g = coefficient;
    for (int k = 0; k < kBlockSize; ++k)
    {
        // A delay below 1.0 would select writeIndex itself, which still holds the sample from a
        // full ring ago.
        const int i = writeIndex - (current >> 12);
        const float f = float (current & 0xFFF) * (1.0f / 4096.0f);
        const float s = at (i) + (at (i - 1) - at (i)) * f;
        out[k] = s;
        buffer[writeIndex] = s * g + in[k];
        writeIndex = (writeIndex + 1) & mask;
        current += glide;
    }
    // The loop reads relative to writeIndex; readIndex moves along only to keep its distance for
    // setDelay.
    readIndex = (readIndex + kBlockSize) & mask;
}

void CombVariableBiquad::process (float* out, const float* in, float target)
{
    const int glide = (toInt (target * 4096.0f) - current) / kBlockSize;
    const float g = coefficient;
    BiquadSection& q = section;
    for (int k = 0; k < kBlockSize; ++k)
    {
        const int i = writeIndex - (current >> 12);
        const float f = float (current & 0xFFF) * (1.0f / 4096.0f);
        const float s = at (i) + (at (i - 1) - at (i)) * f;
        // The feedback terms are added, so a1 and a2 must carry the sign for that form. The
        // filtered y is both the output and what returns to the line, so the loop gain is g times
        // the section's gain.
        const float y = q.b0 * s + q.b1 * q.x1 + q.b2 * q.x2 + q.a1 * q.y1 + q.a2 * q.y2;
        q.x2 = q.x1;
        q.x1 = s;
        q.y2 = q.y1;
        q.y1 = y;
        out[k] = y;
        buffer[writeIndex] = y * g + in[k];
        writeIndex = (writeIndex + 1) & mask;
        current += glide;
    }
    readIndex = (readIndex + kBlockSize) & mask;
}
