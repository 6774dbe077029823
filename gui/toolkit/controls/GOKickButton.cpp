/*
 * Implements a momentary button and an invisible press area. The button goes to 1 at the press and
 * back to 0 at the release; setValue only stores and redraws, and the mouse handlers notify the
 * listener separately. The pressed state ties each endEdit to its beginEdit. The invisible area
 * relies on its text display base for the mouse and adds only the forwarding of drops.
 */
#include "gui/toolkit/controls/GOKickButton.h"

#include "gui/toolkit/core/BitmapFrames.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

GOKickButton::GOKickButton(int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* bitmap,
                           bool reportOnPressOnlyIn)
    : CKickButton(bitmapFrameRect(x, y, bitmap, 2), listenerIn, tagIn, bitmap), reportOnPressOnly(reportOnPressOnlyIn)
{
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

void GOKickButton::setValue(float v)
{
    value = v;
    setDirty();
}

void GOKickButton::setFrameColour(const CColor& colour)
{
    if (colour == frameColour) return;
    frameColour = colour;
    setDirty();
}

void GOKickButton::draw(CDrawContext* context)
{
    CKickButton::draw(context);
    if (frameColour != kTransparentCColor)
    {
        // A colour other than kTransparentCColor is drawn fully opaque, whatever its own alpha.
        CColor opaque = frameColour;
        opaque.alpha = 255;
        context->setFrameColor(opaque);
        context->setLineWidth(1);
        context->drawRect(CRect(size.left - 2, size.top - 2, size.right + 1, size.bottom + 1), kDrawStroked);
    }
    setDirty(false);
}

CMouseEventResult GOKickButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    pressed = true;
    beginEdit();
    doIdleStuff();
    setValue(1);
    notifyValueChanged();
    return kMouseEventHandled;
}

CMouseEventResult GOKickButton::onMouseMoved(CPoint&, const CButtonState&)
{
    // Moves are swallowed without a position check, so leaving the button does not cancel the
    // press.
    return kMouseEventHandled;
}

CMouseEventResult GOKickButton::onMouseUp(CPoint&, const CButtonState&)
{
    doIdleStuff();
    setValue(0);
    // The pressed state is still set during this call, which is what lets a listener see
    // isReleasing() return true; clearing it earlier would break that.
    if (!reportOnPressOnly) notifyValueChanged();
    // A release without a press must not end an edit that was never begun.
    if (pressed)
    {
        pressed = false;
        endEdit();
    }
    return kMouseEventHandled;
}

//==============================================================================
GOKickButtonInvisible::GOKickButtonInvisible(int x, int y, CControlListener* listenerIn, int width,
                                             int height)
    : GOTextDisplayOnOff(x, y, width, height, listenerIn, -1, false, false, true, kTransparentCColor,
                         kTransparentCColor, kTransparentCColor, kTransparentCColor, kTransparentCColor,
                         kTransparentCColor, false, 1, 0, false)
{
    setTransparency(true);
}

bool GOKickButtonInvisible::onDrop(CDragContainer* drag, const CPoint& where)
{
    // Without a callback the area has no use for drops: they go on to the views behind it.
    if (dropCallback == nullptr) return GOTextDisplayOnOff::onDrop(drag, where);
    // viewDrop returns no result, so the drop counts as taken even if the callback makes no use of
    // it.
    dropCallback->viewDrop(this, drag, where);
    return true;
}
