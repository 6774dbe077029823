/*
 * Lets the user pick a waveform for one oscillator of a layer, previews it, and translates between
 * menu positions and engine values. A choice passes from the display to the pane's valueChanged,
 * then to the callback, where PartWaveformMenus sends the matching engine value up its chain. An
 * engine value returns through setParameterValue, which has the callback update the menu and marks
 * the preview. Marking is cheap; the samples are rendered later in idle. The order of the built-in
 * names must match the order of the two value tables, because a menu position is the only link
 * between them.
 */
#include "gui/panes/layer/WaveformDisplayPane.h"

#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "engine/part/MorphableTableOfWaveforms.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "engine/voice/UserWaveformTable.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <algorithm>
#include <array>

namespace
{
/** Engine values of the main oscillator's built-in entries, in menu order. */
constexpr std::array<int, 5> kMainWaveValues = {5, 0, 3, 1, 2};
/** Engine values of a modulator's built-in entries ("Saw", "Triangle", "Sine", "Noise"). */
constexpr std::array<int, 4> kModulatorWaveValues = {2, 1, 0, 3};
} // namespace

// Names are appended and the list is not cleared, so pass an empty one: positions 0 to 4 must line
// up with kMainWaveValues. Without an engine the folder comes back empty but the names are still
// added.
void listWaveformNames(XjEngine* engine, XjString& folder, XjStringList& names)
{
    folder = "";
    if (engine != nullptr)
    {
        PartQueries::getWavetablesFolder(*engine, folder);
        appendPathComponent(folder, "~BundleArchives");
    }
    for (const char* name : {"SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise"}) names.add(name);
}

void listModulatorWaveformNames(XjEngine* engine, XjString& folder, XjStringList& names)
{
    // The main list without its first entry, the new first named "Saw".
    XjStringList all;
    listWaveformNames(engine, folder, all);
    names.add("Saw");
    // Starting at 2 skips both SawSquare names, leaving "Saw", "Triangle", "Sine", "Noise" in the
    // order of kModulatorWaveValues.
    for (int i = 2; i < all.count; ++i) names.add(all.at(i)->getText());
}

//==============================================================================
int WaveformDisplayPane::waveformOffset(int kind)
{
    // Kinds other than the two modulators, harmonia voices included, fall to offset 0.
    return kind == kFmModulator ? 81 : kind == kRingModulator ? 93 : 0;
}

std::array<int, 3> WaveformDisplayPane::redrawOffsets(int kind)
{
    if (kind == kFmModulator) return {85, 83, 84};
    if (kind == kRingModulator) return {89, 87, 88};
    return {18, 14, 15};
}

WaveformDisplayPane::WaveformDisplayPane(int x, int y, GOControlListener* parentListener, const char* folder,
                                         int layerBase, int partBaseIn, int height, int layerIn, XjEngine* partEngine,
                                         WaveformDisplayCallback* callbackIn, const XjStringList& namesIn, int kindIn,
                                         const Look& look)
    : GOPane(parentListener, layerBase), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)),
      layer(layerIn), partBase(partBaseIn), kind(kindIn), callback(callbackIn), names(namesIn)
{
    // The line takes the upper part of the display's height; the chooser stands below.
    display = new WaveformDisplay(x, y, this, this, folder, layerBase + waveformOffset(kind), look.lineFraction,
                                  std::max(look.points, 1), kPreviewMargin, height, 1.0f, nullptr, this, &names,
                                  look.lineColour,
                                  CColor{16, 20, 26, 255}, 0, 2);
    // The display was handed the address of the member list, not the caller's, so the caller's
    // list may go away once the constructor returns.
    addControlAndRegister(display);
    // The chooser lists its built-in entries from the start, so that engine values can be shown.
    if (PresetMenu* menu = display->getPresetMenu()) menu->rebuild(true);
    // These entries have no visible control on this pane; the carriers stand in for their tags,
    // and setParameterValue turns their changes into a redraw.
    for (int offset : redrawOffsets(kind)) addTagCarrier(*this, layerBase + offset);
}

