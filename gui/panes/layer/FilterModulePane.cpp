/*
 * Builds the control page of a layer's filter block and keeps it in step with the engine. The
 * constructor files the block's controls under their offsets, which later lookups use. User
 * changes reach valueChanged, which turns a type menu's position into a type number and hands
 * other controls to the base pane; engine values return through setParameterValue, which maps them
 * the other way. Engine access uses the part-local base, while messages to the parent use the
 * pane's flat tag base. Loading a preset fills the engine first and then sends the block's values
 * up one by one.
 */
#include "gui/panes/layer/FilterModulePane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <string>

namespace
{
// Pairs a menu text with the engine's number for that filter type. The menu index is not stored,
// because it is the row's position in the table.
struct FilterTypeEntry
{
    const char* text;
    int type;
};

// Row order is menu order and is independent of the type numbers: row 2, "LPF Crisp 12db", stands
// for type 23. Each number occurs once, so the mapping can be run backwards. Numbers 1, 5, 6, 8
// and 18 have no row. A new row needs kTypeEntries raised with it; raising the constant alone
// would leave a zeroed row whose text is null.
const FilterTypeEntry kFilterTypes[FilterModulePane::kTypeEntries] = {
    {"Off", 0},
    {"LPF Gentle 6db", 9},
    {"LPF Crisp 12db", 23},
    {"LPF Warm 12db", 14},
    {"LPF Juicy 12db", 26},
    {"LPF Power 12db", 31},
    {"LPF Warm 24db", 15},
    {"LPF Smooth 24db", 16},
    {"LPF Colorful 24db", 2},
    {"LPF Edge 24db", 17},
    {"LPF Juicy 24db", 24},
    {"LPF Power 24db", 25},
    {"LPF ZIZ 1", 10},
    {"LPF ZIZ 2", 11},
    {"LPF ZIZ 3", 12},
    {"HPF ZIZ", 13},
    {"HPF Crisp", 7},
    {"HPF Juicy 12db", 27},
    {"HPF Power 12db", 32},
    {"HPF Juicy 24db", 28},
    {"HPF Power 24db", 33},
    {"Bandpass", 3},
    {"Bandpass Juicy 12db", 29},
    {"Bandpass Power 12db", 34},
    {"Bandpass Juicy 24db", 30},
    {"Bandpass Power 24db", 35},
    {"Notch", 4},
    {"Allpass", 22},
    {"Metal Pipe-", 20},
    {"Metal Pipe+", 21},
    {"Formant", 19},
    {"Resonator-", 36},
    {"Resonator+", 37},
    {"State Variable Filter 12db", 38},
    {"State Variable Filter 24db", 39},
};

/** The page's layout, from the pane's origin. */
constexpr int kKnobRow = 70, kColumn = 80, kFilterRow = 200, kFilterColumn = 300, kLabelRise = 18;
/** A name left of its slider: its width and the gap between it and the track. */
constexpr int kSideNameWidth = 92, kSideNameGap = 8;
/** The outer preset control stands in the layer pane's header row, right of the Edit page's Filter button and
    clear of the envelope group's kind bar below it. */
constexpr int kOuterX = 486, kOuterY = -64;

} // namespace

int FilterModulePane::typeOfEntry(int entry)
{
    // Index -1 becomes row 0, type 0, and index 35 becomes row 34, type 39, so the table is not
    // read outside its bounds.
    return kFilterTypes[std::clamp(entry, 0, kTypeEntries - 1)].type;
}

// Searches the rows in order, as the inverse of typeOfEntry: type 14 gives entry 3.
int FilterModulePane::entryOfType(int type)
{
    for (int i = 0; i < kTypeEntries; ++i)
        if (kFilterTypes[i].type == type) return i;
    // Type 18, for instance, has no row. setParameterValue tests for this result before it touches
    // a menu.
    return -1;
}

