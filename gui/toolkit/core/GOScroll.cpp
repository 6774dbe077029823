/*
 * Keeps a scroll bar's total, visible and position and converts between these units and pixels.
 * thumbSpan is the one conversion to pixels, shared by drawing and by the press test, so the
 * picture and the mouse agree; a drag inverts it with the travel noted at the press. Paging and
 * the wheel end in reportChange, a drag notifies the listener itself, and setScrollMetrics changes
 * the numbers without notifying. The look is a process-wide choice read at each draw, so a change
 * shows at the next redraw, while a bar's thickness stays as it was last set.
 */
#include "gui/toolkit/core/GOScroll.h"

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Per role: the id of the new look, then the initial id.
constexpr int kScrollBitmapIds[kScrollBitmapRoleCount][2] = {{6084, 2070}, {6081, 2072}, {6083, 2071},
                                                             {6088, 2051}, {6085, 2049}, {6087, 2050}};
constexpr int kArrowBitmapId = 2043;
constexpr int kDefaultLengthBitmapId = 2048;

// Shared by the whole process in the order top end, bottom end, middle. No reference is taken, so
// whoever sets them must keep them alive while a bar may draw them.
CBitmap* altBitmaps[3] = {nullptr, nullptr, nullptr};

CBitmap* roleBitmap(ScrollBarBitmapRole role)
{
    return getBitmap(scrollBarBitmapId(role));
}
} // namespace

void selectScrollBarLook(bool newLook)
{
    guiResources().scrollBarBitmapSet = newLook ? 1 : 0;
}

int scrollBarBitmapId(ScrollBarBitmapRole role)
{
    // Column 0 applies only when the set is exactly 1; other values mean the initial look. For
    // example kScrollVerticalTop (row 3) gives 6088 in the new look and 2051 otherwise.
    return kScrollBitmapIds[role][guiResources().scrollBarBitmapSet == 1 ? 0 : 1];
}

int scrollBarArrowStyle()
{
    return guiResources().scrollBarBitmapSet == 1 ? 0 : 2;
}

void setScrollBarAltBitmaps(CBitmap* topEnd, CBitmap* bottomEnd, CBitmap* middle)
{
    altBitmaps[0] = topEnd;
    altBitmaps[1] = bottomEnd;
    altBitmaps[2] = middle;
}

//==============================================================================
GOScroll::GOScroll(int x, int y, CControlListener* listenerIn, int, int, int length, bool verticalIn, int,
                   int, int pageOverlapIn)
    : GOCanvas(CRect(x, y, x + 1, y + 1), nullptr, false, listenerIn, -1), vertical(verticalIn), pageOverlap(pageOverlapIn)
{
    // The base class starts with a 1 x 1 placeholder because the thickness is known only once the
    // image is fetched. Horizontal bars take their height from this same vertical image's width.
    const int thickness = static_cast<int>(roleBitmap(kScrollVerticalMiddle)->getWidth());
    if (length == 0) length = static_cast<int>(::getBitmap(kDefaultLengthBitmapId)->getHeight());
    const CRect r =
        vertical ? CRect(x, y, x + thickness, y + length) : CRect(x, y, x + length, y + thickness);
    setViewSize(r, false);
    setMouseableArea(r);
    setContextualMenuKind(3);
    setWheelInc(1.5f);
}

GOScroll::~GOScroll()
{
    // Passing nulls releases the references held on the three thumb images.
    setThumbBitmaps(nullptr, nullptr, nullptr);
}

void GOScroll::setThumbBitmaps(CBitmap* top, CBitmap* middle, CBitmap* bottom)
{
    // Without a top end the other two are dropped even if given, since draw tests only the top end
    // to decide whether the bar has images of its own.
    if (top == nullptr) middle = bottom = nullptr;
    CBitmap* given[3] = {top, middle, bottom};
    for (int i = 0; i < 3; ++i)
    {
        // The new reference is taken before the old one is released, so setting the same bitmap
        // again cannot drop its last reference in between.
        if (given[i] != nullptr) given[i]->remember();
        if (thumbBitmaps[i] != nullptr) thumbBitmaps[i]->forget();
        thumbBitmaps[i] = given[i];
    }
    const CCoord thickness = top != nullptr ? top->getWidth() : roleBitmap(kScrollVerticalMiddle)->getWidth();
    // Only the width of a vertical bar follows the image. A horizontal bar keeps its size, and
    // draw does not use these images for it.
    if (vertical) setViewSize(CRect(size.left, size.top, size.left + thickness, size.bottom), false);
    setMouseableArea(size);
    setDirty();
}

void GOScroll::setTrackColour(const CColor& colour)
{
    trackShown = true;
    trackColour = colour;
    setDirty();
}

