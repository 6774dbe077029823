#pragma once

#include "gui/panes/layer/EnvelopePresetFile.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <vector>

class CBitmap;
class EnvEditor;
class GOHorizSlider;
class GOKickButton;
class GOOnOffButton;
class GOPopupMenu;
class GORadioButtonBar;
class GOVertSlider;
class SynthEngine;
class XjEngine;

/**
    One envelope's page of a layer's "Env" page: the envelope editor with its five tool
    buttons, edit menu, zoom slider and refresh button, and the envelope's speed, depth or
    velocity sensitivity, loop, sync, trigger mode and chaos controls. The controls' tags are
    the envelope's parameters (part base + envelope id + offset); they go to the parent
    unchanged. User-interface thread only; the page owns its controls.
*/
class EnvPane : public GOPane
{
public:
    /** Offsets in an envelope's parameter block. */
    enum Offset
    {
        kTrigger = 0,
        kLoop = 3,
        kDepth = 7,
        kSpeed = 8,
        kSync = 11,
        kTrigMode = 12,
        kVelocitySensitivity = 13,
        kAutoChaos = 15,
        kChaosTrigger = 16,
        kChaosLevels = 17,
        kChaosCurves = 18,
        kAttack = 19,
        kRelease = 23
    };
    static constexpr int kToolCount = 5;
    /** The tool bits of the five tool buttons: snap, move-following, constrain, fine, stretch. */
    static constexpr int kToolBits[kToolCount] = {2, 4, 8, 1, 16};
    /** Part parameter "lMEnvP": the modulation envelope that runs per voice (777: none). */
    static constexpr int kPolyEnvelopeId = 2504;
    static constexpr int kNoPolyEnvelope = 777;
    /** Edit menu entries after the shown "Edit": the engine's reshape operations 0..3. */
    static constexpr int kEditEntries = 4;
    static constexpr int kPresetUndoTag = EnvelopePresetFile::kUndoTag;
    /** The play-position lamps of a modulation envelope's page. */
    static constexpr int kLampCount = 64;

    /** The lamp (0..63) of a play position within the visible window start..end. */
    static int lampIndex(float position, float start, float end);

    /**
        (x, y): the page's origin; envelopeId: part-local first id (-1: none); modEnvelope: the index (0..3) of a
        modulation envelope, -1 for the layer's amplitude and filter envelopes; poly: with the per-voice button.
    */
    EnvPane(int x, int y, GOControlListener* parent, int partBase, int envelopeId, SynthEngine* engine,
            int modEnvelope, bool poly, PresetMenuCallbackHandler* presets, int pageIndex);
    ~EnvPane() override;

    /** Binds the editor and the controls to envelope id and redraws. */
    void showEnvelope(int id);
    int getEnvelopeId() const { return envelopeId; }

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    void controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice) override;
    /**
        Lights the lamp of the play position, redraws after changes and when an auto-chaos envelope
        restarts, shows held keys on the tool buttons and repeats an auto-scroll move.
    */
    int idle() override;

    EnvEditor* getEditor() const { return editor; }
    GOOnOffButton* getToolButton(int k) const { return k >= 0 && k < kToolCount ? tools[size_t(k)] : nullptr; }
    GOPopupMenu* getEditMenu() const { return editMenu; }
    GOKickButton* getRefreshButton() const { return refreshButton; }
    GOVertSlider* getZoomSlider() const { return zoomSlider; }
    GOHorizSlider* getSpeedSlider() const { return speedSlider; }
    GOHorizSlider* getDepthSlider() const { return depthSlider; }
    GOOnOffButton* getPolyButton() const { return polyButton; }
    PresetMenu* getPresetMenu() const { return presetMenu; }
    /** Lamp k; null on the pages of the layer's envelopes. */
    GOOnOffButton* getLamp(int k) const { return k >= 0 && k < kLampCount ? lamps[size_t(k)] : nullptr; }
    int getLitLamp() const { return litLamp; }

private:
    void applyEdit(int operation);
    void redrawEditor();
    int tagOf(int offset) const { return partBase + envelopeId + offset; }

    int partBase;
    int envelopeId;
    int modEnvelope;
    SynthEngine* engine;
    EnvEditor* editor = nullptr;
    std::array<GOOnOffButton*, kToolCount> tools{};
    GOPopupMenu* editMenu = nullptr;
    GOKickButton* refreshButton = nullptr;
    GOVertSlider* zoomSlider = nullptr;
    GOHorizSlider* speedSlider = nullptr;
    GOHorizSlider* depthSlider = nullptr;
    GOOnOffButton* polyButton = nullptr;
    PresetMenu* presetMenu = nullptr;
    std::vector<CBitmap*> images;
    int redrawCountdown = 0;
    std::array<GOOnOffButton*, kLampCount> lamps{};
    int litLamp = -1;
    float lastPosition = 0.0f;
};

/**
    A layer's "Env" page: one EnvPane a tab, chosen by a bar: tab 0 the layer's amplitude
    envelope, tab 1 its filter envelope, tabs 2 and up the part's modulation envelopes. A tab
    whose envelope the engine lacks holds an empty pane. It loads and saves the pages' presets.
*/
class StepEnvelopePane : public TabbedPaneWithRadioBar, public PresetMenuCallbackHandler
{
public:
    static constexpr int kMaxTabs = 6;

    /** tabs: 4, or 6 with the extended set; engine: the part engine (not owned; may be null). */
    StepEnvelopePane(XjEngine* engine, int x, int y, GOControlListener* parent, int partBase, int layer, int tabs);
    ~StepEnvelopePane() override;

    /** The part-local first id of tab i's envelope; -1 when the engine has none. */
    int envelopeIdOfTab(int i) const;
    /** Tab i's page; null for an empty tab. */
    EnvPane* getEnvPage(int i) const;
    GOKickButton* getBackButton() const { return backButton; }
    int getTabCount() const { return tabCount; }

    /**
        This page reads and writes the presets of menu, a simple view's menu of an envelope (its context is
        the envelope's tab); menu and that tab's own preset menu show each other's choices.
    */
    void servePresetMenu(PresetMenu& menu);

    // PresetMenuCallbackHandler: context = the tab
    void loadPreset(const XjString& path, int context) override;
    void savePreset(const XjString& path, int context) override;

private:
    SynthEngine* engine;
    int partBase;
    int layer;
    int tabCount;
    std::array<GOPane*, kMaxTabs> pages{};
    GOKickButton* backButton = nullptr;
    CBitmap* backImage;
};
