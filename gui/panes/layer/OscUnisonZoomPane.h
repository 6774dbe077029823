#pragma once

#include "gui/panes/layer/ZoomPageControls.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"

#include <array>
#include <vector>

class CBitmap;
class GOHorizSlider;
class GOOnOffButton;
class GOPopupMenuWithUpDownArrows;
class StepperDisplay;
class SynthEngine;
class XjEngine;

/**
    The picture of a layer's unison voices: the main oscillator's waveform drawn as a front line
    and up to nine layers behind it, each stretched, raised, shifted and dimmed by the unison
    depth, spread, detune, drift, octave and analog settings and by per-layer random constants
    drawn when the picture is made.
*/
class UnisonVisualizer : public CControl
{
public:
    enum Value
    {
        kDepth = 0,
        kSpread = 1,
        kDetune = 2,
        kDrift = 3,
        kOctave = 4,
        kAnalog = 5,
        kValueCount = 6
    };
    static constexpr int kLayers = 10;

    /** size: the view; engine: the part engine (not owned, may be null); colour: the front line's halo. */
    UnisonVisualizer(const CRect& size, XjEngine* engine, int layer, const CColor& colour);

    void draw(CDrawContext* context) override;

    void setPictureValue(int index, float value) { values[size_t(index)] = value; }
    float getPictureValue(int index) const { return values[size_t(index)]; }
    /** Asks for the waveform to be rendered again before the next drawing. */
    void markSamples() { samplesMarked = true; }
    bool areSamplesMarked() const { return samplesMarked; }

    /** The read-speed factor of a decoded octave choice: 0.25, 0.5, 2 or 4 for 0, 1, 3, 4, else 1. */
    static float octaveFactor(int choice);
    /** How far layer n (0 the front) advances in the samples per point. */
    float layerStep(int n) const;
    /** Whether layer n is bright enough to be drawn. */
    bool isLayerDrawn(int n) const;
    /** The points drawn across the picture. */
    int getPointCount() const { return points; }
    /** The per-layer constants (for a test that sets them). */
    void setLayerConstants(int n, float c, float d);

private:
    CColor layerColour(int n) const;
    void drawLayer(CDrawContext& context, int n, const CPoint& origin, float peak, int halfHeight) const;

    SynthEngine* synth;
    int layer;
    CColor colour;
    int points;
    std::vector<float> samples;
    std::array<float, kValueCount> values{};
    std::array<float, kLayers> spreadC{};
    std::array<float, kLayers> offsetD{};
    bool samplesMarked = true;
};

/**
    A layer's UNISON zoom page: the multiplier switch, depth, spread, detune and its range, drift,
    analog, octave and phase sync of the unison voices, and their picture. The octave menu and the
    phase-sync stepper send their own value codes; the multiplier switch also chooses unison as the
    layer's voice multiplier.

    User-interface thread only; the page owns its controls.
*/
class OscUnisonZoomPane : public GOPane
{
public:
    /** Layer-local ids. */
    static constexpr int kType = 0;
    static constexpr int kShape = 14;
    static constexpr int kSymmetry = 15;
    static constexpr int kHardSync = 18;
    static constexpr int kAnalog = 21;
    static constexpr int kMultiplierType = 25;
    static constexpr int kMultiplier = 26;
    static constexpr int kDepth = 95;
    static constexpr int kDetune = 96;
    static constexpr int kSpread = 97;
    static constexpr int kDetuneRange = 98;
    static constexpr int kOctave = 99;
    static constexpr int kDrift = 100;
    static constexpr int kPhaseSync = 101;
    static constexpr int kSampledType = 10000;
    static constexpr int kPhaseSteps = 5;

    /** The value the phase-sync stepper sends at step s, and the step that shows value. */
    static float phaseSyncValue(int step);
    static int phaseSyncStep(float value);

    OscUnisonZoomPane(int x, int y, int layerBase, GOControlListener* parent, XjEngine* engine, int layer,
                      const CColor& visualizerColour);
    ~OscUnisonZoomPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;

    UnisonVisualizer* getVisualizer() const { return visualizer; }
    GOPopupMenuWithUpDownArrows* getOctaveMenu() const { return octaveMenu; }
    StepperDisplay* getPhaseSyncStepper() const { return phaseSync; }
    GOOnOffButton* getMultiplierButton() const { return multiplier; }
    GOHorizSlider* getDriftSlider() const { return drift; }
    /** The decorative picture shown beside the drift and analog sliders of a synthesized layer. */
    CControl* getDecoration() const { return decoration; }
    GOHorizSlider* getAnalogSlider() const { return analog; }
    GOHorizSlider* getDetuneSlider() const { return detune; }
    GOOnOffButton* getDetuneRangeButton() const { return detuneRange; }

private:
    UnisonVisualizer* visualizer = nullptr;
    GOPopupMenuWithUpDownArrows* octaveMenu = nullptr;
    StepperDisplay* phaseSync = nullptr;
    GOOnOffButton* multiplier = nullptr;
    /** What the multiplier switch shows: lit only while this page's multiplier type is the active one. */
    MultiplierSwitchState multiplierState{0, 0};
    GOHorizSlider* drift = nullptr;
    CControl* decoration = nullptr;
    GOHorizSlider* analog = nullptr;
    GOHorizSlider* detune = nullptr;
    GOOnOffButton* detuneRange = nullptr;
    std::vector<CBitmap*> images;
};