//==============================================================================
FilterModulePane::FilterModulePane(int x, int y, int baseTag, GOControlListener* parentListener, XjEngine* partEngine,
                                   int localBaseIn, GOPresetMenuWithUpDownArrowsWithLabelCompound** outerPreset)
    : GOPane(parentListener, baseTag), localBase(localBaseIn), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), lamp(makePartPageLamp(16, 12)),
      routingBar(makeLayerPageBar(56, 16, {"Serial", "Parallel"})),
      midBar(makeLayerPageBar(24, 14, {"1", "2", "3", "4", "5"})), postBar(makeLayerPageBar(56, 16, {"Pre", "Post"}))
{
    // The helpers take the corner of the control itself; the caption goes kLabelRise pixels above
    // it, so a control at y 70 has its name at 52.
    auto label = [this](int lx, int ly, const char* text, int width = 80)
    { addControl(makePartPageCaption(lx, ly - kLabelRise, width, text)); };
    // A null text leaves the caption out, as for the two invert switches, whose shared name is
    // added separately.
    auto button = [this, &label, baseTag](int bx, int by, int offset, const char* text)
    {
        if (text != nullptr) label(bx, by, text);
        place(new GOOnOffButton(bx, by, this, baseTag + offset, lamp, false), offset);
    };
    // The tag and the lookup key both come from the one offset, so a knob cannot be filed under a
    // different parameter than it sends.
    auto knob = [this, &label, baseTag](int kx, int ky, int offset, const char* text)
    {
        label(kx, ky, text);
        place(new GOKnob(kx, ky, this, baseTag + offset, nullptr, nullptr, nullptr, 0, 0), offset);
    };
    // A negative reset leaves the slider with the value and default of its constructor; zero or
    // more sets both. Filter Gain thus starts at and resets to 0.75, while Filter Mix passes -1.
    auto slider = [this, &label, baseTag](int sx, int sy, int offset, const char* text, float reset, bool beside = false)
    {
        // A slider's name may run the length of its track; centred over 117 pixels rather than the track's 120,
        // "Variant" keeps its letters together at magnification 1.2. Sliders stacked close together carry their
        // names at their left, level with the track, so that each name stands by its own slider only.
        if (!beside)
            label(sx, sy, text, 117);
        else
        {
            // The caption box starts 100 pixels left of the track, 92 for its width and 8 for the
            // gap. Right alignment makes a short name end next to the track instead of at the far
            // side of the box.
            auto* name = makePartPageCaption(sx - kSideNameWidth - kSideNameGap, sy + 1, kSideNameWidth, text);
            name->setHoriAlign(kRightText);
            addControl(name);
        }
        auto* s = new GOHorizSlider(sx, sy, this, baseTag + offset, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                    GOHorizSlider::kSmallTrack, 0, 0, 0, 120, nullptr, nullptr, nullptr, nullptr, false,
                                    nullptr, nullptr, false);
        if (reset >= 0.0f)
        {
            s->setValue(reset);
            s->setDefaultValue(reset);
        }
        place(s, offset);
    };
    // Returns the bar so that the caller can adjust it further, as is done for the mid bar's mouse
    // area.
    auto bar = [this, &label, baseTag](int bx, int by, int offset, int positions, CBitmap* image, const char* text)
    {
        label(bx, by, text);
        auto* b = new GORadioButtonBar(bx, by, positions, image, this, baseTag + offset, nullptr, 1, true, false);
        place(b, offset);
        return b;
    };

    button(x, y, kOnOff, "Filter");
    bar(x + kColumn, y, kParallel, 2, routingBar, "Routing");
    slider(x + 3 * kColumn, y, kMix, "Filter Mix", -1.0f);
    slider(x + 5 * kColumn, y, kGain, "Filter Gain", 0.75f);

    knob(x, y + kKnobRow, kCutoff, "Cutoff");
    knob(x + kColumn, y + kKnobRow, kResonance, "Resonance");
    knob(x + 2 * kColumn, y + kKnobRow, kVariant, "Variant");
    knob(x + 3 * kColumn, y + kKnobRow, kKeyTracking, "Key Track");
    button(x + 3 * kColumn + 50, y + kKnobRow, kKeyTrackingInvert, nullptr);
    knob(x + 4 * kColumn, y + kKnobRow, kEnvelopeDepth, "Env Depth");
    button(x + 4 * kColumn + 50, y + kKnobRow, kEnvelopeDepthInvert, nullptr);
    // The invert switches' name below each, between the knobs.
    for (int column : {3, 4})
        addControl(makePartPageCaption(x + column * kColumn + 46, y + kKnobRow + 16, 24, "Inv"));
    GORadioButtonBar* mid = bar(x + 3 * kColumn, y + kKnobRow + 70, kKeyTrackingMid, 5, midBar, "Key Mid");
    // The mid bar answers a little above and below its image (its drawn frame keeps the image's size).
    CRect area = mid->getViewSize();
    // The rectangle is a copy of the view size, so growing it by 5 pixels each way leaves the
    // drawn size alone.
    area.top -= 5;
    area.bottom += 5;
    mid->setMouseableArea(area);

    for (int f = 0; f < 2; ++f)
    {
        // A filter's group takes five consecutive offsets, 12 to 16 for the first filter and 17 to
        // 21 for the second. The rest of the loop adds 0 to 4 to this number.
        const int first = f == 0 ? kFilter1 : kFilter2;
        const int fx = x + kFilterColumn * f, fy = y + kFilterRow;
        button(fx, fy, first, f == 0 ? "Filter 1" : "Filter 2");
        auto* menu = new GOPopupMenu(fx + 30, fy, this, baseTag + first + kFilterType, false, false, 0, 200);
        // Entries are added in table order, which is what lets the menu index serve as a row
        // number in typeOfEntry.
        for (const FilterTypeEntry& entry : kFilterTypes) menu->addEntry(entry.text);
        menu->setCurrentIndex(0, 0);
        // The menu's own value is its position, not the engine's: an invisible carrier hears the engine.
        place(menu, first + kFilterType, false);
        // Shares the menu's tag but is the control registered for it. It is not filed in byOffset,
        // where the offset must keep leading to the menu for the cast in getTypeMenu to succeed.
        auto* carrier = new GOOnOffButton(fx, fy, this, baseTag + first + kFilterType, nullptr, false);
        carrier->setVisible(false);
        carrier->setMouseEnabled(false);
        addControlAndRegister(carrier);
        // Leaves 100 pixels for the side captions, which therefore begin at the filter's own left
        // edge.
        const int sx = fx + kSideNameWidth + kSideNameGap;
        slider(sx, fy + 50, first + 2, "Cutoff Offset", -1.0f, true);
        slider(sx, fy + 90, first + 3, "Res Offset", -1.0f, true);
        slider(sx, fy + 130, first + 4, "Variant Offset", 0.5f, true);
    }
    bar(x, y + kFilterRow + 190, kDistortionPost, 2, postBar, "Distortion");

    XjString folder;
    // Without an engine there is no data folder to ask for; the preset menus are still built, with
    // the folder left as constructed.
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Filters");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + 5 * kColumn, y + kKnobRow, this, this, folder.getText(),
                                                        "filter", true, true, true, "Filter", 1, 1, 240);
    addControl(presetMenu);
    // The name of the block's preset reaches the pane through an invisible carrier.
    auto* nameCarrier = new GOOnOffButton(x, y, this, baseTag + kName, nullptr, false);
    nameCarrier->setVisible(false);
    nameCarrier->setMouseEnabled(false);
    addControlAndRegister(nameCarrier);

    PresetMenuSettings settings;
    settings.kind = 2;
    settings.handler = this;
    settings.pane = this;
    settings.presetFolder = folder.getText() != nullptr ? folder.getText() : "";
    settings.presetExtension = "filter";
    settings.showSave = settings.showCopyPaste = settings.wheelSkipsFixed = true;
    settings.kindName = "Filter";
    settings.rebuildOnOpen = 1;
    settings.context = 0;
    settings.clickWidth = 160;
    // Not added to this pane, since it belongs on the caller's page. The vertical offset is
    // negative, which puts it 64 pixels above the pane's origin.
    outer = new GOPresetMenuWithUpDownArrowsWithLabelCompound(settings, x + kOuterX, y + kOuterY, -1, 18, true, 1, 0,
                                                              nullptr, nullptr, nullptr, CColor(220, 220, 220, 255),
                                                              nullptr, nullptr, 0, 0, nullptr, 0);
    // The page's menu has to exist before this point, as it is the one that does the linking.
    if (PresetMenu* other = outer->getPresetMenu()) presetMenu->linkWith(other, true);
    if (outerPreset != nullptr) *outerPreset = outer;
}

