/*
 * Lays out the slots of one effect rack and keeps their widgets in step with the engine. A kind
 * arrives from the kind menu through valueChanged, which also sends the change and its defaults
 * up, or from outside through setParameterValue; both end in showKind, which builds a kind's
 * controls once per slot and then shows the current page. Ids used towards the parent include
 * engineOffset, and calls into the engine take it off. Where a slot's values are replayed, its
 * kind goes first, so that the controls exist before their values come.
 */
#include "gui/panes/effects/EffectsRackPane.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/effects/EffectKindControls.h"
#include "gui/panes/effects/EffectKindPictures.h"
#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/panes/effects/EffectMeterScales.h"
#include "gui/panes/effects/EffectParameterNames.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/EffRack.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Geometry within a rack, from its origin. */
/** The kind menu: at the row's top, above the switches and lamps of the first column, which it reaches over. */
constexpr int kOnX = 83, kMenuX = 115, kMenuDy = -25, kKindMenuWidth = 160, kKindMenuHeight = 13;
/** A slot's page picture stands at (49, 78) from the inner origin, rows apart. */
constexpr int kPictureX = 49, kPictureY = 78, kPictureWidth = 731;
/** The drag grips: a row's whole width, the rows' area as their drop area. */
constexpr int kGripX = 55, kGripDy = -28, kGripWidth = 731, kDropTop = 98, kDropRight = 786, kDropBottom = 446;
/** Kind page columns: column c's centre is 164 + 68 c right of the inner origin; rows' tops 102 + 87 s below. */
constexpr int kColumnX = 164, kColumnWidth = 68, kControlTopY = 102, kFlipColumn = 8;
/** A slot's preset menu ends left of the first column's control and its name. */
constexpr int kSlotPresetX = 140, kSlotPresetWidth = 62;
constexpr int kSlotPresetUndoTag = 99288;
constexpr int kRackPresetX = 50, kRackPresetY = 60, kRackPresetWidth = 200;
/** The master look of the rack preset menu: 20 pixels wider, moved to the rack's bottom right. */
constexpr int kMasterPresetWiden = 20, kMasterPresetDx = 295, kMasterPresetDy = 403;
/** A slot's preset arrows: previous above next, right of the row. */
constexpr int kArrowX = 799, kArrowDy = 14, kPreviousArrowImage = 6417, kNextArrowImage = 6418;
/** The names of a row's switch (at its left), page flip button (at its right) and preset arrows (over them). */
constexpr int kOnNameWidth = 18, kOnNameGap = 10, kFlipNameWidth = 40, kFlipNameGap = 6, kPresetNameWidth = 44,
              kPresetNameRise = 15;
/** The bypass overlay over the rows. */
constexpr int kOverlayX = 56, kOverlayY = 98;
/** A control's caption: its line's height, the widest a column gives it and the sizes its font may take. */
const CColor kCaptionColour(220, 224, 232, 255);
constexpr int kCaptionHeight = 12, kCaptionMargin = 4, kCaptionGap = 6, kCaptionLargest = 11, kCaptionSmallest = 8;
/** Undo suppression tags of the pane's edits. */
constexpr int kKindUndoTag = 39994, kRackPresetUndoTag = 121388, kMoveUndoTag = 244;

} // namespace

