#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <map>

class CBitmap;
class CControl;

/**
    The Edit page of one layer: the layer's filter section (on/off, cutoff,
    resonance, key tracking and its invert, envelope depth and its invert, gain,
    variant) and its per-voice controls (amplitude, pan, semitone menu, coarse
    and fine pitch, key tracking). Every control is tagged with the layer's flat
    id for it and goes unchanged to the parent listener. The page owns its controls.
*/
class SynthVoiceOverviewPane : public GOPane
{
public:
    /** Layer-local ids of the page. */
    static constexpr int kCoarsePitch = 6;
    static constexpr int kFinePitch = 7;
    static constexpr int kTuneSemi = 9;
    static constexpr int kPan = 11;
    static constexpr int kKeyTrack = 19;
    static constexpr int kAmplitude = 22;
    static constexpr int kFilterOn = 300;
    static constexpr int kCutoff = 303;
    static constexpr int kResonance = 304;
    static constexpr int kFilterKeyTracking = 305;
    static constexpr int kFilterKeyTrackingInvert = 306;
    static constexpr int kEnvelopeDepth = 308;
    static constexpr int kEnvelopeDepthInvert = 309;
    static constexpr int kFilterVariant = 311;
    static constexpr int kFilterGain = 331;
    /** The semitone menu: +24 down to -24. */
    static constexpr int kSemitoneEntries = 49;

    /** partIndex 0..7, layer 0..3; parent: the part editor. */
    SynthVoiceOverviewPane(int partIndex, int layer, GOControlListener* parent);
    ~SynthVoiceOverviewPane() override;

    int getLayer() const { return layer; }
    /** The layer's flat id of layer-local id k. */
    int layerTag(int k) const { return getTagBase() + k; }
    /** The page's control of layer-local id k (null when it has none). */
    CControl* getControlOf(int k) const;

private:
    void place(CControl* control, int localId);

    int layer;
    CBitmap* lamp = nullptr;
    std::map<int, CControl*> byId;
};
