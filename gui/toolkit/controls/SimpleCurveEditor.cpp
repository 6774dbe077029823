/*
 * Builds a curve editor out of an XYControl and two sliders, keeps them in step and draws the
 * resulting curve over the area. The control's two points hold the four values that getValue()
 * reads, and the sliders mirror the second point. Changes end in rebuildCurve(), which refills the
 * shared curve under curveLock; copyCurve() and drawOverlay() read it under the same lock.
 * setCurve() only shows values, while sendValues() and slider changes report to the owner.
 */
#include "gui/toolkit/controls/SimpleCurveEditor.h"

#include "engine/part/VelocityCurve.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The product's vertical slider handle, and the track lengths of the two layouts. */
constexpr int kCurveVertHandle = 8427;
constexpr int kCurveFullTrack = 190;
} // namespace

SimpleCurveEditor::SimpleCurveEditor(int x, int y, int width, int height, GOPane* ownerPane, int first,
                                     std::function<void()> resetCallback, bool addSliders, int layout,
                                     const CColor& curveColour, CBitmap* pointImage, const SliderArt& art)
    : GOPane(ownerPane, -1), owner(ownerPane), firstTag(first), reset(std::move(resetCallback)),
      colour(curveColour), knob(std::make_unique<SignalControl>(first, 0.0f))
{
    xy = new XYControl(x, y, this, first, 2, width, pointImage, this, 1);
    addControl(xy);
    const bool compact = layout == kCompactLayout;
    const int track = compact ? height : kCurveFullTrack;
    auto* gain = new GOVertSlider(compact ? x + width + 12 : x + 268, compact ? y - 21 : y + 36, this, first + kGain, 0,
                                  0, 0, nullptr, kCurveVertHandle, GOVertSlider::kDefaultTrack, 0, 0, 0, track,
                                  nullptr, compact ? art.handle : nullptr, compact ? art.slot : nullptr,
                                  compact ? art.highlight : nullptr, false, nullptr, nullptr);
    CControl* bias = nullptr;
    if (compact)
        bias = new GOVertSlider(x - 52, y - 21, this, first + kBias, 0, 0, 0, nullptr, kCurveVertHandle,
                                GOVertSlider::kDefaultTrack, 0, 0, 0, track, nullptr, art.handle, art.slot,
                                art.highlight, false, nullptr, nullptr);
    else
        bias = new GOHorizSlider(x + 41, y + 261, this, first + kBias, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                 GOHorizSlider::kSmallTrack, 0, 0, 0, track, nullptr, nullptr, nullptr, nullptr,
                                 false, nullptr, nullptr, false);
    gainSlider = gain;
    biasSlider = bias;
    for (CControl* slider : {gainSlider, biasSlider})
    {
        slider->setDefaultValue(0.5f);
        slider->setValue(0.5f);
        // Sliders left out of the pane still mirror gain and bias for setCurve() and
        // valueChanged(), so they are created in either case and the destructor frees them itself.
        if (addSliders) addControlAndRegister(slider);
    }
    // The control was constructed with a width only; this gives the area its real height.
    xy->setViewSize(CRect(x, y, x + width, y + height), false);
    CBitmap* area = makeXYAreaImage(width, height);
    xy->setBackground(area);
    area->forget();
    // Fills both points and the curve, so that copyCurve() has something to copy before the first
    // draw.
    setCurve(0.5f, 0.5f, 0.5f, 0.5f);
}

SimpleCurveEditor::~SimpleCurveEditor()
{
    // Sliders that were never added are not among the pane's controls.
    for (CControl* slider : {gainSlider, biasSlider})
        if (std::find(controls.begin(), controls.end(), slider) == controls.end()) delete slider;
    deleteControls();
}

// Values 0 and 1 are x and y of point 0, values 2 and 3 those of point 1: kBias = 3 picks point 1,
// and 3 % 2 = 1 picks its y. A point that does not exist reads as 0.
float SimpleCurveEditor::getValue(int which) const
{
    const Point2D* p = xy->getPoint(which < 2 ? 0 : 1);
    if (p == nullptr) return 0.0f;
    return which % 2 == 0 ? p->x : p->y;
}

int SimpleCurveEditor::shapeIndex(float x, float y, float gain)
{
    // Gain is tested first, so a low gain hides the bend: (0.3, 0.7) gives 3 with a gain of 0.1,
    // but 1 with a gain of 0.5.
    if (gain < 0.2f) return 3;
    if (std::fabs(x - y) < 0.001f) return 0;
    return x < y ? 1 : 2;
}

