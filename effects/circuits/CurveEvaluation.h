#pragma once

#include <cstdint>

// Bezier and clamped B-spline evaluation of plane curves given by control points.
// These build lookup tables; they are recursive and not meant for per-sample use.

/** A control point or a point of a curve. */
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** One knot value, held as an int (for equality tests) and as a float (for arithmetic). */
struct Knot
{
    int32_t whole = 0;
    float value = 0.0f;
};

/** The Bezier curve over points[first .. first + degree] at t in 0..1 (de Casteljau); degree >= 1. */
CurvePoint evaluateBezier(const CurvePoint* points, int first, int degree, float t);

/** Fills lastIndex + order + 1 clamped uniform knots for control points 0..lastIndex:
    order zeros, then 1, 2, ..., then order copies of lastIndex - order + 2. */
void makeClampedKnots(Knot* knots, int lastIndex, int order);

/** The B-spline basis function N(i, order) at t (Cox-de Boor). */
float bsplineBasis(int i, int order, const Knot* knots, float t);

/** The B-spline over points 0..lastIndex at t, 0 <= t < lastIndex - order + 2. */
CurvePoint evaluateBSpline(const Knot* knots, int lastIndex, int order, float t, const CurvePoint* points);
