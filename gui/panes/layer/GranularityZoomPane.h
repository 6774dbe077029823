#pragma once

#include "gui/panes/layer/ZoomPageControls.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/CControl.h"

#include <array>
#include <memory>
#include <vector>

class CBitmap;
class GOOnOffButton;
class GOPopupMenu;
class SynthEngine;
class XjEngine;
struct LayerGrainSnapshot;

/**
    The picture of a granular layer: the layer's waveform (a synth waveform, or the outline of the
    soundsource's sample, drawn backwards when the soundsource plays reversed) across the view and,
    while granularity is the layer's multiplier, a marker for every sounding grain of the playing
    notes, read from the engine's grain snapshot.
*/
class GranWaveVisualizer : public CControl
{
public:
    /** The granular entries the picture keeps, in its own order. */
    static constexpr std::array<int, 8> kKeptOffsets = {151, 150, 155, 156, 153, 152, 157, 154};
    static constexpr int kBufferSize = 840;
    static constexpr int kLeftMargin = 6;
    /** The colour of the waveform's line. */
    static constexpr CColor kLineColour{0xa4, 0xa0, 0x9e, 0xff};
    /** The picture's ground: the zoom pages' dark panel colour, as behind their grilles. */
    static constexpr CColor kPictureColour{22, 25, 31, 255};

    /** engine: the part engine (not owned, may be null). */
    GranWaveVisualizer(const CRect& size, XjEngine* engine, int layer);
    ~GranWaveVisualizer() override;

    void draw(CDrawContext* context) override;
    /** Handled: the picture takes clicks without acting on them. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    void markSamples() { samplesMarked = true; }
    bool areSamplesMarked() const { return samplesMarked; }
    /** Stores the value of a kept entry (layer-local offset); false when the offset is not kept. */
    bool keepValue(int offset, float value);
    float getKeptValue(int index) const { return kept[size_t(index)]; }
    /** The oscillator type the last rendering answered (-1 before any). */
    int getOscillatorType() const { return oscillatorType; }
    /** Whether the waveform is drawn backwards. */
    bool isReversed() const;
    int getColumns() const { return columns; }
    /** The y of sample value s in a view of the picture's height, for a largest value peak. */
    double sampleY(float s, float peak) const;

    /** A playing note's place among the picture's note slots. */
    struct NoteSlot
    {
        /** The note's voice id, -1 while free. */
        int id = -1;
        int order = 0;
        int note = 60;
        /** The note's entry in the last snapshot. */
        int entry = -1;
    };
    static constexpr int kNoteSlots = 20;
    static constexpr int kMarkerGrains = 48;

    /**
        Takes the notes of a snapshot into the slots: a slot whose note is gone, or whose order went
        down (its voice plays a new note), is freed; a new note takes the first free slot (with
        sampledOnly, only notes that play a sample).
    */
    void updateNoteSlots(const LayerGrainSnapshot& snapshot, bool sampledOnly);
    const std::array<NoteSlot, kNoteSlots>& getNoteSlots() const { return slots; }
    /** Grain markers drawn by the last draw. */
    int getMarkersDrawn() const { return markersDrawn; }
    /** Every how many grains a marker is highlighted for a GranGrains value. */
    static int highlightPeriod(float grains);
    /** The colour of grain g's marker for the kept GranGrains, GranInterval and GranDetune values. */
    static CColor markerColour(int g, float grains, float interval, float detune);
    /** The vertical inset of grain g's marker in a view of height for a GranSpread value. */
    static double markerInset(int g, double height, float spread);

private:
    void drawGrainMarkers(CDrawContext* context);

    XjEngine* engine;
    SynthEngine* synth;
    int layer;
    int columns;
    std::vector<float> mono, left, right;
    std::unique_ptr<LayerGrainSnapshot> grains;
    std::array<NoteSlot, kNoteSlots> slots{};
    int markersDrawn = 0;
    std::array<float, 8> kept{};
    int oscillatorType = -1;
    bool samplesMarked = true;
};

/**
    A layer's GRAN zoom page: the multiplier switch (which chooses granularity as the layer's voice
    multiplier), the grain source switch and frame-location bar, the granular presets, the
    picture, the expand slider, eight knobs of the grains and the pitch direction and accumulation
    menus.

    User-interface thread only; the page owns its controls.
*/
class GranularityZoomPane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Layer-local ids. */
    static constexpr int kType = 0;
    static constexpr int kMultiplierType = 25;
    static constexpr int kMultiplier = 26;
    static constexpr int kDepth = 150;
    static constexpr int kIntensity = 151;
    static constexpr int kGrains = 152;
    static constexpr int kDetune = 153;
    static constexpr int kGliding = 154;
    static constexpr int kSmoothing = 155;
    static constexpr int kSpread = 156;
    static constexpr int kInterval = 157;
    static constexpr int kPitchDirection = 158;
    static constexpr int kPitchAccumulation = 159;
    static constexpr int kExpand = 160;
    static constexpr int kFrameLocation = 163;
    static constexpr int kSampleGrains = 164;
    /** The knobs' entries and reset values, in their order on the page. */
    static constexpr std::array<int, 8> kKnobOffsets = {kDepth, kIntensity, kSmoothing, kSpread,
                                                         kDetune, kGrains,    kInterval,  kGliding};
    static constexpr std::array<float, 8> kKnobResets = {0.75f, 0.0f, 0.5f, 1.0f, 0.0f, 0.15f, 1.0f, 1.0f};
    /** The tag under which a preset load suppresses undo recording. */
    static constexpr int kUndoTag = 667;

    /** layerBase, partBase: flat first ids; engine: the part engine (not owned, may be null). */
    GranularityZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parent, XjEngine* engine,
                        int layer);
    ~GranularityZoomPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The preset menu forgets its preset, then the base broadcast. */
    void broadcast(int code) override;
    void setParameterValue(int tag, float value) override;
    /** Redraws the picture while attached; 1. */
    int idle() override;

    void savePreset(const XjString& path, int menuId) override;
    void loadPreset(const XjString& path, int menuId) override;

    GranWaveVisualizer* getVisualizer() const { return visualizer; }
    GOPopupMenu* getAccumulationMenu() const { return accumulation; }
    GOPopupMenu* getDirectionMenu() const { return direction; }
    PresetMenu* getPresetMenu() const { return presetMenu; }
    GOOnOffButton* getMultiplierButton() const { return multiplier; }
    /** The knob of a granular entry (layer-local offset); null when none. */
    CControl* getKnob(int offset) const;

private:
    XjEngine* engine;
    SynthEngine* synth;
    int partBase;
    int layer;
    GranWaveVisualizer* visualizer = nullptr;
    GOPopupMenu* accumulation = nullptr;
    GOPopupMenu* direction = nullptr;
    PresetMenu* presetMenu = nullptr;
    GOOnOffButton* multiplier = nullptr;
    /** What the multiplier switch shows: lit only while this page's multiplier type is the active one. */
    MultiplierSwitchState multiplierState{0, 2};
    std::array<CControl*, 8> knobs{};
    std::vector<CBitmap*> images;
};
