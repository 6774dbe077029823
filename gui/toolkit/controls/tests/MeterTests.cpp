/*
 * Checks how the horizontal meters turn a value into a drawn bar, for one bar and for two. Setting
 * a value only marks the meter for drawing; the level shown moves when it is rendered, so the
 * tests render between setting a value and reading getDisplayedLevel. The bars are solid bitmaps
 * made here, so single pixels can be compared with a known colour. A bitmap from makeSolid belongs
 * to the test, which gives it up with forget.
 */
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include "gui/toolkit/core/GuiBitmapCache.h"

#include <gtest/gtest.h>

namespace
{
/** A meter of kind 0 drawing a bar of its own (the image store is empty in tests). */
struct BarMeter : GOHorizMeter
{
    BarMeter() : GOHorizMeter (0, 0, -1, 0)
    {
        // The bar member is already set here: member initialisers run after the base constructor
        // and before this body.
        setBackground (bar);
        setViewSize (CRect (0, 0, 50, 6));
    }
    ~BarMeter() override { bar->forget(); }
    CBitmap* bar = makeSolid (50, 6, CColor (250, 120, 0));
};
} // namespace

TEST (Meter, RisesAtOnceAndFallsAFifthOfTheWayEachRedraw)
{
    BarMeter meter;
    meter.setValueIfChanged (1.0f);
    meter.renderToImage();
    EXPECT_FLOAT_EQ (meter.getDisplayedLevel(), 1.0f);
    meter.setValueIfChanged (0.0f);
    // Each redraw keeps four fifths of the distance to the value: 1 becomes 0.8, then 0.64, then
    // 0.512. The value is not set again, so drawing alone drives the fall.
    for (const float expected : { 0.8f, 0.64f, 0.512f })
    {
        meter.renderToImage();
        EXPECT_NEAR (meter.getDisplayedLevel(), expected, 1e-6f);
    }
    meter.setValueIfChanged (0.7f);
    meter.renderToImage();
    // A value above the level is taken in one redraw, from 0.512 straight to 0.7.
    EXPECT_FLOAT_EQ (meter.getDisplayedLevel(), 0.7f);
}

TEST (Meter, TakesOnlyChangesBeyondATolerance)
{
    BarMeter meter;
    meter.setValueIfChanged (0.5f);
    meter.renderToImage();
    EXPECT_FALSE (meter.isDirty());
    // The change of 0.0005 is under the tolerance, and the 0.02 of the next value is over it.
    meter.setValueIfChanged (0.5005f);
    EXPECT_FALSE (meter.isDirty()) << "within 0.001 of value and level";
    meter.setValueIfChanged (0.52f);
    EXPECT_TRUE (meter.isDirty());

    // Falling to silence: the shown level reaches 0 itself (not only ever closer), and a meter at rest in
    // silence is not drawn again.
    meter.setValueIfChanged (0.0f);
    int redraws = 0;
    // Taking a fifth off each time would never give 0, so the meter has to drop the last small
    // remainder itself. The limit of 100 ends the loop if it does not, and the check after it then
    // fails.
    for (; redraws < 100 && meter.getDisplayedLevel() > 0.0f; ++redraws)
    {
        // The value is 0 already; the meter is marked again only because the shown level is still
        // above it.
        meter.setValueIfChanged (0.0f);
        EXPECT_TRUE (meter.isDirty()) << "a falling level is drawn";
        meter.renderToImage();
    }
    EXPECT_EQ (meter.getDisplayedLevel(), 0.0f);
    // Twenty steps from 0.5 leave about 0.006, so a meter that jumped to 0 much earlier would fail
    // here.
    EXPECT_GT (redraws, 20) << "it falls smoothly";
    meter.setValueIfChanged (0.0f);
    EXPECT_FALSE (meter.isDirty()) << "silence shown is not drawn again";
}

