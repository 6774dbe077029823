/*
 * Maps a pointer position to one of N equal cells and stores it as a value from 0 to 1, which draw
 * maps back to a frame. A press opens an edit that stays open through the drag until the release.
 */
#include "platform/gui/CSwitch.h"

#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>

CSwitchBase::CSwitchBase (const CRect& r, CControlListener* l, int32_t t, int32_t n, CBitmap* strip, bool h)
    : CControl (r, l, t, strip), positions (std::max (1, n)), horizontal (h)
{
}

void CSwitchBase::drawFrame (CDrawContext* context, int32_t index)
{
    if (CBitmap* strip = getBackground())
        strip->draw (context, size, CPoint (0, index * size.height()));
}

void CSwitchBase::draw (CDrawContext* context)
{
    const float v = std::clamp (value, 0.0f, 1.0f);
    drawFrame (context, (int32_t) std::lround (v * (float) (positions - 1)));
    setDirty (false);
}

int32_t CSwitchBase::positionAt (const CPoint& where) const
{
    const CCoord extent = horizontal ? size.width() : size.height();
    if (extent <= 0)
        return 0;
    const CCoord offset = horizontal ? where.x - size.left : where.y - size.top;
    // With 4 positions over 100 pixels, offset 60 gives 2.4, so position 2. A drag may leave the
    // view: offset -5 floors to -1 and is clamped to 0.
    const auto index = (int32_t) std::floor (offset * positions / extent);
    return std::clamp (index, 0, positions - 1);
}

CMouseEventResult CSwitchBase::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // Control must be the only modifier. This edit is closed here and editing stays false, so the
    // release does not end it twice.
    if ((buttons & (kControl | kShift | kAlt | kApple)) == kControl)
    {
        beginEdit();
        setValue (getDefaultValue());
        setDirty();
        notifyValueChanged();
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    editing = true;
    // The press is treated as the first step of the drag, so a plain click already picks a
    // position.
    return onMouseMoved (where, buttons);
}

CMouseEventResult CSwitchBase::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventHandled;
    // A single position would divide by zero, so its value is fixed at 0.
    const float v = positions > 1 ? (float) positionAt (where) / (float) (positions - 1) : 0.0f;
    if (v != getValue())
    {
        setValue (v);
        setDirty();
    }
    if (isDirty())
        notifyValueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp (CPoint&, const CButtonState&)
{
    if (editing)
    {
        editing = false;
        endEdit();
    }
    return kMouseEventHandled;
}
