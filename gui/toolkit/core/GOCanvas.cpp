/*
 * Shows the part of a bitmap that starts at a source offset, in a view that also works as a click
 * area. Setters mark the view dirty only when something really changes, and draw clears the mark.
 * A press is reported to the listener without changing the value, wheel turns go through the
 * shared wheel control, and drops go to the drop handler if there is one.
 */
#include "gui/toolkit/core/GOCanvas.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CBitmap.h"

GOCanvas::GOCanvas(const CRect& rect, CBitmap* b, bool transparent, CControlListener* l, int32_t t)
    : CControl(rect, l, t), drawsTransparent(transparent), bitmap(b)
{
    setWheelInc(1.5f);
    setContextualMenuKind(3);
}

// Takes its size from the bitmap; without one the view is empty, 0 x 0.
GOCanvas::GOCanvas(CCoord x, CCoord y, CBitmap* b, CControlListener* l, int32_t t)
    : GOCanvas(CRect(x, y, x + (b != nullptr ? b->getWidth() : 0), y + (b != nullptr ? b->getHeight() : 0)), b, false, l,
               t)
{
}

GOCanvas::~GOCanvas() = default;

void GOCanvas::setBitmap(CBitmap* b)
{
    if (b == bitmap) return;
    bitmap = b;
    setDirty();
}

void GOCanvas::setSourceOffset(const CPoint& offset)
{
    if (offset == sourceOffset) return;
    sourceOffset = offset;
    setDirty();
}

void GOCanvas::setBitmapWithOffset(CBitmap* b, const CPoint& offset)
{
    setBitmap(b);
    setSourceOffset(offset);
}

void GOCanvas::showHorizontalFrame(CBitmap* strip, int32_t index, int32_t count)
{
    showFrame(strip, index, count, true);
}

void GOCanvas::showVerticalFrame(CBitmap* strip, int32_t index, int32_t count)
{
    showFrame(strip, index, count, false);
}

// Picks one of count equal frames in a strip. A horizontal strip 100 wide with 4 frames gives a
// side of 25, and index 2 starts at 50. The view shrinks or grows to one frame along the strip and
// keeps its other dimension. The index counts from 0.
void GOCanvas::showFrame(CBitmap* strip, int32_t index, int32_t count, bool horizontal)
{
    if (strip == nullptr || count < 1) return;
    // Whole-number division: 100 pixels in 3 frames gives 33 each, and the last pixel column is
    // not shown.
    const CCoord side = (CCoord) ((int) (horizontal ? strip->getWidth() : strip->getHeight()) / count);
    setSourceOffset(horizontal ? CPoint(index * side, 0) : CPoint(0, index * side));
    CRect r = getViewSize();
    if (horizontal)
        r.right = r.left + side;
    else
        r.bottom = r.top + side;
    setViewSize(r);
    setMouseableArea(r);
    setBitmap(strip);
    setValue(intToParam(index));
}

void GOCanvas::draw(CDrawContext* context)
{
    // Bitmaps carry their own transparency, so both ways of drawing are one here.
    if (bitmap != nullptr) bitmap->draw(context, getViewSize(), sourceOffset);
    setDirty(false);
}

CMouseEventResult GOCanvas::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseDownCallback(where, buttons, this) == 1)
        return kMouseEventHandled;
    if (listener != nullptr) listener->valueChanged(nullptr, this);
    return kMouseEventHandled;
}

// Unlike on a press, the handler's answer makes no difference here: the move counts as handled.
CMouseEventResult GOCanvas::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr) mouseEventHandler->onMouseMovedCallback(where, buttons, this);
    return kMouseEventHandled;
}

CMouseEventResult GOCanvas::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr) mouseEventHandler->onMouseUpCallback(where, buttons, this);
    return kMouseEventHandled;
}

bool GOCanvas::onWheel(const CPoint&, float distance, const CButtonState& buttons)
{
    if (listener == nullptr) return false;
    // The direction travels in the wheel values, as for every control of the toolkit.
    storeWheelEvent(distance, buttons);
    listener->valueChanged(nullptr, sharedWheelControl());
    return true;
}

// With a drop handler the base class does not see the drop; the answer is true either way.
bool GOCanvas::onDrop(CDragContainer* drag, const CPoint& where)
{
    if (dropHandler != nullptr)
        dropHandler->canvasDrop(this, drag, where);
    else
        CControl::onDrop(drag, where);
    return true;
}
