#pragma once

#include "dsp/SoftSaturator.h"

/** One prewarped low- or high-pass biquad whose fed-back output state is softly clipped
    (y - 0.01 y^3); the output itself is not clipped. */
class ClippedBiquadStage
{
public:
    /** 44100 Hz, coefficients for 10000 Hz at resonance 0.5. */
    ClippedBiquadStage();
    /** Stores fs and zeroes the coefficients and the state (silence until the next setCoefficients). */
    void reset(float sampleRate);
    /** Cutoff (limited to fs/4) and resonance 0..1 (0 = Butterworth). */
    void setCoefficients(float cutoffHz, float resonance, bool highPass);
    void process(float* samples, int n);
    void flushState();

    float fs = 44100.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** Input gain and four clipped low-pass stages: two at a warped cutoff, two an octave above. */
class BiquadCascadeFilter
{
public:
    /** Resets the four stages at fs. */
    void setSampleRate(float fs);
    /** The filter module passes mode 2, drive 0 and shape 0. */
    void setCutoff(float cutoffHz, float resonance, int mode = 2, float drive = 0.0f, float shape = 0.0f);
    void process(float* samples, int n);

    /** The warped cutoff of the first two stages. */
    static float warpedCutoff(float cutoffHz);

    float inputGain = 1.0f;
    ClippedBiquadStage stages[4];
    SoftSaturator saturator;
    bool saturatorEnabled = false;
    int mode = 2;
};
