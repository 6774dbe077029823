/*
 * Joins a menu, a pair of arrows and an optional caption into one compound control and steps the
 * menu when an arrow is pressed. In the base class the compound is the listener of its parts:
 * valueChanged moves the menu for an arrow and then reports the compound itself to the outer
 * listener. The two derived classes let the base constructor lay everything out around a plain
 * menu, then exchange that menu through replaceMenu for a hierarchical or a preset one. Each of
 * them has its own valueChanged, because its menu is stepped or reported differently.
 */
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"

#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstring>

namespace
{
// A missing bitmap counts as 0 wide, so the layout sums below need no null tests of their own.
int widthOf(CBitmap* bitmap)
{
    return bitmap != nullptr ? int(bitmap->getWidth()) : 0;
}

int heightOf(CBitmap* bitmap)
{
    return bitmap != nullptr ? int(bitmap->getHeight()) : 0;
}

/** The number of choices a menu's index runs over: leaves for a hierarchical menu, shown entries otherwise. */
int choiceCountOf(GOPopupMenu& menu)
{
    if (dynamic_cast<GOHierMenu*>(&menu) != nullptr) return menu.getEntryCount();
    return menu.countShownEntries();
}

// An entry is a separator when its whole text is "-"; an index whose text cannot be fetched is not
// one.
bool isSeparatorChoice(GOPopupMenu& menu, int index)
{
    XjString text;
    return menu.getEntryText(index, text, false) && text.getText() != nullptr && std::strcmp(text.getText(), "-") == 0;
}
} // namespace

