#pragma once

#include "dsp/KneeClip.h"

/** A stereo filter unit with four kinds chosen per call: 0 a four-pole ladder with a
    soft-clipped input, 1 a two-pole resonator, 2 a biquad low-pass, 3 a biquad high-pass.
    Cutoffs are normalised (fractions of half the sample rate). */
class StereoToneUnit
{
public:
    StereoToneUnit() { initClip(); }
    /** Left cutoff a/2, right cutoff b/2, resonance. */
    void setParameters(float a, float b, float res);
    void initClip();
    void clearState();
    /** Kinds 0..3 write n samples to each output; any other kind adds each input to its output. */
    void process(int kind, int n, const float* inLeft, const float* inRight, float* outLeft, float* outRight);

    float cutoffLeft = 0.0f;
    float cutoffRight = 0.0f;
    float resonance = 0.0f;
    float left[5] = {};
    float right[5] = {};
    KneeClipRecord clip;

private:
    void processLadder(int n, const float* inL, const float* inR, float* outL, float* outR);
    void processResonator(int n, const float* inL, const float* inR, float* outL, float* outR);
    void processBiquad(bool highPass, int n, const float* inL, const float* inR, float* outL, float* outR);
};
