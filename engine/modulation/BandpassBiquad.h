#pragma once

/** The plain biquads of the filter slots. Each filters one channel in place with the
    direct-form-I step; angular frequencies use 6.2824 for 2 pi. */

/** Two-pole band-pass with 0.9 of its output fed back into its input. */
class BandpassBiquad
{
public:
    void setCutoff(float cutoffHz, float resonance);
    void process(float* samples, int n);
    /** Stores fs and clears the state. */
    void reset(float sampleRate);

    float fs = 44100.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float outputGain = 1.0f;
};

/** Two-pole notch; the filter module sets its coefficients. */
class NotchBiquad
{
public:
    /** Notch at cutoffHz; alpha = sin(w) x 0.5 / (0.9 - 0.8 r). */
    void setNotch(float cutoffHz, float resonance);
    void process(float* samples, int n);
    void reset(float sampleRate);

    float fs = 44100.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** Two-pole high-pass (cookbook form, Q = 2.5 r + 0.5). */
class HighpassBiquad
{
public:
    void setCutoff(float cutoffHz, float resonance);
    void process(float* samples, int n);
    void reset(float sampleRate);

    float fs = 44100.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
