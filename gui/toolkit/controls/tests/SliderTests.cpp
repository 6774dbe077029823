/*
 * Checks bitmap sliders, a vector slider and a slider combined with two meters by their geometry,
 * the pixels they draw and the values and gestures they send. The fixture builds sliders from
 * plain one-colour bitmaps of known size, so that expected positions follow from simple sums.
 * Drags, wheel turns and presses go straight to the slider, and a recording owner keeps what it
 * reports. Drawing is checked at scales 1.0 and 1.2 through images rendered from the view.
 */
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The handle, track and cap colours differ clearly, so one pixel tells which part lies on top at a
// point.
constexpr CColor kHandleColour { 200, 200, 0 };
constexpr CColor kTrackColour { 0, 160, 0 };
constexpr CColor kCapColour { 0, 0, 120 };

struct SliderFixture : ::testing::Test
{
    // Drops the fixture's own reference to each bitmap. The sliders are locals of the test bodies,
    // so they are already destroyed at this point.
    ~SliderFixture() override
    {
        for (CBitmap* b : { handle, track, cap, tallHandle, thinTrack, wideTrack })
            b->forget();
    }

    // The view is as long as the track plus half a handle at either end: 100 + 20 = 120. A length
    // of -1 takes the width of the track bitmap instead.
    std::unique_ptr<GOHorizSlider> horizontal (int trackLength = 100, bool caps = false)
    {
        return std::make_unique<GOHorizSlider> (0, 0, &owner, 3, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, trackLength, nullptr,
                                                nullptr, handle, track, false, caps ? cap : nullptr,
                                                caps ? cap : nullptr, false);
    }

    // The track bitmap decides the layout. The 20-pixel track is wider than the 10-pixel handle,
    // so the handle runs inside it and has only 100 - 20 = 80 pixels of travel. Over the 4-pixel
    // track it travels the full 100 and overhangs both ends.
    std::unique_ptr<GOVertSlider> vertical (bool inset, int32_t style = 0)
    {
        return std::make_unique<GOVertSlider> (0, 0, &owner, 4, 0, style, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr,
                                               tallHandle, inset ? wideTrack : thinTrack, nullptr, false, nullptr,
                                               nullptr);
    }

    CBitmap* handle = makeSolid (20, 10, kHandleColour);
    CBitmap* track = makeSolid (100, 4, kTrackColour);
    CBitmap* cap = makeSolid (30, 4, kCapColour);
    CBitmap* tallHandle = makeSolid (10, 20, kHandleColour);
    CBitmap* thinTrack = makeSolid (4, 100, kTrackColour);
    CBitmap* wideTrack = makeSolid (20, 100, kTrackColour);
    RecordingOwner owner;
};

// Takes unscaled coordinates and cuts them to an image pixel after scaling: 51.5 is pixel 51 at
// scale 1.0 and 61 at 1.2. The callers mostly use half pixels to stay clear of edges. Each call
// renders the view anew, so it sees the latest value.
CColor pixelAt (CView& view, double scale, double x, double y)
{
    auto image = view.renderToImage (scale);
    return image->getPixel ((int) (x * scale), (int) (y * scale));
}
} // namespace

TEST_F (SliderFixture, HorizontalGeometryFollowsHandleTrackAndCaps)
{
    EXPECT_EQ (horizontal()->getViewSize(), CRect (0, 0, 120, 10));
    // The track's 100 pixels and a 30-pixel cap on either side make 160.
    EXPECT_EQ (horizontal (100, true)->getViewSize(), CRect (0, 0, 160, 10));
    EXPECT_EQ (horizontal (-1)->getViewSize(), CRect (0, 0, 120, 10)) << "the track bitmap's width";
    auto slider = horizontal();
    // The start is the handle's centre at value 0, half its width from the left edge.
    EXPECT_EQ (slider->getHandleStart(), 10);
    EXPECT_EQ (slider->getHandleTravel(), 100);
    EXPECT_FALSE (slider->getFreeClick());
    EXPECT_FLOAT_EQ (slider->getWheelInc(), 0.005f);
}

