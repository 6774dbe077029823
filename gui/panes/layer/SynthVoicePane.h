#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <memory>

class CBitmap;
class CControl;
class FilterModulePane;
class GOKickButton;
class GOOnOffButton3State;
class SoundsourceBrowserPane;
class GOPresetMenuWithUpDownArrowsWithLabelCompound;
class StepEnvelopePane;
class LayerModulationPage;
class SingleModulationEditorPaneGroup;
class SingleModulationEditorTallPane;
class PartWaveformMenus;
class SynthEditEnvelopePaneGroup;
class SynthEditLFOPaneGroup;
class SynthEditOscillatorPaneGroup;
class SynthVoiceOverviewPane;
class WaveShaperZoomPane;
class XjEngine;

/**
    A layer's pane in the part editor: a tabbed pane whose Edit page carries the layer's
    oscillator section, envelope group and the part's LFO pages, with the Env page, the filter
    module page and the oscillator zoom pages (the wave shaper among them) one click away. It owns the navigation between
    its pages; every control change then goes to the parent listener.

    Construction makes only the Edit page's own controls; the pages and groups are built on the pane's first use
    (build(): its first showing, the part editor's idle, or any accessor of what it builds), and read the part's
    present values then. The envelope group and Env page join the envelope link set then, showing what the
    linked selectors show; a tall editor given to the pane before has them made at once (its envelope presets
    load through the Env page).

    User-interface thread only. The pane owns its pages and controls.
*/
class SynthVoicePane : public TabbedPane
{
public:
    /** The pane's pages. */
    enum Page
    {
        kEditPage = 0,
        kEnvelopePage = 1,
        kFilterPage = 2,
        kModMatrixPage = 3,
        kBrowserPage = 4,
        kBlankPage = 5,
        kZoomPage = 6,
        kPageCount = 7
    };
    /** The zoom bar's positions: MAIN, FM, RING, WS, UNISON, HARM, GRAN. */
    static constexpr int kZoomPositions = 7;
    static constexpr int kWaveShaperZoom = 3;
    /** The first zoom position of a voice multiplier (UNISON; then HARM and GRAN). */
    static constexpr int kFirstMultiplierZoom = 4;
    /** Layer-local ids of the zoom row's buttons; -1 for the voice multipliers, which have none. */
    static constexpr int kZoomRowIds[kZoomPositions] = {196, 79, 86, 409, -1, -1, -1};
    /** Layer-local "Voice Multiplier Type" and "Multiplier". */
    static constexpr int kMultiplierType = 25;
    static constexpr int kMultiplier = 26;
    /** A zoom-row multiplier button's value while the multiplier is on with another type. */
    static constexpr float kOtherTypeValue = 0.3f;

    /** partIndex 0..7, layer 0..3; engine: the part engine (not owned; may be null); links: may be null. */
    SynthVoicePane(int partIndex, int layer, XjEngine* engine, GOControlListener* parent, TabbedPaneSyncManager* links);
    ~SynthVoicePane() override;

    /** Builds the pages and groups left for later (once) and gives them the part's present values. */
    void build();
    /** Whether build() has run. */
    bool isBuilt() const { return built; }
    /** Builds the pane first: an unbuilt pane has no pages to choose from. */
    void selectTab(int index, bool force) override;

    /** Navigation first (see the cpp), then the change goes to the parent listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The layer's multiplier and its type also set the three-state multiplier buttons; then as any pane. */
    void setParameterValue(int tag, float value) override;
    /**
        Shows the Browser page with the layer's soundsource browser, switching the layer on first (sent up as a
        change of its on/off, with undo recording suppressed). False, showing nothing, when there is no browser.
    */
    bool openSoundsourceBrowser();
    /** The Browser page's back button; null until the soundsource browser is built. */
    GOKickButton* getBrowserBackButton() const { return browserBack; }
    /** The tag under which opening the browser suppresses undo recording. */
    static constexpr int kOpenBrowserUndoTag = 811;
    /** +1 for a next soundsource arrow (Edit page or MAIN zoom page), -1 for a previous one, else 0. */
    int soundsourceStep(const CControl* control) const;
    /** A routing (part-local first id) added for a parameter: the matrix row, and the single editors where it shows. */
    void showAddedRouting(int routingId);
    /** The idle of the envelope group. */
    int idle() override;
    /** The pane's own controls, except the filter page's outer preset control, which that page deletes. */
    void deleteControls() override;

