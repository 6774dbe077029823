/*
 * Regroups two-channel blocks of any length into 32-frame chunks and returns the result 32 frames
 * late. The caller runs begin, then processes chunk and calls advance for as long as they return
 * true. Between blocks the frames held in fifoIn and fifoOut add up to 32, which is why there is
 * always enough output to finish a block.
 */
#include "plugin/BlockAdapter32.h"

#include <cstring>

bool BlockAdapter32::begin(float* const* input, float* const* output, int n)
{
    in = input;
    out = output;
    frames = n > 0 ? n : 0;
    readPos = 0;
    writePos = 0;
    if (resetPending)
    {
        // From silence: the output starts with one chunk of zeros, the bus one chunk late.
        resetPending = false;
        // Zero held input and 32 held output frames restore the sum of 32. A first block of 10
        // frames then leaves 10 in fifoIn and 22 zeros in fifoOut.
        fifoInCount = 0;
        std::memset(fifoOut, 0, sizeof(fifoOut));
        fifoOutCount = kChunk;
    }
    const bool ready = fillNext();
    if (!ready) finishBuffered();
    return ready;
}

bool BlockAdapter32::fillNext()
{
    while (readPos < frames && fifoInCount < kChunk)
    {
        const int take = frames - readPos < kChunk - fifoInCount ? frames - readPos : kChunk - fifoInCount;
        for (int c = 0; c < 2; ++c)
            std::memcpy(fifoIn[c] + fifoInCount, in[c] + readPos, sizeof(float) * static_cast<size_t>(take));
        fifoInCount += take;
        readPos += take;
    }
    if (fifoInCount == kChunk)
    {
        std::memcpy(work, fifoIn, sizeof(work));
        fifoInCount = 0;
        return true;
    }
    return false;
}

bool BlockAdapter32::advance()
{
    for (int c = 0; c < 2; ++c)
        std::memcpy(fifoOut[c] + fifoOutCount, work[c], sizeof(float) * kChunk);
    fifoOutCount += kChunk;
    // The next input is read before any output is written, since writing first could overwrite
    // unread frames in shared arrays. After a reset, a 48-frame block reads its last 16 frames
    // here, writes 48 of the 64 held and keeps 16.
    bool more = fillNext();
    // Only frames whose input has been read may be written (the arrays may be shared).
    const int writable = readPos - writePos < fifoOutCount ? readPos - writePos : fifoOutCount;
    if (writable > 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::memcpy(out[c] + writePos, fifoOut[c], sizeof(float) * static_cast<size_t>(writable));
            // The remaining frames shift to the front; source and destination can overlap, so
            // memcpy would not do.
            std::memmove(fifoOut[c], fifoOut[c] + writable,
                         sizeof(float) * static_cast<size_t>(fifoOutCount - writable));
        }
        writePos += writable;
        fifoOutCount -= writable;
    }
    if (!more) finishBuffered();
    return more;
}

void BlockAdapter32::finishBuffered()
{
    const int rest = frames - writePos;
    if (rest <= 0) return;
    for (int c = 0; c < 2; ++c)
    {
        std::memcpy(out[c] + writePos, fifoOut[c], sizeof(float) * static_cast<size_t>(rest));
        std::memmove(fifoOut[c], fifoOut[c] + rest, sizeof(float) * static_cast<size_t>(fifoOutCount - rest));
    }
    writePos += rest;
    fifoOutCount -= rest;
}
