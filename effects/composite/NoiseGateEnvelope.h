#pragma once

#include <memory>

class Stage8;
class Stage8Envelope;

/**
    The one-shot envelope that opens a noise gate: the channel unit's factory shape (a rise of
    about 0.08 s, a hold until 1.66 s and a fall to silence at 16.66 s), timed for a sample rate.
    Kept behind pointers so that the composite headers need not see the voice engine's headers;
    everything is allocated at construction.
*/
class NoiseGateEnvelope
{
public:
    static constexpr int kMaxFrames = 128;

    NoiseGateEnvelope();
    ~NoiseGateEnvelope();
    NoiseGateEnvelope(const NoiseGateEnvelope&) = delete;
    NoiseGateEnvelope& operator=(const NoiseGateEnvelope&) = delete;

    /** Reads the shape again and times its segments at sampleRate (a point at time t lies t x 100 s in). */
    void loadShape(float sampleRate);
    /** Starts the envelope from its first point. */
    void start();
    /** Renders frames (at most 128) values and end flags; gate 0 holds, 1 releases. */
    void render(int frames, int gate, float* values, int* ended);
    /** The length of segment k in samples (for tests). */
    int segmentLength(int k) const;

private:
    std::unique_ptr<Stage8> shape;
    std::unique_ptr<Stage8Envelope> envelope;
};
