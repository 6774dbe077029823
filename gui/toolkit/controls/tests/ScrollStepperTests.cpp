/*
 * Drives scroll bars, an image stepper, progress bars and a piano keyboard by direct calls, then
 * checks their geometry, stored state, reports to a listener and drawn pixels. The bitmap cache
 * and the scroll-bar look are global, so the fixture sets both before a test and clears the cache
 * after it. The progress bar tests run without that fixture. Pixels are checked at scales 1.0 and
 * 1.2, with sample points given in unscaled coordinates, so one set of points serves both sizes.
 */
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/PianoKeyboard.h"
#include "gui/toolkit/controls/StepperDisplay.h"

#include <gtest/gtest.h>

namespace widgettest
{
namespace
{
// Three distinct primaries, so that one sampled pixel tells which piece of the thumb was drawn
// there.
const CColor kThumbTop(255, 0, 0), kThumbBottom(0, 255, 0), kThumbMiddle(0, 0, 255);

/** Uses the built editor images and the product's scroll-bar look. */
class WidgetImages : public ::testing::Test
{
protected:
    // The cache is emptied before the archive path is set, so that the bitmaps a test asks for are
    // loaded from this archive. The look is chosen again for each test because
    // LookSelectsBitmapsAndSizesTheBar leaves the other one selected.
    void SetUp() override
    {
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        selectScrollBarLook(true);
    }
    // The strips a test hands to setScrollBarAltBitmaps are locals of the test body and are gone
    // by now. Setting the three pointers to null keeps the next test from drawing with them.
    void TearDown() override
    {
        setScrollBarAltBitmaps(nullptr, nullptr, nullptr);
        GuiBitmapCache::instance().clear();
    }
};

using ScrollBar = WidgetImages;
using Stepper = WidgetImages;
using Keyboard = WidgetImages;
} // namespace

TEST_F(ScrollBar, LookSelectsBitmapsAndSizesTheBar)
{
    EXPECT_EQ(scrollBarBitmapId(kScrollVerticalMiddle), 6087);
    EXPECT_EQ(scrollBarArrowStyle(), 0);
    WidgetListener listener;
    // The bar is 11 pixels thick under this look, and only its length comes from the caller: 10 +
    // 11 = 21 and 20 + 200 = 220. The horizontal bar below swaps the two, 10 + 120 = 130 and 20 +
    // 11 = 31.
    GOScroll vertical(10, 20, &listener, 0, 0, 200, true, 0, 0, 5);
    EXPECT_EQ(vertical.getViewSize(), CRect(10, 20, 21, 220));
    EXPECT_EQ(vertical.getTag(), -1);
    EXPECT_EQ(vertical.getContextualMenuKind(), 3);
    GOScroll horizontal(10, 20, &listener, 0, 0, 120, false, 0, 0, 5);
    EXPECT_EQ(horizontal.getViewSize(), CRect(10, 20, 130, 31));
    // A length of 0 asks for the default, which is taken from a bitmap and not from a constant in
    // the call.
    GOScroll defaultLength(0, 0, &listener, 0, 0, 0, true, 0, 0, 0);
    EXPECT_EQ(defaultLength.getLength(), 100) << "the height of bitmap 2048";

    // For a requested length of 100 the view is 96 long, while getLength() adds the height of
    // bitmap 2043 twice, once for each arrow. The horizontal form below is 13 pixels thick, not
    // 11.
    GOScrollWithArrows withArrows(0, 0, 100, &listener, 0, 0, true, 0, 0, 0);
    EXPECT_EQ(withArrows.getViewSize(), CRect(0, 0, 11, 96));
    EXPECT_EQ(withArrows.getLength(), 96 + 2 * int(getBitmap(2043)->getHeight()));
    EXPECT_TRUE(withArrows.isPartOf(&withArrows));
    EXPECT_FALSE(withArrows.isPartOf(&vertical));
    GOScrollWithArrows flat(0, 0, 100, &listener, 0, 0, false, 0, 0, 0);
    EXPECT_EQ(flat.getViewSize(), CRect(0, 0, 96, 13));

    // The bar counts as a single control in the pane, and removeFromContainer takes it out again
    // before the pane is destroyed.
    GOPane pane(nullptr, -1);
    withArrows.addToContainer(&pane);
    EXPECT_EQ(pane.getNumControls(), 1);
    withArrows.removeFromContainer(&pane);
    EXPECT_EQ(pane.getNumControls(), 0);

    selectScrollBarLook(false);
    EXPECT_EQ(scrollBarBitmapId(kScrollVerticalMiddle), 2050);
    EXPECT_EQ(scrollBarArrowStyle(), 2);
}

TEST_F(ScrollBar, MetricsAreClampedAndTheThumbFollowsThem)
{
    // The thumb starts at position / total x 200 + 1 and is visible / total x 200 long, cut at
    // 199. For position 75 and visible 25 of 100 that is 151 to 201, cut to 151 to 199. In the
    // last row the proportional thumb would be only 2 pixels, 100 to 102; the expected 96 to 106
    // is the 10-pixel minimum around the same centre, 101.
    GOScroll bar(0, 0, nullptr, 0, 0, 200, true, 0, 0, 5);
    struct Case
    {
        // The first three fields go into setScrollMetrics; the stored ones are what
        // getScrollMetrics must give back after clamping. The highest position is total - visible,
        // so 500 becomes 100 - 25 = 75.
        float total, visible, position;
        float storedVisible, storedPosition;
        CCoord thumbTop, thumbBottom;
    };
    const Case cases[] = {
        {100, 25, 75, 25, 75, 151, 199},   // at the end the thumb stops 1 pixel short of the bar's end
        {100, 25, 0, 25, 0, 1, 51},        // at the start 1 pixel inside
        {100, 25, 500, 25, 75, 151, 199},  // position clamped
        {100, 150, 10, 100, 0, 1, 199},    // visible clamped to total
        {100, 0.001f, 0, 0.01f, 0, 1, 11}, // tiny windows are stored as 0.01 with a 10-pixel thumb
        {1000, 10, 495, 10, 495, 96, 106}, // minimum thumb length 10 pixels
    };
    for (const Case& c : cases)
    {
        // One bar serves all rows, so a row also shows that nothing is left over from the metrics
        // before it.
        bar.setScrollMetrics(c.total, c.visible, c.position);
        const CRect thumb = bar.getThumbRect();
        float total = 0, visible = 0, position = 0;
        bar.getScrollMetrics(total, visible, position);
        EXPECT_FLOAT_EQ(visible, c.storedVisible) << c.visible;
        EXPECT_FLOAT_EQ(position, c.storedPosition) << c.position;
        EXPECT_EQ(thumb.top, c.thumbTop) << c.total << " " << c.visible << " " << c.position;
        EXPECT_EQ(thumb.bottom, c.thumbBottom) << c.total << " " << c.visible << " " << c.position;
        // Across its 11-pixel thickness the bar leaves 1 pixel free on both sides of the thumb,
        // whatever the metrics.
        EXPECT_EQ(thumb.left, 1);
        EXPECT_EQ(thumb.right, 10);
    }
}

TEST_F(ScrollBar, PagesDragsAndWheels)
{
    WidgetListener listener;
    // The last argument, 5, is the overlap between pages: with 25 visible, a press beside the
    // thumb moves the position by 20.
    GOScroll bar(0, 0, &listener, 0, 0, 200, true, 0, 0, 5);
    bar.setScrollMetrics(100, 25, 0);
    float total = 0, visible = 0, position = 0;
    auto positionNow = [&]
    {
        bar.getScrollMetrics(total, visible, position);
        return position;
    };
    // At position 0 the thumb covers 1 to 51, so 150 lies below it and pages forward. At position
    // 20 it starts at 41, so the press at 2 pages back to 0.
    CPoint below(5, 150);
    bar.onMouseDown(below, kLButton);
    EXPECT_FLOAT_EQ(positionNow(), 20) << "a page is visible - overlap";
    bar.onMouseUp(below, kLButton);
    CPoint above(5, 2);
    bar.onMouseDown(above, kLButton);
    EXPECT_FLOAT_EQ(positionNow(), 0);
    // From 70 a page would lead to 90, which is clamped to 75. The three reports counted below
    // belong to the three presses; neither setScrollMetrics nor the release adds one.
    bar.setScrollMetrics(100, 25, 70);
    CPoint nearEnd(5, 196);
    bar.onMouseDown(nearEnd, kLButton);
    EXPECT_FLOAT_EQ(positionNow(), 75) << "not past the end";
    EXPECT_EQ(listener.values.size(), 3u);
    EXPECT_EQ(listener.gestures, "") << "paging is no gesture";

    // The press at 20 is on the thumb, which covers 1 to 51, so it starts a drag instead of
    // paging. The 50-pixel thumb can travel 150 pixels over a position range of 75, so 75 pixels
    // give 75 / 150 x 75 = 37.5.
    bar.setScrollMetrics(100, 25, 0);
    CPoint thumb(5, 20);
    bar.onMouseDown(thumb, kLButton);
    CPoint dragged(5, 95);
    bar.onMouseMoved(dragged, kLButton);
    EXPECT_FLOAT_EQ(positionNow(), 37.5f) << "75 of 150 pixels of travel";
    CPoint far(5, 900);
    bar.onMouseMoved(far, kLButton);
    EXPECT_FLOAT_EQ(positionNow(), 75);
    bar.onMouseUp(far, kLButton);
    // One begin and one end for the whole drag, however many moves lie between them.
    EXPECT_EQ(listener.gestures, "be");

    // A wheel step moves the position by 25, as much as is visible, with no overlap taken off.
    // Negative distances go towards the end, and both ends hold: the first step stays at 75, and
    // the third upward one stays at 0.
    bar.onWheel(CPoint(), -1, 0);
    EXPECT_FLOAT_EQ(positionNow(), 75);
    bar.onWheel(CPoint(), 1, 0);
    EXPECT_FLOAT_EQ(positionNow(), 50);
    bar.onWheel(CPoint(), 1, 0);
    bar.onWheel(CPoint(), 1, 0);
    EXPECT_FLOAT_EQ(positionNow(), 0);
    bar.onWheel(CPoint(), -1, 0);
    EXPECT_FLOAT_EQ(positionNow(), 25);

    // At position 25 the thumb covers 51 to 101, so a left press at 150 would have paged. The
    // right button must neither move the bar nor report.
    const size_t reports = listener.values.size();
    bar.onMouseDown(below, kRButton);
    EXPECT_FLOAT_EQ(positionNow(), 25) << "other buttons do nothing";
    EXPECT_EQ(listener.values.size(), reports);
}

TEST_F(ScrollBar, DrawsTheThumbFromItsThreePieces)
{
    // The end pieces are 6 pixels high and the middle one 100. The thumb covers 1 to 51 here, so
    // the samples at 3, 25 and 48 fall in the top, middle and bottom piece, and 60 is past its
    // end.
    Strip top(11, 6, {kThumbTop}), bottom(11, 6, {kThumbBottom}), middle(11, 100, {kThumbMiddle});
    setScrollBarAltBitmaps(top.get(), bottom.get(), middle.get());
    GOScroll bar(0, 0, nullptr, 0, 0, 200, true, 0, 0, 5);
    bar.usesAlternativeBitmaps = true;
    bar.setScrollMetrics(100, 25, 0);
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(bar, scale);
        savePicture(*image, "scroll-thumb-" + std::to_string(int(scale * 10)));
        EXPECT_TRUE(near(pixelAt(*image, 5, 3, scale), kThumbTop));
        EXPECT_TRUE(near(pixelAt(*image, 5, 25, scale), kThumbMiddle));
        EXPECT_TRUE(near(pixelAt(*image, 5, 48, scale), kThumbBottom));
        EXPECT_EQ(pixelAt(*image, 5, 60, scale).alpha, 0) << "the track is the pane's";
        EXPECT_EQ(pixelAt(*image, 0.5, 25, scale).alpha, 0) << "1 pixel inside the bar's side";
    }
    // This bar keeps the bitmaps of the selected look. Its thumb starts at 101, and getPixel takes
    // image pixels: at scale 1.2, row 180 is 150 in the bar, inside the thumb, and row 40 is 33,
    // above it.
    GOScroll product(0, 0, nullptr, 0, 0, 200, true, 0, 0, 5);
    product.setScrollMetrics(100, 50, 50);
    auto image = renderInPlace(product, 1.2);
    savePicture(*image, "scroll-thumb-product-12");
    EXPECT_GT(image->getPixel(6, 180).alpha, 0) << "the product's thumb images are drawn";
    EXPECT_EQ(image->getPixel(6, 40).alpha, 0);
}

