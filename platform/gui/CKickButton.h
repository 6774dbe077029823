#pragma once

#include "platform/gui/CControl.h"

/**
    A momentary button: pressing sets the maximum and reports it, releasing sets
    the minimum and reports it. Drawn from a strip of two frames stacked
    vertically (up above, pressed below), each as high as the view.
*/
class CKickButton : public CControl
{
public:
    CKickButton (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* strip);

    /** The pressed frame while the value is above the minimum, else the up frame. */
    void draw (CDrawContext* context) override;
    /** Left button: begins an edit and follows the pointer. */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    /** Pressed while the pointer is inside, up outside; reports each change. */
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    /** Back to the minimum, reported, and the end of the edit. */
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

protected:
    bool pressed = false;
};
