#pragma once

#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <memory>

class CBitmap;
class CControl;
class GOKickButton;
class GOKickButtonInvisible;
class GOOnOffButton;
class GOOnOffButton3State;
class GORadioButtonBar;
class GOTextDisplay;
class LayerSoundsourceDisplay;
class SoundsourceArrows;
class SynthEditEnvelopePane;
class WaveformDisplayCallback;
class WaveformDisplayPane;
class XjEngine;

/**
    The oscillator sub-page of a layer's Edit page: a sampled page (reverse, timbre, timbre
    mode, start) and a synth page (shape, symmetry, hard sync, analog, phase), of which the
    layer's variant is shown. Every control goes to the parent listener unchanged.
*/
class EditOscPageSampledOrSynth : public GOPane
{
public:
    /** Part-local first id of layer l's multisample block. */
    static constexpr int multisampleBase(int layer) { return 2032 + 34 * layer; }
    /** Offsets in the multisample block. */
    static constexpr int kReverse = 28;
    static constexpr int kTimbre = 29;
    static constexpr int kTimbreMode = 30;
    static constexpr int kStart = 31;
    /** Layer-local ids of the synth page. */
    static constexpr int kShape = 14;
    static constexpr int kSymmetry = 15;
    static constexpr int kHardSync = 18;
    static constexpr int kPhase = 20;
    static constexpr int kAnalog = 21;

    /** layerBase, partBase: flat first ids; (x, y): the sub-page's origin. */
    EditOscPageSampledOrSynth(int x, int y, int layerBase, int partBase, int layer, GOControlListener* parent);
    ~EditOscPageSampledOrSynth() override;

    /** Shows the sampled (0) or synth (1) page. */
    void showVariant(int variant);
    TabbedPane* getVariantTabs() const { return variantTabs; }
    /** The control of a flat id; null when the sub-page has none. */
    CControl* getControlOfTag(int tag) const;

private:
    TabbedPane* variantTabs;
    std::array<GOPane*, 2> pages{};
    CBitmap* lamp;
    CBitmap* modeBar;
};

/**
    The oscillator section of a layer's Edit page: the soundsource or synth variant of the
    layer, the Sample/Synth switch, the six mode tabs (FM, RING, WS, UNISON, HARM, GRAN) with
    their state row, and the oscillator sub-page.

    The Sample/Synth switch changes the oscillator type itself, remembering the last synth
    type; the mode tabs' invisible kick buttons go up to the layer pane, which opens the zoom
    page of that tab. The soundsource variant names what the layer plays (following it on the
    idle) beside the previous and next soundsource arrows, whose presses go up to the layer pane;
    two invisible areas go up too: the one over the name opens the layer's soundsource browser,
    the one over "MAIN" the MAIN zoom page. The synth variant shows the layer's waveform display,
    with arrows in the soundsource arrows' places that step the waveform.
*/
class SynthEditOscillatorPaneGroup : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** The stepped oscillator type of a sampled soundsource. */
    static constexpr int kSampledType = 10000;
    /** Layer-local ids of the mode tabs that have one (FM, RING, WS); the others have none. */
    static constexpr int kModeTabIds[6] = {79, 86, 409, -1, -1, -1};
    static constexpr int kModeTabCount = 6;
    /** The tag under which the Sample/Synth switch suppresses undo recording. */
    static constexpr int kUndoTag = 277;

    /** callback: the layer pane's waveform menus (may be null). */
    SynthEditOscillatorPaneGroup(int x, int y, int layerBase, int partBase, int layer, GOControlListener* parent,
                                 XjEngine* engine, WaveformDisplayCallback* callback = nullptr);
    ~SynthEditOscillatorPaneGroup() override;

    /** The Sample/Synth switch sets the type; every other control goes to the parent listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The oscillator type shows its variant. */
    void setParameterValue(int tag, float value) override;
    void savePreset(const XjString&, int) override {}
    void loadPreset(const XjString&, int) override {}
    /** The soundsource variant follows the layer's soundsource, the synth variant renders its waveform; 1 when it did. */
    int idle() override;

    /** Shows the soundsource (0) or synth (1) variant everywhere. */
    void showVariant(int variant);
    /** The mode tab (0..5) whose kick button control is; -1 when none. */
    int modeTabOf(const CControl* control) const;
    /** +1 for the next soundsource arrow, -1 for the previous one, 0 for any other control. */
    int soundsourceStep(const CControl* control) const;
    GOKickButton* getPreviousArrow() const;
    GOKickButton* getNextArrow() const;
    GOTextDisplay* getSoundsourceName() const { return soundsourceName; }
    /** The invisible area over the soundsource's name, which opens the layer's soundsource browser. */
    GOKickButtonInvisible* getBrowserArea() const { return browserArea; }
    /** The invisible area that opens the MAIN zoom page. */
    GOKickButtonInvisible* getZoomArea() const { return zoomArea; }
    /** The synth variant's waveform display and its arrows. */
    WaveformDisplayPane* getWaveformPane() const { return waveform; }
    GOKickButton* getPreviousWaveformArrow() const;
    GOKickButton* getNextWaveformArrow() const;

    GORadioButtonBar* getSampleSynthSwitch() const { return sampleSynth; }
    GOKickButton* getModeKick(int tab) const { return tab >= 0 && tab < kModeTabCount ? modeKicks[size_t(tab)] : nullptr; }
    GOOnOffButton3State* getModeState(int tab) const
    {
        return tab >= 0 && tab < kModeTabCount ? modeStates[size_t(tab)] : nullptr;
    }
    TabbedPane* getVariantSwitch() const { return variantSwitch; }
    EditOscPageSampledOrSynth* getSubPage() const { return subPage; }
    int getRememberedSynthType() const { return rememberedSynthType; }

