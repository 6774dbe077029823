/*
 * Implements a pane with a background area, and on top of it a pane whose content can be scrolled
 * by bars, wheel or dragging, or zoomed by the wheel. Bar and wheel events arrive in valueChanged,
 * become a clamped change of the scroll offset, and move the whole pane while its fixed parts are
 * moved back. Dragging and zooming instead place the controls of child panes afresh from
 * remembered home positions, so updateLayout must have recorded those first. After either path,
 * controls not wholly inside the view are hidden. The scroll offset, the zoom and the measured
 * content size are the state these paths share.
 */
#include "gui/toolkit/text/GOScrollablePane.h"

#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
/** A wheel turned towards the user (the stored direction 0) scrolls forward. */
bool wheelTurnedDown()
{
    return getWheelDirection() == 0;
}

// Shared edges count as inside: with an outer bottom of 200, an inner rectangle ending at 200
// passes and one ending at 201 fails.
bool liesInside(const CRect& inner, const CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
} // namespace

//==============================================================================
GORectangularPane::GORectangularPane(CBitmap* bitmap, GOControlListener* parentListener, int x, int y,
                                     int width, int height, bool draggable, int firstParameter, bool noArea)
    : GOPane(parentListener, firstParameter)
{
    // A bitmap overrides the size passed in, so code after this point, including derived
    // constructors, must take the size from the view rectangle and not from the arguments.
    if (bitmap != nullptr)
    {
        width = int(bitmap->getWidth());
        height = int(bitmap->getHeight());
    }
    const CRect rect(x, y, x + width, y + height);
    setViewSize(rect, false);
    setMouseableArea(rect);
    if (!noArea)
    {
        if (bitmap != nullptr)
        {
            // A control whose background is the bitmap draws it over the rectangle.
            canvas = new CControl(rect, nullptr, -1, bitmap);
            addControlAndRegister(canvas);
        }
        else if (draggable)
        {
            // This area has no owner pane, so drags on it are swallowed without effect; its wheel
            // events still reach this pane as the listener.
            textArea = new ScrollDragArea(rect, nullptr, this);
            addControlAndRegister(textArea);
        }
        else
        {
            auto* display = new GOTextDisplay(x, y, width, height, this, -1, 1, 0);
            display->setBackColor(CColor(127, 127, 127, 255));
            display->setContextualMenuKind(3);
            textArea = display;
            addControlAndRegister(textArea);
        }
    }
    GOPane::setBackground(nullptr, x, y);
    setSecondBackground(nullptr, x, y);
}

GORectangularPane::~GORectangularPane()
{
    for (CControl** area : {&textArea, &canvas})
    {
        if (*area == nullptr) continue;
        // Each area is detached without being released by the container and then deleted here, so
        // it is destroyed once.
        removeControl(*area, false);
        delete *area;
        *area = nullptr;
    }
}

//==============================================================================
ScrollDragArea::ScrollDragArea(const CRect& rect, GOScrollablePane* ownerPane, CControlListener* listenerIn)
    : CControl(rect, listenerIn, -1), owner(ownerPane)
{
}

CMouseEventResult ScrollDragArea::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Other buttons are left unhandled. Only a left press sets the flag that lets later moves and
    // the release reach the owner, so a drag begun elsewhere is not reported.
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    pressed = true;
    if (owner != nullptr) owner->draggableControlEvent(false, this, 0, int(where.x), buttons);
    return kMouseEventHandled;
}

CMouseEventResult ScrollDragArea::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (pressed && owner != nullptr) owner->draggableControlEvent(false, this, 0, int(where.x), buttons);
    return kMouseEventHandled;
}

CMouseEventResult ScrollDragArea::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The release is reported before the flag is cleared, since the flag is what shows that the
    // drag began here.
    if (pressed && owner != nullptr) owner->draggableControlEvent(true, this, 0, int(where.x), buttons);
    pressed = false;
    return kMouseEventHandled;
}

