/*
 * Checks a curve made of straight segments between points: looking up y for an x, finding its
 * direction and bounds, editing points under constraints, scaling and moving it, and deriving a
 * smooth curve from control points. Each test fills a curve with a few points and compares results
 * that can be worked out by hand. Constraints are switched on through fields of the curve, and
 * later edits in the same test depend on which are set.
 */
#include "foundation/Polyline2D.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace
{
// Replaces the points but leaves the constraint fields alone, so a flag set earlier in a test
// still applies afterwards.
void fill(Polyline2D& curve, std::initializer_list<std::pair<float, float>> points)
{
    curve.removeAll();
    for (const auto& [x, y] : points)
        curve.addPoint(x, y);
}
} // namespace

TEST(Polyline2D, ValueAtInterpolatesAndClampsToTheCurvesRange)
{
    Polyline2D curve;
    EXPECT_EQ(curve.valueAt(0.5f), Polyline2D::kNoValue);
    fill(curve, {{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(curve.valueAt(0.5f), 0.5f);
    EXPECT_EQ(curve.valueAt(-3.0f), 0.0f);
    EXPECT_EQ(curve.valueAt(7.0f), 1.0f);

    fill(curve, {{0, 0}, {0.25f, 1}, {1, 0.5f}});
    // 0.625 is halfway between 0.25 and 1, so the result is halfway between 1 and 0.5.
    EXPECT_FLOAT_EQ(curve.valueAt(0.625f), 0.75f);

    // All points share one x, so no segment has a width to interpolate over, even though x matches
    // exactly.
    fill(curve, {{0.5f, 0}, {0.5f, 1}, {0.5f, 2}});
    EXPECT_EQ(curve.valueAt(0.5f), Polyline2D::kNoValue);
}

TEST(Polyline2D, ValueAtNearUsesTheHintWhenTheCurveFoldsBack)
{
    Polyline2D curve;
    // At x 0.5 the two segments give y 0.5 and 1. The hint 0.9 lies between them and comes back
    // unchanged rather than snapping to 1.
    fill(curve, {{0, 0}, {1, 1}, {0, 1}});
    EXPECT_FLOAT_EQ(curve.valueAtNear(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.valueAtNear(0.5f, 0.9f), 0.9f);

    fill(curve, {{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(curve.valueAtNear(0.25f, 0.9f), 0.25f); // one segment: its value
    EXPECT_EQ(curve.valueAtNear(2.0f, 0.9f), 1.0f);         // rising, beyond the largest y
    EXPECT_EQ(curve.valueAtNear(-1.0f, 0.9f), 0.0f);
    fill(curve, {{0, 1}, {1, 0}});
    EXPECT_EQ(curve.valueAtNear(-1.0f, 0.9f), 1.0f); // falling, below the smallest y
}

TEST(Polyline2D, DirectionAndBounds)
{
    Polyline2D curve;
    fill(curve, {{0.2f, 0.3f}});
    // 1 means rising, 2 falling and 0 neither. A single point counts as rising, and equal
    // neighbours do not spoil a direction, as the next curve shows.
    EXPECT_EQ(curve.getDirection(), 1);
    fill(curve, {{0, 1}, {0.5f, 0.5f}, {1, 0.5f}});
    EXPECT_EQ(curve.getDirection(), 2);
    fill(curve, {{0, 0}, {0.5f, 1}, {1, 0}});
    EXPECT_EQ(curve.getDirection(), 0);

    float minX, minY, maxX, maxY;
    curve.getBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(maxX, 1.0f);
    EXPECT_EQ(minY, 0.0f);
    EXPECT_EQ(maxY, 1.0f);
    // Without points the bounds stay inverted, with the minimum above the maximum, so a caller can
    // recognise an empty curve.
    Polyline2D empty;
    empty.getBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 1e9f);
    EXPECT_EQ(maxY, -1e9f);
}

TEST(Polyline2D, EditingKeepsEndsPinnedAndValuesMonotonic)
{
    Polyline2D curve;
    fill(curve, {{0, 0}, {0.5f, 0}, {1, 0}});
    curve.pinEnds = 1;
    curve.setPointX(0, 0.3f);
    EXPECT_EQ(curve.pointAt(0)->x, 0.0f);
    curve.setPointX(2, 0.4f);
    EXPECT_EQ(curve.pointAt(2)->x, 1.0f);

    // The ends have to be free from here on, because the steps below expect them to be pushed to
    // 1.5 and -0.5.
    curve.pinEnds = 0;
    curve.monotonicX = 1;
    curve.setPointX(1, 0.2f);
    EXPECT_EQ(curve.pointAt(0)->x, 0.0f);
    EXPECT_EQ(curve.pointAt(1)->x, 0.2f);
    EXPECT_EQ(curve.pointAt(2)->x, 1.0f);
    curve.setPointX(1, 1.5f); // pushes the later point along
    EXPECT_EQ(curve.pointAt(2)->x, 1.5f);
    curve.setPointX(1, -0.5f); // and the earlier one
    EXPECT_EQ(curve.pointAt(0)->x, -0.5f);

    fill(curve, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    curve.monotonicY = 1;
    curve.setPointY(1, 0.8f);
    EXPECT_EQ(curve.pointAt(0)->y, 0.0f);
    EXPECT_EQ(curve.pointAt(1)->y, 0.8f);
    EXPECT_EQ(curve.pointAt(2)->y, 1.0f);
    curve.setPoint(1, 0.5f, -0.2f); // rising: the earlier point comes down with it
    EXPECT_EQ(curve.pointAt(0)->y, -0.2f);

    // The y constraint is still on after refilling, but the curve now falls, so the neighbours are
    // pushed the opposite way.
    fill(curve, {{0, 1}, {0.5f, 0.5f}, {1, 0}});
    curve.setPointY(1, 0.1f); // falling: later points go no higher
    EXPECT_EQ(curve.pointAt(2)->y, 0.0f);
    curve.setPointY(1, 1.4f); // earlier points go no lower
    EXPECT_EQ(curve.pointAt(0)->y, 1.4f);
    curve.setPointY(9, 0.3f); // no such point: nothing stored there
    EXPECT_EQ(curve.count, 3);
}

TEST(Polyline2D, ScaleAndTranslate)
{
    Polyline2D curve;
    fill(curve, {{0, 0.5f}, {1, 1}});
    // Both results fit 0.1 + 2 * y: 0.5 becomes 1.1 and 1 becomes 2.1. The factor thus depends on
    // the curve's own values and not just on the 1.0 passed in.
    curve.scaleY(0.1f, 1.0f);
    EXPECT_FLOAT_EQ(curve.pointAt(0)->y, 1.1f);
    EXPECT_FLOAT_EQ(curve.pointAt(1)->y, 2.1f);
    curve.translate(0.5f, -1.0f);
    EXPECT_FLOAT_EQ(curve.pointAt(1)->x, 1.5f);
    EXPECT_FLOAT_EQ(curve.pointAt(1)->y, 1.1f);
}

TEST(Polyline2D, SmoothBezierFollowsTheBernsteinCurveWithoutGoingBack)
{
    Polyline2D control, curve;
    // The third y, 0.5, is below the second, 0.9. The call raises it in the control curve itself,
    // so the caller's points change.
    fill(control, {{0, 0}, {0.5f, 0.9f}, {1, 0.5f}});
    curve.smoothBezier(control, false, 40);
    EXPECT_EQ(control.pointAt(2)->y, 0.9f); // the third control point was raised
    ASSERT_EQ(curve.count, 40);
    EXPECT_EQ(curve.pointAt(0)->x, 0.0f);
    EXPECT_EQ(curve.pointAt(0)->y, 0.0f);
    EXPECT_EQ(curve.pointAt(39)->x, 1.0f);
    EXPECT_EQ(curve.pointAt(39)->y, 0.9f);
    for (int i = 1; i < 40; ++i)
    {
        EXPECT_GE(curve.pointAt(i)->x, curve.pointAt(i - 1)->x);
        EXPECT_GE(curve.pointAt(i)->y, curve.pointAt(i - 1)->y);
    }
    // A point in the middle against the quadratic Bezier formula.
    const double t = 20.0 / 39.0;
    const double y = 2 * t * (1 - t) * 0.9 + t * t * 0.9;
    EXPECT_NEAR(curve.pointAt(20)->y, y, 1e-5);
    EXPECT_NEAR(curve.pointAt(20)->x, 2 * t * (1 - t) * 0.5 + t * t, 1e-5);

    curve.smoothBezier(control, true, 40);
    EXPECT_EQ(curve.count, 0);
}

TEST(Polyline2D, SmoothBezierWithTooFewControlPointsLeavesAnEmptyCurve)
{
    Polyline2D control, curve;
    // Filled beforehand so that a count of 0 proves the old points are removed even when no curve
    // can be built.
    fill(curve, {{0, 0}, {1, 1}});
    fill(control, {{0, 0}, {1, 1}});
    curve.smoothBezier(control, false, 10);
    EXPECT_EQ(curve.count, 0);
    EXPECT_EQ(control.count, 2);
    control.removeAll();
    curve.smoothBezier(control, false, 10);
    EXPECT_EQ(curve.count, 0);
}
