// The frame's X11 window under a private Xvfb display: embedded in a parent
// window made here with Xlib, drawn (read back with XGetImage), redrawn by
// dirty regions, driven by X events, resized, closed and reopened.

#include "GuiTestViews.h"
#include "XvfbParentWindow.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/testing/X11TestCursor.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace
{
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

class X11Frame : public XvfbParentWindowTest
{
protected:
    /** The colour of a pixel of window w, read from the server. */
    CColor pixelOf (Window w, int x, int y)
    {
        XSync (display, False);
        XImage* image = XGetImage (display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return { 1, 2, 3, 4 };
        const unsigned long p = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return { (uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p, 255 };
    }

    /** Sends an event to the frame's window and lets the frame handle it. */
    void send (CFrame& frame, XEvent event, long mask)
    {
        event.xany.window = frame.getWindow();
        event.xany.display = display;
        XSendEvent (display, frame.getWindow(), False, mask, &event);
        XSync (display, False);
        frame.handleEvents();
    }

    XEvent buttonEvent (int type, unsigned int button, int x, int y, Time time, unsigned int state = 0)
    {
        XEvent e {};
        e.xbutton.type = type;
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.time = time;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        return e;
    }

    bool windowExists (Window w)
    {
        auto* previous = XSetErrorHandler (ignoreErrors);
        XWindowAttributes attributes;
        const bool exists = XGetWindowAttributes (display, w, &attributes) != 0;
        XSync (display, False);
        XSetErrorHandler (previous);
        return exists;
    }

};


TEST_F (X11Frame, OpensInsideTheParentAndDrawsScaled)
{
    CFrame::setMagnification (1.2);
    CFrame frame (CRect (0, 0, 240, 120), nullptr);
    frame.addView (new ColourView (CRect (10, 20, 50, 40), CColor (255, 0, 0)));
    ASSERT_TRUE (frame.open (parent));
    ASSERT_NE (frame.getWindow(), 0u);
    EXPECT_GE (frame.getConnectionFd(), 0);

    Window root = 0, parentOfFrame = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE (XQueryTree (display, frame.getWindow(), &root, &parentOfFrame, &children, &count));
    if (children != nullptr)
        XFree (children);
    EXPECT_EQ (parentOfFrame, parent);

    EXPECT_EQ (pixelOf (parent, 12, 24), CColor (255, 0, 0));
    EXPECT_EQ (pixelOf (parent, 59, 47), CColor (255, 0, 0));
    EXPECT_EQ (pixelOf (parent, 60, 47), kBlackCColor);
    EXPECT_EQ (pixelOf (parent, 200, 100), kBlackCColor) << "the frame covers its size";
    EXPECT_EQ (pixelOf (parent, 300, 200), CColor (0, 255, 0)) << "the parent shows outside the frame";
}

TEST_F (X11Frame, IdleRedrawsOnlyTheDirtyRegionAndExposeRestoresThePicture)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* left = new ColourView (CRect (0, 0, 100, 100), CColor (255, 0, 0));
    auto* right = new ColourView (CRect (100, 0, 200, 100), CColor (0, 0, 255));
    frame.addView (left);
    frame.addView (right);
    ASSERT_TRUE (frame.open (parent));
    EXPECT_EQ (pixelOf (frame.getWindow(), 150, 50), CColor (0, 0, 255));

    // Paint over the window behind the frame's back; only what idle redraws is put right.
    GC gc = XCreateGC (display, frame.getWindow(), 0, nullptr);
    XSetForeground (display, gc, 0xffffff);
    XFillRectangle (display, frame.getWindow(), gc, 0, 0, 200, 100);
    XFreeGC (display, gc);
    XSync (display, False);
    left->colour = CColor (0, 255, 0);
    left->setDirty();
    const int rightDraws = right->drawCount;
    frame.idle();
    EXPECT_EQ (pixelOf (frame.getWindow(), 50, 50), CColor (0, 255, 0));
    EXPECT_EQ (pixelOf (frame.getWindow(), 150, 50), CColor (255, 255, 255)) << "not dirty, not redrawn";
    EXPECT_EQ (right->drawCount, rightDraws);

    // An expose copies the held picture back.
    XClearArea (display, frame.getWindow(), 0, 0, 0, 0, True);
    XSync (display, False);
    frame.handleEvents();
    EXPECT_EQ (pixelOf (frame.getWindow(), 150, 50), CColor (0, 0, 255));
    EXPECT_EQ (right->drawCount, rightDraws) << "an expose does not redraw the views";
}

TEST_F (X11Frame, WindowEventsReachTheViewsScaled)
{
    CFrame::setMagnification (2.0);
    CFrame frame (CRect (0, 0, 200, 200), nullptr);
    auto* view = new ColourView (CRect (10, 10, 60, 60), kWhiteCColor);
    view->takesKeys = true;
    frame.addView (view);
    ASSERT_TRUE (frame.open (parent));

    send (frame, buttonEvent (ButtonPress, Button1, 40, 50, 1000, ShiftMask), ButtonPressMask);
    XEvent motion {};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x = 300;
    motion.xmotion.y = 10;
    motion.xmotion.state = Button1Mask;
    send (frame, motion, PointerMotionMask);
    send (frame, buttonEvent (ButtonRelease, Button1, 300, 10, 1100), ButtonReleaseMask);
    ASSERT_EQ (view->events.size(), 3u);
    EXPECT_EQ (view->events[0].kind, "down");
    EXPECT_EQ (view->events[0].where, CPoint (20, 25));
    EXPECT_EQ (view->events[0].buttons, kLButton | kShift);
    EXPECT_EQ (view->events[1].kind, "moved");
    EXPECT_EQ (view->events[1].where, CPoint (150, 5));
    EXPECT_EQ (view->events[1].buttons, kLButton);
    EXPECT_EQ (view->events[2].kind, "up");

    // A second press soon after at the same place is a double click; a third starts over.
    send (frame, buttonEvent (ButtonPress, Button1, 40, 50, 1200), ButtonPressMask);
    EXPECT_TRUE (view->doubleClickSeen);
    send (frame, buttonEvent (ButtonPress, Button1, 40, 50, 1300), ButtonPressMask);
    EXPECT_FALSE (view->doubleClickSeen);
    send (frame, buttonEvent (ButtonPress, Button3, 40, 50, 5000), ButtonPressMask);
    EXPECT_EQ (view->events.back().buttons, kRButton);

    // Wheel buttons turn the wheel, one notch (distance 2) a press: 4 up, 5 down, 6 left, 7 right.
    const struct
    {
        unsigned int button;
        float distance;
    } wheelCases[] = { { Button5, -2.0f }, { Button4, 2.0f }, { 6, -2.0f }, { 7, 2.0f } };
    for (const auto& c : wheelCases)
    {
        view->wheelDistance = 0;
        send (frame, buttonEvent (ButtonPress, c.button, 40, 50, 6000), ButtonPressMask);
        EXPECT_EQ (view->events.back().kind, "wheel") << c.button;
        EXPECT_FLOAT_EQ (view->wheelDistance, c.distance) << c.button;
    }

    XEvent key {};
    key.xkey.type = KeyPress;
    key.xkey.keycode = XKeysymToKeycode (display, XK_a);
    key.xkey.same_screen = True;
    send (frame, key, KeyPressMask);
    key.xkey.keycode = XKeysymToKeycode (display, XK_Left);
    key.xkey.state = ControlMask;
    send (frame, key, KeyPressMask);
    ASSERT_EQ (view->keys.size(), 2u);
    EXPECT_EQ (view->keys[0].character, 'a');
    EXPECT_EQ (view->keys[1].virt, VKEY_LEFT);
    EXPECT_EQ (view->keys[1].modifier, MODIFIER_CONTROL);
}

TEST_F (X11Frame, ResizesFromEitherSide)
{
    CFrame frame (CRect (0, 0, 100, 50), nullptr);
    auto* view = new ColourView (CRect (0, 0, 400, 300), CColor (0, 0, 255));
    frame.addView (view);
    ASSERT_TRUE (frame.open (parent));

    ASSERT_TRUE (frame.setSize (300, 200));
    XWindowAttributes attributes;
    XSync (display, False);
    XGetWindowAttributes (display, frame.getWindow(), &attributes);
    EXPECT_EQ (attributes.width, 300);
    EXPECT_EQ (attributes.height, 200);
    frame.handleEvents();
    EXPECT_EQ (pixelOf (parent, 290, 190), CColor (0, 0, 255));

    frame.setViewSize (CRect (0, 0, 250, 150));
    XSync (display, False);
    XGetWindowAttributes (display, frame.getWindow(), &attributes);
    EXPECT_EQ (attributes.width, 250) << "a view-size change resizes the window too";

    // The host resizes the window: the frame follows the configure event.
    XResizeWindow (display, frame.getWindow(), 150, 120);
    XSync (display, False);
    frame.handleEvents();
    EXPECT_EQ (frame.getViewSize(), CRect (0, 0, 150, 120));
    EXPECT_EQ (pixelOf (parent, 140, 110), CColor (0, 0, 255));
    EXPECT_EQ (pixelOf (parent, 160, 110), CColor (0, 255, 0));
    EXPECT_FALSE (frame.setSize (0, 10));
}

TEST_F (X11Frame, AWindowOpenedHeldIsDrawnOnceWholeAtTheSizeItHasWhenReleased)
{
    CFrame frame (CRect (0, 0, 100, 50), nullptr);
    frame.setBackgroundColor (CColor (0, 0, 255));
    auto* left = new ColourView (CRect (0, 0, 50, 50), CColor (255, 0, 0));
    auto* right = new ColourView (CRect (200, 100, 300, 150), CColor (255, 255, 0));
    frame.addView (left);
    frame.addView (right);
    frame.setDrawingHeld (true);
    ASSERT_TRUE (frame.open (parent));
    ASSERT_TRUE (frame.setSize (300, 150));
    // An expose before the first draw has nothing to show yet.
    XClearArea (display, frame.getWindow(), 0, 0, 0, 0, True);
    XSync (display, False);
    frame.handleEvents();
    EXPECT_EQ (left->drawCount, 0);

    frame.setDrawingHeld (false);
    frame.idle();
    EXPECT_EQ (left->drawCount, 1);
    EXPECT_EQ (right->drawCount, 1);
    EXPECT_EQ (frame.getFullRedrawCount(), 1);
    EXPECT_EQ (pixelOf (frame.getWindow(), 10, 10), CColor (255, 0, 0));
    EXPECT_EQ (pixelOf (frame.getWindow(), 150, 75), CColor (0, 0, 255));
    EXPECT_EQ (pixelOf (frame.getWindow(), 299, 149), CColor (255, 255, 0)) << "the far corner of the final size";
}

TEST_F (X11Frame, TheWindowShowsEveryPixelOfTheFrameAtOddSizes)
{
    // Views on a diagonal: an image row read at the wrong stride or offset moves them.
    CFrame frame (CRect (0, 0, 391, 257), nullptr);
    for (int i = 0; i < 12; ++i)
        frame.addView (new ColourView (CRect (i * 31, i * 21, i * 31 + 23, i * 21 + 17),
                                       CColor ((uint8_t) (40 + 17 * i), (uint8_t) (250 - 19 * i), (uint8_t) (7 * i))));
    ASSERT_TRUE (frame.open (parent));
    struct Size
    {
        int width, height;
    };
    for (const Size& size : { Size { 391, 257 }, Size { 317, 203 }, Size { 399, 299 } })
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height));
        ASSERT_TRUE (frame.setSize (size.width, size.height));
        frame.handleEvents();
        frame.invalidateAll();
        frame.idle();
        const std::unique_ptr<CDrawContext> drawn = frame.renderToImage();
        ASSERT_NE (drawn, nullptr);
        XSync (display, False);
        XImage* image = XGetImage (display, frame.getWindow(), 0, 0, (unsigned) size.width, (unsigned) size.height,
                                   AllPlanes, ZPixmap);
        ASSERT_NE (image, nullptr);
        int differing = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
            {
                const unsigned long p = XGetPixel (image, x, y);
                const CColor c = drawn->getPixel (x, y);
                differing += CColor ((uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p) != c ? 1 : 0;
            }
        XDestroyImage (image);
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (X11Frame, ClosesAndReopensWithoutLeaking)
{
    CFrame frame (CRect (0, 0, 120, 80), nullptr);
    auto* view = new ColourView (CRect (0, 0, 60, 80), CColor (255, 0, 0));
    frame.addView (view);
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (frame.open (parent)) << round;
        const Window w = frame.getWindow();
        EXPECT_EQ (pixelOf (parent, 30, 40), CColor (255, 0, 0));
        frame.close();
        EXPECT_FALSE (frame.isOpen());
        EXPECT_EQ (frame.getWindow(), 0u);
        EXPECT_EQ (frame.getConnectionFd(), -1);
        EXPECT_FALSE (windowExists (w));
        EXPECT_EQ (frame.getNbViews(), 1) << "views outlive the window";
    }
    frame.handleEvents(); // closed: nothing to do
    frame.idle();
}

TEST_F (X11Frame, SurvivesTheHostDestroyingItsWindowFirst)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    frame.addView (new ColourView (CRect (0, 0, 100, 100), CColor (255, 0, 0)));
    ASSERT_TRUE (frame.open (parent));
    XDestroyWindow (display, parent); // the child window goes with it
    XSync (display, False);
    frame.invalidateAll();
    frame.idle(); // draws into a window that is gone
    frame.close();
    EXPECT_FALSE (frame.isOpen());

    parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 300, 0, 0, 0x00ff00);
    XMapWindow (display, parent);
    XSync (display, False);
    ASSERT_TRUE (frame.open (parent));
    frame.handleEvents();
    EXPECT_EQ (pixelOf (parent, 50, 50), CColor (255, 0, 0));
}

