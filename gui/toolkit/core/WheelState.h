#pragma once

#include "platform/gui/CButtonState.h"

class CControl;

/*
    The toolkit's process-wide wheel values. A control that passes a wheel turn
    on to its listener stores the turn's buttons (and most also its direction)
    here first, then calls the listener's valueChanged with sharedWheelControl.
    User-interface thread only.
*/

/** The buttons of the last wheel turn passed on. */
CButtonState getWheelButtons();
/** 1 when the last wheel turn passed on had a distance above 0, else 0. */
int getWheelDirection();

/** Stores the buttons and the direction of a wheel turn. */
void storeWheelEvent(float distance, CButtonState buttons);
/** Stores only the buttons of a wheel turn. */
void storeWheelButtons(CButtonState buttons);

/** The one empty control (tag -1, zero rectangle) that stands for a wheel turn; made on first use, never
 * freed. */
CControl* sharedWheelControl();
