/*
 * Turns a left press into one edit in which the value is the maximum while the pointer is inside
 * the view and the minimum otherwise. beginEdit on the press is paired with endEdit on the
 * release, and pressed marks the time between, so stray moves and releases change nothing.
 */
#include "platform/gui/CKickButton.h"

#include "platform/gui/CBitmap.h"

CKickButton::CKickButton (const CRect& r, CControlListener* l, int32_t t, CBitmap* strip) : CControl (r, l, t, strip)
{
}

void CKickButton::draw (CDrawContext* context)
{
    if (CBitmap* strip = getBackground())
        strip->draw (context, size, CPoint (0, getValue() > getMin() ? size.height() : 0));
    setDirty (false);
}

CMouseEventResult CKickButton::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    pressed = true;
    beginEdit();
    return onMouseMoved (where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (! pressed || (buttons & kLButton) == 0)
        return kMouseEventHandled;
    const float v = size.pointInside (where) ? getMax() : getMin();
    // Moves that stay on one side of the view's edge report nothing.
    if (v != getValue())
    {
        setValue (v);
        setDirty();
        notifyValueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp (CPoint&, const CButtonState&)
{
    if (! pressed)
        return kMouseEventHandled;
    pressed = false;
    setValue (getMin());
    setDirty();
    notifyValueChanged();
    endEdit();
    return kMouseEventHandled;
}
