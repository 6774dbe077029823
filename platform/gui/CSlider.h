#pragma once

// Sliders: a handle moved along a straight track by dragging or by the wheel.
// The drag is relative to where it started (unless free click is on, which
// first moves the handle under the pointer); Shift makes it finer.

#include "platform/gui/CDragControl.h"

/** Style flags of a slider. */
enum CSliderStyle : int32_t
{
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kLeft = 1 << 2,
    kRight = 1 << 3,
    kTop = 1 << 4,
    kBottom = 1 << 5
};

class CSlider : public CDragControl
{
public:
    CSlider (const CRect& size, CControlListener* listener, int32_t tag, int32_t style, CBitmap* background = nullptr);

    int32_t getStyle() const { return style; }
    /** Where the handle's travel starts, from the view's left (or top) edge, and its length in pixels. */
    void setHandleStart (CCoord start) { handleStart = start; }
    CCoord getHandleStart() const { return handleStart; }
    void setHandleTravel (CCoord travel) { handleTravel = travel; }
    CCoord getHandleTravel() const { return handleTravel; }
    /** With free click a press first moves the handle under the pointer. */
    void setFreeClick (bool on) { freeClick = on; }
    bool getFreeClick() const { return freeClick; }

protected:
    /** Pixels along the track that raise the value, from a to b. */
    CCoord travelled (const CPoint& from, const CPoint& to) const override;
    CCoord dragRange() const override { return handleTravel; }
    /** With free click, the handle jumps under the pointer. */
    void dragStarting (const CPoint& where) override;
    /** The stored value at which the handle lies under the point. */
    float valueAt (const CPoint& where) const;

    int32_t style;
    CCoord handleStart = 0;
    CCoord handleTravel = 1;
    bool freeClick = true;
};

/** A slider along x: right raises the value. */
class CHorizontalSlider : public CSlider
{
public:
    CHorizontalSlider (const CRect& size, CControlListener* listener, int32_t tag, int32_t style = kLeft,
                       CBitmap* background = nullptr)
        : CSlider (size, listener, tag, style | kHorizontal, background) {}
};

/** A slider along y: up raises the value, down with kBottom. */
class CVerticalSlider : public CSlider
{
public:
    CVerticalSlider (const CRect& size, CControlListener* listener, int32_t tag, int32_t style = kTop,
                     CBitmap* background = nullptr)
        : CSlider (size, listener, tag, style | kVertical, background) {}
};