int GOScroll::getLength() const
{
    return static_cast<int>(vertical ? size.height() : size.width());
}

void GOScroll::setScrollMetrics(float totalIn, float visibleIn, float positionIn)
{
    total = totalIn;
    // The order matters: visible is bounded by the new total, and position by the new visible.
    // With total 100, visible 30 and position 90 the stored position becomes 70.
    visible = std::clamp(visibleIn, 0.0f, std::max(0.0f, total));
    position = std::clamp(positionIn, 0.0f, std::max(0.0f, total - visible));
    setDirty();
}

void GOScroll::getScrollMetrics(float& totalOut, float& visibleOut, float& positionOut) const
{
    totalOut = total;
    visibleOut = visible;
    positionOut = position;
}

// For a bar from 0 to 200 with total 100, visible 25 and position 30, the thumb is 50 long and
// travel is 150; the range is 75, the offset 60, and the thumb runs from 61 to 111. At position 75
// it would start at 151 and be cut to end at 199, one pixel inside the bar.
void GOScroll::thumbSpan(CCoord& start, CCoord& end, CCoord& travelOut)
{
    const CCoord barStart = vertical ? size.top : size.left;
    const CCoord barEnd = vertical ? size.bottom : size.right;
    const CCoord length = barEnd - barStart;
    // The raised values are stored back, so getScrollMetrics can report 0.01 after a total of 0.
    // They keep the division below from dividing by zero.
    total = std::max(total, 0.01f);
    visible = std::min(std::max(visible, 0.01f), total);
    const CCoord thumbLength = std::max<CCoord>(10, std::round(visible / total * length));
    travelOut = length - thumbLength;
    const float range = total - visible;
    // When everything is visible the range is 0, so the thumb stays at the start instead of
    // dividing by it.
    const CCoord offset = range > 0 ? std::round(position / range * travelOut) : 0;
    start = std::max(barStart + offset + 1, barStart + 1);
    end = std::min(start + thumbLength, barEnd - 1);
}

CRect GOScroll::getThumbRect()
{
    CCoord start = 0, end = 0, t = 0;
    thumbSpan(start, end, t);
    return vertical ? CRect(size.left + 1, start, size.right - 1, end)
                    : CRect(start, size.top + 1, end, size.bottom - 1);
}

void GOScroll::draw(CDrawContext* context)
{
    const CRect thumb = getThumbRect();
    const bool alternative = vertical && usesAlternativeBitmaps;
    CBitmap* first = vertical ? roleBitmap(kScrollVerticalTop) : roleBitmap(kScrollHorizontalLeft);
    CBitmap* last = vertical ? roleBitmap(kScrollVerticalBottom) : roleBitmap(kScrollHorizontalRight);
    CBitmap* middle = vertical ? roleBitmap(kScrollVerticalMiddle) : roleBitmap(kScrollHorizontalMiddle);
    if (alternative)
    {
        if (altBitmaps[0] != nullptr) first = altBitmaps[0];
        if (altBitmaps[1] != nullptr) last = altBitmaps[1];
        if (altBitmaps[2] != nullptr) middle = altBitmaps[2];
    }
    // Both ends share one length, measured from one image. A horizontal bar also uses the height
    // of the vertical top image here.
    const CBitmap* endMeasure =
        alternative && altBitmaps[1] != nullptr ? altBitmaps[1] : roleBitmap(kScrollVerticalTop);
    // The bar's own images come last and so win over the alternative ones, which in turn win over
    // the set's. A missing middle or bottom keeps the earlier choice.
    if (vertical && thumbBitmaps[0] != nullptr)
    {
        first = thumbBitmaps[0];
        endMeasure = thumbBitmaps[0];
        if (thumbBitmaps[1] != nullptr) middle = thumbBitmaps[1];
        if (thumbBitmaps[2] != nullptr) last = thumbBitmaps[2];
    }
    const CCoord endLength = endMeasure->getHeight();
    if (trackShown)
    {
        context->setFillColor(trackColour);
        context->drawRect(size, kDrawFilled);
    }

    const CCoord start = vertical ? thumb.top : thumb.left;
    const CCoord end = vertical ? thumb.bottom : thumb.right;
    // The ends are kept inside a thumb shorter than both together. With a thumb of 10 and ends of
    // 8, the first covers 0 to 8 and the last 2 to 10, drawn over it.
    const CCoord firstEnd = std::min(start + endLength, end);
    const CCoord lastStart = std::max(end - endLength, start);
    auto span = [&](CCoord a, CCoord b)
    { return vertical ? CRect(thumb.left, a, thumb.right, b) : CRect(a, thumb.top, b, thumb.bottom); };
    // The middle piece repeats along the thumb: a thumb longer than its image is covered all the same.
    const CCoord step = vertical ? middle->getHeight() : middle->getWidth();
    // An empty middle image has step 0; the rest is then covered in one draw, as the loop would
    // otherwise never advance.
    for (CCoord at = firstEnd; at < lastStart; at += step > 0 ? step : lastStart - at)
        middle->draw(context, span(at, std::min(at + (step > 0 ? step : lastStart - at), lastStart)));
    first->draw(context, span(start, firstEnd));
    last->draw(context, span(lastStart, end));
    setDirty(false);
}

