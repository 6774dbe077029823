#include "platform/gui/CKnob.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The pointer sweeps 270 degrees, from the lower left (value 0) to the lower right (value 1).
constexpr double kStartAngle = 0.75 * std::numbers::pi;
constexpr double kSweep = 1.5 * std::numbers::pi;
} // namespace

CKnob::CKnob (const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap) : CControl (r, l, t, bitmap) {}

double CKnob::valueToAngle (float v)
{
    return kStartAngle + std::clamp ((double) v, 0.0, 1.0) * kSweep;
}

void CKnob::draw (CDrawContext* context)
{
    if (getBackground() != nullptr)
        getBackground()->draw (context, size);
    const CPoint centre ((size.left + size.right) / 2, (size.top + size.bottom) / 2);
    const double radius = std::min (size.width(), size.height()) / 2 - 2;
    const double angle = valueToAngle ((value - getMin()) / std::max (1e-9f, getMax() - getMin()));
    context->setFrameColor (handleColour);
    context->setLineWidth (2);
    context->drawLine (centre, CPoint (centre.x + std::cos (angle) * radius, centre.y + std::sin (angle) * radius));
    setDirty (false);
}

void CKnob::changeValue (float v)
{
    const float before = value;
    value = v;
    bounceValue();
    if (value != before)
    {
        setDirty (true);
        notifyValueChanged();
    }
}

CMouseEventResult CKnob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if ((buttons & (kLButton | kControl | kShift | kAlt | kApple)) == (kLButton | kControl))
    {
        beginEdit();
        changeValue (defaultValue);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    dragging = true;
    dragStart = where;
    dragLast = where;
    dragStartValue = value;
    dragButtons = buttons;
    return kMouseEventHandled;
}

void CKnob::followDrag (const CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kShift) != (dragButtons & kShift))
    {
        // A change of the fine mode starts again from the last position, so the value does not
        // jump and this event's movement still counts (in the new mode).
        dragStart = dragLast;
        dragStartValue = value;
        dragButtons = buttons;
    }
    dragLast = where;
    const CCoord range = (buttons & kShift) != 0 ? kLinearRange * zoomFactor : kLinearRange;
    const CCoord moved = (where.x - dragStart.x) + (dragStart.y - where.y);
    changeValue (dragStartValue + (float) (moved / range) * (getMax() - getMin()));
}

CMouseEventResult CKnob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (! dragging || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    followDrag (where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp (CPoint&, const CButtonState&)
{
    if (! dragging)
        return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel (const CPoint&, float distance, const CButtonState& buttons)
{
    const float step = (buttons & kShift) != 0 ? getWheelInc() / 10.0f : getWheelInc();
    beginEdit();
    changeValue (value + distance * step * (getMax() - getMin()));
    endEdit();
    return true;
}

//==============================================================================
CAnimKnob::CAnimKnob (const CRect& r, CControlListener* l, int32_t t, CBitmap* filmstrip)
    : CKnob (r, l, t, filmstrip)
{
}

int CAnimKnob::getNumSubPixmaps() const
{
    const CBitmap* strip = getBackground();
    if (strip == nullptr || strip->getWidth() <= 0)
        return 1;
    return std::max (1, (int) (strip->getHeight() / strip->getWidth()));
}

int CAnimKnob::frameOf (float v) const
{
    const float range = std::max (1e-9f, getMax() - getMin());
    const float normal = std::clamp ((v - getMin()) / range, 0.0f, 1.0f);
    return (int) (normal * (float) (getNumSubPixmaps() - 1) + 0.5f);
}

void CAnimKnob::drawFrame (CDrawContext* context, CBitmap* bitmap, int frame) const
{
    if (bitmap == nullptr)
        return;
    bitmap->draw (context, size, CPoint (0, frame * bitmap->getWidth()));
}

void CAnimKnob::draw (CDrawContext* context)
{
    drawFrame (context, getBackground(), frameOf (value));
    setDirty (false);
}