TEST_F(Stepper, StepsWrapAndReport)
{
    Strip images(20, 10, {CColor(255, 0, 0), CColor(0, 255, 0), CColor(0, 0, 255), CColor(255, 255, 0)});
    Strip arrows(10, 10, {CColor(90, 90, 90), CColor(200, 200, 200)});
    WidgetListener listener;
    // Each button's mouse area is 20 by 20, larger than the 10-pixel arrow image. The two meet at
    // y = 31 without a gap, the first above the second, and both start at x = 22, right of the
    // images.
    StepperDisplay stepper(0, 20, &listener, 5, images.get(), 4, arrows.get(), arrows.get());
    EXPECT_EQ(stepper.getViewSize(), CRect(0, 10, 43, 60));
    EXPECT_EQ(stepper.getFirstButton()->getMouseableArea(), CRect(22, 11, 42, 31));
    EXPECT_EQ(stepper.getSecondButton()->getMouseableArea(), CRect(22, 31, 42, 51));
    // The index is held as a float parameter, so each one must survive the conversion there and
    // back without landing on its neighbour.
    for (int index = 0; index < 4; ++index)
    {
        stepper.setValue(intToParam(index));
        EXPECT_EQ(stepper.getIndex(), index);
        EXPECT_FLOAT_EQ(stepper.getValue(), intToParam(index));
    }
    struct Case
    {
        int from;
        CPoint where;
        int to;
    };
    // The second button steps up and the first one down, both wrapping: 3 goes to 0 and 0 goes to
    // 3. The last two points lie near the outer edges of the mouse areas, which end at x = 42.
    const Case cases[] = {{3, {25, 45}, 0}, {0, {25, 12}, 3}, {1, {40, 50}, 2}, {2, {41, 12}, 1}};
    for (const Case& c : cases)
    {
        stepper.setValue(intToParam(c.from));
        // Cleared after setValue, so that only reports caused by the click are counted.
        listener.values.clear();
        CPoint p = c.where;
        stepper.onMouseDown(p, kLButton);
        stepper.onMouseUp(p, 0);
        EXPECT_EQ(stepper.getIndex(), c.to) << c.from;
        // Has to be an ASSERT, since the next line reads the first element.
        ASSERT_EQ(listener.values.size(), 1u) << "one report per step, none at the release";
        EXPECT_FLOAT_EQ(listener.values[0], intToParam(c.to));
    }
    CPoint image(5, 25);
    stepper.setValue(intToParam(2));
    stepper.onMouseDown(image, kLButton);
    EXPECT_EQ(stepper.getIndex(), 2) << "a click on the image does nothing";

    for (double scale : {1.0, 1.2})
    {
        auto picture = renderInPlace(stepper, scale);
        savePicture(*picture, "stepper-" + std::to_string(int(scale * 10)));
        // The index is still 2 after the click on the image, so the third colour of the strip
        // shows. The arrow shows the first frame of its own strip.
        EXPECT_TRUE(near(pixelAt(*picture, 10, 28, scale), CColor(0, 0, 255))) << "image 2 shown";
        EXPECT_TRUE(near(pixelAt(*picture, 27, 26, scale), CColor(90, 90, 90)));
    }
}

