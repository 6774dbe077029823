#pragma once

#include "effects/composite/ChunkedUnit.h"

/** One channel's sixteen-second buffer and chunk clock. */
struct ReverserChannel
{
    void prepare(float rate);
    void clear();
    /** Aligns the chunk grid to song position p at the next frame. */
    void resyncTo(double p)
    {
        resync = true;
        resyncPosition = p;
    }
    void process(const float* input, double chunkSamples, const float* overlap, float* output, int frames);

    std::vector<float> buffer;
    int size = 4;
    double writePosition = 0.0, chunkPhase = 0.0, chunkStart = 0.0;
    bool resync = true;
    double resyncPosition = -1.0;
};

/**
    The reverser (type 118): while one chunk is recorded the previous one plays backwards, with short
    fades at the chunk edges and a second head that can fade in the next reversed material.
*/
class EffDizurezezReverser : public ChunkedChannelPair<ReverserChannel>
{
public:
    EffDizurezezReverser();
    static const DizurezezDescription& description();
};
