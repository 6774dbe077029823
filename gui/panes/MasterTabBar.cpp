/*
 * Shows one row of buttons, the parts 1 to 8 followed by Multi and System, and reports a left
 * click on one to the listener. Drawing and hit testing both take their rectangles from
 * buttonRect, so what is seen and what is clicked stay the same. The selected index is also kept
 * as the control's value, as a plain button number and not a 0 to 1 fraction.
 */
#include "gui/panes/MasterTabBar.h"

#include "gui/toolkit/GuiFonts.h"
#include "platform/gui/CDrawContext.h"

MasterTabBar::MasterTabBar (int x, int y, CControlListener* listenerIn)
    : CControl (CRect (x, y, x + 8 * kPartWidth + 2 * kPageWidth, y + kHeight), listenerIn, -1)
{
    for (int i = 1; i <= 8; ++i)
        labels.push_back (std::to_string (i));
    labels.push_back ("Multi");
    labels.push_back ("System");
}

CRect MasterTabBar::buttonRect (int i) const
{
    // Buttons 8 and 9 have the page width, so button 9 starts at 8 * kPartWidth + kPageWidth.
    const CCoord left = size.left + (i < 8 ? i * kPartWidth : 8 * kPartWidth + (i - 8) * kPageWidth);
    return CRect (left, size.top, left + (i < 8 ? kPartWidth : kPageWidth), size.bottom);
}

int MasterTabBar::buttonAt (const CPoint& where) const
{
    for (int i = 0; i < kButtonCount; ++i)
    {
        const CRect r = buttonRect (i);
        // Right and bottom edges are excluded, so a click on a shared edge belongs to the
        // right-hand button.
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom)
            return i;
    }
    return -1;
}

// Moves the highlight without notifying the listener; onMouseDown does that itself.
void MasterTabBar::setSelected (int i)
{
    if (i == selected)
        return;
    selected = i;
    value = float (i);
    setDirty (true);
}

void MasterTabBar::draw (CDrawContext* context)
{
    context->setFont (kBoldFont12);
    for (int i = 0; i < kButtonCount; ++i)
    {
        const CRect r = buttonRect (i);
        const bool on = i == selected;
        context->setFillColor (on ? CColor (226, 150, 40, 255) : CColor (44, 47, 56, 255));
        context->fillRect (r);
        context->setFrameColor (CColor (16, 18, 22, 255));
        context->drawRect (r);
        context->setFontColor (on ? CColor (16, 18, 22, 255) : CColor (210, 214, 224, 255));
        context->drawString (labels[size_t (i)].c_str(), r, kCenterText);
    }
    setDirty (false);
}

CMouseEventResult MasterTabBar::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if (! (buttons & kLButton))
        return kMouseEventNotHandled;
    const int i = buttonAt (where);
    if (i < 0)
        return kMouseEventNotHandled;
    setSelected (i);
    // setSelected leaves early for the button already selected, so the value is set here too, and
    // a repeated click still notifies.
    value = float (i);
    notifyValueChanged();
    return kMouseEventHandled;
}
