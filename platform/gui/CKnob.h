#pragma once

// Knobs: a control turned by dragging the mouse (linearly: right or up raises
// the value) or by the wheel. CKnob draws a pointer over its background;
// CAnimKnob draws one frame of a filmstrip, the frames stacked vertically.

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"

class CKnob : public CControl
{
public:
    /** Pixels of drag that cover the whole range. */
    static constexpr CCoord kLinearRange = 200;

    CKnob (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);

    /** The background bitmap, then a pointer from the centre at the value's angle. */
    void draw (CDrawContext* context) override;

    /** Left button: starts a drag inside an edit gesture; with Control it resets to the default value. */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    /** Left button held: the value follows the drag; a change of Shift rebases so the value does not jump. */
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    /** Ends the edit gesture. */
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    /** Adds distance wheel steps (a tenth of the step with Shift). */
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;

    /** A drag is this many times slower with Shift. */
    void setZoomFactor (float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }
    /** The pointer's colour. */
    void setColorHandle (const CColor& colour) { handleColour = colour; }

    /** The pointer's angle in radians for a value (0 to 1), clockwise from the lower left. */
    static double valueToAngle (float value);

protected:
    /** Sets the value from the drag's start and the pointer's position. */
    void followDrag (const CPoint& where, const CButtonState& buttons);
    /** Stores v (clamped) and tells the listener when it changed. The drag, the wheel and the reset
        work on the stored value, so a subclass that maps stored positions to other values through
        setValue and getValue keeps a drag linear in position. */
    void changeValue (float v);

    float zoomFactor = 1.0f;
    CColor handleColour { 255, 255, 255, 255 };
    bool dragging = false;
    CPoint dragStart;
    CPoint dragLast;
    float dragStartValue = 0;
    CButtonState dragButtons = 0;
};

/** A knob drawn from a filmstrip of square frames stacked vertically (the background bitmap). */
class CAnimKnob : public CKnob
{
public:
    CAnimKnob (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* filmstrip);

    /** The frame of the current value: round (value x (frames - 1)). */
    void draw (CDrawContext* context) override;
    /** Frames in the strip: its height over one frame's height (at least 1). */
    int getNumSubPixmaps() const;
    /** The frame shown for a value. */
    int frameOf (float v) const;
    /** Draws frame of bitmap into the view (used by subclasses that choose another strip). */
    void drawFrame (CDrawContext* context, CBitmap* bitmap, int frame) const;
};