FilterModulePane::~FilterModulePane()
{
    // Controls go before the bitmaps they were built with, so that none of them outlives a picture
    // it draws.
    deleteControls();
    // The outer control stands on the caller's page, which takes it off before the pane goes.
    delete outer;
    // Gives up the references held since the images were made in the initialiser list.
    for (CBitmap* b : {lamp, routingBar, midBar, postBar})
        if (b != nullptr) b->forget();
}

// Adds a control and files it for getControlOf. With registered false it is left unregistered for
// its tag, which the type menus need because a raw engine value is not a menu position.
void FilterModulePane::place(CControl* control, int offset, bool registered)
{
    if (registered)
        addControlAndRegister(control);
    else
        addControl(control);
    // A second control placed at the same offset would replace the first in this map, although
    // both would stay in the pane.
    byOffset[offset] = control;
}

CControl* FilterModulePane::getControlOf(int k) const
{
    // The index operator would insert a null entry for an unknown offset, and a const method
    // cannot use it.
    const auto found = byOffset.find(k);
    return found != byOffset.end() ? found->second : nullptr;
}

GOPopupMenu* FilterModulePane::getTypeMenu(int filter) const
{
    // Looks up offset 13 for filter 0 and offset 18 for other arguments.
    return dynamic_cast<GOPopupMenu*>(getControlOf((filter == 0 ? kFilter1 : kFilter2) + kFilterType));
}

