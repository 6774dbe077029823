#include "dsp/LatencyDelayLine.h"

#include <cstring>

void LatencyDelayLine::clear()
{
    std::memset(history, 0, sizeof(history));
    readPosition = 0;
}

void LatencyDelayLine::setDelay(int frames)
{
    delay = frames < 0 ? 0 : (frames > kMaxDelay ? kMaxDelay : frames);
    // The ring holds `delay` frames from readPosition on; it wraps at the delay length.
    if (delay > 0)
        readPosition %= delay;
    else
        readPosition = 0;
}

void LatencyDelayLine::setChannels(int count)
{
    channels = count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
}

void LatencyDelayLine::process(float* const* outputs, const float* const* inputs, int frames)
{
    if (frames <= 0 || channels <= 0) return;
    int position = readPosition;
    for (int c = 0; c < channels; ++c)
    {
        float* out = outputs[c];
        const float* in = inputs[c];
        if (delay == 0)
        {
            if (out != in) std::memmove(out, in, sizeof(float) * size_t(frames));
            continue;
        }
        // Frame by frame through the ring, so that outputs may alias inputs: each input
        // frame replaces the frame that leaves the ring.
        float* ring = history[c];
        position = readPosition;
        for (int k = 0; k < frames; ++k)
        {
            const float x = in[k];
            out[k] = ring[position];
            ring[position] = x;
            if (++position == delay) position = 0;
        }
    }
    if (delay > 0) readPosition = position;
}