WaveformDisplayPane::~WaveformDisplayPane()
{
    // Deleting the controls in the destructor body matters: the display holds pointers to this
    // pane and to names, and both still exist at this point.
    deleteControls();
}

bool WaveformDisplayPane::menuBuilt() const
{
    return display->getMenu() != nullptr && display->getMenu()->getEntryCount() > 0;
}

void WaveformDisplayPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    // The chooser can report through any of three controls. All are consumed here, even when the
    // menu is not built or there is no callback, so a raw menu index never reaches the parent as a
    // parameter value.
    if (control == display || control == display->getMenu() ||
        (display->getPresetMenu() != nullptr && control == display->getPresetMenu()))
    {
        if (menuBuilt() && callback != nullptr)
            callback->stepWaveform(layer, getTagBase() + waveformOffset(kind), display->getMenu(), kind);
        return;
    }
    GOPane::valueChanged(context, control);
}

void WaveformDisplayPane::setParameterValue(int tag, float value)
{
    const int offset = tag - getTagBase();
    if (offset == waveformOffset(kind))
    {
        if (menuBuilt() && callback != nullptr)
            callback->waveformMenuText(tag, value, layer, display->getMenu(), engine, kind);
        // Marked even when no callback could label the menu, since the engine's waveform has
        // changed either way.
        previewMarked = true;
        display->setDirty();
        return;
    }
    // Only the fact of the change matters for these entries; the value itself is dropped, because
    // the engine renders the preview from its own state.
    for (int redraw : redrawOffsets(kind))
        if (offset == redraw)
        {
            previewMarked = true;
            display->setDirty();
            return;
        }
    GOPane::setParameterValue(tag, value);
}

int WaveformDisplayPane::idle()
{
    // The mark survives until the pane is attached and has a synth, and it starts out true, so a
    // new pane renders on its first idle that meets both. Several changes between two idles cost
    // one render.
    if (previewMarked && isAttached() && synth != nullptr)
    {
        synth->getWaveformPreview(2, layer, int(display->samples.size()), display->samples.data(), 0, kind);
        previewMarked = false;
        // The display was already set dirty when the mark was made, but it may have drawn the old
        // samples since; this asks for a draw with the new ones.
        display->setDirty();
    }
    return 1;
}

void WaveformDisplayPane::stepWaveform(bool forward)
{
    GOArrowPair* arrows = display->getArrows();
    if (!menuBuilt() || arrows == nullptr) return;
    GOPopupMenu* menu = display->getMenu();
    const int selected = menu->getSelectedIndex();
    // With five built-in names this covers selections 1 to 4: from 2 it selects 1 and reports it.
    // At 0, or at 5 and beyond, the chooser's up arrow is used instead.
    if (!forward && selected > 0 && selected < names.count)
    {
        // The chooser's own up arrow stays on its first folder; between built-in waveforms it steps back.
        menu->setCurrentIndex(selected - 1, 1);
        if (callback != nullptr) callback->stepWaveform(layer, getTagBase() + waveformOffset(kind), menu, kind);
        display->setDirty();
        return;
    }
    // Passing the arrow control to the display imitates a click, so stepping takes the chooser's
    // own path. Forward is the down arrow because the list runs downwards.
    display->valueChanged(nullptr, forward ? arrows->getDownControl() : arrows->getUpControl());
}

void WaveformDisplayPane::loadWaveform(const XjString& path, int)
{
    const int tag = getTagBase() + waveformOffset(kind);
    // Declared before the callback runs so that the load falls within the undo step's lifetime.
    LayerPageUndoStep step(synth, "Waveform", partBase, tag, kUndoTag);
    if (callback != nullptr) callback->loadWaveformBundle(path, layer, tag, kind);
    previewMarked = true;
    display->setDirty();
}

//==============================================================================
PartWaveformMenus::PartWaveformMenus(XjEngine* partEngine, GOPane* chainIn) : engine(partEngine), chain(chainIn) {}

