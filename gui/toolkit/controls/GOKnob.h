#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/controls/ContinuousControlAPI.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/ControlTaper.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CKnob.h"

#include <string>
#include <vector>

class GOControlListener;

/**
    The editor's knob: a filmstrip knob with an optional background image and
    highlight look, a circular hit area, a taper and detents, and the owner's
    value display while it is dragged or turned. Alt-click shows the value and
    changes nothing; Control-click resets to the default value.
*/
class GOKnob : public TaperedControl<CAnimKnob>, public ControlWithDetents, public ContinuousControlAPI
{
public:
    /** The overlay drawn over a highlighted knob that has no highlight filmstrip of its own. */
    static constexpr int kHighlightOverlay = 34011;

    /**
        A square knob at (x, y) as wide as its filmstrip (the toolkit's default
        filmstrip when none is given). The owner is also the listener.
    */
    GOKnob (int x, int y, GOControlListener* owner, int32_t tag, CBitmap* backgroundImage, CBitmap* filmstrip,
            CBitmap* highlightFilmstrip, int backgroundOffsetX, int backgroundOffsetY);
    ~GOKnob() override;

    /** Replaces both filmstrips and makes the view as tall as the filmstrip is wide. */
    void setBitmaps (CBitmap* filmstrip, CBitmap* highlightFilmstrip);

    void draw (CDrawContext* context) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    /** True only inside the circle inscribed in the view. */
    bool hitTest (const CPoint& where, const CButtonState& buttons = 0) override;
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Keys are not taken. */
    int32_t onKeyDown (VstKeyCode& key) override;
    void bounceValue() override;

    CBitmap* getFilmstrip() const { return getBackground(); }
    CBitmap* getHighlightFilmstrip() const { return highlightFilmstrip; }
    GOControlListener* getOwner() const { return owner; }

protected:
    /** Asks the owner to show (keep 1 while dragging) or, for a null control, hide the value. */
    void showValue (CControl* control, int32_t keepWhileDragging);

    GOControlListener* owner = nullptr;
    CBitmap* backgroundImage = nullptr;
    CBitmap* highlightFilmstrip = nullptr;
    CPoint backgroundOffset;
};

/**
    A knob that only shows a float its owner names (a circular progress display):
    it takes no mouse events.
*/
class GOProgressBarControlWithUpdateCircular : public GOKnob
{
public:
    /** The filmstrip used when none is given. */
    static int defaultFilmstrip;

    GOProgressBarControlWithUpdateCircular (int x, int y, const float* watchedValue, CBitmap* filmstrip,
                                            CBitmap* backgroundImage);
    ~GOProgressBarControlWithUpdateCircular() override;

    /** Takes the watched float when it changed since the last update. */
    void update();

    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;

private:
    GOControlListener* ownListener;
    const float* watched;
    float lastSeen = -1.0f;
};

/**
    A stepped knob of 2 to 8 positions with a text label beside each position.
    The value stores the index in the integer choice coding (index x 0.02); one
    step per 10 pixels of drag right or up.
*/
class GORadioKnob : public CAnimKnob, public OnMouseEventAPI
{
public:
    /** Frames of the filmstrip: blocks for 2 to 8 positions, one after another. */
    static constexpr int kFrameCount = 35;

    GORadioKnob (int x, int y, int positions, CBitmap* filmstrip, CControlListener* listener, int32_t tag,
                 const std::vector<std::string>& labels, int labelWidth, int labelHeight, bool allowDefaultReset,
                 int extraLabelRadius, bool showValue);

    int getSelectedIndex() const;
    void setSelectedIndex (int index);
    int32_t getNumDiscreteValues() const override { return positions; }

    /** The label angle of position i of a knob of n positions, degrees clockwise from twelve o'clock. */
    static float labelAngle (int n, int i);
    /** The filmstrip frame drawn for the selected index. */
    int frameIndex() const;

    void setLabelStyle (int style) { labelStyle = style; }
    void setLabelFont (const CFontDesc& font) { labelFont = font; }
    void setLabelColour (const CColor& colour) { labelColour = colour; }

    void draw (CDrawContext* context) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

private:
    void showValue (CControl* control);

    int positions;
    std::vector<std::string> labels;
    int labelWidth, labelHeight;
    int extraLabelRadius;
    bool allowDefaultReset, showValueFlag;
    CFontDesc labelFont;
    int labelStyle = 1;
    CColor labelColour { 255, 255, 255, 255 };
    int indexAtMouseDown = 0;
};
