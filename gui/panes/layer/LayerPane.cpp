/*
 * Lays out one layer's controls over a background picture and keeps an index of them by
 * layer-local id. The constructor adds the picture first, then builds most controls through small
 * lambdas that caption them and hand them to place(), which registers each with the pane and
 * records it in byId. getControlOf() only reads that map, whose pointers the pane owns. The
 * controls are deleted before the page lets go of the lamp bitmap its buttons were given.
 */
#include "gui/panes/layer/LayerPane.h"

#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/common/PartPageParts.h"

#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>

namespace
{
/** Layout of the Edit page: the filter row, the per-voice row below it. */
constexpr int kLayerLeft = LayerEditPageArt::kLeft, kFilterRow = LayerEditPageArt::kFilterRow, kVoiceRow = 440,
              kColumn = LayerEditPageArt::kColumn, kLabelRise = 20;
/** The product's vertical slider handle. */
constexpr int kLayerVertHandle = 8427;
} // namespace

SynthVoiceOverviewPane::SynthVoiceOverviewPane(int partIndex, int layerIndex, GOControlListener* parentListener)
    : GOPane(parentListener, PartEditorIds::layerBase(partIndex, layerIndex)), layer(layerIndex),
      lamp(makePartPageLamp(16, 12))
{
    // The page's names and pictures lie behind all of its controls and groups.
    addPageArt(this, 0, 0, LayerEditPageArt::kImage, LayerEditPageArt::kPlace);
    // Captions sit kLabelRise above their control, so the row at 440 has its captions at 420. They
    // bypass place(), so getControlOf() can't find them.
    auto label = [this](int x, int y, const char* text) { addControl(makePartPageCaption(x, y - kLabelRise, 84, text)); };
    auto knob = [this, &label](int column, int row, int id, const char* text)
    {
        // The column counts from 0 at kLayerLeft, whereas the button and slider lambdas take x in
        // pixels.
        const int x = kLayerLeft + kColumn * column;
        label(x, row, text);
        place(new GOKnob(x, row, this, layerTag(id), nullptr, nullptr, nullptr, 0, 0), id);
    };
    auto button = [this, &label](int x, int row, int id, const char* text, float initial)
    {
        // The two invert buttons pass null and get no caption here.
        if (text != nullptr) label(x, row, text);
        auto* b = new GOOnOffButton(x, row, this, layerTag(id), lamp, false);
        b->setValue(initial);
        b->setDefaultValue(initial);
        place(b, id);
    };
    auto slider = [this, &label](int x, int row, int id, const char* text, float initial)
    {
        label(x, row, text);
        auto* s = new GOHorizSlider(x, row, this, layerTag(id), 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                    GOHorizSlider::kSmallTrack, 0, 0, 0, 58, nullptr, nullptr, nullptr, nullptr, false,
                                    nullptr, nullptr, false);
        s->setValue(initial);
        s->setDefaultValue(initial);
        place(s, id);
    };

    // The filter section.
    button(kLayerLeft, kFilterRow, kFilterOn, "Filter", 0.0f);
    knob(1, kFilterRow, kCutoff, "Cutoff");
    knob(2, kFilterRow, kResonance, "Resonance");
    knob(3, kFilterRow, kFilterKeyTracking, "Key Track");
    button(LayerEditPageArt::kKeyInvertX, kFilterRow, kFilterKeyTrackingInvert, nullptr, 0.0f);
    knob(4, kFilterRow, kEnvelopeDepth, "Env Depth");
    button(LayerEditPageArt::kDepthInvertX, kFilterRow, kEnvelopeDepthInvert, nullptr, 0.0f);
    slider(kLayerLeft + 5 * kColumn, kFilterRow, kFilterGain, "Filter Gain", 0.75f);
    // Shares the gain slider's column, 60 lower, so its caption lands 40 below the gain slider's
    // row.
    slider(kLayerLeft + 5 * kColumn, kFilterRow + 60, kFilterVariant, "Variant", 0.0f);

    // The per-voice controls.
    label(kLayerLeft, kVoiceRow, "Amplitude");
    auto* amplitude = new GOVertSlider(kLayerLeft + 20, kVoiceRow, this, layerTag(kAmplitude), 0, 0, 0, nullptr,
                                       kLayerVertHandle, GOVertSlider::kDefaultTrack, 0, 0, 0, 66, nullptr,
                                       nullptr, nullptr, nullptr, false, nullptr, nullptr);
    amplitude->setValue(0.75f);
    amplitude->setDefaultValue(0.75f);
    place(amplitude, kAmplitude);
    knob(1, kVoiceRow, kPan, "Pan");
    label(kLayerLeft + 2 * kColumn, kVoiceRow, "Semitones");
    auto* semitones = new GOPopupMenu(kLayerLeft + 2 * kColumn, kVoiceRow, this, layerTag(kTuneSemi), false, false, 0, 56);
    // Entries run downwards, so an entry's index is 24 - semis: +24 is index 0, 0 is index 24 and
    // -24 is index 48. Changing the range means changing kSemitoneEntries too.
    for (int semis = 24; semis >= -24; --semis)
    {
        char text[16];
        // Zero has its own format because "%+d" would print it as "+0".
        std::snprintf(text, sizeof(text), semis == 0 ? "%d " : "%+d ", semis);
        semitones->addEntry(text);
    }
    semitones->setCurrentIndex(0, 0);
    place(semitones, kTuneSemi);
    knob(3, kVoiceRow, kCoarsePitch, "Coarse");
    knob(4, kVoiceRow, kFinePitch, "Fine");
    button(kLayerLeft + 5 * kColumn, kVoiceRow, kKeyTrack, "Key Track", 1.0f);
}

SynthVoiceOverviewPane::~SynthVoiceOverviewPane()
{
    // The page owns its controls (a second deleteControls by the part editor finds none), then its lamp strip.
    deleteControls();
    if (lamp != nullptr) lamp->forget();
}

// Each id must be placed only once: a second control under the same id would replace the first in
// byId, though both would have been added to the pane.
void SynthVoiceOverviewPane::place(CControl* control, int localId)
{
    addControlAndRegister(control);
    byId[localId] = control;
}

CControl* SynthVoiceOverviewPane::getControlOf(int k) const
{
    // Looks up with find() because operator[] would insert a null entry for an unknown id, and
    // can't be used in a const method.
    const auto found = byId.find(k);
    return found != byId.end() ? found->second : nullptr;
}
