#pragma once

// The text being edited in a text field: UTF-8 text, a cursor and a selection
// anchor, both byte offsets that always sit on a character boundary. Bytes
// that are not valid UTF-8 (ISO-8859-1 text from content files) count as one
// character each, so no edit ever splits a character.

#include <cstddef>
#include <cstdint>
#include <string>

class TextEditBuffer
{
public:
    /** Replaces the text; the cursor goes to its end with no selection. */
    void setText (const std::string& text);
    const std::string& getText() const { return text; }

    /** Multi-line buffers keep line breaks (as CR LF); single-line ones turn them into spaces. */
    void setMultiLine (bool m) { multiLine = m; }
    bool isMultiLine() const { return multiLine; }

    size_t getCursor() const { return cursor; }
    size_t getAnchor() const { return anchor; }
    bool hasSelection() const { return cursor != anchor; }
    size_t selectionStart() const { return cursor < anchor ? cursor : anchor; }
    size_t selectionEnd() const { return cursor < anchor ? anchor : cursor; }
    std::string selectedText() const { return text.substr (selectionStart(), selectionEnd() - selectionStart()); }

    /** Puts the cursor at the boundary at or before position; extend keeps the anchor. */
    void setCursor (size_t position, bool extend = false);
    void selectAll();

    /** Replaces the selection by text (control characters dropped, breaks as set by multi-line). */
    void insert (const std::string& text);
    /** Inserts one Unicode character; control characters and invalid code points are ignored. */
    void insertCodePoint (uint32_t codePoint);
    /** Deletes the selection, else the character before (backspace) or after (deleteForward). */
    void backspace();
    void deleteForward();
    /** Removes the selection and returns it. */
    std::string cutSelection();

    /** Cursor movement by one character, or to the start or end of the line; extend selects. */
    void moveLeft (bool extend);
    void moveRight (bool extend);
    void moveHome (bool extend);
    void moveEnd (bool extend);

    /** The next and previous character boundary (a CR LF pair counts as one character). */
    static size_t nextBoundary (const std::string& text, size_t position);
    static size_t previousBoundary (const std::string& text, size_t position);
    /** The text as valid UTF-8 for drawing: each byte outside a valid sequence is read as ISO-8859-1. */
    static std::string displayable (const std::string& text);
    /** The UTF-8 bytes of a code point; empty for surrogates and values above U+10FFFF. */
    static std::string encode (uint32_t codePoint);

private:
    void removeSelection();

    std::string text;
    size_t cursor = 0;
    size_t anchor = 0;
    bool multiLine = false;
};
