#pragma once

#include <cstdint>

/** Delays up to two channels by a fixed number of frames (0..512), so that a dry or
    bypassed signal stays aligned with a processed one that reports that latency.
    The history is a ring per channel; changing the delay keeps it as it is, so the first
    block after a change mixes old and new timing. */
class LatencyDelayLine
{
public:
    static constexpr int kMaxDelay = 512;
    static constexpr int kMaxChannels = 2;

    /** Delay 0, one channel, silent history. */
    LatencyDelayLine() { clear(); }

    /** Zeroes the history. */
    void clear();
    /** Sets the delay in frames, kept within 0..512. */
    void setDelay(int frames);
    int getDelay() const { return delay; }
    /** Sets the channel count, kept within 0..2. */
    void setChannels(int count);
    int getChannels() const { return channels; }

    /** Writes each input channel, delayed by the delay, to its output (outputs may be the
        inputs); frames of any count. */
    void process(float* const* outputs, const float* const* inputs, int frames);

private:
    float history[kMaxChannels][kMaxDelay];
    /** The ring's oldest frame (the next one to come out) per channel. */
    int readPosition = 0;
    int delay = 0;
    int channels = 1;
};