bool ScrollDragArea::onWheel(const CPoint&, float distance, const CButtonState& buttons)
{
    if (listener == nullptr) return false;
    // The event must be stored before the listener is called: the listener receives only the
    // shared wheel control and reads the direction from the stored state.
    storeWheelEvent(distance, buttons);
    listener->valueChanged(nullptr, sharedWheelControl());
    return true;
}

//==============================================================================
GOScrollablePane::GOScrollablePane(CBitmap* bitmap, GOControlListener* parentListener, int x, int y,
                                   int width, int height, bool vertical, bool horizontal, int lineStep,
                                   int columnStep, bool snap, int zoomModeIn, int, bool autoHide)
    : GORectangularPane(bitmap, parentListener, x, y, width, height, false, -1, false),
      hasVerticalBar(vertical ? 1 : 0), hasHorizontalBar(horizontal ? 1 : 0), lineHeight(lineStep),
      columnWidth(columnStep), snapToLines(snap ? 1 : 0), zoomMode(zoomModeIn), autoHideBar(autoHide ? 1 : 0)
{
    // Read back from the view because a bitmap may have replaced the width and height arguments.
    const CRect rect = getViewSize();
    // Added after the background area, with this pane as both owner and listener: drags come to
    // draggableControlEvent and wheel turns to valueChanged.
    dragArea = new ScrollDragArea(rect, this, this);
    addControlAndRegister(dragArea);
    // A zooming pane gets no bars, even when they are asked for, because its wheel changes the
    // zoom and not the offset. Code using the bars must therefore test the pointers.
    if (hasVerticalBar != 0 && zoomMode == kNoZoom)
    {
        // The overlap applies only above two lines of height: with a line height of 20, a pane 41
        // high gets 30 and one 40 high gets 0.
        const int overlap = rect.height() > 2 * lineHeight ? 30 : 0;
        verticalBar = new GOScrollWithArrows(x + int(rect.width()) - 14, y + 1, int(rect.height()), this, 0,
                                             0, true, 0, 0, overlap);
        verticalBar->setTag(-1);
        verticalBar->addToContainer(this);
    }
    if (hasHorizontalBar != 0 && zoomMode == kNoZoom)
    {
        horizontalBar = new GOScrollWithArrows(x + 1, y + int(rect.height()) - 15, int(rect.width()), this, 0,
                                               0, false, 0, 0, 0);
        horizontalBar->setTag(-1);
        horizontalBar->addToContainer(this);
    }
}

GOScrollablePane::~GOScrollablePane()
{
    // These parts go before the base destructor runs, which then removes only the text area or
    // canvas.
    for (GOScrollWithArrows** bar : {&verticalBar, &horizontalBar})
    {
        if (*bar == nullptr) continue;
        (*bar)->removeFromContainer(this);
        delete *bar;
        *bar = nullptr;
    }
    removeControl(dragArea, false);
    delete dragArea;
    dragArea = nullptr;
}

bool GOScrollablePane::isFixedPart(const CView* view) const
{
    return view == textArea || view == canvas || view == dragArea || view == verticalBar ||
           view == horizontalBar;
}

//==============================================================================
void GOScrollablePane::computeExtent(bool force)
{
    // The size is measured once and then reused; content added later counts only after a forced
    // measurement, as updateLayout(true) does.
    if (extentKnown != 0 && !force) return;
    // Clipping may have hidden controls, so they are shown before measuring. Callers that lay out
    // again must clip afterwards to hide them once more.
    for (CControl* c : controls)
        c->setVisible(true);
    extentKnown = 1;
    CRect bounds;
    getBounds(bounds);
    contentHeight = int(bounds.bottom - bounds.top);
    contentWidth = int(bounds.right - bounds.left);
}

