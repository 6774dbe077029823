#pragma once

#include "dsp/KneeClip.h"

#include <cstdint>

/**
    A resonant low- or high-pass biquad steered by one bipolar tone value: negative is a
    low-pass, positive a high-pass, near 0 off. Tone changes ramp across a call; a change of
    mode ramps the old mode open and fades to dry, passes one call dry, then fades the new
    mode in. Its display name is "ZIZ filter".
*/
class ToneFilter
{
public:
    ToneFilter();
    virtual ~ToneFilter() = default;

    /** Sets the sample rate and clears tone, resonance, state and mode. */
    void reset(float rate);
    /** Writes "ZIZ filter" (text must hold 11 characters); returns 0. */
    virtual int getName(char* text);
    /** Filters n samples in place. */
    virtual void process(float* samples, int n);
    virtual int getParameterCount() { return 2; }
    /** 0 tone (-1..1), 1 resonance (0..1); other indexes are ignored. */
    virtual void setParameter(int index, float value);
    virtual float getParameter(int index);
    /** Position 0..1 (up to 0.5 low-pass cutoff, above high-pass) and resonance 0..1. */
    void setPositionAndResonance(float position, float q)
    {
        setParameter(0, 2.0f * position - 1.0f);
        setParameter(1, q);
    }

    /** The process-wide table of normalised cutoffs (801 entries). */
    static const float* cutoffTable();

    float tone = 0.0f;
    float resonance = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float currentTone = 0.999f;
    int32_t mode = 0;
    bool switchPending = false;
    bool fadeInPending = false;
    /** Set by the owner; 44100 until then. */
    float sampleRate = 44100.0f;
    KneeClipRecord clip;

private:
    /** The mode a tone asks for: 1 below the low-pass threshold, 2 above 0.001, else 0. */
    static int modeForTone(float t);
    void computeCoefficients(int forMode, float& b0, float& b1, float& b2, float& a1, float& a2) const;
};
