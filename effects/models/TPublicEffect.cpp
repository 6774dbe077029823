/*
 * Feeds a model fixed blocks from calls of varying length, alone or side by side with other
 * holders. process() either runs slices straight from the caller's buffers or sends passes through
 * processBuffered(), which queues input and carries the unread tail of the last output block to
 * the next call. That tail stays in the model's own output blocks, so they must not be overwritten
 * while pending is above 0. Buffered calls clear aligned, and reset() sets it again.
 */
#include "effects/models/TPublicEffect.h"

#include "effects/models/AlignedMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

TPublicEffect::TPublicEffect (TEffect* heldModel) : model (heldModel)
{
    // Builds the shared noise block now, so that the first process() call does not have to.
    antiDenormalNoise();
    for (float*& channel : fifo)
    {
        channel = static_cast<float*> (DspMemory::alignedAlloc (kFifoSize * sizeof (float), 16));
        if (channel == nullptr) throw std::bad_alloc();
        // The zeros supply the 32 frames of silence that the initial fifoFill counts as queued.
        std::memset (channel, 0, kFifoSize * sizeof (float));
    }
    blocks = new SampleBlock[12];
}

TPublicEffect::~TPublicEffect()
{
    for (float* channel : fifo)
        if (channel != nullptr) DspMemory::alignedFree (channel);
    delete[] blocks;
    delete model;
}

void TPublicEffect::setSampleRate (float rate, int inputs, int outputs)
{
    numInputs = inputs;
    numOutputs = outputs;
    model->setSampleRate (rate, inputs, outputs);
}

void TPublicEffect::reset()
{
    model->reset();
    aligned = 1;
}

int TPublicEffect::getLatency (int blockSize)
{
    ModelInfo info;
    model->getInfo (info);
    // A negative blockSize leaves the length out of the test, so aligned alone decides.
    const bool direct = aligned == 1 && (blockSize < 0 || blockSize % kBlockSize == 0);
    return info.latency + (direct ? 0 : kBlockSize);
}

void TPublicEffect::runBlock (float* const* sources, int at, int count)
{
    loadBlock (sources, at, count);
    model->process (blocks, blocks + 8, sideChannels);
}

void TPublicEffect::loadBlock (float* const* sources, int at, int count)
{
    const SampleBlock& noise = antiDenormalNoise();
    const int mainInputs = std::min (numInputs, 2);
    for (int ch = 0; ch < count; ++ch)
    {
        float* block = blocks[8 + ch].data();
        std::memcpy (block, sources[ch] + at, kBlockSize * sizeof (float));
        // The noise keeps recursive filters out of the slow denormal range when the input is
        // silent. Side channels are copied unchanged.
        if (ch < mainInputs)
            for (int i = 0; i < kBlockSize; ++i)
                block[i] += noise[i];
    }
}

int TPublicEffect::gatherSources (float** inputs, float** sources) const
{
    int count = 0;
    // Needs numInputs of at least 1, which both callers check first. Two main inputs and one side
    // channel give a count of 3 and fill blocks 8 to 10.
    sources[count++] = inputs[0];
    int next = 1;
    if (numInputs >= 2) sources[count++] = inputs[next++];
    const int side = std::clamp (sideChannels, 0, 2);
    for (int s = 0; s < side; ++s)
        sources[count++] = inputs[next++];
    return count;
}

bool TPublicEffect::processSideBySide (TPublicEffect* const* holders, float** const* outputs, float** const* inputs,
                                      int frames, int count, GroupRunner runner)
{
    constexpr int kMaxCount = 4;
    if (count < 1 || count > kMaxCount || frames <= 0) return false;
    // Every holder is checked before any state changes, so after false the caller can still run
    // process() on each one.
    for (int k = 0; k < count; ++k)
        if (holders[k]->numOutputs < 1 || holders[k]->numInputs < 1 || !holders[k]->takesDirectPath (frames))
            return false;

    float* sources[kMaxCount][4] = {};
    int sourceCount[kMaxCount] = {};
    TEffect* models[kMaxCount] = {};
    SampleBlock* modelOutputs[kMaxCount] = {};
    SampleBlock* modelInputs[kMaxCount] = {};
    int sides[kMaxCount] = {};
    for (int k = 0; k < count; ++k)
    {
        TPublicEffect& holder = *holders[k];
        sourceCount[k] = holder.gatherSources (inputs[k], sources[k]);
        models[k] = holder.model;
        modelOutputs[k] = holder.blocks;
        modelInputs[k] = holder.blocks + 8;
        sides[k] = holder.sideChannels;
    }
    for (int at = 0; at < frames; at += kBlockSize)
    {
        // All holders load their slice before any output is written, so an output buffer may
        // double as an input within the group.
        for (int k = 0; k < count; ++k)
            holders[k]->loadBlock (sources[k], at, sourceCount[k]);
        // When the runner declines, the blocks are still loaded and each model runs by itself with
        // the same result layout.
        if (!runner (models, modelOutputs, modelInputs, sides, count))
            for (int k = 0; k < count; ++k)
                models[k]->process (modelOutputs[k], modelInputs[k], sides[k]);
        for (int k = 0; k < count; ++k)
        {
            const int outs = std::min (holders[k]->numOutputs, 8);
            for (int ch = 0; ch < outs; ++ch)
                std::memcpy (outputs[k][ch] + at, holders[k]->blocks[ch].data(), kBlockSize * sizeof (float));
        }
    }
    return true;
}

