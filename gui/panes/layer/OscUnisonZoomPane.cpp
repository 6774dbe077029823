/*
 * Draws a layer's unison voices as displaced copies of one sampled waveform, and runs the page of
 * controls that edits them. Engine values arrive in OscUnisonZoomPane::setParameterValue, which
 * copies the picture's settings into the visualizer and marks it dirty. Changes that alter the
 * waveform itself also mark the samples, and the next draw then fetches them from the engine.
 * Edits leave through valueChanged, where the octave menu and phase-sync stepper are translated to
 * engine values and the multiplier switch sends a second parameter.
 */
#include "gui/panes/layer/OscUnisonZoomPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "dsp/SharedRandom.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/controls/StepperDisplay.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The picture's drawing area: the view inset on each side. */
constexpr int kUnisonInsetLeft = 20, kUnisonInsetTop = 15, kUnisonInsetRight = 10, kUnisonInsetBottom = 20;

/** A random sign for the per-layer constants: minus when the draw is 0.5 or less. */
float randomSign()
{
    return randomUnipolar() <= 0.5f ? -1.0f : 1.0f;
}
} // namespace

//==============================================================================
UnisonVisualizer::UnisonVisualizer(const CRect& size, XjEngine* engine, int layerIn, const CColor& colourIn)
    : CControl(size, nullptr, -1), synth(dynamic_cast<SynthEngine*>(engine)), layer(layerIn), colour(colourIn),
      points(std::max(1, int(size.getWidth()) - 20)), samples(size_t(3 * points), 0.0f)
{
    values[kOctave] = intToParam(2); // "0", as the octave menu starts
    // Layer 0 is left out, so its constants stay 0 and detune, analog and drift do not move the
    // front line. The others get a spread of 0.1 to 0.4 and an offset of 3 to 13, each with a
    // random sign.
    for (int n = 1; n < kLayers; ++n)
    {
        spreadC[size_t(n)] = randomSign() * (0.3f * randomUnipolar() + 0.1f);
        offsetD[size_t(n)] = randomSign() * (10.0f * randomUnipolar() + 3.0f);
    }
    setMouseEnabled(false);
}

void UnisonVisualizer::setLayerConstants(int n, float c, float d)
{
    if (n < 0 || n >= kLayers) return;
    spreadC[size_t(n)] = c;
    offsetD[size_t(n)] = d;
}

float UnisonVisualizer::octaveFactor(int choice)
{
    switch (choice)
    {
    case 0: return 0.25f;
    case 1: return 0.5f;
    case 3: return 2.0f;
    case 4: return 4.0f;
    default: return 1.0f;
    }
}

float UnisonVisualizer::layerStep(int n) const
{
    // With detune 0 a layer reads 2 samples per point. With detune 1 and a constant of 0.4 it
    // reads 2.4, and octave choice 3 doubles that to 4.8. The front line ignores the octave.
    const float step = values[kDetune] * spreadC[size_t(n)] + 2.0f;
    return n >= 1 ? step * octaveFactor(paramToInt(values[kOctave])) : step;
}

bool UnisonVisualizer::isLayerDrawn(int n) const
{
    // Compared with a little room: 0.3 - 0.2 must not count as above 0.1 by a rounding.
    return 0.7f * values[kDepth] + 0.3f - 0.1f * float(n) > 0.1f + 1e-5f;
}

CColor UnisonVisualizer::layerColour(int n) const
{
    CColor c;
    // The dimming factor is the brightness that isLayerDrawn tests, so the two expressions must
    // change together. At depth 0.5 layer 3 gets 0.35.
    scaleColour(c, kToolkitBlue, 0.7f * values[kDepth] + 0.3f - 0.1f * float(n));
    return c;
}