TEST_F (X11Frame, OpenFailsCleanlyWithoutParentOrDisplay)
{
    CFrame frame (CRect (0, 0, 10, 10), nullptr);
    EXPECT_FALSE (frame.open (0));
    EXPECT_FALSE (frame.open (0x7ffffff0)) << "no such window";
    EXPECT_FALSE (frame.isOpen());

    const std::string name = xvfb->getName();
    setenv ("DISPLAY", ":9999", 1);
    EXPECT_FALSE (frame.open (parent));
    setenv ("DISPLAY", name.c_str(), 1);
    EXPECT_TRUE (frame.open (parent));
}

namespace
{
int hostErrors = 0;
int countHostErrors (Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

/** Provokes an X error on the connection (a window that does not exist) and waits for it. */
void provokeError (Display* display)
{
    XMapWindow (display, 0x7ffffff0);
    XSync (display, False);
}
} // namespace

TEST_F (X11Frame, HostErrorHandlerIsBackOnceTheLastFrameCloses)
{
    const XErrorHandler before = XSetErrorHandler (countHostErrors);
    hostErrors = 0;
    {
        CFrame first (CRect (0, 0, 10, 10), nullptr);
        CFrame second (CRect (0, 0, 10, 10), nullptr);
        ASSERT_TRUE (first.open (parent));
        ASSERT_TRUE (second.open (parent));
        // While frames are open, the host's errors still reach the host's handler.
        provokeError (display);
        EXPECT_EQ (hostErrors, 1);
        first.close();
        provokeError (display);
        EXPECT_EQ (hostErrors, 2);
        second.close();
        // Both closed: the host's own handler is installed again, not a handler of the frames.
        EXPECT_EQ (XSetErrorHandler (countHostErrors), countHostErrors);
        provokeError (display);
        EXPECT_EQ (hostErrors, 3);

        // Opening again installs the frames' handler again, and closing removes it again.
        ASSERT_TRUE (first.open (parent));
        EXPECT_NE (XSetErrorHandler (nullptr), countHostErrors);
        XSetErrorHandler (countHostErrors); // a handler set while a frame is open stays
        first.close();
        EXPECT_EQ (XSetErrorHandler (countHostErrors), countHostErrors);
        // The next open chains to it again.
        ASSERT_TRUE (first.open (parent));
        provokeError (display);
        EXPECT_EQ (hostErrors, 4);
    }
    XSetErrorHandler (before);
}

namespace
{
/** A picture whose pixels another thread is still making until the test says they are ready; opaque black
    then. */
class LatePicture : public CBitmap
{
public:
    LatePicture (int width, int height) { setPendingImage (width, height, 1); }
    bool ready = false;
    mutable int made = 0;

protected:
    bool pixelsReady() const override { return ready; }
    void pixelsNeeded() const override
    {
        ++made;
        CBitmap::pixelsNeeded();
    }
};
} // namespace

TEST_F (X11Frame, TheWindowLeavesOutAPictureStillBeingMadeAndDrawsItOnceReady)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    frame.addView (new ColourView (CRect (0, 0, 200, 100), CColor (255, 0, 0)));
    auto* picture = new LatePicture (100, 100);
    auto* holder = new CView (CRect (0, 0, 100, 100));
    holder->setBackground (picture);
    frame.addView (holder);
    ASSERT_TRUE (frame.open (parent));
    frame.idle();

