#include "gui/toolkit/core/WheelState.h"

#include "platform/gui/CControl.h"

namespace
{
CButtonState wheelButtons = 0;
int wheelDirection = 0;
} // namespace

CButtonState getWheelButtons()
{
    return wheelButtons;
}

int getWheelDirection()
{
    return wheelDirection;
}

void storeWheelEvent(float distance, CButtonState buttons)
{
    wheelButtons = buttons;
    wheelDirection = distance > 0 ? 1 : 0;
}

void storeWheelButtons(CButtonState buttons)
{
    wheelButtons = buttons;
}

CControl* sharedWheelControl()
{
    // Deliberately never freed: listeners may compare against it at any time, also during shutdown.
    static CControl* control = new CControl(CRect(0, 0, 0, 0), nullptr, -1);
    return control;
}
