/*
 * Builds a compound control from a text button and, when the text leaves room, two open
 * three-point lines that bracket it. The constructor does all the work: it configures the button
 * and makes it the main item, then measures it, puts compound and button on one shared rectangle
 * and adds the lines. The layout therefore follows the text and font given at construction.
 */
#include "gui/toolkit/text/GOTextDisplayOnOffWithBracketLines.h"

#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <algorithm>

namespace
{
// The text is measured up to this width; the lines stop this far short of it.
constexpr int kBracketTextMaxWidth = 400;
constexpr int kBracketTextClearance = 5;
// The lines' own views are large enough for any bracket; only their outline is drawn.
constexpr int kBracketViewWidth = 900;
constexpr int kBracketViewHeight = 600;
} // namespace

GOTextDisplayOnOffWithBracketLines::GOTextDisplayOnOffWithBracketLines (
    int x, int y, int width, int height, CControlListener* listenerIn, int32_t tagIn, bool toggles,
    bool swapsFrameColour, bool usesColourSets, const CColor& onText, const CColor& offText, const CColor& onFrame,
    const CColor& offFrame, const CColor& onBack, const CColor& offBack, bool thickFrameWhenOn, int frameLineWidth,
    const CColor& bracketColour, const CFontDesc& font, const char* text)
    : CompoundControl (CRect (x, y, x + width, y + height), listenerIn, tagIn)
{
    display = new GOTextDisplayOnOff (x, y, width, height, listenerIn, tagIn, toggles, swapsFrameColour,
                                      usesColourSets, onText, offText, onFrame, offFrame, onBack, offBack,
                                      thickFrameWhenOn, frameLineWidth, 0, false);
    display->setText (text);
    display->setFontColor (offText);
    display->setFrameColor (offFrame);
    display->setBackColor (offBack);
    display->setTransparency (true);
    display->setHoriAlign (kCenterText);
    display->setFont (font);
    display->setContextualMenuKind (0);
    addItem (display);
    setMainItem (display);
    // Has to follow setText and setFont, because the layout is derived from the measured size of
    // the display.
    buildBracketLines (bracketColour, width, x, y);
    setAttribute (kAttrSwitchLike, 0, nullptr);
}

GOPolygonWithText* GOTextDisplayOnOffWithBracketLines::getBracketLine (int i) const
{
    return i == 0 || i == 1 ? lines[i] : nullptr;
}

void GOTextDisplayOnOffWithBracketLines::buildBracketLines (const CColor& colour, int width, int x, int y)
{
    // Estimated now; the display measures itself again at its first draw.
    sizeToText (display, nullptr, kBracketTextMaxWidth);

    const int textWidth = (int) display->getWidth();
    const int half = textWidth / 2;
    const bool roomForLines = textWidth + 10 < width;
    // With width 200, x 10 and a text 80 wide, span is 200 and left is 10. A text 195 wide fails
    // the test above (205 < 200), so span becomes 199 and left 11, still centred on 110.
    const int span = roomForLines ? width : std::max (textWidth, width) + 4;
    const int left = (width + 2 * x) / 2 - span / 2;
    const int displayHeight = (int) display->getHeight();
    const CRect r (left, (int) size.top, left + span, (int) size.top + displayHeight);
    CControl::setViewSize (r, false);
    setMouseableArea (r);
    display->setViewSize (r, false);
    display->setMouseableArea (r);
    if (! roomForLines)
        return;

    const int right = left + span - 1;
    // Continuing with left 10, span 200 and half 40: right is 209 and centre 109, so the left line
    // stops at 64 and the right one starts at 154.
    const int centre = (left + right) / 2;
    const float bottom = (float) (y + displayHeight);
    const float middle = (float) (y + displayHeight / 2);
    const float points[2][3][2] = {
        { { (float) left, bottom }, { (float) left, middle }, { (float) (centre - half - kBracketTextClearance), middle } },
        { { (float) (centre + half + kBracketTextClearance), middle }, { (float) right, middle }, { (float) right, bottom } },
    };
    for (int i = 0; i < 2; ++i)
    {
        auto* line = new GOPolygonWithText (x, y, kBracketViewWidth, kBracketViewHeight, 1.0f, nullptr, nullptr);
        // The line's view is far larger than the button and would otherwise take clicks meant for
        // it or its neighbours.
        line->setMouseEnabled (false);
        line->setFrameColor (colour);
        line->fillColour = kTransparentCColor;
        // Left open, so that no edge joins the third point back to the first.
        line->closed = 0;
        for (const auto& p : points[i])
            line->outline.addPoint (p[0], p[1]);
        lines[i] = line;
        addItem (line);
    }
}
