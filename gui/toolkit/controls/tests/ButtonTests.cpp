/*
 * Checks bitmap-driven buttons and option selectors by pressing them in code and reading back
 * their value, the reports a listener received and the colours they paint. A control gets a strip
 * whose frames are flat colours, so one pixel at its centre tells which frame it drew; shownFrame
 * renders the control, samples that pixel and looks it up in frameColours. Mouse calls go straight
 * to the control, with no window frame around it. The listener's lists keep growing through a
 * test, so later comparisons depend on the order of the presses before them.
 */
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

namespace widgettest
{

namespace
{
const CColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0), kCyan(0, 255, 255),
    kMagenta(255, 0, 255);

/** A strip of n frames of distinct colours. */
std::vector<CColor> frameColours(int n)
{
    const CColor all[] = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
    std::vector<CColor> out;
    // The colours repeat after six: frame 6 is red again like frame 0. Longer strips therefore
    // suit position tests, not colour lookups.
    for (int i = 0; i < n; ++i)
        out.push_back(all[i % 6]);
    return out;
}

/** The frame index shown at the centre of a view rendered from frameColours. */
int shownFrame(CView& view, int frames, double scale = 1.0)
{
    auto image = renderInPlace(view, scale);
    const CPoint c = view.getViewSize().getCenter();
    const CColor got = pixelAt(*image, c.x, c.y, scale);
    const auto colours = frameColours(frames);
    // The lowest matching index wins, which is unambiguous for up to six frames. The result is -1
    // when the centre shows none of the expected colours, for example because nothing was painted.
    for (int i = 0; i < frames; ++i)
        if (near(got, colours[size_t(i)])) return i;
    return -1;
}
} // namespace

TEST(GOOnOffButton, ThresholdsSetTheShownFrame)
{
    Strip strip(20, 10, frameColours(2));
    GOOnOffButton button(4, 6, nullptr, 1, strip.get(), false);
    // The size comes from one frame, not from the whole strip: 4 + 20 = 24 and 6 + 10 = 16,
    // although both frames together are 20 high.
    EXPECT_EQ(button.getViewSize(), CRect(4, 6, 24, 16));
    EXPECT_TRUE(button.hasAttribute(kAttrSwitchLike));
    struct Case
    {
        int mode;
        float value;
        int frame;
    };
    // Both thresholds belong to the upper frame. In mode 0 the switch lies at 0.01, so 0.005 shows
    // frame 0 and 0.01 shows frame 1; in mode 1 it lies at 0.5.
    const Case cases[] = {{0, 0.005f, 0}, {0, 0.02f, 1}, {0, 0.01f, 1},
                          {1, 0.4f, 0},   {1, 0.5f, 1},  {1, 1.0f, 1}};
    for (const Case& c : cases)
        for (double scale : {1.0, 1.2})
        {
            button.thresholdMode = c.mode;
            button.setValue(c.value);
            EXPECT_EQ(shownFrame(button, 2, scale), c.frame) << c.mode << " " << c.value << " at " << scale;
            EXPECT_EQ(button.getValue(), c.value) << "drawing keeps the stored value";
        }
}

TEST(GOOnOffButton, ClickTogglesReportsAndShowsTheValue)
{
    Strip strip(20, 10, frameColours(2));
    Strip fixed(20, 5, {kMagenta});
    WidgetListener listener;
    GOOnOffButton button(0, 0, &listener, 1, strip.get(), true);
    CPoint p(5, 2);
    // Shift does not stop the toggle; it is merely kept in lastButtons next to the left button.
    button.onMouseDown(p, kLButton | kShift);
    EXPECT_EQ(button.getValue(), 1.0f);
    EXPECT_EQ(button.lastButtons, kLButton | kShift);
    // A second press toggles again even though no release came in between, so the value follows
    // presses and not whole clicks.
    button.onMouseDown(p, kLButton);
    EXPECT_EQ(button.getValue(), 0.0f);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(listener.hints, (std::vector<std::string>{"show", "show"}));
    button.onMouseUp(p, 0);
    EXPECT_EQ(button.lastButtons, 0);
    EXPECT_EQ(listener.hints.back(), "hide");
    EXPECT_EQ(button.onMouseDown(p, kRButton), kMouseEventNotHandled);

    // The value is 0 here, so the strip alone would show red. Magenta proves that the fixed bitmap
    // replaces the frame; the sample at y = 2 stays inside its height of 5.
    button.setFixedBitmap(fixed.get());
    EXPECT_TRUE(button.isDirty());
    EXPECT_TRUE(near(pixelAt(*renderInPlace(button), 5, 2), kMagenta));
}