//==============================================================================
EffectsRackPane::EffectsRackPane(int x, int y, GOControlListener* parent, int first, XjEngine* rackEngine,
                                 int offset, EffRack* rackObject, const char* title, int overlayTag,
                                 bool masterVariant)
    : GOPane(parent, offset), firstId(first), engine(rackEngine), engineOffset(offset), rack(rackObject), x0(x + 6),
      y0(y + 20)
{
    // A caller that passes no rack object gets the engine's rack for the first id, with the offset
    // taken off. It may still be null; updateMeters then does nothing.
    if (rack == nullptr && engine != nullptr) rack = engine->getEffectRackAt(firstId - engineOffset);
    // One strip serves the switches and flip buttons of all the slots, so the pane keeps its own
    // reference until the destructor has deleted them.
    onOffStrip = makeStrip(16, 12, 2, 1, nullptr);
    titleDisplay = new GOTextDisplay(x + 6, y + 20, 120, 18, nullptr, -1, 1, 0);
    titleDisplay->setBackColor(CColor(24, 26, 30, 255));
    titleDisplay->setFontColor(CColor(220, 220, 220, 255));
    titleDisplay->setText(title != nullptr ? title : "");
    titleDisplay->setMouseEnabled(false);
    addControl(titleDisplay);

    if (engine != nullptr)
    {
        XjString folder;
        engine->getDataFolder(folder);
        for (const char* name : {"Settings Library", "Presets", "Factory", "Effects"})
            appendPathComponent(folder, name);
        // Kept before "Racks" is appended: slot presets lie in folders beside "Racks", one per
        // kind name, and setPresetFolder builds their paths from this one.
        effectPresetsFolder = folder;
        appendPathComponent(folder, "Racks");
        rackPresets = new PresetMenuForFactoryAndUserFolders(x + kRackPresetX, y + kRackPresetY, this, this,
                                                             folder.getText(), "fxr_dvq", true, false, false,
                                                             "Rack Preset", 1, 0, kRackPresetWidth);
        const CRect area(x + kRackPresetX, y + kRackPresetY, x + kRackPresetX + kRackPresetWidth, y + kRackPresetY + 18);
        rackPresets->setViewSize(area, false);
        rackPresets->setMouseableArea(area);
        rackPresets->setDisplayText("Rack Preset");
        rackPresets->setBackColor(CColor(24, 26, 30, 255));
        rackPresets->setFontColor(CColor(220, 220, 220, 255));
        // The plain area spans x + 50 to x + 250. The master look puts it at x + 345 to x + 565,
        // so it is 220 wide, with its top at y + 463.
        if (masterVariant)
        {
            // The master look: wider, at the rack's bottom right, its name in centred grey on no background.
            CRect master(area.left + kMasterPresetDx, area.top + kMasterPresetDy,
                         area.right + kMasterPresetWiden + kMasterPresetDx, area.bottom + kMasterPresetDy);
            rackPresets->setViewSize(master, false);
            rackPresets->setMouseableArea(master);
            rackPresets->setStyle(rackPresets->getStyle() & ~COptionMenu::kNoTextStyle);
            rackPresets->setBackColor(CColor(255, 255, 255, 0));
            rackPresets->setFontColor(CColor(120, 120, 120, 255));
            rackPresets->setHoriAlign(kCenterText);
        }
        addControl(rackPresets);
    }

    // The drop area runs from 55 to 786 across and from 98 to 446 down, which is 731 by 348: the
    // four rows of 87 and nothing more.
    const CRect dropArea(x + kGripX, y + kDropTop, x + kDropRight, y + kDropBottom);
    const CColor clear(255, 255, 255, 0);
    for (int s = 0; s < kSlotCount; ++s)
    {
        Slot& slot = slots[size_t(s)];
        const int yR = y + kFirstRowY + kRowSpacing * s;
        const int tag = kindTag(s);
        // The kind's picture lies under everything else of the row.
        const CRect pictureArea(x0 + kPictureX, y0 + kPictureY + kRowSpacing * s, x0 + kPictureX + kPictureWidth,
                                y0 + kPictureY + kRowSpacing * (s + 1));
        slot.picture = new GOCanvas(pictureArea, nullptr, true, nullptr, -1);
        slot.picture->setMouseEnabled(false);
        slot.picture->setVisible(false);
        addControl(slot.picture);
        // The grip lies under the row's controls: a press on a control is the control's, elsewhere the grip's.
        slot.grip = new GODraggableControl(nullptr, x + kGripX, yR + kGripDy, kGripWidth, kRowSpacing, nullptr, this, s,
                                           false, 0, &dropArea, GODraggableControl::kReportOnly, 0, nullptr, true,
                                           clear, clear, clear, clear, clear, clear, nullptr);
        // An empty slot cannot be dragged: the grip takes the mouse only once showKind gives the
        // slot a kind. An empty slot can still be dropped on.
        slot.grip->setMouseEnabled(false);
        addControl(slot.grip);

        // The slot's preset menu gets this handler as its listener, not the pane, so the row
        // number is set before the menu is made.
        slot.handler.pane = this;
        slot.handler.slot = s;
        if (engine != nullptr)
        {
            // No kind yet: a folder that lists nothing until a kind is chosen.
            slot.presets = new PresetMenuForFactoryAndUserFolders(x + kSlotPresetX, yR, &slot.handler, this, "", "fxp_dvq",
                                                                  true, false, false, "Effects Preset", 1, 0,
                                                                  kSlotPresetWidth);
            const CRect area(x + kSlotPresetX, yR, x + kSlotPresetX + kSlotPresetWidth, yR + 16);
            slot.presets->setViewSize(area, false);
            slot.presets->setMouseableArea(area);
            slot.presets->setBackColor(CColor(24, 26, 30, 255));
            slot.presets->setFontColor(CColor(220, 220, 220, 255));
            slot.presets->setDisplayText("");
            addControl(slot.presets);
            const int images[2] = {kPreviousArrowImage, kNextArrowImage};
            const char* const texts[2] = {"<", ">"};
            GOKickButton* arrows[2] = {};
            for (int i = 0; i < 2; ++i)
            {
                // Archive images are not released here. Only a button drawn in place of a missing
                // one goes into drawnStrips, and with it the duty to forget it in the destructor.
                CBitmap* image = getArchiveImage(images[i]);
                if (image == nullptr)
                {
                    image = makeLayerPageButton(16, kArrowDy, texts[i]);
                    drawnStrips.push_back(image);
                }
                // Reported on the press only: one step a click.
                arrows[i] = new GOKickButton(x + kArrowX, yR + kArrowDy * i, this, -1, image, true);
                addControl(arrows[i]);
            }
            slot.previous = arrows[0];
            slot.next = arrows[1];
            // The arrows' name over them, right of the row's picture.
            addControl(makeRowName(x + kArrowX + 8 - kPresetNameWidth / 2, yR - kPresetNameRise, kPresetNameWidth,
                                   "Preset", kCenterText));
        }
        // The kind's value reaches the pane through a hidden carrier: the menu itself shows entries, not values.
        slot.kindCarrier = new GOOnOffButton(-1000, -1000, this, tag, nullptr, false);
        slot.kindCarrier->setVisible(false);
        slot.kindCarrier->setMouseEnabled(false);
        // The carrier is the registered control for the kind's id. The menu made further down has
        // the same tag but is only added, not registered.
        addControlAndRegister(slot.kindCarrier);

        slot.on = new GOOnOffButton(x + kOnX, yR, this, tag + 1, onOffStrip, false);
        addControlAndRegister(slot.on);
        addControl(makeRowName(x + kOnX - kOnNameWidth - kOnNameGap, yR - 1, kOnNameWidth, "On", kRightText));

        // Column 8 has its centre at 164 + 68 * 8 = 708 from the inner origin, so the button's
        // left edge is at 688; its top is at 90 in row 0.
        slot.flip = new GOOnOffButton(x0 + kColumnX + kColumnWidth * kFlipColumn - 20,
                                      y0 + kControlTopY + kRowSpacing * s - 12, this, -1, onOffStrip, false);
        slot.flip->setVisible(false);
        slot.flip->setMouseEnabled(false);
        addControl(slot.flip);
        // The flip button's name at its right, in the column it takes; shown with the button.
        const CRect& flipArea = slot.flip->getViewSize();
        slot.flipName = makeRowName(int(flipArea.right) + kFlipNameGap, int(flipArea.top) - 1, kFlipNameWidth, "More",
                                    kLeftText);
        slot.flipName->setVisible(false);
        addControl(slot.flipName);

        slot.menu = new EffectKindMenu(x + kMenuX, yR + kMenuDy, this, tag);
        const CRect menuArea(x + kMenuX, yR + kMenuDy, x + kMenuX + kKindMenuWidth, yR + kMenuDy + kKindMenuHeight);
        slot.menu->setViewSize(menuArea, false);
        slot.menu->setMouseableArea(menuArea);
        // The menu reports its opening and closing to mouseClicked, which passes them up as
        // signals.
        slot.menu->setOpenListener(this);
        addControl(slot.menu);

        // This comes last in the row because showKind writes to the menu, switch, grip, picture
        // and flip button without testing them for null. The overlay does not exist yet, so
        // building the row does not try to raise it.
        showKind(s, 0);
    }
    // Made after all the rows so that it lies above them. With a negative tag there is no overlay,
    // and showOverlay then returns at once.
    if (overlayTag >= 0)
    {
        overlay = new GOCanvas(x + kOverlayX, y + kOverlayY, EffectKindPictures::bypassOverlay(), nullptr, overlayTag);
        overlay->setVisible(false);
        overlay->setMouseEnabled(false);
        addControl(overlay);
    }
}

