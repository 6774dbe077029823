/*
 * Draws the buffer of an open edit and turns mouse positions into cursor positions in it. The
 * field holds no text of its own: it reads the buffer through its edit pointer, which is null
 * after detach, so drawing and clicks test it first. Drawing and hit testing share the helpers
 * that split lines and measure widths, which keeps a click in step with what is on screen. The
 * horizontal scroll is set while drawing and read by later clicks, and a press inside the field
 * lets the following moves extend the selection.
 */
#include "platform/gui/CTextEditField.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEdit.h"

#include <algorithm>
#include <cmath>
#include <vector>

const CColor CTextEditField::kSelectionColour { 64, 100, 193, 255 };

namespace
{
// A half-open range of byte offsets into the text, without the line break; start equals end for an
// empty line.
struct FieldLine
{
    size_t start;
    size_t end;
};

/** The lines of text (split at LF, a CR before it excluded). */
std::vector<FieldLine> fieldLines (const std::string& text)
{
    // Never returned empty: an empty text gives the one line {0, 0}, and positionAt relies on
    // having a line to index.
    std::vector<FieldLine> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t lf = text.find ('\n', start);
        if (lf == std::string::npos)
        {
            lines.push_back ({ start, text.size() });
            return lines;
        }
        // For "ab\r\ncd" the LF is at 3 and a CR at 2, so the first line is {0, 2} and the next
        // {4, 6}. The lf > start test keeps an LF at offset 0 from looking at a byte before the
        // text.
        lines.push_back ({ start, lf > start && text[lf - 1] == '\r' ? lf - 1 : lf });
        start = lf + 1;
    }
}

/** The width of text[from, to) as drawn. */
CCoord fieldTextWidth (CDrawContext& context, const std::string& text, size_t from, size_t to)
{
    if (to <= from)
        return 0;
    // Offsets count the raw bytes, while the width is that of the converted text, which is also
    // what draw puts on screen.
    return context.getStringWidth (TextEditBuffer::displayable (text.substr (from, to - from)).c_str());
}

/** A small context for measuring text outside drawing. */
std::unique_ptr<CDrawContext> measuringContext (const CFontDesc& font)
{
    auto context = CDrawContext::createOffscreen (1, 1);
    if (context != nullptr)
        context->setFont (font);
    return context;
}
} // namespace

CTextEditField::CTextEditField (CTextEdit& e, const CRect& r) : CView (r), edit (&e)
{
    setDirty();
}

CTextEditField::~CTextEditField()
{
    if (edit != nullptr)
        edit->fieldGone (this);
}

CCoord CTextEditField::lineHeight() const
{
    // Uses edit untested, so callers check it first. A font size of 12 gives 16; the minimum of 1
    // keeps the division in positionAt away from zero.
    return std::max<CCoord> (edit->getFont().getSize() + 4, 1);
}

bool CTextEditField::hitTest (const CPoint&, const CButtonState&)
{
    return true;
}

