// The standard controls: knobs dragged linearly and turned by the wheel, the
// filmstrip frame a knob shows, the two-frame on/off button and the text
// displays, drawn into offscreen images.

#include "platform/gui/CBitmap.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/tests/GuiTestViews.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
/** Records the values it is told of and the gestures. */
struct RecordingListener : CControlListener
{
    void valueChanged (CDrawContext*, CControl* control) override { values.push_back (control->getValue()); }
    void controlBeginEdit (CControl*) override { gestures += 'b'; }
    void controlEndEdit (CControl*) override { gestures += 'e'; }
    std::vector<float> values;
    std::string gestures;
};

/** A strip of frames, frame i filled with grey level 20 + 40 i. */
CBitmap* makeStrip (int side, int frames)
{
    return makeGreyStrip (side, frames, 40);
}

int greyAtCentre (CView& view)
{
    auto image = view.renderToImage();
    return image->getPixel (image->getWidth() / 2, image->getHeight() / 2).red;
}
} // namespace

TEST (KnobTest, LinearDragCoversTheRangeIn200PixelsAndShiftIsTenTimesFiner)
{
    RecordingListener listener;
    CKnob knob (CRect (0, 0, 40, 40), &listener, 7);
    knob.setZoomFactor (10);
    knob.setValue (0.2f);
    CPoint p (20, 20);
    ASSERT_EQ (knob.onMouseDown (p, kLButton), kMouseEventHandled);
    // Right and up both raise the value: 30 right + 10 up = 40 pixels = 0.2.
    CPoint moved (50, 10);
    knob.onMouseMoved (moved, kLButton);
    EXPECT_NEAR (knob.getValue(), 0.4f, 1e-5);
    // Shift rebases from the last position: the first fine event's 100 pixels add 0.05, not 0.5 and not 0.
    CPoint fine (150, 10);
    knob.onMouseMoved (fine, kLButton | kShift);
    EXPECT_NEAR (knob.getValue(), 0.45f, 1e-5);
    CPoint finer (250, 10);
    knob.onMouseMoved (finer, kLButton | kShift);
    EXPECT_NEAR (knob.getValue(), 0.5f, 1e-5);
    // Releasing Shift rebases again (its own 20 pixels count coarsely); far beyond the range the value
    // stays at the maximum.
    CPoint coarse (270, 10);
    knob.onMouseMoved (coarse, kLButton);
    EXPECT_NEAR (knob.getValue(), 0.6f, 1e-5);
    CPoint far (2000, -2000);
    knob.onMouseMoved (far, kLButton);
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    knob.onMouseUp (far, 0);
    EXPECT_EQ (listener.gestures, "be");
    EXPECT_FLOAT_EQ (listener.values.back(), 1.0f);
    // No button, no drag.
    CPoint again (30, 30);
    EXPECT_EQ (knob.onMouseDown (again, kRButton), kMouseEventNotHandled);
}

