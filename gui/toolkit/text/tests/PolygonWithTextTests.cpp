/*
 * Renders polygon shapes offscreen and reads pixels back to check fill, outline, text and
 * animation, mostly at scales 1.0 and 1.2. Points are given in the parent's coordinates while
 * rendered images start at the view's corner, so the pixel checks subtract the view's origin and
 * multiply by the scale. Mouse presses are sent straight to the shape, with a recording owner
 * collecting the reported values. The animated shape is stepped by calling its tick directly, so
 * its phases do not depend on a timer.
 */
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A closed triangle filling the lower left half of a 40 x 40 shape at (0, 0). */
void addTriangle (GOPolygonWithText& shape)
{
    // The order of the points matters: the closing edge runs from (38, 38) back to (2, 2), so (10,
    // 30) is inside, (30, 10) outside and (20, 20) on that edge.
    shape.outline.addPoint (2, 2);
    shape.outline.addPoint (2, 38);
    shape.outline.addPoint (38, 38);
}

// Counts exact matches only, so pixels blended at an antialiased edge are left out.
int countColour (const CDrawContext& image, const CColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixel (x, y) == colour ? 1 : 0;
    return n;
}
} // namespace

TEST (PolygonWithText, FillAndOutlineFollowTheirColoursAtBothMagnifications)
{
    const CColor fill (0, 200, 0), line (200, 0, 0);
    for (const double scale : { 1.0, 1.2 })
    {
        GOPolygonWithText shape (0, 0, 40, 40, 2.0f, nullptr, nullptr);
        addTriangle (shape);
        shape.fillColour = fill;
        // A frame colour with alpha 0 leaves the outline undrawn, so the fill is tested alone;
        // further down the roles are swapped.
        shape.setFrameColor (CColor (0, 0, 0, 0));
        auto filled = shape.renderToImage (scale);
        // Turns a position in the shape into a pixel of the scaled image: at 1.2, (10, 30) is read
        // at (12, 36).
        const auto at = [&] (const CDrawContext& image, double x, double y)
        { return image.getPixel ((int) (x * scale), (int) (y * scale)); };
        EXPECT_EQ (at (*filled, 10, 30), fill) << scale;
        EXPECT_EQ (at (*filled, 30, 10).alpha, 0) << "outside the triangle";
        EXPECT_EQ (countColour (*filled, line), 0);

        shape.fillColour = CColor (0, 0, 0, 0);
        shape.setFrameColor (line);
        auto outlined = shape.renderToImage (scale);
        EXPECT_EQ (at (*outlined, 10, 30).alpha, 0) << "not filled";
        // The left and bottom edges are each 36 long and 2 wide, so 40 exact matches is a low bar
        // that allows for blended pixels, above all on the diagonal.
        EXPECT_GT (countColour (*outlined, line), 40) << scale;

        // An open polyline of the same points has no closing edge from (38, 38) back to (2, 2).
        shape.closed = 0;
        auto open = shape.renderToImage (scale);
        EXPECT_EQ (at (*open, 20, 20).alpha, 0) << scale;
        EXPECT_NE (at (*outlined, 20, 20).alpha, 0) << scale;
    }
}

TEST (PolygonWithText, OnePointDrawsOnlyTheTextAndMovingTheViewMovesTheOutline)
{
    GOPolygonWithText shape (0, 0, 40, 40, 1.0f, nullptr, nullptr);
    // A single point gives no line to stroke, and with no text set the red frame colour must not
    // appear at all.
    shape.outline.addPoint (20, 20);
    shape.setFrameColor (CColor (255, 0, 0));
    auto image = shape.renderToImage();
    EXPECT_EQ (countColour (*image, CColor (255, 0, 0)), 0);

    // The arrow's view holds its triangle and a pixel of frame around it, no more.
    DownArrowIcon arrow (10, 10);
    // The triangle spans 10 to 20 across and 10 to 15 down; one pixel on each side makes the view
    // 12 x 7.
    EXPECT_EQ (arrow.getViewSize(), CRect (9, 9, 21, 16));
    EXPECT_FALSE (arrow.getMouseEnabled());
    // The same size moved by (5, 20), so the points must shift by exactly that: the tip goes from
    // (15, 15) to (20, 35).
    arrow.setViewSize (CRect (14, 29, 26, 36));
    EXPECT_FLOAT_EQ (arrow.outline.pointAt (0)->x, 15.0f);
    EXPECT_FLOAT_EQ (arrow.outline.pointAt (2)->x, 20.0f);
    EXPECT_FLOAT_EQ (arrow.outline.pointAt (2)->y, 35.0f);
    auto moved = arrow.renderToImage();
    // Pixel (6, 2) of the image is (20, 31) in the parent, just under the top edge at 30. Pixel
    // (1, 5) below is (15, 34), level with the tip but well to its left.
    EXPECT_EQ (moved->getPixel (6, 2), CColor (255, 255, 255)) << "the triangle's middle, near its top";
    EXPECT_EQ (moved->getPixel (1, 5).alpha, 0) << "beside the tip";
}

