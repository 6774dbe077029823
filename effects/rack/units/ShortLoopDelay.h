#pragma once

// The delay a phaser's feedback closes over: one sample at 44.1 kHz, the same time at every rate, so
// that the comb the feedback makes keeps its teeth at the same frequencies whatever the host rate.

#include <algorithm>

/** A feedback delay of 44.1 kHz's one sample, for two channels; read between samples above 44.1 kHz. */
class ShortLoopDelay
{
public:
    /** Sets the delay to rate / 44100 samples (exactly one sample at 44.1 kHz). */
    void setSampleRate(float rate)
    {
        delay = std::clamp(rate > 0.0f ? rate / 44100.0f : 1.0f, 1.0f, float(kRing - 2));
        whole = int(delay);
        fraction = delay - float(whole);
    }

    /** Clears what both channels hold. */
    void clear()
    {
        for (float* ring : {rings[0], rings[1]})
            std::fill(ring, ring + kRing, 0.0f);
    }

    /** What channel wrote the delay's length ago (the previous sample at 44.1 kHz). */
    float read(int channel) const
    {
        const float* ring = rings[channel & 1];
        const float near = ring[(write - whole) & (kRing - 1)];
        if (fraction == 0.0f) return near;
        return near + fraction * (ring[(write - whole - 1) & (kRing - 1)] - near);
    }

    /** Stores this sample's loop output of channel. */
    void store(int channel, float value) { rings[channel & 1][write] = value; }

    /** Moves on to the next sample (once for both channels). */
    void advance() { write = (write + 1) & (kRing - 1); }

    /** The value last stored for channel, for flushing denormals. */
    float& last(int channel) { return rings[channel & 1][(write - 1) & (kRing - 1)]; }

private:
    /** Holds up to 14 samples of delay: 44.1 kHz's one sample up to 617 kHz. */
    static constexpr int kRing = 16;
    float rings[2][kRing] = {};
    int write = 0;
    float delay = 1.0f;
    int whole = 1;
    float fraction = 0.0f;
};
