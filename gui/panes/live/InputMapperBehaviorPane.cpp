/*
 * Builds the settings panel of one input mapper block: a row of four switches above two rows of
 * three captioned menus. A control's tag is the block's first id plus a fixed offset, so the same
 * class serves several blocks, and changes go up to the parent through the base pane. The live
 * pages find controls again by offset through getSwitch and getMenu, and read menu selections as
 * plain indices, so the order of entries matters.
 */
#include "gui/panes/live/InputMapperBehaviorPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PaneMenu.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>

namespace
{
const CColor kSettingsText (220, 222, 230, 255);
const CColor kSettingsBack (52, 54, 62, 255);
constexpr int kMenuWidth = 110, kMenuHeight = 19;
/** The menus' grid below the switches: a caption, then its menu, three to a row. */
constexpr int kCaptionWidth = 100, kColumnPitch = 250, kFirstMenuRow = 45, kMenuRowPitch = 32;

GOPopupMenu* makeSettingsMenu (int x, int y, CControlListener* listener, int tag)
{
    return makePaneMenu (x, y, kMenuWidth, kMenuHeight, listener, tag, kSettingsText);
}
} // namespace

// The full form appends its two entries after the shared ones, so "Latch" is 0 and "Touch" is 1 in
// both forms.
GOPopupMenu* ActuationMenu::create (int x, int y, CControlListener* listener, int tag, bool full)
{
    GOPopupMenu* menu = makeSettingsMenu (x, y, listener, tag);
    for (const char* name : {"Latch", "Touch"})
        menu->addEntry (name);
    if (full)
        for (const char* name : {"Switch", "Single Sound"})
            menu->addEntry (name);
    menu->setCurrentIndex (0, 0);
    return menu;
}

InputMapperLiveZoomPane::InputMapperLiveZoomPane (int x, int y, GOControlListener* parent, int firstIdIn)
    : GOPane (parent, -1), firstId (firstIdIn)
{
    setViewSize (CRect (x, y, x + kWidth, y + kHeight), false);
    setMouseableArea (getViewSize());
    setBackgroundColor (kSettingsBack);
    // The learn switches in a row.
    const int switchOffsets[4] = {kCcOnOff, kProgramOnOff, kNoteOnOff, kStackDuringLive};
    const char* const switchNames[4] = {"CC", "Program", "Note", "Stack"};
    for (size_t i = 0; i < switches.size(); ++i)
    {
        images[i] = makeLayerPageButton (kMenuWidth, 18, switchNames[i]);
        // The tag follows the offset table, not i: in the block starting at 11 the switches get
        // 13, 14, 15 and 16.
        switches[i] = new GOOnOffButton (x + 10 + 125 * int (i), y + 10, this, firstId + switchOffsets[i], images[i], false);
        addControlAndRegister (switches[i]);
    }
    // Below the switches, two rows of three menus, each named by a caption at its left.
    auto place = [&] (GOPopupMenu* menu, int column, int row, const char* name) {
        // Menus are created at the pane's corner and moved here. Column 1, row 1 puts the caption
        // at x + 260, y + 77 and the menu 100 further right.
        const int left = x + 10 + kColumnPitch * column, top = y + kFirstMenuRow + kMenuRowPitch * row;
        menu->setViewSize (CRect (left + kCaptionWidth, top, left + kCaptionWidth + kMenuWidth, top + kMenuHeight), false);
        // The mouse area is set apart from the view size, so it has to follow the move or clicks
        // would still land at the corner.
        menu->setMouseableArea (menu->getViewSize());
        addControl (new GOSimpleTextLabel (left, top + 2, name, kSettingsText, kCaptionWidth - 6, kMenuHeight - 2));
        return menu;
    };
    menus[0] = place (ActuationMenu::create (x, y, this, firstId + kCcMode, true), 0, 0, "CC Mode");
    menus[1] = place (ActuationMenu::create (x, y, this, firstId + kNoteMode, true), 1, 0, "Note Mode");
    menus[2] = place (ActuationMenu::create (x, y, this, firstId + kMouseMode, false), 2, 0, "Mouse Mode");
    menus[3] = place (makeSettingsMenu (x, y, this, firstId + kChannels), 2, 1, "MIDI Channel");
    // "Any" takes index 0, so channel n is found at index n.
    menus[3]->addEntry ("Any");
    for (int channel = 1; channel <= 16; ++channel)
    {
        char name[8];
        std::snprintf (name, sizeof (name), "CH:%d", channel);
        menus[3]->addEntry (name);
    }
    menus[4] = place (makeSettingsMenu (x, y, this, firstId + kNoteDisplay), 0, 1, "Note Names");
    for (const char* name : {"C3 is 60 ", "C4 is 60 "})
        menus[4]->addEntry (name);
    menus[5] = place (makeSettingsMenu (x, y, this, firstId + kProgramDisplay), 1, 1, "Program No.");
    // LiveSingleOrLiveDualPane::shortcutText tests these indices: 0 for banks of eight, 1 for the
    // bare number, 2 for the number plus one.
    for (const char* name : {"11 to 88", "0 to 127", "1 to 128"})
        menus[5]->addEntry (name);
    // Selection and registration wait until all menus have their entries.
    for (GOPopupMenu* menu : menus)
    {
        menu->setCurrentIndex (0, 0);
        addControlAndRegister (menu);
    }
    rebuildTagIndex (true);
}

InputMapperLiveZoomPane::~InputMapperLiveZoomPane()
{
    // The switches draw with the images, so they go before the images are released.
    deleteControls();
    for (CBitmap* image : images)
        if (image != nullptr)
            image->forget();
}

GOOnOffButton* InputMapperLiveZoomPane::getSwitch (int offset) const
{
    for (GOOnOffButton* button : switches)
        if (button->getTag() == firstId + offset)
            return button;
    return nullptr;
}

// Null for an offset without a menu. LiveSingleOrLiveDualPane::refresh uses the result unchecked
// for the note and program displays, so those two menus must stay.
GOPopupMenu* InputMapperLiveZoomPane::getMenu (int offset) const
{
    for (GOPopupMenu* menu : menus)
        if (menu->getTag() == firstId + offset)
            return menu;
    return nullptr;
}
