#pragma once

#include "effects/composite/ChunkedUnit.h"

/** One channel's buffer, write and read positions. */
struct DownshiftChannel
{
    void prepare(float rate);
    void clear();
    /** Aligns the buffer to song position p at the next frame. */
    void resyncTo(double p) { resyncPosition = p; }
    void process(const float* input, double chunkSamples, const float* overlap, float* output, int frames);

    std::vector<float> buffer;
    int size = 4;
    double writePosition = 0.0, readPosition = 0.0;
    double resyncPosition = -1.0;
    double lastLength = 0.0;
};

/**
    The downshift (type 119): plays the input an octave down by reading a buffer one chunk long at
    half speed with two heads half a chunk apart whose windows hand over from one to the other.
*/
class EffDizurezezDownshift : public ChunkedChannelPair<DownshiftChannel>
{
public:
    EffDizurezezDownshift();
    static const DizurezezDescription& description();
};
