/*
 * Acts as a plug-in host's window over an X connection of its own. The connection is kept as an
 * untyped pointer, which keeps Xlib's types out of the header; when it cannot be opened, the other
 * methods do nothing.
 */
#include "standalone/core/tests/X11HostWindow.h"

#include <X11/Xlib.h>

X11HostWindow::X11HostWindow(int width, int height)
{
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) return;
    display = connection;
    const int screen = DefaultScreen(connection);
    window = XCreateSimpleWindow(connection, RootWindow(connection, screen), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, BlackPixel(connection, screen),
                                 BlackPixel(connection, screen));
    XMapWindow(connection, window);
    // Waits until the server has handled the requests, so that another connection can use the
    // window's id at once.
    XSync(connection, False);
}

X11HostWindow::~X11HostWindow()
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr) return;
    if (window != 0) XDestroyWindow(connection, window);
    XCloseDisplay(connection);
}

void X11HostWindow::drainEvents()
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr) return;
    // XNextEvent blocks on an empty queue, hence the check before each read.
    while (XPending(connection) > 0)
    {
        XEvent event;
        XNextEvent(connection, &event);
    }
}

void X11HostWindow::movePointer(int x, int y)
{
    auto* connection = static_cast<Display*>(display);
    if (connection == nullptr) return;
    XWarpPointer(connection, None, window, 0, 0, 0, 0, x, y);
    XSync(connection, False);
}
