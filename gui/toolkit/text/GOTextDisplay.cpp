/*
 * Draws a line of text in a box, shortens it when it is too wide, and builds push or toggle
 * buttons, captions and labels on the same drawing code. Text stored by setText reaches the screen
 * through draw, which first runs a pending resize, then picks a frame style and calls drawText,
 * where abbreviateToWidth decides what is shown. sizeToText without a context estimates the size
 * and leaves a request that the next draw repeats with real measurements. Drawing changes members
 * such as size, frameColor and transparent for a moment and puts them back, so an early return
 * between those steps would leave the control altered.
 */
#include "gui/toolkit/text/GOTextDisplay.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{
/** The text split into characters: a UTF-8 lead byte with its continuation bytes, or one byte. */
std::vector<std::string> splitCharacters(const char* text)
{
    std::vector<std::string> characters;
    for (const char* p = text; *p != 0;)
    {
        const char* end = p + 1;
        // Continuation bytes have the top bits 10, so C3 A9 becomes one character. The terminating
        // zero does not match the pattern, which stops the loop at the end of the text even when a
        // sequence is cut short.
        while ((static_cast<unsigned char>(*end) & 0xC0) == 0x80)
            ++end;
        characters.emplace_back(p, end);
        p = end;
    }
    return characters;
}

std::string joinCharacters(const std::vector<std::string>& characters)
{
    std::string out;
    for (const auto& c : characters)
        out += c;
    return out;
}

/** A closed outline of a rectangle with rounded corners, as points for a polygon. */
std::vector<CPoint> roundedOutline(const CRect& r, double radius)
{
    // Limited to half the shorter side so that opposite arcs cannot overlap: a 40 x 10 rectangle
    // with radius 8 gets 5.
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    const CPoint centres[] = {{r.right - rad, r.top + rad},
                              {r.right - rad, r.bottom - rad},
                              {r.left + rad, r.bottom - rad},
                              {r.left + rad, r.top + rad}};
    constexpr int kSteps = 6;
    std::vector<CPoint> points;
    for (int corner = 0; corner < 4; ++corner)
        for (int s = 0; s <= kSteps; ++s)
        {
            // Corner 0 runs from -90 to 0 degrees, corner 1 from 0 to 90 and so on. As y grows
            // downwards, the points go clockwise from the top edge, in the order of the centres
            // above; 4 corners of 7 points give 28.
            const double angle = (corner - 1 + double(s) / kSteps) * std::numbers::pi / 2;
            points.emplace_back(centres[corner].x + rad * std::cos(angle),
                                centres[corner].y + rad * std::sin(angle));
        }
    return points;
}
} // namespace

//==============================================================================
int measureTextWidth(const char* text, const CFontDesc& font, int size, CDrawContext* context, int* heightOut)
{
    if (heightOut != nullptr) *heightOut = size;
    if (text == nullptr) text = "";
    // Multiplies before dividing to keep integer precision: 5 characters at size 12 give 5 * 12 *
    // 8 / 10 = 48. Counting characters, not bytes, keeps accented text from being estimated too
    // wide.
    if (context == nullptr) return static_cast<int>(splitCharacters(text).size()) * size * 8 / 10;
    CFontDesc sized = font;
    sized.setSize(size);
    // The context keeps this font afterwards, so a caller that goes on drawing has to set its own
    // again, as drawText does.
    context->setFont(sized);
    // The context measures in content units, the same units as the views, so no scaling is needed.
    return static_cast<int>(context->getStringWidth(text));
}

