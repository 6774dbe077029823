#pragma once

#include "effects/models/Oversampler.h"
#include "effects/models/SampleBlock.h"
#include "effects/models/PartitionedConvolver.h"

#include <vector>

/**
    Convolves 32-sample blocks with a short stored 44.1 kHz impulse (at most
    16800 samples) resampled to the current rate and played at a speed factor.
    The impulse is cut to a length class of 512 .. 8192 samples whose last
    quarter fades out. Above 48 kHz it works at half the rate: 2:1 down,
    convolve 16 samples, 1:2 up.
*/
class ResamplingConvolver
{
public:
    static constexpr int kMaxImpulse = 16800;
    static constexpr int kMaxClass = 8192;

    ResamplingConvolver();

    /** Reconfigures when the rate moves by more than 1 Hz. Allocates; not for the audio thread. */
    void setSampleRate(float rate);
    /** count samples at 44.1 kHz (at most 16800 are kept); the class becomes min(maxLength, 8192). */
    void setImpulse(const float* samples, int count, float speed, int maxLength);
    /** One 32-sample block; silent until an impulse of class 512, 1024, 2048, 4096 or 8192 is set. */
    void process(SampleBlock& out, const SampleBlock& in);
    void reset();

    int getLengthClass() const { return lengthClass; }
    bool isHalfRate() const { return halfRate; }
    const PartitionedConvolver& getConvolver() const { return convolver; }

private:
    PartitionedConvolver convolver;
    std::vector<float> fade;
    /** Two zeros, then the impulse, zero-filled behind it. */
    std::vector<float> store;
    std::vector<float> resampled;
    float speed = 1.0f;
    float interpolatorState[3] = {};
    Oversampler decimator;
    float sampleRate = 1.0f;
    int lengthClass = 0;
    bool halfRate = false;
    /** A scheme for the length class is built. */
    bool configured = false;
    alignas(16) float halfIn[kBlockSize] = {};
    alignas(16) float halfOut[kBlockSize] = {};

    void rebuild();
};
