#pragma once

#include "effects/circuits/CurveEvaluation.h"

#include <cstdint>

/**
    A transfer curve drawn through control points and sampled into a 1025-entry table over
    input magnitudes 0..1. A stored point (x, y) becomes (x^2, (1 - y)^2) on the curve; the
    curve is a Bezier curve for fewer than four points, else a clamped cubic B-spline, and the
    table inverts it by bisection. Magnitudes of 1 and above continue along the last segment's
    slope. Odd symmetric: the output takes the input's sign.
*/
class CShaper
{
public:
    static constexpr int kMaxPoints = 50;
    static constexpr int kTableSize = 1025;

    /** The default curve: the identity on 0..1. */
    CShaper();
    virtual ~CShaper() = default;

    /** Copies count points (at most 50); fewer than two give (0, 1) and (1, y of the second). */
    void setPoints(const CurvePoint* newPoints, int newCount);
    /** Samples the curve into the table and derives the continuation beyond 1. */
    void build();
    /** Shapes n samples from in to out (they may be the same). */
    void process(const float* in, float* out, int n) const;
    /** One sample. */
    float shape(float v) const;

    int getCount() const { return count; }
    const float* getTable() const { return table; }
    float getSlope() const { return slope; }
    float getLastY() const { return lastY; }

private:
    void transformPoints();
    float lookupBezier(float x) const;
    float lookupBSpline(float x, const Knot* knots) const;

    CurvePoint points[kMaxPoints];
    int32_t count = 2;
    float table[kTableSize] = {};
    float slope = 1.0f;
    float lastY = 1.0f;
    int32_t order = 4;
    CurvePoint transformed[kMaxPoints];
};

/** Number of named curves. */
constexpr int kShaperCurveCount = 22;

/** The name of curve n (0..21), "" beyond. */
const char* getShaperName(int n);

/** The shared, built shaper of curve n (0..21); built once, on first use, for the whole process. */
const CShaper& sharedShaper(int n);
