/*
 * Shows a layer's granularity controls above and below a waveform picture on which the sounding
 * grains are marked. The pane passes incoming values to its controls and lets the visualizer keep
 * those that shape the markers. A change of oscillator type or a loaded preset only marks the
 * waveform as stale; the next draw fetches it again. Grain positions follow no parameter, so idle
 * keeps asking for a redraw, and each draw with granularity on takes a new snapshot from the
 * engine and matches its notes to the slots of the one before.
 */
#include "gui/panes/layer/GranularityZoomPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "engine/part/LayerGrainSnapshot.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/GuiColours.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Part-local id of layer l's soundsource "Reverse" (entry 28 of its multisample block). */
constexpr int granReverseId(int layer) { return 2032 + 34 * layer + 28; }
// Eight knobs at this spacing start between x + 20 and x + 580, which leaves room for the two
// menus at x + 680.
constexpr int kGranKnobSpacing = 80;
} // namespace

//==============================================================================
GranWaveVisualizer::GranWaveVisualizer(const CRect& size, XjEngine* partEngine, int layerIn)
    : CControl(size, nullptr, -1), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)),
      layer(layerIn), columns(std::clamp(int(size.getWidth()) - 12, 1, kBufferSize - 1)),
      mono(kBufferSize, 0.0f), left(kBufferSize, 0.0f), right(kBufferSize, 0.0f),
      grains(std::make_unique<LayerGrainSnapshot>())
{
}

// Defined here because unique_ptr needs the complete LayerGrainSnapshot to delete it, and this
// file includes its header.
GranWaveVisualizer::~GranWaveVisualizer() = default;

CMouseEventResult GranWaveVisualizer::onMouseDown(CPoint&, const CButtonState&)
{
    // The click is taken without changing a value, so the picture acts as a display only.
    return kMouseEventHandled;
}

// Stores a value at the position its offset has in kKeptOffsets. The result tells the pane whether
// the picture needs a redraw.
bool GranWaveVisualizer::keepValue(int offset, float value)
{
    for (size_t i = 0; i < kKeptOffsets.size(); ++i)
        if (kKeptOffsets[i] == offset)
        {
            kept[i] = value;
            return true;
        }
    return false;
}

bool GranWaveVisualizer::isReversed() const
{
    // The reverse switch counts only when the last preview reported type 10000; for other types
    // the wave is drawn forwards whatever the switch says.
    return oscillatorType == 10000 && engine != nullptr && engine->getParameter(granReverseId(layer)) > 0.01f;
}

double GranWaveVisualizer::sampleY(float s, float peak) const
{
    const int half = int(getViewSize().getHeight()) / 2;
    // Screen y grows downwards, so the sample is subtracted. In a view 166 high, half is 83: a
    // sample at the peak lands 16.6 pixels below the top, zero at 83 and the negative peak at
    // 149.4.
    return getViewSize().top + half - 0.8 * half * s / peak;
}

void GranWaveVisualizer::draw(CDrawContext* context)
{
    const CRect& view = getViewSize();
    // The waveform is fetched only after markSamples, while the markers are read anew on each
    // draw. Without this split every idle redraw would render the preview again.
    if (samplesMarked && synth != nullptr)
    {
        // Clearing first keeps an earlier waveform from showing through wherever the preview
        // writes nothing.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // The returned type is kept because isReversed and the choice of notes for the markers
        // depend on it.
        oscillatorType = synth->getWaveformPreview(4, layer, columns, mono.data(), -1.0f, -1, left.data(),
                                                   right.data(), nullptr, true);
        samplesMarked = false;
    }
    context->saveState();
    context->setClipRect(view);
    context->setFillColor(kPictureColour);
    context->fillRect(view);

    // The floor of 0.01 prevents a division by zero in sampleY and keeps a nearly silent wave from
    // being blown up to full height.
    float peak = 0.01f;
    for (int i = 0; i < columns; ++i) peak = std::max({peak, std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])});
    const bool reversed = isReversed();
    const CColor oldColour = context->getFrameColor();
    const CCoord oldWidth = context->getLineWidth();
    context->setFrameColor(kLineColour);
    context->setLineWidth(2);
    CPoint previous;
    bool previousVertical = false;
    for (int j = 0; j < columns; ++j)
    {
        // Forward the neighbour is the next column; drawn backwards it is the one before.
        const int i = reversed ? columns - 1 - j : j;
        // Forwards this reaches index columns at the last step, which is why the constructor
        // limits columns to kBufferSize - 1. Backwards it stops at 0.
        const int next = reversed ? std::max(i - 1, 0) : i + 1;
        const float l = left[size_t(i)], n = left[size_t(next)];
        const float r = right[size_t(i)], rNext = right[size_t(next)];
        const CPoint at(view.left + j + kLeftMargin + 1, sampleY(l, peak));
        if (j == 0)
            context->moveTo(at);
        else if (previousVertical)
        {
            // The vertical stroke was drawn as a separate line, so the pen is put back on the
            // previous point before the curve goes on.
            context->moveTo(previous);
            context->lineTo(at);
        }
        else
            context->lineTo(at);
        // A stroke joins left to right where the right value lies above the left one across both
        // columns: l = -0.2, r = 0.3, n = -0.1, rNext = 0.4 gives one. The last column has one in
        // any case.
        const bool vertical = (rNext > l && r > n) || j == columns - 1;
        if (vertical)
        {
            double top = sampleY(r, peak);
            // Keeps the stroke at least one pixel long, so that it stays visible when both values
            // nearly coincide.
            if (std::fabs(top - at.y) < 1.0) top = at.y - 1.0;
            context->drawLine(at, CPoint(at.x, top));
        }
        previous = at;
        previousVertical = vertical;
    }
    // Drawn after the wave so that the markers lie on top, and before the restore because they
    // change the frame colour and line width.
    drawGrainMarkers(context);
    context->setFrameColor(oldColour);
    context->setLineWidth(oldWidth);
    context->restoreState();
    setDirty(false);
}

