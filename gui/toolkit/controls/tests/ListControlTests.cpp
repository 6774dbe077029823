// The list control: the bar and the list kept in step, stepping the
// selection, the menu operations answered by the list, and what it draws.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/WheelState.h"

#include <gtest/gtest.h>

#include <string>

namespace widgettest
{
namespace
{
/** A plain list control at (10, 10), 150 x 100, lines 20 high, filled with count lines "Line i". */
struct ListFixture
{
    // The bar is shown unless a test passes false. Each entry is added through the control itself,
    // so the list and its bar are both set up by the path the program uses.
    explicit ListFixture(int count, bool showBar = true)
        : list(10, 10, &parent, -1, nullptr, 150, 100, 20, 0, 0, GOListControl::kPlain, false, showBar)
    {
        for (int i = 0; i < count; ++i)
            list.addEntry(("Line " + std::to_string(i)).c_str());
        // Filling the list may already call the parent. Emptying the record here lets a test count
        // only the calls that its own steps cause.
        parent.controls.clear();
    }
    // Reads the position the bar holds itself, so that a test can compare it with the position the
    // list reports. The total and visible parts are read only because the call fills all three.
    float barPosition() const
    {
        float total = 0, visible = 0, position = 0;
        list.getScrollBar()->getScrollMetrics(total, visible, position);
        return position;
    }
    // Declared before the list because the list is given its address. Members are destroyed in
    // reverse order, so the parent also outlives the list.
    WidgetListener parent;
    GOListControl list;
};
} // namespace

TEST(ListControl, StepSelectionWrapsAroundAndIgnoresAnEmptyList)
{
    struct Case
    {
        int lines;
        int start;
        bool forward;
        int expected;
    };
    // With five lines, a step forward from 4 wraps to 0 and a step back from 0 wraps to 4. With no
    // lines the index stays at -1 instead of wrapping to a line that does not exist.
    const Case cases[] = {
        {5, 4, true, 0}, {5, 0, false, 4}, {5, 2, true, 3}, {5, 2, false, 1}, {0, -1, true, -1}};
    for (const Case& c : cases)
    {
        ListFixture fixture(c.lines);
        // A start of -1 stands for no selection, so the empty case steps from the state the
        // control was built in.
        if (c.start >= 0) fixture.list.setCurrentIndex(c.start, 1);
        fixture.list.stepSelection(c.forward);
        EXPECT_EQ(fixture.list.getSelectedIndex(), c.expected) << c.lines << " lines from " << c.start;
    }
}

TEST(ListControl, TheBarFollowsTheListAndTheListTheBar)
{
    ListFixture fixture(30);
    float total = 0, visible = 0, position = 0;
    fixture.list.getList()->getScrollMetrics(total, visible, position);
    // Thirty lines of 20 pixels need 600 pixels and the list is 100 high, so there is something to
    // scroll. Without this the positions below could agree at 0 and show nothing.
    EXPECT_GT(total, visible);

    fixture.list.scrollListToLine(10);
    fixture.list.getList()->getScrollMetrics(total, visible, position);
    // The bar takes the list's own number, so the two are compared exactly and not within a
    // tolerance.
    EXPECT_EQ(fixture.barPosition(), position);
    EXPECT_EQ(fixture.list.getList()->getFirstVisible(), 10);

    // The bar dragged to the top scrolls the list and tells the parent with no control.
    GOScrollWithArrows* bar = fixture.list.getScrollBar();
    // Total and visible are the values just read from the list. Only the position changes, as it
    // does in a drag, and the next call reports it to the control.
    bar->setScrollMetrics(total, visible, 0);
    bar->notifyValueChanged();
    EXPECT_EQ(fixture.list.getList()->getFirstVisible(), 0);
    // A count of one also shows that scrollListToLine above did not call the parent: only a move
    // of the bar does. The assertion has to stop the test on failure, because the next line reads
    // element 0.
    ASSERT_EQ(fixture.parent.controls.size(), 1u);
    EXPECT_EQ(fixture.parent.controls[0], nullptr);

    // The same position again moves nothing, and the parent is not called.
    bar->notifyValueChanged();
    EXPECT_EQ(fixture.parent.controls.size(), 1u);

    // A wheel notch towards the user moves down three lines; the bar follows.
    EXPECT_TRUE(fixture.list.asPane().onWheel(CPoint(50, 50), -1.0f, 0));
    EXPECT_EQ(fixture.list.getList()->getFirstVisible(), GOListControl::kWheelRows);
    // The metrics are read again because position still holds the value from before the bar was
    // dragged.
    fixture.list.getList()->getScrollMetrics(total, visible, position);
    EXPECT_EQ(fixture.barPosition(), position);
    // A notch the other way undoes the same number of rows and ends exactly at the first line.
    EXPECT_TRUE(fixture.list.asPane().onWheel(CPoint(50, 50), 1.0f, 0));
    EXPECT_EQ(fixture.list.getList()->getFirstVisible(), 0);
}

TEST(ListControl, ClicksOnLinesSelectAndReachTheParent)
{
    ListFixture fixture(10);
    // The list starts at y 10 and two lines of 20 lie above the third, which covers 50 to 70.
    // Eight pixels into it gives y 58, well away from the line's edges.
    CPoint onThirdLine(40, 10 + 2 * 20 + 8);
    fixture.list.asPane().onMouseDown(onThirdLine, kLButton);
    fixture.list.asPane().onMouseUp(onThirdLine, kLButton);
    EXPECT_EQ(fixture.list.getSelectedIndex(), 2);
    ASSERT_FALSE(fixture.parent.controls.empty());
    // The parent is handed the inner list, the same object getMenuControl returns, and not the
    // pane around it. A parent that compares the control it receives must compare it with that
    // one.
    EXPECT_EQ(fixture.parent.controls.back(), fixture.list.getMenuControl());
    // The value is the line index in the encoding of intToParam, so it has to be decoded before it
    // is used as an index.
    EXPECT_FLOAT_EQ(fixture.list.getValue(), intToParam(2));
}

TEST(ListControl, AnswersTheMenuOperationsWithItsList)
{
    ListFixture fixture(3);
    EXPECT_EQ(fixture.list.getEntryCount(), 3);
    char title[256];
    EXPECT_TRUE(fixture.list.getEntryTitle(1, title));
    EXPECT_STREQ(title, "Line 1");
    XjString text;
    EXPECT_TRUE(fixture.list.getEntryText(2, text, true));
    EXPECT_STREQ(text.getText(), "Line 2");

    EXPECT_TRUE(fixture.list.selectEntryByText("line 2", false));
    EXPECT_EQ(fixture.list.getCurrentIndex(), 2);
    EXPECT_FALSE(fixture.list.selectEntryByText("missing", false));
    XjStringList selected;
    fixture.list.setCurrentIndex(1, 1);
    fixture.list.collectSelectedTexts(selected);
    ASSERT_EQ(selected.count, 1);
    EXPECT_STREQ(selected.at(0)->getText(), "Line 1");

    // The copy starts with no lines, so its count of 3 can come only from copyFrom.
    ListFixture copy(0);
    copy.list.copyFrom(fixture.list);
    EXPECT_EQ(copy.list.getEntryCount(), 3);

    fixture.list.removeAllEntry();
    EXPECT_EQ(fixture.list.getEntryCount(), 0);

    // The arguments are left, top, width and height: 50 + 120 gives the right edge 170 and 60 + 80
    // the bottom edge 140.
    fixture.list.setListBounds(50, 60, 120, 80);
    // The frame holds the whole list: its rows start 2 pixels above the bar.
    EXPECT_EQ(fixture.list.getList()->getViewSize(), CRect(50, 60, 170, 140));
    EXPECT_EQ(fixture.list.asPane().getViewSize(), CRect(50, 60, 184, 142));
    // The bar overlaps the list by one pixel, from 169 against the list's right edge at 170. It
    // ends at 180 and 141, and the frame above reaches 4 pixels further right and 1 further down.
    EXPECT_EQ(fixture.list.getScrollBar()->getViewSize(), CRect(169, 62, 180, 141));
}

TEST(ListControl, IsDrivenThroughThePopupMenuInterface)
{
    // A browser holds a list or a menu through one pointer; the list answers every entry call.
    ListFixture fixture(0);
    // Calls through this reference see only the menu's interface, so they reach the list only
    // where the list control overrides a virtual method of the menu.
    GOPopupMenu& menu = fixture.list;
    EXPECT_EQ(menu.addEntry("Alpha"), nullptr) << "no menu item is made";
    EXPECT_EQ(menu.addEntry("Beta"), nullptr);
    // A ready-made item is not turned into a line: the count below stays at 2, for Alpha and Beta.
    EXPECT_EQ(menu.addEntry(new CMenuItem("Gamma")), nullptr);
    EXPECT_EQ(fixture.list.getList()->getLineCount(), 2);
    EXPECT_EQ(menu.getEntryCount(), 2);
    // The two counts differ on purpose: getEntryCount asks the list, getNbEntries the menu's own
    // store. Code that may hold either kind has to use getEntryCount.
    EXPECT_EQ(menu.getNbEntries(), 0) << "the hidden menu holds no entries";

    menu.setCurrentIndex(1, 1);
    EXPECT_EQ(fixture.list.getList()->getSelectedIndex(), 1);
    EXPECT_EQ(menu.getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ(menu.getValue(), fixture.list.getList()->getValue());
    char buffer[256];
    // The buffer is not initialised, so the test stops here if nothing was written to it.
    ASSERT_TRUE(menu.getEntry(0, buffer));
    EXPECT_STREQ(buffer, "Alpha");
    XjString text;
    menu.getEntryText(1, text, false);
    EXPECT_STREQ(text.getText(), "Beta");
    EXPECT_EQ(menu.getMenuControl(), fixture.list.getList());

    ListFixture other(4);
    // Copying replaces the lines already there: two lines and four copied ones give 4, not 6.
    menu.copyFrom(other.list);
    EXPECT_EQ(menu.getEntryCount(), 4);
    menu.removeAllEntry();
    EXPECT_EQ(fixture.list.getList()->getLineCount(), 0);

    // The menu part lies far outside, never on screen.
    EXPECT_EQ(menu.getViewSize().left, -1000);
    // The control is a menu and a pane at once, and each part has a rectangle of its own. This one
    // belongs to the menu part; the visible frame is reached through asPane().
    EXPECT_EQ(menu.getViewSize().top, -1000);
    EXPECT_FALSE(fixture.list.isChild(&menu));
}

TEST(ListControl, MovesAndHidesOnlyTheListAndTheBar)
{
    ListFixture fixture(3);
    const CRect own = fixture.list.asPane().getViewSize();
    const CRect listRect = fixture.list.getList()->getViewSize();
    // The first two numbers are distances, not a place: the expected rectangle is the old one
    // shifted by 5 and 7. The pane keeps its rectangle, as the check below shows.
    fixture.list.moveTo(5, 7, true, true);
    EXPECT_EQ(fixture.list.asPane().getViewSize(), own);
    CRect moved = listRect;
    moved.offset(5, 7);
    EXPECT_EQ(fixture.list.getList()->getViewSize(), moved);

    fixture.list.setVisible(false);
    EXPECT_FALSE(fixture.list.getList()->isVisible());
    // The bar is judged by its mouse state, since a hidden bar must not take clicks either.
    EXPECT_FALSE(fixture.list.getScrollBar()->getMouseEnabled());
    EXPECT_TRUE(fixture.list.asPane().isVisible()) << "the pane itself is unchanged";

    ListFixture hidden(3, false);
    // The bar object exists even when it is not shown, so getScrollBar can be used without asking
    // which kind of list this is.
    EXPECT_NE(hidden.list.getScrollBar(), nullptr);
    EXPECT_FALSE(hidden.list.isChild(hidden.list.getScrollBar())) << "kept but never shown";
    EXPECT_TRUE(fixture.list.isChild(fixture.list.getScrollBar()));
}

TEST(ListControl, ParagraphAndColumnKindsMakeTheirLists)
{
    WidgetListener parent;
    GOListControl paragraph(0, 0, &parent, -1, nullptr, 200, 100, 16, 0, 0, GOListControl::kParagraph, false,
                            true);
    // The kind given to the constructor decides the class of the inner list, which only a cast at
    // run time can show.
    EXPECT_NE(dynamic_cast<GOTextListParagraph*>(paragraph.getList()), nullptr);
    paragraph.setParagraphText("one two three four five six seven eight nine ten eleven twelve", nullptr,
                               true);
    // Only a lower bound is checked, so the test does not depend on where the text breaks into
    // lines.
    EXPECT_GE(paragraph.getEntryCount(), 1);

    GOListControl columns(0, 0, &parent, -1, nullptr, 300, 100, 16, 0, 0, 3, false, true);
    EXPECT_NE(dynamic_cast<GOTextListMultiColumn*>(columns.getList()), nullptr);
    EXPECT_FALSE(columns.getScrollBar()->isVertical());
    // A list of columns scrolls sideways: its bar lies at y 100, directly under a list that is 100
    // high.
    EXPECT_EQ(columns.getScrollBar()->getViewSize().top, 100);

    GOListControl zeroKind(0, 0, &parent, -1, nullptr, 100, 100, 16, 0, 0, 0, false, true);
    EXPECT_TRUE(zeroKind.getScrollBar()->isVertical()) << "a kind of 0 makes a plain list";
}

TEST(ListControl, TheFrameHoldsTheWholeList)
{
    // The rows start above or left of the given place by the insets: the frame does not clip them.
    struct Case
    {
        int kind, leftInset, topInset;
    };
    WidgetListener parent;
    for (const Case& c : {Case{GOListControl::kPlain, 0, 0}, Case{GOListControl::kPlain, 3, 1},
                          Case{GOListControl::kParagraph, 4, 0}, Case{3, 0, 0}})
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", insets " + std::to_string(c.leftInset) + ", " +
                     std::to_string(c.topInset));
        GOListControl list(40, 30, &parent, -1, nullptr, 200, 100, 16, c.leftInset, c.topInset, c.kind, false, true);
        CRect frame = list.asPane().getViewSize();
        // The union equals the frame only if the list lies wholly inside it. The frame is copied
        // first because unite changes the rectangle it is called on.
        EXPECT_EQ(frame, CRect(frame).unite(list.getList()->getViewSize()));
        list.setListBounds(20, 50, 120, 80);
        frame = list.asPane().getViewSize();
        EXPECT_EQ(frame, CRect(frame).unite(list.getList()->getViewSize()));
        // The area that takes the mouse has to move with the frame, or clicks would still be
        // matched against the old place.
        EXPECT_EQ(list.asPane().getMouseableArea(), frame);
    }
}

TEST(ListControl, DrawsTheSelectedLineInTheSelectionColour)
{
    for (double scale : {1.0, 1.2})
    {
        ListFixture fixture(5);
        fixture.list.setCurrentIndex(1, 1);
        auto image = renderInPlace(fixture.list.asPane(), scale);
        // The second line covers y 30 to 50. Two pixels are left out at the top and bottom so that
        // neighbouring lines and rounding at scale 1.2 do not count.
        const CRect secondLine(12, 10 + 20 + 2, 140, 10 + 40 - 2);
        // The area holds 128 x 16 pixels at scale 1, so 100 is a low limit that leaves room for
        // the text drawn over the colour.
        EXPECT_GT(countPixels(*image, secondLine, fixture.list.getList()->selectionColour, scale), 100)
            << scale;
        const CRect fourthLine(12, 10 + 60 + 2, 140, 10 + 80 - 2);
        EXPECT_EQ(countPixels(*image, fourthLine, fixture.list.getList()->selectionColour, scale), 0)
            << scale;
        // The scale times ten gives each picture its own name, ending in 10 or 12.
        savePicture(*image, "list-control-" + std::to_string(int(scale * 10)));
    }
}
} // namespace widgettest