GOPopupMenuWithUpDownArrowsWithLabelCompound::GOPopupMenuWithUpDownArrowsWithLabelCompound(
    int x, int y, GOPane* listenerIn, int32_t tagIn, int width, int height, bool wrapAroundIn, int stepSize,
    int arrowKind, CBitmap* upBitmap, CBitmap* downBitmap, CBitmap* threeStateBitmap, const CColor& fontColour,
    const CFontDesc* font, CBitmap* background, int captionWidth, int captionHeight, const char* captionText,
    int captionGap)
    : CompoundControl(CRect(x, y, x + width, y + 20), listenerIn, tagIn), wrapAround(wrapAroundIn),
      listenerPane(listenerIn)
{
    setBackground(background);
    menu = new GOPopupMenu(x, y, static_cast<GOControlListener*>(this), tagIn, false, false, 0x400, 0);
    // The step is kept in the menu, and stepMenu reads both its size and its sign from there.
    menu->wheelDirection = stepSize;
    setContextualMenuKind(5);

    int h = height;
    // For kind -1 one bitmap is enough to count as the caller's own; with neither, the arrows of
    // kind 0 are used.
    const bool ownBitmaps = arrowKind == -1 && (upBitmap != nullptr || downBitmap != nullptr);
    if (arrowKind == 0 || (arrowKind == -1 && !ownBitmaps))
    {
        CBitmap* up = getBitmap(5012);
        arrowPair = new GOArrowPair2Bitmaps2StatesEach(x + width - widthOf(up), y, this, 0, nullptr, nullptr, false);
        h = 20;
    }
    else if (arrowKind == 1 || arrowKind == 2 || arrowKind == -2)
    {
        CBitmap* strip = arrowKind == 1 ? getBitmap(8203) : arrowKind == 2 ? getBitmap(6096) : threeStateBitmap;
        arrowPair = new GOArrowPair1Bitmaps3States(x + width - widthOf(strip), y, this, strip);
        // The strip holds three frames one above the other, so a third of it is the height of the
        // arrows; kind 1 keeps the height asked for.
        h = arrowKind == 1 ? height : heightOf(strip) / 3;
    }
    else if (arrowKind == -1)
    {
        // The pair stands at the right edge, centred by the up bitmap: with height 20 and a bitmap
        // 8 high it starts at y + 6.
        arrowPair = new GOArrowPair2Bitmaps2StatesEach(x + width - widthOf(upBitmap),
                                                       y + (height - heightOf(upBitmap)) / 2, this, -1, upBitmap,
                                                       downBitmap, false);
        h = heightOf(upBitmap);
    }

    // The menu is never lower than its arrows; without arrows h is still the given height.
    const int menuHeight = std::max(height, h);
    menu->applyStandardStyle(GOPopupMenuWithUpDownArrows::standardMenuColour(), true);
    menu->resize(width, menuHeight);
    // The base class was given a height of 20 before the real one was known. The mouse area is set
    // next to the view rectangle because the two are kept apart.
    CRect r = getViewSize();
    r.bottom = r.top + menuHeight;
    CControl::setViewSize(r, false);
    setMouseableArea(r);
    addItem(menu);
    setMainItem(menu);
    if (arrowPair != nullptr)
        for (CControl* arrow : {arrowPair->getDownControl(), arrowPair->getUpControl()})
        {
            // The three-state pair is one control standing for both arrows.
            auto* asSwitch = dynamic_cast<GOArrowPair1Bitmaps3States*>(arrowPair);
            CControl* child = asSwitch != nullptr ? static_cast<CControl*>(asSwitch) : arrow;
            // For a three-state pair both rounds of the loop arrive at the same child, so the
            // second round must find it present and skip it.
            bool present = false;
            for (int i = 0; i < getItemCount(); ++i) present = present || getItem(i) == child;
            if (present) continue;
            // The arrow is held by the pair, which the destructor releases by itself, and by the
            // compound's items; the extra reference is for the second holder.
            child->remember();
            addItem(child);
        }

    // The caller's colour, background and font come after applyStandardStyle, so that they have
    // the last word.
    menu->setFontColor(fontColour);
    if (background != nullptr)
        menu->setMenuBackground(background);
    else
        menu->setBackColor(CColor{0, 0, 0, 255});
    if (font != nullptr) menu->setFont(*font);

    // Only null means no caption; an empty text still creates the label and takes up its height.
    if (captionText != nullptr)
    {
        const int w = std::max(captionWidth, width);
        // The wider of caption and menu sets the width, centred on the menu. With x 100, width 60
        // and captionWidth 100 the middle is 130, and both the compound and the label run from 80
        // to 180.
        CRect spanned(x + width / 2 - w / 2, y, x + width / 2 - w / 2 + w, y + menuHeight + captionHeight + captionGap);
        label = new GOTextDisplay(x + width / 2 - captionWidth / 2, y + menuHeight + captionGap, captionWidth,
                                  captionHeight, nullptr, -1, 0, 0);
        label->setBackColor(CColor{255, 255, 255, 0});
        label->setTransparency(true);
        label->setText(captionText);
        // The label takes no mouse events of its own; it is there to be read.
        label->setMouseEnabled(false);
        addItem(label);
        CControl::setViewSize(spanned, false);
        setMouseableArea(spanned);
    }

    if (arrowKind == -1 && ownBitmaps && arrowPair != nullptr)
    {
        // Only the areas that answer the mouse grow here; the pictures stay where they are. The up
        // arrow gains 9 pixels below, while the area of the down arrow starts 3 pixels under its
        // top edge and reaches 13 below its bottom.
        CRect upArea = arrowPair->getUpControl()->getViewSize();
        arrowPair->getUpControl()->setMouseableArea(
            CRect(upArea.left - 5, upArea.top - 1, upArea.right + 5, upArea.bottom + 9));
        CRect downArea = arrowPair->getDownControl()->getViewSize();
        arrowPair->getDownControl()->setMouseableArea(
            CRect(downArea.left - 5, downArea.top + 3, downArea.right + 5, downArea.bottom + 13));
        // The compound's own area grows by 5 on each side as well, to match the 5 pixels its
        // arrows now reach sideways past their pictures.
        CRect all = getViewSize();
        setMouseableArea(CRect(all.left - 5, all.top - 5, all.right + 5, all.bottom + 5));
    }
}

GOPopupMenuWithUpDownArrowsWithLabelCompound::~GOPopupMenuWithUpDownArrowsWithLabelCompound()
{
    if (arrowPair != nullptr) arrowPair->release();
}

bool GOPopupMenuWithUpDownArrowsWithLabelCompound::isUpControl(CControl* control) const
{
    // Callers ask isArrowControl first, so a false answer for an arrow means the down side.
    return arrowPair != nullptr && (control == arrowPair->getUpControl() || control == arrowPair->getSpareArea(1));
}

void GOPopupMenuWithUpDownArrowsWithLabelCompound::stepMenu(bool up)
{
    if (menu == nullptr) return;
    const int count = choiceCountOf(*menu);
    // Up goes against the menu's step and down along it, so a negative step turns both arrows
    // round.
    const int direction = up ? -menu->wheelDirection : menu->wheelDirection;
    // The loop below passes over separators in the direction of travel: in A, -, B a step of 1
    // from A reaches index 1, finds "-" and goes on to B at 2. A step of 0 would never leave a
    // separator, hence the test of direction.
    int n = menu->getSelectedIndex() + direction;
    while (direction != 0 && n >= 0 && n < count && isSeparatorChoice(*menu, n)) n += direction;
    // With 5 choices, up from 0 gives -1, which becomes 4 with wrapAround and stays at 0 without.
    // Down from 4 gives 5, which becomes 0 in either case.
    if (n < 0)
        n = wrapAround ? count - 1 : 0;
    else if (n >= count)
        n = 0;
    // The outer max wins for an empty menu: count - 1 is -1 there, and the index set is 0.
    n = std::max(0, std::min(n, count - 1));
    menu->setCurrentIndex(n, 1);
}

