/*
 * Keeps points in a growable array and evaluates, edits and resamples the curve through them.
 * Evaluation walks the segments between neighbouring points and interpolates linearly. Edits
 * through setPointX and setPointY may move other points too, depending on the pinEnds and
 * monotonic flags, whereas addPoint, scaleY and translate do not consult the flags. smoothBezier
 * fills one curve from another, sampling the control curve through bernsteinPoint.
 */
#include "foundation/Polyline2D.h"

#include <algorithm>
#include <cmath>

Polyline2D::Polyline2D() : XjDynArray(static_cast<int>(sizeof(Point2D)))
{
    setGrowBy(2);
}

Polyline2D::~Polyline2D() = default;

void Polyline2D::addPoint(float x, float y)
{
    const Point2D p{x, y};
    append(&p);
}

Point2D* Polyline2D::pointAt(int i) const
{
    return static_cast<Point2D*>(at(i));
}

void Polyline2D::setPoint(int i, float x, float y)
{
    setPointX(i, x);
    setPointY(i, y);
}

float Polyline2D::valueAt(float x) const
{
    if (count < 2) return kNoValue;
    float minX, minY, maxX, maxY;
    getBounds(minX, minY, maxX, maxY);
    if (x < minX) return minY;
    if (x > maxX) return maxY;
    // The first segment that holds x answers. For (0, 0), (0.5, 0.2), (0.5, 0.8), (1, 1), x = 0.5
    // gives 0.2, since the first segment ends there.
    for (int i = 1; i < count; ++i)
    {
        const Point2D& a = *pointAt(i - 1);
        const Point2D& b = *pointAt(i);
        // A vertical segment would divide by zero. If all points share one x, every segment is
        // skipped and the result is kNoValue.
        if (a.x == b.x) continue;
        if (x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x))
            return a.y + (b.y - a.y) / (b.x - a.x) * (x - a.x);
    }
    return kNoValue;
}

