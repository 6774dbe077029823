#pragma once

#include "gui/toolkit/GOPane.h"

#include <array>

class CBitmap;
class EffRack;
class GOHierMenu;
class GOHorizSlider;
class GOOnOffButton;
class GOTextDisplay;
class XjEngine;

/**
    The editor of one effect rack: four unit slots in rows, each with its kind
    menu, its on/off button and the sliders of the chosen kind's parameters.
    Every control carries the flat id it edits as its tag; a change goes up the
    pane chain to the editor, which sets the engine parameter.

    Slot s owns the 17 ids from the first id + 17 s: the kind, "active", then the
    kind's parameters P0 to P14. Choosing a kind sets the kind, switches the slot
    on and gives its parameters the kind's defaults, then asks the engine for the
    kind's default preset.

    User-interface thread only. The pane owns its controls.
*/
class EffectsRackPane : public GOPane
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr int kIdsPerSlot = 17;
    static constexpr int kParamsPerSlot = 15;
    /** Ids of a rack: four slots and the rack preset name. */
    static constexpr int kRackIds = kSlotCount * kIdsPerSlot + 1;
    /** Rows are this far apart; the first reference line lies kFirstRowY below the origin. */
    static constexpr int kRowSpacing = 87;
    static constexpr int kFirstRowY = 126;

    /**
        (x, y): origin; parent: the owning pane (and listener); firstId: the flat id of slot 0's kind;
        engine: the rack's engine (part or master; not owned, may be null in tests); engineOffset: flat id
        minus engine-local id (the part's base, 0 for the master engine); rack: the engine's rack (not owned,
        may be null); title: shown above the slots.
    */
    EffectsRackPane(int x, int y, GOControlListener* parent, int firstId, XjEngine* engine, int engineOffset,
                    EffRack* rack, const char* title);
    ~EffectsRackPane() override;

    /** A kind chosen in a slot's menu becomes the slot's kind; other changes go up the chain. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Engine values: a slot's kind shows that kind's menu entry and sliders. */
    void setParameterValue(int tag, float value) override;

    int getFirstId() const { return firstId; }
    EffRack* getRack() const { return rack; }
    /** The kind shown in slot s (0 when none or out of range). */
    int getShownKind(int slot) const;
    GOHierMenu* getKindMenu(int slot) const;
    GOOnOffButton* getOnButton(int slot) const;
    /** The slider of parameter k (0..14) of slot s; null out of range. */
    GOHorizSlider* getParameterSlider(int slot, int k) const;

    /** Fills menu with the kinds a user can pick, grouped in submenus, "No Effect" first. */
    static void fillKindMenu(GOHierMenu& menu);
    /** The kind of a menu entry text; -1 when it names none. */
    static int kindOfEntryText(const char* text);

private:
    struct Slot
    {
        GOHierMenu* menu = nullptr;
        GOOnOffButton* on = nullptr;
        GOOnOffButton* kindCarrier = nullptr;
        std::array<GOHorizSlider*, kParamsPerSlot> sliders{};
        int kind = 0;
    };

    /** Shows kind k in slot s: its menu entry and as many sliders as it has parameters. */
    void showKind(int slot, int kind);
    /** Sets a parameter through the chain, as a control change would. */
    void sendUp(int tag, float value);
    int slotOfMenu(const CControl* control) const;
    int kindTag(int slot) const { return firstId + kIdsPerSlot * slot; }

    int firstId;
    XjEngine* engine;
    int engineOffset;
    EffRack* rack;
    std::array<Slot, kSlotCount> slots{};
    GOTextDisplay* titleDisplay = nullptr;
    CBitmap* onOffStrip = nullptr;
};
