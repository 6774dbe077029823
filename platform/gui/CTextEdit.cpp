/*
 * Keeps the accepted text of an editable display and runs one editing session at a time on a
 * separate buffer. Gaining the focus copies the text into the buffer and puts a field view into
 * the frame; keys then change the buffer, and losing the focus closes the field, copies the buffer
 * back and notifies the listener. The field pointer doubles as the session flag: while it is null,
 * keys are declined and requests to end the session do nothing.
 */
#include "platform/gui/CTextEdit.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEditField.h"
#include "platform/gui/TextClipboard.h"
#include "platform/gui/X11Clipboard.h"
#include "platform/gui/X11InputMethod.h"

CTextEdit::CTextEdit (const CRect& r, CControlListener* l, int32_t t, const char* initial, CBitmap* bitmap, int32_t s)
    : CParamDisplay (r, bitmap, s)
{
    setListener (l);
    setTag (t);
    setText (initial);
}

CTextEdit::~CTextEdit()
{
    closeField();
}

void CTextEdit::closeField()
{
    if (field == nullptr)
        return;
    CTextEditField* open = field;
    // Cleared first, so that a nested call returns at once instead of releasing the field twice.
    field = nullptr;
    // From here on the field's destructor no longer calls fieldGone, which matters when this runs
    // from the edit's own destructor.
    open->detach();
    if (CFrame* frame = open->getFrame())
    {
        // Another view may hold the modal place, because takeFocus claims it only when it is free.
        if (frame->getModalView() == open)
            frame->setModalView (nullptr);
        if (auto* im = frame->getEventFilter<X11InputMethod>())
            im->setTextFocus (false);
    }
    // Its container (the frame) takes it out; without one it is released directly.
    if (auto* container = open->getParentView() != nullptr ? open->getParentView()->asViewContainer() : nullptr)
        container->removeView (open, true);
    else
        open->forget();
}

void CTextEdit::fieldGone (CTextEditField* gone)
{
    if (field == gone)
        field = nullptr;
}

void CTextEdit::setText (const char* t)
{
    // Copied before text changes, so a pointer obtained from getText() is a valid argument.
    const std::string next = t != nullptr ? t : "";
    if (next == text)
        return;
    text = next;
    setDirty();
}

CView* CTextEdit::getField() const
{
    return field;
}

TextClipboard& CTextEdit::getClipboard() const
{
    if (clipboardOverride != nullptr)
        return *clipboardOverride;
    if (CFrame* frame = getFrame(); frame != nullptr && frame->getXDisplay() != nullptr)
        return X11Clipboard::of (*frame);
    return MemoryClipboard::shared();
}

CMouseEventResult CTextEdit::onMouseDown (CPoint&, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return kMouseEventNotHandled;
    frame->setFocusView (this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    CFrame* frame = getFrame();
    if (frame == nullptr || field != nullptr)
        return;
    textAtOpening = text;
    buffer.setMultiLine (multiLine);
    buffer.setText (text);
    buffer.selectAll();
    field = new CTextEditField (*this, size);
    frame->addView (field);
    if (frame->getModalView() == nullptr)
        frame->setModalView (field);
    if (frame->getXDisplay() != nullptr)
        X11InputMethod::of (*frame).setTextFocus (true);
}

void CTextEdit::looseFocus()
{
    if (field == nullptr)
        return;
    closeField();
    // The field is closed and the text replaced before the listener runs, so a listener that asks
    // sees isEditing() false and the new text.
    text = buffer.getText();
    setDirty();
    notifyValueChanged();
}

void CTextEdit::finishEditing (bool keepTyped)
{
    if (field == nullptr)
        return;
    // looseFocus takes over whatever the buffer holds, so Escape works by putting the opening text
    // back into it.
    if (! keepTyped)
        buffer.setText (textAtOpening);
    CFrame* frame = getFrame();
    if (frame != nullptr && frame->getFocusView() == this)
        frame->setFocusView (nullptr); // calls looseFocus
    else
        looseFocus();
}

int32_t CTextEdit::onKeyDown (VstKeyCode& key)
{
    // With -1 the container goes on to offer the key to its other children.
    if (field == nullptr)
        return -1;
    const bool shift = (key.modifier & MODIFIER_SHIFT) != 0;
    const bool control = (key.modifier & MODIFIER_CONTROL) != 0;
    switch (key.virt)
    {
        case VKEY_RETURN:
        case VKEY_ENTER: finishEditing (true); return 1;
        case VKEY_ESCAPE: finishEditing (false); return 1;
        case VKEY_BACK: buffer.backspace(); break;
        case VKEY_DELETE: buffer.deleteForward(); break;
        case VKEY_LEFT: buffer.moveLeft (shift); break;
        case VKEY_RIGHT: buffer.moveRight (shift); break;
        case VKEY_HOME: buffer.moveHome (shift); break;
        case VKEY_END: buffer.moveEnd (shift); break;
        case VKEY_TAB: return 1;
        default:
        {
            // Control with C or X but no selection ends in the last branch: the key counts as used
            // and the clipboard keeps its content.
            if (control)
            {
                // Setting bit 0x20 maps 'C' (0x43) to 'c' (0x63) and leaves 'c' as it is.
                const int32_t c = key.character | 0x20; // either case
                if (c == 'a')
                    buffer.selectAll();
                else if (c == 'c' && buffer.hasSelection())
                    getClipboard().setText (buffer.selectedText());
                else if (c == 'x' && buffer.hasSelection())
                    getClipboard().setText (buffer.cutSelection());
                else if (c == 'v')
                {
                    std::string pasted;
                    if (getClipboard().getText (pasted))
                        buffer.insert (pasted);
                }
                else
                    return 1;
            }
            else if (key.character >= 0x20)
                buffer.insertCodePoint ((uint32_t) key.character);
            else if (key.virt == VKEY_SPACE)
                buffer.insertCodePoint (' ');
            break;
        }
    }
    if (field != nullptr)
        field->setDirty();
    return 1;
}
