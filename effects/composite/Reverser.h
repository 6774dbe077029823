#pragma once

#include "effects/composite/ChunkedUnit.h"

/**
    The reverser (type 118): while one chunk is recorded the previous one plays backwards, with short
    fades at the chunk edges and a second head that can fade in the next reversed material.
*/
class EffDizurezezReverser : public ChunkedUnit
{
public:
    EffDizurezezReverser();
    static const DizurezezDescription& description();

    /** One channel's sixteen-second buffer and chunk clock. */
    struct Channel
    {
        void prepare(float rate);
        void clear();
        void process(const float* input, double chunkSamples, const float* overlap, float* output, int frames);

        std::vector<float> buffer;
        int size = 4;
        double writePosition = 0.0, chunkPhase = 0.0, chunkStart = 0.0;
        bool resync = true;
        double resyncPosition = -1.0;
    };

protected:
    void prepareChannels(float rate) override;
    void clearSignal() override;
    void resyncTo(double p) override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;

private:
    Channel left, right;
};
