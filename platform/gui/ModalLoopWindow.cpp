/*
 * Opens a separate X connection, builds a popup or dialog window on it and loops until the content
 * is finished or the window is gone. A pass tries for the grabs once the window is mapped, hands
 * queued events to the content, lets the owner frame work, follows size changes, redraws if needed
 * and then sleeps in poll. LoopWindow holds the connection, window, surface and grab state, and
 * its destructor undoes them however the function leaves after that. Nested loops share
 * loopDisplays, by which the error handler tells their connections from others.
 */
#include "platform/gui/ModalLoopWindow.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/X11Input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Longest sleep of one pass, so that grab retries, the owner's idle work and needsRedraw get their
// turn even when no event arrives.
constexpr int kLoopPeriodMs = 16;

// While a loop runs, errors on its own connection (the owner's window destroyed by its host meanwhile) are
// ignored, since Xlib's default handler ends the process; others go to the handler that was there before.
std::vector<Display*> loopDisplays;
XErrorHandler outerErrorHandler = nullptr;

int loopErrorHandler (Display* display, XErrorEvent* event)
{
    if (std::find (loopDisplays.begin(), loopDisplays.end(), display) != loopDisplays.end())
        return 0;
    return outerErrorHandler != nullptr ? outerErrorHandler (display, event) : 0;
}

// The top-level window that holds window (a host's window), for the transient hint.
::Window topLevelOf (Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Climbs one parent at a time; the depth limit ends the walk even if the tree keeps changing
    // under it.
    for (int depth = 0; depth < 64 && window != 0; ++depth)
    {
        // A failed query, for instance because the window has gone, gives 0, and the caller then
        // sets no transient hint.
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
    return window;
}

class LoopWindow
{
public:
    explicit LoopWindow (Display* d) : display (d)
    {
        // Installed by the outermost loop only, so that nested loops never forward to themselves.
        if (loopDisplays.empty())
            outerErrorHandler = XSetErrorHandler (loopErrorHandler);
        loopDisplays.push_back (display);
    }
    // The order matters: the surface draws on the window and both need the connection, so the
    // connection closes after them. The display leaves loopDisplays last, which keeps late errors
    // on it ignored during the teardown.
    ~LoopWindow()
    {
        if (surface != nullptr)
            cairo_surface_destroy (surface);
        if (grabbed)
        {
            XUngrabPointer (display, CurrentTime);
            XUngrabKeyboard (display, CurrentTime);
        }
        // The id is 0 when creation never happened or the server already reported the window
        // destroyed, so it is not destroyed twice.
        if (window != 0)
            XDestroyWindow (display, window);
        // Waits until the server has answered the requests above, so that their errors arrive
        // while the display is still listed.
        XSync (display, False);
        XCloseDisplay (display);
        loopDisplays.erase (std::find (loopDisplays.begin(), loopDisplays.end(), display));
        if (loopDisplays.empty())
            XSetErrorHandler (outerErrorHandler);
    }

    Display* display;
    ::Window window = 0;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;
    // Set by MapNotify; a grab on a window that is not yet viewable would fail.
    bool mapped = false;
    bool grabbed = false;
    // Starts true so that the first pass draws without waiting for an Expose event.
    bool exposed = true;
};
} // namespace

