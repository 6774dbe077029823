/*
 * Checks the text side of the toolkit from the bottom up: font lookup and cache, shortening and
 * measuring of strings, then the displays, on/off buttons and labels built on them. Expected
 * widths come either from the estimate used without a drawing context or from an offscreen context
 * holding the same font, so the tests do not depend on the exact glyph widths of a machine.
 * Controls report to a recording listener or, where only the drawing matters, to none. Tests that
 * change the static magnification put it back to 1.0 at their end, since later tests would inherit
 * it.
 */
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ToolkitFonts.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace widgettest
{

namespace
{
/** An offscreen context with the standard 12-point font, for measuring. */
std::unique_ptr<CDrawContext> measuringContext()
{
    // The size does not matter, as nothing is drawn; the font must be set before a string is
    // measured.
    auto context = CDrawContext::createOffscreen(10, 10);
    context->setFont(CFontDesc("ArialMT", 12));
    return context;
}
} // namespace

TEST(ToolkitFonts, FaceIndexOfDescriptions)
{
    struct Case
    {
        const char* description;
        int face;
        int bold;
    };
    // Matching ignores case, and an unknown or empty description falls back to face 0. A separate
    // word "Bold" sets the flag, whereas "sansbold" in one word is a face of its own, 1, with the
    // flag clear.
    const Case cases[] = {
        {"Times Bold", 4, 1},     {"SANS", 0, 0},       {"Unheard Of Face", 0, 0}, {"courier new", 3, 0},
        {"Monaco", 2, 0},         {"Comic Neue", 9, 0}, {"serif", 4, 0},           {"sansbold", 1, 0},
        {"Sans Bold Bold", 0, 1}, {"mono", 3, 0},       {"Impact Bold", 5, 1},     {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, which is no valid answer, so a lookup that fails to write the flag is
        // noticed.
        int bold = -1;
        EXPECT_EQ(fontFaceIndex(c.description, &bold), c.face) << c.description;
        EXPECT_EQ(bold, c.bold) << c.description;
    }
    // Indices outside the table still give a usable name, at both ends.
    EXPECT_STREQ(fontFaceName(-3), "ArialMT");
    EXPECT_STREQ(fontFaceName(42), "Comic Sans MS");
}

TEST(ToolkitFonts, SizeCodesAndTheCache)
{
    const int points[] = {9, 10, 11, 12, 14, 18};
    for (int code = 0; code < 6; ++code)
    {
        EXPECT_EQ(fontPointSize(code), points[code]);
        EXPECT_EQ(fontSizeCode(points[code]), code);
    }
    // A code past the table gives 12 points, and 13 points, which has no code, gives 3, the code
    // for 12.
    EXPECT_EQ(fontPointSize(6), 12);
    EXPECT_EQ(fontSizeCode(13), 3);
    int code = -1;
    // With true the name decides, and an unknown one such as "Huge" gives code 3. With false the
    // name is ignored and the points count: 18 is code 5.
    EXPECT_EQ(fontSizeCodeFromName(true, "verysmall", 0, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fontSizeCodeFromName(true, "Huge", 0, nullptr), 3);
    EXPECT_EQ(fontSizeCodeFromName(false, "Big", 18, nullptr), 5);

    const CFontDesc* a = getFont(4, 2, true);
    // The size is read after the first request because the cache may already hold fonts from other
    // tests; only a repeated request must not make it grow.
    const int cached = fontCacheSize();
    EXPECT_EQ(getFont(4, 2, true), a);
    EXPECT_EQ(fontCacheSize(), cached);
    EXPECT_EQ(a->getName(), "Times New Roman");
    EXPECT_EQ(a->getSize(), 11);
    EXPECT_EQ(a->getStyle(), kBoldFace);
    // Weight is part of the cache key, so the plain font is another object. A description that
    // resolves to the same face, size and weight shares the entry.
    EXPECT_NE(getFont(4, 2, false), a);
    EXPECT_EQ(getFontByDescription("Times Bold", 2), a);
}

TEST(TextAbbreviation, KeepsShortTextsAndTheEndsOfLongOnes)
{
    auto context = measuringContext();
    // The shortest form has 3 leading characters, 2 dots and 4 trailing ones, 9 in total, so
    // shortening a text of 9 would gain nothing.
    EXPECT_FALSE(abbreviateToWidth(context.get(), "123456789", 1).has_value())
        << "9 characters are never shortened";
    EXPECT_FALSE(abbreviateToWidth(context.get(), "A long enough text", 1000).has_value());

    const char* text = "Abcdefghijklmnopqrstuvwxyz";
    // No text fits a width of 1, so this shows where removal stops even though the result is still
    // too wide.
    auto narrowest = abbreviateToWidth(context.get(), text, 1);
    ASSERT_TRUE(narrowest.has_value());
    EXPECT_EQ(*narrowest, "Abc..wxyz");

    // Measured from a form with an 8-character head, plus half a pixel against rounding, so a
    // result longer than the minimum is sure to exist.
    const CCoord width = context->getStringWidth("Abcdefgh..wxyz") + 0.5;
    auto fitted = abbreviateToWidth(context.get(), text, width);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_LE(context->getStringWidth(fitted->c_str()), width);
    EXPECT_EQ(fitted->substr(0, 3), "Abc");
    EXPECT_EQ(fitted->substr(fitted->size() - 6), "..wxyz");
    EXPECT_GT(fitted->size(), 9u) << "stops removing as soon as the text fits";
}

TEST(TextAbbreviation, AMegabyteTextKeepsTheLongestHeadThatFits)
{
    // A keyword or note may be very long: only texts about as wide as the box are measured.
    auto context = measuringContext();
    std::string text(1 << 20, 'x');
    // Replaces 8 characters with 8, so the length stays at 1048576 and the start can be recognised
    // in the result.
    text.replace(0, 8, "Keyword ");
    const CCoord width = 120;
    auto fitted = abbreviateToWidth(context.get(), text.c_str(), width);
    ASSERT_TRUE(fitted.has_value());
    ASSERT_EQ(fitted->substr(fitted->size() - 6), "..xxxx");
    EXPECT_EQ(fitted->substr(0, 8), "Keyword ");
    EXPECT_LE(context->getStringWidth(fitted->c_str()), width);
    // Takes off the 6 characters of "..xxxx", adds one more to the head and puts the ending back.
    // If that is too wide, the head found was the longest possible.
    const std::string longer = fitted->substr(0, fitted->size() - 6) + "x..xxxx";
    EXPECT_GT(context->getStringWidth(longer.c_str()), width) << "one more character would not fit";
}

TEST(TextAbbreviation, NeverSplitsAMultiByteCharacter)
{
    auto context = measuringContext();
    auto shortened =
        abbreviateToWidth(context.get(), "\xc3\xa9t\xc3\xa9 \xc3\xa0 la plage \xc3\xa9t\xc3\xa9", 1);
    ASSERT_TRUE(shortened.has_value());
    // The counts are in characters, not bytes: the head of 3 takes 5 bytes, and the tail of 4 is
    // the space and the last word.
    EXPECT_EQ(*shortened, "\xc3\xa9t\xc3\xa9.. \xc3\xa9t\xc3\xa9") << "whole characters are kept and removed";
}

TEST(TextMeasure, EstimateWithoutContextAndMeasureWithOne)
{
    int height = 0;
    // Without a context, each character counts as eight tenths of the font size, in whole numbers:
    // 5 * 12 * 8 / 10 = 48.
    EXPECT_EQ(measureTextWidth("abcde", CFontDesc("ArialMT", 12), 12, nullptr, &height), 5 * 12 * 8 / 10);
    EXPECT_EQ(height, 12);
    auto context = measuringContext();
    const int measured = measureTextWidth("abcde", CFontDesc("ArialMT", 12), 12, context.get(), nullptr);
    EXPECT_EQ(measured, int(context->getStringWidth("abcde")));
    EXPECT_GT(measured, 0);
}

TEST(GOTextDisplay, SetTextMakesLineBreaksSpacesAndNormalisesTheRectangle)
{
    // Negative sizes extend left and up from the given point: 50 - 30 = 20 and 40 - 20 = 20, with
    // the edges swapped so that left stays below right.
    GOTextDisplay display(50, 40, -30, -20, nullptr, 3, 1, 0);
    EXPECT_EQ(display.getViewSize(), CRect(20, 20, 50, 40));
    EXPECT_EQ(display.getContextualMenuKind(), 3);
    display.setText("two\nwords\r!");
    XjString text;
    display.getText(text);
    EXPECT_STREQ(text.getText(), "two words !");
}

TEST(GOTextDisplay, ClickReportsZeroAndWheelNeedsAListener)
{
    WidgetListener listener;
    GOTextDisplay display(0, 0, 100, 20, &listener, 5, 1, 0);
    // Set to 0.7 so that the reported 0 can only come from the press itself.
    display.setValue(0.7f);
    CPoint p(10, 10);
    EXPECT_EQ(display.onMouseDown(p, kLButton), kMouseEventHandled);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(listener.values[0], 0.0f);

    EXPECT_TRUE(display.onWheel(p, 1.0f, kShift));
    EXPECT_EQ(listener.controls.back(), sharedWheelControl());
    EXPECT_EQ(getWheelDirection(), 1);
    EXPECT_EQ(getWheelButtons(), kShift);
    display.onWheel(p, -1.0f, 0);
    // The direction is 1 or 0, never a signed distance: a turn of -1 is stored as 0.
    EXPECT_EQ(getWheelDirection(), 0);

    GOTextDisplay alone(0, 0, 100, 20, nullptr, 5, 1, 0);
    // Leaves a known state behind. The display below must return false without overwriting it, so
    // that the turn can go to another view.
    storeWheelEvent(1.0f, kAlt);
    EXPECT_FALSE(alone.onWheel(p, -1.0f, 0));
    EXPECT_EQ(getWheelButtons(), kAlt) << "a display without listener changes nothing";
}

TEST(GOTextDisplay, SquareFrameIsDrawnByTheDisplayAndRoundFrameByTheBase)
{
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        // The last two arguments are the frame width and the corner radius. With radius 0 the
        // display draws the 3-pixel frame itself.
        GOTextDisplay square(10, 10, 60, 30, nullptr, -1, 3, 0);
        square.setFrameColor(CColor(255, 0, 0));
        auto image = renderInPlace(square, scale);
        savePicture(*image, "text-display-square-frame-" + std::to_string(int(scale * 10)));
        // A 3-pixel frame inside the rectangle on a transparent background.
        EXPECT_TRUE(near(pixelAt(*image, 11.5, 25, scale), CColor(255, 0, 0)))
            << describe(pixelAt(*image, 11.5, 25, scale));
        EXPECT_TRUE(near(pixelAt(*image, 40, 11.5, scale), CColor(255, 0, 0)));
        EXPECT_EQ(pixelAt(*image, 40, 25, scale).alpha, 0) << "inside stays transparent";
        EXPECT_EQ(square.getFrameColor(), CColor(255, 0, 0)) << "the frame colour is restored after drawing";

        GOTextDisplay round(10, 10, 60, 30, nullptr, -1, 3, 8);
        round.setFrameColor(CColor(255, 0, 0));
        round.setBackColor(CColor(0, 0, 255));
        auto roundImage = renderInPlace(round, scale);
        savePicture(*roundImage, "text-display-round-frame-" + std::to_string(int(scale * 10)));
        EXPECT_EQ(pixelAt(*roundImage, 10.5, 10.5, scale).alpha, 0) << "the corner is cut";
        EXPECT_TRUE(near(pixelAt(*roundImage, 40, 25, scale), CColor(0, 0, 255))) << "filled inside";
        EXPECT_FALSE(near(pixelAt(*roundImage, 11.5, 25, scale), CColor(255, 0, 0)))
            << "no 3-pixel square frame: the base draws a 1-pixel rounded one";
    }
    CFrame::setMagnification(1.0);
}

TEST(GOTextDisplay, SizeToTextMeasuresAtTheNextDrawWithoutContext)
{
    GOTextDisplay display(100, 10, 40, 10, nullptr, -1, 1, 0);
    display.setHoriAlign(kRightText);
    display.setText("a wider text");
    // No context is given, so the width is estimated, int(12 * 12 * 8 / 10) + 6 = 121, and a flag
    // asks the next draw to measure properly. The limit of 0 means no limit.
    sizeToText(&display, nullptr, 0);
    EXPECT_EQ(display.resizePending, 1);
    EXPECT_EQ(display.getViewSize().right, 140) << "right alignment keeps the right edge";
    EXPECT_EQ(display.getViewSize().width(), 12 * 12 * 8 / 10 + 6);
    EXPECT_EQ(display.getViewSize().height(), 12 + 4);

    auto image = CDrawContext::createOffscreen(200, 40);
    // Drawing brings a context, so the pending size is replaced by the measured one and the flag
    // is cleared.
    display.draw(image.get());
    EXPECT_EQ(display.resizePending, 0);
    // The same font must be in the context before comparing, or the expected width would belong to
    // another font.
    image->setFont(display.getFont());
    EXPECT_EQ(display.getViewSize().width(), int(image->getStringWidth("a wider text")) + 6);

    sizeToText(&display, image.get(), 20);
    // The limit applies to the text alone; the margin of 6 is added after it, 20 + 6 = 26.
    EXPECT_EQ(display.getViewSize().width(), 26) << "the maximum width limits";
}

TEST(GOTextDisplayOnOff, ToggleMomentaryAndColourSets)
{
    WidgetListener listener;
    const CColor onText(1, 2, 3), offText(4, 5, 6), onFrame(7, 8, 9), offFrame(10, 11, 12),
        onBack(13, 14, 15), offBack(16, 17, 18);
    GOTextDisplayOnOff toggle(0, 0, 80, 20, &listener, 9, true, false, true, onText, offText, onFrame,
                              offFrame, onBack, offBack, false, 1, 0, true);
    EXPECT_TRUE(toggle.hasAttribute(kAttrSwitchLike));
    EXPECT_EQ(toggle.getBackColor(), offBack) << "value 0 applied at construction";
    struct Case
    {
        float before;
        float after;
    };
    // A press compares the value with one half: 0.5 still counts as off and goes to 1, while 0.51
    // counts as on and goes to 0.
    for (const Case& c : {Case{0.5f, 1.0f}, Case{0.51f, 0.0f}, Case{0.0f, 1.0f}})
    {
        toggle.setValue(c.before);
        CPoint p(5, 5);
        toggle.onMouseDown(p, kLButton | kAlt);
        EXPECT_EQ(toggle.getValue(), c.after) << c.before;
        EXPECT_EQ(listener.values.back(), c.after);
        // Alt held at the press is kept as 64; a press without modifiers leaves 0, as the
        // momentary button shows below.
        EXPECT_EQ(toggle.lastPressModifiers, 64);
        toggle.onMouseUp(p, kLButton);
        EXPECT_EQ(toggle.getValue(), c.after) << "a toggle keeps its value at the release";
    }
    // The last case ended at 1, so the three on colours must be in place.
    EXPECT_EQ(toggle.getBackColor(), onBack);
    EXPECT_EQ(toggle.getFontColor(), onText);
    EXPECT_EQ(toggle.getFrameColor(), onFrame);
    EXPECT_EQ(listener.hints.front(), "show+name") << "an empty text asks for the name";
    EXPECT_EQ(listener.hints.back(), "hide");
    // One begin and one end for each of the three presses, so gestures stay paired.
    EXPECT_EQ(listener.gestures, "bebebe");

    WidgetListener momentaryListener;
    GOTextDisplayOnOff momentary(0, 0, 80, 20, &momentaryListener, 9, false, false, false, onText, offText,
                                 onFrame, offFrame, onBack, offBack, false, 1, 0, false);
    momentary.setText("Go");
    // Read before the press, since the press exchanges the two colours and the release must bring
    // the text colour back.
    const CColor text = momentary.getFontColor(), back = momentary.getBackColor();
    CPoint p(5, 5);
    momentary.onMouseDown(p, kLButton);
    EXPECT_EQ(momentaryListener.values, std::vector<float>{1.0f});
    EXPECT_EQ(momentary.getFontColor(), back) << "without colour sets on swaps text and background";
    EXPECT_EQ(momentary.getBackColor(), text);
    EXPECT_EQ(momentary.lastPressModifiers, 0);
    momentary.onMouseUp(p, kLButton);
    EXPECT_EQ(momentary.getValue(), 0.0f);
    EXPECT_EQ(momentaryListener.values.size(), 1u) << "the release returns to 0 silently";
    EXPECT_EQ(momentary.getFontColor(), text);
    EXPECT_TRUE(momentaryListener.hints.empty());
}

TEST(GOTextDisplayOnOff, DefaultColoursDrawnOnAndOff)
{
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        GOTextDisplayOnOff button(0, 0, 60, 20, nullptr, 1, true, false, false, {}, {}, {}, {}, {}, {}, true,
                                  1, 0, false);
        // The colours passed to the constructor are empty here; this call supplies the ones the
        // pixels are compared with.
        button.applyDefaultColours();
        button.setText("Off");
        auto off = renderInPlace(button, scale);
        // The point (3, 3) is near the corner, clear of the text, so it shows the background.
        EXPECT_TRUE(near(pixelAt(*off, 3, 3, scale), CColor(70, 73, 86)));
        button.setValue(1);
        button.setText("On");
        auto on = renderInPlace(button, scale);
        EXPECT_TRUE(near(pixelAt(*on, 3, 3, scale), CColor(94, 182, 255)))
            << describe(pixelAt(*on, 3, 3, scale));
        // Text is antialiased, so the count accepts near matches and asks only for a handful of
        // pixels.
        EXPECT_GT(countPixels(*on, CRect(0, 0, 60, 20), kBlackCColor, scale, 60), 5) << "black text on blue";
        savePicture(*off, "text-onoff-off-" + std::to_string(int(scale * 10)));
        savePicture(*on, "text-onoff-on-" + std::to_string(int(scale * 10)));
    }
    CFrame::setMagnification(1.0);
}

TEST(GOSimpleTextLabel, MeasuresItselfAndDrawsItsText)
{
    GOSimpleTextLabel label(5, 6, "Label", CColor(255, 255, 0), -1, -1);
    // No context is at hand at construction, so the width is the estimate: 5 * 12 * 8 / 10 = 48.
    EXPECT_EQ(label.getViewSize(), CRect(5, 6, 5 + 5 * 12 * 8 / 10, 6 + 14));
    EXPECT_EQ(label.getTag(), -1);
    EXPECT_TRUE(label.getTransparency());
    EXPECT_EQ(label.getHoriAlign(), kLeftText);
    auto image = renderInPlace(label);
    EXPECT_GT(countPixels(*image, label.getViewSize(), CColor(255, 255, 0), 1.0, 60), 5);
    label.applyDefaultColours();
    EXPECT_EQ(label.getFontColor(), kBlackCColor);
}
} // namespace widgettest
