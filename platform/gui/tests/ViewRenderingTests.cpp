// Offscreen drawing: containers and children, clipping, shapes and text.

#include "GuiTestViews.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CParamDisplay.h"

#include <gtest/gtest.h>

namespace
{
constexpr CColor red { 255, 0, 0 };
constexpr CColor green { 0, 255, 0 };
constexpr CColor blue { 0, 0, 255 };

struct PixelCase
{
    int x, y;
    CColor expected;
    const char* why;
};

// Uses EXPECT, so one run lists all wrong pixels with their reason, place and actual colour
// instead of ending at the first.
void expectPixels (const CDrawContext& image, const std::vector<PixelCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_TRUE (closeTo (image.getPixel (c.x, c.y), c.expected))
            << c.why << " at (" << c.x << ", " << c.y << "): " << describe (image.getPixel (c.x, c.y));
}
} // namespace

class ViewRendering : public ::testing::Test
{
protected:
    // The magnification is static and outlives a test, so it is set before each test and put back
    // afterwards. The expected pixel positions hold at 1.0.
    void SetUp() override { CFrame::setMagnification (1.0); }
    void TearDown() override { CFrame::setMagnification (1.0); }
};

// All rectangles are in frame coordinates, also those of the children: the back child at (20, 20)
// is drawn at pixel (20, 20), not shifted by the container's origin. Right and bottom edges are
// exclusive, so its last pixel is (59, 49). The front child spans 40 to 150 but ends at column
// 109, where the container ends.
TEST_F (ViewRendering, ContainerDrawsChildrenInOrderClippedToItself)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* container = new CViewContainer (CRect (10, 10, 110, 60));
    container->setBackgroundColor (blue);
    auto* back = new ColourView (CRect (20, 20, 60, 50), red);
    auto* front = new ColourView (CRect (40, 30, 150, 40), green); // reaches past the container's right edge
    auto* hidden = new ColourView (CRect (12, 12, 18, 18), red);
    // Added last, it would lie on top at 12 to 18. Pixel (14, 14) showing the container's blue
    // proves that it was skipped.
    hidden->setVisible (false);
    container->addView (back);
    container->addView (front);
    container->addView (hidden);
    frame.addView (container);

    auto image = frame.renderToImage();
    ASSERT_NE (image, nullptr);
    ASSERT_EQ (image->getWidth(), 200);
    expectPixels (*image, {
        { 5, 5, kBlackCColor, "frame background" },
        { 15, 55, blue, "container background" },
        { 14, 14, blue, "hidden child not drawn" },
        { 25, 25, red, "back child" },
        { 59, 49, red, "back child's last pixel" },
        { 60, 45, blue, "right of the back child" },
        { 45, 35, green, "front child over the back child" },
        { 109, 35, green, "front child at the container's last column" },
        { 110, 35, kBlackCColor, "front child clipped at the container's edge" },
        { 140, 35, kBlackCColor, "front child clipped past the container" },
    });
}

TEST_F (ViewRendering, ShapesStayInsideTheirRectangles)
{
    auto image = CDrawContext::createOffscreen (60, 40);
    ASSERT_NE (image, nullptr);
    image->setFillColor (blue);
    image->setFrameColor (red);
    image->setLineWidth (2);
    // The stroke lies wholly inside the rectangle: with a width of 2 it takes columns 10 and 11,
    // the fill starts at 12, and on the far side the last red pixel is 29. A stroke centred on the
    // edge would also colour column 9.
    image->drawRect (CRect (10, 10, 30, 30), kDrawFilledAndStroked);
    image->setFrameColor (green);
    image->setLineWidth (1);
    // With a width of 1 the line must fill row 5 alone, rather than spread half-strength over two
    // rows.
    image->drawLine (CPoint (40, 5), CPoint (55, 5));
    image->setFillColor (red);
    image->drawEllipse (CRect (40, 10, 60, 30), kDrawFilled);
    // The long side runs from (0, 31) to (8, 39), so points with y greater than x + 31 are inside:
    // (1, 38) is, and (7, 32) is not.
    const CPoint triangle[] = { { 0, 39 }, { 8, 39 }, { 0, 31 } };
    image->setFillColor (green);
    image->drawPolygon (triangle, 3, kDrawFilled);

    // An offscreen image starts out transparent, so { 0, 0, 0, 0 } marks pixels that no shape has
    // touched.
    expectPixels (*image, {
        { 10, 10, red, "stroke at the corner" },
        { 11, 20, red, "stroke's second pixel" },
        { 12, 20, blue, "fill inside the stroke" },
        { 29, 29, red, "stroke at the far corner" },
        { 30, 20, { 0, 0, 0, 0 }, "nothing right of the rectangle" },
        { 9, 20, { 0, 0, 0, 0 }, "nothing left of the rectangle" },
        { 47, 5, green, "a one-pixel line covers its row" },
        { 47, 4, { 0, 0, 0, 0 }, "and not the row above" },
        { 47, 6, { 0, 0, 0, 0 }, "nor the row below" },
        { 50, 20, red, "ellipse centre" },
        { 41, 11, { 0, 0, 0, 0 }, "ellipse leaves its corners" },
        { 1, 38, green, "polygon inside" },
        { 7, 32, { 0, 0, 0, 0 }, "polygon outside its hypotenuse" },
    });
}

