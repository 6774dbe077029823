#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/controls/WaveformDisplay.h"
#include "foundation/XjStringList.h"

#include <array>

class GOPopupMenu;
class SynthEngine;
class XjEngine;

/**
    What a waveform chooser asks of the part editor: the label of an engine value, the value of a
    chosen entry, and the load of a waveform file. kind tells the chooser's table: -1 the layer's
    main oscillator, -2 the FM and -3 the ring modulator; 0..3 a harmonia voice.
*/
class WaveformDisplayCallback
{
public:
    virtual ~WaveformDisplayCallback() = default;
    /** Selects (or names) the entry of value in menu; false when the value is not known. */
    virtual bool waveformMenuText(int tag, float value, int layer, GOPopupMenu* menu, XjEngine* engine, int kind) = 0;
    /** Sends tag with the value of menu's chosen entry up the editor's chain (a file entry sends nothing). */
    virtual void stepWaveform(int layer, int tag, GOPopupMenu* menu, int kind) = 0;
    /** Loads the waveform bundle at path into the layer's table of kind. */
    virtual void loadWaveformBundle(const XjString& path, int layer, int tag, int kind) = 0;
};

/**
    The folder of waveform bundles of the part engine and the built-in names of the main
    oscillator's chooser: "SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise".
*/
void listWaveformNames(XjEngine* engine, XjString& folder, XjStringList& names);
/** The same folder and the modulators' built-in names: "Saw", "Triangle", "Sine", "Noise". */
void listModulatorWaveformNames(XjEngine* engine, XjString& folder, XjStringList& names);

/** How a waveform display is drawn: its preview points (its width less two margins), line area and colour. */
struct WaveformDisplayLook
{
    int points = 280;
    float lineFraction = 0.8f;
    CColor lineColour = kToolkitBlue;
};

/**
    A waveform chooser with a drawn preview of one oscillator of a layer (main, FM or ring). The
    chooser's built-in entries and its waveform folders come from the part engine; a choice goes to
    the part editor's WaveformDisplayCallback, never straight to the parent. The preview is rendered
    by the engine on the next idle after the waveform or its shape, symmetry or sync changed.

    User-interface thread only; the pane owns its controls.
*/
class WaveformDisplayPane : public GOPane, public PresetMenuCallbackHandler, public WaveformDisplayPredrawCallback
{
public:
    /** Oscillator kinds. */
    static constexpr int kMainOscillator = -1;
    static constexpr int kFmModulator = -2;
    static constexpr int kRingModulator = -3;
    /** The tag under which a waveform load suppresses undo recording. */
    static constexpr int kUndoTag = 1515;
    /** Preview points and the space around them. */
    static constexpr int kPreviewPoints = 280;
    static constexpr int kPreviewMargin = 8;

    /** The layer-local id of kind's waveform entry. */
    static int waveformOffset(int kind);
    /** The layer-local ids of the entries whose change redraws kind's preview. */
    static std::array<int, 3> redrawOffsets(int kind);

    using Look = WaveformDisplayLook;

    /**
        layerBase: the layer's flat first id; partBase: the part's; engine: the part engine (not owned,
        may be null); callback: the part editor's (may be null); names: the chooser's built-in entries.
    */
    WaveformDisplayPane(int x, int y, GOControlListener* parent, const char* folder, int layerBase, int partBase,
                        int height, int layer, XjEngine* engine, WaveformDisplayCallback* callback,
                        const XjStringList& names, int kind, const WaveformDisplayLook& look = {});
    ~WaveformDisplayPane() override;

    /** A choice on the chooser goes to the callback; other controls to the parent. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The waveform entry selects its chooser entry; the shape entries mark the preview. */
    void setParameterValue(int tag, float value) override;
    /** Renders a marked preview while attached; 1. */
    int idle() override;

    void savePreset(const XjString&, int) override {}
    /** A waveform file from the chooser: one undo step around the callback's load. */
    void loadPreset(const XjString& path, int menuId) override { loadWaveform(path, menuId); }
    void loadWaveform(const XjString& path, int menuId);
    void waveformWillDraw(WaveformDisplay*) override {}
    /**
        Steps the chooser to its next (forward) or previous entry and takes it, as the chooser's own arrows do;
        backwards it also steps between the built-in waveforms. Nothing while the chooser's menu is not built.
    */
    void stepWaveform(bool forward);

    WaveformDisplay* getDisplay() const { return display; }
    bool isPreviewMarked() const { return previewMarked; }
    int getKind() const { return kind; }

private:
    bool menuBuilt() const;

    XjEngine* engine;
    SynthEngine* synth;
    int layer;
    int partBase;
    int kind;
    WaveformDisplayCallback* callback;
    WaveformDisplay* display = nullptr;
    XjStringList names;
    bool previewMarked = true;
};

/**
    The part editor's answers to waveform choosers: the menu positions of the built-in waveforms
    and their engine values, for the main oscillator (kind -1) and for the modulators and harmonia
    voices (any other kind). Chosen values go up through chain.
*/
class PartWaveformMenus : public WaveformDisplayCallback
{
public:
    /** The engine values of a waveform file in the two layouts. */
    static constexpr int kMainFileValue = 8000;
    static constexpr int kModulatorFileValue = 4;

    /** engine: the part engine (not owned, may be null); chain: where chosen values go (not owned). */
    PartWaveformMenus(XjEngine* engine, GOPane* chain);

    /** The engine value of menu position p for kind; -1 for a file position. */
    static int valueOfPosition(int kind, int position);
    /** The menu position of engine value for kind; -1 when it is a file or not known. */
    static int positionOfValue(int kind, int value);

    bool waveformMenuText(int tag, float value, int layer, GOPopupMenu* menu, XjEngine* engine, int kind) override;
    void stepWaveform(int layer, int tag, GOPopupMenu* menu, int kind) override;
    void loadWaveformBundle(const XjString& path, int layer, int tag, int kind) override;

private:
    XjEngine* engine;
    GOPane* chain;
};
