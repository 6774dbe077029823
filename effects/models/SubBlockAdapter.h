#pragma once

#include <atomic>

/**
    Runs a chain in blocks of exactly 32 frames on calls of any length. While the
    calls are whole numbers of 32-frame blocks it works in place without delay;
    from the first call that is not, its input passes through a FIFO primed with
    32 frames of silence and the output lags by 32 frames (until setAligned).
    With a constant delay it always takes the FIFO, so the lag never depends on
    the lengths of the calls.

    Loop: if (begin(...)) do { process workBlock into outBlock } while (next());
*/
class SubBlockAdapter
{
public:
    static constexpr int kBlock = 32;
    static constexpr int kFifoFrames = 24576;
    /** Frames a call may pass: the FIFO less one block. */
    static constexpr int kMaxFrames = kFifoFrames - kBlock;

    /** One channel, aligned, all buffers allocated; the primed FIFO block and the work blocks zeroed. */
    SubBlockAdapter();
    ~SubBlockAdapter();
    SubBlockAdapter(const SubBlockAdapter&) = delete;
    SubBlockAdapter& operator=(const SubBlockAdapter&) = delete;

    /** 1 or 2 channels. */
    void setChannels(int count) { channels = count < 1 ? 1 : (count > 2 ? 2 : count); }
    int getChannels() const { return channels; }

    /**
        Starts a call of frames (1..kMaxFrames; others pass nothing and return false); outputs may be
        the inputs. True when a work block is ready to be processed.
    */
    bool begin(float* const* outputs, const float* const* inputs, int frames);
    /** Delivers outBlock; true when another work block is ready, false when the call is complete. */
    bool next();

    /** The block to process, per channel (32 frames, 16-byte aligned). */
    float* workBlock(int channel) const { return work[channel & 1]; }
    /** Where the processed block goes, per channel. */
    float* outBlock(int channel) const { return out[channel & 1]; }

    /** Always delays by one block, whole-block calls too; set before the first call. */
    void setConstantDelay(bool on) { constantDelay = on; }
    bool hasConstantDelay() const { return constantDelay; }

    /** True while no buffering delay applies. */
    bool isAligned() const { return aligned.load(std::memory_order_relaxed); }
    /** Takes the direct path again from the next call that allows it (nothing pending, whole blocks); any thread. */
    void setAligned();
    /** Frames of the last processed block still to be delivered. */
    int getPending() const { return pending; }
    /** Frames held in each input FIFO. */
    int getFifoFill() const { return fifoFill; }

private:
    void loadWork(const float* const* from, int position);

    int channels = 1;
    int fifoFill = kBlock;
    int pending = 0;
    int written = 0;
    int readPos = 0;
    int frames = 0;
    int fastPos = 0;
    std::atomic<bool> aligned{true};
    std::atomic<bool> alignRequested{false};
    /** The current call runs on the direct path. */
    bool direct = false;
    bool constantDelay = false;
    /** Per channel, the one allocation that its fifo, work and out point into. */
    float* memory[2] = {};
    float* fifo[2] = {};
    float* work[2] = {};
    float* out[2] = {};
    float* outputs[2] = {};
    const float* inputs[2] = {};
};
