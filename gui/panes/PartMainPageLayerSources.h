#pragma once

#include "gui/toolkit/GOPane.h"

#include <array>
#include <memory>

class CControl;
class GOCanvasWithBitmapFromDiskFile;
class GOKickButton;
class GOTextDisplay;
class LayerSoundsourceDisplay;
class SoundsourceArrows;
class TabbedPane;
class XjEngine;

/**
    What each layer of a part plays, in the Main page's layer overview: one two-page pane a layer, 61 pixels
    apart. A layer playing a sampled soundsource shows its soundsource page (picture, name, previous and next
    arrows); any other oscillator type shows its synth page (the waveform's name). The arrows' presses go up
    the chain: the part editor steps that layer's soundsource browser. The pages follow each layer's soundsource
    on the idle (the part sends no notice when it changes).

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

    /** A layer's oscillator type chooses its page; every other tag as any pane. */
    void setParameterValue(int tag, float value) override;
    /** Each soundsource page follows its layer's soundsource; 1 when one showed a new one. */
    int idle() override;

    /** +1 for a next arrow, -1 for a previous one (layer set to the arrow's layer), 0 for any other control. */
    int soundsourceStep(const CControl* control, int& layer) const;

    /** The page layer (0..3) shows. */
    int shownPage(int layer) const;
    GOTextDisplay* getSoundsourceName(int layer) const;
    GOTextDisplay* getSynthName(int layer) const;
    GOCanvasWithBitmapFromDiskFile* getSoundsourcePicture(int layer) const;
    GOKickButton* getPreviousArrow(int layer) const;
    GOKickButton* getNextArrow(int layer) const;

private:
    struct LayerRow;
    void showType(int layer, int type);

    int partIndex;
    XjEngine* engine;
    std::array<std::unique_ptr<LayerRow>, 4> rows;
};
