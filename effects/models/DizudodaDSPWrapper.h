#pragma once

#include "effects/models/SampleBlock.h"

/**
    Interface of small stereo DSP blocks that units run inline on 32-frame blocks.
    Each block has an input pair and an output pair of 32 floats per channel,
    channel 0 first and contiguous.
*/
class DizudodaDSPWrapper
{
public:
    DizudodaDSPWrapper();
    virtual ~DizudodaDSPWrapper();
    DizudodaDSPWrapper (const DizudodaDSPWrapper&) = delete;
    DizudodaDSPWrapper& operator= (const DizudodaDSPWrapper&) = delete;

    virtual void reset() {}
    virtual void setSampleRate (float) {}
    /** Frames of delay the block adds. */
    virtual int getLatency() { return 0; }
    /** One stereo block: in and out each hold 64 floats, channel 0 first. */
    virtual void processBlock (const float*, float*) {}
    /** Two channels of 32 frames, processed in place. */
    virtual void processInPlace (float**) {}

    /** a and b (plus the anti-denormal noise) through processBlock; output channel 0 is written to b. */
    void processMono (const float* a, float* b);
    /** Both channels (plus the noise) through processInPlace on the output pair, then copied back. */
    void processStereo (float** channels);

protected:
    /** Input pair then output pair: 4 x 32 floats, 16-byte aligned. */
    float* inputPair;
    float* outputPair;

private:
    float* storage;
};
