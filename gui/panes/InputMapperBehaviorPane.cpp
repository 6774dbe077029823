/*
 * Lays out the live input settings as one strip: a row of on/off switches with popup menus below
 * and beside them. A control is tied to its setting by its tag alone, the pane's first id plus a
 * fixed offset, and the two lookups search by that same sum. The constructor makes and fills the
 * controls, registers them with the pane as listener and then rebuilds the tag index. The switch
 * images belong to the pane and have to outlive the switches that use them.
 */
#include "gui/panes/InputMapperBehaviorPane.h"

#include "gui/panes/LayerPageArt.h"
#include "gui/panes/PaneMenu.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>

namespace
{
const CColor kSettingsText (220, 222, 230, 255);
const CColor kSettingsBack (52, 54, 62, 255);
constexpr int kMenuWidth = 110, kMenuHeight = 19;

GOPopupMenu* makeSettingsMenu (int x, int y, CControlListener* listener, int tag)
{
    return makePaneMenu (x, y, kMenuWidth, kMenuHeight, listener, tag, kSettingsText);
}
} // namespace

// The two forms share their first entries, so Latch is 0 and Touch is 1 whether or not the longer
// list follows.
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
    // The learn switches in a row, each over the actuation menu it goes with.
    const int switchOffsets[4] = {kCcOnOff, kProgramOnOff, kNoteOnOff, kStackDuringLive};
    const char* const switchNames[4] = {"CC", "Program", "Note", "Stack"};
    for (size_t i = 0; i < switches.size(); ++i)
    {
        // The pane keeps each image pointer because the destructor has to release it once the
        // switch is gone.
        images[i] = makeLayerPageButton (kMenuWidth, 18, switchNames[i]);
        switches[i] = new GOOnOffButton (x + 10 + 125 * int (i), y + 10, this, firstId + switchOffsets[i], images[i], false);
        addControlAndRegister (switches[i]);
    }
    menus[0] = ActuationMenu::create (x + 10, y + 40, this, firstId + kCcMode, true);
    menus[1] = ActuationMenu::create (x + 260, y + 40, this, firstId + kNoteMode, true);
    menus[2] = ActuationMenu::create (x + 510, y + 10, this, firstId + kMouseMode, false);
    menus[3] = makeSettingsMenu (x + 510, y + 40, this, firstId + kChannels);
    menus[3]->addEntry ("Any");
    // "Any" takes entry 0, so an entry's index equals its channel number: "CH:1" is entry 1 and
    // "CH:16" entry 16. The longest name needs 6 of the 8 bytes, terminator included.
    for (int channel = 1; channel <= 16; ++channel)
    {
        char name[8];
        std::snprintf (name, sizeof (name), "CH:%d", channel);
        menus[3]->addEntry (name);
    }
    menus[4] = makeSettingsMenu (x + 10, y + 75, this, firstId + kNoteDisplay);
    for (const char* name : {"C3 is 60 ", "C4 is 60 "})
        menus[4]->addEntry (name);
    menus[5] = makeSettingsMenu (x + 135, y + 75, this, firstId + kProgramDisplay);
    for (const char* name : {"11 to 88", "0 to 127", "1 to 128"})
        menus[5]->addEntry (name);
    for (GOPopupMenu* menu : menus)
    {
        menu->setCurrentIndex (0, 0);
        addControlAndRegister (menu);
    }
    rebuildTagIndex (true);
}

InputMapperLiveZoomPane::~InputMapperLiveZoomPane()
{
    // The switches go first, since they were built on the images released below.
    deleteControls();
    for (CBitmap* image : images)
        if (image != nullptr)
            image->forget();
}

// An offset that no switch carries, such as one belonging to a menu, gives null.
GOOnOffButton* InputMapperLiveZoomPane::getSwitch (int offset) const
{
    for (GOOnOffButton* button : switches)
        if (button->getTag() == firstId + offset)
            return button;
    return nullptr;
}

GOPopupMenu* InputMapperLiveZoomPane::getMenu (int offset) const
{
    for (GOPopupMenu* menu : menus)
        if (menu->getTag() == firstId + offset)
            return menu;
    return nullptr;
}
