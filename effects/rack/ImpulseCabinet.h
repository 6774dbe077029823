#pragma once

#include "effects/models/Oversampler.h"
#include "effects/models/PartitionedConvolver.h"

#include <atomic>
#include <vector>

/**
    The stereo impulse-response cabinet: a recorded 44.1 kHz impulse of up to
    131072 frames, resampled to the current rate and convolved with zero latency
    in 32-frame blocks. Above 48 kHz it runs at half the rate (2:1 down, convolve
    16 frames, 1:2 up).

    Four length classes (2048, 4096, 8192, 131072 frames) each have a pair of
    convolvers; an impulse picks the smallest class that holds it. A class's
    pair is built for the current rate when an impulse first needs it at that
    rate (the longest class alone holds megabytes, and many cabinets never load
    a long impulse, or any). The cabinet is silent until its first impulse and
    while one is being loaded.
*/
class ImpulseCabinet
{
public:
    /** Longest impulse taken, in frames; longer ones are cut. */
    static constexpr int kMaxFrames = 131072;
    /** Frames of the stored impulse (room for resampling reads past the end). */
    static constexpr int kStoreFrames = 143000;
    static constexpr int kClassCount = 4;
    static constexpr int kBlock = 32;

    ImpulseCabinet();

    /** Takes a rate that moves by more than 1 Hz (every class is built again when next needed); outputs =
        channels processed (1 or 2). */
    void setSampleRate(float rate, int numInputs, int numOutputs);
    /** Takes frameCount interleaved stereo frames (reserved must be 0). Not for the audio thread. */
    void loadImpulse(int reserved, const float* stereoFrames, int frameCount);
    /** One 32-frame block per channel. */
    void process(float* const* outputs, const float* const* inputs);
    /** Clears every convolver and filter state; the impulse stays. */
    void reset();
    /** Level from the normalised parameter: -20 .. +20 dB. */
    void setLevel(float normalised);

    /** The impulse length class in use. */
    int getLengthClass() const { return kClassLengths[currentClass]; }
    bool isLoaded() const { return loaded.load(); }
    float getLevelFactor() const { return levelFactor; }

private:
    static constexpr int kClassLengths[kClassCount] = {2048, 4096, 8192, 131072};

    PartitionedConvolver convolvers[kClassCount][2];
    /** The rate each class's pair was built for (0: not built). */
    float builtRates[kClassCount] = {};
    /** Set by the first setSampleRate: before it no class is built and the cabinet stays silent. */
    bool rateKnown = false;
    int currentClass = 0;
    /** Left and right impulse at 44.1 kHz behind one zero sample, which the resampler reads as history
        (made by the first loadImpulse). */
    std::vector<float> stored[2];
    std::vector<float> resampled;
    float levelFactor = 1.0f;
    float sampleRate = 1.0f;
    bool highRate = false;
    int channels = 2;
    std::atomic<bool> loaded{false};
    std::atomic<bool> loading{false};
    Oversampler decimators[2];
    float interpolatorStates[2][3] = {};
    alignas(16) float halfIn[kBlock] = {};
    alignas(16) float halfOut[kBlock] = {};

    /** Builds the current class's pair for the current rate unless it is built for it. */
    void buildCurrentClass();
    void rebuild();
    void clearFilterStates();
};