EffectsRackPane::~EffectsRackPane()
{
    // The controls go first because they draw with the strips released below.
    deleteControls();
    if (onOffStrip != nullptr) onOffStrip->forget();
    for (CBitmap* strip : drawnStrips) strip->forget();
}

//==============================================================================
int EffectsRackPane::kindOfEntryText(const char* text)
{
    if (text == nullptr || text[0] == 0) return -1;
    return findEffectTypeByName(text, true);
}

int EffectsRackPane::getShownKind(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].kind : 0;
}
EffectKindMenu* EffectsRackPane::getKindMenu(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].menu : nullptr;
}
GOOnOffButton* EffectsRackPane::getOnButton(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].on : nullptr;
}
// Controls are stored per kind as well as per parameter, so this finds the one of the kind now
// shown. It is null where that kind has no control for k, and it may be hidden because it belongs
// to the other page.
CControl* EffectsRackPane::getParameterControl(int s, int k) const
{
    if (s < 0 || s >= kSlotCount || k < 0 || k >= kParamsPerSlot) return nullptr;
    const Slot& slot = slots[size_t(s)];
    return slot.controls[size_t(slot.kind)][size_t(k)];
}

GOTextDisplay* EffectsRackPane::getParameterCaption(int s, int k) const
{
    if (s < 0 || s >= kSlotCount || k < 0 || k >= kParamsPerSlot) return nullptr;
    const Slot& slot = slots[size_t(s)];
    return slot.captions[size_t(slot.kind)][size_t(k)];
}

// The caller has to add the result to the pane; until then nothing else owns it.
GOTextDisplay* EffectsRackPane::makeRowName(int left, int top, int width, const char* text, CHoriTxtAlign align)
{
    GOTextDisplay* name = makeNameCaption(left, top, width, text);
    name->setFontColor(kCaptionColour);
    name->setHoriAlign(align);
    name->setMouseEnabled(false);
    return name;
}

// Makes the caption for parameter n, centred on centre, or returns null when the unit gives no
// name, the width is under 4 pixels or no shortened form fits. Callers must expect null. A caption
// that is returned has not been added to the pane yet.
GOTextDisplay* EffectsRackPane::makeCaption(int kind, int n, int centre, int top, int width)
{
    std::string name = EffectParameterNames::of(kind, n);
    if (name.empty() || width < kCaptionMargin) return nullptr;
    auto* caption = new GOTextDisplay(centre - width / 2, top, width, kCaptionHeight, nullptr, -1, 1, 0);
    caption->setBackColor(CColor(0, 0, 0, 0));
    caption->setFrameColor(CColor(0, 0, 0, 0));
    caption->setTransparency(true);
    caption->setFontColor(kCaptionColour);
    caption->setMouseEnabled(false);
    // The largest size at which the name fits; a name too long even at the smallest loses its qualifier in
    // brackets, then its middle; none when it still does not fit.
    int size = kCaptionLargest;
    bool fitted = false;
    // Text can be measured only in a drawing context, so the caption lends its own. Without one,
    // fitted stays false and no caption is made.
    if (auto context = caption->renderToImage())
    {
        auto fits = [&](const std::string& text, int at)
        { return measureTextWidth(text.c_str(), CFontDesc("ArialMT", at), at, context.get(), nullptr) <= width; };
        while (size > kCaptionSmallest && !fits(name, size)) --size;
        // A name such as "Depth (Left)" that is too wide at size 8 becomes "Depth", and the search
        // starts again from size 11, since the shorter text may fit at a larger size. The test for
        // a position above 0 keeps the name from becoming empty.
        if (const size_t bracket = name.find(" ("); !fits(name, size) && bracket != std::string::npos && bracket > 0)
        {
            name.erase(bracket);
            size = kCaptionLargest;
            while (size > kCaptionSmallest && !fits(name, size)) --size;
        }
        // The abbreviation is measured with the context's font, so the chosen size has to be set
        // before the call.
        context->setFont(CFontDesc("ArialMT", size));
        if (const auto shorter = abbreviateToWidth(context.get(), name.c_str(), width)) name = *shorter;
        fitted = fits(name, size);
    }
    if (!fitted)
    {
        // The caption has no parent at this point, so its only reference is dropped here.
        caption->forget();
        return nullptr;
    }
    caption->setFont(CFontDesc("ArialMT", size));
    caption->setText(name.c_str());
    return caption;
}

