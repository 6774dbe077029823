#pragma once

#include "platform/gui/CControl.h"

/**
    The toolkit's listener: besides value changes it receives double clicks, menu
    choices, value hints and animation requests of controls. Panes pass what they
    do not handle to their parent; the editor ends the chain.
*/
class GOControlListener : public CControlListener
{
public:
    ~GOControlListener() override = default;

    /** A knob or slider pressed with the double-click flag. */
    virtual void controlDoubleClicked (CControl* control, CButtonState buttons);
    /** An entry of a control's right-click menu was chosen. */
    virtual void controlMenuChosen (CDrawContext* context, CControl* control, int32_t choice);
    /**
        Shows the value of a control while it is dragged (keepWhileDragging 1), or
        hides the hint for a null control. showName asks for the parameter's name
        instead of its value; owner and first are passed on for the receiver's use.
    */
    virtual void showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                                int32_t showName);
    /** A control that wants animation ticks. */
    virtual void addAnimatedControl (CControl* control);
    virtual void removeAnimatedControl (CControl* control);
};

/** Asks the control's listener, when it is a GOControlListener, to show the control's value (kept while
    dragging when keep is set). */
void showValueHintOf(CControl* control, bool keep, bool showName = false);
/** Asks the control's listener, when it is a GOControlListener, to hide the value hint. */
void hideValueHintOf(CControl* control);