private:
    int layer;
    int partBase;
    XjEngine* engine;
    int rememberedSynthType = 0;
    TabbedPane* variantSwitch;
    std::array<GOPane*, 2> variants{};
    GOTextDisplay* soundsourceName = nullptr;
    std::unique_ptr<LayerSoundsourceDisplay> shownSoundsource;
    std::unique_ptr<SoundsourceArrows> arrows;
    GOKickButtonInvisible* browserArea = nullptr;
    GOKickButtonInvisible* zoomArea = nullptr;
    WaveformDisplayPane* waveform = nullptr;
    std::unique_ptr<SoundsourceArrows> waveformArrows;
    TabbedPane* subPageHolder;
    EditOscPageSampledOrSynth* subPage;
    GORadioButtonBar* sampleSynth = nullptr;
    std::array<GOOnOffButton*, kModeTabCount> modeTabs{};
    std::array<GOKickButton*, kModeTabCount> modeKicks{};
    std::array<GOOnOffButton3State*, kModeTabCount> modeStates{};
    CBitmap* switchImage;
    CBitmap* tabImage;
    CBitmap* stateImage;
};

/**
    A layer's envelope group: the six simple envelope views (amplitude, filter and the four
    modulation envelopes) as pages, chosen by a three-position bar (amplitude, filter,
    modulation) and, for the modulation envelopes, a four-position bar.
*/
class SynthEditEnvelopePaneGroup : public TabbedPane
{
public:
    static constexpr int kPageCount = 6;
    /** The second knob's names: the amplitude and filter envelopes', the modulation envelopes'. */
    static constexpr const char* kVelocityName = "Velocity";
    static constexpr const char* kDepthName = "Depth";
    /** The link group of the envelope selectors. */
    static constexpr int kLinkGroup = 2311;

    SynthEditEnvelopePaneGroup(int x, int y, int layerBase, int partBase, int layer, GOControlListener* parent,
                               XjEngine* engine);
    ~SynthEditEnvelopePaneGroup() override;

    /** A selector's choice shows its envelope; every control then goes to the parent listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The idle of the envelope shown. */
    int idle() override;
    /** Shows envelope page a and the selectors that name it. */
    void selectTab(int index, bool force) override;

    /** The envelope the selectors name: the first bar, plus the second for the modulation envelopes. */
    int currentEnvelope() const;
    SynthEditEnvelopePane* getEnvelopePane(int kind) const;
    GORadioButtonBar* getKindBar() const { return kindBar; }
    GORadioButtonBar* getModulationBar() const { return modulationBar; }
    /** The name over the envelopes' second knob: velocity sensitivity of the layer's envelopes, else depth. */
    GOTextDisplay* getKnobName() const { return knobName; }
    /** The two-page pane whose page 1 holds the modulation bar. */
    TabbedPane* getModulationSelector() const { return modulationSelector; }

private:
    std::array<SynthEditEnvelopePane*, kPageCount> envelopes{};
    GORadioButtonBar* kindBar = nullptr;
    GORadioButtonBar* modulationBar = nullptr;
    GOTextDisplay* knobName = nullptr;
    TabbedPane* modulationSelector = nullptr;
    std::array<GOPane*, 2> selectorPages{};
    CBitmap* kindImage;
    CBitmap* modulationImage;
};
