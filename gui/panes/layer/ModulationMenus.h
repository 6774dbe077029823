#pragma once

#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/menus/GOMappedPopupMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CColor.h"

#include <string>
#include <utility>
#include <vector>

class GOHorizSlider;
class ModMatrix;
class SignalControl;
class SynthEngine;
class XjEngine;

/** The part-local first id of routing slot k and the offsets of its seven parameters. */
namespace RoutingIds
{
constexpr int kFirst = 1695;
constexpr int kSize = 7;
constexpr int kSlotCount = 48;
enum Offset
{
    kSource = 0,
    kTarget = 1,
    kInvert = 2,
    kDepth = 3,
    kMute = 4,
    kSmooth = 5,
    kAllLayers = 6
};
constexpr int base(int slot)
{
    return kFirst + kSize * (slot < 0 ? 0 : (slot > kSlotCount - 1 ? kSlotCount - 1 : slot));
}
/** The slot of a part-local routing id, held to 0..47. */
constexpr int slotOf(int localId)
{
    const int s = localId < kFirst ? 0 : (localId - kFirst) / kSize;
    return s > kSlotCount - 1 ? kSlotCount - 1 : s;
}
} // namespace RoutingIds

/** On/off test of the modulation pages: above 0.01. */
inline bool routingSwitchOn(float value)
{
    return value > 0.01f;
}

/**
    Registers on pane two invisible controls at the part's first and last flat ids, so that the pane's tag
    range spans the part: its controls follow whatever target they are bound to. They are the pane's controls.
*/
void addPartRangeMarkers(GOPane& pane, int partBase, CControl* markers[2]);

/** A slider of the modulation pages: the large handle and track, or the small ones, of the given travel. */
GOHorizSlider* makeModulationSlider(int x, int y, GOControlListener* owner, int tag, int travel, bool large);
/** Gives slider, bound to the target of routing slot, the slot's live modulation range around its value. */
void showRoutingRange(GOHorizSlider& slider, const ModMatrix& matrix, int slot);

/**
    The source menu of a routing: "OFF" (key 0) and the part's sources by display name, each
    keyed by its 1-based source number, so that the menu's value is the routing's "MSrc" value.
    A value without entry shows the menu's label ("Other layer").

    The entries are made when the menu is first drawn, pops up, is stepped or is asked for its
    entries, not when it is given its sources: the layer pages hold many of these menus and
    most of them are never shown. Until then the titles of keys are worked out one at a time.
*/
class ModulationSourceMenu : public GOMappedPopupMenu
{
public:
    /** At (x, y), width x 21, in layer's view of the sources. */
    ModulationSourceMenu(int x, int y, CControlListener* listener, int32_t tag, int width, int layer);

    /** Gives the menu the matrix's sources as layer sees them, "OFF" first when withOff; the entries follow. */
    void fillSources(const ModMatrix& matrix, int layer, bool withOff);
    /** Makes the entries given by fillSources if they are not there yet. */
    void makeEntries();
    /** Whether entries given by fillSources still wait to be made. */
    bool hasEntriesToMake() const { return source != nullptr; }
    /** Writes the source key of the current entry (own layer letter) or "OFF"; answers kLearnedByText. */
    int getLearnChoiceCount(char* textOut) override;

    // What reads or changes the entries themselves makes them first; titles of keys do not need them.
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    void step(bool forward) override;
    void setValue(float value) override;
    void setCurrentIndex(int key, int flag) override;
    int getEntryCount() const override;
    bool getEntryText(int index, XjString& out, bool countSeparators) const override;
    int getSelectedIndex() const override;
    void getCurrentText(XjString& out) const override;
    bool getEntryTitle(int key, char* buffer) const override;

    int getLayer() const { return layer; }

    /** Whether the extended sources are listed; the most recently built matrix page sets it. */
    static bool extendedSet();
    static void setExtendedSet(bool on);

private:
    /** Whether source i of the matrix has an entry (as layer sees the sources). */
    bool lists(int i) const;
    /** The key of the first entry the made menu would have; 0 when it would have none. */
    int firstKey() const;
    /** Whether the made menu would have an entry with key. */
    bool hasKey(int key) const { return (key == 0 && withOff) || lists(key - 1); }

    int layer;
    /** While the entries wait to be made: the matrix, whether "OFF" comes first, and the set listed. */
    const ModMatrix* source = nullptr;
    bool withOff = false;
    bool extended = true;
    /** The last key chosen while the entries wait that has an entry: its entry becomes the current one. */
    int lastListedKey = kNoKey;
};

class ModTargetMenuPane;