std::optional<std::string> abbreviateToWidth(CDrawContext* context, const char* text, CCoord width)
{
    if (context == nullptr || text == nullptr) return std::nullopt;
    const auto characters = splitCharacters(text);
    const int length = static_cast<int>(characters.size());
    // Measures with whatever font the context holds, so the caller sets the font first.
    if (length < 10 || context->getStringWidth(text) <= width) return std::nullopt;
    // The shortened text is the first `kept` characters, "..", and the last four. Its width grows with
    // `kept`, so the longest one that fits is found by doubling, then halving: only texts about as long as
    // the box can show are measured, whatever the length of the whole text.
    auto candidate = [&](int kept) {
        std::vector<std::string> parts(characters.begin(), characters.begin() + kept);
        parts.emplace_back("..");
        parts.insert(parts.end(), characters.end() - 4, characters.end());
        return joinCharacters(parts);
    };
    auto fits = [&](int kept) { return context->getStringWidth(candidate(kept).c_str()) <= width; };
    constexpr int kFewest = 3;
    // With length - 7 characters kept, the candidate is one character shorter than the text. For
    // the minimum length of 10 this equals kFewest, so both searches are skipped and 3 characters
    // are kept.
    const int most = length - 7;
    // The smallest candidate is taken without being measured, so in a very narrow box the result
    // can still be wider than the width asked for.
    int good = kFewest;
    int bad = most + 1;
    // From here on, good is the largest count known to fit (or kFewest), and bad is one that does
    // not fit or lies past most. With 40 characters of which 12 can be kept, the steps try 4, 6
    // and 10, which fit, then 18, which does not; halving then tries 14, 12 and 13 and ends at 12.
    for (int step = 1; good + step < bad; step *= 2)
    {
        if (!fits(good + step))
        {
            bad = good + step;
            break;
        }
        good += step;
    }
    while (bad - good > 1)
    {
        const int middle = good + (bad - good) / 2;
        (fits(middle) ? good : bad) = middle;
    }
    return candidate(good);
}

void sizeToText(GOTextDisplay* display, CDrawContext* context, int maxWidth)
{
    if (display == nullptr) return;
    // Stored even when a context is at hand, but read again only by a draw that finds
    // resizePending set.
    display->resizeMaxWidth = maxWidth;
    if (context == nullptr) display->resizePending = 1;
    const CFontDesc& font = display->getFont();
    const int fontSize = static_cast<int>(font.getSize());
    int width = measureTextWidth(display->getTextPointer(), font, fontSize, context, nullptr);
    // Zero or a negative maxWidth means no limit. The limit applies to the text alone; the 6
    // pixels added next come on top, so a limit of 100 can give a view 106 wide.
    if (maxWidth > 0 && maxWidth < width) width = maxWidth;
    width += 6;
    CRect r = display->getViewSize();
    // The edge or centre that the text is aligned to stays where it was. A centred view from 10 to
    // 110 resized to 46 runs from 37 to 83.
    switch (display->getHoriAlign())
    {
    case kLeftText:
        r.right = r.left + width;
        break;
    case kCenterText:
    {
        const CCoord centre = (r.left + r.right) / 2;
        r.left = centre - width / 2.0;
        r.right = r.left + width;
        break;
    }
    case kRightText:
        r.left = r.right - width;
        break;
    }
    // The top stays fixed and the height follows the font: size 12 gives 16 pixels.
    r.bottom = r.top + fontSize + 4;
    display->setViewSize(r, true);
    // The mouse area is kept apart from the view size, so it has to be moved along with it or
    // clicks would still go by the old rectangle.
    display->setMouseableArea(r);
    display->setDirty();
}

//==============================================================================
GOTextDisplay::GOTextDisplay(int x, int y, int width, int height, CControlListener* listenerIn, int32_t tagIn,
                             int lineWidth, double radius)
    : CParamDisplay(CRect(std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                          std::max(y, y + height))),
      frameLineWidth(lineWidth), cornerRadius(radius)
{
    setListener(listenerIn);
    setTag(tagIn);
    setBackColor(kTransparentCColor);
    setFrameColor(kTransparentCColor);
    setContextualMenuKind(3);
}

GOTextDisplay::~GOTextDisplay() = default;

void GOTextDisplay::setText(const XjString& newText)
{
    text = newText;
    // Changes only the display's own copy. The view keeps its size; a caller that wants it to fit
    // the new text calls sizeToText.
    text.lineEndsToSpaces();
    setDirty();
}