TEST_F (ViewRendering, TextIsDrawnInsideItsRectangleWithAlignment)
{
    auto image = CDrawContext::createOffscreen (200, 30);
    ASSERT_NE (image, nullptr);
    image->setFont (CFontDesc ("ArialMT", 12));
    image->setFontColor (kBlackCColor);
    // Measured before the bold font is set, as later checks compare against the regular width.
    const CCoord shortWidth = image->getStringWidth ("Mi");
    const CCoord longWidth = image->getStringWidth ("Minimum");
    EXPECT_GT (shortWidth, 5);
    EXPECT_GT (longWidth, shortWidth * 2);
    image->setFont (CFontDesc ("ArialMT", 12, kBoldFace));
    EXPECT_GT (image->getStringWidth ("Minimum"), longWidth) << "bold is wider";
    // Back to the regular face, because the text drawn next is checked against longWidth.
    image->setFont (CFontDesc ("ArialMT", 12));

    const CRect box (0, 5, 100, 25);
    image->drawString ("Minimum", box, kRightText);

    // Ink lies only in the right-hand part of the box, within its rows.
    int inkLeft = 1000, inkRight = -1, inkTop = 1000, inkBottom = -1;
    // Collects the bounding box of the drawn text. The starting values lie outside the image, so
    // the first ink pixel replaces all four. Alpha above 100 counts as ink, which leaves out the
    // faintest edge pixels.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (image->getPixel (x, y).alpha > 100)
            {
                inkLeft = std::min (inkLeft, x);
                inkRight = std::max (inkRight, x);
                inkTop = std::min (inkTop, y);
                inkBottom = std::max (inkBottom, y);
            }
    // Needed before the rest: with no ink at all, the starting values 1000 and -1 would pass all
    // the checks below.
    ASSERT_GE (inkRight, 0) << "no text drawn";
    // Right-aligned text begins about longWidth before the box's edge at 100; one more pixel is
    // allowed for rounding. Left-aligned text would begin near 0 and fail here.
    EXPECT_GE (inkLeft, 100 - longWidth - 1);
    EXPECT_GT (inkLeft, 40);
    EXPECT_LT (inkRight, 100);
    EXPECT_GE (inkTop, 5);
    EXPECT_LT (inkBottom, 25);
}

namespace
{
/** The columns holding ink of the font colour (black) in a row band of an image. */
std::vector<int> inkColumns (const CDrawContext& image, int top, int bottom, int left, int right)
{
    std::vector<int> columns;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
        {
            const CColor c = image.getPixel (x, y);
            // Alpha is not looked at, so an untouched transparent pixel, which reads as 0, 0, 0,
            // would count as ink. The caller has to draw on a light background.
            if (c.red < 100 && c.green < 100 && c.blue < 100)
            {
                columns.push_back (x);
                // Leaves the column after its first ink pixel. The list thus stays ascending and
                // free of duplicates, and two bands can be compared with ==.
                break;
            }
        }
    return columns;
}
} // namespace

