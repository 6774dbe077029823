/*
 * A text field that listens to itself, so it can pass one result per opening to its owner and then
 * clear the frame's focus. openAt positions and fills the field and may give it the focus;
 * takeFocus switches to opaque editing colours, valueChanged reports, and looseFocus restores the
 * look. Both openAt and takeFocus do nothing until the edit is attached to a frame.
 */
#include "gui/toolkit/text/GOTextEdit.h"

#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstring>

GOTextEdit::GOTextEdit(const CRect& rect, CControlListener* ownerIn, int32_t tag, const char* text, CBitmap* background,
                       int32_t style, int32_t lines, const char* placeholderText)
    : CTextEdit(rect, nullptr, tag, text, background, style), owner(ownerIn), lineCount(lines)
{
    setListener(this);
    setHoriAlign(kCenterText);
    setFontColor(CColor(0, 0, 0, 255));
    setFont(CFontDesc("ArialMT", 14));
    setTransparency(true);
    setBackColor(kTransparentCColor);
    setFrameColor(kTransparentCColor);
    if (placeholderText != nullptr && placeholderText[0] != 0)
    {
        placeholder = placeholderText;
        // The placeholder is real field text, so getText returns it until a click clears it.
        setText(placeholderText);
    }
}

GOTextEdit::~GOTextEdit() = default;

CMouseEventResult GOTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // The text is read the way the field hands it out: at most 511 bytes.
    if (placeholder.getLength() > 0 && std::strncmp(CTextEdit::getText(), placeholder.getText(), 511) == 0)
        setText("");
    return CTextEdit::onMouseDown(where, buttons);
}

void GOTextEdit::takeFocus()
{
    if (!isAttached() || getFrame() == nullptr) return;
    setVisible(false);
    if (focusListener != nullptr) focusListener->textEditFocusChanged(this, 0);
    // Rearmed here as well, so that an opening by click, without openAt, can also be reported.
    reported = false;
    opened = true;
    // Must be read before the next line overwrites it; looseFocus puts it back.
    savedBackColour = getBackColor();
    setBackColor(getFontColor() == kWhiteCColor ? CColor(0, 0, 0, 255) : CColor(255, 255, 255, 255));
    setTransparency(false);
    CTextEdit::takeFocus();
}

void GOTextEdit::looseFocus()
{
    // Colours are put back only when takeFocus changed them.
    if (opened)
    {
        opened = false;
        setVisible(true);
        setBackColor(savedBackColour);
        setTransparency(true);
    }
    CTextEdit::looseFocus();
    if (focusListener != nullptr) focusListener->textEditFocusChanged(this, 1);
}

void GOTextEdit::valueChanged(CDrawContext* context, CControl* control)
{
    if (!reported)
    {
        // Set before the call, so a second report arriving while the owner reacts is not passed
        // on.
        reported = true;
        if (owner != nullptr) owner->valueChanged(context, control);
    }
    if (CFrame* frame = getFrame()) frame->setFocusView(nullptr);
}

void GOTextEdit::applyDefaultColours()
{
    setBackColor(CColor(214, 214, 221, 255));
    setFontColor(CColor(0, 0, 0, 255));
    setTransparency(true);
    setFrameColor(CColor(255, 255, 255, 255));
    setStyle(getStyle() | kNoFrame);
}

void GOTextEdit::getText(XjString& out) const
{
    out = CTextEdit::getText();
}

std::string GOTextEdit::toCrLfBreaks(const std::string& text)
{
    // "a\r\nb" and "a\n\rb" both give one break, since the differing second character is skipped;
    // "a\n\nb" gives two.
    std::string out;
    const size_t n = text.size();
    size_t i = 0;
    for (; i + 1 < n; ++i)
    {
        const char c = text[i];
        if (c != '\r' && c != '\n')
        {
            out += c;
            continue;
        }
        out += "\r\n";
        const char next = text[i + 1];
        if ((next == '\r' || next == '\n') && next != c) ++i; // a pair in either order is one break
    }
    if (i < n) out += text[i];
    return out;
}

void GOTextEdit::openAt(CCoord x, CCoord y, CCoord width, int32_t userValueIn, const char* text, int32_t lines,
                        bool takeFocusNow)
{
    if (getFrame() == nullptr || !isAttached()) return;
    setVisible(true);
    setMouseEnabled(true);
    lineCount = lines;
    // One line in a 12 point font is 1 * 18 + 2 = 20 high, three lines are 56.
    const CRect rect(x, y, x + width, y + lines * std::max<CCoord>(getFont().getSize(), 18) + 2);
    std::string value = text != nullptr ? text : "";
    setMultiLine(lines >= 2);
    if (lines >= 2) value = toCrLfBreaks(value);
    setViewSize(rect);
    setMouseableArea(rect);
    reported = false;
    setText(value.empty() ? kNewTextPrompt : value.c_str());
    setDirty();
    if (takeFocusNow)
    {
        beginEdit();
        if (CFrame* frame = getFrame()) frame->setFocusView(this);
    }
    // Stored last: a listener called while the focus moves in still reads the previous value.
    userValue = userValueIn;
}

void GOTextEdit::openOverControl(GOTextEdit* edit, CControl* control, int32_t userValue, const char* text,
                                 int32_t lines, CCoord width, bool takeFocus)
{
    // A control 100 wide gives an editor 105 wide for width 0, and one 60 wide for width 60.
    if (edit == nullptr || control == nullptr) return;
    const CRect& r = control->getViewSize();
    edit->openAt(r.left, r.top, width < 1 ? r.width() + 5 : width, userValue, text, lines, takeFocus);
}
