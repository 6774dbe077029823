#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/core/GOControlListener.h"

class CMovieBitmap;
class GOKickButton;

/**
    Shows one of N images with two step buttons beside it: the first steps
    back, the second forward, both wrapping around. The value is the image
    index in integer encoding.
*/
class StepperDisplay : public CompoundControl, public GOControlListener
{
public:
    StepperDisplay(int x, int y, CControlListener* listener, int32_t tag, CBitmap* images, int count,
                   CBitmap* firstButtonImage, CBitmap* secondButtonImage);

    void setValue(float v) override;
    float getValue() const override;
    /** The shown image: N x the image's movie value, within 0 .. N - 1. */
    virtual int getIndex() const;
    int32_t getNumDiscreteValues() const override { return count; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    /** A step button's report: a press steps and tells the stepper's listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    GOKickButton* getFirstButton() const { return firstButton; }
    GOKickButton* getSecondButton() const { return secondButton; }

private:
    /** The step button whose area holds the point, or null. */
    GOKickButton* buttonAt(CPoint& where, const CButtonState& buttons);

    CMovieBitmap* movie;
    GOKickButton* firstButton;
    GOKickButton* secondButton;
    GOKickButton* pressedButton = nullptr;
    int count;
};
