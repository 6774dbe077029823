#pragma once

/** A four-pole low-pass section with cubic saturation of its last stage and resonant feedback. */
class FourPoleSection
{
public:
    /** The highest cutoff as a share of the rate. */
    static constexpr float kHighestCutoffShare = 0.49f;

    /** 44100 Hz, cleared, 2400 Hz at resonance 0.5. */
    void init();
    /** Stores fs and zeroes the eight state values. */
    void reset(float sampleRate);
    /** Cutoff limited to 10..20000 Hz and to 0.49 of the rate, resonance to 0.0001..0.9999. */
    void setCutoff(float cutoffHz, float resonance);
    void process(float* samples, int n);
    void flushState();

    float fs = 44100.0f;
    float cutoffHz = 2400.0f;
    float resonance = 0.5f;
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
    float oldX = 0.0f, oldY1 = 0.0f, oldY2 = 0.0f, oldY3 = 0.0f;
    float feedbackAmount = 0.0f;
    float k = 0.0f;
    float p = 0.0f;
};

/** Two four-pole sections in series (eight poles), 0.2 Hz apart, with a resonance-dependent gain. */
class DualFourPoleFilter
{
public:
    /** Both sections initialised, then 1000 Hz at resonance 0.5. */
    DualFourPoleFilter();
    /** Stores fs in both sections and clears them. */
    void reset(float sampleRate);
    void setCutoff(float cutoffHz, float resonance);
    void process(float* samples, int n);

    FourPoleSection lower;
    FourPoleSection upper;
    float outputGain = 1.0f;
    float cutoffHz = 1000.0f;
    float resonance = 0.5f;
};
