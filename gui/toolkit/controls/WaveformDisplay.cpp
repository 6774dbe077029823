/*
 * Plots a run of samples as a line and places a folder chooser in the lower part of the same view.
 * Construction lays out the menu below the line area and offers it the add-on folders that have
 * content. A draw first lets the owner refill the samples, then settles the vertical scale, plots
 * the line and hands over to the base class. An arrow click steps the chooser, tells the listener
 * and then asks the handler to load the selected folder.
 */
#include "gui/toolkit/controls/WaveformDisplay.h"

#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
PresetMenuSettings waveformMenuSettings(PresetMenuCallbackHandler* handler, GOPane* pane, const char* folder,
                                        int context, int clickWidth, const XjStringList* customEntries)
{
    PresetMenuSettings s;
    s.kind = 1;
    s.handler = handler;
    s.pane = pane;
    s.presetFolder = folder;
    s.presetExtension = "";
    s.wheelSkipsFixed = true;
    s.kindName = "Waveform Bundle Archive";
    s.rebuildOnOpen = 1;
    s.context = context;
    s.clickWidth = clickWidth;
    s.customEntries = customEntries;
    return s;
}

// The overloads with an error code do not throw. is_empty returns false when it fails, which the
// negation would turn into a yes, so the error is tested last.
bool isNonEmptyFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error) && !fs::is_empty(path, error) && !error;
}

// The font is a function-local static because its address is passed to the base constructor, and
// it has to outlive that call.
const CFontDesc& waveformMenuFont()
{
    static const CFontDesc font("ArialMT", 12);
    return font;
}
} // namespace

// The base is built before the members, so its arguments must come from the parameters; margin,
// lineFraction and the other members are not set yet at that point.
WaveformDisplay::WaveformDisplay(int x, int y, GOPane* pane, PresetMenuCallbackHandler* handlerIn, const char* folder,
                                 int32_t tagIn, float lineFractionIn, int sampleCount, int marginIn, int height,
                                 float gainIn, CBitmap* background, WaveformDisplayPredrawCallback* predrawIn,
                                 const XjStringList* customEntries, const CColor& lineColourIn,
                                 const CColor& backColourIn, int contextIn, int lineWidthIn)
    // The archive's arrow pair where it has one; without it the menu alone steps (a drawn pair would cover
    // the plot).
    : GOPresetMenuWithUpDownArrowsWithLabelCompound(
          waveformMenuSettings(handlerIn, pane, folder, contextIn, sampleCount + 2 * marginIn, customEntries), x, y,
          -1, int(float(height) * lineFractionIn), false, 1, -1, GuiBitmapCache::instance().getOptional(6341),
          GuiBitmapCache::instance().getOptional(6342), nullptr,
          CColor{255, 255, 255, 255}, &waveformMenuFont(), nullptr, 0, 0, nullptr, 0),
      samples(size_t(std::max(0, sampleCount)), 0.0f), lineColour(lineColourIn), backColour(backColourIn),
      backgroundBitmap(background), margin(marginIn), gain(gainIn), lineFraction(lineFractionIn),
      lineWidth(lineWidthIn), context(contextIn), handler(handlerIn), predraw(predrawIn)
{
    // The margin counts on both sides: 200 samples with a margin of 4 make a view 208 wide, the
    // same width the menu received as its click width.
    const int w = sampleCount + 2 * margin;
    setTag(tagIn);
    setBackground(background);
    const CRect whole(x, y, x + w, y + height);
    CControl::setViewSize(whole, false);
    setMouseableArea(whole);

    if (menu != nullptr)
    {
        // The menu gets what the line area leaves: a height of 100 and a fraction of 0.8 give it
        // the lower 20 pixels. At 0.9 there would be 10, so its top moves up to keep 18 and it
        // overlaps the line area by 8.
        CRect place(x, y + float(height) * lineFraction, x + w, whole.bottom);
        if (place.getHeight() < 18) place.top = place.bottom - 18;
        menu->setViewSize(place, false);
        menu->setMouseableArea(place);
        menu->setHoriAlign(kCenterText);
        menu->setMenuBackground(nullptr);
        menu->setBackColor(CColor{255, 255, 255, 0});
        menu->setFontColor(lineColour);
        menu->setTransparency(true);
    }
    setContextualMenuKind(6);

    if (auto* folders = dynamic_cast<PresetMenuForFolderSelection*>(presetMenu))
    {
        XjString addOns;
        getAddOnFolder(addOns);
        // A library is offered when title/Wavetables/title below the add-on folder exists and has
        // content; one without a name is skipped.
        for (int i = 0; i < kAddOnLibraryCount; ++i)
        {
            XjString title;
            getAddOnLibraryName(i, title);
            if (title.getLength() == 0) continue;
            XjString path(addOns);
            appendPathComponent(path, title.getText());
            appendPathComponent(path, "Wavetables");
            appendPathComponent(path, title.getText());
            if (isNonEmptyFolder(toSystemPath(path.getText()))) folders->additionalFolders.add(path.getText());
        }
        folders->additionalTitle = "Ostrand";
    }
}

