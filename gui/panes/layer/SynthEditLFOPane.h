#pragma once

#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>

class CBitmap;
class GOArrowPair2Bitmaps2StatesEach;
class GOHorizSlider;
class GOKickButton;
class GOKnob;
class GOOnOffButton;
class GOPopupMenu;
class GORadioButtonBar;
class XjEngine;

/**
    The page of one of the part's eight LFOs: shape menu with step arrows, rate and depth
    knobs, phase and delay sliders, direction and sync buttons, reset-trigger menu and a
    preset menu of LFO presets. Every control's tag is the LFO parameter it edits (tag base
    = part base + 2169 + 16 n); a shape choice goes up as the shape's code, every other
    change goes up unchanged. User-interface thread only; the page owns its controls.
*/
class SynthEditLFOPane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Part-local first id of LFO 0; each LFO owns 16 ids. */
    static constexpr int kFirstLfoId = 2169;
    static constexpr int kLfoStride = 16;
    /** Offsets in an LFO's block. */
    enum Offset
    {
        kType = 0,
        kDepth = 2,
        kRate = 3,
        kSync = 10,
        kResetTrigger = 11,
        kDelay = 12,
        kPhase = 14,
        kDirection = 15
    };
    static constexpr int kShapeCount = 9;

    /** lfo 0..7; (x, y): the page's origin; firstTag: part base + 2169; engine: the part engine (may be null). */
    SynthEditLFOPane(int lfo, int x, int y, int firstTag, GOControlListener* parent, XjEngine* engine);
    ~SynthEditLFOPane() override;

    /** The menu position of a shape code; codes without one show position 0. */
    static int shapeToMenuPosition(int code);
    /** The shape code of a menu position (wrapped into 0..8). */
    static int menuPositionToShape(int position);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    /** Refreshes the preset list first. */
    void broadcast(int code) override;

    // PresetMenuCallbackHandler
    void loadPreset(const XjString& path, int context) override;
    void savePreset(const XjString& path, int context) override;

    int getLfo() const { return lfo; }
    GOPopupMenu* getShapeMenu() const { return shapeMenu; }
    GORadioButtonBar* getShapeBar() const { return shapeBar; }
    GOKnob* getRateKnob() const { return rateKnob; }
    GOKnob* getDepthKnob() const { return depthKnob; }
    GOPopupMenu* getTriggerMenu() const { return triggerMenu; }
    GOArrowPair2Bitmaps2StatesEach* getArrows() const { return arrows; }
    PresetMenu* getPresetMenu() const { return presetMenu; }
    /** Steps the shape one position back (-1) or forward (+1), wrapping, and sends it. */
    void stepShape(int direction);

    /** Where the controls stand, relative to the page's origin. */
    struct Layout
    {
        int presetX, presetY, barX, barY, menuX, menuY, arrowsX, arrowsY, rateX, rateY, depthX, depthY;
        int phaseX, phaseY, delayX, delayY, delayLength, directionX, directionY, triggerX, triggerY, syncX, syncY;
        int presetWidth;
    };

protected:
    SynthEditLFOPane(int lfo, int x, int y, int firstTag, GOControlListener* parent, XjEngine* engine,
                     const Layout& layout);

private:
    void build(int x, int y, const Layout& layout);
    void sendShape(CDrawContext* context, int position);
    int tagOf(int offset) const { return getTagBase() + offset; }

    int lfo;
    XjEngine* engine;
    GOPopupMenu* shapeMenu = nullptr;
    GORadioButtonBar* shapeBar = nullptr;
    GOArrowPair2Bitmaps2StatesEach* arrows = nullptr;
    GOKnob* rateKnob = nullptr;
    GOKnob* depthKnob = nullptr;
    GOPopupMenu* triggerMenu = nullptr;
    PresetMenu* presetMenu = nullptr;
    std::array<CBitmap*, 2> images{};
};

/** The LFO page rearranged into the narrow column of the tall modulation editor. */
class SynthEditLFOCompactPane : public SynthEditLFOPane
{
public:
    SynthEditLFOCompactPane(int lfo, int x, int y, int firstTag, GOControlListener* parent, XjEngine* engine);
};

/**
    The part's LFO group: the eight LFO pages chosen by an eight-position bar. LFO 8's page
    carries the per-voice button of "LastLFOPoly" (part-local 2503), sent as 7 when on and
    999 when off.
*/
class SynthEditLFOPaneGroup : public TabbedPaneWithRadioBar
{
public:
    static constexpr int kLfoCount = 8;
    static constexpr int kPolyLfoId = 2503;
    static constexpr int kNoPolyLfo = 999;

    /** (x, y): the group's origin; partBase: the part's first flat id. */
    SynthEditLFOPaneGroup(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine);
    ~SynthEditLFOPaneGroup() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;

    SynthEditLFOPane* getLfoPage(int n) const { return n >= 0 && n < kLfoCount ? pages[size_t(n)] : nullptr; }
    GOOnOffButton* getPolyButton() const { return polyButton; }
    /** Each LFO page's preset menu and other's menu of the same LFO show each other's choices. */
    void linkPresetMenus(SynthEditLFOPaneGroup& other);

private:
    int partBase;
    std::array<SynthEditLFOPane*, kLfoCount> pages{};
    GOOnOffButton* polyButton = nullptr;
    GOKickButton* polyCarrier = nullptr;
    CBitmap* lamp;
};