TEST (KnobTest, ControlClickResetsToTheDefaultAndTheWheelStepsWithAFinerShift)
{
    RecordingListener listener;
    CKnob knob (CRect (0, 0, 40, 40), &listener, 7);
    knob.setDefaultValue (0.75f);
    knob.setValue (0.1f);
    CPoint p (20, 20);
    EXPECT_EQ (knob.onMouseDown (p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.75f);
    EXPECT_EQ (listener.gestures, "be");

    knob.setWheelInc (0.005f);
    knob.onWheel (p, 2, 0);
    EXPECT_NEAR (knob.getValue(), 0.76f, 1e-6);
    knob.onWheel (p, -1, kShift);
    EXPECT_NEAR (knob.getValue(), 0.7595f, 1e-6);
    ASSERT_EQ (listener.values.size(), 3u);
}

TEST (KnobTest, AnimatedKnobShowsTheFrameOfItsValue)
{
    CBitmap* strip = makeStrip (20, 5);
    CAnimKnob knob (CRect (0, 0, 20, 20), nullptr, 1, strip);
    strip->forget();
    EXPECT_EQ (knob.getNumSubPixmaps(), 5);
    // round (value x 4): 0.1 -> 0, 0.13 -> 1, 0.5 -> 2, 1 -> 4.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 0.1f, 0 }, { 0.13f, 1 }, { 0.5f, 2 }, { 1.0f, 4 } };
    for (const auto& [value, frame] : cases)
    {
        SCOPED_TRACE (value);
        knob.setValue (value);
        EXPECT_EQ (knob.frameOf (value), frame);
        EXPECT_NEAR (greyAtCentre (knob), 20 + 40 * frame, 2);
    }
}

TEST (KnobTest, PlainKnobPointerFollowsTheValue)
{
    CKnob knob (CRect (0, 0, 40, 40), nullptr, 1);
    auto whereIsThePointer = [&knob] (float value)
    {
        knob.setValue (value);
        auto image = knob.renderToImage();
        // The pointer's tip lies near the circle of radius 14 at the value's angle.
        const double angle = CKnob::valueToAngle (value);
        return image->getPixel ((int) std::lround (20 + std::cos (angle) * 14), (int) std::lround (20 + std::sin (angle) * 14));
    };
    EXPECT_TRUE (closeTo (whereIsThePointer (0.0f), kWhiteCColor, 60));
    EXPECT_TRUE (closeTo (whereIsThePointer (0.5f), kWhiteCColor, 60));
    // Value 0.5 points straight up; value 0 does not.
    knob.setValue (0.0f);
    auto image = knob.renderToImage();
    EXPECT_EQ (image->getPixel (20, 8).alpha, 0);
}

TEST (OnOffButtonTest, ClickTogglesInsideAnEditGestureAndDrawsTheStateFrame)
{
    RecordingListener listener;
    CBitmap* strip = makeStrip (16, 2);
    COnOffButton button (CRect (10, 10, 26, 26), &listener, 3, strip);
    strip->forget();
    EXPECT_NEAR (greyAtCentre (button), 20, 2);
    CPoint p (12, 12);
    EXPECT_EQ (button.onMouseDown (p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (button.getValue(), 1.0f);
    EXPECT_NEAR (greyAtCentre (button), 60, 2);
    button.onMouseDown (p, kLButton);
    EXPECT_FLOAT_EQ (button.getValue(), 0.0f);
    EXPECT_EQ (listener.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (listener.gestures, "bebe");
    EXPECT_EQ (button.onMouseDown (p, kRButton), kMouseEventNotHandled);
    // A value below 1 counts by its integer part: 0.7 is off for a click and becomes 1.
    button.setValue (0.7f);
    EXPECT_TRUE (button.isOn());
    button.onMouseDown (p, kLButton);
    EXPECT_FLOAT_EQ (button.getValue(), 1.0f);
}

TEST (TextDisplayTest, LabelDrawsItsTextAndDisplayItsValue)
{
    CTextLabel label (CRect (0, 0, 120, 20), "Level 3.5 dB");
    label.setBackColor (kBlackCColor);
    label.setFontColor (kWhiteCColor);
    auto countBright = [] (CView& view)
    {
        auto image = view.renderToImage();
        int bright = 0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                bright += image->getPixel (x, y).red > 128 ? 1 : 0;
        return bright;
    };
    const int withText = countBright (label);
    EXPECT_GT (withText, 20);
    EXPECT_STREQ (label.getText(), "Level 3.5 dB");
    label.setText (nullptr);
    EXPECT_STREQ (label.getText(), "");
    EXPECT_EQ (countBright (label), 0);

    CParamDisplay display (CRect (0, 0, 60, 20), nullptr, CParamDisplay::kNoFrame);
    display.setValue (0.5f);
    EXPECT_GT (countBright (display), 10);
    display.setStringConvert ([] (float, std::string& text) { text.clear(); });
    EXPECT_EQ (countBright (display), 0);
}