// Three frames share one value range: 0 shows the first, values between 0 and 0.5 the middle one,
// and 0.5 upwards the last. A click goes to one of the two ends and never to the middle.
TEST(GOOnOffButton3State, MiddleFrameOnlyByCodeAndClicksAlternate)
{
    Strip strip(20, 10, frameColours(3));
    WidgetListener listener;
    GOOnOffButton3State button(0, 0, &listener, 2, strip.get());
    EXPECT_EQ(button.getViewSize(), CRect(0, 0, 20, 10));
    struct Case
    {
        float value;
        int frame;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.3f, 1}, Case{0.49f, 1}, Case{0.5f, 2}, Case{1.0f, 2}})
    {
        button.setValue(c.value);
        EXPECT_EQ(shownFrame(button, 3), c.frame) << c.value;
        EXPECT_EQ(shownFrame(button, 3, 1.2), c.frame) << c.value;
    }
    // Starting from the middle state, the first click goes to 1 and not to 0. The setValue calls
    // leave no entry in the listener, which is why its list holds just the two clicks.
    button.setValue(0.3f);
    CPoint p(5, 5);
    button.onMouseDown(p, kLButton);
    EXPECT_EQ(button.getValue(), 1.0f);
    button.onMouseUp(p, kLButton);
    button.onMouseDown(p, kLButton);
    EXPECT_EQ(button.getValue(), 0.0f);
    button.onMouseUp(p, kLButton);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
    // Each press and release pair adds one "be", so two clicks give "bebe".
    EXPECT_EQ(listener.gestures, "bebe");
    EXPECT_EQ(button.onMouseDown(p, kRButton), kMouseEventNotHandled);
    button.setMouseEnabled(false);
    EXPECT_EQ(button.onMouseDown(p, kLButton), kMouseEventNotHandled);
}

// The value is 1 while the button is held and 0 after the release. The last constructor argument
// decides whether the listener hears about the release as well.
TEST(GOKickButton, ReportsPressAndReleaseAndDrawsItsFrameColour)
{
    Strip strip(20, 10, frameColours(2));
    WidgetListener listener;
    GOKickButton button(10, 10, &listener, 3, strip.get(), false);
    CPoint p(15, 15);
    EXPECT_EQ(button.onMouseDown(p, kRButton), kMouseEventNotHandled);
    button.onMouseDown(p, kLButton);
    // Rendered between press and release, because the second frame is shown only while the button
    // is down.
    EXPECT_EQ(shownFrame(button, 2), 1);
    CPoint outside(100, 100);
    EXPECT_EQ(button.onMouseMoved(outside, kLButton), kMouseEventHandled);
    EXPECT_EQ(button.getValue(), 1.0f) << "moving away does not release";
    button.onMouseUp(p, 0);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(listener.gestures, "be");

    WidgetListener pressOnly;
    // With true as the last argument the release still resets the value to 0 but is not reported,
    // so the list ends at 1.
    GOKickButton once(10, 10, &pressOnly, 3, strip.get(), true);
    once.onMouseDown(p, kLButton);
    once.onMouseUp(p, 0);
    EXPECT_EQ(pressOnly.values, std::vector<float>{1.0f});
    EXPECT_EQ(once.getValue(), 0.0f);

    // Cleared first, so that the next check can only be met by setFrameColour marking the button
    // dirty.
    button.setDirty(false);
    button.setFrameColour(CColor(0, 0, 0, 40));
    EXPECT_TRUE(button.isDirty());
    auto image = renderInPlace(button);
    // The button covers x from 10 to 30. The frame reaches column 8 on the left and column 30 on
    // the right, while column 31 stays transparent. The colour was given with alpha 40, yet the
    // line comes out opaque.
    EXPECT_TRUE(near(pixelAt(*image, 8.5, 20), kBlackCColor)) << "opaque 1-pixel frame 2 pixels outside";
    EXPECT_TRUE(near(pixelAt(*image, 30.5, 20), kBlackCColor)) << "1 pixel outside on the right";
    EXPECT_EQ(pixelAt(*image, 31.5, 20).alpha, 0);
}

