#pragma once

// The drag, wheel and reset shared by knobs and sliders: a left press starts a
// drag inside an edit gesture (with Control alone it resets to the default
// value instead), the value moves with the pointer relative to where the drag
// started (Shift makes it finer by the zoom factor, and a change of Shift
// rebases so the value does not jump), and the wheel adds steps. All of it
// works on the stored value, so a subclass that maps stored positions to other
// values through setValue and getValue keeps a drag linear in position.

#include "platform/gui/CControl.h"

class CDragControl : public CControl
{
public:
    using CControl::CControl;

    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    /** Ends the edit gesture of a drag. */
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    /** Adds distance wheel steps (a tenth of the step with Shift). */
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;

    /** A drag is this many times slower with Shift. */
    void setZoomFactor (float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }

protected:
    /** Pixels of movement from a to b that raise the value. */
    virtual CCoord travelled (const CPoint& from, const CPoint& to) const = 0;
    /** Pixels of drag that cover the whole range without Shift. */
    virtual CCoord dragRange() const = 0;
    /** Called at the press that starts a drag, before the drag's start value is taken. */
    virtual void dragStarting (const CPoint&) {}
    /** Stores v (clamped) and tells the listener when it changed. */
    void changeValue (float v);

    float zoomFactor = 1.0f;
    bool dragging = false;
    CPoint dragStart;
    CPoint dragLast;
    float dragStartValue = 0;
    CButtonState dragButtons = 0;
};
