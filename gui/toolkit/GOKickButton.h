#pragma once

#include "gui/toolkit/GOTextDisplay.h"
#include "platform/gui/CKickButton.h"

/**
    A momentary button drawn from two frames (up, pressed): value 1 is reported
    at the press, value 0 at the release (unless it reports on press only). An
    optional frame colour draws a 1-pixel frame around it.
*/
class GOKickButton : public CKickButton
{
public:
    GOKickButton(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap,
                 bool reportOnPressOnly);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    /** Stores the value and marks the button dirty. */
    void setValue(float v) override;

    /** Sets the frame colour (transparent: no frame); marks the button dirty when it changed. */
    void setFrameColour(const CColor& colour);
    const CColor& getFrameColour() const { return frameColour; }

private:
    bool reportOnPressOnly;
    CColor frameColour = kTransparentCColor;
};

/** A press area that draws nothing: a GOTextDisplayOnOff (tag -1) with every colour transparent. */
class GOKickButtonInvisible : public GOTextDisplayOnOff
{
public:
    GOKickButtonInvisible(int x, int y, CControlListener* listener, int width, int height);
};