    int getLayer() const { return layer; }
    /** The Edit page as construction made it: its own controls, without building the rest of the pane. */
    SynthVoiceOverviewPane* getOverviewPage() const { return editPage; }
    // The accessors below build the pane first.
    SynthVoiceOverviewPane* getEditPage() const { return builtPane().editPage; }
    FilterModulePane* getFilterPage() const { return builtPane().filterPage; }
    WaveShaperZoomPane* getWaveShaperPage() const { return builtPane().waveShaperPage; }
    SynthEditEnvelopePaneGroup* getEnvelopeGroup() const { return builtPane().envelopeGroup; }
    SynthEditOscillatorPaneGroup* getOscillatorGroup() const { return builtPane().oscillatorGroup; }
    TabbedPaneWithRadioBar* getZoomBar() const { return builtPane().zoomBar; }
    /**
        The three-state button of zoom position i (0..6) in the row above the zoom pages: MAIN, FM, RING and
       WS switch their section; UNISON, HARM and GRAN show 0 (multiplier off), 0.3 (on with another type) or 1
        (this type) and a click makes their type the multiplier or switches the multiplier off.
    */
    GOOnOffButton3State* getZoomRowButton(int i) const
    {
        return i >= 0 && i < kZoomPositions ? builtPane().zoomRow[size_t(i)] : nullptr;
    }
    /** The column (0 unison, 1 harmonia, 2 granularity) of a three-state multiplier button; -1 for others. */
    int multiplierColumn(const CControl* control) const;
    GOKickButton* getFilterButton() const { return builtPane().filterButton; }
    /** The Edit page's button that opens the Env page. */
    GOKickButton* getEnvelopeButton() const { return builtPane().envelopeButton; }
    StepEnvelopePane* getEnvelopePage() const { return builtPane().envelopePage; }
    SynthEditLFOPaneGroup* getLfoGroup() const { return builtPane().lfoGroup; }
    LayerModulationPage* getModulationPage() const { return builtPane().modulationPage; }
    /** The Edit page's button that opens the Mod Matrix page. */
    GOKickButton* getModMatrixButton() const { return builtPane().matrixButton; }
    /**
        The layer's tall modulation editor held elsewhere (the part editor's side panel; not owned), which the
        Mod Matrix page then uses instead of making its own (from when the pane is built). Its envelope pages'
        presets go through the Env page at once, and their menus show the Env page's and the group's choices.
    */
    void setTallEditor(SingleModulationEditorTallPane* editor);
    /** The Env page on envelope j (0..5: amplitude, filter, modulation envelopes 1 to 4). */
    void showEnvelopePage(int j);
    /** The Browser page's soundsource browser, built on the page's first showing or here; null when no soundsource
        index was there at construction (or none is now). */
    SoundsourceBrowserPane* getSoundsourceBrowser() const
    {
        const_cast<SynthVoicePane*>(this)->buildSoundsourceBrowser();
        return soundsourceBrowser;
    }
    SingleModulationEditorPaneGroup* getModulationGroup() const { return builtPane().modulationGroup; }
    /** The back button of page (the filter page, the Mod Matrix page or the zoom pages). */
    GOKickButton* getBackButton(int page) const;

    /**
        The present values of part partIndex, from its engine (may be null: nothing), to pane's controls: how a
        page built after the part editor reads what it shows. Skipped while a load holds the part's state lock
        (the load's own refresh brings the values).
    */
    static void readPartValues(GOPane& pane, XjEngine* engine, int partIndex);

private:
    /** This pane, built. */
    const SynthVoicePane& builtPane() const;
    /** Makes the envelope group and the Env page (once), serving and linking their preset menus. */
    void buildEnvelopes();
    /** Shows the layer's multiplier (on, type) on the zoom row's and the oscillator section's buttons. */
    void showMultiplier(float on, int type);
    /** Builds the pane and the Browser page's soundsource browser (once, when the index was there at construction). */
    void buildSoundsourceBrowser();

    int partIndex;
    int layer;
    XjEngine* engine;
    TabbedPaneSyncManager* links;
    bool built = false;
    /** Whether the soundsource index was there at construction (the Browser page then browses). */
    bool browsesSoundsources = false;
    SynthVoiceOverviewPane* editPage;
    SynthEditEnvelopePaneGroup* envelopeGroup = nullptr;
    SynthEditOscillatorPaneGroup* oscillatorGroup = nullptr;
    FilterModulePane* filterPage = nullptr;
    GOPresetMenuWithUpDownArrowsWithLabelCompound* outerFilterPreset = nullptr;
    WaveShaperZoomPane* waveShaperPage = nullptr;
    TabbedPaneWithRadioBar* zoomBar = nullptr;
    std::array<GOPane*, kZoomPositions> zoomPages{};
    std::array<GOOnOffButton3State*, kZoomPositions> zoomRow{};
    CBitmap* zoomRowImage = nullptr;
    std::array<GOPane*, 4> blankPages{};
    SoundsourceBrowserPane* soundsourceBrowser = nullptr;
    LayerModulationPage* modulationPage = nullptr;
    SingleModulationEditorTallPane* tallEditor = nullptr;
    SingleModulationEditorPaneGroup* modulationGroup = nullptr;
    GOKickButton* filterButton = nullptr;
    GOKickButton* envelopeButton = nullptr;
    GOKickButton* matrixButton = nullptr;
    GOKickButton* matrixBack = nullptr;
    CBitmap* matrixImage = nullptr;
    StepEnvelopePane* envelopePage = nullptr;
    SynthEditLFOPaneGroup* lfoGroup = nullptr;
    CBitmap* envelopeImage = nullptr;
    GOKickButton* filterBack = nullptr;
    GOKickButton* zoomBack = nullptr;
    GOKickButton* browserBack = nullptr;
    CBitmap* filterImage = nullptr;
    CBitmap* backImage = nullptr;
    /** The waveform choosers' menus of the zoom pages. */
    std::unique_ptr<PartWaveformMenus> waveformMenus;
};