TEST(ProgressBar, FillWidthPercentTextAndContainer)
{
    // The caption has the bar's width and height and sits 10 pixels below it: 10 + 14 + 10 = 34.
    GOProgressBarControl bar(10, 10, "Loading", 200, 14, true);
    ASSERT_NE(bar.getCaption(), nullptr);
    EXPECT_EQ(bar.getCaption()->getViewSize(), CRect(10, 34, 210, 48));
    EXPECT_EQ(bar.getPercentText()->getFont().getSize(), 10);
    struct Case
    {
        int progress;
        CCoord fillWidth;
        const char* text;
    };
    // Only the fill is limited to the track, 0 to 200 pixels; the text shows the number as it was
    // given. 37 percent of 200 is 74.
    for (const Case& c : {Case{37, 74, "37%"}, Case{150, 200, "150%"}, Case{0, 0, "0%"}, Case{-5, 0, "-5%"},
                          Case{100, 200, "100%"}})
    {
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.getFill()->getViewSize().width(), c.fillWidth) << c.progress;
        EXPECT_EQ(bar.getFill()->getViewSize().left, 10);
        EXPECT_STREQ(bar.getPercentText()->getTextPointer(), c.text);
    }
    // 42.6 is rounded to the nearest percent, not cut to 42.
    bar.setProgressFromValue(0.426f);
    EXPECT_EQ(bar.getPercent(), 43);

    bar.setProgress(37);
    for (double scale : {1.0, 1.2})
    {
        auto image = CDrawContext::createOffscreen(int(230 * scale), int(60 * scale));
        cairo_scale(image->getCairo(), scale, scale);
        // The fill lies over the track, so the order of drawing matters. At 37 percent it ends at
        // 10 + 74 = 84: x = 20 shows the fill and x = 150 the bare track.
        for (GOTextDisplay* d : {bar.getCaption(), bar.getTrack(), bar.getFill(), bar.getPercentText()})
            d->draw(image.get());
        savePicture(*image, "progress-37-" + std::to_string(int(scale * 10)));
        EXPECT_TRUE(near(pixelAt(*image, 20, 12, scale), CColor(94, 182, 255)));
        EXPECT_TRUE(near(pixelAt(*image, 150, 12, scale), CColor(192, 192, 192)));
    }

    GOPane pane(nullptr, -1);
    bar.addToContainer(&pane);
    EXPECT_EQ(pane.getNumControls(), 4);
    // Hides the fill as well, while the caption stays visible.
    bar.setTextVisible(false);
    EXPECT_FALSE(bar.getFill()->isVisible());
    EXPECT_TRUE(bar.getCaption()->isVisible());
    bar.removeFromContainer(&pane);
    EXPECT_EQ(pane.getNumControls(), 0);
    // After removal the bar has no fill display any more, so setProgress must cope with null
    // pointers.
    EXPECT_EQ(bar.getFill(), nullptr);
    bar.setProgress(50); // without displays nothing happens
    EXPECT_EQ(bar.getTag(), -1);

    GOProgressBarControl noCaption(0, 0, "", 100, 30, false);
    EXPECT_EQ(noCaption.getCaption(), nullptr);
    noCaption.setProgress(40);
    EXPECT_STREQ(noCaption.getPercentText()->getTextPointer(), "");
    EXPECT_EQ(noCaption.getPercentText()->getFont().getSize(), 12);
}

