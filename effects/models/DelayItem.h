#pragma once

#include <cstdint>

#include "effects/models/BiquadSection.h"
#include "effects/models/DspLfo.h"
#include "effects/models/SampleBlock.h"

/** The smallest power of two that is at least n (1 for n <= 1; at most 2^30). */
int nextPowerOfTwo (int n);

/** A power-of-two ring buffer with a write and a read index, processed in 32-sample blocks:
    the delay line that the delay-based models are built from. Between operations
    read = (write - delay) modulo size. Buffers are allocated at construction only. */
class DelayItem
{
public:
    /** Room for maxDelay samples (rounded up to a power of two), delay size / 2. */
    explicit DelayItem (int maxDelay, bool withSecondBuffer = false);
    virtual ~DelayItem();
    DelayItem (const DelayItem&) = delete;
    DelayItem& operator= (const DelayItem&) = delete;

    /** Zeroes both buffers, places the indexes for the current delay and returns it. */
    int clear();
    /** Sets the delay in samples (0..size - 1). Once cleared, a longer delay silences the
        samples it brings back; while deferred only the pending delay is recorded. */
    void setDelay (int d);

    /** Reads 32 samples at the read index into out, writes in at the write index; returns
        the new write index. */
    int readWriteBlock (float* out, const float* in);
    /** Skips 32 samples of reading and writes in. */
    void writeBlock (const float* in);
    /** After a block was written: the tap exactly d samples behind each sample of it. */
    void readTap (float* out, int d) const;
    void readTapScaled (float* out, int d, float gain) const;
    void addTapScaled (float* out, int d, float gain) const;
    /** A tap gliding from start (19.13 fixed point) toward target samples across the block,
        cubic interpolation, 3 samples further back than its delay; adds gain x tap to out.
        Returns the delay reached, to pass as the next start. */
    int addModulatedTap (float* out, int start, float target, float gain) const;
    int readModulatedTap (float* out, int start, float target, float gain) const;
    /** As the cubic taps with linear interpolation and no extra 3 samples. */
    /** readModulatedTap with a 64-bit position, for rings whose delays reach 2^18 samples and
        beyond, where delay x 8192 no longer fits 32 bits. */
    int64_t readModulatedTapWide (float* out, int64_t start, float target, float gain) const;
    int addModulatedTapLinear (float* out, int start, float target, float gain) const;
    int readModulatedTapLinear (float* out, int start, float target, float gain) const;

    int getSize() const { return size; }
    int getDelay() const { return delay; }
    int getReadIndex() const { return readIndex; }
    int getWriteIndex() const { return writeIndex; }
    int getPendingDelay() const { return pendingDelay; }
    bool isCleared() const { return cleared != 0; }
    float* getBuffer() { return buffer; }
    float* getSecondBuffer() { return secondBuffer; }

    /** While set, setDelay only records the pending delay for the owner to apply later. */
    bool deferred = false;
    /** The gain g of the all-pass and comb forms. */
    float coefficient = 0.5f;

protected:
    /** Catmull-Rom through newer, base, older, oldest at fraction f from base toward older. */
    static float cubicAt (float newer, float base, float older, float oldest, float f);
    float at (int index) const { return buffer[index & mask]; }
    template <typename Position, bool cubic, bool add>
    Position modulatedTap (float* out, Position start, float target, float gain) const;

    int cleared = 0;
    float* buffer = nullptr;
    float* secondBuffer = nullptr;
    int pendingDelay = -1;
    int size = 1;
    int mask = 0;
    int delay = 0;
    int writeIndex = 0;
    int readIndex = 0;
};

/** Schroeder all-pass: y = s - g x; the line takes y g + x. */
class AllPass : public DelayItem
{
public:
    using DelayItem::DelayItem;
    void process (float* out, const float* in);
};

/** Feedback comb: out is the delayed signal; the line takes out g + x. */
class Comb : public DelayItem
{
public:
    using DelayItem::DelayItem;
    void process (float* out, const float* in);
};

/** Plain delay. */
class BasicDelay : public DelayItem
{
public:
    using DelayItem::DelayItem;
    void process (float* out, const float* in) { readWriteBlock (out, in); }
};

/** A delay line whose read position is modulated by a triangle LFO stepped once per block
    (offset in 16.16 fixed point, between -depth and +depth). */
class DelayItemLFO : public DelayItem
{
public:
    explicit DelayItemLFO (int maxDelay);

    /** Re-times the LFO for a sample rate (one step per 32 samples). */
    void setSampleRate (float fs);
    /** A triangle at rate Hz swinging the delay by up to depthSamples. */
    void setModulation (int depthSamples, float rate);
    /** Clears the line, starts the LFO at a phase in [0, 1) and returns the first offset. */
    int reset (float startPhase);
    /** Feedback comb with the modulated read position, linear interpolation. */
    void processComb (float* out, const float* in);

    DspLfo lfo;
    int currentOffset = 0;
    int step = 0;
    float depth = 0.0f;

protected:
    /** Steps the LFO once and sets the per-sample offset step for the block. */
    void prepareBlock();
    /** The comb (linear interpolation) or the all-pass (cubic) with the modulated read. */
    template <bool allPass>
    void processModulated (float* out, const float* in);
    /**
        One block with the modulated read: read (i, f) gives the sample at ring index i moved
        by the fraction f toward i - 1; the all-pass outputs that minus g x, the comb outputs it
        as it is, and both store output x g + x. The offset floors through the shift and the
        16-bit fraction, so negative offsets interpolate just as positive ones.
    */
    template <bool allPass, typename Read>
    void runModulated (float* out, const float* in, Read&& read)
    {
        prepareBlock();
        const float g = coefficient;
        for (int k = 0; k < kBlockSize; ++k)
        {
            const int i = readIndex - (currentOffset >> 16);
            const float f = float (currentOffset & 0xFFFF) * (1.0f / 65536.0f);
            const float x = in[k];
            float y = read (i, f);
            if constexpr (allPass) y -= g * x;
            buffer[writeIndex] = y * g + x;
            out[k] = y;
            writeIndex = (writeIndex + 1) & mask;
            ++readIndex;
            currentOffset += step;
        }
        readIndex &= mask;
    }
};

/** All-pass whose read position follows the LFO, cubic interpolation. */
class AllPassLFO : public DelayItemLFO
{
public:
    using DelayItemLFO::DelayItemLFO;
    void process (float* out, const float* in);
};

/** Feedback comb whose delay glides to a target across each block (20.12 fixed point),
    measured from the write index: a delay of 1.0 reads the previous input. */
class CombVariable : public DelayItem
{
public:
    using DelayItem::DelayItem;
    void process (float* out, const float* in, float target);

    int current = 0;
};

/** CombVariable with a second-order section in the loop. */
class CombVariableBiquad : public DelayItem
{
public:
    using DelayItem::DelayItem;
    void process (float* out, const float* in, float target);

    int current = 0;
    BiquadSection section;
};
