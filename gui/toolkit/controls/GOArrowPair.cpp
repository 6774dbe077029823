/*
 * Implements a pair of up and down arrows in two forms: two separate kick buttons, or one switch
 * whose halves act as the arrows. Listeners learn which way to step from the control they are
 * handed, so the switch reports through hidden areas that exist only to be compared by pointer. A
 * pair is added with addToPane, and removeFromPane both takes it out and ends its life, so no pair
 * may be used after that call. The button pair is deleted outright on release, while the switch is
 * itself a reference-counted view and gives up a reference instead.
 */
#include "gui/toolkit/controls/GOArrowPair.h"

#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
// The area is an identity, not something to click: it has no listener and is not added to a pane
// here. Placed at -100 with a size of 30, it ends at -70, outside the visible range.
GOKickButtonInvisible* makeIdentityArea()
{
    auto* area = new GOKickButtonInvisible(-100, -100, nullptr, 30, 30);
    area->setMouseEnabled(false);
    return area;
}

/** Takes control out of pane and drops the reference added with it, when the pane holds it. */
void takeOutOf(GOPane* pane, CControl* control)
{
    if (pane == nullptr) return;
    // Looking the control up first means that one the pane does not hold keeps its reference
    // count. The loop must end at the match, because removal changes the list it walks.
    for (int i = 0; i < pane->getNumControls(); ++i)
        if (pane->control(i) == control)
        {
            pane->removeControl(control, true);
            control->forget();
            return;
        }
}
} // namespace

GOArrowPair::GOArrowPair() : spareAreas{makeIdentityArea(), makeIdentityArea()} {}

GOArrowPair::~GOArrowPair()
{
    for (GOKickButtonInvisible* area : spareAreas) area->forget();
}

CControl* GOArrowPair::getSpareArea(int i) const
{
    return i == 0 || i == 1 ? spareAreas[i] : nullptr;
}

// The switch of GOArrowPair1Bitmaps3States does not count as an arrow control itself, since its up
// and down controls are its two areas. Null is never a match.
bool GOArrowPair::isArrowControl(CControl* control)
{
    return control != nullptr && (control == getUpControl() || control == getDownControl() ||
                                  control == spareAreas[0] || control == spareAreas[1]);
}

//==============================================================================
GOArrowPair2Bitmaps2StatesEach::GOArrowPair2Bitmaps2StatesEach(int x, int y, CControlListener* listener,
                                                               int bitmapChoice, CBitmap* upBitmap,
                                                               CBitmap* downBitmap, bool reportOnPressOnly)
{
    if (bitmapChoice == 0 || (bitmapChoice == -1 && upBitmap == nullptr && downBitmap == nullptr))
    {
        upBitmap = getBitmap(5012);
        downBitmap = getBitmap(5011);
    }
    // Each bitmap stacks two frames, so half its height is one arrow's height. An up bitmap 24
    // high puts the down button at y + 12; without an up bitmap both buttons start at y.
    const int upHeight = upBitmap != nullptr ? int(upBitmap->getHeight()) : 0;
    upButton = new GOKickButton(x, y, listener, -1, upBitmap, reportOnPressOnly);
    downButton = new GOKickButton(x, y + upHeight / 2, listener, -1, downBitmap, reportOnPressOnly);
}

GOArrowPair2Bitmaps2StatesEach::~GOArrowPair2Bitmaps2StatesEach()
{
    // Gives back the references the pair has held since creating the buttons.
    upButton->forget();
    downButton->forget();
}

void GOArrowPair2Bitmaps2StatesEach::addToPane(GOPane* pane)
{
    if (pane == nullptr) return;
    // The pane's container holds its own reference; the pair keeps one too.
    downButton->remember();
    pane->addControl(downButton);
    upButton->remember();
    pane->addControl(upButton);
}

void GOArrowPair2Bitmaps2StatesEach::removeFromPane(GOPane* pane)
{
    takeOutOf(pane, downButton);
    takeOutOf(pane, upButton);
    // Deletes this object, so it must stay the last statement. With a null pane the two calls
    // above do nothing and the pair is still released.
    release();
}