TEST(ProgressBar, FollowsAWatchedValue)
{
    // Declared before the bars that hold its address, so it outlives them.
    std::atomic<float> watched{0.5f};
    GOProgressBarControlWithUpdate bar(&watched, 0, 0, nullptr, 100, 10, true, nullptr);
    bar.update();
    EXPECT_EQ(bar.getPercent(), 50);
    EXPECT_EQ(bar.getFill()->getViewSize().width(), 50);
    // update() compares the watched value with the one it saw last, not with the percent shown.
    // That is why the 10 set by hand stays until watched changes.
    bar.setProgress(10);
    bar.update();
    EXPECT_EQ(bar.getPercent(), 10) << "an unchanged value leaves the bar alone";
    watched = 0.25f;
    bar.update();
    EXPECT_EQ(bar.getPercent(), 25);

    GOProgressBarControlWithUpdate kept(&watched, 0, 0, nullptr, 100, 10, true, "Wait");
    kept.update();
    EXPECT_STREQ(kept.getPercentText()->getTextPointer(), "Wait");
    kept.getPercentText()->setText("other");
    // The watched value is the same as at the update before, yet the text is restored, so this
    // does not depend on a change.
    kept.update();
    EXPECT_STREQ(kept.getPercentText()->getTextPointer(), "Wait") << "the kept text comes back";
}