void UnisonVisualizer::drawLayer(CDrawContext& context, int n, const CPoint& origin, float peak, int halfHeight) const
{
    const float step = layerStep(n);
    // The front line has height 0.6. Each layer behind loses 0.05, and analog adds or takes up to
    // 0.2: layer 2 with analog 1 and a constant of 0.4 gets 0.7.
    const float height = 0.5f * values[kAnalog] * spreadC[size_t(n)] + 0.6f - 0.05f * float(n);
    // The spread part is cut to whole pixels, the drift part is not. Spread 0.5 moves layer 2 by
    // (10 + 3) * 2 = 26 pixels.
    const float shift = float(int((20.0f * values[kSpread] + 3.0f) * float(n))) + values[kDrift] * offsetD[size_t(n)];
    const int count = int(samples.size());
    bool started = false;
    for (int k = 0; k < points; ++k)
    {
        double position = double(k) * step;
        // A negative position would stay negative through fmod and index outside the samples, so
        // such points are skipped.
        if (position < 0) continue;
        position = std::fmod(position, double(count));
        const int i = int(position);
        const double fraction = position - i;
        // Linear interpolation between neighbouring samples; the modulo joins the last sample to
        // the first where the reading wraps round.
        const double value = samples[size_t(i)] * (1.0 - fraction) + samples[size_t((i + 1) % count)] * fraction;
        // Each layer sits 15 pixels above the one before. Dividing by the peak keeps the swing
        // within halfHeight * height: a view 230 high gives the front line at most 69 pixels
        // either way.
        const CPoint p(origin.x + k + 1 + shift,
                       origin.y + halfHeight - 15 * n - value * halfHeight * height / peak);
        if (started)
            context.lineTo(p);
        else
            context.moveTo(p);
        started = true;
    }
}

void UnisonVisualizer::draw(CDrawContext* context)
{
    const CRect& view = getViewSize();
    const CRect area(view.left + kUnisonInsetLeft, view.top + kUnisonInsetTop, view.right - kUnisonInsetRight,
                     view.bottom - kUnisonInsetBottom);
    // Rendering waits for a drawing, so several marks in between cost one fetch. Without a synth
    // engine the mark stays set and the line is flat.
    if (samplesMarked && synth != nullptr)
    {
        synth->getWaveformPreview(2, layer, int(samples.size()), samples.data(), 0, -1);
        samplesMarked = false;
    }
    // The floor prevents a division by zero on silence and keeps very quiet waveforms from being
    // blown up to full height.
    float peak = 0.01f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    const int halfHeight = int(view.getHeight()) / 2;

    context->saveState();
    context->setClipRect(area);
    const CColor oldColour = context->getFrameColor();
    const CCoord oldWidth = context->getLineWidth();
    const CPoint origin(area.left, area.top);
    // Layers are painted from the farthest forward, so nearer ones cover them and the front line
    // ends on top.
    for (int n = kLayers - 1; n >= 1; --n)
    {
        if (!isLayerDrawn(n)) continue;
        context->setFrameColor(layerColour(n));
        context->setLineWidth(2);
        drawLayer(*context, n, origin, peak, halfHeight);
    }
    // The front line is drawn twice: first 8 wide in the halo colour, then 2 wide in blue over it.
    context->setFrameColor(colour);
    context->setLineWidth(8);
    drawLayer(*context, 0, origin, peak, halfHeight);
    context->setFrameColor(kToolkitBlue);
    context->setLineWidth(2);
    drawLayer(*context, 0, origin, peak, halfHeight);
    context->setFrameColor(oldColour);
    context->setLineWidth(oldWidth);
    context->restoreState();
    setDirty(false);
}

//==============================================================================
float OscUnisonZoomPane::phaseSyncValue(int step)
{
    return 1.0f - 0.25f * float(std::clamp(step, 0, kPhaseSteps - 1));
}

int OscUnisonZoomPane::phaseSyncStep(float value)
{
    // The inverse of phaseSyncValue. The factor 4.5 leaves room for rounding: 0.75 gives
    // int(3.375) = 3 and so step 1, 1.0 gives step 0 and 0.0 gives step 4.
    return std::clamp(4 - int(4.5f * value), 0, kPhaseSteps - 1);
}

