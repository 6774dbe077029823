#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <array>

class CBitmap;
class CControl;
class GOKickButton;
class GOKnob;
class GOOnOffButton;
class GOVertSlider;
class SynthEngine;
class XjEngine;

/**
    The simple view of one envelope of a layer (amplitude, filter or one of the part's
    modulation envelopes): attack, decay, sustain and release sliders, a hold knob or the
    "Simp" button, a depth or velocity-sensitivity knob and the envelope's preset menu.

    The sliders show the engine's shape, re-read on every update of their tags; a change
    goes to the parent listener inside one undo step of the pane. The preset menu lists the
    "env" presets of the factory and user "Envelope" folders and reads the chosen one into the
    pane's envelope. User-interface thread only; the pane owns its controls.
*/
class SynthEditEnvelopePane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Envelope kinds: 0 amplitude, 1 filter, 2 to 5 the modulation envelopes 1 to 4. */
    static constexpr int kAmplitudeKind = 0;
    static constexpr int kFilterKind = 1;
    static constexpr int kKindCount = 6;
    /** Offsets in an envelope block. */
    static constexpr int kTrigger = 0;
    static constexpr int kSimplify = 1;
    static constexpr int kDepth = 7;
    static constexpr int kSync = 11;
    static constexpr int kVelocitySensitivity = 13;
    static constexpr int kAttack = 19;
    static constexpr int kHold = 20;
    static constexpr int kDecay = 21;
    static constexpr int kSustain = 22;
    static constexpr int kRelease = 23;
    /** Layer-local first ids of the amplitude and filter envelopes. */
    static constexpr int kAmplitudeOffset = 166;
    static constexpr int kFilterOffset = 270;
    /** The tag under which an edit suppresses undo recording. */
    static constexpr int kUndoTag = 4446;
    /** The four sliders: attack, decay, sustain, release. */
    static constexpr int kSliderCount = 4;

    /**
        kind 0..5; (x, y): the pane's origin; layerBase, partBase: flat first ids; engine: the part
        engine (not owned; may be null); holdKnob: the hold knob instead of the "Simp" button.
    */
    SynthEditEnvelopePane(int kind, int x, int y, int layerBase, int partBase, GOControlListener* parent,
                          XjEngine* engine, int layer, bool holdKnob);
    ~SynthEditEnvelopePane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The preset menu forgets its preset, then the base broadcast. */
    void broadcast(int code) override;
    /** The envelope's tags re-read the shape; its sync sets or removes the sliders' detents. */
    void setParameterValue(int tag, float value) override;
    /** Follows the shape's point count with the "Simp" button: 1 when it turned the button on. */
    int idle() override;

    /** Reads an envelope preset into the pane's envelope (one undo step) and has the editor re-read it. */
    void loadPreset(const XjString& path, int context) override;
    /** Writes the pane's envelope as an envelope preset. */
    void savePreset(const XjString& path, int context) override;

    /** Shows the engine's shape on the sliders and the hold knob. */
    void refreshValues();

    int getKind() const { return kind; }
    /** The flat first id of the envelope's block (its "trg" entry). */
    int getEnvelopeTag() const { return envelopeTag; }
    /** The part-local id that names the envelope to the engine; -1 when the engine has none. */
    int getEnvelopeId() const { return envelopeId; }
    /** Slider i: 0 attack, 1 decay, 2 sustain, 3 release. */
    GOVertSlider* getSlider(int i) const { return i >= 0 && i < kSliderCount ? sliders[size_t(i)] : nullptr; }
    GOKnob* getHoldKnob() const { return holdKnob; }
    GOKnob* getSecondKnob() const { return secondKnob; }
    /** The "Simp" button; null when the pane shows the hold knob. */
    GOOnOffButton* getSimplifyButton() const { return simplifyButton; }
    PresetMenu* getPresetMenu() const { return presetMenu; }

    /** The flat first id of envelope kind of a layer (0 and 1) or of the part (2..5). */
    static int envelopeTagOf(int kind, int layerBase, int partBase, SynthEngine* synth);

    /** Where the controls stand: the full pane or the compact tile. */
    struct Layout
    {
        int sliderSpacing, sliderLength, presetWidth, presetHeight;
        int knobX, holdY, secondY, buttonX;
    };

protected:
    SynthEditEnvelopePane(int kind, int x, int y, int layerBase, int partBase, GOControlListener* parent,
                          XjEngine* engine, int layer, bool holdKnob, const Layout& layout);

private:
    void build(int x, int y, const Layout& layout);
    /** Sets the "Simp" button's state and its mouse input. */
    void showSimplifyState(bool on);

    int kind;
    int layer;
    int partBase;
    int envelopeTag;
    int envelopeId;
    bool withHoldKnob;
    XjEngine* engine;
    SynthEngine* synth;

    std::array<GOVertSlider*, kSliderCount> sliders{};
    GOKnob* holdKnob = nullptr;
    GOKnob* secondKnob = nullptr;
    GOOnOffButton* simplifyButton = nullptr;
    PresetMenu* presetMenu = nullptr;
    CBitmap* lamp = nullptr;
};

/** The envelope view rearranged for the narrow tile of the tall modulation editor. */
class SynthEditEnvelopeCompactPane : public SynthEditEnvelopePane
{
public:
    SynthEditEnvelopeCompactPane(int kind, int x, int y, int layerBase, int partBase, GOControlListener* parent,
                                 XjEngine* engine, int layer, bool holdKnob);

    /** The invisible click area at the tile's top right. */
    GOKickButton* getClickArea() const { return clickArea; }

private:
    GOKickButton* clickArea = nullptr;
};
