/*
 * Builds the FM and ring modulator pages of a layer from one class, which picks a table of
 * layer-local ids by kind and tags its controls with the layer base plus an id from that table.
 * Edits travel up through valueChanged and engine values come down through setParameterValue. The
 * scale bar is translated in both directions; the other controls use the GOPane handling. The ring
 * page is the finished FM page with a link line and two decorations added.
 */
#include "gui/panes/layer/OscModulatorZoomPanes.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/LineControls.h"
#include "platform/gui/CBitmap.h"

namespace
{
constexpr int kModulatorWideSlider = 300, kModulatorColumnSlider = 200;
} // namespace

OscFMZoomPane::OscFMZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parentListener,
                             XjEngine* engine, WaveformDisplayCallback* callback, int layer, int kind)
    : GOPane(parentListener, layerBase),
      entries(kind == WaveformDisplayPane::kRingModulator ? kRingEntries : kFmEntries),
      lamp(makePartPageLamp(16, 12)), scaleImage(makeLayerPageBar(40, 16, {"x1", "x10"}))
{
    addZoomBackdrop(*this);
    const int L = layerBase;
    const bool ring = kind == WaveformDisplayPane::kRingModulator;
    addZoomButton(*this, x, y, L + entries.onOff, lamp, ring ? "Ring" : "FM");
    addZoomButton(*this, x + 200, y, L + entries.keyTrack, lamp, "Key Track");

    XjString folder;
    XjStringList names;
    listModulatorWaveformNames(engine, folder, names);
    waveform = new WaveformDisplayPane(x, y + 40, this, folder.getText(), layerBase, partBase, 150, layer, engine,
                                       callback, names, kind);
    addPane(waveform);
    addControl(makePartPageCaption(x, y + 22, 296, "Waveform"));

    addZoomSlider(*this, x, y + 230, L + entries.frequency, kModulatorWideSlider, ring ? "Ring Freq" : "Frequency");
    addZoomSlider(*this, x, y + 280, L + entries.depth, kModulatorWideSlider, ring ? "Ring Depth" : "Depth");
    addControl(makePartPageCaption(x + 340, y + 212, 80, "Scale"));
    scaleBar = new GORadioButtonBar(x + 340, y + 230, 2, scaleImage, this, L + entries.scale, nullptr, 1, true, false);
    addControlAndRegister(scaleBar);

    addZoomSlider(*this, x + 560, y + 80, L + entries.shape, kModulatorColumnSlider, "Shape");
    addZoomSlider(*this, x + 560, y + 140, L + entries.pulseWidth, kModulatorColumnSlider, "Pulse Width");
    addZoomSlider(*this, x + 560, y + 200, L + entries.hardSync, kModulatorColumnSlider, "Hard Sync");
}

OscFMZoomPane::~OscFMZoomPane()
{
    // The waveform is a child pane, not a control, so it is detached and deleted here before
    // deleteControls takes the rest.
    removePane(waveform, true);
    delete waveform;
    deleteControls();
    // The page gives up its hold on the images last, after the controls that were built with them
    // are gone.
    for (CBitmap* b : {lamp, scaleImage})
        if (b != nullptr) b->forget();
}

CControl* OscFMZoomPane::getControlOf(int offset) const
{
    // Tags are flat ids, so the layer-local offset is raised by the tag base before the
    // comparison. The first match wins.
    for (CControl* c : controls)
        if (c->getTag() == getTagBase() + offset) return c;
    return nullptr;
}

int OscFMZoomPane::idle()
{
    return waveform->idle();
}

void OscFMZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == scaleBar)
    {
        // Position 1 goes up as the encoded step 2 and position 0 as plain 0, in place of the
        // bar's own value.
        sendZoomChange(*this, scaleBar->getTag(), scaleBar->getSelectedIndex() == 1 ? intToParam(kWideScale) : 0.0f);
        return;
    }
    GOPane::valueChanged(context, control);
}

void OscFMZoomPane::setParameterValue(int tag, float value)
{
    // Any value above 0 selects the second position, so an encoded 1 shows the same as an encoded
    // 2. A value of 0 falls through to GOPane.
    if (tag == getTagBase() + entries.scale && value > 0.0f)
    {
        scaleBar->setSelectedIndex(1);
        scaleBar->setDirty();
        return;
    }
    GOPane::setParameterValue(tag, value);
}

//==============================================================================
OscRingZoomPane::OscRingZoomPane(int x, int y, int layerBase, int partBase, GOControlListener* parentListener,
                                 XjEngine* engine, WaveformDisplayCallback* callback, int layer)
    : OscFMZoomPane(x, y, layerBase, partBase, parentListener, engine, callback, layer,
                    WaveformDisplayPane::kRingModulator)
{
    // The link line runs from the end of the switch's caption to where it ended before.
    linkLine = new StraightLineWithTag(x + 134, y + 6, 53, true, CColor(0x46, 0xbc, 0xc7, 255),
                                       CColor(255, 255, 255, 255), partBase + kLayerLink);
    // This tag counts from the part base, while the switches and sliders count from the layer
    // base.
    addControlAndRegister(linkLine);
    // Two pictures, 80 wide and 60 high, 90 apart: they start at x + 560 and x + 650.
    for (int i = 0; i < 2; ++i)
        decorations[size_t(i)] =
            addZoomDecoration(*this, CRect(x + 560 + 90 * i, y + 250, x + 560 + 90 * i + 80, y + 310));
}

OscRingZoomPane::~OscRingZoomPane() = default;