CControl* GOArrowPair2Bitmaps2StatesEach::getUpControl()
{
    return upButton;
}

CControl* GOArrowPair2Bitmaps2StatesEach::getDownControl()
{
    return downButton;
}

void GOArrowPair2Bitmaps2StatesEach::setVisible(bool on)
{
    upButton->setVisible(on);
    downButton->setVisible(on);
}

void GOArrowPair2Bitmaps2StatesEach::moveBy(CCoord dx, CCoord dy)
{
    GOPane::moveView(upButton, dx, dy, true);
    GOPane::moveView(downButton, dx, dy, true);
}

CRect GOArrowPair2Bitmaps2StatesEach::getArea()
{
    const CRect up = upButton->getViewSize(), down = downButton->getViewSize();
    return CRect(std::min(up.left, down.left), std::min(up.top, down.top), std::max(up.right, down.right),
                 std::max(up.bottom, down.bottom));
}

//==============================================================================
GOArrowPair1Bitmaps3States::GOArrowPair1Bitmaps3States(int x, int y, CControlListener* listenerIn, CBitmap* bitmap)
    : CHorizontalSwitch(CRect(x, y, x + (bitmap != nullptr ? bitmap->getWidth() : 0),
                              y + (bitmap != nullptr ? bitmap->getHeight() / 3 : 0)),
                        listenerIn, -1, 3, bitmap),
      upArea(makeIdentityArea()), downArea(makeIdentityArea())
{
}

GOArrowPair1Bitmaps3States::~GOArrowPair1Bitmaps3States()
{
    upArea->forget();
    downArea->forget();
}

CMouseEventResult GOArrowPair1Bitmaps3States::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0 || !getMouseEnabled()) return kMouseEventNotHandled;
    beginEdit();
    // The half is remembered for the release, so where the pointer is let go does not matter. For
    // a switch from y 10 to 30 the middle is 20: a press at 19 is up (0.5), one at 20 is down
    // (1.0).
    lastWasUp = where.y < (size.top + size.bottom) / 2 ? 1 : 0;
    value = lastWasUp != 0 ? 0.5f : 1.0f;
    setDirty();
    return kMouseEventHandled;
}

CMouseEventResult GOArrowPair1Bitmaps3States::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventHandled;
}

CMouseEventResult GOArrowPair1Bitmaps3States::onMouseUp(CPoint&, const CButtonState&)
{
    // Back to idle before the listener runs, so a listener that reads the switch finds it
    // released. The report comes before endEdit() and so still belongs to the edit begun at the
    // press.
    value = 0.0f;
    setDirty();
    if (listener != nullptr) listener->valueChanged(nullptr, lastWasUp != 0 ? upArea : downArea);
    endEdit();
    return kMouseEventHandled;
}

bool GOArrowPair1Bitmaps3States::onWheel(const CPoint&, float distance, const CButtonState&)
{
    // A turn leaves value alone; the listener tells the direction only by which spare area it
    // receives.
    if (listener != nullptr) listener->valueChanged(nullptr, spareAreas[distance <= 0 ? 0 : 1]);
    endEdit();
    return true;
}

void GOArrowPair1Bitmaps3States::addToPane(GOPane* pane)
{
    if (pane == nullptr) return;
    remember();
    pane->addControl(this);
}

void GOArrowPair1Bitmaps3States::removeFromPane(GOPane* pane)
{
    takeOutOf(pane, this);
    // Here release() is forget(), which may destroy this object, so nothing may follow it.
    release();
}

CControl* GOArrowPair1Bitmaps3States::getUpControl()
{
    return upArea;
}

CControl* GOArrowPair1Bitmaps3States::getDownControl()
{
    return downArea;
}

void GOArrowPair1Bitmaps3States::setVisible(bool on)
{
    CHorizontalSwitch::setVisible(on);
}

void GOArrowPair1Bitmaps3States::moveBy(CCoord dx, CCoord dy)
{
    GOPane::moveView(this, dx, dy, true);
}
