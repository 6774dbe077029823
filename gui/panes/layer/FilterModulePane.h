#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <map>

class CBitmap;
class CControl;
class GOPopupMenu;
class GOPresetMenuWithUpDownArrowsWithLabelCompound;
class SynthEngine;
class XjEngine;

/**
    A layer's filter module page: the module's on/off, routing, mix, gain, cutoff,
    resonance, variant, key tracking and envelope depth, the two filters with their type
    menus and offsets, the post-distortion switch and the filter presets.

    The type menus list the filter types in their own order: a choice goes up as the
    type number's stepped value in place of the menu, and engine values are mapped back.
    Both preset menus (the page's and the outer one the caller places) load and save
    through the pane. User-interface thread only; the pane owns its controls.
*/
class FilterModulePane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Offsets in the filter module block. */
    static constexpr int kOnOff = 0;
    static constexpr int kParallel = 1;
    static constexpr int kMix = 2;
    static constexpr int kCutoff = 3;
    static constexpr int kResonance = 4;
    static constexpr int kKeyTracking = 5;
    static constexpr int kKeyTrackingInvert = 6;
    static constexpr int kKeyTrackingMid = 7;
    static constexpr int kEnvelopeDepth = 8;
    static constexpr int kEnvelopeDepthInvert = 9;
    static constexpr int kName = 10;
    /** What the preset menus show for a block without a preset name while its filter is off. */
    static constexpr const char* kOffText = "Off";
    static constexpr int kVariant = 11;
    static constexpr int kFilter1 = 12;
    static constexpr int kFilter2 = 17;
    /** Offsets within a filter's group: on/off, type, cutoff, resonance and variant offsets. */
    static constexpr int kFilterType = 1;
    static constexpr int kDistortionPost = 22;
    static constexpr int kGain = 31;
    static constexpr int kBlockSize = 78;
    /** Layer-local first id of the block. */
    static constexpr int kLayerOffset = 300;
    /** Entries of a type menu. */
    static constexpr int kTypeEntries = 35;
    /** The tag under which a preset load suppresses undo recording. */
    static constexpr int kUndoTag = 34346;

    /**
        baseTag: the block's flat first id; engine: the part engine (not owned; may be null);
        localBase: the block's part-local first id; outerPreset receives the outer preset control
        (owned by the pane; the caller adds it to its own page).
    */
    FilterModulePane(int x, int y, int baseTag, GOControlListener* parent, XjEngine* engine, int localBase,
                     GOPresetMenuWithUpDownArrowsWithLabelCompound** outerPreset);
    ~FilterModulePane() override;

    /** A type menu's choice goes up as the stepped type number; every other control unchanged. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Both preset menus forget their preset (not for the frame's attach and detach). */
    void broadcast(int code) override;
    /** The types and the preset name are mapped onto the menus. */
    void setParameterValue(int tag, float value) override;

    // PresetMenuCallbackHandler: menus 0 (outer) and 1 (page); 2, 3 and 4 save post-processing effects.
    void savePreset(const XjString& path, int menuId) override;
    void loadPreset(const XjString& path, int menuId) override;

    /** The filter-type number of menu entry i (clamped to the menu). */
    static int typeOfEntry(int entry);
    /** The entry of a filter-type number; -1 when no entry stands for it. */
    static int entryOfType(int type);

    /** The pane's control of block offset k; null when it has none. */
    CControl* getControlOf(int k) const;
    /** Filter 1's (0) or filter 2's (1) type menu. */
    GOPopupMenu* getTypeMenu(int filter) const;
    PresetMenu* getPresetMenu() const { return presetMenu; }
    PresetMenu* getOuterPresetMenu() const;

private:
    void place(CControl* control, int offset, bool registered = true);
    /** Both preset menus show text; with no name, "Off" while the filter is off, else the choose prompt. */
    void showPresetName(const char* text);
    /** Sends a parameter change up in place of a control. */
    void sendUp(int offset, float value);
    float parameter(int offset) const;

    int localBase;
    XjEngine* engine;
    SynthEngine* synth;
    PresetMenu* presetMenu = nullptr;
    GOPresetMenuWithUpDownArrowsWithLabelCompound* outer = nullptr;
    CBitmap* lamp = nullptr;
    CBitmap* routingBar = nullptr;
    CBitmap* midBar = nullptr;
    CBitmap* postBar = nullptr;
    std::map<int, CControl*> byOffset;
};