PresetMenu* FilterModulePane::getOuterPresetMenu() const
{
    return outer != nullptr ? outer->getPresetMenu() : nullptr;
}

float FilterModulePane::parameter(int offset) const
{
    // The engine is addressed by the part-local id here, whereas sendUp adds the same offset to
    // the flat tag base.
    return engine != nullptr ? engine->getParameter(localBase + offset) : 0.0f;
}

void FilterModulePane::sendUp(int offset, float value)
{
    SignalControl change(getTagBase() + offset, value);
    // Naming the base version skips this class's override, so the value goes up as given and is
    // not mapped a second time. The temporary control only has to last for this call.
    GOPane::valueChanged(nullptr, &change);
}

void FilterModulePane::showPresetName(const char* text)
{
    // A block without a preset name shows whether its filter runs: "Off" says why its knobs change nothing heard.
    const bool unnamed = text == nullptr || *text == 0;
    // The switch is read only for a block without a name, since a named block shows its name even
    // while it is off.
    const bool off = unnamed && parameter(kOnOff) < 0.5f;
    for (PresetMenu* menu : {presetMenu, getOuterPresetMenu()})
    {
        if (menu == nullptr) continue;
        if (unnamed)
        {
            // The prompt is set before the off text, so that "Off" is what remains showing when
            // both apply.
            menu->showChoosePrompt();
            if (off) menu->setDisplayText(kOffText);
        }
        else
        {
            // The text is also set on its own below, so that a name without an entry, such as
            // "Modified", still appears.
            menu->selectEntryByText(text, false);
            menu->setDisplayText(text);
        }
        menu->setDirty(true);
    }
}

