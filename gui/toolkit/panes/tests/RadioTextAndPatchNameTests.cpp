// Radio text buttons (one chosen index carried as a parameter value) and the
// patch name with its stepping arrows.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GORadioTextButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace widgettest
{
namespace
{
/** Three buttons "Low", "Mid", "High", 40 x 20 from (10, 10). */
struct RadioSet
{
    explicit RadioSet(int tag, bool vertical = false)
    {
        // The texts are added before the set is created, as its constructor makes the buttons from
        // them.
        for (const char* text : {"Low", "Mid", "High"})
            texts.add(text);
        set = std::make_unique<GORadioTextButtons>(10, 10, &parent, tag, texts, vertical, 40, 20);
    }
    std::vector<int> shown() const
    {
        std::vector<int> on;
        // Reads the state of each button rather than the chosen index, because the two may differ
        // while a set waits for its parameter.
        for (int i = 0; i < set->getButtonCount(); ++i)
            on.push_back(set->getButton(i)->isOn() ? 1 : 0);
        return on;
    }
    void click(int index)
    {
        // Press and release go straight to the button at its centre, without passing through the
        // set's own mouse handling.
        CPoint at = set->getButton(index)->getViewSize().getCenter();
        set->getButton(index)->onMouseDown(at, kLButton);
        set->getButton(index)->onMouseUp(at, kLButton);
    }
    XjStringList texts;
    WidgetListener parent;
    // Declared last, so it is destroyed before the parent and the texts it was built with.
    std::unique_ptr<GORadioTextButtons> set;
};

/** Two-frame arrow strips, 12 x 8 per frame. */
struct ArrowBitmaps
{
    // The first colour is the arrow at rest, the second its other frame; the drawing tests sample
    // the first.
    Strip up{12, 8, {CColor(0, 200, 0, 255), CColor(0, 100, 0, 255)}};
    Strip down{12, 8, {CColor(200, 0, 200, 255), CColor(100, 0, 100, 255)}};
};
} // namespace

TEST(GORadioTextButtons, SelectClampsAndShowsOneChosenButton)
{
    struct Case
    {
        int index;
        std::vector<int> shown;
        int chosen;
    };
    // Indexes outside 0..2 go to the nearest end, 7 to 2 and -1 to 0, and exactly one button is on
    // each time.
    const Case cases[] = {{1, {0, 1, 0}, 1}, {7, {0, 0, 1}, 2}, {-1, {1, 0, 0}, 0}};
    for (const Case& c : cases)
    {
        RadioSet radio(-1);
        radio.set->select(c.index);
        EXPECT_EQ(radio.shown(), c.shown) << c.index;
        EXPECT_EQ(radio.set->getChosenIndex(), c.chosen);
        EXPECT_FLOAT_EQ(radio.set->getValueHolder()->getValue(), intToParam(c.chosen));
    }
}

TEST(GORadioTextButtons, AClickChoosesAtOnceOnlyWithoutAParameterTag)
{
    RadioSet local(-1);
    local.click(2);
    EXPECT_EQ(local.shown(), (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(local.parent.controls.size(), 1u);
    // The parent hears from the value holder, not from the clicked button, so the index arrives as
    // a parameter value.
    EXPECT_EQ(local.parent.controls[0], local.set->getValueHolder());
    EXPECT_FLOAT_EQ(local.parent.values[0], intToParam(2));

    // With a parameter tag the parent asks the engine; the buttons wait for the value to come back.
    RadioSet bound(700);
    // Starts from a known choice, button 0, so the click on button 1 would be visible if it took
    // effect too early.
    bound.set->setParameterValue(700, intToParam(0));
    bound.click(1);
    EXPECT_EQ(bound.shown(), (std::vector<int>{1, 0, 0}));
    ASSERT_EQ(bound.parent.controls.size(), 1u);
    EXPECT_FLOAT_EQ(bound.parent.values[0], intToParam(1));
    bound.set->setParameterValue(701, intToParam(2));
    EXPECT_EQ(bound.shown(), (std::vector<int>{1, 0, 0})) << "another tag is ignored";
    // The value coming back under the set's own tag is what moves the buttons.
    bound.set->setParameterValue(700, intToParam(1));
    EXPECT_EQ(bound.shown(), (std::vector<int>{0, 1, 0}));

    // chooseIndex tells the parent but leaves the buttons; other controls are not passed on.
    bound.set->chooseIndex(2);
    // The chosen index is now 2 while button 1 is still the one shown; they agree again once a
    // value arrives.
    EXPECT_EQ(bound.set->getChosenIndex(), 2);
    EXPECT_EQ(bound.shown(), (std::vector<int>{0, 1, 0}));
    // One report came from the click and one from chooseIndex. The calls to setParameterValue
    // added none, so a value coming back is not sent out again.
    EXPECT_EQ(bound.parent.controls.size(), 2u);
    // It carries the set's own tag 700 and is ignored all the same, so a matching tag does not
    // make a control one of the buttons.
    CControl stranger(CRect(0, 0, 1, 1), nullptr, 700);
    bound.set->valueChanged(nullptr, &stranger);
    EXPECT_EQ(bound.parent.controls.size(), 2u);
    EXPECT_EQ(bound.set->indexOfButton(&stranger), -1);
    EXPECT_EQ(bound.set->indexOfButton(bound.set->getButton(2)), 2);
}

TEST(GORadioTextButtons, LaysOutRowsOrColumnsAndDrawsTheChosenButton)
{
    RadioSet row(-1);
    RadioSet column(-1, true);
    // Button 2 starts two widths along, 10 + 2 * 40 = 90, or in a column two heights down, 10 + 2
    // * 20 = 50.
    EXPECT_EQ(row.set->getButton(2)->getViewSize(), CRect(90, 10, 130, 30));
    EXPECT_EQ(column.set->getButton(2)->getViewSize(), CRect(10, 50, 50, 70));
    // The holder only carries the value and must not be drawn over the buttons.
    EXPECT_FALSE(row.set->getValueHolder()->isVisible());

    row.set->select(1);
    auto image = renderInPlace(*row.set);
    const CColor on = row.set->getButton(1)->onBack;
    const CColor off = row.set->getButton(0)->offBack;
    // Both points lie two pixels inside a button's top left corner, away from its text, so they
    // show the back colour.
    EXPECT_TRUE(near(pixelAt(*image, 52, 12), on, 6)) << describe(pixelAt(*image, 52, 12));
    EXPECT_TRUE(near(pixelAt(*image, 12, 12), off, 6)) << describe(pixelAt(*image, 12, 12));
    savePicture(*image, "radio-text-buttons");
}

TEST(PatchNameWithSteppersPane, ADefaultNameGetsTheSuffix)
{
    struct Case
    {
        const char* suffix;
        const char* name;
        const char* shown;
    };
    // The whole name has to equal "default" in any mix of capitals, so "defaults" gets nothing.
    // The name keeps its own spelling, and the space is added even when the suffix is empty.
    const Case cases[] = {{"Piano", "default", "default Piano"}, {"Piano", "DeFault", "DeFault Piano"},
                          {"", "Default", "Default "},           {"Piano", "Grand", "Grand"},
                          {"Piano", "defaults", "defaults"}};
    ArrowBitmaps arrows;
    WidgetListener listener;
    for (const Case& c : cases)
    {
        // The suffix is fixed at construction, so each case builds its own pane; a null background
        // is accepted.
        PatchNameWithSteppersPane pane(&listener, 0, 10, 10, 20, 14, 210, 12, nullptr, arrows.up.get(),
                                       arrows.down.get(), c.suffix);
        pane.setName(c.name);
        EXPECT_STREQ(pane.getNameDisplay()->getTextPointer(), c.shown) << c.name;
    }
}

TEST(PatchNameWithSteppersPane, ClicksReachTheGivenListenerAndTheNameIsDrawnInBlue)
{
    ArrowBitmaps arrows;
    WidgetListener listener;
    Strip back(200, 30, {CColor(30, 30, 30, 255)});
    PatchNameWithSteppersPane pane(&listener, 0, 10, 10, 20, 14, 210, 12, back.get(), arrows.up.get(),
                                   arrows.down.get(), "");
    EXPECT_EQ(pane.getClickArea()->getViewSize(), CRect(10, 10, 210, 40));
    EXPECT_EQ(pane.getNameDisplay()->getViewSize(), CRect(20, 14, 210, 37));
    // The arrows are stacked without a gap, up at y 12..20 and down at 20..28, so the clicks below
    // use y 14 and y 24.
    EXPECT_EQ(pane.getUpArrow()->getViewSize(), CRect(213, 12, 225, 20));
    EXPECT_EQ(pane.getDownArrow()->getViewSize(), CRect(213, 20, 225, 28));
    // The name lies on top of the click area and would catch the clicks meant for it if its mouse
    // input were on.
    EXPECT_FALSE(pane.getNameDisplay()->getMouseEnabled());
    ASSERT_NE(pane.getBackgroundCanvas(), nullptr);
    EXPECT_FALSE(pane.getBackgroundCanvas()->getMouseEnabled());

    CPoint onName(100, 25);
    pane.onMouseDown(onName, kLButton);
    pane.onMouseUp(onName, kLButton);
    ASSERT_FALSE(listener.controls.empty());
    // Only the latest report is compared, so the check does not depend on how many a press and
    // release send.
    EXPECT_EQ(listener.controls.back(), pane.getClickArea()) << "the click area reports to the listener";
    CPoint onDown(218, 24);
    pane.onMouseDown(onDown, kLButton);
    pane.onMouseUp(onDown, kLButton);
    EXPECT_EQ(listener.controls.back(), pane.getDownArrow());
    CPoint onUp(218, 14);
    pane.onMouseDown(onUp, kLButton);
    pane.onMouseUp(onUp, kLButton);
    EXPECT_EQ(listener.controls.back(), pane.getUpArrow());

    pane.setName("A rather long patch name");
    auto image = renderInPlace(pane);
    EXPECT_GT(countPixels(*image, CRect(20, 14, 210, 37), CColor(94, 182, 255, 255), 1.0, 40), 20);
    // The point is left of and above the name's rectangle, which starts at (20, 14), so no text
    // can cover it.
    EXPECT_TRUE(near(pixelAt(*image, 15, 12), CColor(30, 30, 30, 255), 3)) << "the background canvas";
    // The arrows were pressed and released above, so their first frame must be back.
    EXPECT_TRUE(near(pixelAt(*image, 219, 15), CColor(0, 200, 0, 255), 3)) << "the up arrow";
    EXPECT_TRUE(near(pixelAt(*image, 219, 25), CColor(200, 0, 200, 255), 3)) << "the down arrow";
    savePicture(*image, "patch-name-steppers");
}
} // namespace widgettest
