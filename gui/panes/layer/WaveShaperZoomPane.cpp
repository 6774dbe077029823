/*
 * Builds one layer's wave-shaper page and carries values between its controls, the parent listener
 * and the part engine. A control change goes up through the base pane, except that a type choice
 * is first translated into a type number; values coming back enter through setParameterValue,
 * which reverses that translation. Two numberings run side by side: tags count from the pane's tag
 * base, engine parameters from localBase, and the same block offset is added to both. Preset
 * loading changes the engine directly and then sends the whole block up, so the listener hears of
 * values that no control produced.
 */
#include "gui/panes/layer/WaveShaperZoomPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/layer/ZoomPageControls.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/LineControls.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <string>

namespace
{
/** The shaper type numbers of the type bar's positions. */
constexpr int kShaperTypes[WaveShaperZoomPane::kTypePositions] = {12, 0, 6, 5, 3};
constexpr int kShaperColumn = 200, kShaperRow = 60, kShaperLabelRise = 18;

} // namespace

// Clamping means an index of -1 yields type 12 and anything past the bar yields 3, so the table is
// never read out of bounds.
int WaveShaperZoomPane::typeOfPosition(int position)
{
    return kShaperTypes[std::clamp(position, 0, kTypePositions - 1)];
}

// Not a full inverse of typeOfPosition: type 6 gives position 2, but an unlisted type such as 7
// gives position 4, and choosing position 4 sends type 3.
int WaveShaperZoomPane::positionOfType(int type)
{
    // The last position is left out of the search because the fallback below returns it anyway,
    // for type 3 as for unlisted types.
    for (int i = 0; i < kTypePositions - 1; ++i)
        if (kShaperTypes[i] == type) return i;
    return kTypePositions - 1;
}

//==============================================================================
WaveShaperZoomPane::WaveShaperZoomPane(int x, int y, int baseTag, int partBaseIn, GOControlListener* parentListener,
                                       XjEngine* partEngine, int localBaseIn)
    : GOPane(parentListener, baseTag), localBase(localBaseIn), partBase(partBaseIn), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), lamp(makeLayerPageButton(40, 16, "On")),
      typeImage(makeLayerPageBar(44, 16, {"Drive", "Sine", "Fold", "Step", "Other"})),
      positionImage(makeLayerPageBar(56, 16, {"Pre", "Filter", "Pan"}))
{
    auto label = [this](int lx, int ly, const char* text)
    { addControl(makePartPageCaption(lx, ly - kShaperLabelRise, 110, text)); };
    auto slider = [this, &label](int sx, int sy, int offset, const char* text, int length)
    {
        label(sx, sy, text);
        place(new GOHorizSlider(sx, sy, this, getTagBase() + offset, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                GOHorizSlider::kSmallTrack, 0, 0, 0, length, nullptr, nullptr, nullptr, nullptr, false,
                                nullptr, nullptr, false),
              offset);
    };

    addZoomBackdrop(*this);
    // The title ends beside its switch.
    GOTextDisplay* title = makePartPageCaption(x, y - kShaperLabelRise, 110, "Wave Shaper");
    title->setHoriAlign(kRightText);
    addControl(title);
    // The switch stands beside the title and lights when the shaper is on: nothing on the page sounds while it is off.
    place(new GOOnOffButton(x + 118, y - kShaperLabelRise, this, baseTag + kOnOff, lamp, false), kOnOff);
    // The line's tag counts from partBase, not from this block, so it is kept in its own member
    // and getControlOf does not find it.
    linkLine = new StraightLineWithTag(x + 30, y + 6, 115, true, CColor(0x46, 0xbc, 0xc7, 255), CColor(255, 255, 255, 255),
                                       partBase + kLayerLink);
    addControlAndRegister(linkLine);

    // With no engine the folder stays as constructed, and the menu is still created, so later code
    // can rely on presetMenu.
    XjString folder;
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Wave Shaper");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + kShaperColumn, y, this, this, folder.getText(), "wavshap",
                                                        true, true, true, "Wave Shaper", 1, 1, 206);
    presetMenu->showOwnText(206, 18);
    addControl(makePartPageCaption(x + kShaperColumn, y - kShaperLabelRise, 160, "Preset"));
    addControl(presetMenu);

    const int row = y + kShaperRow;
    slider(x, row, kBitCrush, "Bit Crush", 120);
    slider(x, row + kShaperRow, kBitCrushForce, "Crush Force", 120);
    slider(x, row + 2 * kShaperRow, kMix, "Mix", 120);

    slider(x + kShaperColumn, row, kDepth, "Depth", 220);
    label(x + kShaperColumn, row + kShaperRow, "Type");
    place(new GORadioButtonBar(x + kShaperColumn, row + kShaperRow, kTypePositions, typeImage, this, baseTag + kType,
                               nullptr, 1, true, false),
          kType);
    label(x + kShaperColumn, row + 2 * kShaperRow, "Speed / Position");
    place(new GORadioButtonBar(x + kShaperColumn, row + 2 * kShaperRow, 3, positionImage, this, baseTag + kPosition,
                               nullptr, 1, true, false),
          kPosition);

    // The third column starts at x + 460 rather than x + 400, since the Depth slider begins at x +
    // 200 with a length of 220 and reaches x + 420.
    slider(x + 2 * kShaperColumn + 60, row, kRateReduce, "SR Reduce", 120);
    slider(x + 2 * kShaperColumn + 60, row + kShaperRow, kRateAnimation, "SR Animation", 120);
    slider(x + 2 * kShaperColumn + 60, row + 2 * kShaperRow, kGain, "Gain", 120);

    // A hidden control that takes no mouse input registers the preset name's tag; the visible text
    // belongs to the preset menu. It bypasses place, so getControlOf(kName) returns null.
    auto* nameCarrier = new GOOnOffButton(x, y, this, baseTag + kName, nullptr, false);
    nameCarrier->setVisible(false);
    nameCarrier->setMouseEnabled(false);
    addControlAndRegister(nameCarrier);
}