TEST(GOKickButtonInvisible, DrawsNothingAndPressesMomentarily)
{
    WidgetListener listener;
    GOKickButtonInvisible button(0, 0, &listener, 40, 20);
    // The text is set on purpose: even with something to write, none of the 40 x 20 pixels may
    // become visible.
    button.setText("hidden");
    EXPECT_EQ(button.getTag(), -1);
    auto image = renderInPlace(button);
    int visible = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            visible += image->getPixel(x, y).alpha != 0 ? 1 : 0;
    EXPECT_EQ(visible, 0);
    CPoint p(5, 5);
    button.onMouseDown(p, kLButton);
    button.onMouseUp(p, kLButton);
    // The press is reported and the return to 0 is not, as with a kick button built to report
    // presses alone.
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});
    EXPECT_EQ(button.getValue(), 0.0f);
}

// The two bars differ in how an index becomes a value. The plain one spreads the indices over 0 to
// 1 as index / (count - 1); the encoded one stores index x 0.02, independent of the count.
TEST(GORadioButtonBar, IndexAndValueLaws)
{
    Strip strip(80, 10, frameColours(4));
    GORadioButtonBar plain(0, 0, 4, strip.get(), nullptr, 1, nullptr, 1, false, false);
    GORadioButtonBar encoded(0, 0, 4, strip.get(), nullptr, 1, nullptr, 1, true, false);
    EXPECT_EQ(plain.getViewSize(), CRect(0, 0, 80, 10));
    EXPECT_EQ(plain.getNumDiscreteValues(), 4);
    EXPECT_EQ(plain.getContextualMenuKind(), 5);
    plain.setSelectedIndex(2);
    EXPECT_NEAR(plain.getValue(), 2.0f / 3.0f, 1e-6);
    encoded.setSelectedIndex(2);
    EXPECT_NEAR(encoded.getValue(), 0.04f, 1e-6);
    EXPECT_EQ(encoded.getSelectedIndex(), 2);
    // 0.74 lies between the values of index 2 (0.667) and index 3 (1.0) and reads back as 2, so a
    // value need not match a position exactly.
    plain.setValue(0.74f);
    EXPECT_EQ(plain.getSelectedIndex(), 2);
    plain.setValue(1.0f);
    EXPECT_EQ(plain.getSelectedIndex(), 3);
    plain.setSelectedIndex(9);
    EXPECT_EQ(plain.getValue(), 1.0f) << "clamped";
    for (double scale : {1.0, 1.2})
    {
        // Index 3 is stored as 0.06. Taken as a plain fraction that would pick frame 0, so the
        // drawing has to go through the index.
        encoded.setSelectedIndex(3);
        EXPECT_EQ(shownFrame(encoded, 4, scale), 3) << "integer encoding draws the index's frame";
        encoded.setSelectedIndex(1);
        EXPECT_EQ(shownFrame(encoded, 4, scale), 1);
    }
    EXPECT_NEAR(encoded.getValue(), 0.02f, 1e-6) << "drawing keeps the stored value";
}

