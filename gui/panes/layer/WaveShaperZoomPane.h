#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <map>

class CBitmap;
class CControl;
class GORadioButtonBar;
class StraightLineWithTag;
class SynthEngine;
class XjEngine;

/**
    A layer's wave-shaper page: on/off, the shaper type and speed/position bars, depth,
    gain, mix, bit crush and sample-rate reduction sliders and the wave-shaper presets.

    The type bar shows the types in its own order: a choice goes up as the type number's
    stepped value in place of the bar, and engine values are mapped back. A thin line shows
    whether the part's layers are linked. User-interface thread only; the pane owns its controls.
*/
class WaveShaperZoomPane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Offsets in the wave shaper block. */
    static constexpr int kOnOff = 0;
    static constexpr int kType = 1;
    static constexpr int kPosition = 2;
    static constexpr int kDepth = 3;
    static constexpr int kGain = 4;
    static constexpr int kMix = 5;
    static constexpr int kBitCrush = 7;
    static constexpr int kRateReduce = 8;
    static constexpr int kRateAnimation = 9;
    static constexpr int kBitCrushForce = 10;
    static constexpr int kName = 11;
    static constexpr int kBlockSize = 12;
    /** Layer-local first id of the block. */
    static constexpr int kLayerOffset = 409;
    /** Part-local id of the part's layer-link switch that colours the line. */
    static constexpr int kLayerLink = 2477;
    static constexpr int kTypePositions = 5;
    /** The tag under which a preset load suppresses undo recording. */
    static constexpr int kUndoTag = 9898;

    /**
        baseTag: the block's flat first id; partBase: the part's flat first id; engine: the part
        engine (not owned; may be null); localBase: the block's part-local first id.
    */
    WaveShaperZoomPane(int x, int y, int baseTag, int partBase, GOControlListener* parent, XjEngine* engine,
                       int localBase);
    ~WaveShaperZoomPane() override;

    /** A type bar choice goes up as the stepped type number; every other control unchanged. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The preset menu forgets its preset, then the base broadcast. */
    void broadcast(int code) override;
    /** The type is mapped onto the bar, the preset name onto the menu. */
    void setParameterValue(int tag, float value) override;

    void savePreset(const XjString& path, int menuId) override;
    void loadPreset(const XjString& path, int menuId) override;

    /** The shaper type number of bar position i (clamped to the bar). */
    static int typeOfPosition(int position);
    /** The bar position of a type number: the last position for a number that has none. */
    static int positionOfType(int type);

    /** The pane's control of block offset k; null when it has none. */
    CControl* getControlOf(int k) const;
    GORadioButtonBar* getTypeBar() const;
    PresetMenu* getPresetMenu() const { return presetMenu; }
    StraightLineWithTag* getLinkLine() const { return linkLine; }

private:
    void place(CControl* control, int offset, bool registered = true);
    void sendUp(int offset, float value);

    int localBase;
    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    PresetMenu* presetMenu = nullptr;
    StraightLineWithTag* linkLine = nullptr;
    CBitmap* lamp = nullptr;
    CBitmap* typeImage = nullptr;
    CBitmap* positionImage = nullptr;
    std::map<int, CControl*> byOffset;
};
