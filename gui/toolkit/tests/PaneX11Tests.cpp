// A tabbed pane and a scrollable list shown in a real X11 frame under a private
// Xvfb display, driven by X button and wheel events at the editor's
// magnification and read back from the window.

#include "WidgetTestHelpers.h"

#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextList.h"
#include "gui/toolkit/TabbedPane.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <string>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace widgettest
{
namespace
{
CColor paneWindowPixel(Display* display, Window w, int x, int y)
{
    // Lets the server finish the drawing requests sent so far on this connection before the pixel
    // is fetched.
    XSync(display, False);
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives alpha 4, while a successful one has 255, so the two can be told apart in
    // a failure text.
    if (image == nullptr) return {1, 2, 3, 4};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Expects pixels laid out as 0xRRGGBB: 0xC87800 gives 200, 120, 0.
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
}

/** Presses and releases an X button (1 left, 4 and 5 the wheel) at window point (x, y). */
void clickPaneButton(Display* display, CFrame& frame, unsigned int button, int x, int y, Time time)
{
    // Press and release are sent and handled one at a time, so the frame has dealt with the press
    // before the release exists. The release is stamped 20 ms later, and callers start their
    // clicks 1000 ms apart.
    for (int type : {ButtonPress, ButtonRelease})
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
        // Goes to clients that selected this kind of button event on the window, so the mask has
        // to match the type.
        XSendEvent(display, frame.getWindow(), False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XSync(display, False);
        frame.handleEvents();
        time += 20;
    }
}

// Holds the private X server, a connection to it and a mapped parent window for one test. If the
// server or the connection fails, display stays null; the tests assert on that before using the
// parent.
struct XSession
{
    XSession()
    {
        if (! xvfb.isRunning()) return;
        display = XOpenDisplay(xvfb.getName().c_str());
        if (display == nullptr) return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 300, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
    }
    ~XSession()
    {
        // The magnification is shared by all frames, so it is restored first, even when no display
        // was opened or an assertion ended the test early.
        CFrame::setMagnification(1.0);
        if (display == nullptr) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    // The destructor's body runs before members are destroyed, so the connection is closed while
    // the server is still running.
    XvfbDisplay xvfb;
    Display* display = nullptr;
    Window parent = 0;
};
} // namespace

TEST(PanesInAWindow, TabHeadersChooseThePageShownInTheWindow)
{
    XSession x;
    ASSERT_TRUE(x.xvfb.isRunning()) << x.xvfb.getError();
    ASSERT_NE(x.display, nullptr);
    const double scale = 1.2;
    // Set before the frame is created. Content coordinates are multiplied by it to get window
    // pixels: (100, 80) becomes (120, 96).
    CFrame::setMagnification(scale);
    {
        WidgetListener listener;
        CFrame frame(CRect(0, 0, 300, 150), nullptr);
        auto* tabs = new TabbedPaneWithTabs(4, 10, 10, 60, 20, 0, 0, &listener, -1, 0, 0, false,
                                            CColor(40, 40, 40, 255), CColor(200, 120, 0, 255),
                                            CFontDesc("ArialMT", 12), false, false, -1, false);
        const CColor pageColours[] = {CColor(255, 0, 0, 255), CColor(0, 0, 255, 255)};
        // Pages and fills are local arrays, not heap objects like tabs, so they must be detached
        // before this block ends.
        GOPane pages[] = {GOPane(tabs, -1), GOPane(tabs, -1)};
        GOTextDisplay fills[] = {GOTextDisplay(10, 40, 200, 80, &pages[0], -1, 1, 0),
                                 GOTextDisplay(10, 40, 200, 80, &pages[1], -1, 1, 0)};
        // Frame and background share one colour, so a single pixel is enough to tell which page is
        // shown.
        for (int i = 0; i < 2; ++i)
        {
            fills[i].setBackColor(pageColours[i]);
            fills[i].setFrameColor(pageColours[i]);
            pages[i].addControl(&fills[i]);
            tabs->addTab(&pages[i], i == 0 ? "Red" : "Blue");
        }
        frame.addView(tabs);
        tabs->setFrame(&frame);
        ASSERT_TRUE(frame.open(x.parent));
        // Idle comes before each first look at a new state, so that the window is painted when the
        // pixel is read.
        frame.idle();
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(100 * scale), int(80 * scale)),
                         pageColours[0]));

        // The second header lies at content x 70..130, y 10..30.
        clickPaneButton(x.display, frame, Button1, int(100 * scale), int(20 * scale), 1000);
        EXPECT_EQ(tabs->getCurrentIndex(), 1);
        frame.idle();
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(100 * scale), int(80 * scale)),
                         pageColours[1]))
            << describe(paneWindowPixel(x.display, frame.getWindow(), int(100 * scale), int(80 * scale)));
        // A point 5 units into the second header and 2 below its top, at window pixel (90, 14).
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(75 * scale), int(12 * scale)),
                         CColor(200, 120, 0, 255)))
            << "the chosen header is coloured";

        clickPaneButton(x.display, frame, Button1, int(40 * scale), int(20 * scale), 2000);
        EXPECT_EQ(tabs->getCurrentIndex(), 0);
        frame.idle();
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(100 * scale), int(80 * scale)),
                         pageColours[0]));
        frame.close();
        // The pages leave the pane first and the displays then leave their pages. Scope exit
        // destroys the arrays before the frame, which would otherwise leave tabs with pointers to
        // dead pages.
        for (GOPane& page : pages) tabs->removePane(&page, true);
        for (int i = 0; i < 2; ++i) pages[i].removeControl(&fills[i], false);
    }
}