TEST(GORadioButtonBar, HitRulesOfSegmentsAndRows)
{
    Strip strip(60, 10, frameColours(3));
    XjIntArray widths;
    // Writing at the index that equals the current count appends, so the array ends up as 10, 20,
    // 30.
    for (int w : {10, 20, 30})
        widths.set(widths.count, w);
    GORadioButtonBar segments(0, 0, 3, strip.get(), nullptr, 1, &widths, 1, false, false);
    // The widths add up to the borders 10, 30 and 60, and a border belongs to the segment on its
    // right: 9 gives 0, 10 gives 1. Past the last segment the answer is 0, not the last index.
    for (auto [x, index] : {std::pair{9, 0}, {10, 1}, {29, 1}, {59, 2}, {70, 0}})
        EXPECT_EQ(segments.indexAt(CPoint(x, 5)), index) << x;
    // With one row x = 40 would fall into the third segment. With two rows the widths do not
    // select it and the answer is 0.
    GORadioButtonBar segmentRows(0, 0, 3, strip.get(), nullptr, 1, &widths, 2, false, false);
    EXPECT_EQ(segmentRows.indexAt(CPoint(40, 5)), 0);

    // The 600 pixels shared by six positions make the view 100 high, so its cells are 40 wide and
    // 50 high, three to a row.
    Strip grid(120, 50, frameColours(12)); // 120 x 600: six positions in two rows
    GORadioButtonBar rows(0, 0, 6, grid.get(), nullptr, 1, nullptr, 2, false, false);
    struct Case
    {
        int x, y, index;
    };
    // The index is row x 3 + column: (85, 60) is row 1, column 2, hence 5, while (119, 49) is
    // still row 0, hence 2. Points outside are clamped to the last cell, so (300, 300) also gives
    // 5.
    for (const Case& c :
         {Case{85, 60, 5}, Case{0, 0, 0}, Case{45, 10, 1}, Case{119, 49, 2}, Case{300, 300, 5}})
        EXPECT_EQ(rows.indexAt(CPoint(c.x, c.y)), c.index) << c.x << "," << c.y;
}

TEST(GORadioButtonBar, ClickSelectsReportsAndCallsBack)
{
    Strip strip(80, 10, frameColours(4));
    WidgetListener listener;
    GORadioButtonBar bar(0, 0, 4, strip.get(), &listener, 7, nullptr, 1, true, true);
    std::vector<std::string> calls;
    // Each call is noted as phase:index, where phase 0 is the press, 1 a move and 2 the release.
    bar.setClickCallback([&](int index, const CPoint&, CButtonState, int phase)
                         { calls.push_back(std::to_string(phase) + ":" + std::to_string(index)); });
    // Each of the four positions is 20 wide, so 45 lies in index 2 and the later release at 70 in
    // index 3.
    CPoint p(45, 5);
    EXPECT_EQ(bar.onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_EQ(bar.getSelectedIndex(), 2);
    EXPECT_NEAR(listener.values.back(), intToParam(2), 1e-7);
    CPoint moved(70, 5);
    bar.onMouseMoved(moved, kLButton);
    bar.onMouseUp(moved, 0);
    // A move passes -1 in place of an index, and the release passes the index under the pointer,
    // even where it differs from the pressed one.
    EXPECT_EQ(calls, (std::vector<std::string>{"0:2", "1:-1", "2:3"}));
    EXPECT_EQ(listener.hints, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(listener.gestures, "be") << "one gesture per click";

    bar.setDefaultValue(0.0f);
    bar.onMouseDown(p, kLButton | kControl);
    EXPECT_EQ(bar.getValue(), 0.0f) << "Control-click resets to the default";
    EXPECT_EQ(calls.size(), 3u) << "the reset ends the press";

    CPoint right(10, 5);
    const float before = bar.getValue();
    bar.onMouseDown(right, kRButton);
    EXPECT_EQ(bar.getValue(), before) << "other buttons only call back";
    EXPECT_EQ(calls.back(), "0:0");
}

TEST(GORadioButtonColumn, DragWithIntegerEncoding)
{
    Strip strip(10, 10, frameColours(5));
    WidgetListener listener;
    GORadioButtonColumn column(0, 0, 5, strip.get(), &listener, 4, true);
    EXPECT_EQ(column.getViewSize(), CRect(0, 0, 10, 10));
    // Five positions share a height of 10, so each is 2 high: y = 7 gives index 3, and y = 40
    // below the column is clamped to 4.
    CPoint p(5, 7);
    column.onMouseDown(p, kLButton);
    EXPECT_EQ(column.getSelectedIndex(), 3);
    EXPECT_NEAR(column.getValue(), intToParam(3), 1e-7);
    CPoint below(5, 40);
    column.onMouseMoved(below, kLButton);
    EXPECT_EQ(column.getSelectedIndex(), 4);
    column.onMouseUp(below, 0);
    EXPECT_EQ(listener.gestures, "be");
    EXPECT_EQ(shownFrame(column, 5), 4);

    // Without the integer encoding y = 2.5 gives index 1 and the value 1 / (5 - 1) = 0.25. This
    // press adds to the same listener, so the gesture check has to come before it.
    GORadioButtonColumn plain(0, 0, 5, strip.get(), &listener, 4, false);
    CPoint second(5, 2.5);
    plain.onMouseDown(second, kLButton);
    EXPECT_FLOAT_EQ(plain.getValue(), 0.25f);
    EXPECT_EQ(plain.getSelectedIndex(), 1);
}

// Frame 0 is the off picture and frames 1 to 4 form the loop shown while on. The value stays 1
// whichever of those four is current.
TEST(GOAnimatedOnOffButton, CyclesItsOnFramesOnly)
{
    Strip strip(10, 10, frameColours(5));
    WidgetListener listener;
    GOAnimatedOnOffButton button(0, 0, 5, strip.get(), &listener, 8);
    for (int i = 0; i < 3; ++i)
        button.animate();
    EXPECT_EQ(button.getSelectedIndex(), 0) << "off stays on frame 0";
    EXPECT_EQ(button.getValue(), 0.0f);
    button.setSelectedIndex(1);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i)
    {
        button.animate();
        frames.push_back(button.getSelectedIndex());
    }
    // From frame 1 five steps give 2, 3, 4, then back to 1 and 2; the loop skips frame 0, which
    // would look like off.
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 1, 2}));
    EXPECT_EQ(shownFrame(button, 5), 2);
    EXPECT_EQ(button.getValue(), 1.0f);

    CPoint p(5, 5);
    button.onMouseDown(p, kLButton);
    EXPECT_EQ(button.getValue(), 0.0f);
    button.onMouseDown(p, kLButton);
    EXPECT_EQ(button.getValue(), 1.0f);
    // Neither animate nor setSelectedIndex reports; the two entries come from the two presses.
    EXPECT_EQ(listener.values, (std::vector<float>{0.0f, 1.0f}));
}

