#pragma once

#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "platform/gui/CColor.h"

#include <vector>

class WaveformDisplay;

/** Told just before a waveform display draws (the owner may refill the samples). */
class WaveformDisplayPredrawCallback
{
public:
    virtual ~WaveformDisplayPredrawCallback() = default;
    virtual void waveformWillDraw(WaveformDisplay* display) = 0;
};

/**
    One cycle or excerpt of a waveform drawn as a line, above a chooser of
    waveform folders with step arrows. The chooser's leaves are folders; a
    choice (or an arrow step) asks the handler to load the folder. The
    wavetable folders of the add-on libraries are listed in a submenu
    "Ostrand". The owner fills the samples, one value per pixel column.
*/
class WaveformDisplay : public GOPresetMenuWithUpDownArrowsWithLabelCompound
{
public:
    WaveformDisplay(int x, int y, GOPane* pane, PresetMenuCallbackHandler* handler, const char* folder, int32_t tag,
                    float lineFraction, int sampleCount, int margin, int height, float gain, CBitmap* background,
                    WaveformDisplayPredrawCallback* predraw, const XjStringList* customEntries,
                    const CColor& lineColour, const CColor& backColour, int context, int lineWidth);

    void draw(CDrawContext* context) override;
    /** Arrow steps move the chooser (the up arrow stays on the first folder) and load the folder. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    /** The height, in pixels, of the line area. */
    float lineAreaHeight() const;
    /** Where value is drawn vertically, for a largest value m (see draw). */
    double lineY(float value, float m) const;

    std::vector<float> samples;
    int firstSample = 0;
    int sampleStride = 1;
    /** The value that fills the height; 0 or less means the largest absolute value drawn. */
    float peak = -1.0f;

private:
    CColor lineColour;
    CColor backColour;
    CBitmap* backgroundBitmap;
    int margin;
    float gain;
    float lineFraction;
    int lineWidth;
    int context;
    PresetMenuCallbackHandler* handler;
    WaveformDisplayPredrawCallback* predraw;
};