GOCanvas* EffectsRackPane::getPagePicture(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].picture : nullptr;
}

// Compares pointers rather than tags, because the hidden kind carrier has the same tag as the
// menu. Returns -1 for a control that is no kind menu.
int EffectsRackPane::slotOfMenu(const CControl* control) const
{
    for (int s = 0; s < kSlotCount; ++s)
        if (control == slots[size_t(s)].menu) return s;
    return -1;
}

//==============================================================================
void EffectsRackPane::showKind(int s, int kind)
{
    Slot& slot = slots[size_t(s)];
    // A value out of range shows as an empty slot, which also keeps the per-kind arrays from being
    // indexed outside their bounds.
    if (kind < 0 || kind >= kEffectTypeCount) kind = 0;
    slot.kind = kind;
    slot.menu->showKind(kind);
    slot.menu->invalid();
    const int count = kind == 0 ? 0 : getEffectParamCount(kind);
    // A kind without parameters has no switch to show, while the grip below needs only a kind, so
    // such a slot can still be moved.
    slot.on->setVisible(count > 0);
    slot.on->setMouseEnabled(count > 0);
    slot.grip->setMouseEnabled(kind != 0);
    setPresetFolder(s, kind);
    // Layout and page are set before the next two calls, as buildKind reads the cells and
    // layOutSlot reads both.
    slot.layout = EffectKindLayout::of(kind);
    slot.page = 0;
    buildKind(s, kind);
    layOutSlot(s);
    invalid();
}