WaveShaperZoomPane::~WaveShaperZoomPane()
{
    // The controls go first because the switch and both bars were given these bitmaps; the pane
    // gives up its own references only afterwards.
    deleteControls();
    for (CBitmap* b : {lamp, typeImage, positionImage})
        if (b != nullptr) b->forget();
}

// The offset must equal the control's tag less the tag base, as getControlOf looks controls up by
// it. The map only borrows the pointer, and a second control at the same offset would replace the
// first in the map.
void WaveShaperZoomPane::place(CControl* control, int offset, bool registered)
{
    if (registered)
        addControlAndRegister(control);
    else
        addControl(control);
    byOffset[offset] = control;
}

CControl* WaveShaperZoomPane::getControlOf(int k) const
{
    const auto found = byOffset.find(k);
    return found != byOffset.end() ? found->second : nullptr;
}

GORadioButtonBar* WaveShaperZoomPane::getTypeBar() const
{
    return dynamic_cast<GORadioButtonBar*>(getControlOf(kType));
}

// Wraps the value in a temporary control that lives only for this call. The base method is named
// explicitly so that the change skips this class's own valueChanged and its type translation.
void WaveShaperZoomPane::sendUp(int offset, float value)
{
    SignalControl change(getTagBase() + offset, value);
    GOPane::valueChanged(nullptr, &change);
}

//==============================================================================
void WaveShaperZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == getTypeBar())
    {
        // The bar's own value reflects a position, so it is not forwarded: position 2 goes up as
        // intToParam(6).
        sendUp(kType, intToParam(typeOfPosition(getTypeBar()->getSelectedIndex())));
        return;
    }
    GOPane::valueChanged(context, control);
}

void WaveShaperZoomPane::setParameterValue(int tag, float value)
{
    // Tags arrive in the flat numbering, so the base is taken off before comparing with block
    // offsets.
    const int offset = tag - getTagBase();
    if (offset == kType)
    {
        GORadioButtonBar* bar = getTypeBar();
        // Returning without the base call keeps the raw type value off the bar: type 5 must select
        // position 3, which the base pane cannot know.
        bar->setSelectedIndex(positionOfType(paramToInt(value)));
        bar->setDirty(true);
        return;
    }
    // The value passed in is not used for the menu; it only signals that the name changed, and the
    // text is read from the engine. Control then still falls through to the base pane.
    if (offset == kName && engine != nullptr && presetMenu != nullptr)
    {
        // A layer whose shaper has no preset name shows the menu's prompt, not an empty box.
        const char* text = engine->getStringParameter(localBase + kName);
        if (text == nullptr || text[0] == 0)
            presetMenu->showChoosePrompt();
        else
        {
            presetMenu->selectEntryByText(text, false);
            presetMenu->setDisplayText(text);
        }
        presetMenu->setDirty(true);
    }
    GOPane::setParameterValue(tag, value);
}

void WaveShaperZoomPane::broadcast(int code)
{
    if (presetMenu != nullptr) presetMenu->showChoosePrompt();
    GOPane::broadcast(code);
}

//==============================================================================
void WaveShaperZoomPane::loadPreset(const XjString& path, int)
{
    // The undo step stays in scope to the end of the function, so both the file read and the sends
    // below happen within its lifetime.
    LayerPageUndoStep step(synth, "WaveShaper Preset", partBase, -1, kUndoTag);
    if (engine == nullptr) return;
    PresetDocument::readFile(*engine, path.getText(), "WaveShaper",
                             [this](ArchiveElement& root)
                             {
                                 // The boolean gives the direction: false here reads the archive
                                 // into the engine, true in savePreset writes the engine out.
                                 SynthEngine::archiveWaveShaper(root, localBase, false, *engine);
                                 return 1;
                             });
    requestRefresh();
    // Each of the 12 offsets is sent, including 6, which has no control here, and the name at 11.
    for (int i = 0; i < kBlockSize; ++i) sendUp(i, engine->getParameter(localBase + i));
}

void WaveShaperZoomPane::savePreset(const XjString& path, int)
{
    if (engine == nullptr || path.getText() == nullptr) return;
    // Saving to a path other than the menu's current preset renames the shaper after that path;
    // saving over the current preset keeps its name. The rename comes before the archive is
    // written, so the engine already holds the new name by then. An engine that is not a
    // SynthEngine skips the rename but still saves.
    const char* selected = presetMenu->getCurrentPreset().getText();
    if (selected == nullptr || std::string(selected) != path.getText())
    {
        if (synth != nullptr) synth->setParameterText(localBase + kName, layerPresetName(path).c_str());
        sendUp(kName, engine->getParameter(localBase + kName));
    }
    XjString text;
    PresetDocument::writeText(text, "WaveShaper",
                              [this](ArchiveElement& e) { SynthEngine::archiveWaveShaper(e, localBase, true, *engine); });
    PresetDocument::saveText(path.getText(), text);
}
