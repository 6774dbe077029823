#pragma once

#include "effects/models/DelayItem.h"
#include "effects/models/DizudodaDSPWrapper.h"

/**
    A plain mono delay block set in seconds: the delay in samples is the time at the stored rate,
    halved while it would not fit the line, and never below 32 samples. Runs any number of frames.
*/
class LumoraBasicDelay : public BasicDelay, public DizudodaDSPWrapper
{
public:
    static constexpr int kMaxDelay = 23040;
    static constexpr int kMinDelay = 32;

    LumoraBasicDelay();

    /** Zeroes the line and its indexes. */
    void reset() override;
    /** Stores the rate and derives the delay from the stored time again. */
    void setSampleRate(float rate) override;
    /** Stores the time in seconds and derives the delay at the stored rate. */
    void setDelayTime(float seconds);
    /** out[i] = in[i - delay] for frames samples; in and out may be the same. */
    void processChannel(const float* in, float* out, int frames);
    /** 32 frames of the first channel of the input pair into the output pair. */
    void processBlock(const float* in, float* out) override { processChannel(in, out, kBlockSize); }

    /** The delay in samples that a time and a rate give. */
    static int delayFor(float seconds, float rate);

private:
    void applyDelay();

    float seconds = 0.0f;
    float rate = 0.0f;
};
