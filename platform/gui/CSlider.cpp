#include "platform/gui/CSlider.h"

#include <algorithm>

CSlider::CSlider (const CRect& r, CControlListener* l, int32_t t, int32_t styleIn, CBitmap* bitmap)
    : CControl (r, l, t, bitmap), style (styleIn)
{
}

void CSlider::changeValue (float v)
{
    const float before = value;
    value = v;
    bounceValue();
    if (value != before)
    {
        setDirty (true);
        notifyValueChanged();
    }
}

CCoord CSlider::travelled (const CPoint& a, const CPoint& b) const
{
    if ((style & kVertical) == 0)
        return b.x - a.x;
    return (style & kBottom) != 0 ? b.y - a.y : a.y - b.y;
}

float CSlider::valueAt (const CPoint& where) const
{
    const CCoord travel = std::max<CCoord> (1, handleTravel);
    float p;
    if ((style & kVertical) == 0)
        p = (float) ((where.x - size.left - handleStart) / travel);
    else
    {
        p = (float) ((where.y - size.top - handleStart) / travel);
        if ((style & kBottom) == 0)
            p = 1.0f - p;
    }
    return getMin() + std::clamp (p, 0.0f, 1.0f) * (getMax() - getMin());
}

CMouseEventResult CSlider::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if ((buttons & (kLButton | kControl | kShift | kAlt | kApple)) == (kLButton | kControl))
    {
        beginEdit();
        changeValue (defaultValue);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    if (freeClick)
        changeValue (valueAt (where));
    dragging = true;
    dragStart = dragLast = where;
    dragStartValue = value;
    dragButtons = buttons;
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (! dragging || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if ((buttons & kShift) != (dragButtons & kShift))
    {
        dragStart = dragLast;
        dragStartValue = value;
        dragButtons = buttons;
    }
    dragLast = where;
    CCoord range = std::max<CCoord> (1, handleTravel);
    if ((buttons & kShift) != 0)
        range *= zoomFactor;
    changeValue (dragStartValue + (float) (travelled (dragStart, where) / range) * (getMax() - getMin()));
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp (CPoint&, const CButtonState&)
{
    if (! dragging)
        return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CSlider::onWheel (const CPoint&, float distance, const CButtonState& buttons)
{
    const float step = (buttons & kShift) != 0 ? getWheelInc() / 10.0f : getWheelInc();
    beginEdit();
    changeValue (value + distance * step * (getMax() - getMin()));
    endEdit();
    return true;
}
