#pragma once

// What an X11 button or key event means to the views: shared by the frame and
// our own modal windows, so that both read keys alike.

#include "platform/gui/CButtonState.h"

#include <X11/Xlib.h>

/** The mouse button of a button event (kLButton, kMButton, kRButton), 0 for the wheel and others. */
CButtonState buttonOfX11 (unsigned int button);

/** The virtual key, character and modifiers of a key event. */
VstKeyCode keyCodeOfX11 (XKeyEvent& event);
