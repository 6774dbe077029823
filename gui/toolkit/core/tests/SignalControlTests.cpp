/*
 * Checks the signal controls, the tagged line and the grid icon by reading back their tags,
 * attributes and drawn pixels. Attribute reads must return true before their values are compared.
 * Drawing goes to small offscreen contexts that start transparent, so an alpha of 0 means nothing
 * visible was drawn there.
 */
#include "gui/toolkit/controls/LineControls.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

TEST(SignalControl, CarriesItsTagValueAndAttributes)
{
    SignalControl modal(kSignalTagModal, 1.0f);
    EXPECT_EQ(-15, modal.getTag());
    EXPECT_FLOAT_EQ(1.0f, modal.getValue());
    EXPECT_EQ(CRect(0, 0, 1, 1), modal.getViewSize());
    EXPECT_EQ(nullptr, modal.getListener());
    EXPECT_EQ(nullptr, modal.getBackground());

    ResizeSignal resize(890, 670);
    int32_t width = 0, height = 0;
    EXPECT_EQ(-14, resize.getTag());
    ASSERT_TRUE(resize.getAttributeValue(0, width));
    ASSERT_TRUE(resize.getAttributeValue(1, height));
    EXPECT_EQ(890, width);
    EXPECT_EQ(670, height);

    RescaleSignal rescale(1.5f);
    float scale = 0;
    EXPECT_EQ(-17, rescale.getTag());
    ASSERT_TRUE(rescale.getAttributeValue(7, scale));
    EXPECT_FLOAT_EQ(1.5f, scale);

    // The test only compares this address and never reads through it, so no real pane is needed.
    auto* pane = reinterpret_cast<GOPane*>(0x1234);
    SignalControlPaneRefresher refresher(pane);
    GOPane* got = nullptr;
    EXPECT_EQ(-12, refresher.getTag());
    ASSERT_TRUE(refresher.getAttributeValue(-12, got));
    EXPECT_EQ(pane, got);
    int32_t size = 0;
    ASSERT_TRUE(refresher.getAttributeSize(kAttrRefreshPane, size));
    EXPECT_EQ(8, size);

    // A signal draws nothing.
    auto context = CDrawContext::createOffscreen(4, 4);
    modal.draw(context.get());
    EXPECT_EQ(0, context->getPixel(0, 0).alpha);
}

TEST(StraightLineWithTag, DrawsItsOnOrOffColour)
{
    const CColor on{199, 188, 70, 255};
    // The rectangle runs from x 10 to 10 + 30 = 40 and one unit either side of y 20, giving 19 to
    // 21.
    StraightLineWithTag line(10, 20, 30, true, on, CColor{255, 255, 255, 0}, 5);
    EXPECT_EQ(CRect(10, 19, 40, 21), line.getViewSize());
    EXPECT_FALSE(line.getMouseEnabled());
    EXPECT_EQ(nullptr, line.getListener());
    EXPECT_EQ(5, line.getTag());

    auto context = CDrawContext::createOffscreen(50, 40);
    // The off draw comes first because the context keeps its pixels: after the on draw this one
    // would already be opaque.
    line.setValue(0.0f);
    line.draw(context.get());
    EXPECT_EQ(0, context->getPixel(25, 20).alpha);
    line.setValue(1.0f);
    line.draw(context.get());
    EXPECT_EQ(on, context->getPixel(25, 20));
    EXPECT_EQ(0, context->getPixel(25, 22).alpha);
    EXPECT_EQ(0, context->getPixel(45, 20).alpha);

    // Column 5 lies left of the first line, which starts at x 10, so only this line can colour it.
    StraightLineWithTag vertical(5, 10, 30, false, on, on, 0);
    vertical.setValue(1.0f);
    vertical.draw(context.get());
    EXPECT_EQ(on, context->getPixel(5, 9));
    EXPECT_EQ(on, context->getPixel(5, 10));
}

TEST(GridLineIcon, DrawsInnerLinesOrAllWithEdges)
{
    const CColor blue{94, 182, 255, 255};
    for (bool withEdges : {false, true})
    {
        SCOPED_TRACE(withEdges);
        // Five columns leave four gaps over 40 and three rows two gaps over 20, so lines are 10
        // apart.
        GridLineIcon grid(0, 0, 40, 20, 5, 3, withEdges, 1.0f);
        grid.setFrameColor(blue);
        auto context = CDrawContext::createOffscreen(48, 28);
        context->setLineWidth(3);
        grid.draw(context.get());
        EXPECT_EQ(3, context->getLineWidth());
        // Rows at 0, 10 and 20; columns at 0, 10, 20, 30, 40.
        EXPECT_EQ(blue, context->getPixel(5, 10));
        EXPECT_EQ(blue, context->getPixel(20, 5));
        EXPECT_EQ(withEdges, context->getPixel(5, 0) == blue);
        EXPECT_EQ(withEdges, context->getPixel(0, 5) == blue);
        // The right edge may land on column 40 or just inside it on 39.
        EXPECT_EQ(withEdges, context->getPixel(40, 5) == blue || context->getPixel(39, 5) == blue);
        EXPECT_EQ(0, context->getPixel(5, 5).alpha);
    }
    GridLineIcon hidden(0, 0, 40, 20, 5, 3, true, 1.0f);
    hidden.setVisible(false);
    auto context = CDrawContext::createOffscreen(48, 28);
    hidden.draw(context.get());
    // An inner row and an inner column cross at (20, 10), so a drawn grid would show here.
    EXPECT_EQ(0, context->getPixel(20, 10).alpha);
}
