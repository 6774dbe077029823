#pragma once

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/XjEngineListeners.h"
#include "gui/panes/effects/EffectKindLayout.h"
#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <array>
#include <vector>

class CBitmap;
class EffRack;
class GOCanvas;
class GOHierMenu;
class GOKickButton;
class PresetMenuForFactoryAndUserFolders;
class GOOnOffButton;
class GOTextDisplay;
class XjEngine;

/**
    The editor of one effect rack: four unit slots in rows, each with its kind
    menu, its on/off button and the controls of the chosen kind's parameters.
    Every control carries the flat id it edits as its tag; a change goes up the
    pane chain to the editor, which sets the engine parameter.

    Slot s owns the 17 ids from the first id + 17 s: the kind, "active", then the
    kind's parameters P0 to P14. Choosing a kind sets the kind, switches the slot
    on and gives its parameters the kind's defaults, then asks the engine for the
    kind's default preset.

    Each slot also has previous and next arrows that step through its kind's effect presets; the name
    of a preset loaded goes up the chain as a value hint of the arrow that loaded it (none from the menu).
    Opening and closing a kind menu sends the signals -9 and -8 up the chain. Controls of unit parameters
    that a modulation routing targets carry the modulation mark. A part's racks have an overlay that covers
    the rows (and takes their clicks) while the part bypasses its effects.

    A row dragged by the grip margins at either end onto another row exchanges the two
    slots (kinds, switches and parameters). Above the slots a preset menu loads and saves
    whole racks ("fxr_dvq" files in the "Racks" folder of the factory effect presets), and each
    slot has a menu of its kind's effect presets ("fxp_dvq" files in the folder named after the
    kind). A kind's parameters stand in columns on one page, or two with a flip button when they
    do not fit. For a part's racks each such edit is one undo step of that part; the master
    engine's racks record none.
    Meter parameters of a kind show the level its unit reports (updateMeters, on idle).

    User-interface thread only. The pane owns its controls.
*/
class EffectsRackPane : public GOPane,
                        public GOMouseClickCallback,
                        public PresetMenuCallbackHandler,
                        public DraggableControlCallbackHandler,
                        public XjEngineParamListener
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
    /** Only a press this close to either end of a row starts a slot drag. */
    static constexpr int kGripMargin = 30;
    /** The rack preset name's id, after the four slots. */
    static constexpr int kPresetNameOffset = kSlotCount * kIdsPerSlot;

    /**
        (x, y): origin; parent: the owning pane (and listener); firstId: the flat id of slot 0's kind;
        engine: the rack's engine (part or master; not owned, may be null in tests); engineOffset: flat id
        minus engine-local id (the part's base, 0 for the master engine); rack: the engine's rack (not owned,
        may be null: then the engine's rack at firstId is used); title: shown above the slots. With an engine
        the pane has a rack preset menu over the engine's factory effect presets. overlayTag: the flat id of
        the part's "bypass all effects" parameter, which the bypass overlay carries; -1 for no overlay.
        masterVariant: the rack preset menu in its master look (wider, at the bottom right, centred grey text).
    */
    EffectsRackPane(int x, int y, GOControlListener* parent, int firstId, XjEngine* engine, int engineOffset,
                    EffRack* rack, const char* title, int overlayTag = -1, bool masterVariant = false);
    ~EffectsRackPane() override;

    /** A kind chosen in a slot's menu becomes the slot's kind; other changes go up the chain. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Engine values: a slot's kind shows that kind's menu entry and sliders. */
    void setParameterValue(int tag, float value) override;

    /** Rack presets: reads the file into the rack (one undo step for a part) and shows its name. */
    void loadPreset(const XjString& path, int context) override;
    /** Writes the rack into the file and shows its name. */
    void savePreset(const XjString& path, int context) override;
    /** Effect presets of slot s: reads the file into the slot (one undo step for a part's rack). */
    void loadSlotPreset(int slot, const XjString& path);
    /** Writes slot s's unit into the file. */
    void saveSlotPreset(int slot, const XjString& path);
    /** The effect preset menu of slot s (null without an engine or out of range). */
    PresetMenuForFactoryAndUserFolders* getSlotPresetMenu(int slot) const;
    /** Slot s's arrow to its previous (or next) effect preset; null without an engine or out of range. */
    GOKickButton* getPresetArrow(int slot, bool next) const;
    /** The end of a grip's drag: a drop onto another row exchanges the two slots. */
    int draggableControlEvent(bool released, GODraggableControl* control, int itemId, int x, int y,
                              CView* viewUnderPointer, int pressX, int pressY) override;

    /**
        Exchanges slots a and b: the kinds first, then the switches and P0 to P14, each set through the
        chain with the engine's present values; a part's routings to the units' parameters follow the
        units. One undo step "Move Effect" for a part's rack. False (and
        nothing changes) for rows out of range, equal rows or a pane without engine.
    */
    bool exchangeSlots(int a, int b);
    /** Shows the meter levels of the slots' units on their kinds' meter parameters; only while shown. */
    void updateMeters();
    /**
        Shows the bypass overlay over every other view of the pane, taking the rows' clicks, or hides it
        (the part editor's idle, while its part bypasses active units). Nothing without an overlay.
    */
    void showOverlay(bool on);
    /** The bypass overlay; null when the pane has none. */
    GOCanvas* getOverlay() const { return overlay; }

    /** A kind menu opens (phase 0: signal -9 up the chain) or has closed (signal -8). */
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;
    /** Engine-local id a became a modulation target, b stopped being one (-1: none): their controls' marks. */
    void modulationTargetsChanged(int a, int b) override;
    void parameterChanged(int, float, XjEngine*, int) override {}

    int getFirstId() const { return firstId; }
    PresetMenuForFactoryAndUserFolders* getRackPresetMenu() const { return rackPresets; }
    /** The drag grip of slot s (null out of range). */
    GODraggableControl* getGrip(int slot) const;
    EffRack* getRack() const { return rack; }
    /** The kind shown in slot s (0 when none or out of range). */
    int getShownKind(int slot) const;
    /** The kind menu of slot s (null out of range); it makes its entries when they are first read. */
    EffectKindMenu* getKindMenu(int slot) const;
    GOOnOffButton* getOnButton(int slot) const;
    /** The page (0 or 1) slot s shows of its kind. */
    int getShownPage(int slot) const;
    /** The page flip button of slot s (shown only for kinds with two pages); null out of range. */
    GOOnOffButton* getFlipButton(int slot) const;
    /** The control of parameter k (0..14) of the kind slot s shows; null out of range or when it has none. */
    CControl* getParameterControl(int slot, int k) const;
    /** The caption naming parameter k (0..14) of the kind slot s shows; null out of range or when it has none. */
    GOTextDisplay* getParameterCaption(int slot, int k) const;
    /** The picture behind slot s's page (the archive's or a drawn one; hidden for an empty slot); null out of range. */
    GOCanvas* getPagePicture(int slot) const;

    /** The kind of a menu entry text; -1 when it names none. */
    static int kindOfEntryText(const char* text);

