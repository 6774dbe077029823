#pragma once

// What a test's second thread needs to act as the user of our own X11
// windows: find the top-level window that appeared, read a pixel back, and
// send pointer and key events to a window. Each call takes the thread's own
// display connection.

#include "platform/gui/CColor.h"

#include <X11/Xlib.h>

namespace x11test
{
/** The first viewable top-level window other than except whose override-redirect flag is popup, 0 for none. */
Window findTopLevel (Display* display, bool popup, Window except);
/** findTopLevel, waiting up to five seconds for the window to appear (0 when it does not). */
Window waitForTopLevel (Display* display, bool popup, Window except);
/** The colour of a pixel of window, read from the server. */
CColor pixelOf (Display* display, Window window, int x, int y);
/** A press (ButtonPress) or release (ButtonRelease) of the left button at (x, y) of window, with the
    modifier state mask (ShiftMask, ...). */
void sendButton (Display* display, Window window, int type, int x, int y, unsigned int state = 0,
                 unsigned int button = Button1);
/** A pointer move to (x, y) of window, with the button and modifier state mask (Button1Mask: a drag). */
void sendMotion (Display* display, Window window, int x, int y, unsigned int state = 0);
/** A press of the key of sym. */
void sendKey (Display* display, Window window, KeySym sym);
} // namespace x11test
