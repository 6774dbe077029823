/*
 * Checks the two layers that can sit between a control's stored position and the value others see:
 * a taper, which bends positions into parameter values, and detents, which pull a drag towards
 * marked positions. The taper tests go from the curve and its inverse to a control that converts
 * in its getters and setters. The detent tests run a fixed cycle: add detents, begin tracking,
 * drag, end tracking, remove. While tracking, the processor takes the listener's place on the
 * control and passes reports on, so what the listener records can differ from what the control
 * holds.
 */
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/ControlTaper.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include "foundation/XjArray.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Knob = TaperedControl<CControl>;

// Reads the value from the control at the moment of the call, so it records what the control
// answers during the report and not what it holds once the drag step is over.
struct RecordingListener : CControlListener
{
    std::vector<float> values;
    void valueChanged (CDrawContext*, CControl* control) override { values.push_back (control->getValue()); }
};

/** A drag step: the control's stored value moves, then it reports to whoever listens. */
void dragTo (CControl& control, float value)
{
    // The value has to be stored before the report, because the listener asks the control for it.
    control.setValue (value);
    control.notifyValueChanged();
}
} // namespace

TEST (ControlTaper, KindsGiveTheirCurves)
{
    ControlTaperProcessor taper;
    struct Case
    {
        int kind;
        float position;
        float value;
    };
    // Kinds 0, 7 and -1 leave the position as it is, so an unknown kind acts as a straight line.
    // The others are straight pieces between points: kind 1 at 0.25 is halfway between 0.0016 and
    // 0.0081, hence 0.00485, and kind 4 at 0.75 is halfway between 0.49 and 0.64, hence 0.565.
    // Positions beyond the end give the end value.
    const Case cases[] = {
        { 0, 0.3f, 0.3f },        { 7, 0.3f, 0.3f },    { -1, 0.8f, 0.8f },   { 1, 0.5f, 0.0625f },
        { 1, 0.25f, 0.00485f }, { 2, 0.5f, 0.31623f }, { 2, 0.35f, 0.19406f }, { 3, 0.5f, 0.5f },
        { 3, 0.15f, 0.3f },       { 4, 0.5f, 0.25f },   { 4, 0.75f, 0.565f },  { 4, 1.5f, 1.0f },
    };
    for (const Case& c : cases)
    {
        taper.setTaperKind (c.kind);
        EXPECT_NEAR (taper.valueAt (c.position), c.value, 1e-6f) << "kind " << c.kind << " at " << c.position;
    }
    taper.setTaperKind (1);
    // Eleven points stand at steps of 0.1 and carry the exact fourth power; between them the curve
    // is only approximated.
    EXPECT_EQ (taper.count, 11);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR (taper.pointAt (i)->y, std::pow (0.1 * i, 4.0), 1e-6) << i;
}

TEST (ControlTaper, PositionOfIsTheInverseOfTheCurveAndClampsToItsEnds)
{
    ControlTaperProcessor taper;
    for (const int kind : { 1, 2, 3, 4 })
    {
        taper.setTaperKind (kind);
        // Goes through the curve and back. The tolerance is wider than for the curve itself, since
        // flat pieces near the start magnify rounding errors.
        for (float position = 0.0f; position <= 1.0f; position += 0.05f)
            EXPECT_NEAR (ControlTaperProcessor::positionOf (taper, taper.valueAt (position)), position, 1e-5f)
                << "kind " << kind;
        EXPECT_EQ (ControlTaperProcessor::positionOf (taper, 1.5f), 1.0f);
        EXPECT_EQ (ControlTaperProcessor::positionOf (taper, -0.5f), 0.0f);
    }

    Polyline2D falling;
    falling.addPoint (0.0f, 1.0f);
    falling.addPoint (1.0f, 0.0f);
    // On the falling line y = 1 - x the value 0.25 is reached at 0.75. Clamping follows the
    // direction of the line: a value that is too low gives the right end, one that is too high the
    // left end.
    EXPECT_FLOAT_EQ (ControlTaperProcessor::positionOf (falling, 0.25f), 0.75f);
    EXPECT_EQ (ControlTaperProcessor::positionOf (falling, -1.0f), 1.0f);
    EXPECT_EQ (ControlTaperProcessor::positionOf (falling, 2.0f), 0.0f);
    // A line with no points has no end to clamp to, so a special result marks that there is no
    // answer.
    EXPECT_EQ (ControlTaperProcessor::positionOf (Polyline2D(), 0.5f), Polyline2D::kNoValue);
}

