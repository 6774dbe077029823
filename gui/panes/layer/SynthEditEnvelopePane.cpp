#include "gui/panes/layer/SynthEditEnvelopePane.h"

#include "gui/panes/layer/CompactPresetMenu.h"
#include "gui/panes/layer/EnvelopePresetFile.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjString.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/ControlTaper.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
/** The taper of the time sliders: a steep rise from a gentle start. */
constexpr int kTimeTaper = 2;
/** The vertical slider handle of the layer pages. */
constexpr int kEnvelopeHandle = 8427;
/** Shapes of fewer segments than this are the plain attack, decay, sustain and release. */
constexpr int kComplexSegments = 4;
constexpr int kSliderOffsets[SynthEditEnvelopePane::kSliderCount] = {
    SynthEditEnvelopePane::kAttack, SynthEditEnvelopePane::kDecay, SynthEditEnvelopePane::kSustain,
    SynthEditEnvelopePane::kRelease};

namespace Art = LayerEditPageArt;
const SynthEditEnvelopePane::Layout kFullLayout{Art::kSliderPitch, Art::kSliderLength, 85, Art::kPresetHeight,
                                                Art::kRightX,      30,                 Art::kKnobDrop, Art::kRightX};
} // namespace

//==============================================================================
int SynthEditEnvelopePane::envelopeTagOf(int kind, int layerBase, int partBase, SynthEngine* synth)
{
    if (kind == kAmplitudeKind) return layerBase + kAmplitudeOffset;
    if (kind == kFilterKind) return layerBase + kFilterOffset;
    const int k = kind - 2;
    const int local = synth != nullptr ? synth->modEnvelopeBase(k)
                                       : (k == 0 ? kModEnvelope1Base : kModEnvelope2Base + kModEnvelopeStride * (k - 1));
    return partBase + local;
}

SynthEditEnvelopePane::SynthEditEnvelopePane(int kindIn, int x, int y, int layerBase, int partBaseIn,
                                             GOControlListener* parentListener, XjEngine* partEngine, int layerIn,
                                             bool holdKnobIn)
    : SynthEditEnvelopePane(kindIn, x, y, layerBase, partBaseIn, parentListener, partEngine, layerIn, holdKnobIn,
                            kFullLayout)
{
}

SynthEditEnvelopePane::SynthEditEnvelopePane(int kindIn, int x, int y, int layerBase, int partBaseIn,
                                             GOControlListener* parentListener, XjEngine* partEngine, int layerIn,
                                             bool holdKnobIn, const Layout& layout)
    : GOPane(parentListener, layerBase), kind(std::clamp(kindIn, 0, kKindCount - 1)), layer(layerIn),
      partBase(partBaseIn), withHoldKnob(holdKnobIn), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), lamp(makePartPageLamp(16, 12))
{
    envelopeTag = envelopeTagOf(kind, layerBase, partBase, synth);
    envelopeId = envelopeTag - partBase;
    // A part without the filter set has no filter envelope to name.
    if (kind == kFilterKind && synth != nullptr && synth->supportsFeature(PartLayer::kFilterSet) == 0) envelopeId = -1;
    build(x, y, layout);
}

void SynthEditEnvelopePane::build(int x, int y, const Layout& layout)
{
    const int top = y + layout.presetHeight + LayerEditPageArt::kSliderGap;
    for (int i = 0; i < kSliderCount; ++i)
    {
        auto* slider = new GOVertSlider(x + layout.sliderSpacing * i, top, this, envelopeTag + kSliderOffsets[i], 0, 0, 0,
                                        nullptr, kEnvelopeHandle, GOVertSlider::kDefaultTrack, 0, 0, 0,
                                        layout.sliderLength, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr);
        if (kSliderOffsets[i] != kSustain)
        {
            ControlWithTaper::setTaper(slider, kTimeTaper);
            slider->setDefaultValue(0.5f);
        }
        addControlAndRegister(slider);
        sliders[size_t(i)] = slider;
    }

    const int right = x + layout.knobX;
    // The hold knob edits the hold of the modulation envelopes; the layer envelopes' hold is the shape's.
    holdKnob = new GOKnob(right, top + layout.holdY - 30, this, kind >= 2 ? envelopeTag + kHold : -1, nullptr, nullptr,
                          nullptr, 0, 0);
    if (withHoldKnob)
        addControlAndRegister(holdKnob);
    else
    {
        simplifyButton = new GOOnOffButton(x + layout.buttonX, top, this, envelopeTag + kSimplify, lamp, false);
        simplifyButton->setValue(1.0f);
        addControlAndRegister(simplifyButton);
    }
    secondKnob = new GOKnob(right, top + layout.secondY - 30, this,
                            envelopeTag + (kind >= 2 ? kDepth : kVelocitySensitivity), nullptr, nullptr, nullptr, 0, 0);
    addControlAndRegister(secondKnob);

    XjString folder;
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Envelope");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x, y, this, this, folder.getText(), "env", true, true, true,
                                                        "Envelope", 1, kind, layout.presetWidth);
    addControl(presetMenu);

    // Invisible: the trigger and sync changes reach setParameterValue through them.
    for (int offset : {kTrigger, kSync})
    {
        auto* carrier = new GOOnOffButton(x, y, this, envelopeTag + offset, nullptr, false);
        carrier->setVisible(false);
        carrier->setMouseEnabled(false);
        addControlAndRegister(carrier);
    }
}

SynthEditEnvelopePane::~SynthEditEnvelopePane()
{
    if (!withHoldKnob) delete holdKnob; // built but never placed
    deleteControls();
    if (lamp != nullptr) lamp->forget();
}