TEST_F (SliderFixture, HorizontalHandleTrackAndCapsAreDrawnWhereThePositionSays)
{
    for (const double scale : { 1.0, 1.2 })
    {
        auto slider = horizontal();
        // The handle's centre is at 10 + 0.5 x 100 = 60, so it covers 50 to 70. The 4-pixel track
        // is centred in the 10-pixel height and covers 3 to 7, which is why the track samples use
        // 4.5.
        slider->setValue (0.5f);
        EXPECT_EQ (pixelAt (*slider, scale, 51.5, 5), kHandleColour) << scale;
        EXPECT_EQ (pixelAt (*slider, scale, 68.5, 5), kHandleColour) << scale;
        EXPECT_NE (pixelAt (*slider, scale, 48.5, 5), kHandleColour) << scale;
        EXPECT_EQ (pixelAt (*slider, scale, 30.5, 4.5), kTrackColour) << scale;
        slider->setValue (0.0f);
        EXPECT_EQ (pixelAt (*slider, scale, 1.5, 5), kHandleColour) << scale;

        auto capped = horizontal (100, true);
        // The handle sample is the same as it would be without caps: centre 10 + 100 = 110, handle
        // 100 to 120.
        capped->setValue (1.0f);
        EXPECT_EQ (pixelAt (*capped, scale, 15.5, 4.5), kCapColour) << "left cap ends at the margin";
        EXPECT_EQ (pixelAt (*capped, scale, 145.5, 4.5), kCapColour) << "right cap starts after the track";
        EXPECT_EQ (pixelAt (*capped, scale, 101.5, 5), kHandleColour) << scale;
    }
}

TEST_F (SliderFixture, ASliderLongerThanItsTrackImageShowsTheTrackToItsEnds)
{
    for (const bool centred : { false, true })
        for (const double scale : { 1.0, 1.2 })
        {
            // A 100-pixel track image on a 250-pixel travel (the handle's half width, 10, on either side).
            GOHorizSlider slider (0, 0, &owner, 3, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 250, nullptr, nullptr, handle,
                                  track, centred, nullptr, nullptr, false);
            slider.setValue (0.0f);
            // At value 0 the handle covers 0 to 20, so no sample touches it. From 130.5 on, the
            // samples are past the first 100 pixels of the track, and 258.5 is close to its end at
            // 260. With a one-colour image, repeating and stretching look the same here.
            for (const double x : { 30.5, 100.5, 130.5, 200.5, 247.5, 258.5 })
                EXPECT_EQ (pixelAt (slider, scale, x, 4.5), kTrackColour) << x << " at " << scale << (centred ? " centred" : "");
        }
}

TEST_F (SliderFixture, RangeBarSurroundsTheHandleAndIsCutAndMarkedAtTheTrackEnd)
{
    const CColor blue (24, 45, 255), white (255, 255, 255), red (255, 0, 0);
    for (const double scale : { 1.0, 1.2 })
    {
        auto slider = horizontal();
        slider->setValue (0.5f);
        // Low and high swap: the bar runs from 0.1 travel lengths left to 0.2 right of the handle's centre (60).
        slider->setRangeDisplay (true, 0.2f, -0.1f, 0.15f);
        EXPECT_TRUE (slider->isDirty());
        EXPECT_EQ (pixelAt (*slider, scale, 79.5, 4.5), blue) << scale;
        EXPECT_EQ (pixelAt (*slider, scale, 75.5, 4.5), white) << "the marker at 0.15";
        EXPECT_NE (pixelAt (*slider, scale, 81.5, 4.5), blue) << scale;
        EXPECT_NE (pixelAt (*slider, scale, 79.5, 1.5), blue) << "the bar keeps inside the track";

        // Handle at 70 to 90, its centre 80: the bar runs to 130 and is cut at 110.
        slider->setValue (0.7f);
        // The marker falls at 75, under the handle, so 100.5 shows plain bar. The red end appears
        // only because the bar was cut.
        slider->setRangeDisplay (true, -0.05f, 0.5f, -0.05f);
        EXPECT_EQ (pixelAt (*slider, scale, 100.5, 4.5), blue) << scale;
        EXPECT_EQ (pixelAt (*slider, scale, 109.5, 4.5), red) << "cut at the track's right end";
        EXPECT_NE (pixelAt (*slider, scale, 111.5, 4.5), blue) << scale;
    }
}

