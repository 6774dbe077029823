/*
 * Turns pointer positions into slider values, both as relative travel for a drag and as an
 * absolute position for a free click.
 */
#include "platform/gui/CSlider.h"

#include <algorithm>

CSlider::CSlider (const CRect& r, CControlListener* l, int32_t t, int32_t styleIn, CBitmap* bitmap)
    : CDragControl (r, l, t, bitmap), style (styleIn)
{
    zoomFactor = 10.0f;
}

CCoord CSlider::travelled (const CPoint& a, const CPoint& b) const
{
    if ((style & kVertical) == 0)
        return b.x - a.x;
    return (style & kBottom) != 0 ? b.y - a.y : a.y - b.y;
}

float CSlider::valueAt (const CPoint& where) const
{
    // At least one pixel, so the divisions below cannot be by zero.
    const CCoord travel = std::max<CCoord> (1, handleTravel);
    float p;
    if ((style & kVertical) == 0)
        p = (float) ((where.x - size.left - handleStart) / travel);
    else
    {
        p = (float) ((where.y - size.top - handleStart) / travel);
        // y grows downwards, so the fraction is flipped to make up the larger value, unless
        // kBottom is set.
        if ((style & kBottom) == 0)
            p = 1.0f - p;
    }
    return getMin() + std::clamp (p, 0.0f, 1.0f) * (getMax() - getMin());
}

void CSlider::dragStarting (const CPoint& where)
{
    if (freeClick)
        changeValue (valueAt (where));
}