// Keeps a note in the same slot from one snapshot to the next, although its place in the snapshot
// may change. The first pass follows known notes and frees the slots of those that ended; the
// second gives free slots to new notes.
void GranWaveVisualizer::updateNoteSlots(const LayerGrainSnapshot& snapshot, bool sampledOnly)
{
    // The count comes from the snapshot, so it is limited to the size of the array before it is
    // used as an index bound.
    const int count = std::clamp(int(snapshot.count), 0, LayerGrainSnapshot::kNotes);
    for (NoteSlot& slot : slots)
    {
        slot.entry = -1;
        if (slot.id < 0) continue;
        for (int i = 0; i < count; ++i)
        {
            const GrainNoteState& n = snapshot.notes[size_t(i)];
            // Raising slot.order along the way leaves the slot with the highest order for its id:
            // from order 5, entries of order 4 and 7 lead to 7.
            if (n.id == slot.id && n.order >= slot.order)
            {
                slot.entry = i;
                slot.order = n.order;
                slot.note = n.note;
            }
        }
        if (slot.entry < 0) slot = NoteSlot{};
    }
    for (int i = 0; i < count; ++i)
    {
        const GrainNoteState& n = snapshot.notes[size_t(i)];
        // Applies to new notes only; a note that already has a slot is followed in the first pass
        // without this test.
        if (sampledOnly && !n.hasSample) continue;
        bool placed = false;
        for (const NoteSlot& slot : slots) placed = placed || slot.entry == i;
        if (placed) continue;
        // When all slots are taken the note gets none, and it is tried again with the next
        // snapshot.
        for (NoteSlot& slot : slots)
            if (slot.id < 0)
            {
                slot = NoteSlot{n.id, n.order, n.note, i};
                break;
            }
    }
}

int GranWaveVisualizer::highlightPeriod(float grainsValue)
{
    // More grains mean more frequent highlights: 0 gives 15, 0.5 gives 15 - 6 = 9 and 1 gives 2.
    // The lower limit covers values above 1 and keeps the modulo in markerColour from dividing by
    // zero.
    const int period = 15 - int(13.0f * grainsValue);
    return period > 1 ? period : 2;
}

CColor GranWaveVisualizer::markerColour(int g, float grainsValue, float interval, float detune)
{
    CColor c = kToolkitBlue;
    c.alpha = 160;
    // Marker 0 is highlighted whenever the grains value is above zero, and after it every
    // period-th one.
    if (grainsValue > 0.0f && g % highlightPeriod(grainsValue) == 0)
    {
        // Interval 0 to 1 runs through palette entries 18 to 29; 0.5 gives 18 + 5 = 23. The alpha
        // is set after the lookup so that it holds whatever the palette supplies.
        paletteColour(18 + int(11.0f * interval), c);
        c.alpha = 220;
    }
    // Spreads the fading unevenly but repeatably over the markers. With detune 1, marker 5 keeps 1
    // - 0.35 = 0.65 of its red and green and marker 14 only 0.02. Blue is left alone, so faded
    // markers turn bluer.
    const float fade = 1.0f - float((7 * g) % 99) * 0.01f * detune;
    c.red = uint8_t(std::clamp(float(c.red) * fade, 0.0f, 255.0f));
    c.green = uint8_t(std::clamp(float(c.green) * fade, 0.0f, 255.0f));
    return c;
}

