/*
 * Toggles a value on a left press and draws the matching half of a two-frame strip.
 */
#include "platform/gui/COnOffButton.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

COnOffButton::COnOffButton (const CRect& r, CControlListener* l, int32_t t, CBitmap* strip)
    : CControl (r, l, t, strip)
{
}

void COnOffButton::draw (CDrawContext* context)
{
    if (CBitmap* strip = getBackground())
        strip->draw (context, size, CPoint (0, isOn() ? size.height() : 0));
    setDirty (false);
}

CMouseEventResult COnOffButton::onMouseDown (CPoint&, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // The edit opens before the value changes and closes after the listener is told, so the whole
    // toggle is one gesture.
    beginEdit();
    setValue ((int) getValue() != 0 ? getMin() : getMax());
    setDirty (true);
    notifyValueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
