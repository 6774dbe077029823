/*
 * Runs a modal question and returns the index of the button that answers it. run builds the box on
 * the stack and hands it to ModalLoopWindow as content; mouse, key and cancel callbacks set
 * answer, and isFinished becomes true as soon as it is 0 or more. The text is wrapped once, in the
 * constructor, and the number of lines then fixes the height, from which the buttons are placed
 * for both drawing and hit testing.
 */
#include "platform/gui/CMessageBox.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

#include <algorithm>

namespace
{
constexpr CColor kMessageBack{236, 236, 236, 255};
constexpr CColor kMessageInk{0, 0, 0, 255};
constexpr CColor kMessageButtonBack{250, 250, 250, 255};
constexpr CColor kMessageButtonEdge{110, 110, 110, 255};
constexpr CColor kMessageFocusEdge{51, 120, 215, 255};
constexpr CCoord kMessageMargin = 16;
constexpr CCoord kMessageLineHeight = 16;
const CFontDesc kMessageTitleFont{"ArialMT", 13, kBoldFace};
const CFontDesc kMessageTextFont{"ArialMT", 12};
} // namespace

CMessageBox::CMessageBox (std::string t, std::string x, std::vector<std::string> b, int cancel)
    : title (std::move (t)), text (std::move (x)), buttons (std::move (b)), cancelIndex (cancel)
{
    // At least one button is needed: the clamp below, the starting focus of 0 and the remainder by
    // the button count in the Tab handling rely on it.
    if (buttons.empty())
        buttons.push_back ("OK");
    // With three buttons, 5 becomes 2 and -1 becomes 0. A negative index would leave the box
    // unfinished after a cancel.
    cancelIndex = std::clamp (cancelIndex, 0, (int) buttons.size() - 1);
    layoutText();
}

int CMessageBox::run (CFrame* owner, const char* title, const char* text, const std::vector<std::string>& buttons,
                      int cancelIndex)
{
    CMessageBox box (title != nullptr ? title : "", text != nullptr ? text : "", buttons, cancelIndex);
    if (! ModalLoopWindow::run (box, ModalLoopWindow::Kind::dialog, owner, CPoint(), box.getTitle().c_str()))
        return -1;
    return box.getAnswer();
}

void CMessageBox::layoutText()
{
    // Lines break at newlines and wrap at blanks to the box's width.
    lines.clear();
    // Without a measuring context no lines are made, and the box shows its title and buttons only.
    auto measuring = CDrawContext::createOffscreen (1, 1);
    if (measuring == nullptr)
        return;
    measuring->setFont (kMessageTextFont);
    const CCoord width = kWidth - 2 * kMessageMargin;
    size_t start = 0;
    // The comparison includes the end position, so empty text still gives one blank line and a
    // final newline adds one.
    while (start <= text.size())
    {
        size_t end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string paragraph = text.substr (start, end - start);
        std::string line;
        size_t word = 0;
        while (word <= paragraph.size())
        {
            size_t gap = paragraph.find (' ', word);
            if (gap == std::string::npos)
                gap = paragraph.size();
            const std::string next = paragraph.substr (word, gap - word);
            const std::string longer = line.empty() ? next : line + " " + next;
            // A word wider than the box is not split: it gets a line of its own and runs over the
            // width.
            if (! line.empty() && measuring->getStringWidth (longer.c_str()) > width)
            {
                lines.push_back (line);
                line = next;
            }
            else
                line = longer;
            word = gap + 1;
        }
        lines.push_back (line);
        start = end + 1;
    }
}

CPoint CMessageBox::getContentSize() const
{
    // Room for one line is kept even without text; one line makes the height 16 + 22 + 16 + 16 +
    // 26 + 16 = 112.
    const CCoord textHeight = std::max<CCoord> (1, (CCoord) lines.size()) * kMessageLineHeight;
    return {kWidth, kMessageMargin + 22 + textHeight + kMessageMargin + kButtonHeight + kMessageMargin};
}

// Two buttons start at 420 - 16 - 2 * 92 + 8 = 228 and at 320; the second ends at 404, exactly one
// margin from the edge.
CRect CMessageBox::getButtonRect (int index) const
{
    const CPoint size = getContentSize();
    const int count = (int) buttons.size();
    // Right-aligned in the order given.
    const CCoord left = size.x - kMessageMargin - (count - index) * (kButtonWidth + 8) + 8;
    const CCoord top = size.y - kMessageMargin - kButtonHeight;
    return {left, top, left + kButtonWidth, top + kButtonHeight};
}

void CMessageBox::drawContent (CDrawContext& context)
{
    const CPoint size = getContentSize();
    context.setFillColor (kMessageBack);
    context.drawRect (CRect (0, 0, size.x, size.y), kDrawFilled);
    context.setFontColor (kMessageInk);
    context.setFont (kMessageTitleFont);
    context.drawString (title.c_str(), CRect (kMessageMargin, kMessageMargin, size.x - kMessageMargin, kMessageMargin + 18), kLeftText);
    context.setFont (kMessageTextFont);
    CCoord y = kMessageMargin + 22;
    for (const std::string& line : lines)
    {
        context.drawString (line.c_str(), CRect (kMessageMargin, y, size.x - kMessageMargin, y + kMessageLineHeight), kLeftText);
        y += kMessageLineHeight;
    }
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        const CRect button = getButtonRect (i);
        context.setFillColor (kMessageButtonBack);
        context.drawRect (button, kDrawFilled);
        context.setFrameColor (i == focus ? kMessageFocusEdge : kMessageButtonEdge);
        context.setLineWidth (i == focus ? 2 : 1);
        context.drawRect (button, kDrawStroked);
        context.setFontColor (kMessageInk);
        context.drawString (buttons[(size_t) i].c_str(), button, kCenterText);
    }
    dirty = false;
}

void CMessageBox::contentMouseDown (const CPoint& where, CButtonState buttonState)
{
    // Forgets an earlier press first, so a press beside the buttons or with another mouse button
    // cannot lead to an answer.
    pressed = -1;
    if ((buttonState & kLButton) == 0)
        return;
    for (int i = 0; i < (int) buttons.size(); ++i)
        if (getButtonRect (i).pointInside (where))
            pressed = i;
}

void CMessageBox::contentMouseUp (const CPoint& where, CButtonState)
{
    // Press and release must hit the same button; dragging off it before the release abandons the
    // press.
    if (pressed >= 0 && getButtonRect (pressed).pointInside (where))
        answer = pressed;
    pressed = -1;
}

void CMessageBox::contentKeyDown (const VstKeyCode& key)
{
    const int count = (int) buttons.size();
    switch (key.virt)
    {
        case VKEY_RETURN:
        case VKEY_ENTER:
        case VKEY_SPACE: answer = focus; break;
        case VKEY_ESCAPE: answer = cancelIndex; break;
        case VKEY_TAB:
            // Tab wraps round while the arrow keys stop at the ends. Adding count first avoids a
            // negative remainder: from 0 of 3, Shift+Tab gives (0 + 2) % 3 = 2.
            focus = (key.modifier & MODIFIER_SHIFT) != 0 ? (focus + count - 1) % count : (focus + 1) % count;
            dirty = true;
            break;
        case VKEY_RIGHT: focus = std::min (focus + 1, count - 1); dirty = true; break;
        case VKEY_LEFT: focus = std::max (focus - 1, 0); dirty = true; break;
        default: break;
    }
}