TEST_F (SliderFixture, HighlightChoosesTheHandle)
{
    // Handles are compared as pointers, so getBitmap has to return the same object for the same
    // id.
    auto slider = horizontal();
    slider->setHighlightState (1);
    EXPECT_EQ (slider->currentHandle(), handle) << "a handle given as bitmap has no substitute";
    GOSmallHorizSlider small (0, 0, &owner, 1, 0, 0, 0, nullptr, 0, 0, 50);
    EXPECT_EQ (small.currentHandle(), getBitmap (GOHorizSlider::kSmallHandle));
    small.setHighlightState (1);
    EXPECT_EQ (small.currentHandle(), getBitmap (GOHorizSlider::kSmallHandleHighlight));

    // Unlike the horizontal slider, the vertical one does change to the highlight handle, although
    // it was built with a bitmap of its own.
    auto vert = vertical (false);
    vert->setHighlightState (1);
    EXPECT_EQ (vert->currentHandle(), getBitmap (guiResources().verticalSliderHighlightHandle));
}

TEST_F (SliderFixture, DragWheelAndClicksFollowTheSliderLaw)
{
    // "by" is the pointer's way from press to release, and "expected" is start plus that way
    // divided by the travel. Shift makes the drag ten times finer: 50 / 100 / 10 = 0.05. Upward is
    // negative y and raises a vertical slider, unless kBottom turns it round.
    struct Case
    {
        const char* name;
        bool vert;
        bool inset;
        int32_t style;
        CPoint by;
        CButtonState modifiers;
        float start, expected;
    };
    const Case cases[] = {
        { "right 50 of 100", false, false, 0, CPoint (50, 0), 0, 0.2f, 0.7f },
        { "right 50, Shift", false, false, 0, CPoint (50, 0), kShift, 0.2f, 0.25f },
        { "up ignored", false, false, 0, CPoint (0, -50), 0, 0.2f, 0.2f },
        { "left past the end", false, false, 0, CPoint (-50, 0), 0, 0.2f, 0.0f },
        { "vertical up 50", true, false, 0, CPoint (0, -50), 0, 0.2f, 0.7f },
        { "vertical inset up 40 of 80", true, true, 0, CPoint (0, -40), 0, 0.2f, 0.7f },
        { "vertical from the bottom: down raises", true, false, kBottom, CPoint (0, 50), 0, 0.2f, 0.7f },
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CControl> slider;
        // Written as if and else because the two unique_ptr types have no common type for a
        // conditional expression.
        if (c.vert)
            slider = vertical (c.inset, c.style);
        else
            slider = horizontal();
        slider->setValue (c.start);
        // The owner is shared by all cases, so its values are cleared to make front() and back()
        // belong to this drag alone.
        owner.values.clear();
        // At value 0.2 the horizontal handle covers 20 to 40, so this press is beside it. The
        // result still counts from the start value, because a drag is relative to where it began.
        const CPoint from (5, 5);
        dragBy (*slider, from, CPoint (from.x + c.by.x, from.y + c.by.y), c.modifiers);
        EXPECT_NEAR (slider->getValue(), c.expected, 1e-5f) << c.name;
        EXPECT_NEAR (owner.values.back(), c.expected, 1e-5f) << c.name;
        EXPECT_NEAR (owner.values.front(), c.start, 1e-5f) << c.name << ": the value is reported at the press";
        EXPECT_EQ (dynamic_cast<ContinuousControlAPI*> (slider.get())->gestureFinished, 1) << c.name;
    }
    EXPECT_TRUE (owner.valuesInsideGestures());

    auto slider = horizontal();
    slider->setValue (0.5f);
    // Two wheel steps of 0.005 each give 0.01.
    EXPECT_TRUE (slider->onWheel (CPoint (5, 5), 2.0f, 0));
    EXPECT_NEAR (slider->getValue(), 0.51f, 1e-6f);
    auto fromBottom = vertical (false, kBottom);
    fromBottom->setValue (0.5f);
    fromBottom->onWheel (CPoint (5, 5), 2.0f, 0);
    EXPECT_NEAR (fromBottom->getValue(), 0.49f, 1e-6f) << "the wheel turns the other way";

    // A press does not move the handle to the pointer; Alt shows the value; Control resets.
    CPoint p (100, 5);
    // With the handle at 20 to 40, the press at 100 is well off it, and yet the value stays. Alt
    // must log "show" and nothing else. The Alt and Control presses are complete in themselves, so
    // no release follows them; the plain press needs its onMouseUp.
    slider->setValue (0.2f);
    slider->setDefaultValue (0.6f);
    owner.log.clear();
    EXPECT_EQ (slider->onMouseDown (p, kLButton | kAlt), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.2f);
    EXPECT_EQ (owner.log, (std::vector<std::string> { "show" }));
    EXPECT_EQ (slider->onMouseDown (p, kLButton), kMouseEventHandled);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.2f);
    slider->onMouseUp (p, 0);
    EXPECT_EQ (slider->onMouseDown (p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.6f);
    VstKeyCode key;
    // -1 means the key was not handled, so it can be passed on.
    EXPECT_EQ (slider->onKeyDown (key), -1);
}

