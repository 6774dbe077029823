/*
 * Draws a polygon or polyline with a text centred over it, an arrow icon built from it, and a
 * frame that pulses around another view. The outline is kept in the same coordinates as the view
 * rectangle, so each change of the rectangle must shift the outline too. The text is drawn by the
 * inherited display, whose rectangle and frame colour are swapped for the time of that call. In
 * the animated shape the control value holds the phase: the tick advances it and derives the
 * frame's alpha, and drawing only tests it for 0.
 */
#include "gui/toolkit/text/GOPolygonWithText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The text is centred over the shape in a rectangle this much wider on each side.
constexpr CCoord kTextReach = 400;
// The animated frame's distance around its target and its outline's inset.
constexpr CCoord kHighlightGrowth = 8;
constexpr CCoord kHighlightInset = 2;
constexpr float kPhaseStep = 0.25f;
} // namespace

GOPolygonWithText::GOPolygonWithText (int x, int y, int width, int height, float lineWidthIn, CView* forward,
                                      CControlListener* listenerIn)
    : GOTextDisplay (x, y, width, height, listenerIn, -1, 1, 0), lineWidth (lineWidthIn), forwardView (forward)
{
    setTransparency (true);
}

void GOPolygonWithText::drawTextOnly (CDrawContext* context, const CRect& area)
{
    // The display draws the text alone: no frame of its own around the shape.
    const CColor savedFrame = frameColor;
    // The display draws from its own members, so both are replaced for the call and put back
    // afterwards; a later hit test or redraw would otherwise see the widened text rectangle.
    const CRect saved = size;
    frameColor = kTransparentCColor;
    size = area;
    GOTextDisplay::draw (context);
    size = saved;
    frameColor = savedFrame;
}

void GOPolygonWithText::draw (CDrawContext* context)
{
    const int n = outline.count;
    if (n >= 2)
    {
        std::vector<CPoint> points;
        points.reserve ((size_t) n + 1);
        CCoord minX = 9999, maxX = 0;
        for (int i = 0; i < n; ++i)
        {
            const Point2D* p = outline.pointAt (i);
            // Rounds to whole pixels, halves upwards: 10.5 becomes 11 and 10.4 becomes 10.
            const CPoint q (std::floor (p->x + 0.5f), std::floor (p->y + 0.5f));
            minX = std::min (minX, q.x);
            maxX = std::max (maxX, q.x);
            points.push_back (q);
        }
        // Repeating the first point closes the path for the polygon calls. The polyline loop stops
        // at index n - 1 and so never draws this closing edge.
        points.push_back (points.front());
        if (closed != 0 && fillColour.alpha != 0)
        {
            context->setFillColor (fillColour);
            context->drawPolygon (points.data(), (int) points.size(), kDrawFilled);
        }
        if (frameColor.alpha != 0)
        {
            context->setFrameColor (frameColor);
            context->setLineWidth (lineWidth);
            if (closed != 0 && n > 2)
                context->drawPolygon (points.data(), (int) points.size(), kDrawStroked);
            else
                for (int i = 1; i < n; ++i)
                    context->drawLine (points[(size_t) i - 1], points[(size_t) i]);
            context->setLineWidth (1);
        }
        // The reach is equal on both sides, so the text is centred on the outline and not on the
        // view, and may be wider than the shape. An outline from x 100 to 140 gives -300 to 540,
        // whose middle is still 120.
        if (getTextPointer()[0] != 0)
            drawTextOnly (context, CRect (minX - kTextReach, size.top, maxX + kTextReach, size.bottom));
    }
    else if (getTextPointer()[0] != 0)
        drawTextOnly (context, size);
    setDirty (false);
}

CMouseEventResult GOPolygonWithText::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseDownCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    // The forward view's result is ignored: the display handles the press as well, and its result
    // is the one returned.
    if (forwardView != nullptr)
        forwardView->onMouseDown (where, buttons);
    return GOTextDisplay::onMouseDown (where, buttons);
}