TEST (Meter, KindsChooseTheirBars)
{
    const struct
    {
        // Kind 9 has no bar of its own and gets the same one as kind 0.
        int kind, id;
    } cases[] = { { 1, 6073 }, { 2, 6173 }, { 3, 70076 }, { 4, 70075 }, { 5, 70074 }, { 0, 2053 }, { 9, 2053 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (GOHorizMeter::bitmapIdOfKind (c.kind), c.id) << c.kind;
        GOHorizMeter meter (3, 4, -1, c.kind);
        EXPECT_EQ (meter.getBackground(), getBitmap (c.id)) << c.kind;
        EXPECT_EQ (meter.getWidth(), getBitmap (c.id)->getWidth()) << c.kind;
    }
}

TEST (Meter, DrawsItsBarToTheShownLevel)
{
    const CColor colour (250, 120, 0);
    CBitmap* bar = makeSolid (50, 6, colour);
    GOHorizMeter meter (0, 0, -1, 0);
    meter.setBackground (bar);
    meter.setViewSize (CRect (0, 0, 50, 6));
    meter.setValueIfChanged (0.5f);
    for (const double scale : { 1.0, 1.2 })
    {
        auto image = meter.renderToImage (scale);
        // Half of 50 pixels puts the edge at 25, or at 30 for scale 1.2. The samples fall on
        // columns 23 and 25, then 28 and 30, so they lie close on both sides of it. The second
        // pass sees the same level, because it has already reached the value.
        EXPECT_EQ (image->getPixel ((int) (23.5 * scale), 3), colour) << scale;
        EXPECT_EQ (image->getPixel ((int) (25.5 * scale), 3).alpha, 0) << scale;
    }
    bar->forget();
}

TEST (StereoMeter, TwoBarsFollowTheirLevelsAndTheMouseGoesToTheCallback)
{
    const CColor colour (250, 120, 0);
    CBitmap* bar = makeSolid (50, 5, colour);
    GOHorizMeterStereo meter (0, 0, -1, 0, bar, nullptr, 4, 2, 3);
    // The width is the inset 4 plus the bar's 50. The height is 2 above, a bar of 5, a gap of 3
    // and another bar of 5, which makes 15.
    EXPECT_EQ (meter.getViewSize(), CRect (0, 0, 54, 15));
    meter.setLevels (0.5f, 1.0f);
    EXPECT_TRUE (meter.isDirty());
    EXPECT_FLOAT_EQ (meter.getValue(), 0.5f);
    for (const double scale : { 1.0, 1.2 })
    {
        auto image = meter.renderToImage (scale);
        // The upper bar covers y 2 to 7 and the lower one 10 to 15. At level 0.5 the upper bar
        // ends at x 4 + 25 = 29, between the samples at 27.5 and 30.5.
        const auto at = [&] (double x, double y) { return image->getPixel ((int) (x * scale), (int) (y * scale)); };
        EXPECT_EQ (at (27.5, 4.5), colour) << scale;
        EXPECT_EQ (at (30.5, 4).alpha, 0) << scale;
        EXPECT_EQ (at (40.5, 12.5), colour) << scale;
        EXPECT_EQ (at (2, 12).alpha, 0) << "left inset";
    }
    meter.setLevels (0.0f, 0.0f);
    meter.renderToImage();
    // Each bar falls by its own fifth in the one redraw: 0.5 to 0.4 and 1.0 to 0.8.
    EXPECT_NEAR (meter.getDisplayedLevel (0), 0.4f, 1e-6f);
    EXPECT_NEAR (meter.getDisplayedLevel (1), 0.8f, 1e-6f);

    struct Counter : OnMouseEventAPICallbackHandler
    {
        int calls = 0;
        int onMouseDownCallback (CPoint&, const CButtonState&, CControl*) override { return ++calls, 0; }
        int onMouseMovedCallback (CPoint&, const CButtonState&, CControl*) override { return ++calls, 0; }
        int onMouseUpCallback (CPoint&, const CButtonState&, CControl*) override { return ++calls, 0; }
    } counter;
    CPoint p (5, 5);
    // With no handler set, the meter still reports the press as handled. The counter below ends at
    // 3, one for each call made after it was attached.
    EXPECT_EQ (meter.onMouseDown (p, kLButton), kMouseEventHandled);
    meter.setMouseEventHandler (&counter);
    meter.onMouseDown (p, kLButton);
    meter.onMouseMoved (p, kLButton);
    meter.onMouseUp (p, kLButton);
    EXPECT_EQ (counter.calls, 3);
    bar->forget();
}