TEST_F(Keyboard, KeyGeometryImagesAndMarks)
{
    WidgetListener listener;
    // 128 keys need 11 octave images, the last one for only 8 keys. An octave is 72 pixels wide,
    // so key 60, the first of octave 5, starts at 5 x 72 = 360 from the left edge.
    PianoKeyboard keyboard(4, 8, 77, 0, 128, 0, true, 2, &listener);
    EXPECT_EQ(keyboard.getViewSize(), CRect(4, 8, 772, 47));
    EXPECT_EQ(keyboard.octaveCount(), 11);
    EXPECT_EQ(PianoKeyboard::octaveImageId(10), 8317);
    EXPECT_EQ(PianoKeyboard::octaveImageId(9), 8315);
    EXPECT_EQ(keyboard.keyRect(61), CRect(4 + 366, 8, 4 + 371, 8 + 23));
    EXPECT_EQ(keyboard.keyRect(60), CRect(4 + 360, 8 + 25, 4 + 369, 8 + 39));
    EXPECT_EQ(keyboard.keyRect(67).width(), 10);
    EXPECT_EQ(keyboard.keyRect(69).width(), 10);

    // Key 64 gets two marks of different kinds, which are kept side by side. The mark with kind 7
    // on key 62 is stored and counted too.
    keyboard.setKeyMark(61, CColor(255, 0, 0), true, PianoKeyboard::kMarkDot);
    keyboard.setKeyMark(64, CColor(0, 200, 0), true, PianoKeyboard::kMarkWholeKey);
    keyboard.setKeyMark(64, CColor(0, 0, 200), true, PianoKeyboard::kMarkDot);
    keyboard.setKeyMark(62, CColor(0, 0, 200), true, 7);
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(keyboard, scale);
        savePicture(*image, "keyboard-" + std::to_string(int(scale * 10)));
        const CPoint black = keyboard.keyRect(61).getCenter();
        EXPECT_TRUE(near(pixelAt(*image, black.x, black.y, scale), CColor(255, 0, 0)));
        // The lowest pixel row of key 64, away from the dot at its centre, so the whole-key mark
        // shows through.
        EXPECT_TRUE(near(pixelAt(*image, 385, 46, scale), CColor(0, 200, 0))) << "the whole key";
        const CPoint white = keyboard.keyRect(64).getCenter();
        EXPECT_TRUE(near(pixelAt(*image, white.x, white.y, scale), CColor(0, 0, 200)))
            << "later marks on top " << describe(pixelAt(*image, white.x, white.y, scale));
        EXPECT_GT(pixelAt(*image, 750, 12, scale).alpha, 0) << "the eleventh octave image";
        EXPECT_GT(countPixels(*image, keyboard.keyRect(60), kBlackCColor, scale, 90), 2)
            << "octave number 2 on key 60";
    }
    // Switching off takes away one kind on one key: of four marks three remain, the dot on 64
    // among them. removeKeyMarks drops all marks of a key, which leaves the one on key 62.
    keyboard.setKeyMark(64, CColor(), false, PianoKeyboard::kMarkWholeKey);
    EXPECT_EQ(keyboard.getMarkCount(), 3);
    keyboard.removeKeyMarks(64);
    keyboard.removeKeyMarks(61);
    EXPECT_EQ(keyboard.getMarkCount(), 1);
}
} // namespace widgettest
