/*
 * Computes a segment's level from its progress: start fixes the levels and weights, valueAt reads
 * the shape without changing state, and next adds the smoother's output to it.
 */
#include "engine/modulation/SegmentShaper.h"

#include <algorithm>
#include <cmath>

void SegmentShaper::start(int newShape, float newCurve, float start, float end)
{
    smoother.clear();
    shape = newShape;
    curve = newCurve;
    startLevel = start;
    endLevel = end;
    const float k = 2.0f * newCurve - 1.0f;
    // Keeps the bump within 0..1 for levels and curves in that range: curve 0.75 gives k = 0.5,
    // and a start of 0.2 gets the weight 0.8 x 0.5 = 0.4.
    weightA = (k > 0.0f ? 1.0f - start : start) * k;
    weightB = (k > 0.0f ? 1.0f - end : end) * k;
}

float SegmentShaper::valueAt(float p) const
{
    p = std::clamp(p, 0.0f, 1.0f);
    if ((shape == 20 || shape == 21) && p > 0.999f && p < 1.001f) return endLevel;

    switch (shape)
    {
    case 19:
    {
        const float s = sine.read(3.14159265f * p);
        const float c = s * s * s;
        return (c * weightA + startLevel) * (1.0f - p) + (c * weightB + endLevel) * p;
    }
    case 20:
    case 21:
    {
        // Odd steps are silent; p = 0.55 in shape 20 gives step 4, so curve x 0.75.
        const int i = static_cast<int>(p * (shape == 20 ? 7.9999f : 5.9999f));
        if ((i & 1) != 0) return 0.0f;
        if (i == 0) return curve;
        if (i == 4) return curve * 0.75f;
        return curve * 0.5f;
    }
    default:
        return 1.0f;
    }
}

float SegmentShaper::next(float p, float currentLevel)
{
    const float v = valueAt(p);
    // A jump that comes while an earlier step is still pending gets no step of its own.
    if (std::fabs(v - currentLevel) > 0.1f && smoother.pending == 0) smoother.addStep(v - currentLevel, 0.0f);
    return v + smoother.popSample();
}
