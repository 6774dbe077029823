#pragma once

// What the X server shows as the mouse cursor, read through the XFixes
// extension, for tests that check which cursor a window asks for.

#include <X11/Xlib.h>

#include <vector>

namespace x11test
{
/** The cursor shown now: width, height, hot spot x and y, then its pixels; empty when the server or
    the build has no XFixes. */
std::vector<unsigned long> shownCursor (Display* display);
/** The standard cursor of a cursor-font shape (XC_crosshair, ...) as shown over a small window of its
    own at the screen's bottom-right corner, the pointer moved there for it; empty as for shownCursor. */
std::vector<unsigned long> fontCursor (Display* display, unsigned int shape);
/** Moves the pointer to (x, y) of window and waits until the server has done it. */
void movePointer (Display* display, Window window, int x, int y);
} // namespace x11test