TEST(PanesInAWindow, ListControlScrollsWithTheWheelAndSelectsWithClicks)
{
    XSession x;
    ASSERT_TRUE(x.xvfb.isRunning()) << x.xvfb.getError();
    ASSERT_NE(x.display, nullptr);
    const double scale = 1.2;
    CFrame::setMagnification(scale);
    {
        WidgetListener listener;
        CFrame frame(CRect(0, 0, 300, 200), nullptr);
        // Rows are 20 high in a list 100 high, so 5 of the 30 entries fit and there is room to
        // scroll.
        auto* list = new GOListControl(10, 10, &listener, -1, nullptr, 150, 100, 20, 0, 0, GOListControl::kPlain,
                                       false, true);
        for (int i = 0; i < 30; ++i) list->addEntry(("Entry " + std::to_string(i)).c_str());
        frame.addView(list);
        list->setFrame(&frame);
        ASSERT_TRUE(frame.open(x.parent));
        frame.idle();

        // The second row (content y 30..50) is clicked: line 1 is selected.
        clickPaneButton(x.display, frame, Button1, int(60 * scale), int(38 * scale), 1000);
        // Rows start at y 10, so y 38 falls in 30..50, the second row, whose line has index 1.
        EXPECT_EQ(list->getSelectedIndex(), 1);
        frame.idle();
        const CColor selection = list->getList()->selectionColour;
        // Looks at x 140, well to the right of the click, to show that the selection colour runs
        // along the row and not just behind the text.
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(140 * scale), int(38 * scale)), selection,
                         6));

        // Two turns towards the user: the list moves down two lines and the selection row moves up out of view.
        clickPaneButton(x.display, frame, Button5, int(60 * scale), int(60 * scale), 2000);
        clickPaneButton(x.display, frame, Button5, int(60 * scale), int(60 * scale), 3000);
        // Each wheel event moves the list by one line, so two of them take the first visible line
        // from 0 to 2.
        EXPECT_EQ(list->getList()->getFirstVisible(), 2);
        float total = 0, visible = 0, position = 0, barTotal = 0, barVisible = 0, barPosition = 0;
        list->getList()->getScrollMetrics(total, visible, position);
        list->getScrollBar()->getScrollMetrics(barTotal, barVisible, barPosition);
        // The wheel was turned over the list, not over the bar, so equal positions show that the
        // list passes its scrolling on.
        EXPECT_EQ(barPosition, position) << "the bar follows";
        frame.idle();
        EXPECT_FALSE(near(paneWindowPixel(x.display, frame.getWindow(), int(140 * scale), int(38 * scale)), selection,
                          6));
        // One turn the other way brings the first visible line from 2 back to 1.
        clickPaneButton(x.display, frame, Button4, int(60 * scale), int(60 * scale), 4000);
        EXPECT_EQ(list->getList()->getFirstVisible(), 1);
        frame.idle();
        // Row one covers y 10..30, so y 18 lies in it. The selection has stayed with its line
        // instead of with the place that was clicked.
        EXPECT_TRUE(near(paneWindowPixel(x.display, frame.getWindow(), int(140 * scale), int(18 * scale)), selection,
                         6))
            << "line 1 now shows in the first row";
        frame.close();
    }
}
} // namespace widgettest
