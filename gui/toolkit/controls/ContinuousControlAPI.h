#pragma once

#include "platform/gui/CButtonState.h"

#include <cstdint>

class CControl;
class GOControlListener;

/**
    Mix-in of the continuous controls (knobs and sliders): the gesture-finished
    flag, cleared at mouse-down and set to 1 before the final value of a gesture is
    reported (and for a reset to the default value).
*/
class ContinuousControlAPI
{
public:
    int32_t gestureFinished = 0;

protected:
    /**
        The end of a press on a knob or slider, after the control's own mouse-down gave result: a drag
        that started reports the touched value (when report is set; the drag's edit gesture has begun,
        so the host sees no change outside one) and keeps the value shown while dragging; any other
        result shows the value briefly (a press that needs no more events) or hides it, and ends the
        detent tracking.
    */
    static void afterPress (CControl* control, GOControlListener* owner, CMouseEventResult result, bool report);
};
