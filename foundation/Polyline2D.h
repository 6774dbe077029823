#pragma once

#include "foundation/XjArray.h"

#include <cstdint>

/** One point of a Polyline2D. */
struct Point2D
{
    float x;
    float y;
};

/**
    A piecewise-linear curve of (x, y) points, for response curves, outlines and
    curve editors. Flags keep edited curves monotonic or pinned to the unit range.
*/
class Polyline2D : public XjDynArray
{
public:
    /** What evaluations return when they find no answer (the float 255 x 2^23). */
    static constexpr float kNoValue = 2139095040.0f;
    /** The hint of valueAtNear that means "no hint". */
    static constexpr float kNoHint = -7654.3f;

    Polyline2D();
    ~Polyline2D() override;

    /** setPointX(i, x), then setPointY(i, y). */
    virtual void setPoint(int i, float x, float y);

    /** Appends a point. */
    void addPoint(float x, float y);
    /** Point i, or null outside the curve. */
    Point2D* pointAt(int i) const;

    /** y at x; below the curve's x range its smallest y, above it its largest y. */
    float valueAt(float x) const;
    /** y at x for curves that may fold back; see the hint rules in the implementation. */
    float valueAtNear(float x, float hint = kNoHint) const;
    /** Smallest and largest x and y of all points. */
    void getBounds(float& minX, float& minY, float& maxX, float& maxY) const;
    /** 1 when y never decreases, 2 when it only decreases, 0 when it does both. */
    int getDirection() const;

    /** Sets x of point i, keeping ends pinned and x monotonic when those flags are set. */
    void setPointX(int i, float x);
    /** Sets y of point i, keeping y monotonic in the curve's direction when that flag is set. */
    void setPointY(int i, float y);

    /** Every y becomes (gain + 1) * y + offset. */
    void scaleY(float offset, float gain);
    /** Adds (dx, dy) to every point. */
    void translate(float dx, float dy);
    /**
        Replaces this curve by count points of the Bezier curve of control's points,
        never going back in x or y. Raises control's third y to its second when lower.
        With fewer than three control points the curve is only emptied.
    */
    void smoothBezier(Polyline2D& control, bool clearOnly, int count);

    int32_t reserved = 0;
    int32_t monotonicY = 0;
    int32_t monotonicX = 0;
    int32_t pinEnds = 0;

private:
    Point2D bernsteinPoint(float t) const;
};