void GOScrollablePane::rememberPositions(GOPane* pane)
{
    // Positions are remembered as they are at scroll offset 0, so that laying out
    // again while scrolled keeps the content where it is.
    const bool ownContent = pane == this;
    for (int i = 0; CControl* c = pane->control(i); ++i)
    {
        CCoord left = c->getViewSize().left;
        CCoord top = c->getViewSize().top;
        if (!ownContent || !isFixedPart(c))
        {
            // This undoes the offset that layoutTree adds. With a sign of -1 and scrollY at 40, a
            // control now at top 60 gets the home top 100. The pane's own fixed parts do not
            // scroll, so their present place is already their home.
            left -= offsetSign() * scrollX;
            top -= offsetSign() * scrollY;
        }
        c->setAttributeValue<CCoord>(kAttrHomeLeft, left);
        c->setAttributeValue<CCoord>(kAttrHomeTop, top);
    }
    for (int i = 0; GOPane* child = pane->childPane(i); ++i)
        rememberPositions(child);
}

void GOScrollablePane::updateLayout(bool reset)
{
    // Must run before the offsets are cleared below, because the home positions are worked out
    // from the current offsets.
    rememberPositions(this);
    if (reset)
    {
        // Content added to the pane itself goes back to its place at offset 0.
        if (zoomMode == kNoZoom && (scrollX != 0 || scrollY != 0)) scrollContentBy(scrollX, scrollY);
        scrollX = 0;
        scrollY = 0;
        computeExtent(true);
    }
    // Child panes' controls are placed absolutely from their home positions, so it does not matter
    // whether the reset above has already moved them.
    applyLayout(this);
    updateScrollBars();
    // applyLayout has already clipped; this pass is needed for its result, which tells whether
    // anything is out of view. An auto-hiding vertical bar is shown only then.
    const bool hidden = clipToView(this);
    if (verticalBar != nullptr) verticalBar->setVisible(hidden || autoHideBar == 0);
    setDirty(true);
}

void GOScrollablePane::layoutTree(GOPane* pane)
{
    const int originX = left();
    const int originY = top();
    // The pane's own controls are not placed here, only those of its child panes; its own content
    // is moved by scrollContentBy.
    if (pane != this)
    {
        for (int i = 0; CControl* c = pane->control(i); ++i)
        {
            if (isFixedPart(c)) continue;
            CCoord homeLeft = 0, homeTop = 0;
            // A control without both home positions, such as one added since the last
            // updateLayout, stays where it is.
            if (!c->getAttributeValue(kAttrHomeLeft, homeLeft) ||
                !c->getAttributeValue(kAttrHomeTop, homeTop))
                continue;
            const int width = int(c->getWidth());
            const int height = int(c->getHeight());
            int relX = int(homeLeft) - originX;
            int relY = int(homeTop) - originY;
            // Zoom spreads the positions but keeps the sizes. Horizontally the centre is scaled:
            // at zoom 1.5, a control 40 wide at 100 has its centre moved from 120 to 180 and so
            // starts at 160. Vertically the top edge is scaled, so 80 becomes 120. The scroll
            // offset is added afterwards and is not zoomed.
            if (zoomMode == kZoomBoth || zoomMode == kZoomHorizontal)
                relX = int(float(relX + width / 2) * zoom) - width / 2;
            if (zoomMode == kZoomBoth || zoomMode == kZoomVertical) relY = int(float(relY) * zoom);
            const int sign = offsetSign();
            const CRect placed(originX + relX + sign * scrollX, originY + relY + sign * scrollY,
                               originX + relX + sign * scrollX + width,
                               originY + relY + sign * scrollY + height);
            c->setViewSize(placed, true);
            // The mouse area is separate from the view rectangle and must follow it, or clicks
            // would still be taken at the old place.
            if (c->getMouseEnabled()) c->setMouseableArea(placed);
            c->setDirty(true);
        }
    }
    for (int i = 0; GOPane* child = pane->childPane(i); ++i)
        layoutTree(child);
}