CMouseEventResult GOPolygonWithText::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseMovedCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    return kMouseEventNotHandled;
}

CMouseEventResult GOPolygonWithText::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseUpCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    return kMouseEventNotHandled;
}

void GOPolygonWithText::setViewSize (const CRect& rect, bool invalidate)
{
    // The shift is taken from the old rectangle, so it must come before the base call that sets
    // the new one.
    outline.translate ((float) (rect.left - size.left), (float) (rect.top - size.top));
    GOTextDisplay::setViewSize (rect, invalidate);
}

//==============================================================================
DownArrowIcon::DownArrowIcon (int x, int y) : GOPolygonWithText (x - 1, y - 1, 12, 7, 1.0f, nullptr, nullptr)
{
    // The view starts one pixel up and left and is 12 by 7, which leaves a one-pixel margin around
    // the 10 by 5 triangle.
    fillColour = CColor (255, 255, 255, 255);
    setFrameColor (CColor (255, 255, 255, 255));
    setMouseEnabled (false);
    closed = 1;
    outline.addPoint ((float) x, (float) y);
    outline.addPoint ((float) x + 10, (float) y);
    outline.addPoint ((float) x + 5, (float) y + 5);
}

//==============================================================================
GOPolygonWithTextAnimated::GOPolygonWithTextAnimated (int x, int y, int width, int height, float lineWidthIn,
                                                      CView* forward, CControlListener* listenerIn)
    : GOPolygonWithText (x, y, width, height, lineWidthIn, forward, listenerIn)
{
}

void GOPolygonWithTextAnimated::animationTick()
{
    float phase = getValue();
    // A phase of 0 is never left from here; the pulse starts only when a nonzero value is set from
    // elsewhere.
    if (phase == 0.0f || ! isVisible())
        return;
    if (followTarget)
    {
        if (target != nullptr)
        {
            CRect around = target->getViewSize();
            around.inset (-kHighlightGrowth, -kHighlightGrowth);
            setViewSize (around, true);
        }
        // The outline is rebuilt from the new rectangle because moving the view only shifts the
        // points and does not resize them. A target spanning 100 to 200 gives a view of 92 to 208
        // and an outline of 94 to 206. Without a target the present rectangle is used.
        outline.removeAll();
        const CRect& r = size;
        outline.addPoint ((float) (r.left + kHighlightInset), (float) (r.bottom - kHighlightInset));
        outline.addPoint ((float) (r.left + kHighlightInset), (float) (r.top + kHighlightInset));
        outline.addPoint ((float) (r.right - kHighlightInset), (float) (r.top + kHighlightInset));
        outline.addPoint ((float) (r.right - kHighlightInset), (float) (r.bottom - kHighlightInset));
    }
    phase += kPhaseStep;
    // The phase jumps from 0.75 to -1 and from -0.25 to 0.25, since landing on 0 would stop the
    // pulse. Multiples of 0.25 are exact in a float, so the comparison with 0 is reliable.
    if (phase >= 1.0f)
        phase = -1.0f;
    else if (phase == 0.0f)
        phase = kPhaseStep;
    setValue (phase);
    CColor colour = getFrameColor();
    // The alpha is truncated: phases of 0.25, 0.5, 0.75 and 1 give 63, 127, 191 and 255. Only the
    // frame colour pulses; the fill keeps its own alpha.
    colour.alpha = (uint8_t) (std::fabs (phase) * 255.0f);
    setFrameColor (colour);
    setDirty (true);
}

void GOPolygonWithTextAnimated::draw (CDrawContext* context)
{
    if (getValue() == 0.0f || (target != nullptr && ! target->isVisible()))
    {
        // Clears the mark although nothing is drawn, so a hidden frame does not stay waiting for a
        // redraw.
        setDirty (false);
        return;
    }
    GOPolygonWithText::draw (context);
}