TEST(RadioButtonGroup, HorizontalLayoutAndClicks)
{
    Strip buttons(20, 10, {kRed, kGreen});
    XjStringList labels;
    for (const char* l : {"One", "Two", "Three"})
        labels.add(l);
    WidgetListener listener;
    RadioButtonGroup group(0, 0, 300, 40, &listener, 6, labels, false, buttons.get(), kWhiteCColor, kYellow,
                           false, CFontDesc("ArialMT", 12), 10, true);
    EXPECT_EQ(group.getNumDiscreteValues(), 3);
    // The margin of 10 and the button width of 20 leave 300 - 20 - 20 = 260 between the first and
    // the last left edge, so the step is 130: 10, 140, 270.
    EXPECT_EQ(group.buttonLeft(0), 10);
    EXPECT_EQ(group.buttonLeft(1), 140);
    EXPECT_EQ(group.buttonLeft(2), 270);

    CPoint p(150, 5);
    group.onMouseDown(p, kLButton);
    EXPECT_EQ(paramToInt(group.getValue()), 1);
    group.onMouseUp(p, kLButton);
    EXPECT_EQ(listener.hints, (std::vector<std::string>{"show", "hide"}));
    CPoint farRight(299, 5);
    group.onMouseDown(farRight, kLButton);
    EXPECT_EQ(paramToInt(group.getValue()), 2);
    CPoint farLeft(0, 5);
    group.onMouseDown(farLeft, kLButton);
    EXPECT_EQ(paramToInt(group.getValue()), 0) << "clamped";
    // The last two presses were never released, so both letters of a gesture come from the press
    // itself.
    EXPECT_EQ(listener.gestures, "bebebe");

    group.setValue(intToParam(2));
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(group, scale);
        savePicture(*image, "radio-group-horizontal-" + std::to_string(int(scale * 10)));
        // The first button covers x from 10 to 30 and the third from 270 to 290, so these points
        // hit an unselected and the selected button.
        EXPECT_TRUE(near(pixelAt(*image, 15, 5, scale), kRed));
        EXPECT_TRUE(near(pixelAt(*image, 275, 5, scale), kGreen)) << "the selected button's second frame";
        EXPECT_GT(countPixels(*image, CRect(230, 16, 320, 34), kYellow, scale), 3) << "selected label colour";
        EXPECT_GT(countPixels(*image, CRect(100, 16, 190, 34), kWhiteCColor, scale), 3);
    }
    // In the horizontal layout the extent is the width of the group, not a measured text width.
    EXPECT_EQ(group.getLabelExtent(), 300);

    XjString text;
    group.setLabel(1, "Deux");
    group.getLabel(1, text);
    EXPECT_STREQ(text.getText(), "Deux");
    group.setLabel(7, "ignored");
}