void CTextEditField::draw (CDrawContext* context)
{
    if (edit == nullptr)
        return;
    const TextEditBuffer& buffer = edit->buffer;
    const std::string& text = buffer.getText();
    context->setFillColor (edit->getBackColor());
    context->drawRect (size, kDrawFilled);
    context->setFont (edit->getFont());
    context->saveState();
    context->setClipRect (size);

    const std::vector<FieldLine> lines = fieldLines (text);
    const CCoord height = edit->isMultiLine() ? lineHeight() : size.height();
    const CCoord left = size.left + kTextInset;

    // A single line scrolls so that the cursor stays in view.
    if (! edit->isMultiLine())
    {
        const CCoord cursorX = fieldTextWidth (*context, text, 0, buffer.getCursor());
        // A field 100 wide leaves room for 94. With the cursor at 120 and no scroll, scroll
        // becomes 26; if the cursor then goes back to 10, scroll drops to 10.
        const CCoord room = size.width() - 2 * kTextInset;
        if (cursorX - scroll > room)
            scroll = cursorX - room;
        if (cursorX < scroll)
            scroll = cursorX;
    }

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const FieldLine& line = lines[i];
        const CRect lineRect (left - scroll, size.top + (CCoord) i * (edit->isMultiLine() ? height : 0),
                              size.right + 10000, size.top + (CCoord) (i + 1) * height);
        const CRect row = edit->isMultiLine() ? lineRect : CRect (lineRect.left, size.top, lineRect.right, size.bottom);
        // Cuts the selection down to this line. Selecting 1 to 5 in "ab\r\ncd" gives 1 to 2 on the
        // first line and 4 to 5 on the second; a line outside the selection gets an empty range
        // and no highlight.
        const size_t selStart = std::clamp (buffer.selectionStart(), line.start, line.end);
        const size_t selEnd = std::clamp (buffer.selectionEnd(), line.start, line.end);
        if (selEnd > selStart)
        {
            const CCoord x0 = row.left + fieldTextWidth (*context, text, line.start, selStart);
            const CCoord x1 = row.left + fieldTextWidth (*context, text, line.start, selEnd);
            context->setFillColor (kSelectionColour);
            context->drawRect (CRect (x0, row.top + 1, x1, row.bottom - 1), kDrawFilled);
        }
        context->setFontColor (edit->getFontColor());
        context->drawString (TextEditBuffer::displayable (text.substr (line.start, line.end - line.start)), row,
                             kLeftText);
        if (buffer.getCursor() >= line.start && buffer.getCursor() <= line.end)
        {
            // The half puts a line of width 1 on exactly one pixel column at scale 1: 12.3 becomes
            // 12.5, which covers 12 to 13.
            const CCoord x = std::round (row.left + fieldTextWidth (*context, text, line.start, buffer.getCursor())) + 0.5;
            context->setFrameColor (edit->getFontColor());
            context->setLineWidth (1);
            context->drawLine (CPoint (x, row.top + 2), CPoint (x, row.bottom - 2));
        }
    }
    context->restoreState();
    setDirty (false);
}

size_t CTextEditField::positionAt (const CPoint& where) const
{
    if (edit == nullptr)
        return 0;
    const std::string& text = edit->buffer.getText();
    const std::vector<FieldLine> lines = fieldLines (text);
    size_t lineIndex = 0;
    if (edit->isMultiLine())
        lineIndex = (size_t) std::clamp<CCoord> ((where.y - size.top) / lineHeight(), 0, (CCoord) lines.size() - 1);
    const FieldLine& line = lines[lineIndex];
    auto context = measuringContext (edit->getFont());
    if (context == nullptr)
        return line.start;
    const CCoord x = where.x - (size.left + kTextInset - scroll);
    size_t best = line.start;
    CCoord previous = 0;
    for (size_t p = line.start; p < line.end;)
    {
        const size_t next = TextEditBuffer::nextBoundary (text, p);
        const CCoord width = fieldTextWidth (*context, text, line.start, next);
        // The midpoint of each character decides the side. With characters ending at 10 and 20, x
        // = 14 is past 5 but short of 15, so the boundary after the first character is returned.
        if (x < (previous + width) / 2)
            return best;
        best = next;
        previous = width;
        p = next;
    }
    return best;
}

CMouseEventResult CTextEditField::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if (edit == nullptr)
        return kMouseEventNotHandled;
    if (! size.pointInside (where))
    {
        // A click elsewhere ends the editing with what was typed.
        edit->finishEditing (true);
        // The field has been released by now, so this returns without touching its members.
        return kMouseEventNotHandled;
    }
    if ((buttons & kLButton) == 0)
        return kMouseEventHandled;
    if (buttons & kDoubleClick)
        edit->buffer.selectAll();
    else
        edit->buffer.setCursor (positionAt (where), (buttons & kShift) != 0);
    selecting = true;
    setDirty();
    return kMouseEventHandled;
}

CMouseEventResult CTextEditField::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    // The button is tested along with the flag, so that a plain move changes nothing even if the
    // release was not delivered here.
    if (edit != nullptr && selecting && (buttons & kLButton) != 0)
    {
        edit->buffer.setCursor (positionAt (where), true);
        setDirty();
    }
    return kMouseEventHandled;
}

CMouseEventResult CTextEditField::onMouseUp (CPoint&, const CButtonState&)
{
    selecting = false;
    return kMouseEventHandled;
}