TEST_F (SliderFixture, TaperedSliderReportsTheCurvesValueAtTheMiddle)
{
    auto slider = horizontal();
    ControlWithTaper::setTaper (slider.get(), 4);
    slider->setValue (0.0f);
    // 50 pixels bring the handle to half its travel, where a slider without taper would report
    // 0.5. The curve applies to the position only: setValue and getValue below both work with the
    // tapered value, so 0.25 comes back unchanged.
    dragBy (*slider, CPoint (10, 5), CPoint (60, 5));
    EXPECT_FLOAT_EQ (owner.values.back(), 0.25f);
    slider->setValue (0.25f);
    EXPECT_FLOAT_EQ (slider->getValue(), 0.25f);
}

TEST_F (SliderFixture, VerticalGeometryAndHandlePlace)
{
    auto plain = vertical (false);
    EXPECT_EQ (plain->getViewSize(), CRect (0, 0, 10, 120));
    EXPECT_FALSE (plain->isInset());
    auto inset = vertical (true);
    EXPECT_EQ (inset->getViewSize(), CRect (0, 0, 20, 100));
    EXPECT_EQ (inset->getHandleTravel(), 80);
    // The sampled column moves one pixel to the right when the resources name no vertical handle.
    // The handle is centred in the 20-pixel track and covers about 5 to 15, so 7.5 and 8.5 are
    // both inside it.
    const int nudge = guiResources().verticalSliderHandle == 0 ? 1 : 0;
    for (const double scale : { 1.0, 1.2 })
    {
        // Value 1 puts the handle at 0 to 20 and value 0 at 80 to 100, so its middle is at 10 and
        // then at 90.
        inset->setValue (1.0f);
        EXPECT_EQ (pixelAt (*inset, scale, 7.5 + nudge, 10), kHandleColour) << "value 1 at the top";
        EXPECT_EQ (pixelAt (*inset, scale, 7.5 + nudge, 30), kTrackColour) << scale;
        inset->setValue (0.0f);
        EXPECT_EQ (pixelAt (*inset, scale, 7.5 + nudge, 90), kHandleColour) << scale;
        EXPECT_EQ (pixelAt (*inset, scale, 7.5 + nudge, 10), kTrackColour) << scale;
    }
}