private:
    /** Passes a slot's preset menu's loads and saves to the pane. */
    struct SlotPresets : PresetMenuCallbackHandler
    {
        EffectsRackPane* pane = nullptr;
        int slot = 0;
        void loadPreset(const XjString& path, int) override { pane->loadSlotPreset(slot, path); }
        void savePreset(const XjString& path, int) override { pane->saveSlotPreset(slot, path); }
    };

    struct Slot
    {
        SlotPresets handler;
        PresetMenuForFactoryAndUserFolders* presets = nullptr;
        GOKickButton* previous = nullptr;
        GOKickButton* next = nullptr;
        /** The arrow whose step is loading a preset; null for a preset chosen in the menu. */
        CControl* pendingArrow = nullptr;
        EffectKindMenu* menu = nullptr;
        GOOnOffButton* on = nullptr;
        GOOnOffButton* kindCarrier = nullptr;
        GODraggableControl* grip = nullptr;
        /** Flips a kind that has two pages between them. */
        GOOnOffButton* flip = nullptr;
        GOTextDisplay* flipName = nullptr;
        EffectKindLayout layout;
        int page = 0;
        /** The controls of each kind's parameters, built when the kind is first shown in the slot. */
        std::array<std::array<CControl*, kParamsPerSlot>, kEffectTypeCount> controls{};
        /** The unit's name of each control that edits, under it; shown where the page's picture names none. */
        std::array<std::array<GOTextDisplay*, kParamsPerSlot>, kEffectTypeCount> captions{};
        std::array<bool, kEffectTypeCount> built{};
        /** The kind's page picture behind the row. */
        GOCanvas* picture = nullptr;
        int kind = 0;
    };

    /** Shows kind k in slot s: its menu entry and its parameters' controls laid out on page 0. */
    void showKind(int slot, int kind);
    /** Builds the controls of kind's parameters in slot s once, each showing the engine's value. */
    void buildKind(int slot, int kind);
    /** Shows the controls of slot s's kind on the page it shows and hides every other kind's. */
    void layOutSlot(int slot);
    /** A caption of parameter n of kind, width wide, centred on centre from top; null when the unit names none
        or its name does not fit. */
    GOTextDisplay* makeCaption(int kind, int n, int centre, int top, int width);
    /** The name of a row's control, in the captions' colour, aligned within width from (left, top). */
    static GOTextDisplay* makeRowName(int left, int top, int width, const char* text, CHoriTxtAlign align);
    /** Sets a parameter through the chain, as a control change would. */
    void sendUp(int tag, float value);
    int slotOfMenu(const CControl* control) const;
    int kindTag(int slot) const { return firstId + kIdsPerSlot * slot; }
    /** The part engine of this rack (its undo history records the edits, its routings reach the units);
        null for the master engine. */
    class SynthEngine* undoPart() const;
    /** Points slot s's preset menu at kind's folder of effect presets (none for no effect); rebuildNow
        reads the folder at once (an arrow's step), keeping the preset it shows. */
    void setPresetFolder(int slot, int kind, bool rebuildNow = false);
    /** An arrow of slot s: steps its preset menu back or forth, loading the preset it lands on. */
    void stepPreset(int slot, CControl* arrow, bool next);
    /** Shows the rack preset name the engine keeps for the rack. */
    void showPresetName(const char* name);

    int firstId;
    XjEngine* engine;
    int engineOffset;
    EffRack* rack;
    std::array<Slot, kSlotCount> slots{};
    GOTextDisplay* titleDisplay = nullptr;
    PresetMenuForFactoryAndUserFolders* rackPresets = nullptr;
    /** The factory folder of effect presets (one folder per kind inside). */
    XjString effectPresetsFolder;
    /** Top left of the slot rows' inner area: construction position + (6, 20). */
    int x0 = 0, y0 = 0;
    CBitmap* onOffStrip = nullptr;
    GOCanvas* overlay = nullptr;
    /** Drawn stand-ins for control images the archive lacks; released with the pane. */
    std::vector<CBitmap*> drawnStrips;
};