void TPublicEffect::process (float** outputs, float** inputs, int frames)
{
    if (numOutputs < 1 || frames <= 0) return;
    // There are 8 output blocks, so further output channels are not written on the paths that run
    // the model.
    const int outs = std::min (numOutputs, 8);
    if (numInputs < 1)
    {
        // Without inputs the model does not run and all the outputs are silent.
        for (int ch = 0; ch < numOutputs; ++ch)
            std::memset (outputs[ch], 0, size_t (frames) * sizeof (float));
        return;
    }

    float* sources[4] = {};
    const int count = gatherSources (inputs, sources);

    if (takesDirectPath (frames))
    {
        for (int at = 0; at < frames; at += kBlockSize)
        {
            runBlock (sources, at, count);
            for (int ch = 0; ch < outs; ++ch)
                std::memcpy (outputs[ch] + at, blocks[ch].data(), kBlockSize * sizeof (float));
        }
        return;
    }

    // The FIFOs hold kMaxFramesPerPass new frames at most: longer calls go in passes.
    float* outPass[8] = {};
    float* inPass[4] = {};
    for (int done = 0; done < frames;)
    {
        // A call of 30000 frames that cannot go direct becomes passes of 24544 and 5456.
        const int pass = std::min (frames - done, kMaxFramesPerPass);
        for (int ch = 0; ch < outs; ++ch)
            outPass[ch] = outputs[ch] + done;
        for (int ch = 0; ch < count; ++ch)
            inPass[ch] = sources[ch] + done;
        processBuffered (outPass, inPass, count, pass);
        done += pass;
    }
}

void TPublicEffect::processBuffered (float** outputs, float* const* sources, int count, int frames)
{
    const int outs = std::min (numOutputs, 8);
    aligned = 0;
    // Input is queued before any output is written, which allows in-place buffers. Between passes
    // fifoFill + pending is 32, so at most 32 + kMaxFramesPerPass frames are held, exactly the
    // FIFO size.
    for (int ch = 0; ch < count; ++ch)
        std::memcpy (fifo[ch] + fifoFill, sources[ch], size_t (frames) * sizeof (float));
    fifoFill += frames;

    // The old tail covers the whole call, so no model block runs. Example: a first call of 48 runs
    // two blocks and leaves 16 pending; a call of 8 then takes frames 16 to 23 of the last block
    // and leaves 8.
    if (pending > frames)
    {
        for (int ch = 0; ch < outs; ++ch)
            std::memcpy (outputs[ch], blocks[ch].data() + kBlockSize - pending, size_t (frames) * sizeof (float));
        pending -= frames;
        return;
    }

    int written = 0;
    if (pending > 0)
    {
        // The tail must go out before runBlock() overwrites the output blocks.
        for (int ch = 0; ch < outs; ++ch)
            std::memcpy (outputs[ch], blocks[ch].data() + kBlockSize - pending, size_t (pending) * sizeof (float));
        written = pending;
    }
    int consumed = 0;
    // When the tail filled the call exactly, the loop is skipped, pending becomes 0 and 32 frames
    // stay queued.
    while (written < frames)
    {
        runBlock (fifo, consumed, count);
        consumed += kBlockSize;
        const int n = std::min (frames - written, kBlockSize);
        for (int ch = 0; ch < outs; ++ch)
            std::memcpy (outputs[ch] + written, blocks[ch].data(), size_t (n) * sizeof (float));
        written += kBlockSize;
    }
    // written counts whole blocks, so its excess over frames is what the last block still owes.
    pending = written - frames;
    fifoFill -= consumed;
    // The regions can overlap, hence memmove; the unread input must start at index 0 for the next
    // call.
    for (int ch = 0; ch < count; ++ch)
        std::memmove (fifo[ch], fifo[ch] + consumed, size_t (fifoFill) * sizeof (float));
}
