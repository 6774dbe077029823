#pragma once

#include <vector>

/** A ring of 32-sample blocks read by up to 32 fixed taps, each a delay and a gain. */
class MultiTapDelay
{
public:
    static constexpr int kMaxTaps = 32;

    /** Allocates a ring of size samples (a power of two, at least 64). */
    explicit MultiTapDelay (int size);

    /** Copies count taps (at most 32); delays are kept inside the ring. */
    void setTaps (int count, const int* delays, const float* gains);
    /** Writes in, then out = the sum of gain x the block delay samples before it. */
    void process (float* out, const float* in);
    /** Zeroes the ring. */
    void clear();

    int getTapCount() const { return tapCount; }
    int getTapDelay (int i) const { return delays[i]; }
    float getTapGain (int i) const { return gains[i]; }

private:
    std::vector<float> ring;
    int mask = 0;
    int writeIndex = 0;
    int tapCount = 0;
    int delays[kMaxTaps] {};
    float gains[kMaxTaps] {};
};