// The base class holds the position and the derived getters and setters convert, so calling
// through CControl:: shows the raw position. Without a taper the two agree.
TEST (ControlTaper, TaperedControlStoresPositionsAndReportsParameterValues)
{
    Knob knob (CRect (0, 0, 20, 20));
    knob.setValue (0.3f);
    EXPECT_EQ (knob.getValue(), 0.3f);
    EXPECT_EQ (knob.CControl::getValue(), 0.3f);

    ControlWithTaper::setTaper (&knob, 4);
    ASSERT_NE (ControlWithTaper::getTaper (&knob), nullptr);
    knob.setValue (0.25f);
    EXPECT_NEAR (knob.CControl::getValue(), 0.5f, 1e-6f);
    knob.CControl::setValue (0.5f); // a drag to the middle of the travel
    EXPECT_NEAR (knob.getValue(), 0.25f, 1e-6f);
    // The default and the old value are converted in the same way: with the squared curve 0.49 is
    // stored as 0.7 and 0.64 as 0.8.
    knob.setDefaultValue (0.49f);
    EXPECT_FLOAT_EQ (knob.getDefaultValue(), 0.49f);
    EXPECT_NEAR (knob.CControl::getDefaultValue(), 0.7f, 1e-6f);
    knob.setOldValue (0.64f);
    EXPECT_NEAR (knob.CControl::getOldValue(), 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ (knob.getOldValue(), 0.64f);

    // A second taper replaces the first; removing it leaves a null pointer behind.
    ControlWithTaper::setTaper (&knob, 7);
    knob.setValue (0.3f);
    EXPECT_EQ (knob.CControl::getValue(), 0.3f);
    ControlWithTaper::removeTaper (&knob);
    EXPECT_EQ (ControlWithTaper::getTaper (&knob), nullptr);
    // The attribute outlives the taper, so its presence does not prove that there is one; the
    // pointer has to be tested.
    EXPECT_TRUE (knob.hasAttribute (kAttrTaper));
}

TEST (ControlDetents, RatioDetentsSitAtTheSquareRootOfTheRatioTimesAFifth)
{
    CControl control (CRect (0, 0, 10, 10));
    // A ratio r is placed at sqrt(r / 20): ratio 1 at 0.2236, ratio 5 at 0.5 and ratio 20 at the
    // very end. Adding the set also selects the nearest mode.
    ControlWithDetents::addRatioDetents (&control, nullptr);
    DetentProcessor* detents = ControlWithDetents::getDetents (&control);
    ASSERT_NE (detents, nullptr);
    EXPECT_EQ (detents->mode, DetentProcessor::kNearest);
    ASSERT_EQ (detents->detents->count, 25);
    EXPECT_EQ (detents->detents->get (0), 0.0f);
    EXPECT_NEAR (detents->detents->get (4), 0.2236068f, 1e-6f); // ratio 1
    EXPECT_NEAR (detents->detents->get (5), std::sqrt (0.075f), 1e-6f); // ratio 1.5
    EXPECT_NEAR (detents->detents->get (9), 0.5f, 1e-6f); // ratio 5
    EXPECT_FLOAT_EQ (detents->detents->get (24), 1.0f); // ratio 20
    // Equal or unordered neighbours would fail here, so each ratio has its own place, in rising
    // order.
    for (int i = 1; i < 25; ++i)
        EXPECT_LT (detents->detents->get (i - 1), detents->detents->get (i));

    // Through a curve the detent lies where the curve reaches the plain position.
    CControl curved (CRect (0, 0, 10, 10));
    ControlTaperProcessor square;
    square.setTaperKind (4);
    ControlWithDetents::addRatioDetent (&curved, 5.0f, &square);
    // sqrt (5 x 0.05) = 0.5 lies between the curve's points (0.7, 0.49) and (0.8, 0.64).
    EXPECT_NEAR (ControlWithDetents::getDetents (&curved)->detents->get (0), 0.7f + 0.1f * 0.01f / 0.15f, 1e-6f);

    ControlWithDetents::removeDetents (&control);
    ControlWithDetents::removeDetents (&curved);
    EXPECT_EQ (ControlWithDetents::getDetents (&control), nullptr);
}

TEST (ControlDetents, NearestModeSnapsToTheClosestDetentAndShiftPassesTheRawValue)
{
    CControl control (CRect (0, 0, 10, 10));
    RecordingListener listener;
    control.setListener (&listener);
    ControlWithDetents::setDetentMode (&control, DetentProcessor::kNearest);
    for (const float d : { 0.0f, 0.5f, 1.0f })
        ControlWithDetents::addDetent (&control, d);

    ControlWithDetents::beginDetentTracking (&control);
    EXPECT_EQ (control.getListener(), ControlWithDetents::getDetents (&control));
    // With detents at 0, 0.5 and 1, 0.249 goes to 0, while 0.25 lies exactly in the middle and
    // goes up to 0.5. 0.8 is nearer to 1, and 0.74 is nearer to 0.5 by 0.24 against 0.26.
    for (const float v : { 0.249f, 0.25f, 0.8f, 0.74f })
        dragTo (control, v);
    EXPECT_EQ (listener.values, (std::vector<float> { 0.0f, 0.5f, 1.0f, 0.5f }));
    EXPECT_EQ (control.getValue(), 0.74f); // the control keeps following the pointer

    // Ending the tracking does two things: the original listener returns to the control, and the
    // stored 0.74 is replaced by the detent last reported.
    ControlWithDetents::endDetentTracking (&control);
    EXPECT_EQ (control.getListener(), &listener);
    EXPECT_EQ (control.getValue(), 0.5f); // a released drag rests on the detent
    ControlWithDetents::removeDetents (&control);
}

TEST (ControlDetents, StickyDetentCapturesHoldsAndReleases)
{
    CControl control (CRect (0, 0, 10, 10));
    RecordingListener listener;
    control.setListener (&listener);
    ControlWithDetents::addDetent (&control, 0.5f);
    ControlWithDetents::beginDetentTracking (&control);
    DetentProcessor& detents = *ControlWithDetents::getDetents (&control);

    // No mode is set, so the sticky behaviour is the default. 0.495 is caught, and 0.492 and 0.508
    // are held. 0.515 ends the hold, so the state is 0, but that step still reports 0.5; the raw
    // value returns with 0.52, and 0.505 is caught again.
    const float drag[] = { 0.48f, 0.495f, 0.492f, 0.508f, 0.515f, 0.52f, 0.505f };
    const float reported[] = { 0.48f, 0.5f, 0.5f, 0.5f, 0.5f, 0.52f, 0.5f };
    const int states[] = { 0, 1, 1, 1, 0, 0, 1 };
    for (size_t i = 0; i < std::size (drag); ++i)
    {
        dragTo (control, drag[i]);
        EXPECT_EQ (listener.values.back(), reported[i]) << "step " << i;
        EXPECT_EQ (detents.state, states[i]) << "step " << i;
    }
    ControlWithDetents::endDetentTracking (&control);
    ControlWithDetents::removeDetents (&control);
}

TEST (ControlDetents, ShiftEndsACaptureAndRawValuesPassUntilItIsLetGo)
{
    // The control needs a frame here because the Shift key is read from the frame's current button
    // state.
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* control = new CControl (CRect (0, 0, 10, 10));
    frame.addView (control);
    RecordingListener listener;
    control->setListener (&listener);
    ControlWithDetents::addDetent (control, 0.5f);
    ControlWithDetents::beginDetentTracking (control);
    DetentProcessor& detents = *ControlWithDetents::getDetents (control);
    // The pointer is put at (90, 90), away from the 10 x 10 control, so the move changes the key
    // state without touching the control.
    const auto holdShift = [&frame] (bool held) { frame.injectMouseMoved (CPoint (90, 90), held ? kShift : 0); };

    struct Step
    {
        bool shift;
        float drag;
        float reported;
        int state;
    };
    // The step that first sees Shift still reports the held 0.5 and goes to state 2. After that
    // raw values pass, even 0.499 next to the detent. Letting go costs one more raw step, 0.498,
    // before 0.497 can be caught.
    const Step steps[] = {
        { false, 0.495f, 0.5f, 1 },   { true, 0.497f, 0.5f, 2 },    { true, 0.3f, 0.3f, 2 },
        { true, 0.499f, 0.499f, 2 },  { false, 0.498f, 0.498f, 0 }, { false, 0.497f, 0.5f, 1 },
    };
    for (const Step& step : steps)
    {
        holdShift (step.shift);
        // Makes sure the injected key state has reached the frame; without it the results below
        // would say nothing about Shift.
        ASSERT_EQ (frame.getCurrentMouseButtons() & kShift, step.shift ? kShift : 0);
        dragTo (*control, step.drag);
        EXPECT_EQ (listener.values.back(), step.reported) << step.drag;
        EXPECT_EQ (detents.state, step.state) << step.drag;
    }
    ControlWithDetents::endDetentTracking (control);
    ControlWithDetents::removeDetents (control);
}

TEST (ControlDetents, ProcessorWithoutDetentsNeverStandsIn)
{
    CControl control (CRect (0, 0, 10, 10));
    RecordingListener listener;
    control.setListener (&listener);
    ControlWithDetents::setDetentMode (&control, DetentProcessor::kNearest);
    ControlWithDetents::beginDetentTracking (&control);
    // With no detents to offer, the processor leaves the listener in place, so the drag is
    // reported directly and ending the tracking does not move the value.
    EXPECT_EQ (control.getListener(), &listener);
    dragTo (control, 0.3f);
    ControlWithDetents::endDetentTracking (&control);
    EXPECT_EQ (listener.values, std::vector<float> { 0.3f });
    EXPECT_EQ (control.getValue(), 0.3f);

    // Removed in the middle of a drag, the processor hands the listener back first.
    ControlWithDetents::addDetent (&control, 0.5f);
    ControlWithDetents::beginDetentTracking (&control);
    ControlWithDetents::removeDetents (&control);
    EXPECT_EQ (control.getListener(), &listener);
}
