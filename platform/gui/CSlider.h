#pragma once

// Sliders: a handle moved along a straight track by dragging or by the wheel.
// The drag is relative to where it started (unless free click is on, which
// first moves the handle under the pointer); Shift makes it finer.

#include "platform/gui/CControl.h"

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

class CSlider : public CControl
{
public:
    CSlider (const CRect& size, CControlListener* listener, int32_t tag, int32_t style, CBitmap* background = nullptr);

    /** Left button: starts a drag inside an edit gesture; with Control alone it resets to the default value. */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    /** The value follows the drag; a change of Shift rebases so the value does not jump. */
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    /** Adds distance wheel steps (a tenth of the step with Shift). */
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;

    int32_t getStyle() const { return style; }
    /** Where the handle's travel starts, from the view's left (or top) edge, and its length in pixels. */
    void setHandleStart (CCoord start) { handleStart = start; }
    CCoord getHandleStart() const { return handleStart; }
    void setHandleTravel (CCoord travel) { handleTravel = travel; }
    CCoord getHandleTravel() const { return handleTravel; }
    /** With free click a press first moves the handle under the pointer. */
    void setFreeClick (bool on) { freeClick = on; }
    bool getFreeClick() const { return freeClick; }
    /** A drag with Shift is this many times slower. */
    void setZoomFactor (float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }

protected:
    /** Stores v (clamped) and tells the listener when it changed; works on the stored value. */
    void changeValue (float v);
    /** Pixels along the track that raise the value, from a to b. */
    CCoord travelled (const CPoint& a, const CPoint& b) const;
    /** The stored value at which the handle lies under the point. */
    float valueAt (const CPoint& where) const;

    int32_t style;
    CCoord handleStart = 0;
    CCoord handleTravel = 1;
    bool freeClick = true;
    float zoomFactor = 10.0f;
    bool dragging = false;
    CPoint dragStart, dragLast;
    float dragStartValue = 0;
    CButtonState dragButtons = 0;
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