double GranWaveVisualizer::markerInset(int g, double height, float spread)
{
    // Gives a scattered pattern that depends on the index alone, so a marker keeps its length
    // between draws. Indexes 0, 1 and 2 yield 23, 9 and 95; at height 166 and spread 1 the first
    // is inset by about 6.3 pixels and the third by about 26.
    const int d = 23 + 186 * g;
    return double(d % 100) * 0.01 * height * (0.165 * double(spread));
}

void GranWaveVisualizer::drawGrainMarkers(CDrawContext* context)
{
    // Reset before the early returns, so that the count is zero when nothing is drawn.
    markersDrawn = 0;
    // This test covers engine as well, because synth is cast from the same pointer.
    if (synth == nullptr) return;
    const int base = kLayerBase + kLayerStride * layer;
    if (engine->getParameter(base + GranularityZoomPane::kMultiplier) <= 0.01f) return;
    synth->readLayerGrains(layer, *grains);
    updateNoteSlots(*grains, oscillatorType == 10000);
    const bool sampleGrains = engine->getParameter(base + GranularityZoomPane::kSampleGrains) > 0.01f;
    // These indexes are positions in kKeptOffsets, so reordering that list would feed the wrong
    // values into the colours and insets.
    const float grainsValue = kept[5], interval = kept[6], detune = kept[4], spread = kept[3];
    const CRect& view = getViewSize();
    context->setLineWidth(1);
    for (const NoteSlot& slot : slots)
    {
        if (slot.entry < 0) continue;
        const GrainNoteState& n = grains->notes[size_t(slot.entry)];
        // A note may have grains of one kind and not the other; only the kind chosen by the page's
        // switch counts here.
        if (!(sampleGrains ? n.sampleActive : n.oscillatorActive)) continue;
        const auto& positions = sampleGrains ? n.sampleGrains : n.oscillatorGrains;
        for (int g = 0; g < kMarkerGrains; ++g)
        {
            const float p = positions[size_t(g)];
            // Positions outside the range from 0 up to but not including 1 get no marker.
            if (p < 0.0f || p >= 1.0f) continue;
            const double inset = markerInset(g, view.getHeight(), spread);
            const double x = view.left + int(float(kBufferSize) * p) + kLeftMargin;
            context->setFrameColor(markerColour(g, grainsValue, interval, detune));
            // The inset is taken off at both ends, so the line stays centred vertically.
            context->drawLine(CPoint(x, view.top + inset), CPoint(x, view.bottom - inset));
            ++markersDrawn;
        }
    }
}

//==============================================================================
GranularityZoomPane::GranularityZoomPane(int x, int y, int layerBase, int partBaseIn, GOControlListener* parentListener,
                                         XjEngine* partEngine, int layerIn)
    : GOPane(parentListener, layerBase), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)),
      partBase(partBaseIn), layer(layerIn)
{
    const int L = layerBase;
    CBitmap* lamp = makePartPageLamp(16, 12);
    CBitmap* locationImage = makeLayerPageBar(44, 16, {"Loc", "Free"});
    // Kept so that the destructor can give up the pane's references.
    images = {lamp, locationImage};

    addZoomBackdrop(*this);
    addZoomButton(*this, x, y, L + kSampleGrains, lamp, "Grains V1");
    addControlAndRegister(
        new GORadioButtonBar(x, y + 24, 2, locationImage, this, L + kFrameLocation, nullptr, 1, true, false));
    addControl(makePartPageCaption(x + 96, y + 25, 100, "Frame Location"));
    XjString folder;
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Granularity");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + 300, y, this, this, folder.getText(), "granularity", true,
                                                        true, true, "Granular", 1, 0, 206);
    presetMenu->showOwnText(206, 18);
    // The row's names stand beside their controls; the preset menu's stands left of it.
    addControl(makePartPageCaption(x + 240, y - 2, 56, "Preset"));
    addControl(presetMenu);
    multiplier = addZoomButton(*this, x + 560, y, L + kMultiplier, lamp, "Granular");
    // The 2 is the same choice that valueChanged sends under kMultiplierType when this switch is
    // used.
    multiplierState = MultiplierSwitchState(L, 2);
    addTagCarrier(*this, L + MultiplierSwitchState::kTypeOffset);

    // At 832 pixels wide the visualizer gets 820 columns, or fewer if its buffer is too small for
    // that.
    visualizer = new GranWaveVisualizer(CRect(x, y + 50, x + 832, y + 50 + 166), engine, layer);
    // The picture is built with tag -1, so it needs this tag before it is registered; changes of
    // the type then concern it.
    visualizer->setTag(L + kType);
    addControlAndRegister(visualizer);
    // 821 wide with its handle: it ends inside the picture above it.
    addZoomSlider(*this, x + 6, y + 240, L + kExpand, 811, "Expand");

    static const char* const knobNames[8] = {"Depth", "Intensity", "Smoothing", "Spread",
                                             "Detune", "Grains",    "Interval",  "Gliding"};
    // Offsets, names and resets are matched by index, so the three lists must keep the same order.
    for (size_t i = 0; i < kKnobOffsets.size(); ++i)
        knobs[i] = addZoomKnob(*this, x + 20 + kGranKnobSpacing * int(i), y + 290, L + kKnobOffsets[i], knobNames[i],
                               kKnobResets[i]);

    addControl(makePartPageCaption(x + 680, y + 272, 96, "Pitch Direction"));
    direction = new GOPopupMenu(x + 680, y + 290, this, L + kPitchDirection, false, false, 0, 96);
    for (const char* text : {"Up", "Down", "Up or Down", "Up and Down"}) direction->addEntry(text);
    direction->setDefaultValue(0.0f);
    addControlAndRegister(direction);
    addControl(makePartPageCaption(x + 680, y + 322, 96, "Accumulation"));
    accumulation = new GOPopupMenu(x + 680, y + 340, this, L + kPitchAccumulation, false, false, 0, 76);
    for (const char* text : {"Normal", "Wild"}) accumulation->addEntry(text);
    addControlAndRegister(accumulation);
}

