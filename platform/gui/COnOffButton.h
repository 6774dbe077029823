#pragma once

#include "platform/gui/CControl.h"

/**
    A button that a click toggles between 0 and 1, drawn from a strip of two
    frames stacked vertically (off above, on below), each as high as the view.
*/
class COnOffButton : public CControl
{
public:
    COnOffButton (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* strip);

    /** The on frame when the value is at least half the range, else the off frame. */
    void draw (CDrawContext* context) override;
    /** Left button: inside an edit gesture, 0 becomes 1 and anything else (by its integer part) 0. */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    bool isOn() const { return getValue() >= (getMin() + getMax()) / 2; }
};
