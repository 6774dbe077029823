#pragma once

/** A one-pole/one-zero low-pass with delayed feedback scaled from the resonance table. */
class FeedbackOnePoleFilter
{
public:
    /** Stores fs and zeroes the state. */
    void reset(float sampleRate);
    /** The filter module passes spanFactor 1 (cutoff limited to fs/4). */
    void setCutoff(float cutoffHz, float resonance, float spanFactor);
    void process(float* samples, int n);

    float pole = 0.0f;
    float feedback = 0.0f;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    float feedbackState = 0.0f;
    float fs = 44100.0f;
};
