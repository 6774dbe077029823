// Scrollable and rectangular panes: limits of scrolling, the wheel, the bar,
// the zoom and drag modes, hiding what does not fit, and what is drawn.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/core/WheelState.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace widgettest
{
namespace
{
const CColor kRed(255, 0, 0, 255);
const CColor kGrey(127, 127, 127, 255);

/** A pane at (10, 20), 200 x 100, with a vertical bar and ten red rows 20 high every 30 pixels. */
struct RowsPane
{
    // The 14 among the arguments is the height of a line, the step by which the wheel and the
    // snapping bar move.
    explicit RowsPane(bool snap = false, int rowCount = 10)
        : pane(nullptr, &parent, 10, 20, 200, 100, true, false, 14, 60, snap, GOScrollablePane::kNoZoom, 0,
               true)
    {
        // Row i starts at 20 + 30 * i, so ten rows end at 290 + 20 = 310.
        for (int i = 0; i < rowCount; ++i)
        {
            auto row = std::make_unique<GOTextDisplay>(20, 20 + 30 * i, 150, 20, &pane, -1, 1, 0);
            row->setBackColor(kRed);
            pane.addControlAndRegister(row.get());
            rows.push_back(std::move(row));
        }
        // Lays out only once the rows are in, then forgets the reports made so far, so a test sees
        // just those it causes.
        pane.updateLayout(true);
        parent.controls.clear();
    }
    // The rows are declared after the pane and so die first. Each is taken out beforehand, with
    // false so that the pane does not delete what the unique_ptr owns.
    ~RowsPane()
    {
        for (auto& row : rows)
            pane.removeControl(row.get(), false);
    }
    int rowTop(int i) const { return int(rows[size_t(i)]->getViewSize().top); }
    bool rowShown(int i) const { return rows[size_t(i)]->isVisible(); }

    // Declared before the pane, which is given its address, so that it outlives the pane.
    WidgetListener parent;
    GOScrollablePane pane;
    std::vector<std::unique_ptr<GOTextDisplay>> rows;
};

// Only stores the turn in the shared wheel state; nothing scrolls until a pane's handler is
// called.
void turnWheel(float distance)
{
    storeWheelEvent(distance, 0);
}
} // namespace

TEST(ScrollablePane, ScrollingStaysWithinTheContent)
{
    RowsPane fixture;
    // Content from 20 to 310 in a pane 100 high: offsets 0 to 190.
    EXPECT_EQ(fixture.pane.getContentHeight(), 290);
    struct Case
    {
        int dy;
        int expectedScrollY;
    };
    // The steps build on one another. A negative dy moves the content up and raises the offset: 0
    // to 50, then held at 290 - 100 = 190, back by 30 to 160, held at 0, and on to 14.
    const Case cases[] = {{-50, 50}, {-1000, 190}, {30, 160}, {500, 0}, {-14, 14}};
    for (const Case& c : cases)
    {
        const int before = fixture.rowTop(0);
        const int oldScroll = fixture.pane.getScrollY();
        fixture.pane.scrollBy(0, c.dy, true);
        EXPECT_EQ(fixture.pane.getScrollY(), c.expectedScrollY) << "dy " << c.dy;
        // The rows are moved by the change actually made, not by the dy asked for: at dy -1000 the
        // offset goes from 50 to 190, so row 0 rises by 140.
        EXPECT_EQ(fixture.rowTop(0), before - (c.expectedScrollY - oldScroll))
            << "the content moves by the change";
        float total = 0, visible = 0, position = 0;
        fixture.pane.getVerticalBar()->getScrollMetrics(total, visible, position);
        EXPECT_EQ(position, float(c.expectedScrollY));
    }
    // The area, the bar and the drag area stay where they are.
    EXPECT_EQ(fixture.pane.getTextArea()->getViewSize(), CRect(10, 20, 210, 120));
    EXPECT_EQ(fixture.pane.getDragArea()->getViewSize(), CRect(10, 20, 210, 120));
    EXPECT_EQ(fixture.pane.getVerticalBar()->getViewSize().top, 21);

    // Two rows span 20 to 70, 50 pixels in a pane 100 high, so there is no range to scroll.
    RowsPane small(false, 2);
    small.pane.scrollBy(0, -40, true);
    EXPECT_EQ(small.pane.getScrollY(), 0) << "content smaller than the pane does not scroll";
    EXPECT_FALSE(small.pane.getVerticalBar()->isVisible()) << "the bar hides while everything fits";
    EXPECT_TRUE(fixture.pane.getVerticalBar()->isVisible());
}

TEST(ScrollablePane, WheelOverContentScrollsByLinesAndRevealsWholeRows)
{
    RowsPane fixture;
    // Rows 0 to 2 fit; row 3 (110 to 130) reaches past the bottom at 120.
    EXPECT_TRUE(fixture.rowShown(2));
    EXPECT_FALSE(fixture.rowShown(3));

    turnWheel(-1.0f);
    CPoint overRow(60, 30);
    EXPECT_TRUE(fixture.pane.onWheel(overRow, -1.0f, 0));
    // One turn is one line of 14. Row 0 moves from 20-40 to 6-26, past the top at 20; row 3 moves
    // from 110-130 to 96-116, above the bottom at 120.
    EXPECT_EQ(fixture.pane.getScrollY(), 14);
    EXPECT_FALSE(fixture.rowShown(0)) << "row 0 now starts above the pane";
    EXPECT_TRUE(fixture.rowShown(3)) << "row 3 now lies wholly inside";
    ASSERT_EQ(fixture.parent.controls.size(), 2u);
    EXPECT_EQ(fixture.parent.controls[0], fixture.pane.getDragArea())
        << "the owner learns that the view moved";
    EXPECT_EQ(fixture.parent.controls[1], sharedWheelControl());

    // A turn away from the user goes back up.
    EXPECT_TRUE(fixture.pane.onWheel(CPoint(60, 60), 1.0f, 0));
    EXPECT_EQ(fixture.pane.getScrollY(), 0);
    EXPECT_TRUE(fixture.rowShown(0));
}

TEST(ScrollablePane, DraggingTheBarFollowsItsPosition)
{
    struct Case
    {
        float position;
        bool snap;
        int expected;
    };
    // Range 190: n = 190 / 14 + 1 = 14 steps of 14 when snapping.
    const Case cases[] = {{0, false, 0},  {95, false, 95}, {190, false, 190}, {17, true, 14},
                          {50, true, 42}, {100, true, 98}, {190, true, 190}};
    for (const Case& c : cases)
    {
        // A new pane for each case, so that each starts from offset 0.
        RowsPane fixture(c.snap);
        GOScrollWithArrows* bar = fixture.pane.getVerticalBar();
        // Setting the position and then notifying does what a drag of the thumb does: the pane
        // hears the change from the bar and reads the position from it.
        bar->setScrollMetrics(290, 100, c.position);
        bar->notifyValueChanged();
        EXPECT_EQ(fixture.pane.getScrollY(), c.expected) << c.position << (c.snap ? " snapped" : "");
        if (c.snap && c.expected < 190)
        {
            EXPECT_EQ(fixture.pane.getScrollY() % 14, 0);
        }
        EXPECT_EQ(fixture.parent.controls.back(), bar) << "the bar's change goes on to the parent";
    }
}

TEST(ScrollablePane, PressingTheBarTrackPagesTheContent)
{
    RowsPane fixture;
    GOScrollWithArrows* bar = fixture.pane.getVerticalBar();
    const CRect thumb = bar->getThumbRect();
    // Five pixels below the thumb is the bare track, where a press pages and does not take hold of
    // the thumb.
    CPoint below((thumb.left + thumb.right) / 2, thumb.bottom + 5);
    bar->onMouseDown(below, kLButton);
    // The bar pages by its height less an overlap of 30 (the pane is more than two lines high).
    EXPECT_EQ(fixture.pane.getScrollY(), 70);
    EXPECT_EQ(fixture.rowTop(0), 20 - 70);
}

TEST(ScrollablePane, LayingOutAgainWhileScrolledKeepsTheContentInPlace)
{
    RowsPane fixture;
    // Two lines up: row 1 now stands at 22, while its home position is 50.
    fixture.pane.scrollBy(0, -28, true);
    const int scrolledTop = fixture.rowTop(1);
    // With false the offset survives. The layout must allow for the 28 pixels already scrolled;
    // taking 22 as the home position would make the rows drift at each layout.
    fixture.pane.updateLayout(false);
    EXPECT_EQ(fixture.rowTop(1), scrolledTop);
    EXPECT_EQ(fixture.pane.getScrollY(), 28);
    CCoord homeTop = 0;
    ASSERT_TRUE(fixture.rows[1]->getAttributeValue(kAttrHomeTop, homeTop));
    EXPECT_EQ(homeTop, 50) << "positions are remembered as at offset 0";

    // With true the pane goes back to offset 0 and the rows to their home positions.
    fixture.pane.updateLayout(true);
    EXPECT_EQ(fixture.pane.getScrollY(), 0);
    EXPECT_EQ(fixture.rowTop(1), 50);
}

TEST(ScrollablePane, ZoomScalesTheLayoutOfChildPanes)
{
    WidgetListener parent;
    GOScrollablePane pane(nullptr, &parent, 10, 20, 300, 200, true, true, 14, 60, false,
                          GOScrollablePane::kZoomBoth, 0, false);
    EXPECT_EQ(pane.getVerticalBar(), nullptr) << "no bars in a zoom mode";
    GOPane child(&pane, -1);
    GOTextDisplay placed(50, 60, 20, 10, &child, -1, 1, 0);
    child.addControl(&placed);
    pane.addPane(&child);
    // This layout records home positions for the controls present now. The next display is added
    // after it and so has none, which is why zooming leaves it alone.
    pane.updateLayout(false);
    GOTextDisplay unplaced(100, 100, 20, 10, &child, -1, 1, 0);
    child.addControl(&unplaced);
    parent.controls.clear();

    for (float distance : {-1.0f, -1.0f, 1.0f})
    {
        turnWheel(distance);
        // Hands the pane the shared wheel control, the way a child passes a wheel turn up to its
        // parent.
        pane.valueChanged(nullptr, sharedWheelControl());
    }
    // A turn of -1 multiplies the zoom by 1.2 and a turn of +1 by 0.8, so the three turns give
    // 1.152, not 1.2.
    EXPECT_FLOAT_EQ(pane.getZoom(), 1.2f * 1.2f * 0.8f);
    // Relative to the pane (40, 40): the centre's x and the top scale.
    const int relX = int(float(40 + 10) * pane.getZoom()) - 10;
    const int relY = int(float(40) * pane.getZoom());
    // The size stays 20 x 10 and only the place scales: int(50 * 1.152) - 10 = 47 across and
    // int(40 * 1.152) = 46 down, so the corner is at (57, 66).
    EXPECT_EQ(placed.getViewSize(), CRect(10 + relX, 20 + relY, 10 + relX + 20, 20 + relY + 10));
    EXPECT_EQ(unplaced.getViewSize(), CRect(100, 100, 120, 110)) << "without remembered positions it stays";
    EXPECT_TRUE(parent.controls.empty()) << "zooming is not passed on";
    // The child is declared after the pane and is destroyed before it, so it is taken out first.
    pane.removePane(&child, true);
}

TEST(ScrollablePane, DraggingTheAreaShiftsTheContentUnlessAModifierIsHeld)
{
    WidgetListener parent;
    GOScrollablePane pane(nullptr, &parent, 0, 0, 300, 100, false, false, 14, 60, false,
                          GOScrollablePane::kZoomBoth, 0, false);
    pane.setDragScroll(true);
    GOPane child(&pane, -1);
    GOTextDisplay item(50, 20, 20, 10, &child, -1, 1, 0);
    item.setMouseEnabled(false);
    child.addControl(&item);
    pane.addPane(&child);
    pane.updateLayout(false);

    CPoint at(100, 50);
    EXPECT_EQ(pane.onMouseDown(at, kLButton), kMouseEventHandled);
    at = CPoint(130, 50);
    pane.onMouseMoved(at, kLButton);
    at = CPoint(140, 50);
    pane.onMouseUp(at, kLButton);
    // The move adds 30 and the release the last 10, so the item goes from 50 to 90. The drag area
    // stays at 0 and can take the next press.
    EXPECT_EQ(item.getViewSize().left, 90);
    EXPECT_EQ(pane.getDragArea()->getViewSize().left, 0);

    parent.controls.clear();
    at = CPoint(100, 50);
    pane.onMouseDown(at, kLButton | kShift);
    at = CPoint(150, 50);
    pane.onMouseMoved(at, kLButton | kShift);
    // The parent is still told about the drag area, so an owner can give the modified drag a
    // meaning of its own.
    EXPECT_EQ(item.getViewSize().left, 90) << "with Shift nothing moves";
    ASSERT_FALSE(parent.controls.empty());
    EXPECT_EQ(parent.controls.back(), pane.getDragArea());
    pane.onMouseUp(at, kLButton | kShift);
    pane.removePane(&child, true);
}

TEST(ScrollablePane, DrawsTheGreyAreaAndOnlyTheRowsThatFit)
{
    for (double scale : {1.0, 1.2})
    {
        RowsPane fixture;
        auto before = renderInPlace(fixture.pane, scale);
        EXPECT_TRUE(near(pixelAt(*before, 100, 30, scale), kRed)) << "row 0 at scale " << scale;
        // The rows end at x = 170, so 190 shows the area behind them.
        EXPECT_TRUE(near(pixelAt(*before, 190, 30, scale), kGrey)) << "the area beside the rows";
        EXPECT_TRUE(near(pixelAt(*before, 100, 115, scale), kGrey)) << "row 3 does not fit and is not drawn";
        // After one line, y = 110 falls in row 3 (96-116). Row 0 would cover y = 25 (6-26) but is
        // hidden as it starts above the pane.
        fixture.pane.scrollBy(0, -14, true);
        auto after = renderInPlace(fixture.pane, scale);
        EXPECT_TRUE(near(pixelAt(*after, 100, 110, scale), kRed)) << "row 3 now fits";
        EXPECT_TRUE(near(pixelAt(*after, 100, 25, scale), kGrey)) << "row 0 is gone";
        savePicture(*after, "scrollable-pane-" + std::to_string(int(scale * 10)));
    }
}

TEST(RectangularPane, AreaControlFollowsTheArguments)
{
    WidgetListener parent;
    // With no bitmap, the pane makes a text area of its own size; with a bitmap, as below, it
    // makes a canvas instead.
    GORectangularPane grey(nullptr, &parent, 5, 6, 40, 30, false, -1, false);
    ASSERT_NE(grey.getTextArea(), nullptr);
    EXPECT_EQ(grey.getCanvas(), nullptr);
    EXPECT_EQ(grey.getTextArea()->getViewSize(), CRect(5, 6, 45, 36));
    EXPECT_EQ(grey.getTextArea()->getContextualMenuKind(), 3);
    EXPECT_EQ(grey.getViewSize(), CRect(5, 6, 45, 36));

    Strip strip(24, 12, {kRed});
    GORectangularPane pictured(strip.get(), &parent, 5, 6, 400, 300, false, -1, false);
    ASSERT_NE(pictured.getCanvas(), nullptr);
    EXPECT_EQ(pictured.getTextArea(), nullptr);
    // The bitmap's 24 x 12 replaces the 400 x 300 asked for: 5 + 24 = 29 and 6 + 12 = 18.
    EXPECT_EQ(pictured.getViewSize(), CRect(5, 6, 29, 18)) << "the bitmap gives the size";
    auto image = renderInPlace(pictured);
    EXPECT_TRUE(near(pixelAt(*image, 10, 10), kRed));

    // With both flags true, neither a canvas nor a text area is made and the pane starts empty.
    GORectangularPane bare(nullptr, &parent, 0, 0, 10, 10, true, -1, true);
    EXPECT_EQ(bare.getTextArea(), nullptr);
    EXPECT_EQ(bare.getNumControls(), 0);
}

TEST(MultiColumnTextPane, TextsGoInRowsAndColumnsWithinTheWidth)
{
    WidgetListener parent;
    MultiColumnTextScrollablePane table(&parent, 10, 10, 314, 100, 3, -1);
    table.addText(0, 0, "a", kCenterText);
    table.addText(2, 2, "c", kLeftText);
    ASSERT_EQ(table.getItemCount(), 2);
    // Columns of (314 - 14) / 3 = 100; each text 100 - 14 wide.
    EXPECT_EQ(table.getItem(0)->getViewSize(), CRect(10, 10, 96, 30));
    // Column 2 starts at 10 + 2 * 100 = 210 and row 2 at 10 + 2 * 20 = 50; the width of 86 ends it
    // at 296.
    EXPECT_EQ(table.getItem(1)->getViewSize(), CRect(210, 50, 296, 70));

    MultiColumnTextScrollablePane narrow(&parent, 0, 0, 200, 100, 1, 150);
    // Column 1 of a one-column table is accepted. It starts at 150 and would end at 286, but is
    // cut at 200 - 14 = 186.
    narrow.addText(0, 1, "beyond", kLeftText);
    EXPECT_EQ(narrow.getItem(0)->getViewSize().right, 186) << "cut at the bar";
}
} // namespace widgettest
