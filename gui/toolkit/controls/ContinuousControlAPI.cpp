/*
 * Settles what follows a mouse-down on a knob or slider: a handled result leaves the detent
 * tracking running for the drag, any other result ends it.
 */
#include "gui/toolkit/controls/ContinuousControlAPI.h"

#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/core/GOControlListener.h"

void ContinuousControlAPI::afterPress (CControl* control, GOControlListener* owner, CMouseEventResult result,
                                       bool report)
{
    if (result == kMouseEventHandled)
    {
        if (report)
            control->notifyValueChanged();
        if (owner != nullptr)
            owner->showValueHint (control, 1, nullptr, 0, 0);
        return;
    }
    if (owner != nullptr)
    {
        if (result == kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            owner->showValueHint (control, 0, nullptr, 0, 0);
        else
            owner->showValueHint (nullptr, 0, nullptr, 0, 0);
    }
    // No drag follows, so the control gets its own listener back here.
    ControlWithDetents::endDetentTracking (control);
}