TEST(RadioButtonGroup, VerticalLayoutMeasuresItsLabels)
{
    Strip buttons(10, 8, {kRed, kGreen});
    XjStringList labels;
    labels.add("A");
    labels.add("A much longer label");
    WidgetListener listener;
    RadioButtonGroup group(0, 0, 40, 40, &listener, 6, labels, true, buttons.get(), kWhiteCColor, kYellow,
                           false, CFontDesc("ArialMT", 12), 0, false);
    // Two labels share a height of 40, so each row is 20 high and y = 30 belongs to index 1.
    CPoint lower(5, 30);
    group.onMouseDown(lower, kLButton);
    EXPECT_EQ(paramToInt(group.getValue()), 1);
    // Text can be measured only with something to draw on, so the extent is -1 until the first
    // rendering.
    EXPECT_EQ(group.getLabelExtent(), -1);
    auto image = renderInPlace(group);
    image->setFont(CFontDesc("ArialMT", 12));
    // The longest label decides: its text width plus the button's width of 10 plus 4. The image
    // gets the group's font first, or the two widths would not compare.
    EXPECT_EQ(group.getLabelExtent(), int(image->getStringWidth("A much longer label") + 10 + 4));
    EXPECT_TRUE(near(pixelAt(*image, 5, 24), kGreen));

    XjStringList none;
    RadioButtonGroup empty(0, 0, 40, 40, &listener, 6, none, true, buttons.get(), kWhiteCColor, kYellow,
                           false, CFontDesc("ArialMT", 12), 0, false);
    // The listener already holds the report from the first group, so the count is taken here and
    // compared afterwards. The press still counts as handled.
    const size_t reports = listener.values.size();
    EXPECT_EQ(empty.onMouseDown(lower, kLButton), kMouseEventHandled);
    EXPECT_EQ(listener.values.size(), reports) << "nothing happens without labels";
}

TEST(RadioButtonGroupWithLabelCompound, WidensToItsLabelsAndAddressesOptions)
{
    Strip buttons(10, 8, {kRed, kGreen});
    XjStringList labels;
    for (const char* l : {"Short", "A label longer than the caption"})
        labels.add(l);
    WidgetListener listener;
    RadioButtonGroupWithLabelCompound compound(100, 10, 30, 40, &listener, 50, 200, labels, true,
                                               buttons.get(), 0, kWhiteCColor, kYellow, false,
                                               CFontDesc("ArialMT", 12), 0, 40, 14, 2, "Mode");
    EXPECT_TRUE(compound.hasAttribute(kAttrSwitchLike));
    EXPECT_EQ(compound.getNumDiscreteValues(), 2);
    // The caption is centred under the group, whose middle is at x = 115: 115 - 20 = 95 and 115 +
    // 20 = 135. Its top is 10 + 40 + 2 = 52.
    EXPECT_EQ(compound.getCaption()->getViewSize(), CRect(95, 52, 135, 66));
    // Widening takes two renderings: the first measures the labels at the old size, and the second
    // applies the measured extent.
    const CRect before = compound.getViewSize();
    renderInPlace(compound);
    EXPECT_EQ(compound.getViewSize(), before) << "the labels are measured at the group's first draw";
    auto image = renderInPlace(compound);
    savePicture(*image, "radio-group-compound-10");
    const int extent = compound.getGroup()->getLabelExtent();
    // The checks below need labels wider than the caption's 40 pixels; otherwise the compound
    // would have no reason to grow.
    ASSERT_GT(extent, 40);
    const CRect after = compound.getViewSize();
    EXPECT_EQ(after.width(), extent);
    // The growth is split evenly, so the middle stays put. With an extent of 140 and an old width
    // of 40, the left edge would move 50 to the left.
    EXPECT_NEAR(after.left, before.left - (extent - before.width()) / 2.0, 1e-9);
    EXPECT_EQ(compound.getCaption()->getViewSize().left, after.left);
    EXPECT_EQ(compound.getCaption()->getViewSize().right, after.right);
    renderInPlace(compound);
    EXPECT_EQ(compound.getViewSize(), after) << "widened once";

    // With false the tag addresses the option under the point: y = 35 lies 25 below the top, in
    // the second 20-pixel row, so the tag is 200 + 1. With true it is the compound's own tag, 50.
    compound.setTagFromPoint(false, CPoint(105, 35));
    EXPECT_EQ(compound.getTag(), 201);
    EXPECT_EQ(compound.getIndexFromTag(), 1);
    compound.setTagFromPoint(true, CPoint());
    EXPECT_EQ(compound.getTag(), 50);
    EXPECT_EQ(compound.getIndexFromTag(), 0) << "a tag below the base reads as 0";
}

