#pragma once

#include <xmmintrin.h>

/** A memoryless waveshaper. Modes: 0 hard clip, 1 quadratic knees, 2 sine knees,
    3 one-sided residual (what a mode-1 clip removes on the positive side), 4 the gain
    that the mode-1 curve implies. Knee widths must be non-zero. */
class Clipper
{
public:
    virtual ~Clipper() = default;

    /** a, b: upper and lower limits; c, d: upper and lower knee starts (modes 1 to 4).
        Mode 0 clips at a and b. */
    void configure (int mode, float a, float b, float c, float d);

    /** Applies the curve in place. */
    void process (float* buffer, int count) const;
    /** Applies the curve in place; returns the sum of abs(input - output). */
    float processMeasured (float* buffer, int count) const;
    /** Mode 1 only: every x becomes curve(x) - x; other modes leave the buffer as it is. */
    void processDifference (float* buffer, int count) const;
    /** Modes 0 to 3: every x becomes x + curve(gain x); mode 4 leaves the buffer as it is. */
    void processScaledAdd (float* buffer, float gain, int count) const;

    /** The mode-3 curve for one sample. */
    float residualSample (float x) const;
    /** The mode-1 curve for one sample. */
    float kneeSample (float x) const;
    /** The curve of the configured mode for one sample (identity for an unknown mode). */
    float curve (float x) const;

    int getMode() const { return mode; }

private:
    float hardSample (float x) const;
    float sineSample (float x) const;
    float gainSample (float x) const;
    /** The mode-0, mode-1 and mode-3 curves for four samples. */
    __m128 hardLanes (__m128 x) const;
    __m128 kneeLanes (__m128 x) const;
    __m128 residualLanes (__m128 x) const;

    int mode = 0;
    float upperThreshold = 1.0f, lowerThreshold = -1.0f;
    float upperKneeEnd = 1.0f, lowerKneeEnd = -1.0f;
    float upperLimit = 1.0f, lowerLimit = -1.0f;
    /** (k2, k1, k0) of each quadratic knee; in mode 2 the sine-knee constants. */
    float lowerConstants[3] = {};
    float upperConstants[3] = {};
};
