#pragma once

#include "foundation/Polyline2D.h"
#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"

/**
    A polygon or polyline drawn by code, with an optional text centred over it.
    The outline is in frame coordinates and moves with the view; it is stroked in
    the display's frame colour and, when closed, filled in the fill colour (not
    when transparent). The display's own frame and background are not drawn.
    A text display underneath (tag -1, transparent), so text, font and colours
    are the display's.
*/
class GOPolygonWithText : public GOTextDisplay, public OnMouseEventAPI
{
public:
    GOPolygonWithText (int x, int y, int width, int height, float lineWidth, CView* forwardView,
                       CControlListener* listener);

    Polyline2D outline;
    /** 1: a closed polygon that may be filled; 0: an open polyline. */
    int closed = 1;
    CColor fillColour { 0, 0, 0, 255 };
    float lineWidth;

    void draw (CDrawContext* context) override;
    /** The handler first; then the forward view, then the display (value 0, listener told). */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    /** Moves the outline with the view's top-left corner. */
    void setViewSize (const CRect& rect, bool invalidate = true) override;

private:
    /** The display's text over area, without its frame. */
    void drawTextOnly (CDrawContext* context, const CRect& area);

    CView* forwardView;
};

/** The white down-pointing triangle (10 wide, 5 high) from (x, y), its view no larger than its outline. */
class DownArrowIcon : public GOPolygonWithText
{
public:
    DownArrowIcon (int x, int y);
};

/**
    A pulsing frame laid around a target view: its value is the animation phase
    (0 hidden), each tick steps it by 0.25 through 0.25, 0.5, 0.75, -1, -0.75,
    -0.5, -0.25 and round again, and the frame's alpha is |phase| x 255.
*/
class GOPolygonWithTextAnimated : public GOPolygonWithText
{
public:
    GOPolygonWithTextAnimated (int x, int y, int width, int height, float lineWidth, CView* forwardView,
                               CControlListener* listener);

    /** The view to frame (not owned; null for none) and whether the shape follows it. */
    CView* target = nullptr;
    bool followTarget = false;

    /** One animation step; nothing while the phase is 0 or the shape is hidden. */
    void animationTick();
    /** Only while the phase is not 0 and the target, if any, is visible. */
    void draw (CDrawContext* context) override;
};