void GOScrollablePane::applyLayout(GOPane* pane)
{
    if (pane == nullptr) return;
    layoutTree(pane);
    // Only a layout of the whole pane clips; for a child pane the caller has to do it.
    if (pane == this) clipToView(this);
}

void GOScrollablePane::updateScrollBars()
{
    if (verticalBar != nullptr)
        verticalBar->setScrollMetrics(float(contentHeight), float(getHeight()), float(scrollY));
    if (horizontalBar != nullptr)
        horizontalBar->setScrollMetrics(float(contentWidth), float(getWidth()), float(scrollX));
}

bool GOScrollablePane::clipTree(GOPane* pane, const CRect& view)
{
    bool hidden = false;
    for (int i = 0; CControl* c = pane->control(i); ++i)
    {
        if (c == dragArea || c == verticalBar || c == horizontalBar) continue;
        // Shown first so that a control scrolled back into view reappears. One that is only partly
        // inside is hidden whole, not cut at the edge.
        c->setVisible(true);
        if (!liesInside(c->getViewSize(), view))
        {
            c->setVisible(false);
            hidden = true;
        }
    }
    for (int i = 0; GOPane* child = pane->childPane(i); ++i)
        hidden = clipTree(child, view) || hidden;
    return hidden;
}

bool GOScrollablePane::clipToView(GOPane* pane)
{
    if (pane == nullptr) return false;
    // A pane with a bitmap area has no text area; its own rectangle is the view then.
    const CRect view = textArea != nullptr ? textArea->getViewSize() : getViewSize();
    return clipTree(pane, view);
}

void GOScrollablePane::scrollContentBy(int dx, int dy)
{
    // Everything moves with the pane, then the background, bars and drag area are moved back by
    // the same amount, so only the content appears to scroll. At least one of these pointers is
    // null, as a pane has either a text area or a canvas.
    moveTo(dx, dy, false, false);
    for (CView* fixed :
         {static_cast<CView*>(textArea), static_cast<CView*>(canvas), static_cast<CView*>(verticalBar),
          static_cast<CView*>(horizontalBar), static_cast<CView*>(dragArea)})
        if (fixed != nullptr) moveView(fixed, -dx, -dy, true);
}

void GOScrollablePane::scrollBy(int dx, int dy, bool updateBars)
{
    const int maxY = std::max(0, contentHeight - int(getHeight()));
    const int maxX = std::max(0, contentWidth - int(getWidth()));
    const int oldX = scrollX;
    const int oldY = scrollY;
    // A negative dy scrolls forward, and the offset is held between 0 and the content's excess
    // over the view. With content 500 high in a view of 200 the limit is 300: from 290, a dy of
    // -20 gives 300, not 310.
    scrollY = scrollY - dy >= 0 ? std::min(scrollY - dy, maxY) : 0;
    scrollX = scrollX - dx >= 0 ? std::min(scrollX - dx, maxX) : 0;
    if (updateBars) updateScrollBars();
    if (parent != nullptr) parent->valueChanged(nullptr, dragArea);
    // Moves by the change left after clamping, -10 in that case, and not by the requested amount;
    // otherwise content and offset would drift apart at the ends.
    scrollContentBy(oldX - scrollX, oldY - scrollY);
    clipToView(this);
    setDirty(true);
}

int GOScrollablePane::offsetFromBar(GOScrollWithArrows* bar, int step, int content, int visibleSize) const
{
    float total = 0, visible = 0, position = 0;
    bar->getScrollMetrics(total, visible, position);
    const float range = total - visible;
    // With nothing to scroll the range is 0 or less, and the offset is then 0 instead of a
    // division by zero.
    const float fraction = range > 0 ? position / range : 0.0f;
    if (snapToLines != 0 && step > 0)
    {
        // A range of 300 with a step of 20 gives 16 steps, so a bar at 150 yields 8 steps, or 160.
        // At the very end this yields 320, which scrollBy cuts back to 300.
        const int n = int(range) / step + 1;
        return step * int(fraction * float(n));
    }
    return int(fraction * float(std::max(0, content - visibleSize)));
}

