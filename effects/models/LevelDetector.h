#pragma once

#include "effects/models/BilinSection.h"

/** The attack/release envelope detector of the compressor and limiter models: a per-sample
    peak follower, then a one-pole smoother stepped once per 32-sample block. */
struct LevelDetector
{
    LevelDetector();

    /** Ignored unless it differs from the stored rate by more than 1 Hz; recomputes the
        attack and release coefficients from the stored times. */
    void setSampleRate (float sampleRate);
    /** Attack coefficient 1 - 2.7185^(-1 / (seconds fs)); smoother at 0.4 / seconds Hz. */
    void setAttack (float seconds);
    /** Release coefficient 1 - 2.7185^(-1 / (seconds fs)). */
    void setRelease (float seconds);
    /** Mode 0: attack 0.023 s; other modes: 0.0014 s; release 0.67 s either way. */
    void setMode (int m);
    /** The mode-0 input factor becomes 4.05 x 10^((-14 - dB) / 20). */
    void setThresholdFromDb (float dB);
    /** The level never exceeds 10^(dB / 20). */
    void setMaximumDb (float dB);

    /** Follows one block; returns the smoothed level. */
    float process (const float* block);
    /** Follows the mean of the two channels' magnitudes. */
    float processStereo (const float* left, const float* right);
    /** Decays the level as over the given time, unsmoothed. */
    void decay (float milliseconds);
    /** Decays the level as over one silent block, then smooths. */
    void decayBlock();
    /** Output 1e-6, level 0, smoother silent. */
    void reset();

    float fs = 1.0f;
    float level = 0.0f;
    float attackTime = 0.001f;
    float attackCoefficient = 0.0f;
    float spareA = 0.0f;
    BilinSection smoothing;
    float releaseTime = 0.1f;
    float releaseCoefficient = 0.0f;
    float spareB = 0.0f;
    float output = 1e-6f;
    int mode = 0;
    float modeZeroFactor = 4.05f;
    float modeOneFactor = 5.2f;
    float maximumLevel = 2.0f;
    float inputGain = 1.0f;

private:
    float follow (float e);
    float finishBlock();
};
