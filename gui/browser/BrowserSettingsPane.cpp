/*
 * Builds the settings popup by placing switches and menus at fixed offsets from the pane's corner.
 * The constructor creates and registers the controls with their start values, and the destructor
 * removes and deletes them. User changes arrive in valueChanged, which handles the close area and
 * passes each report to the base pane.
 */
#include "gui/browser/BrowserSettingsPane.h"

#include "foundation/ChoiceValues.h"
#include "foundation/MusicNames.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>

namespace
{
constexpr int kSettingsBackground = 6012;
constexpr int kSwitchBitmap = 8303;

CBitmap* settingsBackground()
{
    return getArchiveImage(kSettingsBackground);
}
} // namespace

GOPopupMenu* makeNoteMenu(GOControlListener* pane, int x, int y, int tag, int count, bool descending)
{
    auto* menu = new GOPopupMenu(x, y, pane, tag, false, false, 0x400, 63);
    for (int i = 0; i < count; ++i)
    {
        XjString name;
        // Ascending, the entry index is the key number; descending, entry 0 is key 127 and entry
        // 127 is key 0.
        getNoteName(descending ? 127 - i : i, name, 4, false, true);
        menu->appendEntry(name.getText());
    }
    menu->applyStandardStyle(kToolkitBlue, true);
    menu->resize(63, 21);
    menu->setCurrentIndex(60, 1);
    return menu;
}

// The base pane takes its size from the background image, or 100 by 30 when the image is not
// available.
BrowserSettingsPane::BrowserSettingsPane(int tagBase, int x, int y, GOControlListener* browser)
    : GOPopupPane(settingsBackground(), browser, x, y,
                  settingsBackground() != nullptr ? static_cast<int>(settingsBackground()->getWidth()) : 100,
                  settingsBackground() != nullptr ? static_cast<int>(settingsBackground()->getHeight()) : 30,
                  0, -1)
{
    // A negative base must give -1 for each control: plain addition would turn base -1 and offset
    // 5 into tag 4.
    const auto tagOf = [tagBase](int k) { return tagBase < 0 ? -1 : tagBase + k; };
    const auto makeSwitch = [this, &tagOf](int sx, int sy, int k, bool on)
    {
        auto* button = new GOOnOffButton(sx, sy, this, tagOf(k), getBitmap(kSwitchBitmap), false);
        button->setValue(on ? 1.0f : 0.0f);
        addControlAndRegister(button);
        return button;
    };
    closeArea = new GOKickButtonInvisible(x + 620, y + 16, this, 30, 30);
    addControlAndRegister(closeArea);
    autoPlay = makeSwitch(x + 292, y + 73, kAutoPlay, true);

    // With 120 ascending entries the menu covers keys 0 to 119.
    noteMenu = makeNoteMenu(this, x + 293, y + 110, tagOf(kAuditionNote), 120, false);
    addControlAndRegister(noteMenu);

    lengthMenu = new GOPopupMenu(x + 293, y + 150, this, tagOf(kAuditionLength), false, false, 0x400, 69);
    for (int s = 1; s <= 9; ++s)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d sec", s);
        lengthMenu->appendEntry(text);
    }
    lengthMenu->applyStandardStyle(kToolkitBlue, true);
    lengthMenu->resize(69, 22);
    // Entry 0 is "1 sec", so index 4 chooses "5 sec".
    lengthMenu->setCurrentIndex(4, 1);
    addControlAndRegister(lengthMenu);

    // The array position is not the tag offset: position 3 holds offset 5. getSwitch depends on
    // this order.
    switches[0] = makeSwitch(x + 655, y + 73, kProgressiveLoading, true);
    switches[1] = makeSwitch(x + 1001, y + 73, kBrowserSteppers, true);
    switches[2] = makeSwitch(x + 1001, y + 113, kScenesArrowKeys, true);
    switches[3] = makeSwitch(x + 655, y + 113, kShareSwitch, false);
    categorySwitch = makeSwitch(x + 655, y + 153, kResetOnCategory, true);
}

BrowserSettingsPane::~BrowserSettingsPane()
{
    for (CControl* control : {static_cast<CControl*>(closeArea), static_cast<CControl*>(autoPlay),
                              static_cast<CControl*>(noteMenu), static_cast<CControl*>(lengthMenu),
                              static_cast<CControl*>(switches[0]), static_cast<CControl*>(switches[1]),
                              static_cast<CControl*>(switches[2]), static_cast<CControl*>(switches[3]),
                              static_cast<CControl*>(categorySwitch)})
    {
        if (control == nullptr) continue;
        // Taken out of the pane before the delete, so the pane does not keep a pointer to a
        // deleted control.
        removeControl(control, true);
        delete control;
    }
}

void BrowserSettingsPane::valueChanged(CDrawContext* context, CControl* control)
{
    // The null test matters because closeArea is itself null until the constructor sets it. The
    // close area is recognised by its pointer, as it carries no tag.
    if (control != nullptr && control == closeArea) setShown(false, nullptr);
    GOPopupPane::valueChanged(context, control);
}

void BrowserSettingsPane::copyValuesFrom(const BrowserSettingsPane& other)
{
    noteMenu->setCurrentIndex(other.noteMenu->getCurrentIndex(), 1);
    lengthMenu->setCurrentIndex(other.lengthMenu->getCurrentIndex(), 1);
    // The constructor fills the array in the same order for each pane, so position i is the same
    // setting in both.
    for (int i = 0; i < 4; ++i)
        switches[i]->setValue(other.switches[i]->getValue());
    categorySwitch->setValue(other.categorySwitch->getValue());
}
