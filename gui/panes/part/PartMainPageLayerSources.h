#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <array>
#include <memory>

class CBitmap;
class CControl;
class GOCanvasWithBitmapFromDiskFile;
class GOKickButton;
class GOTextDisplay;
class LayerSoundsourceDisplay;
class PartWaveformMenus;
class SoundsourceArrows;
class TabbedPane;
class WaveformDisplayPane;
class XjEngine;

/**
    What each layer of a part plays, in the Main page's layer overview: one two-page pane a layer, 61 pixels
    apart. A layer playing a sampled soundsource shows its soundsource page (picture, name, previous and next
    arrows, mode button); any other oscillator type shows its synth page (the waveform's name, its drawn
    waveform with its chooser, and arrows that step the waveform).

    The soundsource page's controls go up the chain: the part editor steps that layer's soundsource browser
    (arrows), opens it (a click on the picture or the name) or shows the layer's soundsource overlay (mode
    button). The synth page's arrows step the chooser, which sends the layer's new oscillator type up. The
    pages follow each layer's soundsource on the idle (the part sends no notice when it changes).

    User-interface thread only. The pane owns its pages and controls.
*/
class MainPageLayerSources : public GOPane
{
public:
    /** The pages of a layer. */
    enum LayerPage
    {
        kSoundsourcePage = 0,
        kSynthPage = 1
    };
    /** The oscillator type of a sampled soundsource. */
    static constexpr int kSampledType = 10000;
    static constexpr int kRowSpacing = 61;

    /** (x, y): layer A's row; partIndex 0..7; engine: the part engine (not owned, may be null). */
    MainPageLayerSources(int x, int y, int partIndex, XjEngine* engine, GOControlListener* parent);
    ~MainPageLayerSources() override;

    /** A synth page's arrow steps its layer's waveform; every other control goes to the parent listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** A layer's oscillator type chooses its page; the waveform displays get their layers' values. */
    void setParameterValue(int tag, float value) override;
    /** Each soundsource page follows its layer's soundsource, each synth page renders its waveform; 1 when one did. */
    int idle() override;

    /** +1 for a next arrow, -1 for a previous one (layer set to the arrow's layer), 0 for any other control. */
    int soundsourceStep(const CControl* control, int& layer) const;
    /** The layer (0..3) whose soundsource picture or name control is, while its soundsource page shows; else -1. */
    int browserLayerOf(const CControl* control) const;
    /** The layer (0..3) whose mode button control is; else -1. */
    int modeLayerOf(const CControl* control) const;

    /** The page layer (0..3) shows. */
    int shownPage(int layer) const;
    GOTextDisplay* getSoundsourceName(int layer) const;
    GOTextDisplay* getSynthName(int layer) const;
    GOCanvasWithBitmapFromDiskFile* getSoundsourcePicture(int layer) const;
    GOKickButton* getPreviousArrow(int layer) const;
    GOKickButton* getNextArrow(int layer) const;
    GOKickButton* getModeButton(int layer) const;
    WaveformDisplayPane* getWaveformPane(int layer) const;
    /** The synth page's arrows. */
    GOKickButton* getPreviousWaveformArrow(int layer) const;
    GOKickButton* getNextWaveformArrow(int layer) const;

private:
    struct LayerRow;
    void showType(int layer, int type);
    LayerRow& row(int layer) const;

    int partIndex;
    XjEngine* engine;
    /** The waveform choosers' answers; their choices go up through this pane. */
    std::unique_ptr<PartWaveformMenus> waveformMenus;
    CBitmap* modeImage = nullptr;
    std::array<std::unique_ptr<LayerRow>, 4> rows;
};
