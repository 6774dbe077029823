#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/SampleBlock.h"

/**
    The envelope filter's level follower: the RMS of each 32-sample chunk of the
    input, high-passed at 400 Hz, decaying toward it so that the level falls to
    1% in `time` seconds, scaled by a smoothed sensitivity and mapped onto the
    control curves of the filter.
*/
class LevelFollower
{
public:
    LevelFollower() { setSampleRate(44100.0f); }

    /** Sets the rate (ignored unless positive and finite), the block decay coefficient and the 400 Hz high-pass. */
    void setSampleRate(float hz);
    /** Sets the time in which the level falls to 1% (ignored unless positive and finite). */
    void setTime(float seconds);
    /** Silences the level and the high-pass. */
    void clear();

    /**
        Follows frames samples of one channel and returns (80^m - 1) x 0.00558 + 0.119 of
        m = envelope h x gain + offset (within 0..1); h is the level x sensitivity x 50 within
        0..1. A last chunk shorter than 32 samples is padded with silence. Each output that is
        given receives: curveA (80^h - 1) / 79, curveB m, curveC (10^h - 1) / 9, envelopeOut h x gain.
    */
    float process(const float* samples, int frames, float offset, float* curveA, float* curveB, float* curveC,
                  float* envelopeOut);

    float getLevel() const { return level; }

    /** What the sensitivity moves toward, by 8% per call. */
    float sensitivityTarget = 0.0f;
    /** Scales the envelope for curve b, the result and the envelope output. */
    float gain = 1.0f;

private:
    float sensitivity = 0.0f;
    SampleBlock scratch;
    BilinSection highPass;
    float level = 0.0f;
    float time = 0.4f;
    float blockCoefficient = 0.0f;
};