    // Drawn without waiting: what lies under the picture shows, and the window knows what it left out.
    EXPECT_EQ (pixelOf (frame.getWindow(), 50, 50), CColor (255, 0, 0));
    EXPECT_EQ (picture->made, 0);
    EXPECT_TRUE (frame.hasDeferredImages());
    const int redraws = frame.getFullRedrawCount();
    frame.idle();
    EXPECT_EQ (frame.getFullRedrawCount(), redraws) << "nothing is drawn again while the picture is not ready";

    // Once ready, the next idle draws the whole window with it.
    picture->ready = true;
    frame.idle();
    EXPECT_EQ (picture->made, 1);
    EXPECT_FALSE (frame.hasDeferredImages());
    EXPECT_EQ (frame.getFullRedrawCount(), redraws + 1);
    EXPECT_EQ (pixelOf (frame.getWindow(), 50, 50), kBlackCColor);
    EXPECT_EQ (pixelOf (frame.getWindow(), 150, 50), CColor (255, 0, 0));

    // An image drawn to be read waits for its pixels.
    auto* later = new LatePicture (100, 100);
    holder->setBackground (later);
    const auto image = frame.renderToImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (later->made, 1);
    EXPECT_EQ (image->getPixel (50, 50), kBlackCColor);
    EXPECT_FALSE (frame.hasDeferredImages());
    later->forget();
    picture->forget();
}