void GOScroll::reportChange()
{
    setDirty();
    bounceValue();
    notifyValueChanged();
}

CMouseEventResult GOScroll::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventHandled;
    CCoord start = 0, end = 0;
    // The travel is kept in the member because onMouseMoved needs it for the whole drag.
    thumbSpan(start, end, travel);
    const CCoord at = vertical ? where.y : where.x;
    if (at >= start && at < end)
    {
        dragging = true;
        pressCoordinate = at;
        // Forgets where the previous drag ended, so that a first move to that same coordinate is
        // not skipped as a repeat.
        lastCoordinate = -1;
        pressPosition = position;
        pressMaximum = total - visible;
        beginEdit();
        return kMouseEventHandled;
    }
    // Paging leaves pageOverlap units of the old window in view. With total 100, visible 30 and
    // overlap 5, a press below the thumb takes position 40 to 65, and the next one stops at 70.
    const float step = visible - float(pageOverlap);
    if (at < start)
        position = std::max(0.0f, position - step);
    else
        position = std::min(total - visible, position + step);
    reportChange();
    return kMouseEventHandled;
}

CMouseEventResult GOScroll::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!dragging || (buttons & kLButton) == 0) return kMouseEventHandled;
    const CCoord at = vertical ? where.y : where.x;
    if (at != lastCoordinate)
    {
        // Computed from the state at the press, not from the previous move, so rounding does not
        // add up. With travel 150, pressMaximum 75 and pressPosition 30, a move of 50 pixels gives
        // 55.
        float p = travel > 0 ? float((at - pressCoordinate) / travel) * pressMaximum + pressPosition : 0.0f;
        position = std::clamp(p, 0.0f, std::max(0.0f, pressMaximum));
        setDirty();
        bounceValue();
        if (isDirty()) notifyValueChanged();
        lastCoordinate = at;
    }
    return kMouseEventHandled;
}

CMouseEventResult GOScroll::onMouseUp(CPoint&, const CButtonState&)
{
    // Only a press on the thumb called beginEdit, so endEdit is called only when a drag is under
    // way.
    if (dragging)
    {
        dragging = false;
        endEdit();
    }
    return kMouseEventHandled;
}

bool GOScroll::onWheel(const CPoint&, float distance, const CButtonState&)
{
    if (!getMouseEnabled()) return false;
    // Only the sign of distance counts, and 0 scrolls forward. The step is a whole window, without
    // the overlap that paging keeps.
    if (distance <= 0)
        position = std::min(std::max(0.0f, total - visible), position + visible);
    else
        position = std::max(0.0f, position - visible);
    reportChange();
    return true;
}

//==============================================================================
GOScrollWithArrows::GOScrollWithArrows(int x, int y, int length, CControlListener* listenerIn, int, int,
                                       bool verticalIn, int, int, int pageOverlapIn)
    : GOScroll(x, y, listenerIn, 0, 0, length - 4, verticalIn, 0, 0, pageOverlapIn)
{
    // The base constructor sized the bar from its image; here a vertical bar gets a fixed width of
    // 11, and a horizontal one becomes 2 higher.
    CRect r = size;
    if (vertical)
        r.right = r.left + 11;
    else
        r.bottom += 2;
    setViewSize(r, false);
    setMouseableArea(r);
}

int GOScrollWithArrows::getLength() const
{
    // The arrow image is only measured here, so the result is larger than the bar's own rectangle
    // by two arrows.
    const CBitmap* arrows = ::getBitmap(kArrowBitmapId);
    return GOScroll::getLength() + 2 * static_cast<int>(vertical ? arrows->getHeight() : arrows->getWidth());
}

void GOScrollWithArrows::setRect(int x, int y, int width, int height)
{
    const CRect r(x, y, x + width, y + height);
    setViewSize(r, true);
    setMouseableArea(r);
    setDirty();
}

void GOScrollWithArrows::addToContainer(GOPane* pane)
{
    if (pane != nullptr) pane->addControl(this);
}

void GOScrollWithArrows::removeFromContainer(GOPane* pane)
{
    if (pane != nullptr) pane->removeControl(this, true);
}