void GOTextDisplay::setText(const char* newText)
{
    // Goes through the virtual XjString overload, so a subclass that overrides that one receives
    // both kinds of call.
    setText(XjString(newText));
}

void GOTextDisplay::getText(XjString& out) const
{
    out = text;
}

void GOTextDisplay::draw(CDrawContext* context)
{
    if (resizePending != 0)
    {
        // Cleared before the call; with a context sizeToText does not set it again, so the request
        // runs once. It has to come before anything below reads size.
        resizePending = 0;
        sizeToText(this, context, resizeMaxWidth);
    }

    // Ends up true when the background is transparent and no rounded corners are involved; a
    // square frame does not change it. It only decides the one-pixel lift of the text.
    bool plain = backColor == kTransparentCColor;
    bool drawsOwnFrame = false;
    bool drawsRoundFrame = false;
    const CColor savedFrame = frameColor;
    if (frameColor == kTransparentCColor)
        plain = plain && cornerRadius <= 0;
    else if (cornerRadius <= 0)
    {
        drawsOwnFrame = true;
        // Hidden from the base class while the text is drawn, because the square frame is stroked
        // further down with frameLineWidth; savedFrame brings the colour back there.
        frameColor = kTransparentCColor;
    }
    else
    {
        plain = false;
        drawsRoundFrame = true;
    }

    if (drawsRoundFrame)
    {
        // A filled frame with rounded corners, the background inside it.
        const auto outline = roundedOutline(size, cornerRadius);
        context->setFillColor(backColor);
        context->setFrameColor(frameColor);
        context->setLineWidth(1);
        context->drawPolygon(outline.data(), static_cast<int>(outline.size()),
                             backColor.alpha != 0 ? kDrawFilledAndStroked : kDrawStroked);
    }

    const CCoord lift = plain && CFrame::getMagnification() <= 1.0 ? 1 : 0;
    const CRect saved = size;
    // Only the text is drawn in the shifted rectangle; size is restored before the square frame is
    // drawn, so the frame does not move.
    size.offset(0, -lift);
    const bool wasTransparent = transparent;
    if (drawsRoundFrame) transparent = true; // the rounded shape is the background
    drawText(context, getTextPointer(), getBackground());
    transparent = wasTransparent;
    size = saved;

    if (drawsOwnFrame)
    {
        frameColor = savedFrame;
        const CCoord previousWidth = context->getLineWidth();
        const CColor previousColour = context->getFrameColor();
        context->setLineWidth(frameLineWidth);
        context->setFrameColor(frameColor);
        CRect r = size;
        // A stroke is centred on its path, so insetting by half its width keeps it inside the
        // view: a line width of 2 insets by 1. Over an opaque background the path stays on the
        // view's edge.
        if (backColor == kTransparentCColor) r.inset(frameLineWidth / 2.0, frameLineWidth / 2.0);
        const CPoint path[] = {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}};
        context->drawPolygon(path, 4, kDrawStroked);
        context->setLineWidth(previousWidth);
        context->setFrameColor(previousColour);
    }
    // Comes last, so it also clears the dirty mark that a resize at the start of this draw has
    // set.
    setDirty(false);
}

void GOTextDisplay::drawText(CDrawContext* context, const char* textIn, CBitmap* newBack)
{
    // Must come before abbreviateToWidth, which measures with the context's current font.
    context->setFont(font);
    // A blank text makes the base class paint the background alone; the real text then goes over
    // it with transparent set.
    CParamDisplay::drawText(context, " ", newBack);
    const char* shown = textIn != nullptr ? textIn : "";
    const bool wasTransparent = transparent;
    transparent = true; // the background is drawn once, above
    if (auto shortened = abbreviateToWidth(context, shown, size.width()))
        CParamDisplay::drawText(context, shortened->c_str(), nullptr);
    else
        CParamDisplay::drawText(context, shown, nullptr);
    transparent = wasTransparent;
}

