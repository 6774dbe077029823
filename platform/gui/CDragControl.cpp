/*
 * Turns presses, moves and wheel turns into changes of the stored value, all of which go through
 * changeValue. A press records the start point and start value, moves compute from these, and the
 * release closes the edit gesture. Resets and wheel turns open and close a gesture of their own.
 */
#include "platform/gui/CDragControl.h"

#include <algorithm>

void CDragControl::changeValue (float v)
{
    const float before = value;
    value = v;
    bounceValue();
    // Compared after clamping, so pushing further against either end tells the listener nothing.
    if (value != before)
    {
        setDirty (true);
        notifyValueChanged();
    }
}

CMouseEventResult CDragControl::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // Other bits, such as kDoubleClick, are masked out, but Control with Shift fails the test and
    // starts a drag.
    if ((buttons & (kLButton | kControl | kShift | kAlt | kApple)) == (kLButton | kControl))
    {
        beginEdit();
        changeValue (defaultValue);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    dragStarting (where);
    dragging = true;
    dragStart = where;
    dragLast = where;
    dragStartValue = value;
    dragButtons = buttons;
    return kMouseEventHandled;
}

CMouseEventResult CDragControl::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (! dragging || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if ((buttons & kShift) != (dragButtons & kShift))
    {
        // A change of the fine mode starts again from the last position, so the value does not
        // jump and this event's movement still counts (in the new mode).
        dragStart = dragLast;
        dragStartValue = value;
        dragButtons = buttons;
    }
    dragLast = where;
    // At least one pixel, so the division below cannot be by zero.
    CCoord range = std::max<CCoord> (1, dragRange());
    if ((buttons & kShift) != 0)
        range *= zoomFactor;
    // Computed from the start, not added up per move. With a range of 200 and zoom factor 10, 50
    // pixels with Shift give 50 / 2000, or 0.025 of the span.
    changeValue (dragStartValue + (float) (travelled (dragStart, where) / range) * (getMax() - getMin()));
    return kMouseEventHandled;
}

CMouseEventResult CDragControl::onMouseUp (CPoint&, const CButtonState&)
{
    // A release without a drag must not send an endEdit that no beginEdit opened.
    if (! dragging)
        return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CDragControl::onWheel (const CPoint&, float distance, const CButtonState& buttons)
{
    const float step = (buttons & kShift) != 0 ? getWheelInc() / 10.0f : getWheelInc();
    beginEdit();
    changeValue (value + distance * step * (getMax() - getMin()));
    endEdit();
    return true;
}
