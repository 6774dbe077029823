#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <memory>

class CBitmap;
class GOCanvasWithBitmapFromDiskFile;
class GOHorizSlider;
class GOKickButton;
class GOOnOffButton;
class GORadioButtonBar;
class GOTextDisplay;
class LayerSoundsourceDisplay;
class SoundsourceArrows;
class PitchTransposeMenu;
class WaveformDisplayCallback;
class WaveformDisplayPane;
class XjEngine;

/**
    The enlarged oscillator page of a layer: a sampled tab (picture, reverse, timbre, timbre mode,
    start, start slope) and a synth tab (waveform display, pitch/sync switch, shape, symmetry, hard
    sync, analog, phase, start slope), with coarse and fine pitch, fine scale, transposition and key
    tracking common to both. Choosing a tab switches the layer's oscillator type between the sampled
    soundsource and the synth waveform chosen last.

    User-interface thread only; the page owns its controls and pages.
*/
class OscMainZoomPane : public TabbedPaneWithRadioBar
{
public:
    enum Tab
    {
        kSampledTab = 0,
        kSynthTab = 1
    };
    /** Layer-local ids of the oscillator block. */
    static constexpr int kType = 0;
    static constexpr int kTune = 6;
    static constexpr int kTuneFine = 7;
    static constexpr int kFineScale = 8;
    static constexpr int kSemitones = 9;
    static constexpr int kShape = 14;
    static constexpr int kSymmetry = 15;
    static constexpr int kHardSync = 18;
    static constexpr int kKeyTracking = 19;
    static constexpr int kPhase = 20;
    static constexpr int kAnalog = 21;
    static constexpr int kSynthStartSlope = 23;
    static constexpr int kSampledStartSlope = 24;
    static constexpr int kPitchOrSync = 31;
    /** Offsets in the layer's multisample block (part-local 2032 + 34 x layer). */
    static constexpr int kReverse = 28;
    static constexpr int kTimbre = 29;
    static constexpr int kTimbreMode = 30;
    static constexpr int kStart = 31;
    /** The editor's background image of the sampled tab; the synth tab's is the next one. */
    static constexpr int kSampledBackground = 6335;
    /** The oscillator type of the sampled soundsource. */
    static constexpr int kSampledType = 10000;

    /** The fine-scale values of the bar's positions. */
    static constexpr std::array<int, 3> kFineScaleValues = {1, 7, 12};
    /** The bar position of a fine-scale value: 1 for 7, 2 for 12, else 0. */
    static int fineScalePosition(int value);

    /**
        (x, y): the page's origin; partBase, layerBase: flat first ids; engine: the part engine (not
        owned, may be null); callback: the part editor's waveform menus (may be null).
    */
    OscMainZoomPane(int x, int y, int partBase, int layerBase, GOControlListener* parent, XjEngine* engine,
                    WaveformDisplayCallback* callback, int layer);
    ~OscMainZoomPane() override;

    /** The tab bar switches the type; the fine-scale bar and the transpose menu send their values. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The type picks the tab; the pitch/sync switch rebinds the first synth slider; fine scale its bar. */
    void setParameterValue(int tag, float value) override;
    /** The waveform preview's idle; on the sampled tab, the name and picture follow a new soundsource. */
    int idle() override;
    /** Shows the layer's soundsource again (a patch or soundsource may have loaded), then the base broadcast. */
    void broadcast(int code) override;
    /** The sampled tab's name and picture show the soundsource of the layer's first slot, "(empty)" without one. */
    void showSoundsource();

    int getRememberedSynthType() const { return rememberedSynthType; }
    GOHorizSlider* getCoarseSlider(int tab) const { return coarse[size_t(tab)]; }
    GOHorizSlider* getFineSlider() const { return fine; }
    GORadioButtonBar* getFineScaleBar() const { return fineScaleBar; }
    PitchTransposeMenu* getTransposeMenu() const { return transpose; }
    WaveformDisplayPane* getWaveformPane() const { return waveform; }
    GOOnOffButton* getPitchOrSyncButton() const { return pitchOrSync; }
    GOTextDisplay* getSoundsourceName() const { return soundsourceName; }
    GOCanvasWithBitmapFromDiskFile* getSoundsourcePicture() const { return picture; }
    /** The sampled tab's arrows; their presses go up to the layer pane, which steps the layer's soundsource. */
    GOKickButton* getPreviousArrow() const;
    GOKickButton* getNextArrow() const;
    /** +1 for the next arrow, -1 for the previous one, 0 for any other control. */
    int soundsourceStep(const CControl* control) const;

private:
    int partBase;
    int layer;
    XjEngine* engine;
    int rememberedSynthType = 0;
    int currentType = kSampledType;
    GOPane* common = nullptr;
    std::array<GOPane*, 2> tabs{};
    std::array<GOHorizSlider*, 2> coarse{};
    GOHorizSlider* fine = nullptr;
    GORadioButtonBar* fineScaleBar = nullptr;
    PitchTransposeMenu* transpose = nullptr;
    GOOnOffButton* pitchOrSync = nullptr;
    WaveformDisplayPane* waveform = nullptr;
    GOCanvasWithBitmapFromDiskFile* picture = nullptr;
    GOTextDisplay* soundsourceName = nullptr;
    std::unique_ptr<LayerSoundsourceDisplay> shownSoundsource;
    std::unique_ptr<SoundsourceArrows> arrows;
    CBitmap* tabImage;
    CBitmap* lamp;
    CBitmap* fineScaleImage;
    CBitmap* slopeImage;
    CBitmap* timbreModeImage;
};