float WaveformDisplay::lineAreaHeight() const
{
    return float(int(getViewSize().getHeight())) * lineFraction;
}

// t is half the line area, so zero lies at top + t + 2 and a value equal to m rises 0.9 * t * gain
// above that. With height 100, fraction 0.8, gain 1 and v = m = 0.5, t is 40 and the result is top
// + 40 - 36 + 2 = top + 6. The floor of 0.1 under m prevents a division by zero and keeps very
// quiet waveforms small.
double WaveformDisplay::lineY(float v, float m) const
{
    const double t = double(int(getViewSize().getHeight())) * lineFraction * 0.5;
    return getViewSize().top + t - (0.9 / std::max(double(m), 0.1)) * v * t * gain + 2;
}

void WaveformDisplay::draw(CDrawContext* dc)
{
    // Has to run before the samples and the peak are read, because the callback may refill them.
    if (predraw != nullptr) predraw->waveformWillDraw(this);
    const CRect& r = getViewSize();
    if (backgroundBitmap != nullptr)
        backgroundBitmap->draw(dc, r);
    else if (!(backColour == CColor{255, 255, 255, 0}))
    {
        dc->setFillColor(backColour);
        dc->fillRect(r);
    }

    // The values drawn: one per column while inside the samples.
    const int columns = int(r.getWidth());
    // Indexes are formed in 64 bits so that a large stride does not overflow an int. From first
    // sample 10 with stride 2, the columns read 10, 12, 14; both loops end at the first index
    // outside the samples.
    const long long count = static_cast<long long>(samples.size());
    auto indexOf = [&](int i) { return static_cast<long long>(firstSample) + static_cast<long long>(i) * sampleStride; };
    // Without a positive peak, the scale comes from the same samples that are plotted below. The
    // result stays local, so it is worked out afresh on the next draw.
    float m = peak;
    if (m <= 0)
    {
        m = 0;
        for (int i = 0; i < columns && indexOf(i) >= 0 && indexOf(i) < count; ++i)
            m = std::max(m, std::fabs(samples[size_t(indexOf(i))]));
    }
    const CColor oldColour = dc->getFrameColor();
    const CCoord oldWidth = dc->getLineWidth();
    dc->setFrameColor(lineColour);
    dc->setLineWidth(lineWidth);
    for (int i = 0; i < columns && indexOf(i) >= 0 && indexOf(i) < count; ++i)
    {
        const CPoint p(r.left + margin + i + 1, lineY(samples[size_t(indexOf(i))], m));
        if (i == 0)
            dc->moveTo(p);
        else
            dc->lineTo(p);
    }
    dc->setFrameColor(oldColour);
    dc->setLineWidth(oldWidth);
    // Runs after the plot, so that what the base class paints lies over the line.
    CompoundControl::draw(dc);
}

void WaveformDisplay::valueChanged(CDrawContext*, CControl* control)
{
    if (presetMenu == nullptr || arrowPair == nullptr || !arrowPair->isArrowControl(control)) return;
    if (presetMenu->getRebuildOnOpen() != 0) presetMenu->rebuild(true);
    const bool up = isUpControl(control);
    // On the first folder, an up click neither steps nor tells the listener, but the code below
    // still runs and loads the selected folder again.
    if (!(up && presetMenu->getSelectedIndex() <= presetMenu->firstFileLeaf()))
    {
        stepMenu(up);
        if (listener != nullptr) listener->valueChanged(nullptr, this);
    }
    presetMenu->updateChecks(-1);
    XjString path;
    if (presetMenu->getSelectedPath(path) && path.getLength() > 0 && handler != nullptr)
    {
        std::error_code error;
        // A folder that has vanished since the menu was built is not passed to the handler.
        if (fs::exists(toSystemPath(path.getText()), error)) handler->loadPreset(path, context);
    }
    setDirty();
}