//==============================================================================
void SynthEditEnvelopePane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    // Signals without a parameter (a refresh, the compact tile's click area) are no edits: no undo step.
    if (control->getTag() < 0)
    {
        GOPane::valueChanged(context, control);
        return;
    }
    LayerPageUndoStep step(synth, "Envelope", partBase, control->getTag(), kUndoTag);
    if (control == simplifyButton && simplifyButton != nullptr)
    {
        if (!askConfirmation("Discard complex envelope shape and use simpler ADSR instead?", kDialogKindOkCancel,
                             "Caution"))
        {
            // Refused: the envelope stays as it is, and so does the button.
            showSimplifyState(true);
            return;
        }
        showSimplifyState(false);
        // The engine replaces the shape by the plain one of the summary values when it applies "Simp" on:
        // the shape is read by the audio thread, so it is rebuilt there.
        SignalControl simplify(control->getTag(), 1.0f);
        GOPane::valueChanged(context, &simplify);
        return;
    }
    // The engine rebuilds the shape from a summary value itself when the change arrives.
    GOPane::valueChanged(context, control);
}

void SynthEditEnvelopePane::showSimplifyState(bool on)
{
    if (simplifyButton == nullptr) return;
    simplifyButton->setValue(on ? 1.0f : 0.0f);
    simplifyButton->setMouseEnabled(on);
    simplifyButton->setDirty(true);
}

void SynthEditEnvelopePane::broadcast(int code)
{
    if (presetMenu != nullptr) presetMenu->showChoosePrompt();
    GOPane::broadcast(code);
}

void SynthEditEnvelopePane::setParameterValue(int tag, float value)
{
    const int offset = tag - envelopeTag;
    // A new shape re-reads the sliders. A slider's own value arrives as the shape's summary, which the
    // engine stores with every shape; the shape itself is rebuilt only when the engine applies it.
    if (offset == kTrigger)
    {
        GOPane::setParameterValue(tag, value);
        refreshValues();
        return;
    }
    if (offset == kSync)
        for (GOVertSlider* slider : sliders)
        {
            if (value >= 0.5f)
                ControlWithDetents::addRatioDetents(slider, nullptr);
            else
                ControlWithDetents::removeDetents(slider);
        }
    GOPane::setParameterValue(tag, value);
}

void SynthEditEnvelopePane::refreshValues()
{
    if (synth == nullptr || envelopeId < 0) return;
    float attack, hold, decay, sustain, release;
    synth->summarizeEnvelope(envelopeId, attack, hold, decay, sustain, release);
    const float shown[kSliderCount] = {attack, decay, sustain, release};
    for (int i = 0; i < kSliderCount; ++i)
    {
        sliders[size_t(i)]->setValue(shown[i]);
        sliders[size_t(i)]->setDirty(true);
    }
    holdKnob->setValue(std::clamp(hold, 0.0f, 1.0f));
    holdKnob->setDirty(true);
}

int SynthEditEnvelopePane::idle()
{
    if (synth == nullptr || envelopeId < 0 || simplifyButton == nullptr || !isAttached()) return 0;
    const Stage8* shape = synth->findEnvelopeShape(envelopeId);
    if (shape == nullptr) return 0;
    const bool on = simplifyButton->getValue() > 0.5f;
    const int segments = shape->getSegmentCount(); // the audio thread may rewrite the shape
    if (segments < kComplexSegments && on)
        showSimplifyState(false);
    else if (segments >= kComplexSegments && !on)
    {
        showSimplifyState(true);
        return 1;
    }
    return 0;
}

void SynthEditEnvelopePane::loadPreset(const XjString& path, int)
{
    // A file that is no envelope document changes nothing.
    if (!EnvelopePresetFile::load(synth, partBase, envelopeId, path.getText())) return;
    requestRefresh();
    refreshValues();
    SignalControl changed(envelopeTag + kTrigger, 0.0f);
    GOPane::valueChanged(nullptr, &changed);
}

void SynthEditEnvelopePane::savePreset(const XjString& path, int)
{
    EnvelopePresetFile::save(synth, envelopeId, path.getText());
}

//==============================================================================
namespace
{
const SynthEditEnvelopePane::Layout kCompactLayout{33, 110, 196, 19, 150, 30, 80, 134};
} // namespace

SynthEditEnvelopeCompactPane::SynthEditEnvelopeCompactPane(int kind, int x, int y, int layerBase, int partBase,
                                                           GOControlListener* parent, XjEngine* engine, int layer,
                                                           bool holdKnob)
    : SynthEditEnvelopePane(kind, x, y, layerBase, partBase, parent, engine, layer, holdKnob, kCompactLayout)
{
    showCompactPresetMenu(*getPresetMenu(), kCompactLayout.presetWidth, kCompactLayout.presetHeight);
    // An invisible area at the tile's top right: its clicks go up like any change of the pane. A framed
    // caption with the envelope's short name, drawn under it, shows where it is.
    const int right = x + kCompactLayout.presetWidth;
    const CRect area(right, y, right + 30, y + 30);
    static const char* const kShortNames[kKindCount] = {"AMP", "FILT", "MOD1", "MOD2", "MOD3", "MOD4"};
    addControl(new StandInPicture(
        area,
        {StandInShape::button(CRect(2, 0, 28, kCompactLayout.presetHeight), CColor(24, 26, 30, 255),
                              CColor(94, 182, 255, 255), kShortNames[getKind()], CColor(220, 220, 220, 255),
                              CFontDesc("ArialMT", 8, kBoldFace))},
        false));
    clickArea = new GOKickButton(right, y, this, -1, nullptr, false);
    clickArea->setViewSize(area);
    clickArea->setMouseableArea(area);
    addControl(clickArea);
}