TEST(GOOnOffButtonWithLabel, CaptionUnderTheButton)
{
    Strip strip(20, 20, frameColours(2));
    WidgetListener listener;
    GOOnOffButtonWithLabel withCaption(50, 10, &listener, 12, strip.get(), 60, 14, "Power", 3);
    // The caption is centred on the button's middle at x = 60 and starts 3 below it, at 10 + 20 +
    // 3 = 33. The view is the union of both rectangles.
    EXPECT_EQ(withCaption.getCaption()->getViewSize(), CRect(30, 33, 90, 47));
    EXPECT_EQ(withCaption.getViewSize(), CRect(30, 10, 90, 47));
    EXPECT_FALSE(withCaption.getCaption()->getMouseEnabled());
    EXPECT_TRUE(withCaption.hasAttribute(kAttrSwitchLike));
    CPoint p(55, 15);
    withCaption.onMouseDown(p, kLButton);
    EXPECT_EQ(withCaption.getValue(), 1.0f);
    EXPECT_TRUE(listener.hints.empty()) << "a captioned button shows no value";
    auto image = renderInPlace(withCaption, 1.2);
    savePicture(*image, "onoff-with-label-12");
    EXPECT_TRUE(near(pixelAt(*image, 60, 15, 1.2), kGreen));
}

TEST(GOOnOffButtonWithTextAndAnimation, RegistersAndUnregistersItsAnimation)
{
    Strip strip(20, 20, frameColours(2));
    Strip animation(20, 10, frameColours(4));
    WidgetListener listener;
    {
        // The inner block ends the button's life before the listener is checked again: its
        // destructor has to take out both entries, or the listener would keep pointers to dead
        // objects.
        GOOnOffButtonWithTextAndAnimation button(0, 0, &listener, 13, strip.get(), 40, 10, "Go", 0, 0,
                                                 animation.get(), 4);
        ASSERT_NE(button.getAnimation(), nullptr);
        EXPECT_EQ(listener.animated.size(), 2u);
        EXPECT_FALSE(button.getAnimation()->isVisible());
        // The 40 x 10 text is centred over the 20 x 20 button, so it sticks out on both sides and
        // begins at x = -10.
        EXPECT_EQ(button.getTextDisplay()->getViewSize(), CRect(-10, 5, 30, 15));
        button.setDirty(false);
        button.animate();
        EXPECT_TRUE(button.isDirty());
    }
    EXPECT_TRUE(listener.animated.empty());
    // Without an animation bitmap there is no animation view, and nothing is registered with the
    // listener.
    GOOnOffButtonWithTextAndAnimation plain(0, 0, &listener, 13, strip.get(), 40, 10, "Go", 0, 0, nullptr, 0);
    EXPECT_EQ(plain.getAnimation(), nullptr);
    EXPECT_TRUE(listener.animated.empty());
}
} // namespace widgettest