void GOPopupMenuWithUpDownArrowsWithLabelCompound::valueChanged(CDrawContext*, CControl* control)
{
    // The menu is stepped before the report below, so the listener finds the new choice. A control
    // that is not an arrow, such as the menu itself, is only reported.
    if (arrowPair != nullptr && arrowPair->isArrowControl(control)) stepMenu(isUpControl(control));
    setDirty();
    if (listener != nullptr) listener->valueChanged(nullptr, this);
}

void GOPopupMenuWithUpDownArrowsWithLabelCompound::replaceMenu(GOPopupMenu* newMenu, int width, int height,
                                                               const CColor& fontColour, const CFontDesc* font,
                                                               CBitmap* background)
{
    // The new menu takes over the old one's place among the items, so their order stays the same.
    // This comes before the old menu is let go, and callers must have read what they need from the
    // old menu by then.
    for (int i = 0; i < getItemCount(); ++i)
        if (getItem(i) == menu)
        {
            setItem(i, newMenu);
            break;
        }
    if (menu != nullptr) menu->forget();
    menu = newMenu;
    setMainItem(newMenu);
    // Null is allowed and leaves the compound without a menu, which is why stepMenu and
    // getLearnChoiceCount test for it.
    if (newMenu == nullptr) return;
    // The new menu gets the same look as the constructor gave the first one, again with the
    // standard style first and the caller's settings after it.
    newMenu->applyStandardStyle(GOPopupMenuWithUpDownArrows::standardMenuColour(), true);
    newMenu->resize(width, height);
    newMenu->setFontColor(fontColour);
    if (background != nullptr)
        newMenu->setMenuBackground(background);
    else
        newMenu->setBackColor(CColor{0, 0, 0, 255});
    if (font != nullptr) newMenu->setFont(*font);
}

void GOPopupMenuWithUpDownArrowsWithLabelCompound::setCaptionFont(const CFontDesc& font)
{
    // A compound built with a null caption text has no label, and the call does nothing.
    if (label != nullptr) label->setFont(font);
}

void GOPopupMenuWithUpDownArrowsWithLabelCompound::setCaptionFontColour(const CColor& colour)
{
    if (label != nullptr) label->setFontColor(colour);
}

int GOPopupMenuWithUpDownArrowsWithLabelCompound::getLearnChoiceCount(char* textOut)
{
    return menu != nullptr ? menu->getLearnChoiceCount(textOut) : 0;
}

//==============================================================================
GOStructuredHierMenuWithUpDownArrowsWithLabelCompound::GOStructuredHierMenuWithUpDownArrowsWithLabelCompound(
    const char* description, int x, int y, GOPane* listenerIn, int32_t tagIn, int width, int height,
    bool wrapAroundIn, int stepSize, int arrowKind, CBitmap* upBitmap, CBitmap* downBitmap,
    CBitmap* threeStateBitmap, const CColor& fontColour, const CFontDesc* font, CBitmap* background,
    int captionWidth, int captionHeight, const char* captionText, int captionGap)
    : GOPopupMenuWithUpDownArrowsWithLabelCompound(x, y, listenerIn, tagIn, width, height, wrapAroundIn, stepSize,
                                                   arrowKind, upBitmap, downBitmap, threeStateBitmap, fontColour,
                                                   font, background, captionWidth, captionHeight, captionText,
                                                   captionGap)
{
    // The rectangle is read now because replaceMenu lets go of the plain menu it belongs to.
    const CRect place = menu->getViewSize();
    // The new menu is given the outer pane as listener, not the compound; it carries the same tag,
    // so the pane sees one tag from either.
    auto* structured = new GOStructuredHierMenu(int(place.left), int(place.top), listenerIn, description);
    structured->setTag(tagIn);
    // The base constructor set the step on the plain menu only, and stepMenu reads it from the
    // current one.
    structured->wheelDirection = stepSize;
    replaceMenu(structured, width, int(place.getHeight()), fontColour, font, background);
    setContextualMenuKind(4);
}