CMouseEventResult GOTextDisplay::onMouseDown(CPoint&, const CButtonState&)
{
    setValue(0);
    notifyValueChanged();
    return kMouseEventHandled;
}

bool GOTextDisplay::onWheel(const CPoint&, float distance, const CButtonState& buttons)
{
    if (listener == nullptr) return false;
    // The direction travels in the wheel state; the context argument stays a drawing context.
    storeWheelEvent(distance, buttons);
    listener->valueChanged(nullptr, sharedWheelControl());
    return true;
}

//==============================================================================
GOTextDisplayOnOff::GOTextDisplayOnOff(int x, int y, int width, int height, CControlListener* listenerIn,
                                       int32_t tagIn, bool togglesIn, bool swapsFrameColourIn,
                                       bool usesColourSetsIn, const CColor& onTextIn, const CColor& offTextIn,
                                       const CColor& onFrameIn, const CColor& offFrameIn,
                                       const CColor& onBackIn, const CColor& offBackIn,
                                       bool thickFrameWhenOnIn, int lineWidth, double radius,
                                       bool showsHintOnPressIn)
    : GOTextDisplay(x, y, width, height, listenerIn, tagIn, lineWidth, radius),
      showsHintOnPress(showsHintOnPressIn), toggles(togglesIn), swapsFrameColour(swapsFrameColourIn),
      thickFrameWhenOn(thickFrameWhenOnIn), usesColourSets(usesColourSetsIn), onText(onTextIn),
      offText(offTextIn), onFrame(onFrameIn), offFrame(offFrameIn), onBack(onBackIn), offBack(offBackIn)
{
    setBackColor(kBlackCColor);
    setFontColor(CColor(94, 182, 255, 255));
    setFrameColor(CColor(24, 45, 255, 255));
    CView::setBackground(nullptr);
    // With colour sets this replaces the three colours above by the off colours. Without them,
    // those three remain as the look of the off state.
    setValue(0);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

GOTextDisplayOnOff::~GOTextDisplayOnOff() = default;

void GOTextDisplayOnOff::setValue(float v)
{
    // Read before value changes, since isOn looks at the stored value.
    const bool wasOn = isOn();
    const bool on = v > 0.01f;
    if (usesColourSets)
    {
        setBackColor(on ? onBack : offBack);
        setFontColor(on ? onText : offText);
        setFrameColor(on ? onFrame : offFrame);
    }
    else if (on != wasOn)
    {
        // Without colour sets, on and off differ by exchanging text and background colours. This
        // runs only when the state changes: going from 1 to 0.5 stays on, and a second exchange
        // would show the button as off.
        const CColor oldText = fontColor;
        setFontColor(backColor);
        setBackColor(oldText);
        // fontColor already holds the new text colour here, so the frame matches the text.
        if (swapsFrameColour) setFrameColor(fontColor);
    }
    // The listener is not told; the mouse handlers do that themselves when it is wanted.
    value = v;
    setDirty();
}

void GOTextDisplayOnOff::setColours(const CColor& onTextIn, const CColor& offTextIn, const CColor& onFrameIn,
                                    const CColor& offFrameIn, const CColor& onBackIn, const CColor& offBackIn)
{
    onText = onTextIn;
    offText = offTextIn;
    onFrame = onFrameIn;
    offFrame = offFrameIn;
    onBack = onBackIn;
    offBack = offBackIn;
    usesColourSets = true;
    // Works although the value is unchanged, because with colour sets on, setValue applies the
    // colours at every call.
    setValue(getValue());
}

void GOTextDisplayOnOff::applyDefaultColours()
{
    const CColor blue(94, 182, 255, 255);
    setColours(kBlackCColor, kWhiteCColor, blue, CColor(158, 160, 164, 255), blue, CColor(70, 73, 86, 255));
    setStyle(getStyle() | kNoFrame);
}

void GOTextDisplayOnOff::draw(CDrawContext* context)
{
    if (thickFrameWhenOn && isOn())
    {
        const CCoord previous = context->getLineWidth();
        const int savedLineWidth = frameLineWidth;
        // The base draw takes the width of its square frame from this member, so setting the
        // context alone would not be enough. A rounded frame sets a width of 1 itself and does not
        // become thicker.
        frameLineWidth = 3;
        context->setLineWidth(3);
        GOTextDisplay::draw(context);
        frameLineWidth = savedLineWidth;
        context->setLineWidth(previous);
    }
    else
        GOTextDisplay::draw(context);
}

CMouseEventResult GOTextDisplayOnOff::onMouseDown(CPoint&, const CButtonState& buttons)
{
    // Paired with endEdit in onMouseUp, so the press and release form one edit.
    beginEdit();
    // Set before the listener is notified, so that it can tell a press with Alt (non-zero) from a
    // plain one (0).
    lastPressModifiers = (buttons & kAlt) != 0 ? 64 : 0;
    if (toggles)
        setValue(getValue() <= 0.5f ? 1.0f : 0.0f);
    else
        setValue(1.0f);
    notifyValueChanged();
    if (showsHintOnPress) showValueHintOf(this, false, text.getLength() == 0);
    return kMouseEventHandled;
}

CMouseEventResult GOTextDisplayOnOff::onMouseUp(CPoint&, const CButtonState&)
{
    // A push button goes back to off without a notification, so its listener hears of the press
    // only. The mouse position is not checked: releasing outside the button does the same. A
    // toggle keeps the value the press gave it.
    if (!toggles) setValue(0.0f);
    endEdit();
    if (showsHintOnPress) hideValueHintOf(this);
    return kMouseEventHandled;
}

CMouseEventResult GOTextDisplayOnOff::onMouseMoved(CPoint&, const CButtonState&)
{
    // Claims the move without acting on it, so dragging does not change the value set by the
    // press.
    return kMouseEventHandled;
}

//==============================================================================
GOTextDisplay* makeNameCaption(int x, int y, int width, const char* text)
{
    // Amber names straight on the page, without a plate: they stand out from the grey page, from its light
    // controls and from its dark pictures alike (a dark plate merged with a dark picture beside it, and its
    // letters touched its edges). The text lies in the upper 14 of the 16 pixels the pages leave for a name, so
    // that its descenders keep clear of the control below.
    auto* caption = new GOTextDisplay(x, y, width, 14, nullptr, -1, 1, 0);
    // Transparent background and frame with radius 0 take the plain path in draw, which lifts the
    // text by one pixel at magnifications up to 1.
    caption->setBackColor(kTransparentCColor);
    caption->setFrameColor(kTransparentCColor);
    caption->setFontColor(CColor(236, 170, 36, 255));
    caption->setText(text);
    return caption;
}

GOSimpleTextLabel::GOSimpleTextLabel(int x, int y, const char* labelText, const CColor& textColour, int width,
                                     int height)
    : GOTextDisplay(x, y, 1, 1, nullptr, -1, 1, 0)
{
    setFont(CFontDesc("ArialMT", 12));
    // The 1 x 1 view given to the base is a placeholder until this is known. "Volume" gives 6 * 12
    // * 8 / 10 = 57. No resize is left pending, so the estimate stays; a text of 10 or more
    // characters that proves wider when drawn is abbreviated.
    if (width < 0) width = measureTextWidth(labelText, getFont(), 12, nullptr, nullptr);
    if (height < 0) height = 12 + 2;
    const CRect r(x, y, x + width, y + height);
    setViewSize(r, false);
    setMouseableArea(r);
    setTransparency(true);
    setHoriAlign(kLeftText);
    setText(labelText);
    setFontColor(textColour);
}

GOSimpleTextLabel::~GOSimpleTextLabel() = default;

void GOSimpleTextLabel::applyDefaultColours()
{
    setFontColor(kBlackCColor);
    setTransparency(true);
    setBackColor(kTransparentCColor);
}