TEST_F (X11Frame, TheWindowShowsTheCursorAViewAsksForOrTheBusyCursorOverIt)
{
    const std::vector<unsigned long> cross = x11test::fontCursor (display, XC_crosshair);
    const std::vector<unsigned long> arrow = x11test::fontCursor (display, XC_left_ptr);
    const std::vector<unsigned long> watch = x11test::fontCursor (display, XC_watch);
    ASSERT_FALSE (cross.empty()) << "the server's cursor is read through XFixes";
    ASSERT_NE (cross, arrow);
    ASSERT_NE (watch, arrow);

    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* view = new ColourView (CRect (0, 0, 200, 100), CColor (255, 0, 0));
    frame.addView (view);
    view->setCursor (kCursorCrosshair); // asked before the window opens: shown once it does
    ASSERT_TRUE (frame.open (parent));
    x11test::movePointer (display, frame.getWindow(), 50, 50);
    EXPECT_EQ (x11test::shownCursor (display), cross);
    view->setCursor (kCursorDefault);
    EXPECT_EQ (x11test::shownCursor (display), arrow);
    view->setCursor (kCursorCrosshair);
    EXPECT_EQ (x11test::shownCursor (display), cross);

    // Closed and opened again, the window shows the kept cursor.
    frame.close();
    ASSERT_TRUE (frame.open (parent));
    x11test::movePointer (display, frame.getWindow(), 60, 50);
    EXPECT_EQ (x11test::shownCursor (display), cross);

    // The busy cursor covers the window whatever the view asks meanwhile; the view's comes back after it.
    frame.setOverrideCursor (kCursorBusy);
    EXPECT_EQ (x11test::shownCursor (display), watch);
    view->setCursor (kCursorDefault);
    view->setCursor (kCursorCrosshair);
    EXPECT_EQ (x11test::shownCursor (display), watch);
    frame.setOverrideCursor (kCursorDefault);
    EXPECT_EQ (x11test::shownCursor (display), cross);
}
