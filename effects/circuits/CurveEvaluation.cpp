/*
 * Evaluates plane curves from control points by recursion: Bezier curves by repeated
 * interpolation, B-splines as a sum of points weighted by basis functions. makeClampedKnots must
 * fill the knots before the B-spline functions read them.
 */
#include "effects/circuits/CurveEvaluation.h"

CurvePoint evaluateBezier(const CurvePoint* points, int first, int degree, float t)
{
    if (degree <= 1)
    {
        const CurvePoint& a = points[first];
        const CurvePoint& b = points[first + 1];
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    // The two curves of one degree less overlap in all but their end points; blending them by t
    // raises the degree by one.
    const CurvePoint a = evaluateBezier(points, first, degree - 1, t);
    const CurvePoint b = evaluateBezier(points, first + 1, degree - 1, t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void makeClampedKnots(Knot* knots, int lastIndex, int order)
{
    for (int i = 0; i <= lastIndex + order; ++i)
    {
        // For lastIndex 3 and order 3 the knots are 0 0 0 1 2 2 2.
        int k = i - order + 1;
        if (i < order)
            k = 0;
        else if (i > lastIndex)
            k = lastIndex - order + 2;
        knots[i] = {k, float(k)};
    }
}

float bsplineBasis(int i, int order, const Knot* knots, float t)
{
    // The half-open span lets just one order-1 function answer 1 where knots repeat.
    if (order == 1) return knots[i].value <= t && t < knots[i + 1].value ? 1.0f : 0.0f;
    // Repeated knots would divide by zero, so such a term counts as 0.
    const bool leftEmpty = knots[i + order - 1].whole == knots[i].whole;
    const bool rightEmpty = knots[i + 1].whole == knots[i + order].whole;
    float sum = 0.0f;
    if (!leftEmpty)
        sum += (t - knots[i].value) / (knots[i + order - 1].value - knots[i].value) *
               bsplineBasis(i, order - 1, knots, t);
    if (!rightEmpty)
        sum += (knots[i + order].value - t) / (knots[i + order].value - knots[i + 1].value) *
               bsplineBasis(i + 1, order - 1, knots, t);
    return sum;
}

CurvePoint evaluateBSpline(const Knot* knots, int, int order, float t, const CurvePoint* points)
{
    // Between knots j and j + 1 only the order functions starting at j are non-zero. At the
    // excluded upper end of t the loop would read past the last point.
    const int j = int(t);
    CurvePoint sum;
    for (int i = j; i < j + order; ++i)
    {
        const float n = bsplineBasis(i, order, knots, t);
        sum.x += n * points[i].x;
        sum.y += n * points[i].y;
    }
    return sum;
}