void GOStructuredHierMenuWithUpDownArrowsWithLabelCompound::valueChanged(CDrawContext* context, CControl* control)
{
    // An arrow press is dealt with completely here, with updateChecks run between the step and the
    // report. The return is needed: the base method would step the menu a second time.
    if (arrowPair != nullptr && arrowPair->isArrowControl(control))
    {
        stepMenu(isUpControl(control));
        if (auto* hier = dynamic_cast<GOHierMenu*>(menu)) hier->updateChecks(-1);
        setDirty();
        if (listener != nullptr) listener->valueChanged(nullptr, this);
        return;
    }
    GOPopupMenuWithUpDownArrowsWithLabelCompound::valueChanged(context, control);
}

//==============================================================================
GOPresetMenuWithUpDownArrowsWithLabelCompound::GOPresetMenuWithUpDownArrowsWithLabelCompound(
    const PresetMenuSettings& p, int x, int y, int32_t tagIn, int height, bool wrapAroundIn, int stepSize,
    int arrowKind, CBitmap* upBitmap, CBitmap* downBitmap, CBitmap* threeStateBitmap, const CColor& fontColour,
    const CFontDesc* font, CBitmap* background, int captionWidth, int captionHeight, const char* captionText,
    int captionGap)
    : GOPopupMenuWithUpDownArrowsWithLabelCompound(x, y, p.pane, tagIn, p.clickWidth, height, wrapAroundIn,
                                                   stepSize, arrowKind, upBitmap, downBitmap, threeStateBitmap,
                                                   fontColour, font, background, captionWidth, captionHeight,
                                                   captionText, captionGap)
{
    // As in the structured version, the place is taken from the plain menu before it is replaced.
    const CRect place = menu->getViewSize();
    const int mx = int(place.left), my = int(place.top);
    // The three kinds are built from the same settings, except that kind 2 is not given
    // appendPresetWord and customEntries. For a different kind no preset menu is created, which
    // the null tests further down allow for.
    switch (p.kind)
    {
    case 0:
        presetMenu = new PresetMenu(mx, my, p.handler, p.pane, p.presetFolder, p.presetExtension, p.showSave,
                                    p.showCopyPaste, p.wheelSkipsFixed, p.kindName, p.rebuildOnOpen, p.context,
                                    p.clickWidth, p.appendPresetWord, p.customEntries, 0);
        break;
    case 1:
        presetMenu = new PresetMenuForFolderSelection(mx, my, p.handler, p.pane, p.presetFolder, p.presetExtension,
                                                      p.showSave, p.showCopyPaste, p.wheelSkipsFixed, p.kindName,
                                                      p.rebuildOnOpen, p.context, p.clickWidth, p.appendPresetWord,
                                                      p.customEntries);
        break;
    case 2:
        presetMenu = new PresetMenuForFactoryAndUserFolders(mx, my, p.handler, p.pane, p.presetFolder,
                                                            p.presetExtension, p.showSave, p.showCopyPaste,
                                                            p.wheelSkipsFixed, p.kindName, p.rebuildOnOpen,
                                                            p.context, p.clickWidth);
        break;
    default:
        break;
    }
    if (presetMenu != nullptr) presetMenu->setTag(tagIn);
    replaceMenu(presetMenu, p.clickWidth, int(place.getHeight()), fontColour, font, background);
}

void GOPresetMenuWithUpDownArrowsWithLabelCompound::valueChanged(CDrawContext*, CControl* control)
{
    // Only arrow presses count here, and unlike in the base class nothing is reported to the
    // listener; the work is left to the preset menu.
    if (presetMenu == nullptr || arrowPair == nullptr || !arrowPair->isArrowControl(control)) return;
    // The rebuild comes before the step, so that previous and next are looked up in the rebuilt
    // menu.
    if (presetMenu->getRebuildOnOpen() != 0) presetMenu->rebuild(true);
    if (isUpControl(control))
        presetMenu->selectPreviousPreset();
    else
        presetMenu->selectNextPreset();
    setDirty();
}

bool GOPresetMenuWithUpDownArrowsWithLabelCompound::onWheel(const CPoint&, float distance, const CButtonState&)
{
    // Without arrows there is no control to stand in for, and the wheel event is left unhandled.
    if (arrowPair == nullptr) return false;
    // The wheel is treated as a press on an arrow: a negative distance selects the next preset,
    // any other the previous one. The size does not matter, so -3 still moves by one preset.
    valueChanged(nullptr, distance < 0 ? arrowPair->getDownControl() : arrowPair->getUpControl());
    setDirty();
    return true;
}
