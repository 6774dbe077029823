/*
 * Edits UTF-8 text through a cursor and an anchor, both byte offsets, with the selection lying
 * between them. Movement and deletion step by the boundaries that nextBoundary and
 * previousBoundary find, which keep a valid sequence or a CR LF pair whole and treat a malformed
 * byte as one step. Deletion goes through removeSelection, and typed or pasted text is filtered by
 * insert before it enters. Moves carry the anchor along unless extend is set.
 */
#include "platform/gui/TextEditBuffer.h"

#include <algorithm>

namespace
{
/** The length of the valid UTF-8 sequence at position, or 1 for a byte that starts none. */
size_t sequenceLength (const std::string& text, size_t position)
{
    const auto c = (unsigned char) text[position];
    size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
    // A sequence cut off by the end of the text also counts as a single byte, which keeps the
    // reads below in range.
    if (length == 1 || (c == 0xc0 || c == 0xc1) || position + length > text.size())
        return 1;
    for (size_t k = 1; k < length; ++k)
        if (((unsigned char) text[position + k] & 0xc0) != 0x80)
            return 1;
    // Overlong forms, surrogates and values above U+10FFFF are not valid UTF-8.
    const auto second = (unsigned char) text[position + 1];
    if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90)
        || (c == 0xf4 && second >= 0x90) || c > 0xf4)
        return 1;
    return length;
}

bool isContinuation (const std::string& text, size_t position)
{
    return position < text.size() && ((unsigned char) text[position] & 0xc0) == 0x80;
}
} // namespace

size_t TextEditBuffer::nextBoundary (const std::string& text, size_t position)
{
    if (position >= text.size())
        return text.size();
    if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n')
        return position + 2;
    return position + sequenceLength (text, position);
}

size_t TextEditBuffer::previousBoundary (const std::string& text, size_t position)
{
    if (position == 0 || text.empty())
        return 0;
    // An offset past the end is first brought back to the end, without stepping over a character.
    if (position > text.size())
        return text.size();
    // Walk back over at most three continuation bytes to a lead byte whose sequence ends here.
    for (size_t back = 2; back <= 4 && back <= position; ++back)
    {
        // After a three-byte character at 0, position 3 tries start 1, a continuation byte, then
        // start 0, whose length 3 matches.
        const size_t start = position - back;
        if (! isContinuation (text, start) && sequenceLength (text, start) == back)
            return start;
        if (! isContinuation (text, start))
            break;
    }
    if (text[position - 1] == '\n' && position >= 2 && text[position - 2] == '\r')
        return position - 2;
    return position - 1;
}

std::string TextEditBuffer::displayable (const std::string& in)
{
    std::string out;
    out.reserve (in.size());
    for (size_t i = 0; i < in.size();)
    {
        const size_t length = sequenceLength (in, i);
        // A stray byte is shown as the code point of the same value: 0xe9 becomes the bytes c3 a9.
        if (length == 1 && (unsigned char) in[i] >= 0x80)
            out += encode ((unsigned char) in[i]);
        else
            out.append (in, i, length);
        i += length;
    }
    return out;
}

// Gives an empty string for surrogates and values above U+10FFFF, which insertCodePoint takes as
// nothing to insert.
std::string TextEditBuffer::encode (uint32_t cp)
{
    std::string out;
    if (cp < 0x80)
        out += (char) cp;
    else if (cp < 0x800)
    {
        out += (char) (0xc0 | (cp >> 6));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        if (cp >= 0xd800 && cp <= 0xdfff)
            return {};
        out += (char) (0xe0 | (cp >> 12));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
    else if (cp <= 0x10ffff)
    {
        out += (char) (0xf0 | (cp >> 18));
        out += (char) (0x80 | ((cp >> 12) & 0x3f));
        out += (char) (0x80 | ((cp >> 6) & 0x3f));
        out += (char) (0x80 | (cp & 0x3f));
    }
    return out;
}

void TextEditBuffer::setText (const std::string& t)
{
    text = t;
    cursor = anchor = text.size();
}

void TextEditBuffer::setCursor (size_t position, bool extend)
{
    if (position > text.size())
        position = text.size();
    // Snap back to the boundary at or before position.
    size_t boundary = 0;
    // Scans from the start, since boundaries are defined going forward. In "a\r\nb", position 2
    // lies inside the pair and snaps to 1.
    while (boundary < text.size())
    {
        const size_t next = nextBoundary (text, boundary);
        if (next > position)
            break;
        boundary = next;
    }
    cursor = boundary;
    if (! extend)
        anchor = cursor;
}

void TextEditBuffer::selectAll()
{
    anchor = 0;
    cursor = text.size();
}

void TextEditBuffer::removeSelection()
{
    const size_t start = selectionStart();
    // With nothing selected this erases zero bytes, so callers need not check first.
    text.erase (start, selectionEnd() - start);
    cursor = anchor = start;
}

void TextEditBuffer::insert (const std::string& in)
{
    std::string clean;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c == '\r' || c == '\n')
        {
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            // A lone CR or LF also becomes a full CR LF in multi-line text, and a pair counts as
            // one break.
            clean += multiLine ? "\r\n" : " ";
        }
        else if ((unsigned char) c >= 0x20 && c != 0x7f)
            clean += c;
        else if (c == '\t')
            clean += ' ';
    }
    // Must come before the insertion, as it moves the cursor to where the selection began.
    removeSelection();
    text.insert (cursor, clean);
    cursor = anchor = cursor + clean.size();
}

void TextEditBuffer::insertCodePoint (uint32_t cp)
{
    if (cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0))
        return;
    const std::string bytes = encode (cp);
    if (! bytes.empty())
        insert (bytes);
}

void TextEditBuffer::backspace()
{
    // Selects the character before the cursor and lets removeSelection delete it; at offset 0 the
    // selection stays empty.
    if (! hasSelection())
        anchor = previousBoundary (text, cursor);
    removeSelection();
}

void TextEditBuffer::deleteForward()
{
    if (! hasSelection())
        anchor = nextBoundary (text, cursor);
    removeSelection();
}

std::string TextEditBuffer::cutSelection()
{
    std::string cut = selectedText();
    removeSelection();
    return cut;
}

void TextEditBuffer::moveLeft (bool extend)
{
    // Without extend, a selection collapses to its near edge and the cursor does not step further.
    if (hasSelection() && ! extend)
        cursor = selectionStart();
    else
        cursor = previousBoundary (text, cursor);
    if (! extend)
        anchor = cursor;
}

void TextEditBuffer::moveRight (bool extend)
{
    if (hasSelection() && ! extend)
        cursor = selectionEnd();
    else
        cursor = nextBoundary (text, cursor);
    if (! extend)
        anchor = cursor;
}

void TextEditBuffer::moveHome (bool extend)
{
    // The test for 0 keeps cursor - 1 from wrapping round. In "ab\r\ncd" with the cursor at 5, the
    // LF at 3 gives line start 4.
    const size_t lineBreak = cursor == 0 ? std::string::npos : text.rfind ('\n', cursor - 1);
    cursor = lineBreak == std::string::npos ? 0 : lineBreak + 1;
    if (! extend)
        anchor = cursor;
}

void TextEditBuffer::moveEnd (bool extend)
{
    const size_t lineBreak = text.find ('\r', cursor);
    const size_t plainBreak = text.find ('\n', cursor);
    // npos is the largest size_t, so min picks whichever break was found; for CR LF the cursor
    // stops before the CR.
    cursor = std::min (lineBreak, plainBreak);
    if (cursor == std::string::npos)
        cursor = text.size();
    if (! extend)
        anchor = cursor;
}
