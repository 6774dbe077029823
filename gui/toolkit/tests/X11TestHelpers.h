#pragma once

// Helpers of the tests that show views in a real X11 frame: reading a pixel
// back from the window and sending button and wheel events to it. Include
// last: Xlib defines macros (None, Bool, Status) that clash with other headers.

#include "platform/gui/CColor.h"
#include "platform/gui/CFrame.h"

#include <chrono>
#include <string>
#include <thread>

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
/** Sends an XDND client message of type from the peer window to the window to. */
inline void sendXdnd(Display* d, Window to, Window from, const char* type, long l1, long l2)
{
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = to;
    m.xclient.message_type = XInternAtom(d, type, False);
    m.xclient.format = 32;
    m.xclient.data.l[0] = (long) from;
    m.xclient.data.l[1] = l1;
    m.xclient.data.l[2] = l2;
    XSendEvent(d, to, False, NoEventMask, &m);
    XFlush(d);
}

/**
    Plays a file manager dropping uriList at window point (x, y) of the frame
    from the peer window: enter, position, drop once the frame accepts, then
    the list on request. acceptedOut tells whether the frame's status accepted
    the drop. True when the frame finished within two seconds.
*/
inline bool dropFromPeer(Display* d, CFrame& frame, Window peer, const std::string& uriList, int x, int y,
                         bool* acceptedOut = nullptr)
{
    const Window window = frame.getWindow();
    XSetSelectionOwner(d, XInternAtom(d, "XdndSelection", False), peer, CurrentTime);
    sendXdnd(d, window, peer, "XdndEnter", 5L << 24, (long) XInternAtom(d, "text/uri-list", False));
    sendXdnd(d, window, peer, "XdndPosition", 0, ((long) x << 16) | y);
    bool finished = false;
    bool dropSent = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!finished && std::chrono::steady_clock::now() < deadline)
    {
        frame.handleEvents();
        XEvent e;
        while (XCheckTypedWindowEvent(d, peer, ClientMessage, &e) ||
               XCheckTypedWindowEvent(d, peer, SelectionRequest, &e))
        {
            if (e.type == ClientMessage && e.xclient.message_type == XInternAtom(d, "XdndStatus", False) && !dropSent)
            {
                if (acceptedOut != nullptr) *acceptedOut = (e.xclient.data.l[1] & 1) != 0;
                sendXdnd(d, window, peer, "XdndDrop", 0, CurrentTime);
                dropSent = true;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == XInternAtom(d, "XdndFinished", False))
                finished = true;
            else if (e.type == SelectionRequest)
            {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()), (int) uriList.size());
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return finished;
}
} // namespace widgettest
