/*
 * Draws the row of tab buttons with their lamps and turns mouse presses into a selection or an
 * audition. buttonRect holds the geometry that both drawing and hit testing use, so the two agree.
 * The setters change the state and mark the control dirty, and draw paints from that state and
 * clears the mark. A left press selects and notifies the listener; a right press starts an
 * audition that lasts until endAudition.
 */
#include "gui/panes/master/MasterTabBar.h"

#include "gui/toolkit/core/GuiFonts.h"
#include "platform/gui/CDrawContext.h"

MasterTabBar::MasterTabBar (const CRect& backdrop, int x, int y, CControlListener* listenerIn)
    : CControl (backdrop, listenerIn, -1), origin (x, y)
{
    for (int i = 1; i <= 8; ++i)
        labels.push_back (std::to_string (i));
    labels.push_back ("Multi");
    labels.push_back ("System");
}

CRect MasterTabBar::buttonRect (int i) const
{
    // With origin.x at 0, button 2 spans 66 to 99, button 8 starts at 8 * 33 = 264 and ends at
    // 331, and button 9 ends at 398.
    const CCoord left = origin.x + (i < 8 ? i * kPartWidth : 8 * kPartWidth + (i - 8) * kPageWidth);
    return CRect (left, origin.y, left + (i < 8 ? kPartWidth : kPageWidth), origin.y + kHeight);
}

int MasterTabBar::buttonAt (const CPoint& where) const
{
    for (int i = 0; i < kButtonCount; ++i)
    {
        const CRect r = buttonRect (i);
        // Right and bottom edges are excluded, so a point on the border of two buttons belongs to
        // the right one only.
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom)
            return i;
    }
    return -1;
}

void MasterTabBar::setSelected (int i)
{
    if (i == selected)
        return;
    // -1 equals no button index, so draw then highlights none.
    selected = i;
    value = float (i);
    setDirty (true);
}

void MasterTabBar::setLampLit (int part, bool lit)
{
    // The range test must come before the array access; an unchanged lamp returns early and causes
    // no redraw.
    if (part < 0 || part >= 8 || lamps[size_t (part)] == lit)
        return;
    lamps[size_t (part)] = lit;
    setDirty (true);
}

void MasterTabBar::draw (CDrawContext* context)
{
    context->setFillColor (CColor (48, 54, 66, 255));
    context->fillRect (size);
    context->setFont (kBoldFont12);
    for (int i = 0; i < kButtonCount; ++i)
    {
        const CRect r = buttonRect (i);
        const bool on = i == selected;
        context->setFillColor (on ? CColor (94, 182, 255, 255) : CColor (66, 74, 90, 255));
        context->fillRect (r);
        context->setFrameColor (CColor (16, 18, 22, 255));
        context->drawRect (r);
        context->setFontColor (on ? CColor (16, 18, 22, 255) : CColor (210, 214, 224, 255));
        context->drawString (labels[size_t (i)].c_str(), r, kCenterText);
        if (i < 8 && lamps[size_t (i)])
        {
            // The selected part's lamp stands out from the others'.
            context->setFillColor (on ? CColor (255, 214, 90, 255) : CColor (90, 220, 120, 255));
            // The strip lies above the button's cell. A lamp that goes dark is erased only by the
            // backdrop fill at the start of draw, so the backdrop must reach at least 5 units
            // above the buttons.
            context->fillRect (CRect (r.left + 4, r.top - 5, r.right - 4, r.top - 2));
        }
    }
    setDirty (false);
}

CMouseEventResult MasterTabBar::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kRButton) && onAudition)
    {
        const int part = buttonAt (where);
        if (part < 0 || part >= 8)
            return kMouseEventNotHandled;
        // A second press while one is held restarts the audition on the part under the mouse.
        endAudition();
        // Set before the callback, so that code called from it already sees the audition as
        // running and can end it.
        auditioning = true;
        onAudition (part, 1);
        return kMouseEventHandled;
    }
    if (! (buttons & kLButton))
        return kMouseEventNotHandled;
    const int i = buttonAt (where);
    if (i < 0)
        return kMouseEventNotHandled;
    setSelected (i);
    // setSelected returns early for the button already selected, so the value is set here in any
    // case; the listener is told of such a repeated press too.
    value = float (i);
    notifyValueChanged();
    return kMouseEventHandled;
}

CMouseEventResult MasterTabBar::onMouseUp (CPoint&, const CButtonState&)
{
    // Runs on the release of whichever button; without an audition it does nothing.
    endAudition();
    return kMouseEventHandled;
}

void MasterTabBar::endAudition()
{
    if (! auditioning)
        return;
    // Cleared before the callback, so a nested call returns at once and the stop is sent only
    // once.
    auditioning = false;
    if (onAudition)
        onAudition (-1, 2);
}