/** The hierarchical target menu of one target pane. */
class ModTargetHierMenu : public GOHierMenu
{
public:
    ModTargetHierMenu(int x, int y, int width, ModTargetMenuPane& owner);
    /** Writes the target key of the current entry (own layer letter) or "OFF"; answers kLearnedByText. */
    int getLearnChoiceCount(char* textOut) override;
    /** Stepping needs the entries: the owner makes them first. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    void step(bool forward) override;

private:
    ModTargetMenuPane& owner;
};

/**
    The target menu of a routing: "OFF", the display table's targets in their groups, the
    parameters of the units in the layer's rack, the part rack and the aux rack ("Layer Effects",
    "Part Effects", "Part Aux Effects"), a separator and "Modulate All Layers". Choosing a target sets the routing's "MTrgt" (the
    1-based number of the registered target) through a signal control carrying the routing's
    target tag, and binds a value control (a slider) to the chosen target's parameter. A target
    of another layer shows dimmed and disabled under its display name.

    The menu's entries are made when it first pops up (or is stepped, or handed out by getMenu), not
    when the pane is made: a page holds dozens of these panes and most of them are never opened. Until
    then the pane knows what the entries would be and shows the selected one's text.
*/
class ModTargetMenuPane : public GOPane, public GOMouseClickCallback
{
public:
    /** The menu's index of a key that was not found. */
    static constexpr int kNotFound = -1;

    ModTargetMenuPane(int x, int y, int routingTargetTag, int partBase, CControl* boundControl, int layer,
                      XjEngine* engine, bool extendedSet, const CColor& normal, const CColor& dimmed, int menuWidth,
                      GOControlListener* parent);
    ~ModTargetMenuPane() override;

    /** Refills the menu for layer; the selected index is kept. */
    void rebuildMenu(int layer);
    /** The menu index of key: 0 for "OFF", kNotFound for none (see the cpp for the other-layer pass). */
    int menuIndexForTarget(const char* key, bool otherLayerPass) const;
    /** The target key of a menu index with the own layer letter; "OFF" for 0, empty for none. */
    std::string targetKeyForIndex(int index) const;
    /** Binds the pane to the routing of target tag and shows the engine's target; notify passes the bound control up. */
    void showTarget(int routingTargetTag, bool notify);
    bool hasTargetTag(int tag) const { return targetTag == tag; }
    int getTargetTag() const { return targetTag; }
    /** Whether the shown target belongs to another layer (the menu is disabled). */
    bool showsOtherLayer() const { return otherLayer; }

    void setParameterValue(int tag, float value) override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;

    /** The menu, its entries made. */
    ModTargetHierMenu* getMenu();
    /** Whether the menu's entries have been made (they are kept up to date from then on). */
    bool hasMenuEntries() const { return filled; }
    /** Makes the menu's entries if they are not there yet. */
    void makeMenuEntries();
    /** Makes menu index the current entry (without telling anyone), with or without the entries made. */
    void selectIndex(int index);
    CControl* getBoundControl() const { return bound; }
    /** The menu index of "Modulate All Layers". */
    int allLayersIndex() const { return allIndex; }

private:
    float parameter(int localId) const;
    const ModMatrix* matrix() const;
    /** The display-table entry of a menu index, -1 when it is none. */
    int tableIndexOf(int menuIndex) const;
    void bindTarget(int registeredIndex);
    void passUp(CControl* control);

    int layer;
    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    CControl* bound;
    bool extended;
    CColor normal, dimmed;
    int targetTag;
    bool otherLayer = false;
    bool menuOpen = false;
    ModTargetHierMenu* menu;
    SignalControl* signal;
    /** Menu index to display-table index for the table's entries. */
    std::vector<int> menuToTable;
    /** The target keys and texts of the effect entries that follow the table's (layer rack, part rack, aux rack). */
    std::vector<std::string> effectKeys;
    std::vector<std::string> effectTexts;
    /** The submenus of the effect entries: the title's index in the rack titles and the number of entries. */
    std::vector<std::pair<int, int>> effectGroups;
    /** The menu index of the first effect entry. */
    int firstEffectIndex() const { return int(menuToTable.size()); }
    /** Lists the effect parameters of the layer's rack, the part rack and the aux rack. */
    void listEffectEntries();
    /** Replaces the menu's entries with the listed ones; selected becomes the current entry. */
    void fillEntries(int selected);
    /** The text the menu shows for menu index (as its entry would show it). */
    std::string entryText(int index) const;
    /** Without entries, the menu shows the selected entry's text (or the other layer's name). */
    void showSelectedText();
    int allIndex = 0;
    bool filled = false;
    /** The shown target belongs to another layer: the menu shows otherLayerName. */
    bool showsOtherName = false;
    std::string otherLayerName;
};
