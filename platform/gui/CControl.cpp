/*
 * Keeps a control's value in range and carries its news outwards, with value changes going to the
 * listener alone and edit gestures also reaching the editor through the frame.
 */
#include "platform/gui/CControl.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

CControl::CControl (const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap)
    : CView (r), listener (l), tag (t)
{
    if (bitmap != nullptr)
        setBackground (bitmap);
}

void CControl::bounceValue()
{
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::notifyValueChanged (CDrawContext* context)
{
    if (listener != nullptr)
        listener->valueChanged (context, this);
}

void CControl::beginEdit()
{
    if (listener != nullptr)
        listener->controlBeginEdit (this);
    // A control in no frame, or whose frame has no editor, has told its listener by now and ends
    // here.
    if (CFrame* frame = getFrame())
        if (VSTGUIEditorInterface* editor = frame->getEditor())
            editor->beginEdit (tag);
}

void CControl::endEdit()
{
    if (listener != nullptr)
        listener->controlEndEdit (this);
    if (CFrame* frame = getFrame())
        if (VSTGUIEditorInterface* editor = frame->getEditor())
            editor->endEdit (tag);
}

bool CControl::isDoubleClick() const
{
    // The button state is read from the frame, so a control outside one answers false.
    const CFrame* frame = getFrame();
    return frame != nullptr && (frame->getCurrentMouseButtons() & kDoubleClick) != 0;
}