OscUnisonZoomPane::OscUnisonZoomPane(int x, int y, int layerBase, GOControlListener* parentListener, XjEngine* engine,
                                     int layer, const CColor& visualizerColour)
    : GOPane(parentListener, layerBase)
{
    const int L = layerBase;
    CBitmap* lamp = makePartPageLamp(16, 12);
    images = {lamp};

    addZoomBackdrop(*this);
    multiplier = addZoomButton(*this, x, y, L + kMultiplier, lamp, "Unison");
    multiplierState = MultiplierSwitchState(L, 0);
    addTagCarrier(*this, L + MultiplierSwitchState::kTypeOffset);
    addZoomSlider(*this, x, y + 60, L + kDepth, 200, "Depth");
    addZoomSlider(*this, x, y + 120, L + kSpread, 200, "Spread");
    addControl(makePartPageCaption(x, y + 162, 80, "Octave"));
    octaveMenu = new GOPopupMenuWithUpDownArrows(x, y + 180, this, L + kOctave, 82, 0, 1, 0, nullptr, nullptr, nullptr);
    for (const char* text : {"+2", "+1", "0", "-1", "-2"}) octaveMenu->addEntry(text);
    octaveMenu->setCurrentIndex(2, 1);
    octaveMenu->addToContainer(this);

    visualizer = new UnisonVisualizer(CRect(x + 250, y + 20, x + 250 + 366, y + 20 + 230), engine, layer,
                                      visualizerColour);
    visualizer->setTag(L + kType);
    addControlAndRegister(visualizer);

    phaseSync = addPhaseSyncStepper(*this, x + 650, y + 44, L + kPhaseSync, images);
    detune = addZoomSlider(*this, x + 650, y + 110, L + kDetune, 160, "Detune");
    detuneRange = addZoomButton(*this, x + 650, y + 150, L + kDetuneRange, lamp, "Wide Detune");
    // The small sliders end short of the grille beside them.
    drift = addZoomSlider(*this, x + 650, y + 210, L + kDrift, 108, "Drift", 0.0f);
    analog = addZoomSlider(*this, x + 650, y + 260, L + kAnalog, 108, "Analog", 0.0f);
    decoration = addZoomDecoration(*this, CRect(x + 770, y + 200, x + 830, y + 290));
    // These settings have no visible control here, but they shape the waveform, so
    // setParameterValue answers their tags by asking for new samples.
    for (int offset : {kHardSync, kShape, kSymmetry}) addTagCarrier(*this, L + offset);
}

OscUnisonZoomPane::~OscUnisonZoomPane()
{
    // The menu went in through addToContainer, so it is taken out by the matching call before the
    // controls are deleted.
    octaveMenu->removeFromContainer(this);
    deleteControls();
    for (CBitmap* b : images) b->forget();
}

void OscUnisonZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    const int L = getTagBase();
    if (control == phaseSync)
    {
        sendZoomChange(*this, L + kPhaseSync, phaseSyncValue(phaseSync->getIndex()));
        return;
    }
    if (control == octaveMenu)
    {
        // The menu runs from high to low and the choices from low to high. Entry 1, "+1", is sent
        // as choice 3, for which octaveFactor gives 2.
        sendZoomChange(*this, L + kOctave, intToParam(4 - std::clamp(octaveMenu->getSelectedIndex(), 0, 4)));
        return;
    }
    GOPane::valueChanged(context, control);
    // The multiplier switch of this page chooses unison as the layer's voice multiplier.
    if (control == multiplier) sendZoomChange(*this, L + kMultiplierType, intToParam(0));
}

void OscUnisonZoomPane::setParameterValue(int tag, float value)
{
    if (multiplier != nullptr && multiplierState.take(*multiplier, tag, value)) return;
    const int offset = tag - getTagBase();
    switch (offset)
    {
    case kType:
    {
        visualizer->markSamples();
        const bool synthesized = paramToInt(value) != kSampledType;
        for (CControl* c : {static_cast<CControl*>(drift), static_cast<CControl*>(analog),
                            static_cast<CControl*>(phaseSync), decoration})
            c->setVisible(synthesized);
        if (!synthesized)
        {
            // The hidden sliders must not go on bending the picture. Its two values stay 0 until
            // the next drift or analog value arrives.
            visualizer->setPictureValue(UnisonVisualizer::kDrift, 0.0f);
            visualizer->setPictureValue(UnisonVisualizer::kAnalog, 0.0f);
        }
        visualizer->setDirty();
        return; // the picture carries the tag; it takes no value of its own
    }
    // These cases feed the picture and then reach GOPane below, which handles the slider. The
    // cases that return have already set their control in its own coding.
    case kDepth: visualizer->setPictureValue(UnisonVisualizer::kDepth, value); break;
    case kSpread: visualizer->setPictureValue(UnisonVisualizer::kSpread, value); break;
    case kDetune: visualizer->setPictureValue(UnisonVisualizer::kDetune, value); break;
    case kDrift: visualizer->setPictureValue(UnisonVisualizer::kDrift, value); break;
    case kAnalog: visualizer->setPictureValue(UnisonVisualizer::kAnalog, value); break;
    case kOctave:
        visualizer->setPictureValue(UnisonVisualizer::kOctave, value);
        // The same reversal as in valueChanged; a choice outside 0 to 4 shows the nearest end of
        // the menu.
        octaveMenu->setCurrentIndex(4 - std::clamp(paramToInt(value), 0, 4), 1);
        visualizer->setDirty();
        return;
    case kPhaseSync:
        phaseSync->setValue(intToParam(phaseSyncStep(value)));
        return;
    case kHardSync:
    case kShape:
    case kSymmetry:
        visualizer->markSamples();
        break;
    default: break;
    }
    visualizer->setDirty();
    GOPane::setParameterValue(tag, value);
}
