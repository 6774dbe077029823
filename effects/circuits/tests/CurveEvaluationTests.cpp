// Curve evaluation against hand results.

#include "effects/circuits/CurveEvaluation.h"

#include <gtest/gtest.h>

// Checks the curve evaluators against a hand-computed Bezier point, the layout of the clamped
// knots, the first control point, and the basis functions summing to 1 in each span.
TEST(CurveEvaluation, BezierAndClampedBSplineAgreeWithHandResults)
{
    const CurvePoint arch[3] = {{0, 0}, {1, 2}, {2, 0}};
    // At t = 0.5 the quadratic weights are 0.25, 0.5 and 0.25, so x = 0.5 * 1 + 0.25 * 2 = 1 and y
    // = 0.5 * 2 = 1.
    const CurvePoint mid = evaluateBezier(arch, 0, 2, 0.5f);
    EXPECT_FLOAT_EQ(mid.x, 1.0f);
    EXPECT_FLOAT_EQ(mid.y, 1.0f);

    // Last point index 4 plus order 3 plus 1 makes 8 knots.
    Knot knots[8];
    makeClampedKnots(knots, 4, 3);
    const int expected[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(knots[i].whole, expected[i]);
        EXPECT_EQ(knots[i].value, float(expected[i]));
    }
    const CurvePoint points[5] = {{0.1f, 0.7f}, {0.3f, 0.2f}, {0.5f, 0.9f}, {0.8f, 0.4f}, {1, 1}};
    const CurvePoint start = evaluateBSpline(knots, 4, 3, 0.0f, points);
    EXPECT_EQ(start.x, points[0].x);
    EXPECT_EQ(start.y, points[0].y);
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.5f, 2.99f})
    {
        // The span number is also the first index of the three overlapping basis functions. t must
        // stay below 3: there j would be 3 and i would run to 5, past the last control point.
        const int j = int(t);
        float sum = 0.0f;
        for (int i = j; i < j + 3; ++i)
            sum += bsplineBasis(i, 3, knots, t);
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << t;
    }
}

TEST(CurveEvaluation, ClampedBSplineWithOneSpanIsTheBezierCurve)
{
    // With as many control points as the order, the clamped knots are 0 ... 0, 1 ... 1 and
    // the B-spline is the Bezier curve of the same points (Bernstein basis).
    const CurvePoint points[4] = {{0.0f, 0.0f}, {0.2f, 0.9f}, {0.7f, -0.4f}, {1.0f, 1.0f}};
    Knot knots[8];
    makeClampedKnots(knots, 3, 4);
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 0.99f})
    {
        const CurvePoint b = evaluateBSpline(knots, 3, 4, t, points);
        const CurvePoint z = evaluateBezier(points, 0, 3, t);
        const float s = 1.0f - t;
        // The Bernstein sum is written out to be independent of both evaluators; y is only
        // compared between them.
        const float bx = s * s * s * points[0].x + 3 * s * s * t * points[1].x + 3 * s * t * t * points[2].x + t * t * t * points[3].x;
        EXPECT_NEAR(z.x, bx, 1e-6f) << t;
        EXPECT_NEAR(b.x, z.x, 1e-6f) << t;
        EXPECT_NEAR(b.y, z.y, 1e-6f) << t;
    }
}