//==============================================================================
void SimpleCurveEditor::setCurve(float x, float y, float gain, float bias)
{
    // The points must be set before rebuildCurve(), which reads all four values back from them.
    xy->setPoint(0, x, y);
    xy->setPoint(1, gain, bias);
    biasSlider->setValue(bias);
    gainSlider->setValue(gain);
    for (CControl* c : {static_cast<CControl*>(xy), biasSlider, gainSlider}) c->invalid();
    rebuildCurve();
}

void SimpleCurveEditor::setCurveValue(float v, int which, GOPopupMenu* indicator)
{
    // which indexes the array below, so anything outside the four values is dropped.
    if (which < kX || which > kBias) return;
    // setCurve() writes the whole set, so the three values that stay are read first.
    float values[4] = {getValue(kX), getValue(kY), getValue(kGain), getValue(kBias)};
    values[which] = v;
    setCurve(values[kX], values[kY], values[kGain], values[kBias]);
    if (indicator != nullptr)
    {
        indicator->setCurrentIndex(shapeIndex(values[kX], values[kY], values[kGain]), 0);
        indicator->invalid();
    }
}

// Reports four changes through one helper control whose tag and value are rewritten between calls,
// so the owner has to read both during valueChanged(). The values are copied up front, so an owner
// that changes the editor in response does not alter those still to be sent.
void SimpleCurveEditor::sendValues()
{
    if (owner == nullptr) return;
    const float values[4] = {getValue(kX), getValue(kY), getValue(kGain), getValue(kBias)};
    for (int i = 0; i < 4; ++i)
    {
        knob->setTag(firstTag + i);
        knob->setValue(values[i]);
        owner->valueChanged(nullptr, knob.get());
    }
}

// Takes curveLock itself, so it must not be called by code that already holds it.
void SimpleCurveEditor::rebuildCurve()
{
    std::lock_guard<std::mutex> lock(curveLock);
    VelocityCurve::buildCurve(curve, getValue(kX), getValue(kY), getValue(kGain), getValue(kBias));
}

void SimpleCurveEditor::copyCurve(Polyline2D& out)
{
    // Holding the lock for the whole copy keeps a rebuild from changing the curve halfway through.
    std::lock_guard<std::mutex> lock(curveLock);
    out.removeAll();
    for (int i = 0; i < curve.count; ++i) out.addPoint(curve.pointAt(i)->x, curve.pointAt(i)->y);
}

//==============================================================================
void SimpleCurveEditor::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == gainSlider || control == biasSlider)
    {
        // The owner hears of the slider itself, with its own tag, before point 1 and the curve
        // follow. During that call getValue() still answers the former gain and bias.
        if (owner != nullptr) owner->valueChanged(context, control);
        xy->setPoint(1, gainSlider->getValue(), biasSlider->getValue());
        rebuildCurve();
        return;
    }
    if (control == xy)
    {
        // Here the curve is rebuilt before sending, so an owner that calls copyCurve() in response
        // gets the new one.
        rebuildCurve();
        sendValues();
        return;
    }
    GOPane::valueChanged(context, control);
}

void SimpleCurveEditor::modifierClick()
{
    // setCurve() sends nothing, so the owner learns of the reset through the callback or, without
    // one, through the four values.
    setCurve(0.5f, 0.5f, 0.5f, 0.5f);
    if (reset)
        reset();
    else
        sendValues();
}

void SimpleCurveEditor::drawOverlay(CDrawContext* context, XYControl* control)
{
    // Has to finish before the lock below is taken: std::mutex is not recursive, and
    // rebuildCurve() locks it too.
    rebuildCurve();
    const CRect view = control->getViewSize();
    cairo_t* cr = context->getCairo();
    std::lock_guard<std::mutex> lock(curveLock);
    if (cr == nullptr || curve.count < 2) return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
    cairo_set_line_width(cr, 2.0);
    // The path goes straight to cairo, so the context's offset is added to each point by hand.
    const CPoint offset = context->getOffset();
    for (int i = 0; i < curve.count; ++i)
    {
        const Point2D& p = *curve.pointAt(i);
        const double px = view.left + std::trunc(view.width() * p.x);
        // Screen y grows downward, so heights count up from the bottom. In a view from 50 to 150,
        // p.y = 0.25 gives 150 - 25 = 125, while 1.2 gives 30 and is held at the top, 50.
        const double py = std::clamp(view.bottom - std::trunc(view.height() * p.y), view.top, view.bottom);
        if (i == 0)
            cairo_move_to(cr, px + offset.x, py + offset.y);
        else
            cairo_line_to(cr, px + offset.x, py + offset.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void SimpleCurveEditor::setColour(const CColor& newColour)
{
    colour = newColour;
    if (xy != nullptr) xy->setDirty();
}
