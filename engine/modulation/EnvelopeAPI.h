#pragma once

#include <algorithm>
#include <cmath>

/** The common base of the point-list envelopes. */
class EnvelopeAPI
{
public:
    virtual ~EnvelopeAPI() = default;
    /** Samples per tick; an owner that ticks once per run of samples sets the run length. */
    virtual void setTickSize(int n) = 0;
    /** A free value of the owner; stored only. */
    virtual void setTag(int value) = 0;
};

/** a + b for segment start positions, saturating instead of overflowing on absurd lengths. */
inline int envelopeAddLength(int a, int b)
{
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp(sum, -1000000000LL, 1000000000LL));
}

/** x, or 0 when x is NaN or subnormal. */
inline float envelopeSanitize(float x)
{
    if (x != x || (x != 0.0f && std::fabs(x) <= 1.17549435e-38f)) return 0.0f;
    return x;
}

/** The intermediate level of shapes 3 to 10; shapes 3 and 7 use the segment's curve. */
inline float envelopeHoldLevel(int shape, float curve)
{
    switch (shape)
    {
    case 3:
    case 7:
        return curve;
    case 4:
    case 8:
        return 0.9f;
    case 5:
    case 9:
        return 0.75f;
    default:
        return 0.5f;
    }
}

/** Shape 12 at tick t of a segment from..to: holds, decays by 10 % of its start level per tick after
    the midpoint, and rises to the end level by 10 % of it per tick in the last 10 ticks. */
inline float envelopeDecayPattern(float level, float from, float to, int t, int midPoint, int nextStart)
{
    if (t < midPoint) return from;
    if (t < nextStart - 10) return level > 0.0f ? std::max(level - from * 0.1f, 0.0f) : level;
    if (level < to) level += to * 0.1f;
    return level >= to ? to : level;
}

/** Shape 13: holds, rises toward 1 after the midpoint, and falls to the end level in the last 10 ticks. */
inline float envelopeRisePattern(float level, float from, float to, int t, int midPoint, int nextStart)
{
    if (t < midPoint) return from;
    if (t < nextStart - 10) return level < 1.0f ? std::min(level + 1.0f - from * 0.1f, 1.0f) : level;
    return level > to ? std::max(level - (1.0f - to * 0.1f), to) : level;
}
