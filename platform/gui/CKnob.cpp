/*
 * Turns a control's value into a picture: a pointer angle for CKnob, a filmstrip frame for
 * CAnimKnob. Both scale the value to 0 to 1 over the control's range, with the divisor held at
 * 1e-9 or more so that equal limits do not divide by zero.
 */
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

CKnob::CKnob (const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap) : CDragControl (r, l, t, bitmap) {}

// Half way gives 0.75 pi + 0.75 pi = 1.5 pi, straight up, because y grows downwards.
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

CCoord CKnob::travelled (const CPoint& from, const CPoint& to) const
{
    // 30 pixels right and 10 up add to 40; equal moves right and down cancel out.
    return (to.x - from.x) + (from.y - to.y);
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
    // A strip 40 wide and 1240 high holds 31 frames; a partial frame at the end is dropped.
    return std::max (1, (int) (strip->getHeight() / strip->getWidth()));
}

int CAnimKnob::frameOf (float v) const
{
    const float range = std::max (1e-9f, getMax() - getMin());
    const float normal = std::clamp ((v - getMin()) / range, 0.0f, 1.0f);
    // Adding 0.5 makes the cast round: with 31 frames, 0.99 gives 29.7 + 0.5, so frame 30.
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
