/*
 * Reads the cursor image from the X server as a flat list of numbers, so that two cursors can be
 * compared as vectors. fontCursor makes the reference image: it puts the pointer over a window
 * that has the wanted cursor and lets shownCursor read it.
 */
#include "platform/gui/testing/X11TestCursor.h"

#if NIMBRA_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

namespace x11test
{
std::vector<unsigned long> shownCursor (Display* display)
{
    std::vector<unsigned long> image;
#if NIMBRA_HAVE_XFIXES
    int eventBase = 0, errorBase = 0;
    if (! XFixesQueryExtension (display, &eventBase, &errorBase))
        return image;
    XSync (display, False);
    if (XFixesCursorImage* shown = XFixesGetCursorImage (display))
    {
        image = { shown->width, shown->height, shown->xhot, shown->yhot };
        image.insert (image.end(), shown->pixels, shown->pixels + size_t (shown->width) * shown->height);
        XFree (shown);
    }
#else
    (void) display;
#endif
    return image;
}

std::vector<unsigned long> fontCursor (Display* display, unsigned int shape)
{
    const int screen = DefaultScreen (display);
    const int w = DisplayWidth (display, screen), h = DisplayHeight (display, screen);
    // Override-redirect keeps a window manager from moving or framing the probe, which must lie
    // exactly where the pointer goes.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const Window probe = XCreateWindow (display, DefaultRootWindow (display), w - 8, h - 8, 8, 8, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    const Cursor cursor = XCreateFontCursor (display, shape);
    XDefineCursor (display, probe, cursor);
    XMapRaised (display, probe);
    // The middle of the 8 x 8 probe. On a 1600 x 1200 screen the probe starts at (1592, 1192) and
    // the pointer lands on (1596, 1196), where it stays afterwards.
    movePointer (display, probe, 4, 4);
    std::vector<unsigned long> image = shownCursor (display);
    // Only after the image is read, since the cursor shows only while the probe is under the
    // pointer.
    XDestroyWindow (display, probe);
    XFreeCursor (display, cursor);
    XSync (display, False);
    return image;
}

void movePointer (Display* display, Window window, int x, int y)
{
    // With no source window the move happens wherever the pointer is now.
    XWarpPointer (display, 0, window, 0, 0, 0, 0, x, y);
    XSync (display, False);
}
} // namespace x11test
