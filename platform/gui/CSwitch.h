#pragma once

// Switches: a control of N positions drawn from a strip of frames stacked
// vertically, one frame per position, each as high as the view. A click (and a
// drag) picks the position under the pointer: across the view for
// CHorizontalSwitch, down the view for CVerticalSwitch. Position i of N has
// the value i / (N - 1).

#include "platform/gui/CControl.h"

class CSwitchBase : public CControl
{
public:
    CSwitchBase (const CRect& size, CControlListener* listener, int32_t tag, int32_t positions, CBitmap* strip,
                 bool horizontal);

    /** The frame of the value's position: round (value x (N - 1)). */
    void draw (CDrawContext* context) override;
    /** Left button + Control resets to the default value; else the left button begins an edit and picks a
        position (through onMouseMoved). */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    /** Left button held: the position under the pointer; reported when it changed. */
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    /** Ends the edit that the press began. */
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

    int32_t getNumDiscreteValues() const override { return positions; }
    int32_t getNumPositions() const { return positions; }
    /** The position under a point (clamped to 0 .. N - 1). */
    int32_t positionAt (const CPoint& where) const;

protected:
    /** Draws frame index of the strip into the view. */
    void drawFrame (CDrawContext* context, int32_t index);

    int32_t positions;
    bool horizontal;
    bool editing = false;
};

/** A switch whose positions lie side by side. */
class CHorizontalSwitch : public CSwitchBase
{
public:
    CHorizontalSwitch (const CRect& size, CControlListener* listener, int32_t tag, int32_t positions, CBitmap* strip)
        : CSwitchBase (size, listener, tag, positions, strip, true) {}
};

/** A switch whose positions lie one above the other. */
class CVerticalSwitch : public CSwitchBase
{
public:
    CVerticalSwitch (const CRect& size, CControlListener* listener, int32_t tag, int32_t positions, CBitmap* strip)
        : CSwitchBase (size, listener, tag, positions, strip, false) {}
};
