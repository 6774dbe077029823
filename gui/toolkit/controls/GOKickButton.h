#pragma once

#include "gui/toolkit/text/GOTextDisplay.h"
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
    /** Whether the button is reporting the release that ends a press. */
    bool isReleasing() const { return pressed && value < 0.5f; }

private:
    bool reportOnPressOnly;
    CColor frameColour = kTransparentCColor;
};

/** Receives what is dropped on a view that hands its drops on. */
class ViewDropCallback
{
public:
    virtual ~ViewDropCallback() = default;
    virtual void viewDrop(CView* view, CDragContainer* drag, const CPoint& where) = 0;
};

/** A press area that draws nothing: a GOTextDisplayOnOff (tag -1) with every colour transparent. */
class GOKickButtonInvisible : public GOTextDisplayOnOff
{
public:
    GOKickButtonInvisible(int x, int y, CControlListener* listener, int width, int height);

    /**
        Hands the drop to the drop callback when one is set (true); without one the default handling
        answers, so that a drop reaches the views behind the area.
    */
    bool onDrop(CDragContainer* drag, const CPoint& where) override;

    /** The callback (not owned) that receives drops; null (the default) for none. */
    void setDropCallback(ViewDropCallback* callback) { dropCallback = callback; }
    ViewDropCallback* getDropCallback() const { return dropCallback; }

private:
    ViewDropCallback* dropCallback = nullptr;
};
