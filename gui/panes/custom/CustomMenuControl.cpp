/*
 * Turns one control record and a skin into a finished popup menu: the skin gives the images, font
 * and colour, while the record's kind decides the class, the arrows and the entries. The gain
 * menu's value mapping and its entry list depend on each other: setValue() and getValue() take the
 * entry index as dB + 24, so the entries must run upward from -24 in steps of one. build() leaves
 * the menu on entry 0, whatever the parameter holds, until the caller shows a value.
 */
#include "gui/panes/custom/CustomMenuControl.h"

#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/custom/CustomStyledControls.h"

#include "dsp/FaderTaper.h"
#include "engine/part/CustomControlInfo.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/skin/CustomSkin.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>

namespace
{
/** The gain entries (the decibel entries): one per dB from -24 to +10. */
constexpr int kLowestDb = -24, kGainEntries = 35;
/** The transpose entries: one per semitone from +24 down to -24. */
constexpr int kHighestSemitone = 24;
/** A menu's least width, and its entry height without a background image. */
constexpr int kLeastWidth = 50, kPlainEntryHeight = 18;
/** The most choices a record carries. */
constexpr int kMaxChoices = 8;

CColor colourOf(const SkinColour& c)
{
    return CColor(c.red, c.green, c.blue, c.alpha);
}
} // namespace

bool CustomMenuControl::hasArrows(int kind)
{
    return kind == 15 || kind == 22 || kind == 30 || kind == 31;
}

GOPopupMenuWithUpDownArrowsWithLabelCompound* CustomMenuControl::build(const CustomControlInfo& record, int x, int y,
                                                                       int tag, int width, GOPane* listener,
                                                                       const CustomSkin& skin)
{
    const int kind = record.kind;
    CBitmap* background = skin.styleImage(kSkinMenuBackground, record.style);
    CBitmap* stepper = hasArrows(kind) ? skin.frameImages[kSkinMenuStepper] : nullptr;
    // One entry high: the background's height, at least one state of the stepper and 3/2 of the font's points.
    int entryHeight = background != nullptr ? int(background->getHeight()) : kPlainEntryHeight;
    // With no background, a stepper image 66 high and a 12 point font, the height goes 18, then 22
    // (66 / 3), and stays 22 because 12 * 3 / 2 is only 18.
    if (stepper != nullptr) entryHeight = std::max(entryHeight, int(stepper->getHeight()) / 3);
    // The record can come from a patch with any int in it, so the size is brought into 0..5 before
    // it picks the points.
    const int points = skinFontPoints(std::clamp(record.labelSize, 0, 5));
    const int height = std::max(entryHeight, points * 3 / 2);
    const SkinFont& family = skin.fonts[kSkinMenuFont];
    const CFontDesc font(family.face.empty() ? std::string("ArialMT") : family.face, points);
    const int arrowKind = hasArrows(kind) ? CustomSettingsControls::stepperArrowKind(stepper) : -3;
    const CColor text = colourOf(skin.colours[kSkinMenuColour]);
    const int w = std::max(width, kLeastWidth);
    using Styled = CustomStyledControls;
    const Styled::LabelBox box = Styled::labelBoxOf(record, Styled::labelPointsOf(skin, record), 0);
    const char* label = Styled::labelTextOf(record);

    GOPopupMenuWithUpDownArrowsWithLabelCompound* control = nullptr;
    // Only the gain kind needs its own class, since its value is a fader position and not tied to
    // the entries in a linear way. Both constructors take the same arguments because
    // CustomGainMenu inherits them.
    if (kind == 22)
        control = new CustomGainMenu(x, y, listener, tag, w, height, false, 1, arrowKind, nullptr, nullptr, stepper,
                                     text, &font, background, box.width, box.height, label, box.gap);
    else
        control = new GOPopupMenuWithUpDownArrowsWithLabelCompound(x, y, listener, tag, w, height, false, 1, arrowKind,
                                                                   nullptr, nullptr, stepper, text, &font, background,
                                                                   box.width, box.height, label, box.gap);
    Styled::showLabelLook(control, skin, record);
    GOPopupMenu& menu = *control->getMenu();
    char entry[24];
    if (kind == 22)
        GOPopupMenuWithUpDownArrows::addDecibelEntries(menu);
    else if (kind == 30 || kind == 31)
        for (int semitone = kHighestSemitone; semitone >= -kHighestSemitone; --semitone)
        {
            // Zero has its own format because "%+d" would print it as "+0".
            std::snprintf(entry, sizeof(entry), semitone == 0 ? "%d    " : "%+d    ", semitone);
            menu.addEntry(entry);
        }
    else
        for (int k = 0; k < record.getChoiceCount() && k < kMaxChoices; ++k)
        {
            // A choice without text still adds an empty entry, so that entry k stays choice k for
            // the choices after it.
            XjString choice;
            record.getChoiceText(k, choice);
            menu.addEntry(choice.getText() != nullptr ? choice.getText() : "");
        }
    menu.setCurrentIndex(0, 0);
    return control;
}

//==============================================================================
void CustomGainMenu::setValue(float position)
{
    if (menu == nullptr) return;
    // 0 dB gives entry 24 and +10 dB entry 34, the last one. A position quieter than -24 dB, such
    // as the fader's bottom, shows entry 0.
    menu->setCurrentIndex(std::clamp(dbForFaderPosition(position) - kLowestDb, 0, kGainEntries - 1), 0);
    setDirty();
}

float CustomGainMenu::getValue() const
{
    // Without a menu the value is that of 0 dB. The clamp also turns a negative index, as for no
    // selection, into entry 0, so the result stays within -24..+10 dB.
    if (menu == nullptr) return faderPositionForDb(0);
    return faderPositionForDb(std::clamp(menu->getSelectedIndex(), 0, kGainEntries - 1) + kLowestDb);
}