// Makes the controls and captions of kind in slot s the first time it is shown there. They stay in
// the pane afterwards, hidden while another kind is shown, so a return to the kind costs no
// rebuilding and the pointers stay valid. It works from slot.layout, which must already be that of
// kind.
void EffectsRackPane::buildKind(int s, int kind)
{
    Slot& slot = slots[size_t(s)];
    if (slot.built[size_t(kind)]) return;
    slot.built[size_t(kind)] = true;
    const int top = y0 + kControlTopY + kRowSpacing * s;
    for (const EffectKindLayout::Cell& cell : slot.layout.cells)
    {
        // A cell outside the parameter range has no id of its own and would index past the control
        // arrays.
        if (cell.parameter < 0 || cell.parameter >= kParamsPerSlot) continue;
        // A slot's ids start with the kind, then the switch, then the parameters: parameter 3 has
        // the kind's tag + 5.
        const int tag = kindTag(s) + 2 + cell.parameter;
        const EffectKindControls::Made made =
            EffectKindControls::make(cell, kind, this, tag, x0 + kColumnX + kColumnWidth * cell.column, top);
        // The strip is taken over before the test for a missing control, so it is released even
        // when no control came with it.
        if (made.ownedStrip != nullptr) drawnStrips.push_back(made.ownedStrip);
        CControl* control = made.control;
        if (control == nullptr) continue;
        control->setVisible(false);
        // A control that kept the parameter's tag stands for that parameter: it is registered and
        // starts from the engine's value, or from the kind's default without an engine. One with
        // another tag is only added to the pane.
        if (control->getTag() == tag)
        {
            addControlAndRegister(control);
            control->setValue(engine != nullptr ? engine->getParameter(tag - engineOffset)
                                                : getEffectParamDefault(kind, cell.parameter));
        }
        else
            addControl(control);
        slot.controls[size_t(kind)][size_t(cell.parameter)] = control;
    }
    // Each control that edits gets its name under it, as wide as its columns, narrowed to pass beside the
    // controls of its page that reach down beside it.
    for (const EffectKindLayout::Cell& cell : slot.layout.cells)
    {
        // Captions need a second pass, because narrowing one requires the areas of all the
        // controls, including those made after its own.
        if (cell.parameter < 0 || cell.parameter >= kParamsPerSlot) continue;
        CControl* control = slot.controls[size_t(kind)][size_t(cell.parameter)];
        // The mouse state still tells which controls can edit, because layOutSlot runs after this
        // and turns the mouse off for hidden ones. In the other order the controls of page 1 would
        // get no captions.
        if (control == nullptr || !control->getMouseEnabled() || EffectKindControls::isDisplayOnly(cell.controlKind))
            continue;
        const CRect& area = control->getViewSize();
        if (cell.column == 0)
        {
            // The header slider's name stands right of it, before the first column.
            const int left = int(area.right) + kCaptionGap;
            // The first column's left edge would be at 164 + 34 = 198 from the inner origin,
            // doubled here as the slider's limit: the name ends 6 pixels before it, at 192.
            const int right = x0 + kColumnX + kColumnWidth / 2 - kCaptionGap;
            if (GOTextDisplay* caption = makeCaption(kind, cell.parameter, (left + right) / 2,
                                                     int(area.getCenter().y) - kCaptionHeight / 2, right - left))
            {
                caption->setHoriAlign(kLeftText);
                caption->setVisible(false);
                addControl(caption);
                slot.captions[size_t(kind)][size_t(cell.parameter)] = caption;
            }
            continue;
        }
        const double centre = std::floor((area.left + area.right) / 2);
        // Half the widest caption: a cell one column wide gives (68 - 4) / 2 = 32, so 64 pixels in
        // all, and one two columns wide gives 66, so 132.
        const double full = (kColumnWidth * std::max(1, cell.width) - kCaptionMargin) / 2.0;
        double half = full, below = area.bottom;
        for (const EffectKindLayout::Cell& other : slot.layout.cells)
        {
            if (other.parameter < 0 || other.parameter >= kParamsPerSlot || other.parameter == cell.parameter) continue;
            // A negative page means that the cell shows on both pages, so it can be in the way on
            // either.
            const bool samePage = other.page < 0 || cell.page < 0 || other.page == cell.page;
            const CControl* beside = slot.controls[size_t(kind)][size_t(other.parameter)];
            if (!samePage || beside == nullptr || other.controlKind == EffectControlKind::kPlaceholder ||
                other.controlKind == EffectControlKind::kContinuation)
                continue;
            const CRect& b = beside->getViewSize();
            // Only a control that ends lower than this one and starts above the caption's lower
            // edge crosses the caption's line; the next test drops those too far to either side.
            if (b.bottom <= area.bottom || b.top >= area.bottom + kCaptionHeight) continue;
            if (b.left >= centre + full || b.right <= centre - full) continue;
            below = std::max(below, double(b.bottom));
            // The caption stays centred, so the nearer neighbour limits both halves: with the
            // centre at 300 and a neighbour starting at 320, half is 19 and the caption 38 wide. A
            // neighbour starting at the centre gives -1, a width that makeCaption refuses.
            if (b.left >= centre) half = std::min(half, b.left - centre - 1);
            else if (b.right <= centre) half = std::min(half, centre - b.right - 1);
        }
        // Too narrow there: at full width under the controls beside it and their names, while the row has room.
        const int rowBottom = y0 + kPictureY + kRowSpacing * (s + 1);
        GOTextDisplay* caption = makeCaption(kind, cell.parameter, int(centre), int(area.bottom), int(2 * half));
        // The second try leaves one line free for the neighbours' own names and takes the next,
        // hence the two heights. In row 0 the row ends at 165 from the inner origin, so the
        // neighbours must end at 141 or above.
        if (caption == nullptr && below + 2 * kCaptionHeight <= rowBottom)
            caption = makeCaption(kind, cell.parameter, int(centre), int(below) + kCaptionHeight, int(2 * full));
        if (caption != nullptr)
        {
            caption->setVisible(false);
            addControl(caption);
            slot.captions[size_t(kind)][size_t(cell.parameter)] = caption;
        }
    }
    // The new controls show the marks of the routings there are; the overlay stays above them.
    if (engine != nullptr) engine->reportModulationTargets(this);
    // Passing the present state changes no visibility; the call is made only to raise the overlay
    // above the views just added.
    if (overlay != nullptr) showOverlay(overlay->isVisible());
}

// Applies slot.kind, slot.layout and slot.page to what the row shows. It goes through every kind
// built so far, not just the current one, because controls of earlier kinds are still in the pane
// and have to be hidden.
void EffectsRackPane::layOutSlot(int s)
{
    Slot& slot = slots[size_t(s)];
    for (int k = 0; k < kEffectTypeCount; ++k)
    {
        if (!slot.built[size_t(k)]) continue;
        for (int n = 0; n < kParamsPerSlot; ++n)
        {
            CControl* control = slot.controls[size_t(k)][size_t(n)];
            if (control == nullptr) continue;
            // A kind other than the current one gets no cell, which makes shown false. The tests
            // below look into the cell only after shown or the null test has held.
            const EffectKindLayout::Cell* cell = k == slot.kind ? slot.layout.find(n) : nullptr;
            const bool shown = cell != nullptr && (cell->page < 0 || cell->page == slot.page) &&
                               cell->controlKind != 3 && cell->controlKind != 8;
            control->setVisible(shown);
            // Meters and placeholders only show; they take no mouse.
            control->setMouseEnabled(shown && !EffectKindControls::isDisplayOnly(cell->controlKind));
            if (GOTextDisplay* caption = slot.captions[size_t(k)][size_t(n)])
                caption->setVisible(shown && !EffectKindPictures::hasOwnPicture(k, slot.page));
        }
    }
    // An empty slot has no picture, so the canvas is hidden rather than left with the picture of
    // the kind before.
    CBitmap* picture = EffectKindPictures::pictureFor(slot.kind, slot.page);
    slot.picture->setBitmap(picture);
    slot.picture->setVisible(picture != nullptr);
    slot.flip->setVisible(slot.layout.flips);
    slot.flipName->setVisible(slot.layout.flips);
    slot.flip->setMouseEnabled(slot.layout.flips);
    // The button is set from the page, since showKind can go back to page 0 without a click on it.
    slot.flip->setValue(slot.page == 1 ? 1.0f : 0.0f);
    invalid();
}

int EffectsRackPane::getShownPage(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].page : 0;
}

GOOnOffButton* EffectsRackPane::getFlipButton(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].flip : nullptr;
}