TEST_F (ViewRendering, TextThatIsNotUtf8IsDrawnAsLatin1AndTheRedrawGoesOn)
{
    // Three labels, the middle one's text in ISO-8859-1 ("Caf\xe9 cr\xe8me"), then a view drawn after them.
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    frame.setBackgroundColor (kWhiteCColor);
    const char* texts[] = { "Caf\xc3\xa9 cr\xc3\xa8me", "Caf\xe9 cr\xe8me", "\xff\xfe\xc3" };
    // The labels take the rows 0 to 20, 20 to 40 and 40 to 60, so the same text in the second band
    // lies exactly 20 pixels below the first.
    for (int i = 0; i < 3; ++i)
    {
        auto* label = new CTextLabel (CRect (0, i * 20, 120, i * 20 + 20), texts[i]);
        label->setFont (CFontDesc ("ArialMT", 12));
        label->setFontColor (kBlackCColor);
        label->setBackColor (kWhiteCColor);
        label->setHoriAlign (kLeftText);
        frame.addView (label);
    }
    // Added last and therefore drawn last: if a text that cannot be decoded broke off the drawing,
    // this view would be missing from the image.
    frame.addView (new ColourView (CRect (150, 70, 190, 90), red));

    auto image = frame.renderToImage();
    ASSERT_NE (image, nullptr);
    // The Latin-1 text looks exactly like its UTF-8 form, and stray high bytes still draw.
    const std::vector<int> utf8 = inkColumns (*image, 0, 20, 0, 120);
    // Guards the comparison that follows, as two empty lists would be equal too.
    ASSERT_FALSE (utf8.empty());
    std::vector<int> latin1 = inkColumns (*image, 20, 40, 0, 120);
    EXPECT_EQ (latin1, utf8);
    EXPECT_FALSE (inkColumns (*image, 40, 60, 0, 120).empty());
    // Equal columns could still hide differences in height, so the two bands are also compared
    // pixel by pixel. Going through describe makes a failure show readable colours.
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ (describe (image->getPixel (x, y)), describe (image->getPixel (x, y + 20))) << x << ", " << y;
    // Everything after the texts is drawn.
    EXPECT_TRUE (closeTo (image->getPixel (170, 80), red)) << describe (image->getPixel (170, 80));

    // Widths agree as well.
    EXPECT_DOUBLE_EQ (image->getStringWidth (texts[1]), image->getStringWidth (texts[0]));
}

TEST_F (ViewRendering, ClipRectReplacesTheLastOneAndStateRestores)
{
    auto image = CDrawContext::createOffscreen (40, 40);
    ASSERT_NE (image, nullptr);
    image->setFillColor (red);
    image->saveState();
    image->setClipRect (CRect (0, 0, 10, 10));
    image->setClipRect (CRect (20, 20, 30, 30)); // replaces, does not intersect
    // Set after saveState, so restoreState has to discard the blue along with the clip.
    image->setFillColor (blue);
    image->drawRect (CRect (0, 0, 40, 40), kDrawFilled);
    image->restoreState();
    EXPECT_EQ (image->getFillColor(), red);
    image->setOffset (CPoint (30, 0));
    // The offset moves this square to 30 to 35 by 0 to 5, outside the second clip of 20 to 30. Red
    // at (32, 2) thus proves three things: the clip was lifted, the red fill came back, and the
    // offset works.
    image->drawRect (CRect (0, 0, 5, 5), kDrawFilled);

    expectPixels (*image, {
        { 5, 5, { 0, 0, 0, 0 }, "first clip was replaced" },
        { 25, 25, blue, "inside the second clip" },
        { 31, 31, { 0, 0, 0, 0 }, "outside the second clip" },
        { 32, 2, red, "drawn at the offset after the state came back" },
    });
}

TEST_F (ViewRendering, AnyViewRendersAloneAtItsOwnOrigin)
{
    // A container placed at (100, 50) with a child in its lower right quarter.
    CViewContainer pane (CRect (100, 50, 140, 70));
    // The pane is in no frame, so rendering must work for an unattached view. Its corner (100, 50)
    // becomes pixel (0, 0), and the child at (120, 60) starts at (20, 10).
    pane.setBackgroundColor (blue);
    pane.addView (new ColourView (CRect (120, 60, 140, 70), green));

    auto image = pane.renderToImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 40);
    EXPECT_EQ (image->getHeight(), 20);
    expectPixels (*image, {
        { 0, 0, blue, "the container's corner at the origin" },
        { 19, 9, blue, "left of and above the child" },
        { 20, 10, green, "the child's corner" },
        { 39, 19, green, "the last pixel" },
    });

    // Scale 2 turns the 40 by 20 pane into 80 by 40, and the child's corner moves from (20, 10) to
    // (40, 20). The pixel just before it is still blue.
    auto doubled = pane.renderToImage (2.0);
    ASSERT_NE (doubled, nullptr);
    EXPECT_EQ (doubled->getWidth(), 80);
    expectPixels (*doubled, { { 39, 19, blue, "doubled, before the child" }, { 40, 20, green, "doubled child" } });

    // Sizes that make no usable image give a null pointer, so callers have to test the result: a
    // scale of 0, a view without width, and an image 20000 pixels wide.
    EXPECT_EQ (pane.renderToImage (0), nullptr);
    EXPECT_EQ (CView (CRect (5, 5, 5, 9)).renderToImage(), nullptr) << "no width";
    EXPECT_EQ (CDrawContext::createOffscreen (20000, 10), nullptr);
    // Column 40 is one past the last. Reading there gives transparent white, which differs from
    // the { 0, 0, 0, 0 } of an untouched pixel.
    EXPECT_EQ (image->getPixel (40, 0), CColor (255, 255, 255, 0)) << "outside the image";
    EXPECT_FALSE (image->savePng ("/nonexistent-folder/x.png"));
}