float Polyline2D::valueAtNear(float x, float hint) const
{
    if (count < 2) return kNoValue;
    bool found = false;
    float value = kNoValue;
    for (int i = 1; i < count; ++i)
    {
        const Point2D& a = *pointAt(i - 1);
        const Point2D& b = *pointAt(i);
        if (a.x == b.x || x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
        const float y = a.y + (b.y - a.y) / (b.x - a.x) * (x - a.x);
        // The exact comparison works because the default argument is this same constant. Without a
        // hint the first matching segment wins; with one the search goes on, to learn whether x is
        // ambiguous.
        if (hint == kNoHint) return y;
        if (found) return hint; // two segments hold x: the caller's hint decides
        found = true;
        value = y;
    }
    if (found) return value;

    float minX, minY, maxX, maxY;
    getBounds(minX, minY, maxX, maxY);
    const int direction = getDirection();
    if (direction == 1 && x > maxY) return maxX;
    if (direction == 2 && x < minY) return maxX;
    return minX;
}

void Polyline2D::getBounds(float& minX, float& minY, float& maxX, float& maxY) const
{
    // An empty curve keeps these start values, so its minimum lies above its maximum.
    minX = minY = 1e9f;
    maxX = maxY = -1e9f;
    for (int i = 0; i < count; ++i)
    {
        const Point2D& p = *pointAt(i);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
}

int Polyline2D::getDirection() const
{
    bool rises = false;
    bool falls = false;
    for (int i = 1; i < count; ++i)
    {
        const float previous = pointAt(i - 1)->y;
        const float y = pointAt(i)->y;
        rises = rises || y > previous;
        falls = falls || y < previous;
    }
    // A flat curve counts as direction 1, and so does one with fewer than two points.
    if (!falls) return 1;
    return rises ? 0 : 2;
}

void Polyline2D::setPointX(int i, float x)
{
    if (pinEnds && count > 1)
    {
        // With two or more points, at most one of the two pins applies. It replaces x before the
        // neighbours are adjusted, so they follow the pinned value.
        if (i == count - 1) x = 1.0f;
        if (i == 0) x = 0.0f;
    }
    if (monotonicX && count > 1)
    {
        // Earlier points are lowered to x and later ones raised to it: with x values 0, 0.3, 0.6,
        // 1, moving point 1 to 0.7 takes point 2 to 0.7 as well.
        for (int j = 0; j < i && j < count; ++j)
            pointAt(j)->x = std::min(pointAt(j)->x, x);
        for (int j = std::max(i + 1, 0); j < count; ++j)
            pointAt(j)->x = std::max(pointAt(j)->x, x);
    }
    if (Point2D* p = pointAt(i)) p->x = x;
}

void Polyline2D::setPointY(int i, float y)
{
    if (monotonicY && count > 1)
    {
        // The two end points, read before any y changes, decide the direction. Equal ends give
        // none, and the other points then stay as they are.
        const float first = pointAt(0)->y;
        const float last = pointAt(count - 1)->y;
        if (last != first)
        {
            const bool rising = last > first;
            for (int j = 0; j < count; ++j)
            {
                float& v = pointAt(j)->y;
                const bool before = j < i;
                // On a rising curve earlier points are capped at y and the rest raised to it; on a
                // falling curve it is the reverse. Point i is included, but the last line of the
                // method gives it y itself.
                v = (before == rising) ? std::min(v, y) : std::max(v, y);
            }
        }
    }
    if (Point2D* p = pointAt(i)) p->y = y;
}

void Polyline2D::scaleY(float offset, float gain)
{
    // Gain is relative, so 0 leaves the height alone: y = 0.4 with gain 0.5 and offset 0.1 becomes
    // 0.7.
    for (int i = 0; i < count; ++i)
        pointAt(i)->y = (gain + 1.0f) * pointAt(i)->y + offset;
}

void Polyline2D::translate(float dx, float dy)
{
    for (int i = 0; i < count; ++i)
    {
        pointAt(i)->x += dx;
        pointAt(i)->y += dy;
    }
}

Point2D Polyline2D::bernsteinPoint(float t) const
{
    const int m = count - 1;
    // Since u stops short of 1, the last control point is not hit exactly; smoothBezier therefore
    // copies both end points over its samples.
    const double u = std::clamp(static_cast<double>(t), 0.0, 0.9999);
    double x = 0.0, y = 0.0;
    double binomial = 1.0;
    for (int k = 0; k <= m; ++k)
    {
        // Derives each binomial coefficient from the one before: for m = 3 they run 1, 3, 3, 1.
        if (k > 0) binomial = binomial * (m - k + 1) / k;
        const double weight = binomial * std::pow(u, k) * std::pow(1.0 - u, m - k);
        x += weight * pointAt(k)->x;
        y += weight * pointAt(k)->y;
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

void Polyline2D::smoothBezier(Polyline2D& control, bool clearOnly, int pointCount)
{
    removeAll();
    // A Bezier curve needs three control points here; with fewer the curve stays empty.
    if (&control == this || control.count < 3) return;

    Point2D& second = *control.pointAt(1);
    Point2D& third = *control.pointAt(2);
    // This change to control takes place even when clearOnly is set.
    if (second.y > third.y) third.y = second.y;

    // A single point would make the step below divide by zero.
    if (clearOnly || pointCount < 2) return;

    Point2D previous = *control.pointAt(0);
    const float step = 1.0f / static_cast<float>(pointCount - 1);
    for (int i = 0; i < pointCount; ++i)
    {
        Point2D p = control.bernsteinPoint(static_cast<float>(i) * step);
        // Each sample is held at or above its predecessor in both coordinates, starting from
        // control's first point.
        p.x = std::max(p.x, previous.x);
        p.y = std::max(p.y, previous.y);
        append(&p);
        previous = p;
    }
    *pointAt(0) = *control.pointAt(0);
    *pointAt(count - 1) = *control.pointAt(control.count - 1);
}
