#pragma once

/**
    Feeds a bus to 32-frame processing. The bus is always delayed by 32 frames,
    whatever lengths the blocks take, so its timing never depends on how a host
    splits its cycles; remainders carry across blocks.
*/
class BlockAdapter32
{
public:
    static constexpr int kChunk = 32;

    /** The delay of the bus in frames. */
    static constexpr int kLatency = kChunk;

    /** Sets the reset flag: the next block starts from silence, dropping what was held (the delay stays). */
    void requestReset() { resetPending = true; }

    /** Starts a block of frames from in to out (two channels each; may be the same arrays). True when a chunk
     * is ready. */
    bool begin(float* const* in, float* const* out, int frames);
    /** The chunk to process (32 frames of two channels, written in place). */
    float* chunk(int channel) { return work[channel]; }
    /** Stores the processed chunk and moves on; true when another chunk is ready. */
    bool advance();

private:
    bool fillNext();
    void finishBuffered();

    bool resetPending = true;
    float* const* in = nullptr;
    float* const* out = nullptr;
    int frames = 0;
    // Frames read from the input and written to the output so far.
    int readPos = 0;
    int writePos = 0;
    float work[2][kChunk] = {};
    float fifoIn[2][kChunk] = {};
    int fifoInCount = 0;
    float fifoOut[2][2 * kChunk] = {};
    int fifoOutCount = 0;
};
