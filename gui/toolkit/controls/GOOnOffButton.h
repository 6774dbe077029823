#pragma once

#include "gui/toolkit/controls/CompoundWithCaption.h"
#include "gui/toolkit/controls/GOAnimatedControl.h"
#include "platform/gui/COnOffButton.h"

class GOAnimatedOnOffButton;
class GOTextDisplay;

/**
    A two-state button drawn from a strip of two frames (off, on); the view is
    the bitmap's width and half its height. It shows on from value 0.01 (from
    0.5 in threshold mode 1).
*/
class GOOnOffButton : public COnOffButton
{
public:
    GOOnOffButton(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap, bool showValue);

    /** Draws the frame of the shown state (or the fixed bitmap when one is set). */
    void draw(CDrawContext* context) override;
    /** Toggles and reports; with show-value the listener shows the value. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    /** From now on the button draws this bitmap over its rectangle instead of its strip. */
    virtual void setFixedBitmap(CBitmap* bitmap);
    /** True when the value shows as on. */
    bool showsOn() const;

    /** 0: on from 0.01; 1: on from 0.5. */
    int thresholdMode = 0;
    /** The buttons of the last press; 0 after the release. */
    CButtonState lastButtons = 0;

private:
    bool showValue;
    CBitmap* fixedBitmap = nullptr;
};

/** A button of three states drawn from a strip of three frames; a click sets 1 or 0, the middle state only
 * code sets. */
class GOOnOffButton3State : public CControl
{
public:
    GOOnOffButton3State(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap);

    /** Frame 0 at value 0, frame 2 from 0.5, frame 1 between. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    /** The frame shown for the current value. */
    int frameIndex() const;
};

/** A GOOnOffButton with a caption under it. */
class GOOnOffButtonWithLabel : public CompoundWithCaption
{
public:
    GOOnOffButtonWithLabel(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                           int captionWidth, int captionHeight, const char* captionText, int gap);

    int32_t getNumDiscreteValues() const override;
    GOOnOffButton* getButton() const { return button; }

private:
    GOOnOffButton* button;
};

/** A GOOnOffButton with a text on its upper frame and an optional animation shown while it is on. */
class GOOnOffButtonWithTextAndAnimation : public CompoundControl, public GOAnimatedControl
{
public:
    GOOnOffButtonWithTextAndAnimation(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                                      int textWidth, int textHeight, const char* text, int textDx, int textDy,
                                      CBitmap* animationBitmap, int animationFrames);
    /** Takes both animated parts off the listener's animation list. */
    ~GOOnOffButtonWithTextAndAnimation() override;

    /** Marks the compound dirty. */
    void animate() override;
    int32_t getNumDiscreteValues() const override;

    GOOnOffButton* getButton() const { return button; }
    GOAnimatedOnOffButton* getAnimation() const { return animation; }
    GOTextDisplay* getTextDisplay() const { return textDisplay; }

private:
    GOOnOffButton* button;
    GOAnimatedOnOffButton* animation = nullptr;
    GOTextDisplay* textDisplay;
};