void GOScrollablePane::valueChanged(CDrawContext* context, CControl* control)
{
    // scrollBy takes its limits from the content size, so that must be known before any offset is
    // worked out.
    computeExtent(false);
    int dx = 0;
    int dy = 0;
    bool updateBars = false;

    if (control == sharedWheelControl())
    {
        const bool down = wheelTurnedDown();
        if (zoomMode != kNoZoom)
        {
            // The factors are not inverses: one turn each way leaves 0.96 of the former zoom. This
            // branch returns without telling the parent.
            zoom *= down ? 1.2f : 0.8f;
            applyLayout(this);
            applyLayout(this);
            setDirty(true);
            return;
        }
        // The wheel moves the vertical direction when there is a vertical bar, and the horizontal
        // one only when there is no vertical bar.
        if (verticalBar != nullptr)
            dy = down ? -lineHeight : lineHeight;
        else if (horizontalBar != nullptr)
            dx = down ? -columnWidth : columnWidth;
        // The bars do not know of a wheel turn and must be told the new offset. When a bar is the
        // source it already shows its position, so it is not written back.
        updateBars = true;
    }
    else if (control != nullptr && control == verticalBar)
    {
        // scrollBy subtracts dy, so the difference is formed this way round: from 40, a bar asking
        // for 100 gives -60, and 40 + 60 is 100.
        dy = scrollY - offsetFromBar(verticalBar, lineHeight, contentHeight, int(getHeight()));
    }
    else if (control != nullptr && control == horizontalBar)
    {
        dx = scrollX - offsetFromBar(horizontalBar, columnWidth, contentWidth, int(getWidth()));
    }

    if (dx != 0 || dy != 0) scrollBy(dx, dy, updateBars);
    // The parent is told of the control even when nothing moved; a scroll has by then also been
    // reported with the drag area.
    if (parent != nullptr) parent->valueChanged(context, control);
}

void GOScrollablePane::markAllDirty(GOPane* pane)
{
    if (pane == nullptr) return;
    // The qualified call bypasses the virtual setDirty, which for a scrollable pane would call
    // markAllDirty again without end.
    pane->CViewContainer::setDirty(true);
    for (int i = 0; CControl* c = pane->control(i); ++i)
        c->setDirty(true);
    for (int i = 0; GOPane* child = pane->childPane(i); ++i)
        markAllDirty(child);
}

void GOScrollablePane::setDirty(bool dirty)
{
    // Only marking spreads to the whole tree; clearing goes to the base class alone.
    if (dirty)
    {
        if (dragArea != nullptr) dragArea->setDirty(true);
        markAllDirty(this);
    }
    GORectangularPane::setDirty(dirty);
}

int GOScrollablePane::draggableControlEvent(bool released, CControl* control, int, int x,
                                            CButtonState buttons)
{
    if (control != dragArea || dragScroll == 0) return 0;
    if ((buttons & (kShift | kControl | kAlt)) != 0 && parent != nullptr)
    {
        parent->valueChanged(nullptr, dragArea);
        return 0;
    }
    // The first event of a drag only records the position. A press at 50 gives 0, and a move to 57
    // then gives 7.
    const int dx = lastDragX == kNoDrag ? 0 : x - lastDragX;
    lastDragX = x;
    // The sign is applied here and again in layoutTree, so with 1 or -1 it cancels out and the
    // content follows the pointer.
    scrollX += offsetSign() * dx;
    applyLayout(this);
    dragArea->setDirty(true);
    if (released)
    {
        // Puts the drag area back on the pane's corner and forgets the last position, so the next
        // press starts without a jump.
        moveView(dragArea, left(), top(), false);
        lastDragX = kNoDrag;
    }
    return 0;
}
