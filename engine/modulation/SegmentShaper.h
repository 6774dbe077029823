#pragma once

#include "dsp/MinBLEP.h"
#include "dsp/SineTable.h"

/**
    Renders the segment shapes 19 (sine bump), 20 (eight-step rhythm) and
    21 (six-step rhythm) from a progress of 0..1; jumps of more than 0.1 pass
    through a raised-cosine step.
*/
class SegmentShaper
{
public:
    int shape = 19;
    int spare = 0;
    float curve = 1.0f;
    float startLevel = 0.0f;
    float endLevel = 0.0f;
    MinBLEPNormSinusoid smoother;
    /** Bump weights of the start and end level. */
    float weightA = 0.0f;
    float weightB = 0.0f;
    SineTable sine;

    SegmentShaper() { start(19, 1.0f, 0.0f, 0.0f); }

    /** Sets up a segment and resets the smoother. */
    void start(int newShape, float newCurve, float start, float end);
    /** The shape's value at progress p (clamped to 0..1); 1 for shapes without a rendering. */
    float valueAt(float p) const;
    /** The value at p given the current level, smoothing jumps above 0.1. */
    float next(float p, float currentLevel);
};
