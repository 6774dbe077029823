/*
 * Shows a rack of effect slots, each with a kind menu, an on switch and parameter sliders, and
 * keeps them in step with the parameters. A slot's ids run in a block: the kind first, then the
 * switch, then the sliders. A choice in a menu enters through valueChanged, which redraws the slot
 * and sends the kind, the switch and the defaults up to the parent. Values from outside enter
 * through setParameterValue, which only updates the display. Both paths meet in showKind, which
 * decides what is visible.
 */
#include "gui/panes/EffectsRackPane.h"

#include "gui/panes/ButtonStrip.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GOHierMenu.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOSlider.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/SignalControl.h"
#include "platform/gui/CBitmap.h"

namespace
{
/** The kind menu: submenu titles and their kinds in menu order, -1 a separator. */
struct KindGroup
{
    const char* title;
    std::initializer_list<int> kinds;
};
// The numbers are kinds in the effect type registry. A kind left out here can't be picked, though
// showKind can still display it by name. Reordering changes only the menu, since choices are
// resolved by text.
const KindGroup kKindGroups[] = {
    {"Dynamics", {1, 2, 4, 3, 40, 39, 5}},
    {"EQ", {41, 7, 8, 9, 10, 11, 12}},
    {"Filter", {50, 15, 14, 16, -1, 13, 45}},
    {"Distortion", {34, 36, 17, 51, 35}},
    {"Amplifier", {56, 59, 54, 57, 58, 55, 47, 18, 52}},
    {"Modulation", {38, 19, 37, -1, 44, 20, 21, 22, -1, 42, 23, 24, -1, 43, 48}},
    {"Creative", {53, 49}},
    {"Delay", {25, 26, 27, 28, 30, 29}},
    {"Reverb", {32, 33, 31}},
    {"Utility", {6}},
    {"Ostrand", {91, 92, 89, 90, 87, 88, 93, 94, 95, 96}},
};

/** Geometry within a rack, from its origin. */
constexpr int kOnX = 83, kMenuX = 115, kMenuDy = -20;
constexpr int kSliderX = 300, kSliderColumns = 5, kSliderColumnSpacing = 100, kSliderRowSpacing = 22,
              kSliderDy = -22, kSliderLength = 68;

} // namespace

//==============================================================================
EffectsRackPane::EffectsRackPane(int x, int y, GOControlListener* parent, int first, XjEngine* rackEngine,
                                 int offset, EffRack* rackObject, const char* title)
    : GOPane(parent, offset), firstId(first), engine(rackEngine), engineOffset(offset), rack(rackObject)
{
    onOffStrip = makeStrip(16, 12, 2, 1, nullptr);
    titleDisplay = new GOTextDisplay(x + 6, y + 20, 120, 18, nullptr, -1, 1, 0);
    titleDisplay->setBackColor(CColor(24, 26, 30, 255));
    titleDisplay->setFontColor(CColor(220, 220, 220, 255));
    titleDisplay->setText(title != nullptr ? title : "");
    titleDisplay->setMouseEnabled(false);
    addControl(titleDisplay);

    // All controls of a slot must exist before showKind is called at the end of the pass, as it
    // uses the menu, the switch and each slider without a null check.
    for (int s = 0; s < kSlotCount; ++s)
    {
        Slot& slot = slots[size_t(s)];
        const int yR = y + kFirstRowY + kRowSpacing * s;
        const int tag = kindTag(s);
        // The kind's value reaches the pane through a hidden carrier: the menu itself shows entries, not values.
        slot.kindCarrier = new GOOnOffButton(-1000, -1000, this, tag, nullptr, false);
        slot.kindCarrier->setVisible(false);
        slot.kindCarrier->setMouseEnabled(false);
        addControlAndRegister(slot.kindCarrier);

        slot.on = new GOOnOffButton(x + kOnX, yR, this, tag + 1, onOffStrip, false);
        addControlAndRegister(slot.on);

        // The menu shares the carrier's tag but is added without registering, so that parameter
        // values go to the carrier and not to the menu.
        slot.menu = new GOHierMenu(x + kMenuX, yR + kMenuDy, this, tag, false, 0);
        fillKindMenu(*slot.menu);
        addControl(slot.menu);

        for (int k = 0; k < kParamsPerSlot; ++k)
        {
            // Sliders fill rows of five. Slider 7 falls in column 2 of row 1: 300 + 200 = 500
            // pixels right of the origin and -22 + 22 = 0 from the slot's row.
            const int sx = x + kSliderX + kSliderColumnSpacing * (k % kSliderColumns);
            const int sy = yR + kSliderDy + kSliderRowSpacing * (k / kSliderColumns);
            auto* slider = new GOHorizSlider(sx, sy, this, tag + 2 + k, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                             GOHorizSlider::kSmallTrack, 0, 0, 0, kSliderLength, nullptr, nullptr,
                                             nullptr, nullptr, false, nullptr, nullptr, false);
            addControlAndRegister(slider);
            slot.sliders[size_t(k)] = slider;
        }
        showKind(s, 0);
    }
}

EffectsRackPane::~EffectsRackPane()
{
    // The switches draw from the strip, so they are deleted before the pane gives up its hold on
    // it.
    deleteControls();
    if (onOffStrip != nullptr) onOffStrip->forget();
}

