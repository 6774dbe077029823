/*
 * Moves audio between calls of varying length and fixed work blocks. begin() picks the direct or
 * the FIFO path for the whole call and loads the first block; each next() delivers the processed
 * block and loads another. On the FIFO path fifoFill + pending stays 32 between calls. Undelivered
 * frames wait in the out block itself, so its contents must survive until the next begin().
 */
#include "effects/models/SubBlockAdapter.h"

#include "effects/models/AlignedMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
void copyFrames(float* to, const float* from, int count)
{
    // memmove because next() shifts the FIFO down over itself.
    std::memmove(to, from, sizeof(float) * size_t(count));
}
} // namespace

SubBlockAdapter::SubBlockAdapter()
{
    // One block to a channel holds its work block, its out block and its FIFO: two allocations where six
    // would do. Only the work blocks and the FIFO's primed block are read before they are written: the
    // rest of the FIFO stays untouched (and unmapped) until a call of that many frames comes.
    constexpr size_t kFloats = 2 * size_t(kBlock) + size_t(kFifoFrames);
    for (int c = 0; c < 2; ++c)
    {
        void* p = DspMemory::alignedAlloc(sizeof(float) * kFloats, 16);
        if (p == nullptr)
        {
            // The destructor does not run when a constructor throws, so the first channel is freed
            // here.
            if (c == 1) DspMemory::alignedFree(memory[0]);
            throw std::bad_alloc();
        }
        memory[c] = static_cast<float*>(p);
        std::memset(memory[c], 0, sizeof(float) * size_t(3 * kBlock));
        work[c] = memory[c];
        out[c] = memory[c] + kBlock;
        fifo[c] = memory[c] + 2 * kBlock;
    }
}

SubBlockAdapter::~SubBlockAdapter()
{
    for (float* p : memory)
        DspMemory::alignedFree(p);
}

void SubBlockAdapter::setAligned()
{
    alignRequested.store(true, std::memory_order_relaxed);
}

void SubBlockAdapter::loadWork(const float* const* from, int position)
{
    for (int c = 0; c < channels; ++c)
        copyFrames(work[c], from[c] + position, kBlock);
}

bool SubBlockAdapter::begin(float* const* outs, const float* const* ins, int count)
{
    // At most 32 frames are left in the FIFO, so 32 + kMaxFrames fills it exactly.
    if (count <= 0 || count > kMaxFrames) return false;
    frames = count;
    for (int c = 0; c < channels; ++c)
    {
        outputs[c] = outs[c];
        inputs[c] = ins[c];
    }
    // The request is consumed here, so begin() is the one place that writes aligned.
    if (alignRequested.exchange(false, std::memory_order_relaxed)) aligned.store(true, std::memory_order_relaxed);
    direct = !constantDelay && aligned.load(std::memory_order_relaxed) && pending == 0 && count % kBlock == 0;
    if (direct)
    {
        fastPos = 0;
        loadWork(inputs, 0);
        return true;
    }
    aligned.store(false, std::memory_order_relaxed);
    readPos = 0;
    // Input is stored before any output is written, since both may be the same buffer.
    for (int c = 0; c < channels; ++c)
        copyFrames(fifo[c] + fifoFill, inputs[c], count);
    fifoFill += count;
    if (pending > count)
    {
        // Example: a first call of 20 leaves 12 pending; a call of 10 then takes out frames 20 to
        // 29 and leaves 2.
        for (int c = 0; c < channels; ++c)
            copyFrames(outputs[c], out[c] + kBlock - pending, count);
        pending -= count;
        return false;
    }
    for (int c = 0; c < channels && pending > 0; ++c)
        copyFrames(outputs[c], out[c] + kBlock - pending, pending);
    written = pending;
    const float* fifos[2] = {fifo[0], fifo[1]};
    loadWork(fifos, readPos);
    return true;
}

bool SubBlockAdapter::next()
{
    if (direct)
    {
        // Only the block already loaded is overwritten, so in-place input further on is still
        // intact.
        for (int c = 0; c < channels; ++c)
            copyFrames(outputs[c] + fastPos, out[c], kBlock);
        fastPos += kBlock;
        if (fastPos >= frames) return false;
        loadWork(inputs, fastPos);
        return true;
    }
    readPos += kBlock;
    // The last block may be delivered in part, or not at all when pending frames already filled
    // the call.
    const int count = std::min(frames - written, kBlock);
    for (int c = 0; c < channels; ++c)
        copyFrames(outputs[c] + written, out[c], count);
    written += kBlock;
    const float* fifos[2] = {fifo[0], fifo[1]};
    if (written < frames)
    {
        loadWork(fifos, readPos);
        return true;
    }
    pending = written - frames;
    fifoFill -= readPos;
    for (int c = 0; c < channels; ++c)
        copyFrames(fifo[c], fifo[c] + readPos, fifoFill);
    return false;
}
