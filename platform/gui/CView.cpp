/*
 * Supplies the default behaviour of a view: it draws its bitmap, declines input and passes redraw,
 * cursor and idle requests to its frame, doing nothing when it has none. Parent and frame are
 * plain pointers set from outside, and the destructor uses both so that their owners can drop the
 * view. Attributes are byte copies kept under a number, independent of the caller's memory.
 */
#include "platform/gui/CView.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

CView::CView (const CRect& r) : size (r), mouseableArea (r)
{
}

CView::~CView()
{
    // The frame itself is its own frame; it needs no telling.
    if (frame != nullptr && static_cast<CView*> (frame) != this)
        frame->onViewRemoved (this);
    // A container that removes a child clears its parent before releasing it, so this runs only
    // for a view deleted while still in the tree.
    if (auto* container = parent != nullptr ? parent->asViewContainer() : nullptr)
        container->detachChild (this);
    if (background != nullptr)
        background->forget();
}

void CView::draw (CDrawContext* context)
{
    if (background != nullptr)
        background->draw (context, size);
}

void CView::drawRect (CDrawContext* context, const CRect& /*updateRect*/)
{
    draw (context);
}

void CView::invalid()
{
    invalidRect (size);
}

void CView::invalidRect (const CRect& rect)
{
    if (frame != nullptr)
        frame->invalidContentRect (rect);
}

void CView::setCursor (CCursorType type)
{
    if (frame != nullptr)
        frame->setCursor (type, this);
}

void CView::doIdleStuff()
{
    if (frame != nullptr)
        frame->idle();
}

std::unique_ptr<CDrawContext> CView::renderToImage (double scale)
{
    // NaN passes the first comparison, so the finite test is what stops it.
    if (scale <= 0 || ! std::isfinite (scale))
        return nullptr;
    // Rounded up so that a partial pixel at the edge is kept: 10.5 wide at scale 1.5 is 15.75 and
    // gives 16.
    auto image = CDrawContext::createOffscreen ((int) std::ceil (size.width() * scale), (int) std::ceil (size.height() * scale));
    if (image == nullptr)
        return nullptr;
    cairo_scale (image->getCairo(), scale, scale);
    // A view at (40, 20) is shifted by (-40, -20) and so starts at the image's origin.
    image->setOffset (CPoint (-size.left, -size.top));
    drawRect (image.get(), size);
    return image;
}

void CView::setViewSize (const CRect& rect, bool invalidate)
{
    if (invalidate)
        invalid();
    // Has to be compared before size is overwritten below.
    if (mouseableArea == size)
        mouseableArea = rect;
    size = rect;
    if (invalidate)
    {
        invalid();
        setDirty();
    }
}

void CView::moveBy (CCoord dx, CCoord dy)
{
    // Marks the old place while size still holds it; the dirty flag set at the end covers the new
    // one.
    invalid();
    size.offset (dx, dy);
    mouseableArea.offset (dx, dy);
    setDirty();
}

bool CView::hitTest (const CPoint& where, const CButtonState&)
{
    return mouseableArea.pointInside (where);
}

void CView::setVisible (bool v)
{
    if (v == visible)
        return;
    visible = v;
    // Hiding needs the area behind redrawn; showing needs the view drawn.
    invalid();
    setDirty();
}

void CView::setBackground (CBitmap* bitmap)
{
    if (bitmap == background)
        return;
    if (bitmap != nullptr)
        bitmap->remember();
    if (background != nullptr)
        background->forget();
    background = bitmap;
    setDirty();
}

bool CView::isAttached() const
{
    // Follows the parents instead of testing the frame pointer, because a container can be
    // constructed with a frame before it has a parent.
    const CView* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    return dynamic_cast<const CFrame*> (top) != nullptr;
}

CMouseEventResult CView::onMouseDown (CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved (CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp (CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

bool CView::onWheel (const CPoint&, float, const CButtonState&)
{
    return false;
}

int32_t CView::onKeyDown (VstKeyCode&)
{
    return -1;
}

int32_t CView::onKeyUp (VstKeyCode&)
{
    return -1;
}

bool CView::setAttribute (int32_t id, int32_t byteCount, const void* data)
{
    // Null data is accepted only with a count of 0, which stores an empty entry.
    if (byteCount < 0 || (byteCount > 0 && data == nullptr))
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);
    attributes[id] = std::vector<uint8_t> (bytes, bytes + byteCount);
    return true;
}

bool CView::getAttribute (int32_t id, int32_t bufferSize, void* buffer, int32_t& outSize) const
{
    const auto it = attributes.find (id);
    // On failure buffer and outSize are left untouched.
    if (it == attributes.end() || (int32_t) it->second.size() > bufferSize)
        return false;
    outSize = (int32_t) it->second.size();
    if (outSize > 0)
        std::memcpy (buffer, it->second.data(), it->second.size());
    return true;
}

bool CView::getAttributeSize (int32_t id, int32_t& outSize) const
{
    const auto it = attributes.find (id);
    if (it == attributes.end())
        return false;
    outSize = (int32_t) it->second.size();
    return true;
}

bool CView::removeAttribute (int32_t id)
{
    return attributes.erase (id) != 0;
}

bool CView::onDrop (CDragContainer*, const CPoint&)
{
    return false;
}
