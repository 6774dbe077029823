#pragma once

#include <cstdint>

/** Number of samples in every toolkit block. */
constexpr int kBlockSize = 32;

/** 32 samples kept inside the record, reached through a pointer that is 16-byte aligned
    whatever the record's own alignment. Copying a block copies its samples, never the
    pointer. */
class SampleBlock
{
public:
    SampleBlock();
    SampleBlock(const SampleBlock& other);
    SampleBlock& operator= (const SampleBlock& other);

    /** The 32 aligned samples. */
    float* data() { return samples; }
    const float* data() const { return samples; }
    float& operator[] (int i) { return samples[i]; }
    float operator[] (int i) const { return samples[i]; }
    operator float*() { return samples; }
    operator const float*() const { return samples; }

    /** Copies the 32 samples of another block. */
    void copyFrom (const SampleBlock& source);
    /** Copies 32 floats from a plain array. */
    void assign (const float* source);
    /** Kind 1: all ones; kind 2: white noise from the shared generator; else silence. */
    void fill (int kind);

private:
    float storage[kBlockSize + 4];
    float* samples;
};

/** Advances the process-wide noise generator once and returns a value in [-1, 1). */
float nextNoiseSample();
/** The same generator on a state of the caller's own: advances seed once, returns a value in [-1, 1). */
float nextNoiseSample (uint32_t& seed);
/** The shared generator's state (seed x 1103515245 + 12345 per step, starting at 1). */
uint32_t& noiseSeed();

// Whole-block operations. Every pointer is a 16-byte aligned block of 32 floats.
float blockPeak (const float* block);
float blockEnergy (const float* block);
void addBlocks (float* out, const float* a, const float* b);
void subtractBlocks (float* out, const float* a, const float* b);
void multiplyBlocks (float* out, const float* a, const float* b);
void accumulateBlock (float* out, const float* in);
void subtractFromBlock (float* out, const float* in);
void multiplyIntoBlock (float* out, const float* in);
void scaleBlock (float* block, float gain);
void copyScaledBlock (float* out, const float* in, float gain);
void accumulateScaledBlock (float* out, const float* in, float gain);
/** out = a + b x gain. */
void mixScaledBlock (float* out, const float* a, const float* b, float gain);
/** out = out + (in - out) x amount. */
void crossfadeIntoBlock (float* out, const float* in, float amount);
/** Sample i is multiplied by start + i x (end - start) / 32. */
void rampGainBlock (float* block, float end, float start);
/** As rampGainBlock from start toward end, the gain summed once per pair of samples. */
void rampGainBlockPairs (float* block, float start, float end);
void addConstantToBlock (float* block, float value);
void absBlock (float* block);
/** Limits every sample to +-0.99995. */
void clampBlockNearUnity (float* block);
void maxAbsBlocks (float* out, const float* a, const float* b);
void maxAbsIntoBlock (float* out, const float* in);
/** True when a sample is subnormal (non-zero with a zero exponent field). */
bool blockHasDenormal (const float* block);
void int16BlockToFloat (float* out, const int16_t* in16);
/** Reinterprets each word as a signed 32-bit integer and divides it by 32768, in place. */
void int32BlockToFloatInPlace (float* block);

/** A value moving toward a target one block at a time. */
struct RampRecord
{
    float current = 0.0f;
    float* buffer = nullptr;
};

/** Writes a straight line from the record's value toward target into its buffer; the
    record's value becomes the target. */
void fillRampBlock (RampRecord& ramp, float target);
