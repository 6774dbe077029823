#pragma once

#include "foundation/XjString.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CTextEdit.h"

class GOTextEdit;

/** Told when an edit's text field opens (state 0) and closes (state 1). */
class GOTextEditFocusListener
{
public:
    virtual ~GOTextEditFocusListener() = default;
    virtual void textEditFocusChanged(GOTextEdit* edit, int state) = 0;
};

/**
    The toolkit's editable text field: search fields, name fields, the tag
    editor and the inline editors opened over list lines and controls.

    The edit is its own listener: the field's result reaches the owner once per
    opening, after which the frame's focus is cleared, which closes the field.
    An optional placeholder text is cleared by the first click while it is
    still shown. While the field is open the edit itself is hidden and the
    field shows black on white (white on black for a white text).
*/
class GOTextEdit : public CTextEdit, public GOControlListener
{
public:
    /** The text shown by openAt for an empty text. */
    static constexpr const char* kNewTextPrompt = "<new text>";

    GOTextEdit(const CRect& rect, CControlListener* owner, int32_t tag, const char* text, CBitmap* background,
               int32_t style, int32_t lineCount, const char* placeholder);
    ~GOTextEdit() override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    void takeFocus() override;
    void looseFocus() override;

    /** The field's report: passed to the owner once per opening; then the frame's focus is cleared. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    /** Grey background, black text, white frame colour and no frame drawn. */
    virtual void applyDefaultColours();

    /** The current text (empty when there is none). */
    void getText(XjString& out) const;
    using CTextEdit::getText;

    void setFocusListener(GOTextEditFocusListener* listener) { focusListener = listener; }

    /** Shows the edit as an editor at (x, y), width wide and lines high, with text ("<new text>" when
        empty); userValue is stored for the opener. Needs the edit to be in a frame already. */
    void openAt(CCoord x, CCoord y, CCoord width, int32_t userValue, const char* text, int32_t lines, bool takeFocus);
    /** openAt at the top-left corner of control, width wide (the control's width + 5 when width < 1). */
    static void openOverControl(GOTextEdit* edit, CControl* control, int32_t userValue, const char* text,
                                int32_t lines, CCoord width, bool takeFocus);

    int32_t getUserValue() const { return userValue; }
    void setUserValue(int32_t v) { userValue = v; }
    int32_t getLineCount() const { return lineCount; }
    const XjString& getPlaceholder() const { return placeholder; }
    /** True when the current opening has been reported to the owner. */
    bool isReported() const { return reported; }

    /** Line breaks as CR LF pairs: a lone CR or LF becomes the pair, a pair in either order stays one
        break; the last character is copied unchanged. */
    static std::string toCrLfBreaks(const std::string& text);

private:
    CControlListener* owner = nullptr;
    XjString placeholder;
    int32_t lineCount = 1;
    bool reported = true;
    bool opened = false;
    int32_t userValue = -1;
    GOTextEditFocusListener* focusListener = nullptr;
    CColor savedBackColour{255, 255, 255, 0};
};
