/*
 * Fetches a window's icon property over a short-lived X connection and returns its values as plain
 * 32-bit numbers.
 */
#include "standalone/core/tests/X11WindowIcon.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

std::vector<unsigned long> readWindowIconProperty(unsigned long window)
{
    std::vector<unsigned long> values;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    // The length is counted in 32-bit units, so one read covers up to 64 MiB.
    if (XGetWindowProperty(display, window, icon, 0, 1L << 24, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success
        && data != nullptr)
    {
        // 32-bit items arrive as (sign-extended) longs.
        if (format == 32)
        {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            // With 64-bit longs, an item 0xff000000 may arrive as 0xffffffffff000000; the mask
            // restores it.
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(items[i] & 0xffffffffUL);
        }
        XFree(data);
    }
    XCloseDisplay(display);
    return values;
}
