#pragma once

#include "effects/composite/ChunkedUnit.h"

/**
    The downshift (type 119): plays the input an octave down by reading a buffer one chunk long at
    half speed with two heads half a chunk apart whose windows hand over from one to the other.
*/
class EffDizurezezDownshift : public ChunkedUnit
{
public:
    EffDizurezezDownshift();
    static const DizurezezDescription& description();

    /** One channel's buffer, write and read positions. */
    struct Channel
    {
        void prepare(float rate);
        void clear();
        void process(const float* input, double chunkSamples, const float* overlap, float* output, int frames);

        std::vector<float> buffer;
        int size = 4;
        double writePosition = 0.0, readPosition = 0.0;
        double resyncPosition = -1.0;
        double lastLength = 0.0;
    };

protected:
    void prepareChannels(float rate) override;
    void clearSignal() override;
    void resyncTo(double p) override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;

private:
    Channel left, right;
};
