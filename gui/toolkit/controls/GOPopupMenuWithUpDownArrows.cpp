/*
 * Builds a popup menu that listens to itself: its own choices and the presses on its arrows both
 * arrive in valueChanged, which steps the menu for an arrow and then passes the change on to the
 * outer listener. The arrows are a separate object beside the menu, so showing, moving, adding and
 * removing are done for both. Some arrow kinds create no arrows, and the pointer is also cleared
 * on removal, so it is tested before use. ClockMenu is the same menu filled with note values.
 */
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"

#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>

const CColor& GOPopupMenuWithUpDownArrows::standardMenuColour()
{
    static const CColor colour{94, 182, 255, 255};
    return colour;
}

GOPopupMenuWithUpDownArrows::GOPopupMenuWithUpDownArrows(int x, int y, CControlListener* outer, int32_t tagIn,
                                                         int width, int, int wheelDirectionIn, int arrowKind,
                                                         CBitmap* upBitmap, CBitmap* downBitmap,
                                                         CBitmap* threeStateBitmap)
    : GOPopupMenu(x, y, nullptr, tagIn, false, false, kCheckStyle, 0), outerListener(outer)
{
    // The base was given no listener because the GOControlListener part of this object is
    // constructed after it; only now can it be passed on.
    setListener(static_cast<GOControlListener*>(this));
    wheelEnabled = 1;
    wheelDirection = wheelDirectionIn;
    applyStandardStyle(standardMenuColour(), true);
    // This is the upper limit of the width, as the clamp at the end can only narrow it. With x
    // 100, width 120 and arrows starting at 203, the frame goes from 116 to 103.
    resize(width - 4, -1);
    // Kinds 0, 1 and 2 are all placed by the width of bitmap 8203. If it is 14 wide, x 100 and
    // width 120 put the arrows at 203, so they end at 217, 3 pixels inside.
    CBitmap* reference = arrowKind == -2 ? threeStateBitmap : getBitmap(8203);
    const int arrowX = x + width - (reference != nullptr ? int(reference->getWidth()) : 0) - 3;
    switch (arrowKind)
    {
    case 0:
        arrows = new GOArrowPair2Bitmaps2StatesEach(arrowX, y + 1, this, 0, nullptr, nullptr, false);
        break;
    case 1:
        arrows = new GOArrowPair1Bitmaps3States(arrowX, y + 1, this, getBitmap(8203));
        break;
    case 2:
        arrows = new GOArrowPair1Bitmaps3States(arrowX, y + 1, this, getBitmap(6096));
        break;
    case -2:
        arrows = new GOArrowPair1Bitmaps3States(arrowX, y + 1, this, threeStateBitmap);
        break;
    case -1:
        if (upBitmap != nullptr)
            arrows = new GOArrowPair2Bitmaps2StatesEach(x + width - int(upBitmap->getWidth()) - 3, y + 1, this, -1,
                                                        upBitmap, downBitmap, false);
        break;
    default:
        break;
    }
    // The menu's frame ends where its arrows begin, so that its text never runs under them.
    if (arrows != nullptr)
        resize(std::clamp(int(arrows->getArea().left) - x, 1, int(getViewSize().getWidth())), -1);
}

GOPopupMenuWithUpDownArrows::~GOPopupMenuWithUpDownArrows()
{
    // After removeFromContainer the pointer is null, so the arrows are not released twice.
    if (arrows != nullptr) arrows->release();
}

void GOPopupMenuWithUpDownArrows::valueChanged(CDrawContext*, CControl* control)
{
    // A kick-button arrow reports both its press and its release; one click is one step, on the press.
    auto* kick = dynamic_cast<GOKickButton*>(control);
    const bool released = kick != nullptr && kick->isReleasing();
    if (arrows != nullptr && arrows->isArrowControl(control) && !released)
    {
        // The down arrow and spare area 0 step forward; the remaining arrow controls step back.
        bool forward = control == arrows->getDownControl() || control == arrows->getSpareArea(0);
        if (wheelDirection < 0) forward = !forward;
        step(forward);
    }
    // The step is already done here, so the outer listener finds the new choice. The release of an
    // arrow is reported too, though it does not step.
    if (outerListener != nullptr) outerListener->valueChanged(nullptr, this);
}

void GOPopupMenuWithUpDownArrows::setVisible(bool on)
{
    GOPopupMenu::setVisible(on);
    if (arrows != nullptr) arrows->setVisible(on);
}

void GOPopupMenuWithUpDownArrows::addToContainer(GOPane* pane)
{
    if (pane == nullptr) return;
    pane->addControlAndRegister(this);
    if (arrows != nullptr) arrows->addToPane(pane);
}

void GOPopupMenuWithUpDownArrows::removeFromContainer(GOPane* pane)
{
    if (arrows != nullptr)
    {
        GOArrowPair* gone = arrows;
        // Cleared before the arrows are taken out, so that a call coming back into this menu, or
        // its destructor, no longer finds them.
        arrows = nullptr;
        gone->removeFromPane(pane);
    }
    if (pane != nullptr) pane->removeControl(this, true);
    // Dropping the reference may delete this object, so nothing may use it after this line.
    forget();
}

void GOPopupMenuWithUpDownArrows::moveTo(int x, int y)
{
    GOPopupMenu::moveTo(x, y);
    if (arrows != nullptr) arrows->moveBy(x, y);
}

CRect GOPopupMenuWithUpDownArrows::getArea() const
{
    CRect area = getViewSize();
    if (arrows == nullptr) return area;
    const CRect a = arrows->getArea();
    return CRect(std::min(area.left, a.left), std::min(area.top, a.top), std::max(area.right, a.right),
                 std::max(area.bottom, a.bottom));
}

void GOPopupMenuWithUpDownArrows::addDecibelEntries(GOPopupMenu& menu)
{
    char text[16];
    // In a menu that was empty before, the entry index is db + 24, so 0 dB is entry 24 and +10 dB
    // entry 34.
    for (int db = -24; db <= 10; ++db)
    {
        std::snprintf(text, sizeof(text), db == 0 ? " %d db" : " %+d db", db);
        menu.appendEntry(text);
    }
}

//==============================================================================
ClockMenu::ClockMenu(int x, int y, CControlListener* listenerIn, int32_t tagIn, int width)
    : GOPopupMenuWithUpDownArrows(x, y, listenerIn, tagIn, width, 0, 0, -1, getBitmap(50147), getBitmap(50148),
                                  nullptr)
{
    // The order carries meaning: each group holds the same seven lengths, and the "-" entries do
    // not count. "1/8 triplet" is index 10: 10 mod 7 = 3 is the place of 1/8, and 10 div 7 = 1 the
    // triplet group.
    static const char* const kEntries[] = {
        "1/1",         "1/2",         "1/4",         "1/8",          "1/16",         "1/32",
        "1/64",        "-",           "1/1 triplet", "1/2 triplet",  "1/4 triplet",  "1/8 triplet",
        "1/16 triplet", "1/32 triplet", "1/64 triplet", "-",          "1/1 dotted",   "1/2 dotted",
        "1/4 dotted",  "1/8 dotted",  "1/16 dotted", "1/32 dotted",  "1/64 dotted"};
    for (const char* entry : kEntries) appendEntry(entry);
    applyStandardStyle(standardMenuColour(), true);
    setFont(standardMenuFont());
    resize(width, -1);
}

int ClockMenu::getLearnChoiceCount(char*)
{
    // This is 21 and not the 23 entries of the table, as its two separators are no choices; the
    // text buffer is left untouched.
    return kNoteValueCount;
}
