#pragma once

#include "gui/panes/layer/ZoomPageControls.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <array>
#include <vector>

class CBitmap;
class CControl;
class GOOnOffButton;
class GOPresetMenuWithUpDownArrowsWithLabelCompound;
class GOTextDisplay;
class PitchTransposeMenu;
class StepperDisplay;
class SynthEngine;
class WaveformDisplayCallback;
class XjEngine;

/**
    A layer's HARM zoom page: the multiplier switch (which chooses the harmonia as the layer's voice
    multiplier), the mix, the harmonia presets, phase sync, and a row per harmony voice with on/off,
    level, pan, transposition, tune, shape, symmetry, sync and a waveform chooser. A soundsource
    layer has no waveform of its own to shape: its rows show "N / A" in the waveform's place.

    User-interface thread only; the page owns its controls.
*/
class HarmoniaZoomPane : public GOPane, public PresetMenuCallbackHandler
{
public:
    static constexpr int kVoiceRows = 4;
    /** Layer-local ids. */
    static constexpr int kType = 0;
    static constexpr int kMultiplierType = 25;
    static constexpr int kMultiplier = 26;
    static constexpr int kPhaseSync = 101;
    static constexpr int kHarmonyBlock = 102;
    static constexpr int kHarmonyEntries = 47;
    static constexpr int kMix = 148;
    /** Layer-local ids of harmony voice v (1..5): k-th attribute (0 on/off .. 8 waveform). */
    static constexpr int voiceEntry(int v, int k) { return kHarmonyBlock + (v - 1) + 5 * k; }
    enum VoiceAttribute
    {
        kOnOff = 0,
        kLevel = 1,
        kPan = 2,
        kTune = 3,
        kSemitones = 4,
        kShape = 5,
        kSymmetry = 6,
        kSync = 7,
        kWaveform = 8
    };
    /** The built-in entries of a voice's waveform chooser. */
    static constexpr int kBuiltInWaveforms = 5;
    static constexpr int kPresetMenuId = 99;
    static constexpr int kUndoTag = 3356;
    static constexpr int kSampledType = 10000;

    /** layerBase, partBase: flat first ids; callback: the part editor's waveform loads (may be null). */
    HarmoniaZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parent, XjEngine* engine,
                     WaveformDisplayCallback* callback, int layer);
    ~HarmoniaZoomPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The preset menu forgets its preset; other than for code 5 the waveform choosers show "OSC". */
    void broadcast(int code) override;
    void setParameterValue(int tag, float value) override;

    void savePreset(const XjString& path, int menuId) override;
    /** Menu 99: a harmonia preset; menus 0..3: a waveform file for that voice. */
    void loadPreset(const XjString& path, int menuId) override;

    PitchTransposeMenu* getTransposeMenu(int row) const { return rows[size_t(row)].transpose; }
    GOPresetMenuWithUpDownArrowsWithLabelCompound* getWaveformChooser(int row) const { return rows[size_t(row)].waveform; }
    GOTextDisplay* getUnavailableLabel(int row) const { return rows[size_t(row)].unavailable; }
    CControl* getVoiceControl(int row, int attribute) const;
    StepperDisplay* getPhaseSyncStepper() const { return phaseSync; }
    CControl* getMixSlider() const { return mix; }
    GOOnOffButton* getMultiplierButton() const { return multiplier; }
    PresetMenu* getPresetMenu() const { return presetMenu; }

private:
    struct VoiceRow
    {
        PitchTransposeMenu* transpose = nullptr;
        GOPresetMenuWithUpDownArrowsWithLabelCompound* waveform = nullptr;
        GOTextDisplay* unavailable = nullptr;
        std::array<CControl*, 9> controls{};
    };
    /** The row whose waveform chooser is control; -1 when none. */
    int rowOfWaveform(const CControl* control) const;
    void showWaveformEntry(int row, float value);
    void showChooserEntry(int row, int entry, const char* text);

    XjEngine* engine;
    SynthEngine* synth;
    WaveformDisplayCallback* callback;
    int partBase;
    int layer;
    std::array<VoiceRow, kVoiceRows> rows{};
    StepperDisplay* phaseSync = nullptr;
    CControl* mix = nullptr;
    GOOnOffButton* multiplier = nullptr;
    /** What the multiplier switch shows: lit only while this page's multiplier type is the active one. */
    MultiplierSwitchState multiplierState{0, 1};
    PresetMenu* presetMenu = nullptr;
    XjStringList waveformEntries;
    std::vector<CBitmap*> images;
};