//==============================================================================
void FilterModulePane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    for (int filter = 0; filter < 2; ++filter)
    {
        GOPopupMenu* menu = getTypeMenu(filter);
        // A null menu cannot match, because control is known to be non-null here.
        if (control != menu) continue;
        // Choosing entry 1 sends type 9 as a stepped value. The menu's own value, a position, does
        // not go up.
        sendUp((filter == 0 ? kFilter1 : kFilter2) + kFilterType, intToParam(typeOfEntry(menu->getSelectedIndex())));
        showPresetName("Modified");
        // The engine's text must change too: setParameterValue reads it back when the name or the
        // on/off switch changes, and would otherwise bring back the old preset name.
        if (synth != nullptr) synth->setParameterText(localBase + kName, "Modified");
        return;
    }
    GOPane::valueChanged(context, control);
}

void FilterModulePane::setParameterValue(int tag, float value)
{
    // Runs first for all tags. For a type tag the registered control is the carrier, so the menu
    // still has to be set below.
    GOPane::setParameterValue(tag, value);
    const int offset = tag - getTagBase();
    if (offset == kFilter1 + kFilterType || offset == kFilter2 + kFilterType)
    {
        const int entry = entryOfType(paramToInt(value));
        GOPopupMenu* menu = getTypeMenu(offset == kFilter1 + kFilterType ? 0 : 1);
        // A type without an entry leaves the menu as it is, and an unchanged selection is skipped
        // to spare a redraw. Type 23 selects entry 2.
        if (entry >= 0 && menu->getSelectedIndex() != entry)
        {
            menu->setCurrentIndex(entry, 0);
            menu->setDirty(true);
        }
    }
    else if ((offset == kName || offset == kOnOff) && engine != nullptr)
        showPresetName(engine->getStringParameter(localBase + kName));
}

void FilterModulePane::broadcast(int code)
{
    // Attaching to and leaving the frame keep the shown preset; every other state forgets it.
    if (code != kBroadcastEditorClosing && code != kBroadcastFrameAttached)
        for (PresetMenu* menu : {presetMenu, getOuterPresetMenu()})
            if (menu != nullptr) menu->showChoosePrompt();
    GOPane::broadcast(code);
}

//==============================================================================
void FilterModulePane::loadPreset(const XjString& path, int menuId)
{
    // Made before the engine is touched and alive until the method returns, so the load and the
    // values sent up fall within one step. The flat base minus the local base gives the part's own
    // base.
    LayerPageUndoStep step(synth, "Filter Preset", getTagBase() - localBase, -1, kUndoTag);
    if ((menuId != 0 && menuId != 1) || engine == nullptr) return;
    SynthEngine::loadFilterModulePreset(localBase, path.getText(), *engine, 0);
    // Stored before the loop below, which sends the name's offset up along with the rest of the
    // block.
    if (synth != nullptr) synth->setParameterText(localBase + kName, layerPresetName(path).c_str());
    // Every entry goes up as an edit, so that the editor and the host hear the new values.
    for (int i = 0; i < kBlockSize; ++i) sendUp(i, parameter(i));
}

void FilterModulePane::savePreset(const XjString& path, int menuId)
{
    if (engine == nullptr) return;
    if (menuId == 0 || menuId == 1)
    {
        const char* selected = presetMenu->getCurrentPreset().getText();
        // Saving over the selected preset keeps the block's name; another path, or a null text on
        // either side, makes the name follow the path. The null tests come first because
        // std::string cannot be built from null.
        if (selected == nullptr || path.getText() == nullptr || std::string(selected) != path.getText())
        {
            if (synth != nullptr) synth->setParameterText(localBase + kName, layerPresetName(path).c_str());
            // The text was written directly into the engine, so the name's offset is sent up to
            // let the parent hear of it.
            sendUp(kName, parameter(kName));
        }
        SynthEngine::saveFilterModulePreset(localBase, path.getText(), *engine);
    }
    else if (menuId == 2)
        SynthEngine::saveFlameDistortionPreset(localBase, path.getText(), *engine);
    else if (menuId == 3)
        SynthEngine::saveGraphicEqPreset(localBase, path.getText(), *engine);
    else if (menuId == 4)
        SynthEngine::saveTwoBandEqPreset(localBase, path.getText(), *engine);
}