GranularityZoomPane::~GranularityZoomPane()
{
    // The buttons and the bar use the images, so they are deleted before the images are given up.
    deleteControls();
    for (CBitmap* b : images) b->forget();
}

CControl* GranularityZoomPane::getKnob(int offset) const
{
    for (size_t i = 0; i < kKnobOffsets.size(); ++i)
        if (kKnobOffsets[i] == offset) return knobs[i];
    // Offsets without a knob, such as those of the two menus, end up here.
    return nullptr;
}

void GranularityZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    const int L = getTagBase();
    if (control == accumulation)
    {
        // Sends 1 for "Wild" and 0 otherwise in place of the menu's own value, then returns so
        // that the base pane does not send it again.
        sendZoomChange(*this, L + kPitchAccumulation, accumulation->getSelectedIndex() == 1 ? 1.0f : 0.0f);
        return;
    }
    // The switch's own value goes up first and the multiplier type follows it, whether the switch
    // was turned on or off.
    GOPane::valueChanged(context, control);
    // The multiplier switch of this page chooses granularity as the layer's voice multiplier.
    if (control == multiplier) sendZoomChange(*this, L + kMultiplierType, intToParam(2));
}

void GranularityZoomPane::setParameterValue(int tag, float value)
{
    // A value taken by the switch state goes no further. The null test covers a call before the
    // switch has been made.
    if (multiplier != nullptr && multiplierState.take(*multiplier, tag, value)) return;
    const int offset = tag - getTagBase();
    if (offset == kPitchAccumulation)
    {
        // Anything but zero selects "Wild", the reverse of what valueChanged sends.
        accumulation->setCurrentIndex(value != 0.0f ? 1 : 0, 1);
        return;
    }
    // Does not return, because the control for the same offset still has to receive the value
    // through the base pane.
    if (visualizer->keepValue(offset, value)) visualizer->setDirty();
    if (offset == kType)
    {
        // A new type means a new waveform, so a redraw alone would still show the old samples.
        visualizer->markSamples();
        visualizer->setDirty();
        return; // the picture carries the tag; it takes no value of its own
    }
    GOPane::setParameterValue(tag, value);
}

int GranularityZoomPane::idle()
{
    // Grains move while a note sounds without any parameter changing, so the picture is refreshed
    // on idle as long as the pane is attached.
    if (isAttached()) visualizer->setDirty();
    return 1;
}

void GranularityZoomPane::broadcast(int code)
{
    // Unlike the filter page, this happens for all codes, attaching to the frame included.
    if (presetMenu != nullptr) presetMenu->showChoosePrompt();
    GOPane::broadcast(code);
}

void GranularityZoomPane::loadPreset(const XjString& path, int)
{
    // Has to exist before the preset changes the engine, and lasts until the method returns.
    LayerPageUndoStep step(synth, "Granular Preset", partBase, -1, kUndoTag);
    if (synth == nullptr || path.getText() == nullptr) return;
    synth->loadGranularityPreset(layer, path.getText());
    // The stored samples are treated as stale after a load, so the next draw asks the engine for
    // the waveform again.
    visualizer->markSamples();
    requestRefresh();
}

void GranularityZoomPane::savePreset(const XjString& path, int)
{
    if (synth == nullptr || path.getText() == nullptr) return;
    synth->saveGranularityPreset(layer, path.getText());
}
