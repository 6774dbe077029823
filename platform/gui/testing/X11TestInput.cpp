/*
 * Lets a test play the user over its own display connection. A window is found by polling the
 * children of the root, and its content is checked by fetching single pixels. Input goes out as
 * synthetic events addressed straight to the window, so the real pointer and keyboard state do not
 * change. The send calls flush but do not wait for the receiver, so a test has to wait for the
 * effect itself.
 */
#include "platform/gui/testing/X11TestInput.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace x11test
{
Window findTopLevel (Display* display, bool popup, Window except)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    XSync (display, False);
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        // XQueryTree lists the children from the bottom of the stack to the top, so among several
        // matches the lowest one wins. An except of 0 excludes nothing.
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            if (children[i] != except && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable && (attributes.override_redirect != 0) == popup)
                found = children[i];
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

Window waitForTopLevel (Display* display, bool popup, Window except)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::chrono::steady_clock::now() < end)
    {
        // Asks again every 10 ms instead of waiting for events, so no event mask has to be
        // selected on the root window.
        if (const Window found = findTopLevel (display, popup, except))
            return found;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return 0;
}

CColor pixelOf (Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives a marker colour with alpha 4. It can't be mistaken for a pixel, as those
    // have alpha 255.
    if (image == nullptr)
        return {1, 2, 3, 4};
    const unsigned long p = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    // Takes the pixel as 0xRRGGBB, the usual layout of a 24-bit visual: 0x336699 gives 0x33, 0x66,
    // 0x99.
    return {(uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p, 255};
}

void sendButton (Display* display, Window window, int type, int x, int y, unsigned int state, unsigned int button)
{
    XEvent event {};
    event.xbutton.type = type;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow (display);
    event.xbutton.button = button;
    // The state goes out as given. The X server reports the state from just before an event, so a
    // realistic release of the left button carries Button1Mask.
    event.xbutton.state = state;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.same_screen = True;
    // The mask selects the receivers: clients that chose this event type on the window. False
    // keeps the event from passing on to parent windows.
    XSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush (display);
}

void sendMotion (Display* display, Window window, int x, int y, unsigned int state)
{
    XEvent event {};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = window;
    event.xmotion.root = DefaultRootWindow (display);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    event.xmotion.same_screen = True;
    XSendEvent (display, window, False, PointerMotionMask, &event);
    XFlush (display);
}

void sendKey (Display* display, Window window, KeySym sym)
{
    XEvent event {};
    event.xkey.type = KeyPress;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow (display);
    // Only the key is sent, with no modifiers: a capital letter's sym arrives as the unshifted
    // key. A sym that is on no key gives keycode 0.
    event.xkey.keycode = XKeysymToKeycode (display, sym);
    event.xkey.same_screen = True;
    XSendEvent (display, window, False, KeyPressMask, &event);
    XFlush (display);
}
} // namespace x11test
