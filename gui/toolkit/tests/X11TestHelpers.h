#pragma once

// Helpers of the tests that show views in a real X11 frame: reading a pixel
// back from the window and sending button and wheel events to it. Include
// last: Xlib defines macros (None, Bool, Status) that clash with other headers.

#include "platform/gui/CColor.h"
#include "platform/gui/CFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace widgettest
{
/** The colour of window pixel (x, y), opaque; (1, 2, 3, 4) when it cannot be read. */
inline CColor windowPixel(Display* display, Window w, int x, int y)
{
    XSync(display, False);
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {1, 2, 3, 4};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
}

/** Sends one press or release (type) of an X button (1 left, 4 and 5 the wheel) at window point (x, y) and
 * lets the frame handle it. */
inline void sendButton(Display* display, CFrame& frame, int type, int x, int y, Time time,
                       unsigned int button = Button1)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.time = time;
    e.xbutton.same_screen = True;
    e.xany.window = frame.getWindow();
    e.xany.display = display;
    XSendEvent(display, frame.getWindow(), False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
               &e);
    XSync(display, False);
    frame.handleEvents();
}

/** A press and a release 20 ms later. */
inline void clickButton(Display* display, CFrame& frame, unsigned int button, int x, int y, Time time)
{
    sendButton(display, frame, ButtonPress, x, y, time, button);
    sendButton(display, frame, ButtonRelease, x, y, time + 20, button);
}
} // namespace widgettest