// Sends a value up as if a control with this tag had changed. It calls the base version directly,
// so the slot tests in this class's valueChanged are not run. The carrier lives on the stack and
// is gone after the call.
void EffectsRackPane::sendUp(int tag, float value)
{
    SignalControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

// Sorts a change by the control it came from: flip buttons and preset arrows are dealt with first,
// then kind menus, and whatever is left goes to the base unchanged. A change from a kind menu is
// not forwarded itself; the kind, the switch and the parameters are sent instead.
void EffectsRackPane::valueChanged(CDrawContext* context, CControl* control)
{
    for (int f = 0; f < kSlotCount; ++f)
        if (control != nullptr && control == slots[size_t(f)].flip)
        {
            // The flip button only turns the slot's page; it edits no parameter.
            slots[size_t(f)].page = control->getValue() > 0.5f ? 1 : 0;
            layOutSlot(f);
            return;
        }
    for (int a = 0; a < kSlotCount; ++a)
        if (control != nullptr && (control == slots[size_t(a)].previous || control == slots[size_t(a)].next))
        {
            // The value above 0.5 is the press. The step is done before the change is forwarded,
            // so the parent hears of the arrow after the preset has been dealt with.
            if (control->getValue() > 0.5f) stepPreset(a, control, control == slots[size_t(a)].next);
            GOPane::valueChanged(context, control);
            return;
        }
    const int s = slotOfMenu(control);
    if (s < 0)
    {
        GOPane::valueChanged(context, control);
        return;
    }
    XjString text;
    // The kind is looked up from the entry's text, not from the menu's value, which counts entries
    // rather than kinds.
    slots[size_t(s)].menu->getCurrentText(text);
    const int kind = kindOfEntryText(text.getText());
    if (kind < 0) return; // an entry that names no kind changes nothing
    const int tag = kindTag(s);
    // Opened only once the choice is known to be a kind, so that other entries leave no step. It
    // stays in scope to the end of the method and so covers the routings, the defaults and the
    // default preset together.
    const LayerPageUndoStep step(undoPart(), "Effect Kind", engineOffset, tag, kKindUndoTag);
    // The unit that leaves takes its routings with it (inside the step: undo brings them back).
    if (SynthEngine* part = undoPart()) part->clearUnitModulation(tag - engineOffset);
    // Shown before the values are sent: the loop below needs the controls that this call builds,
    // and the engine should not receive parameters before their kind.
    showKind(s, kind);
    sendUp(tag, intToParam(kind));
    slots[size_t(s)].on->setValue(1.0f);
    slots[size_t(s)].on->invalid();
    sendUp(tag + 1, 1.0f);
    // The kind starts from its defaults; a default preset in the factory folder, where there is one, overrides them.
    for (int k = 0; k < getEffectParamCount(kind) && k < kParamsPerSlot; ++k)
    {
        const float value = getEffectParamDefault(kind, k);
        if (CControl* control = slots[size_t(s)].controls[size_t(kind)][size_t(k)]) control->setValue(value);
        sendUp(tag + 2 + k, value);
    }
    if (engine != nullptr && kind > 0)
    {
        // The preset changes values inside the engine, past the controls set above, so a refresh
        // is requested after it.
        engine->loadDefaultEffectPreset(kind, tag - engineOffset);
        requestRefresh();
    }
}

// Takes a value from outside. The base shows it on the registered control; after that only the
// rack's preset name and the kind ids need more work here.
void EffectsRackPane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    if (tag == firstId + kPresetNameOffset && engine != nullptr)
    {
        const char* name = engine->getStringParameter(tag - engineOffset);
        // An empty name leaves the text shown as it is.
        if (name != nullptr && name[0] != 0) showPresetName(name);
        return;
    }
    // Lets through only the first id of each slot: firstId, firstId + kIdsPerSlot and so on.
    // Switch and parameter ids leave a remainder and were already dealt with by the base.
    if (tag < firstId || tag >= firstId + kIdsPerSlot * kSlotCount || (tag - firstId) % kIdsPerSlot != 0) return;
    const int s = (tag - firstId) / kIdsPerSlot;
    const int kind = paramToInt(value);
    // A repeat of the same kind is ignored, which keeps the slot on the page the user turned to.
    if (kind != slots[size_t(s)].kind) showKind(s, kind);
}

//==============================================================================
GODraggableControl* EffectsRackPane::getGrip(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].grip : nullptr;
}

// Gives the part whose undo and routings the edits belong to. It is null for an engine that is no
// SynthEngine and for a pane with offset 0, as the racks of the effects page group are, so callers
// test it before touching routings.
SynthEngine* EffectsRackPane::undoPart() const
{
    auto* part = dynamic_cast<SynthEngine*>(engine);
    return part != nullptr && engineOffset > 0 ? part : nullptr;
}

void EffectsRackPane::showPresetName(const char* name)
{
    if (rackPresets == nullptr) return;
    rackPresets->setDisplayText(name);
    rackPresets->invalid();
}

