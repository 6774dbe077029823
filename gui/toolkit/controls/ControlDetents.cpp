/*
 * Puts a detent processor between a control and its listener for the length of a drag. attach
 * swaps the listener, valueChanged turns each pointer value into an output and reports that, and
 * detach swaps back and leaves the output in the control. The processor is found through the
 * control's attribute, and realListener links the three steps.
 */
#include "gui/toolkit/controls/ControlDetents.h"

#include "foundation/XjArray.h"
#include "gui/toolkit/controls/ControlTaper.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CFrame.h"

#include <cmath>

DetentProcessor::~DetentProcessor()
{
    delete detents;
}

void DetentProcessor::addValue (float value)
{
    if (detents == nullptr)
        detents = new XjFloatArray();
    detents->append (&value);
}

void DetentProcessor::attach (CControl* control)
{
    realListener = nullptr;
    if (detents == nullptr || control == nullptr || control->getListener() == this)
        return;
    // Must be read before the next line replaces it; valueChanged and detach reach the control's
    // listener only through this pointer.
    realListener = control->getListener();
    control->setListener (this);
    state = kFree;
}

// Without an earlier attach realListener is null and the value stays as it is, so ending a press
// that tracked nothing has no effect.
void DetentProcessor::detach (CControl* control)
{
    if (detents == nullptr || realListener == nullptr || control == nullptr)
        return;
    control->setListener (realListener);
    realListener = nullptr;
    control->setValue (output);
}

// Compares the value with the midpoints between neighbours, so the detents must be in ascending
// order and there must be at least one. With 0, 0.5 and 1, a value of 0.3 is past 0.25 but below
// 0.75 and gives 0.5; a value exactly on a midpoint goes to the upper detent.
float DetentProcessor::nearestDetent (float value) const
{
    const int n = detents->count;
    for (int k = 0; k + 1 < n; ++k)
        if (value < (detents->get (k) + detents->get (k + 1)) / 2.0f)
            return detents->get (k);
    return detents->get (n - 1);
}

void DetentProcessor::updateSticky (float value, bool bypass)
{
    bool found = false;
    float detent = 0.0f;
    // The first detent in list order within the capture width wins, even if a later one is closer.
    for (int k = 0; k < detents->count && ! found; ++k)
    {
        detent = detents->get (k);
        found = std::fabs (detent - value) < captureWidth;
    }

    switch (state)
    {
        case kFree:
            output = value;
            if (bypass)
                state = kBypassed;
            else if (found)
            {
                output = detent;
                state = kCaptured;
            }
            break;
        // With a detent at 0.5 and width 0.01, 0.495 is captured as 0.5. A move to 0.52 still
        // outputs 0.5 but frees the state, and the next change to 0.53 passes through.
        case kCaptured:
            // The output keeps the captured detent for this change.
            if (bypass)
                state = kBypassed;
            else if (std::fabs (output - value) > captureWidth)
                state = kFree;
            break;
        // Bypassed: the value passes unchanged, and once shift is up capturing can start again
        // with the next change.
        default:
            output = value;
            if (! bypass)
                state = kFree;
            break;
    }
}

void DetentProcessor::valueChanged (CDrawContext* context, CControl* control)
{
    // The count check also protects nearestDetent, which reads the last element without testing
    // for an empty list.
    if (control == nullptr || realListener == nullptr || detents == nullptr || detents->count == 0)
        return;

    const float value = control->getValue();
    const CFrame* frame = control->getFrame();
    // Shift is read at every change, so snapping can be suspended and resumed within one drag.
    const bool bypass = frame != nullptr && (frame->getCurrentMouseButtons() & kShift) != 0;

    if (mode == kNearest)
        output = bypass ? value : nearestDetent (value);
    else
        updateSticky (value, bypass);

    // The listener and the screen see the output; the control keeps following the pointer.
    control->setValue (output);
    control->setDirty (true);
    realListener->valueChanged (context, control);
    control->doIdleStuff();
    // Back to the pointer's value, so that the next change does not start from the detent.
    control->setValue (value);
    control->setDirty (false);
}

//==============================================================================
DetentProcessor* ControlWithDetents::getDetents (const CControl* control)
{
    DetentProcessor* detents = nullptr;
    if (control == nullptr || ! control->getAttributeValue (kAttrDetents, detents))
        return nullptr;
    return detents;
}

DetentProcessor* ControlWithDetents::createDetents (CControl* control)
{
    if (control == nullptr)
        return nullptr;
    auto* detents = new DetentProcessor();
    // Storing replaces the pointer without deleting an earlier processor, which is why addDetent
    // and setDetentMode call this only when getDetents finds none.
    control->setAttributeValue (kAttrDetents, detents);
    return detents;
}

void ControlWithDetents::addDetent (CControl* control, float value)
{
    DetentProcessor* detents = getDetents (control);
    if (detents == nullptr)
        detents = createDetents (control);
    if (detents != nullptr)
        detents->addValue (value);
}

void ControlWithDetents::setDetentMode (CControl* control, int mode)
{
    DetentProcessor* detents = getDetents (control);
    if (detents == nullptr)
        detents = createDetents (control);
    if (detents != nullptr)
        detents->mode = mode;
}

void ControlWithDetents::removeDetents (CControl* control)
{
    if (control == nullptr)
        return;
    DetentProcessor* detents = getDetents (control);
    // Removed in the middle of a drag: the control must not keep a listener that is gone.
    if (detents != nullptr && control->getListener() == detents)
        control->setListener (detents->realListener);
    delete detents;
    // The null makes getDetents report no processor, so later begin and end calls do nothing.
    control->setAttributeValue<DetentProcessor*> (kAttrDetents, nullptr);
}

void ControlWithDetents::addRatioDetents (CControl* control, const Polyline2D* curve)
{
    // The ratios below are added in ascending order, as nearestDetent requires.
    setDetentMode (control, DetentProcessor::kNearest);
    for (int i = 0; i <= 4; ++i)
        addRatioDetent (control, float (i) * 0.25f, curve);
    addRatioDetent (control, 1.5f, curve);
    for (int ratio = 2; ratio <= 20; ++ratio)
        addRatioDetent (control, float (ratio), curve);
}

void ControlWithDetents::addRatioDetent (CControl* control, float ratio, const Polyline2D* curve)
{
    // Ratio 5 gives sqrt(0.25) = 0.5, so the low ratios get more of the travel than an even
    // spacing would give them.
    float position = std::sqrt (ratio * 0.05f);
    if (curve != nullptr)
        position = ControlTaperProcessor::positionOf (*curve, position);
    addDetent (control, position);
}

void ControlWithDetents::beginDetentTracking (CControl* control)
{
    if (DetentProcessor* detents = getDetents (control))
        detents->attach (control);
}

void ControlWithDetents::endDetentTracking (CControl* control)
{
    if (DetentProcessor* detents = getDetents (control))
        detents->detach (control);
}