TEST (VectorSlider, FillsToItsPositionAndAPressJumpsThere)
{
    const CColor colour (0, 90, 200);
    GOHorizVectorSlider slider (0, 0, 100, 12, nullptr, colour, 2);
    slider.setValue (0.37f);
    for (const double scale : { 1.0, 1.2 })
    {
        // The fill ends at 37. The samples at 36.5 and 38.5 lie on either side of that edge, and
        // the pixel containing it is left out.
        EXPECT_EQ (pixelAt (slider, scale, 36.5, 6), colour) << scale;
        EXPECT_NE (pixelAt (slider, scale, 38.5, 6), colour) << scale;
        EXPECT_EQ (pixelAt (slider, scale, 99.5, 0.5), colour) << "the frame";
    }
    CPoint p (80, 6);
    // Here the press itself sets the value, 80 / 100 = 0.8, whereas a press on the bitmap sliders
    // leaves it alone.
    slider.onMouseDown (p, kLButton);
    EXPECT_FLOAT_EQ (slider.getValue(), 0.8f);
}

TEST_F (SliderFixture, SliderWithMetersHasTheSlidersPlaceAndDrawsTheMetersUnderIt)
{
    GOHorizSliderWithStereoMeter compound (10, 20, &owner, 7, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, nullptr,
                                           handle, track, false, 0, 10, 2, 6);
    EXPECT_EQ (compound.getViewSize(), CRect (10, 20, 130, 30));
    // Stops the test on null, because the loop below uses both meters through their pointers.
    ASSERT_NE (compound.getMeter (1), nullptr);
    EXPECT_EQ (compound.getMeter (2), nullptr);
    EXPECT_EQ (compound.getItem (2), compound.getSlider()) << "the meters come first, under the slider";
    EXPECT_EQ (compound.getMainItem(), compound.getSlider());

    // The meters' bars (from the image store in the product) are given here.
    const CColor meterColour (250, 0, 250);
    CBitmap* bar = makeSolid (100, 3, meterColour);
    for (int i = 0; i < 2; ++i)
    {
        GOHorizMeter* meter = compound.getMeter (i);
        meter->setBackground (bar);
        // The meters are placed in the same coordinates as the compound, whose top left is (10,
        // 20). Seen from there the bars cover 0 to 3 and 7 to 10 pixels down, just above and below
        // the track.
        meter->setViewSize (CRect (20, 20 + 7 * i, 120, 23 + 7 * i));
        meter->setValueIfChanged (1.0f);
    }
    // The local reference goes before anything is rendered, so the meters must hold the bitmap
    // themselves.
    bar->forget();
    // Value 0 keeps the handle at 0 to 20, clear of the column at 60 where the meters are sampled.
    compound.setValue (0.0f);
    for (const double scale : { 1.0, 1.2 })
    {
        auto image = compound.renderToImage (scale);
        const auto at = [&] (double x, double y) { return image->getPixel ((int) (x * scale), (int) (y * scale)); };
        // Beside the track (3 to 7 pixels down) both bars show; scaled bitmaps blend their edges a little.
        for (const double y : { 1.5, 8.5 })
        {
            const CColor c = at (60, y);
            EXPECT_GT (c.red, 200) << y << " at " << scale;
            EXPECT_LT (c.green, 40) << y << " at " << scale;
            EXPECT_GT (c.blue, 200) << y << " at " << scale;
        }
        EXPECT_EQ (at (5, 5), kHandleColour) << "the handle over the meters";
    }

    // Mouse points include the compound's offset: (15, 25) is (5, 5) inside it, on the handle.
    // Moving 50 of 100 pixels gives 0.5, which the compound must both hold and pass on to the
    // owner.
    CPoint p (15, 25);
    compound.onMouseDown (p, kLButton);
    p = CPoint (65, 25);
    compound.onMouseMoved (p, kLButton);
    compound.onMouseUp (p, 0);
    EXPECT_NEAR (compound.getValue(), 0.5f, 1e-5f);
    EXPECT_NEAR (owner.values.back(), 0.5f, 1e-5f);
}
