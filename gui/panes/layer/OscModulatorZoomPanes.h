#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <array>

class CBitmap;
class GORadioButtonBar;
class StraightLineWithTag;
class WaveformDisplayCallback;
class WaveformDisplayPane;
class XjEngine;

/**
    A layer's FM page: on/off, key tracking, the modulator's waveform chooser with its preview,
    frequency and depth, a two-position scale bar, and shape, pulse width and hard sync of the
    modulator's waveform. The ring page (OscRingZoomPane) is the same page on the ring modulator's
    entries.

    The scale bar's second position sends the stepped value 2; engine values above 0 show it.
    User-interface thread only; the page owns its controls.
*/
class OscFMZoomPane : public GOPane
{
public:
    /** The layer-local ids one modulator page edits. */
    struct Entries
    {
        int onOff, keyTrack, waveform, frequency, depth, scale, shape, pulseWidth, hardSync;
    };
    static constexpr Entries kFmEntries = {79, 80, 81, 16, 17, 82, 83, 84, 85};
    static constexpr Entries kRingEntries = {86, 92, 93, 90, 91, 94, 87, 88, 89};
    /** The stepped value the scale bar's second position sends. */
    static constexpr int kWideScale = 2;

    /** layerBase, partBase: flat first ids; kind: -2 FM (the layer page's), -3 ring. */
    OscFMZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parent, XjEngine* engine,
                  WaveformDisplayCallback* callback, int layer, int kind);
    ~OscFMZoomPane() override;

    /** The scale bar sends its stepped value; every other control goes up unchanged. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Scale values above 0 show the second position. */
    void setParameterValue(int tag, float value) override;
    /** The waveform preview's idle. */
    int idle() override;

    const Entries& getEntries() const { return entries; }
    GORadioButtonBar* getScaleBar() const { return scaleBar; }
    WaveformDisplayPane* getWaveformPane() const { return waveform; }
    /** The control of layer-local id; null when the page has none. */
    CControl* getControlOf(int offset) const;

protected:
    StraightLineWithTag* linkLine = nullptr;

private:
    Entries entries;
    GORadioButtonBar* scaleBar = nullptr;
    WaveformDisplayPane* waveform = nullptr;
    CBitmap* lamp;
    CBitmap* scaleImage;
};

/** The ring modulator's page: the FM page on the ring entries, with the layer-link line. */
class OscRingZoomPane : public OscFMZoomPane
{
public:
    /** Part-local id of the part's layer-link switch. */
    static constexpr int kLayerLink = 2477;

    OscRingZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parent, XjEngine* engine,
                    WaveformDisplayCallback* callback, int layer);
    ~OscRingZoomPane() override;

    StraightLineWithTag* getLinkLine() const { return linkLine; }
    /** The page's two decorative pictures. */
    CControl* getDecoration(int i) const { return decorations[size_t(i)]; }

private:
    std::array<CControl*, 2> decorations{};
};
