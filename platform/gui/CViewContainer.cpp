/*
 * Holds an ordered list of child views, where the last child is drawn last and is asked first for
 * input. A press that a child handles is remembered, and moves and the release then go to that
 * child until the press ends or the child leaves. Handlers may change the tree while they run, so
 * event loops walk a copy of the list and check each entry against the live one before using it.
 * Drawing goes the other way, from back to front, with the area narrowed at each level, and dirty
 * areas are gathered down the same tree.
 */
#include "platform/gui/CViewContainer.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <algorithm>

CViewContainer::CViewContainer (const CRect& r, CFrame* f, CBitmap* bitmap) : CView (r)
{
    if (f != nullptr)
        CView::setParentFrame (f);
    if (bitmap != nullptr)
        setBackground (bitmap);
}

CViewContainer::~CViewContainer()
{
    // Done here while the child list still exists: ~CView runs after the list is gone, and a child
    // that still had this parent would call detachChild on it.
    CViewContainer::removeAll (true);
}

bool CViewContainer::addView (CView* view)
{
    return insertView (view, children.size());
}

bool CViewContainer::addView (CView* view, CView* before)
{
    // With no view given, the new one goes to index 0, behind all the others.
    if (before == nullptr)
        return insertView (view, 0);
    const auto position = std::find (children.begin(), children.end(), before);
    if (position == children.end())
        return false;
    return insertView (view, (size_t) (position - children.begin()));
}

bool CViewContainer::insertView (CView* view, size_t index)
{
    // A view with a parent is refused, so it cannot stand in two lists. No reference is added on
    // success: the container takes over the caller's one, which removeView gives up when
    // withForget is set.
    if (view == nullptr || view == this || view->getParentView() != nullptr)
        return false;
    children.insert (children.begin() + (long) index, view);
    view->setParentView (this);
    if (getFrame() != nullptr)
        view->setParentFrame (getFrame());
    view->setDirty();
    return true;
}

// Only takes the pointer out of the list and the press tracking. The view's own parent and frame
// links stay as they are, and nothing is released, so a view's destructor can call this too.
void CViewContainer::detachChild (CView* view)
{
    const auto it = std::find (children.begin(), children.end(), view);
    if (it != children.end())
        children.erase (it);
    clearMouseDownView (view);
}