// Loads a rack preset into the engine, then reads the values back to show them. The engine changes
// directly, not through sendUp.
void EffectsRackPane::loadPreset(const XjString& path, int)
{
    if (engine == nullptr) return;
    const int local = firstId - engineOffset;
    {
        const LayerPageUndoStep step(undoPart(), "Effects Rack Preset", engineOffset, firstId, kRackPresetUndoTag);
        // The step is opened before the load because the load already changes the rack. On failure
        // the method returns before the name or any control is touched.
        if (engine->loadEffectRackPresetFile(path.getText(), local, -1) == 0) return; // not a rack preset: ignored
        engine->setStringParameter(local + kPresetNameOffset, layerPresetName(path).c_str());
        // The rack's new units start without routings.
        if (SynthEngine* part = undoPart())
            for (int s = 0; s < kSlotCount; ++s) part->clearUnitModulation(kindTag(s) - engineOffset);
    }
    showPresetName(layerPresetName(path).c_str());
    // Ids go upwards, so a slot's kind comes before its parameters, and showKind has built the
    // controls by the time their values arrive. The name is left out, having been shown above.
    for (int id = firstId; id < firstId + kPresetNameOffset; ++id) setParameterValue(id, engine->getParameter(id - engineOffset));
    requestRefresh();
}

void EffectsRackPane::savePreset(const XjString& path, int)
{
    // The rack takes the preset's name only when the file was written; a failed save leaves the
    // old name in the engine and on show.
    if (engine == nullptr || engine->saveEffectRackPresetFile(path.getText(), firstId - engineOffset) == 0) return;
    engine->setStringParameter(firstId - engineOffset + kPresetNameOffset, layerPresetName(path).c_str());
    showPresetName(layerPresetName(path).c_str());
}

//==============================================================================
int EffectsRackPane::draggableControlEvent(bool released, GODraggableControl* control, int itemId, int, int y, CView*,
                                           int pressX, int pressY)
{
    if (!released || control == nullptr) return 0;
    // Only the margins at both ends of a row act as grips; the middle belongs to the row's controls.
    if (pressX > x0 + 49 + kGripMargin && pressX < x0 + 49 + kGripWidth - kGripMargin) return 0;
    const int source = std::clamp(itemId, 0, kSlotCount - 1);
    const int draggedTop = y0 + 78 + kRowSpacing * source + (y - pressY);
    // Adding 43, half a row, makes the dragged row's middle decide. Row 1 pulled down 43 pixels
    // gives (87 + 43 + 43) / 87, just under 2, and stays; at 44 it gives 2. Upwards, 43 also stays
    // and 44 reaches row 0.
    const double row = std::floor(double(draggedTop + 43 - (y0 + 78)) / kRowSpacing);
    // A drop above or below the rows is dropped rather than clamped; a drop on the same row is
    // turned away by exchangeSlots.
    if (row < 0 || row >= kSlotCount) return 0;
    exchangeSlots(source, int(row));
    return 0;
}

// Swaps kind, switch and parameters of two slots and returns whether it did. Without an engine,
// with equal slots or with one out of range it changes nothing.
bool EffectsRackPane::exchangeSlots(int a, int b)
{
    if (engine == nullptr || a == b || a < 0 || b < 0 || a >= kSlotCount || b >= kSlotCount) return false;
    const int tagA = kindTag(a), tagB = kindTag(b);
    // Both slots' values are read before either is written.
    std::array<float, kIdsPerSlot> valuesA{}, valuesB{};
    for (int i = 0; i < kIdsPerSlot; ++i)
    {
        valuesA[size_t(i)] = engine->getParameter(tagA + i - engineOffset);
        valuesB[size_t(i)] = engine->getParameter(tagB + i - engineOffset);
    }
    const LayerPageUndoStep step(undoPart(), "Move Effect", engineOffset, tagA, kMoveUndoTag);
    // Index 0 is the kind, so both slots have their new kinds and controls before any parameter
    // follows. For each id, sendUp tells the parent and setParameterValue updates this pane's own
    // display.
    for (int i = 0; i < kIdsPerSlot; ++i)
    {
        sendUp(tagA + i, valuesB[size_t(i)]);
        sendUp(tagB + i, valuesA[size_t(i)]);
        setParameterValue(tagA + i, valuesB[size_t(i)]);
        setParameterValue(tagB + i, valuesA[size_t(i)]);
        // With the kinds exchanged, the routings follow their units.
        if (SynthEngine* part = undoPart(); i == 0 && part != nullptr)
            part->exchangeUnitModulation(tagA - engineOffset, tagB - engineOffset);
    }
    return true;
}

//==============================================================================
void EffectsRackPane::updateMeters()
{
    if (rack == nullptr || getFrame() == nullptr || !isVisible()) return;
    for (int s = 0; s < kSlotCount; ++s)
    {
        const Slot& slot = slots[size_t(s)];
        if (slot.kind <= 0) continue;
        int layout[kEffectLayoutEntries] = {-1, -1, -1, 0, -1, -1, 0, 0, -1, -1, 0, -1, 0, 0, 0};
        getEffectLayout(slot.kind, layout);
        const float level = rack->getMeterLevel(s);
        const int scale = layout[10];
        // Entries 8 and 9 name meters that take the level in dB through the scale chosen by entry
        // 10: -3 dB on scale 0 gives 0.415. The meter in entry 4 takes the level as it is, held to
        // 0..1. A negative index means no such meter.
        const std::pair<int, bool> meters[] = {{layout[8], true}, {layout[9], true}, {layout[4], false}};
        for (const auto& [index, scaled] : meters)
        {
            if (index < 0 || index >= kParamsPerSlot) continue;
            CControl* control = slot.controls[size_t(slot.kind)][size_t(index)];
            if (control == nullptr) continue;
            const float value = scaled ? EffectMeterScales::positionOf(scale, level) : std::clamp(level, 0.0f, 1.0f);
            // Changes under 0.0001 are skipped, so a meter at rest is not redrawn at each call.
            if (std::fabs(control->getValue() - value) < 1.0e-4f) continue;
            control->setValue(value);
            control->invalid();
        }
    }
}