//==============================================================================
void EffectsRackPane::fillKindMenu(GOHierMenu& menu)
{
    // Kind 0 stands at the top level, outside the submenus, so a slot can be emptied with one
    // choice.
    menu.addEntry(getEffectTypeMenuName(0));
    for (const KindGroup& group : kKindGroups)
    {
        GOHierMenu* sub = menu.addSubMenu(group.title);
        for (int kind : group.kinds) sub->addEntry(kind < 0 ? "-" : getEffectTypeMenuName(kind));
    }
}

int EffectsRackPane::kindOfEntryText(const char* text)
{
    // Null or empty text gives -1, which the caller takes as no choice; other text is looked up by
    // name in the registry.
    if (text == nullptr || text[0] == 0) return -1;
    return findEffectTypeByName(text, true);
}

// A slot out of range reads as kind 0; the getters below answer null for a bad index, so their
// callers must check.
int EffectsRackPane::getShownKind(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].kind : 0;
}
GOHierMenu* EffectsRackPane::getKindMenu(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].menu : nullptr;
}
GOOnOffButton* EffectsRackPane::getOnButton(int s) const
{
    return s >= 0 && s < kSlotCount ? slots[size_t(s)].on : nullptr;
}
GOHorizSlider* EffectsRackPane::getParameterSlider(int s, int k) const
{
    return s >= 0 && s < kSlotCount && k >= 0 && k < kParamsPerSlot ? slots[size_t(s)].sliders[size_t(k)] : nullptr;
}

// Compares pointers, not tags, because the hidden carrier has the same tag as the menu.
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
    // An unknown kind is shown as 0, which keeps the registry lookups below in range whatever
    // value a parameter brings.
    if (kind < 0 || kind >= kEffectTypeCount) kind = 0;
    slot.kind = kind;
    // When the menu has no entry for the kind, its display name is set as plain text instead, so
    // the slot still shows what it holds.
    if (!slot.menu->selectLeafByText(getEffectTypeMenuName(kind))) slot.menu->setDisplayText(getEffectTypeDisplayName(kind));
    slot.menu->invalid();
    // Kind 0 counts as having no parameters, which hides the switch and all sliders. A kind with 3
    // parameters shows sliders 0 to 2 and makes the rest deaf to the mouse.
    const int count = kind == 0 ? 0 : getEffectParamCount(kind);
    slot.on->setVisible(count > 0);
    slot.on->setMouseEnabled(count > 0);
    for (int k = 0; k < kParamsPerSlot; ++k)
    {
        const bool shown = k < count;
        slot.sliders[size_t(k)]->setVisible(shown);
        slot.sliders[size_t(k)]->setMouseEnabled(shown);
    }
    invalid();
}

void EffectsRackPane::sendUp(int tag, float value)
{
    // A temporary control carries the tag and value, so a change can be reported without a widget
    // of its own. The base class version is called directly, as this is no menu choice to be
    // interpreted again.
    SignalControl change(tag, value);
    GOPane::valueChanged(nullptr, &change);
}

void EffectsRackPane::valueChanged(CDrawContext* context, CControl* control)
{
    const int s = slotOfMenu(control);
    // Switches and sliders need no translation and go straight up; only a menu choice must be
    // turned from text into a kind.
    if (s < 0)
    {
        GOPane::valueChanged(context, control);
        return;
    }
    XjString text;
    slots[size_t(s)].menu->getCurrentText(text);
    const int kind = kindOfEntryText(text.getText());
    if (kind < 0) return; // an entry that names no kind changes nothing
    const int tag = kindTag(s);
    // The slot takes the new kind before it is sent, so if the value comes back through
    // setParameterValue it already matches and nothing is rebuilt.
    showKind(s, kind);
    sendUp(tag, intToParam(kind));
    // Setting the button changes only the display here; the parent learns of it through the
    // separate sendUp.
    slots[size_t(s)].on->setValue(1.0f);
    slots[size_t(s)].on->invalid();
    sendUp(tag + 1, 1.0f);
    // The kind starts from its defaults; a default preset in the factory folder, where there is one, overrides them.
    for (int k = 0; k < getEffectParamCount(kind) && k < kParamsPerSlot; ++k)
    {
        const float value = getEffectParamDefault(kind, k);
        slots[size_t(s)].sliders[size_t(k)]->setValue(value);
        sendUp(tag + 2 + k, value);
    }
    // Must follow the defaults, which would otherwise overwrite the preset's values. The engine
    // takes the slot's id without the pane's offset: tag 1050 with offset 1000 becomes 50. The
    // refresh is needed because the preset changes values without passing through the sliders.
    if (engine != nullptr && kind > 0)
    {
        engine->loadDefaultEffectPreset(kind, tag - engineOffset);
        requestRefresh();
    }
}

void EffectsRackPane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    // Only a slot's first id holds a kind. firstId + 2 * kIdsPerSlot selects slot 2, while the id
    // after it is that slot's switch, already handled by the base class. The range test comes
    // first, so the slot index below is always valid.
    if (tag < firstId || tag >= firstId + kIdsPerSlot * kSlotCount || (tag - firstId) % kIdsPerSlot != 0) return;
    const int s = (tag - firstId) / kIdsPerSlot;
    const int kind = paramToInt(value);
    // An unchanged kind skips the rebuild. Nothing is sent up from here, so loading a patch does
    // not reset the parameters to the kind's defaults.
    if (kind != slots[size_t(s)].kind) showKind(s, kind);
}