bool ModalLoopWindow::run (Content& content, Kind kind, CFrame* owner, const CPoint& at, const char* title)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    LoopWindow loop (display);
    const int screen = DefaultScreen (display);
    const ::Window root = RootWindow (display, screen);
    const int screenWidth = DisplayWidth (display, screen), screenHeight = DisplayHeight (display, screen);
    const ::Window ownerWindow = owner != nullptr ? owner->getWindow() : 0;

    const CPoint size = content.getContentSize();
    loop.width = std::max (1, (int) std::lround (size.x));
    // X rejects windows of zero width or height, hence the minimum of 1.
    loop.height = std::max (1, (int) std::lround (size.y));
    int x = 0, y = 0;
    ::Window child = 0;
    if (kind == Kind::popup)
    {
        x = (int) std::lround (at.x);
        y = (int) std::lround (at.y);
        // Turns the owner's window coordinates into root coordinates; without an owner window, the
        // point is taken as a screen position.
        if (ownerWindow != 0)
            XTranslateCoordinates (display, ownerWindow, root, x, y, &x, &y, &child);
    }
    else
    {
        XWindowAttributes attributes;
        int ownerX = 0, ownerY = 0, ownerWidth = screenWidth, ownerHeight = screenHeight;
        if (ownerWindow != 0 && XGetWindowAttributes (display, ownerWindow, &attributes) != 0)
        {
            XTranslateCoordinates (display, ownerWindow, root, 0, 0, &ownerX, &ownerY, &child);
            ownerWidth = attributes.width;
            ownerHeight = attributes.height;
        }
        // With an owner at 100 that is 400 wide and a dialog 200 wide, x becomes 100 + (400 - 200)
        // / 2 = 200.
        x = ownerX + (ownerWidth - loop.width) / 2;
        y = ownerY + (ownerHeight - loop.height) / 2;
    }
    // Keeps the window on the screen: 300 wide at x 1800 on a 1920 screen moves to 1620. The inner
    // max keeps the upper bound from going below 0 when the window is larger than the screen,
    // which then starts at 0.
    x = std::clamp (x, 0, std::max (0, screenWidth - loop.width));
    y = std::clamp (y, 0, std::max (0, screenHeight - loop.height));

    XSetWindowAttributes attributes {};
    // Override-redirect keeps the window manager from placing or decorating a popup.
    attributes.override_redirect = kind == Kind::popup ? True : False;
    // StructureNotifyMask brings the MapNotify and DestroyNotify events that the loop depends on.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask
                            | StructureNotifyMask;
    attributes.background_pixel = WhitePixel (display, screen);
    loop.window = XCreateWindow (display, root, x, y, (unsigned) loop.width, (unsigned) loop.height, 1,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    if (loop.window == 0)
        return false;
    Atom deleteAtom = XInternAtom (display, "WM_DELETE_WINDOW", False);
    if (kind == Kind::dialog)
    {
        XStoreName (display, loop.window, title != nullptr ? title : "");
        if (ownerWindow != 0)
            if (const ::Window top = topLevelOf (display, ownerWindow))
                XSetTransientForHint (display, loop.window, top);
        // With this protocol set, the window manager's close button arrives as a ClientMessage
        // instead of cutting the connection.
        XSetWMProtocols (display, loop.window, &deleteAtom, 1);
        const Atom type = XInternAtom (display, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialogType = XInternAtom (display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty (display, loop.window, type, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&dialogType), 1);
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            hints->flags = PPosition | PMinSize | PMaxSize;
            hints->x = x;
            hints->y = y;
            // Equal minimum and maximum sizes ask the window manager not to let the user resize
            // the dialog.
            hints->min_width = hints->max_width = loop.width;
            hints->min_height = hints->max_height = loop.height;
            XSetWMNormalHints (display, loop.window, hints);
            XFree (hints);
        }
    }
    loop.surface = cairo_xlib_surface_create (display, loop.window, DefaultVisual (display, screen), loop.width,
                                              loop.height);
    XMapRaised (display, loop.window);
    XFlush (display);

    while (! content.isFinished())
    {
        if (loop.mapped && ! loop.grabbed)
        {
            // The press that opened a popup holds the owner's grab until it is released: retry until then.
            const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
            if (XGrabPointer (display, loop.window, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime)
                == GrabSuccess)
            {
                // Both grabs are held or neither: when the keyboard is refused, the pointer is
                // given back and the next pass tries both again.
                if (XGrabKeyboard (display, loop.window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess)
                    loop.grabbed = true;
                else
                    XUngrabPointer (display, CurrentTime);
            }
        }
        // Checked again before each event, so that nothing more reaches the content once an event
        // has finished it.
        while (XPending (display) > 0 && ! content.isFinished())
        {
            XEvent event;
            XNextEvent (display, &event);
            switch (event.type)
            {
                case Expose: loop.exposed = true; break;
                case MapNotify: loop.mapped = true; break;
                case ButtonPress:
                    if (const CButtonState button = buttonOfX11 (event.xbutton.button))
                        content.contentMouseDown (CPoint (event.xbutton.x, event.xbutton.y), button);
                    break;
                case ButtonRelease:
                    if (const CButtonState button = buttonOfX11 (event.xbutton.button))
                        content.contentMouseUp (CPoint (event.xbutton.x, event.xbutton.y), button);
                    break;
                case MotionNotify:
                    content.contentMouseMoved (CPoint (event.xmotion.x, event.xmotion.y), 0);
                    break;
                case KeyPress:
                {
                    const VstKeyCode key = keyCodeOfX11 (event.xkey);
                    content.contentKeyDown (key);
                    break;
                }
                case ClientMessage:
                    if ((Atom) event.xclient.data.l[0] == deleteAtom)
                        content.cancelContent();
                    break;
                case DestroyNotify:
                    if (event.xdestroywindow.window == loop.window)
                    {
                        // Clearing the id stops the loop below, even if the content does not
                        // report itself finished, and keeps the destructor off the dead window.
                        loop.window = 0;
                        content.cancelContent();
                    }
                    break;
                default: break;
            }
        }
        // The owner keeps drawing (and takes what reaches it) while the loop waits.
        if (owner != nullptr && owner->isOpen())
        {
            // Handling the owner's events may close its window, hence the second isOpen test. The
            // frame object itself must outlive the loop, since it is used again on every pass.
            owner->handleEvents();
            if (owner->isOpen())
                owner->idle();
        }
        // Tested before drawing, because the events handled above may have ended the content or
        // destroyed the window.
        if (content.isFinished() || loop.window == 0)
            break;

        const CPoint wanted = content.getContentSize();
        const int w = std::max (1, (int) std::lround (wanted.x)), h = std::max (1, (int) std::lround (wanted.y));
        if (w != loop.width || h != loop.height)
        {
            loop.width = w;
            loop.height = h;
            XResizeWindow (display, loop.window, (unsigned) w, (unsigned) h);
            // Cairo does not notice that an X window changed size, so the surface has to be told
            // or drawing would keep to the old bounds.
            cairo_xlib_surface_set_size (loop.surface, w, h);
            loop.exposed = true;
        }
        if (loop.exposed || content.needsRedraw())
        {
            // Drawn offscreen first, so that the window never shows a half-drawn picture.
            if (auto image = CDrawContext::createOffscreen (loop.width, loop.height))
            {
                content.drawContent (*image);
                cairo_t* cr = cairo_create (loop.surface);
                cairo_set_source_surface (cr, cairo_get_target (image->getCairo()), 0, 0);
                // SOURCE replaces the window's pixels instead of blending the new picture over the
                // old one.
                cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
                cairo_paint (cr);
                cairo_destroy (cr);
                cairo_surface_flush (loop.surface);
            }
            loop.exposed = false;
            XFlush (display);
        }
        // poll skips an entry whose descriptor is -1, the value kept here when there is no open
        // owner.
        pollfd fds[2] = {{ConnectionNumber (display), POLLIN, 0}, {-1, POLLIN, 0}};
        if (owner != nullptr && owner->isOpen())
            fds[1].fd = owner->getConnectionFd();
        // Wakes early for input on either connection, so the owner's events are not held up by
        // this window.
        poll (fds, fds[1].fd >= 0 ? 2 : 1, kLoopPeriodMs);
    }
    // Also returned after a cancel; the outcome has to be read from the content.
    return true;
}
