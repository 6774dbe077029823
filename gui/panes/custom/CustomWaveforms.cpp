/*
 * Creates the waveform displays of a custom page and manages their lifetime in two lists. A pane
 * built here joins the page and the shown list; retiring takes it off the page but keeps the
 * object until trim deletes it, oldest first. Lookup and idle handling reach shown panes only.
 */
#include "gui/panes/custom/CustomWaveforms.h"

#include "engine/part/CustomControlInfo.h"
#include "engine/part/XjSynthEngine.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/panes/custom/CustomPageModel.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/core/GOPane.h"

#include <algorithm>
#include <utility>

int CustomWaveforms::oscillatorOfKind(int kind)
{
    if (kind == 26 || kind == 27) return WaveformDisplayPane::kRingModulator;
    if (kind == 28 || kind == 29) return WaveformDisplayPane::kFmModulator;
    return WaveformDisplayPane::kMainOscillator;
}

int CustomWaveforms::waveHeight(int labelOffset)
{
    return CustomPageModel::withinPage(labelOffset, kMinHeight);
}

// Share of the display's height left for the line above the text: height 60 with 10 points gives
// 47/60, about 0.78, and height 100 gives 0.9. The height is raised to at least 1 to avoid
// dividing by zero, and text taller than the display still leaves 0.1.
float CustomWaveforms::lineFraction(int height, int points)
{
    const int h = std::max(height, 1);
    return std::clamp(float(h - (h < 80 ? points + 3 : points)) / float(h), 0.1f, 1.0f);
}

CustomWaveforms::CustomWaveforms(GOPane& pageIn, XjSynthEngine& partEngine, int partBaseIn)
    : page(pageIn), engine(partEngine), partBase(partBaseIn), menus(&partEngine, &pageIn)
{
}

CustomWaveforms::~CustomWaveforms()
{
    // Retiring comes first, since trim deletes only retired panes. The page must still exist at
    // this point.
    retireAll();
    trim(0);
}

// Returns the pane's display, not the pane, which stays in the shown list. At the limit it returns
// null and sets a flag for takeLimitReached.
CControl* CustomWaveforms::build(const CustomControlInfo& record, int x, int y, int labelPoints,
                                 const CColor& lineColour)
{
    if (shownCount() >= kMaxShown)
    {
        limitReached = true;
        return nullptr;
    }
    const int oscillator = oscillatorOfKind(record.kind);
    XjString folder;
    XjStringList names;
    if (oscillator == WaveformDisplayPane::kMainOscillator)
        listWaveformNames(&engine, folder, names);
    else
        listModulatorWaveformNames(&engine, folder, names);
    const int height = waveHeight(record.labelOffset);
    WaveformDisplayPane::Look look;
    // The record's width is the display's: the preview's points fill it between the margins. Like every
    // control's, it is held within the page.
    look.points = CustomPageModel::withinPage(record.width, 50) - 2 * WaveformDisplayPane::kPreviewMargin;
    look.lineFraction = lineFraction(height, labelPoints);
    look.lineColour = lineColour;
    const int layer = layerOfKind(record.kind);
    auto* pane = new WaveformDisplayPane(x, y, &page, folder.getText(),
                                         partBase + PartEditorIds::kLayerOffset + PartEditorIds::kLayerStride * layer,
                                         partBase, height, layer, &engine, &menus, names, oscillator, look);
    page.addPane(pane);
    // The chooser shows the engine's current waveform from the start.
    const int tag = pane->getDisplay()->getTag();
    // The display's tag includes the part's base, while the engine counts parameters from 0 within
    // the part.
    pane->setParameterValue(tag, engine.getParameter(tag - partBase));
    shown.push_back(pane);
    return pane->getDisplay();
}

void CustomWaveforms::retireAll()
{
    for (WaveformDisplayPane* pane : shown)
    {
        page.removePane(pane, true);
        retired.push_back(pane);
    }
    shown.clear();
}

void CustomWaveforms::trim(size_t keep)
{
    // Also protects the unsigned subtraction below, which would wrap around if keep were larger
    // than the list.
    if (retired.size() <= keep) return;
    const size_t drop = retired.size() - keep;
    // With 5 retired and keep at 2, the first 3 are deleted, the ones retired earliest.
    for (size_t i = 0; i < drop; ++i) delete retired[i];
    retired.erase(retired.begin(), retired.begin() + std::ptrdiff_t(drop));
}

WaveformDisplayPane* CustomWaveforms::paneOf(const CControl* widget) const
{
    if (widget == nullptr) return nullptr;
    for (WaveformDisplayPane* pane : shown)
        if (static_cast<const CControl*>(pane->getDisplay()) == widget) return pane;
    return nullptr;
}

void CustomWaveforms::idle()
{
    for (WaveformDisplayPane* pane : shown) pane->idle();
}

bool CustomWaveforms::takeLimitReached()
{
    // Reading clears the flag, so a limit that was hit is reported once.
    return std::exchange(limitReached, false);
}