bool CViewContainer::removeView (CView* view, bool withForget)
{
    // isChild compares addresses only, so an unknown pointer is turned down without being
    // dereferenced.
    if (view == nullptr || ! isChild (view))
        return false;
    // The area the view covered is redrawn without it.
    invalidRect (view->getViewSize());
    if (auto* frame = getFrame())
        frame->onViewRemoved (view);
    detachChild (view);
    // Both links are cleared before forget, so that if this was the last reference, ~CView finds
    // no parent or frame and does not report the removal a second time.
    view->setParentView (nullptr);
    view->setParentFrame (nullptr);
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll (bool withForget)
{
    // Reads the list afresh on each pass, so it stays correct if releasing one child takes others
    // out as well.
    while (! children.empty())
        CViewContainer::removeView (children.back(), withForget);
    mouseDownView = nullptr;
    return true;
}

bool CViewContainer::isChild (const CView* view) const
{
    return std::find (children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView (int32_t index) const
{
    if (index < 0 || index >= (int32_t) children.size())
        return nullptr;
    return children[(size_t) index];
}

CView* CViewContainer::getViewAt (const CPoint& where, bool deep) const
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        CView* child = *it;
        if (! child->isVisible() || ! child->getMouseEnabled() || ! child->hitTest (where))
            continue;
        if (deep)
            if (auto* container = child->asViewContainer())
                if (CView* inner = container->getViewAt (where, true))
                    return inner;
        // Also reached by a deep search that finds nothing inside a container: the container
        // itself is then the answer.
        return child;
    }
    return nullptr;
}

void CViewContainer::drawBackgroundRect (CDrawContext* context, const CRect& updateRect)
{
    // An alpha of 0 means no fill, so whatever was drawn behind shows through.
    if (backgroundColor.alpha != 0)
    {
        CRect area (size);
        area.bound (updateRect);
        context->setFillColor (backgroundColor);
        context->drawRect (area, kDrawFilled);
    }
    if (CBitmap* bitmap = getBackground())
        bitmap->draw (context, size);
}

void CViewContainer::drawRect (CDrawContext* context, const CRect& updateRect)
{
    CRect area (updateRect);
    area.bound (size);
    if (area.isEmpty())
        return;
    context->saveState();
    context->setClipRect (area);
    drawBackgroundRect (context, area);
    drawChildren (context, area);
    context->restoreState();
}

void CViewContainer::drawChildren (CDrawContext* context, const CRect& area)
{
    for (CView* child : children)
    {
        if (! child->isVisible())
            continue;
        // A child from 80 to 150 in an area that ends at 100 is asked to draw only 80 to 100, and
        // one wholly outside is skipped.
        CRect childArea (child->getViewSize());
        childArea.bound (area);
        if (childArea.isEmpty())
            continue;
        // Saved and restored for each child, so that one child's clip does not cut off the next.
        context->saveState();
        context->setClipRect (childArea);
        child->drawRect (context, childArea);
        context->restoreState();
    }
}

CMouseEventResult CViewContainer::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    mouseDownView = nullptr;
    // Topmost first; a view that does not handle the press lets the views behind it try.
    const std::vector<CView*> snapshot (children);
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = *it;
        // isChild has to come first: an earlier handler may have removed and deleted this child,
        // and the live list shows that without touching the object.
        if (! isChild (child) || ! child->isVisible() || ! child->getMouseEnabled() || ! child->hitTest (where, buttons))
            continue;
        // Each child gets its own copy, so a handler that changes the point does not mislead the
        // views behind it.
        CPoint point (where);
        const CMouseEventResult result = child->onMouseDown (point, buttons);
        if (result == kMouseEventHandled)
        {
            // The handler may have removed its own view, which must then not be remembered.
            if (isChild (child))
                mouseDownView = child;
            return result;
        }
        // Ends the search without remembering the child, so the moves and the release of this
        // press are not sent to it.
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (mouseDownView != nullptr)
    {
        CPoint point (where);
        const CMouseEventResult result = mouseDownView->onMouseMoved (point, buttons);
        // Not implemented is what the default move handler returns, so it does not end the press:
        // a view that handles only presses and releases still gets its release.
        if (result != kMouseEventHandled && result != kMouseEventNotImplemented)
            mouseDownView = nullptr;
        return result;
    }
    // Without a press the move goes to the view under the pointer, through the containers that hold it.
    const CView* target = getHoverViewAt (where);
    for (auto it = children.rbegin(); target != nullptr && it != children.rend(); ++it)
    {
        CView* child = *it;
        // The target may be several levels down. Climbing its parents finds the direct child that
        // holds it, and if that child is a container, its own onMouseMoved repeats the search one
        // level further in.
        for (const CView* v = target; v != nullptr && v != this; v = v->getParentView())
            if (v == child)
            {
                CPoint point (where);
                return child->onMouseMoved (point, buttons);
            }
    }
    return kMouseEventNotHandled;
}

CView* CViewContainer::getHoverViewAt (const CPoint& where) const
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        CView* child = *it;
        if (! child->isVisible() || ! child->getMouseEnabled() || ! child->hitTest (where))
            continue;
        CViewContainer* container = child->asViewContainer();
        if (container == nullptr)
            return child;
        // A container with nothing under the pointer is passed over, so a view behind it can be
        // found; getViewAt would return the container.
        if (CView* inner = container->getHoverViewAt (where))
            return inner;
    }
    return nullptr;
}

