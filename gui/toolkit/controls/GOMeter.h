#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"

/**
    A horizontal bar meter drawn from the bitmap of its kind. The shown level
    rises at once and falls smoothly: each redraw moves it a fifth of the way
    down to the value. A text display underneath, without text or listener.
*/
class GOHorizMeter : public GOTextDisplay
{
public:
    /** The bar bitmap of a meter kind (any unknown kind has the default bar). */
    static int bitmapIdOfKind (int kind);

    /** A meter at (x, y) sized to its kind's bitmap. */
    GOHorizMeter (int x, int y, int32_t tag, int kind);

    /** Takes v unless it lies within 0.001 of both the value and the shown level (a drop to 0 is always taken). */
    void setValueIfChanged (float v);
    float getDisplayedLevel() const { return displayed; }

    void draw (CDrawContext* context) override;

private:
    float displayed = 0.0f;
};

/** Two bars (left over right) in one view, over an optional background; a text display underneath. */
class GOHorizMeterStereo : public GOTextDisplay, public OnMouseEventAPI
{
public:
    GOHorizMeterStereo (int x, int y, int32_t tag, int kind, CBitmap* barBitmap, CBitmap* background, int leftInset,
                        int topInset, int gap);
    ~GOHorizMeterStereo() override;

    /** Stores the two levels where they changed by more than 0.001 and marks the meter dirty. */
    void setLevels (float left, float right);
    float getDisplayedLevel (int bar) const { return displayed[bar & 1]; }

    void draw (CDrawContext* context) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

private:
    CBitmap* bar;
    int leftInset, topInset, gap;
    float latest[2] {};
    float displayed[2] {};
};

/** The shown level after one redraw: up to the value at once, else a fifth of the way down (onto the value
    once less than a thousandth above it). */
float nextMeterLevel (float displayed, float value);