void EffectsRackPane::showOverlay(bool on)
{
    if (overlay == nullptr) return;
    // Views added since (a kind's controls built later) would lie above it: it goes back on top.
    const std::vector<CView*>& children = getChildren();
    if (!children.empty() && children.back() != overlay)
    {
        removeView(overlay, false);
        addView(overlay);
    }
    // This return must follow the raising above, because buildKind calls with the state unchanged
    // just to bring the overlay back on top.
    if (overlay->isVisible() == on) return;
    overlay->setVisible(on);
    // The overlay takes the mouse only while it is visible; otherwise it would catch the clicks
    // meant for the rows under it.
    overlay->setMouseEnabled(on);
    overlay->invalid();
}

// Tells the parent when a kind menu opens (phase 0) or closes (another phase). Clicks on other
// controls are ignored.
void EffectsRackPane::mouseClicked(CControl* control, int, int phase, const CPoint&)
{
    if (slotOfMenu(control) < 0) return;
    SignalControl signal(phase == 0 ? kSignalTagMenuOpened : kSignalTagMenuClosed);
    GOPane::valueChanged(nullptr, &signal);
}

void EffectsRackPane::modulationTargetsChanged(int a, int b)
{
    // The engine counts ids from its own start, so the offset is added: with an offset of 1000, 5
    // becomes 1005. A negative id means none and stays -1, as adding the offset would turn it into
    // a real id.
    setModulationIndicator(a >= 0 ? a + engineOffset : -1, b >= 0 ? b + engineOffset : -1);
}

//==============================================================================
PresetMenuForFactoryAndUserFolders* EffectsRackPane::getSlotPresetMenu(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].presets : nullptr;
}

// Points the slot's preset menu at the folder named after the kind, or at no folder for an empty
// slot. With rebuildNow false the shown preset name is cleared, as it belonged to the kind before;
// with true it stays, because the caller is stepping within the same kind.
void EffectsRackPane::setPresetFolder(int s, int kind, bool rebuildNow)
{
    Slot& slot = slots[size_t(s)];
    if (slot.presets == nullptr) return;
    XjString folder;
    if (kind > 0 && kind < kEffectTypeCount)
    {
        folder = effectPresetsFolder;
        appendPathComponent(folder, getEffectTypeDisplayName(kind));
    }
    slot.presets->setPresetFolder(folder.getText() != nullptr ? folder.getText() : "", rebuildNow);
    if (!rebuildNow) slot.presets->setDisplayText("");
    slot.presets->invalid();
}

void EffectsRackPane::stepPreset(int s, CControl* arrow, bool next)
{
    Slot& slot = slots[size_t(s)];
    if (slot.presets == nullptr) return;
    // Stepping needs the list of presets, so the menu is told to build it now rather than later.
    setPresetFolder(s, slot.kind, true);
    // Set before the step because the load happens during it: loadSlotPreset picks the arrow up
    // and names it to the parent.
    slot.pendingArrow = arrow;
    if (next)
        slot.presets->selectNextPreset();
    else
        slot.presets->selectPreviousPreset();
    // A step that found no preset loads nothing; the next load from the menu is the menu's own.
    slot.pendingArrow = nullptr;
}

// Also null in a pane without an engine, which has no arrows.
GOKickButton* EffectsRackPane::getPresetArrow(int s, bool next) const
{
    if (s < 0 || s >= kSlotCount) return nullptr;
    return next ? slots[size_t(s)].next : slots[size_t(s)].previous;
}

// Loads a preset into one slot, whether picked in the menu or reached by an arrow, then shows the
// engine's new values and tells the parent the preset's name.
void EffectsRackPane::loadSlotPreset(int s, const XjString& path)
{
    if (engine == nullptr || s < 0 || s >= kSlotCount) return;
    const int tag = kindTag(s);
    CControl* arrow = slots[size_t(s)].pendingArrow;
    // Cleared before the load can fail, so that a later load from the menu is not reported as this
    // arrow's.
    slots[size_t(s)].pendingArrow = nullptr;
    {
        const LayerPageUndoStep step(undoPart(), "Effect Preset", engineOffset, tag, kSlotPresetUndoTag);
        if (engine->loadEffectPresetFile(path.getText(), tag - engineOffset, 0, 0) == 0) return;
    }
    // The kind is read back first, so a preset that changes it gets its controls built before the
    // parameter values arrive. showKind clears the preset name on the way, which is why the name
    // is set only after this loop.
    for (int i = 0; i < kIdsPerSlot; ++i) setParameterValue(tag + i, engine->getParameter(tag + i - engineOffset));
    if (slots[size_t(s)].presets != nullptr)
    {
        slots[size_t(s)].presets->setDisplayText(layerPresetName(path).c_str());
        slots[size_t(s)].presets->invalid();
    }
    requestRefresh();
    // The arrow is null when the preset was chosen in the menu itself.
    notifyParent(arrow, layerPresetName(path).c_str());
}

void EffectsRackPane::saveSlotPreset(int s, const XjString& path)
{
    if (engine == nullptr || s < 0 || s >= kSlotCount) return;
    // A failed save leaves the name shown as it was.
    if (engine->saveEffectPresetFile(path.getText(), kindTag(s) - engineOffset) == 0) return;
    if (slots[size_t(s)].presets != nullptr) slots[size_t(s)].presets->setDisplayText(layerPresetName(path).c_str());
}
