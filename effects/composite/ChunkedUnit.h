#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    What the reverser and the downshift share: a chunk of a musical length at the host tempo, whose
    grid follows the host's song position through the engine's callback, and their parameters
    ("Mix", "Chunk Size", an unused slot, "Overlap").
*/
class ChunkedUnit : public DizurezezUnit
{
public:
    ~ChunkedUnit() override;

    void setParameter(int index, float value) override;
    /** Stores the tempo and recomputes the chunk; a tempo that is not a positive number keeps the chunk. */
    void setTempo(float bpm) override;
    /** Attaches to the engine's transport once; later calls change nothing. */
    void setEngineCallback(ProcessingClientCallback* callback, int firstParameterId) override;
    int getTailKind() const override { return 1; }

    /** The chunk length in samples. */
    double getChunkSamples() const { return chunkSamples; }

    /** The parameter table both units share (their display names differ). */
    static const DizurezezParam* parameterTable();

protected:
    explicit ChunkedUnit(const DizurezezDescription& description);

    void prepare(float rate) override;
    void beginBlock(int frames) override;
    bool displayText(int index, float x, char* text) override;

    /** Prepares the channels for rate. */
    virtual void prepareChannels(float rate) = 0;
    /** Aligns both channels' chunk grid to song position p (samples). */
    virtual void resyncTo(double p) = 0;

    double chunkSamples = 1.0;
    float overlap = 0.0f;
    FrameSmoother overlapSmoother;

private:
    void updateChunkLength();

    int chunkIndex = 0;
    /** The tempo the chunk follows: the last positive one. */
    float chunkTempo = 120.0f;
    bool lastPlaying = false;
    bool resyncRequested = false;
    int expectedPosition = 0;
};

/** A chunked unit over a left and a right channel of type Channel. */
template <class Channel>
class ChunkedChannelPair : public ChunkedUnit
{
protected:
    using ChunkedUnit::ChunkedUnit;

    void prepareChannels(float rate) override
    {
        left.prepare(rate);
        right.prepare(rate);
    }
    void clearSignal() override
    {
        left.clear();
        right.clear();
    }
    void resyncTo(double p) override
    {
        left.resyncTo(p);
        right.resyncTo(p);
    }
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override
    {
        const float* overlaps = overlapSmoother.fill(overlap, frames);
        left.process(dryLeft, chunkSamples, overlaps, outLeft, frames);
        if (outRight != nullptr) right.process(dryRight, chunkSamples, overlaps, outRight, frames);
    }

    Channel left, right;
};