// The same name has different values in the two tables: "Triangle" is position 2 with value 3 for
// the main oscillator, but position 1 with value 1 for a modulator. Harmonia kinds 0 to 3 use the
// modulator table.
int PartWaveformMenus::valueOfPosition(int kind, int position)
{
    if (kind == WaveformDisplayPane::kMainOscillator)
        return position >= 0 && position < int(kMainWaveValues.size()) ? kMainWaveValues[size_t(position)] : -1;
    return position >= 0 && position < int(kModulatorWaveValues.size()) ? kModulatorWaveValues[size_t(position)] : -1;
}

// Searches the same tables, so it stays the inverse of valueOfPosition as long as no value appears
// twice in a table.
int PartWaveformMenus::positionOfValue(int kind, int value)
{
    if (kind == WaveformDisplayPane::kMainOscillator)
    {
        for (size_t i = 0; i < kMainWaveValues.size(); ++i)
            if (kMainWaveValues[i] == value) return int(i);
        return -1;
    }
    for (size_t i = 0; i < kModulatorWaveValues.size(); ++i)
        if (kModulatorWaveValues[i] == value) return int(i);
    return -1;
}

bool PartWaveformMenus::waveformMenuText(int, float value, int layer, GOPopupMenu* menu, XjEngine* partEngine,
                                         int kind)
{
    if (menu == nullptr) return false;
    const int n = paramToInt(value);
    const int position = positionOfValue(kind, n);
    // A built-in value selects its entry and shows that entry's text: main value 3 selects
    // position 2.
    if (position >= 0)
    {
        menu->setCurrentIndex(position, 1);
        XjString text;
        if (menu->getEntryText(position, text, false)) menu->setDisplayText(text.getText());
        menu->setDirty();
        return true;
    }
    const int fileValue = kind == WaveformDisplayPane::kMainOscillator ? kMainFileValue : kModulatorFileValue;
    // An unknown value leaves the menu untouched and returns false; for a modulator that means
    // anything but 0 to 3 and the file value 4.
    if (n != fileValue) return false;
    // The engine passed in takes precedence, with the one given at construction as the fallback.
    auto* synth = dynamic_cast<SynthEngine*>(partEngine != nullptr ? partEngine : engine);
    MorphableTableOfWaveforms* table = synth != nullptr ? synth->getWaveformTable(layer, kind) : nullptr;
    XjString name;
    // The shown name comes from the table's first entry; with no table or an empty one, the name
    // stays as constructed.
    if (table != nullptr && table->getCount() > 0) table->getEntry(0)->getName(name);
    XjString path(name);
    const std::string shown = layerPresetName(path);
    // A filled menu only has its text replaced and no entry is selected for the file; an empty
    // menu is given an entry to show.
    if (menu->getEntryCount() > 0)
        menu->setDisplayText(shown.c_str());
    else
        menu->selectOrAppendEntry(shown.c_str());
    menu->setDirty();
    return true;
}

void PartWaveformMenus::stepWaveform(int, int tag, GOPopupMenu* menu, int kind)
{
    if (menu == nullptr || chain == nullptr) return;
    const int value = valueOfPosition(kind, menu->getSelectedIndex());
    // Zero is a real waveform value, so only negatives stop here. They stand for no selection or a
    // position past the built-ins; file entries take effect through loadWaveformBundle instead.
    if (value < 0) return;
    sendZoomChange(*chain, tag, intToParam(value));
}

void PartWaveformMenus::loadWaveformBundle(const XjString& path, int layer, int, int kind)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    if (synth == nullptr || path.getText() == nullptr) return;
    // A result of 0 counts as failure and is reported to the user, whereas a missing synth or path
    // returns silently above.
    if (synth->loadWavetableBundle(path.getText(), layer, kind) == 0)
        DialogService::getCurrent().showMessageBox(nullptr, "Notice",
                                                   "Could not load waveform: some waveform files in the bundle may "
                                                   "be corrupted",
                                                   DialogButtons::ok);
}