TEST (PolygonWithText, TextIsTheDisplaysCentredOverTheShapeWithoutTheDisplaysFrame)
{
    const CColor textColour (0, 220, 0), line (220, 0, 0);
    for (const double scale : { 1.0, 1.2 })
    {
        GOPolygonWithText shape (0, 0, 60, 20, 1.0f, nullptr, nullptr);
        // Left open with two points, the outline is a single horizontal line at y = 18, which
        // keeps it apart from the view's own edges.
        shape.closed = 0;
        shape.outline.addPoint (10, 18);
        shape.outline.addPoint (50, 18);
        shape.setFrameColor (line);
        shape.setFontColor (textColour);
        shape.setHoriAlign (kCenterText);
        shape.setText ("Hi\nthere");
        EXPECT_STREQ (shape.getTextPointer(), "Hi there") << "the display's text handling";
        auto image = shape.renderToImage (scale);
        double sumX = 0;
        int count = 0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                if (closeTo (image->getPixel (x, y), textColour, 60))
                {
                    // Dividing by the scale brings the column back to shape units, so the mean can
                    // be compared with the centre, 30, at both scales.
                    sumX += x / scale;
                    ++count;
                }
        ASSERT_GT (count, 10) << scale;
        EXPECT_NEAR (sumX / count, 30.0, 3.0) << "centred over the line, at " << scale;
        // The line is stroked (blended at its edges), but no frame runs along the view's top edge.
        const auto reddish = [] (const CColor& c) { return c.alpha > 60 && c.red > 100 && c.green < 80; };
        int stroked = 0;
        for (int x = 0; x < image->getWidth(); ++x)
        {
            stroked += reddish (image->getPixel (x, (int) (18 * scale))) ? 1 : 0;
            EXPECT_FALSE (reddish (image->getPixel (x, 0))) << x << " at " << scale;
        }
        // The line is 40 units long, 40 pixels at 1.0 and 48 at 1.2; asking for more than 30 and
        // 36 leaves room for faint ends.
        EXPECT_GT (stroked, 30 * scale) << scale;
    }
}

TEST (PolygonWithText, MouseDownGoesToTheHandlerOrTheForwardViewAndTheListener)
{
    RecordingOwner owner;
    GOPolygonWithText forward (0, 0, 10, 10, 1.0f, nullptr, &owner);
    GOPolygonWithText shape (0, 0, 10, 10, 1.0f, &forward, &owner);
    // Starts away from 0 so that the reported 0.0 shows that the press sets the value and does not
    // just pass on the old one.
    shape.setValue (0.4f);
    CPoint p (5, 5);
    EXPECT_EQ (shape.onMouseDown (p, kLButton), kMouseEventHandled);
    // Both shapes share one owner, so a single press must leave two entries.
    EXPECT_EQ (owner.values, (std::vector<float> { 0.0f, 0.0f })) << "the forward view and the shape report";
    EXPECT_EQ (shape.onMouseMoved (p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ (shape.onMouseUp (p, kLButton), kMouseEventNotHandled);
}

TEST (PolygonWithTextAnimated, PulsesAroundItsTargetAndRestsAtPhaseZero)
{
    CView target (CRect (100, 100, 140, 120));
    GOPolygonWithTextAnimated highlight (-99, -99, 2, 2, 1.0f, nullptr, nullptr);
    highlight.followTarget = true;
    highlight.fillColour = CColor (0, 0, 0, 0);
    highlight.setFrameColor (CColor (94, 182, 255, 255));

    highlight.animationTick();
    // Without a target and with its value still 0, a tick must leave the view parked where it was
    // built.
    EXPECT_EQ (highlight.getViewSize(), CRect (-99, -99, -97, -97)) << "phase 0: no tick";
    EXPECT_EQ (highlight.renderToImage()->getPixel (0, 0).alpha, 0);

    highlight.target = &target;
    // A value other than 0 sets the pulse going; from 0.25 the first tick already gives alpha 127.
    highlight.setValue (0.25f);
    std::vector<int> alphas;
    for (int i = 0; i < 8; ++i)
    {
        highlight.animationTick();
        alphas.push_back (highlight.getFrameColor().alpha);
    }
    // The alphas are quarters of 255 rounded down. They climb to 255, fall to 63, hold there for
    // two ticks and climb again, without reaching 0 in these eight ticks.
    EXPECT_EQ (alphas, (std::vector<int> { 127, 191, 255, 191, 127, 63, 63, 127 }));
    // The target's rectangle grown by 8 on each side: 100 - 8 = 92 and 140 + 8 = 148. The outline
    // sits 2 inside that, so its first point, the lower left corner, is (94, 126).
    EXPECT_EQ (highlight.getViewSize(), CRect (92, 92, 148, 128));
    EXPECT_FLOAT_EQ (highlight.outline.pointAt (0)->x, 94.0f);
    EXPECT_FLOAT_EQ (highlight.outline.pointAt (0)->y, 126.0f);
    // The outline's left edge runs 2 pixels inside the view, half transparent at this phase.
    const CColor edge = highlight.renderToImage()->getPixel (2, 15);
    // The last tick left alpha 127, and the 1-pixel stroke may be shared between two columns,
    // hence the wide bounds.
    EXPECT_GT (edge.alpha, 60);
    EXPECT_LT (edge.alpha, 200);
    EXPECT_GT (edge.blue, 200);

    // The highlight keeps its own visibility and phase; only the target is hidden, and that alone
    // must stop the drawing.
    target.setVisible (false);
    EXPECT_EQ (highlight.renderToImage()->getPixel (2, 15).alpha, 0) << "hidden with its target";
}
