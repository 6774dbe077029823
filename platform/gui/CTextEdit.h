#pragma once

// An editable text: a text display that, when clicked, opens a text field over
// itself and takes the keyboard focus. The field edits a copy of the text
// (typing, Backspace, Delete, Left and Right, Home and End, Shift to select,
// Control with A, C, X and V for select all and the clipboard; composed
// characters arrive through the frame's input method). Enter, or a click
// outside the field, closes it and reports the text through valueChanged;
// Escape closes it with the text it had when it opened.

#include "platform/gui/CParamDisplay.h"
#include "platform/gui/TextEditBuffer.h"

#include <string>

class CTextEditField;
class TextClipboard;

class CTextEdit : public CParamDisplay
{
public:
    CTextEdit (const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
               CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;

    /** Replaces the text (null clears it). */
    virtual void setText (const char* text);
    /** The text (the last one taken over from the field while it is open). */
    const char* getText() const { return text.c_str(); }

    /** Lets the field keep line breaks (as CR LF) and show several lines. */
    void setMultiLine (bool m) { multiLine = m; }
    bool isMultiLine() const { return multiLine; }

    /** Clicked: the view takes the keyboard focus (and so opens the field). */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    /** Keys edit the open field; -1 when it is closed. */
    int32_t onKeyDown (VstKeyCode& key) override;
    /** Opens the field over the view (needs a frame). */
    void takeFocus() override;
    /** Closes the field, takes over its text and reports it to the listener. */
    void looseFocus() override;

    /** True while the field is open. */
    bool isEditing() const { return field != nullptr; }
    /** The field's text state while it is open (null otherwise). */
    TextEditBuffer* getEditBuffer() { return field != nullptr ? &buffer : nullptr; }
    /** The open field view (null otherwise). */
    CView* getField() const;

    /** The clipboard used for copy and paste: by default the frame's X11 clipboard while the
        frame is open, else the process-wide memory clipboard; a set one replaces both. */
    void setClipboard (TextClipboard* c) { clipboardOverride = c; }
    TextClipboard& getClipboard() const;

protected:
    /** The text, with bytes that are not UTF-8 shown as ISO-8859-1. */
    std::string valueText() const override { return TextEditBuffer::displayable (text); }

private:
    friend class CTextEditField;
    /** Closes the field through the frame's focus (or directly when not the focus view). */
    void finishEditing (bool keepTyped);
    /** The field was deleted by someone else (its container went away). */
    void fieldGone (CTextEditField* gone);
    /** Takes the open field out of its container and releases it; returns its rectangle. */
    void closeField();

    std::string text;
    std::string textAtOpening;
    TextEditBuffer buffer;
    CTextEditField* field = nullptr;
    TextClipboard* clipboardOverride = nullptr;
    bool multiLine = false;
};