CMouseEventResult CViewContainer::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    if (mouseDownView == nullptr)
        return kMouseEventNotHandled;
    CView* view = mouseDownView;
    // Cleared before the call, since the handler may remove the view or start something new.
    mouseDownView = nullptr;
    CPoint point (where);
    return view->onMouseUp (point, buttons);
}

bool CViewContainer::onWheel (const CPoint& where, float distance, const CButtonState& buttons)
{
    const std::vector<CView*> snapshot (children);
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = *it;
        if (isChild (child) && child->isVisible() && child->getMouseEnabled() && child->hitTest (where, buttons)
            && child->onWheel (where, distance, buttons))
            return true;
    }
    return false;
}

int32_t CViewContainer::dispatchKey (VstKeyCode& key, bool down, const CView* skip)
{
    const std::vector<CView*> snapshot (children);
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = *it;
        // Views with the mouse disabled still get keys; only hidden ones and skip are left out.
        if (child == skip || ! isChild (child) || ! child->isVisible())
            continue;
        // Any result but -1 ends the search, 0 included.
        if (const int32_t result = down ? child->onKeyDown (key) : child->onKeyUp (key); result != -1)
            return result;
    }
    return -1;
}

int32_t CViewContainer::onKeyDown (VstKeyCode& key)
{
    return dispatchKey (key, true, nullptr);
}

int32_t CViewContainer::onKeyUp (VstKeyCode& key)
{
    return dispatchKey (key, false, nullptr);
}

bool CViewContainer::isDirty() const
{
    if (CView::isDirty())
        return true;
    // Hidden children do not count, but they keep their flag.
    for (const CView* child : children)
        if (child->isVisible() && child->isDirty())
            return true;
    return false;
}

void CViewContainer::setDirty (bool dirty)
{
    CView::setDirty (dirty);
    // Marking stays with the container itself, while clearing goes down to the children, because
    // drawing a container draws them too.
    if (! dirty)
        for (CView* child : children)
            child->setDirty (false);
}

void CViewContainer::setParentFrame (CFrame* f)
{
    CView::setParentFrame (f);
    // Removal passes null the same way, so the whole subtree loses its frame.
    for (CView* child : children)
        child->setParentFrame (f);
}

void CViewContainer::clearMouseDownView (CView* view)
{
    if (mouseDownView == view)
        mouseDownView = nullptr;
    // Each container on the way to a pressed view remembers its own child, so the nested ones are
    // searched as well.
    for (CView* child : children)
        if (auto* container = child->asViewContainer())
            container->clearMouseDownView (view);
}

void CViewContainer::collectDirtyRects (std::vector<CRect>& rects, const CRect& clip) const
{
    for (const CView* child : children)
    {
        if (! child->isVisible())
            continue;
        const CViewContainer* container = const_cast<CView*> (child)->asViewContainer();
        // The qualified call reads the child's own flag, without a container's check of its
        // children. A clean panel of 400 by 300 with one dirty 20 by 20 knob thus adds only the
        // knob's area, while a panel marked itself adds its whole area and is not searched
        // further. The second test respects a view without children that overrides isDirty.
        if (child->CView::isDirty() || (container == nullptr && child->isDirty()))
        {
            CRect area (child->getDirtyArea());
            area.bound (clip);
            if (! area.isEmpty())
                rects.push_back (area);
        }
        else if (container != nullptr)
        {
            // The clip shrinks at each level, so a child reaching beyond its container adds only
            // the part inside.
            CRect inner (child->getViewSize());
            inner.bound (clip);
            if (! inner.isEmpty())
                container->collectDirtyRects (rects, inner);
        }
    }
}

bool CViewContainer::onDrop (CDragContainer* drag, const CPoint& where)
{
    if (drag == nullptr)
        return false;
    // Topmost first, as presses go: a view that does not take the drop lets the views behind it try.
    const std::vector<CView*> snapshot (children);
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = *it;
        if (isChild (child) && child->isVisible() && child->getMouseEnabled() && child->hitTest (where) &&
            child->onDrop (drag, where))
            return true;
    }
    return false;
}
