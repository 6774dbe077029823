#pragma once

/**
    Feeds a bus to 32-frame processing. After a reset, blocks whose length is a
    multiple of 32 are processed in place; the first block of another length
    switches to buffered mode, in which the bus is delayed by 32 frames and
    remainders carry across blocks until the next reset.
*/
class BlockAdapter32
{
public:
    static constexpr int kChunk = 32;

    /** Sets the reset flag: the next block runs in place when its length is a multiple of 32. */
    void requestReset() { resetPending = true; }
    bool isBuffered() const { return buffered; }

    /** Starts a block of frames from in to out (two channels each; may be the same arrays). True when a chunk
     * is ready. */
    bool begin(float* const* in, float* const* out, int frames);
    /** The chunk to process (32 frames of two channels, written in place). */
    float* chunk(int channel) { return buffered ? work[channel] : out[channel] + position; }
    /** Stores the processed chunk and moves on; true when another chunk is ready. */
    bool advance();

private:
    bool fillNext();
    void finishBuffered();

    bool resetPending = true;
    bool buffered = false;
    float* const* in = nullptr;
    float* const* out = nullptr;
    int frames = 0;
    int position = 0;
    // Buffered mode: frames read from the input and written to the output so far.
    int readPos = 0;
    int writePos = 0;
    float work[2][kChunk] = {};
    float fifoIn[2][kChunk] = {};
    int fifoInCount = 0;
    float fifoOut[2][2 * kChunk] = {};
    int fifoOutCount = 0;
};
