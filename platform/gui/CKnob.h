#pragma once

// Knobs: a control turned by dragging the mouse (linearly: right or up raises
// the value, 200 pixels for the range) or by the wheel. CKnob draws a pointer over its background;
// CAnimKnob draws one frame of a filmstrip, the frames stacked vertically.

#include "platform/gui/CColor.h"
#include "platform/gui/CDragControl.h"

class CKnob : public CDragControl
{
public:
    /** Pixels of drag that cover the whole range. */
    static constexpr CCoord kLinearRange = 200;

    CKnob (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);

    /** The background bitmap, then a pointer from the centre at the value's angle. */
    void draw (CDrawContext* context) override;

    /** The pointer's colour. */
    void setColorHandle (const CColor& colour) { handleColour = colour; }

    /** The pointer's angle in radians for a value (0 to 1), clockwise from the lower left. */
    static double valueToAngle (float value);

protected:
    /** Right or up raises the value. */
    CCoord travelled (const CPoint& from, const CPoint& to) const override;
    CCoord dragRange() const override { return kLinearRange; }

    CColor handleColour { 255, 255, 255, 255 };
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
