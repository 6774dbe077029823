#pragma once

// Coordinates, points and rectangles of the view layer. Every view rectangle
// is in content coordinates (unscaled pixels of the editor's content); the
// frame maps them to window pixels through the magnification.

#include <algorithm>

using CCoord = double;

/** A point. */
struct CPoint
{
    CCoord x = 0;
    CCoord y = 0;

    CPoint() = default;
    CPoint (CCoord xIn, CCoord yIn) : x (xIn), y (yIn) {}

    /** Moves the point by (dx, dy). */
    CPoint& offset (CCoord dx, CCoord dy) { x += dx; y += dy; return *this; }

    CPoint operator+ (const CPoint& o) const { return { x + o.x, y + o.y }; }
    CPoint operator- (const CPoint& o) const { return { x - o.x, y - o.y }; }
    bool operator== (const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!= (const CPoint& o) const { return ! (*this == o); }
};

/** A rectangle: left and top inside, right and bottom just outside. */
struct CRect
{
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    CRect() = default;
    CRect (CCoord l, CCoord t, CCoord r, CCoord b) : left (l), top (t), right (r), bottom (b) {}

    CCoord width() const  { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const  { return width(); }
    CCoord getHeight() const { return height(); }
    void setWidth (CCoord w)  { right = left + w; }
    void setHeight (CCoord h) { bottom = top + h; }

    CPoint getTopLeft() const { return { left, top }; }
    CPoint getBottomRight() const { return { right, bottom }; }
    CPoint getCenter() const { return { (left + right) / 2, (top + bottom) / 2 }; }

    /** True when the rectangle has no area. */
    bool isEmpty() const { return right <= left || bottom <= top; }

    /** Moves the rectangle by (dx, dy). */
    CRect& offset (CCoord dx, CCoord dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }

    /** Moves the top-left corner to (x, y), keeping the size. */
    CRect& moveTo (CCoord x, CCoord y) { return offset (x - left, y - top); }

    /** Shrinks the rectangle by dx on the left and right and dy on the top and bottom (negative grows). */
    CRect& inset (CCoord dx, CCoord dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }

    /** True when the point lies inside (left and top included, right and bottom excluded). */
    bool pointInside (const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    /** True when the two rectangles share some area. */
    bool rectOverlap (const CRect& o) const
    {
        return std::max (left, o.left) < std::min (right, o.right) && std::max (top, o.top) < std::min (bottom, o.bottom);
    }

    /** Becomes the intersection with o; an empty result collapses to a zero-size rectangle. */
    CRect& bound (const CRect& o)
    {
        left = std::max (left, o.left);
        top = std::max (top, o.top);
        right = std::min (right, o.right);
        bottom = std::min (bottom, o.bottom);
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }

    /** Becomes the smallest rectangle holding both; an empty operand is ignored. */
    CRect& unite (const CRect& o)
    {
        if (o.isEmpty()) return *this;
        if (isEmpty()) { *this = o; return *this; }
        left = std::min (left, o.left);
        top = std::min (top, o.top);
        right = std::max (right, o.right);
        bottom = std::max (bottom, o.bottom);
        return *this;
    }

    bool operator== (const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!= (const CRect& o) const { return ! (*this == o); }
};
