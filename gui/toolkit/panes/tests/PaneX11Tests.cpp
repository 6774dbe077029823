// A tabbed pane, a scrollable list and the patch name stepper shown in a real
// X11 frame under a private Xvfb display, driven by X button and wheel events
// at the editor's magnification and read back from the window.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/toolkit/tests/X11TestHelpers.h"

namespace widgettest
{
namespace
{
/** Steps through a list of patch names when the arrows are pressed, as a patch browser does. */
class PatchStepper : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // Values under 0.5 are dropped, so a button going back to 0 does not count as a second
        // step. The null check covers calls before a test has set pane.
        if (pane == nullptr || control == nullptr || control->getValue() < 0.5f) return;
        // The list must not be empty, since n is the divisor in both wraps below.
        const int n = int(names.size());
        if (control == pane->getDownArrow())
            index = (index + 1) % n;
        else if (control == pane->getUpArrow())
            index = (index + n - 1) % n;
        else if (control == pane->getClickArea())
            ++nameClicks;
        else
            return;
        // Reached by name clicks as well, which set the same name once more; index changes only
        // through the arrows.
        pane->setName(names[size_t(index)].c_str());
    }
    // Not owned. It is filled in after construction because the pane itself needs the stepper as
    // its listener first.
    PatchNameWithSteppersPane* pane = nullptr;
    std::vector<std::string> names{"default", "Bright Keys", "Warm Pad"};
    int index = 0;
    int nameClicks = 0;
};

/** A private X display with a parent window, the editor's magnification at 1.2 while a test runs. */
class PanesInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with a display that was not opened.
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
        display = XOpenDisplay(xvfb.getName().c_str());
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 300, 0, 0, 0);
        XMapWindow(display, parent);
        // Requests are queued on the client side; this sends them and waits until the server has
        // handled them, so the parent window exists before a frame opens in it.
        XSync(display, False);
        // The magnification is shared by all frames, so it is set before a test body creates one.
        CFrame::setMagnification(scale);
    }
    void TearDown() override
    {
        // Comes before the early return, so that later tests find a magnification of 1.0 even when
        // the display failed to open.
        CFrame::setMagnification(1.0);
        if (display == nullptr) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    /** Window coordinate of content coordinate v. */
    int at(double v) const { return int(v * scale); }
    /** Pixels of the name's blue in the window over content rectangle r (read in one request). */
    int bluePixels(CFrame& frame, const CRect& r) const
    {
        XSync(display, False);
        // Each edge is scaled on its own and the difference taken, so the size agrees with the
        // origin used below. The name area (20, 14, 210, 37) becomes 228 by 28 pixels.
        const int w = at(r.right) - at(r.left), h = at(r.bottom) - at(r.top);
        // The rectangle has to lie inside the window, or X refuses the request.
        XImage* image = XGetImage(display, frame.getWindow(), at(r.left), at(r.top), unsigned(w), unsigned(h),
                                  AllPlanes, ZPixmap);
        // With -1 a failed read falls below the callers' minimum of 20 and fails their check.
        if (image == nullptr) return -1;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Takes the pixel as red, green and blue bytes from high to low, which suits a 24
                // bit true colour visual.
                const unsigned long p = XGetPixel(image, x, y);
                // The wide tolerance of 30 lets in some of the smoothed edge pixels of the text as
                // well as its solid ones.
                n += near(CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255), CColor(94, 182, 255, 255), 30)
                         ? 1
                         : 0;
            }
        XDestroyImage(image);
        return n;
    }

    const double scale = 1.2;
    // The server object lives until the fixture is destroyed, which is after TearDown has closed
    // the connection to it.
    XvfbDisplay xvfb;
    Display* display = nullptr;
    Window parent = 0;
};
} // namespace

TEST_F(PanesInAWindow, TabHeadersChooseThePageShownInTheWindow)
{
    {
        WidgetListener listener;
        CFrame frame(CRect(0, 0, 300, 150), nullptr);
        auto* tabs = new TabbedPaneWithTabs(4, 10, 10, 60, 20, 0, 0, &listener, -1, 0, 0, false,
                                            CColor(40, 40, 40, 255), CColor(200, 120, 0, 255),
                                            CFontDesc("ArialMT", 12), false, false, -1, false);
        const CColor pageColours[] = {CColor(255, 0, 0, 255), CColor(0, 0, 255, 255)};
        // Pages and fills are local arrays, and each fill keeps to the page at its own index. They
        // have to be detached by hand at the end of the test.
        GOPane pages[] = {GOPane(tabs, -1), GOPane(tabs, -1)};
        GOTextDisplay fills[] = {GOTextDisplay(10, 40, 200, 80, &pages[0], -1, 1, 0),
                                 GOTextDisplay(10, 40, 200, 80, &pages[1], -1, 1, 0)};
        for (int i = 0; i < 2; ++i)
        {
            // Back and frame share one colour, so a sample cannot hit a border of some other
            // colour.
            fills[i].setBackColor(pageColours[i]);
            fills[i].setFrameColor(pageColours[i]);
            pages[i].addControl(&fills[i]);
            tabs->addTab(&pages[i], i == 0 ? "Red" : "Blue");
        }
        // The pane is added and given its frame before the window opens; the other tests here keep
        // to the same order.
        frame.addView(tabs);
        tabs->setFrame(&frame);
        ASSERT_TRUE(frame.open(parent));
        // Idling comes before each pixel read so that pending drawing has reached the window.
        frame.idle();
        // No tab has been clicked yet: the page added first is the one shown.
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(100), at(80)), pageColours[0]));

        // The second header lies at content x 70..130, y 10..30.
        clickButton(display, frame, Button1, at(100), at(20), 1000);
        // The index has already changed when the click returns, while the picture is read only
        // after the next idle.
        EXPECT_EQ(tabs->getCurrentIndex(), 1);
        frame.idle();
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(100), at(80)), pageColours[1]))
            << describe(windowPixel(display, frame.getWindow(), at(100), at(80)));
        // The point is close to the top left corner of the second header, clear of its text, so it
        // shows the header's back colour.
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(75), at(12)), CColor(200, 120, 0, 255)))
            << "the chosen header is coloured";

        clickButton(display, frame, Button1, at(40), at(20), 2000);
        EXPECT_EQ(tabs->getCurrentIndex(), 0);
        frame.idle();
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(100), at(80)), pageColours[0]));
        frame.close();
        // The pages are taken out of the tabs first and the fills out of their pages next, since
        // both arrays end with this scope.
        for (GOPane& page : pages)
            tabs->removePane(&page, true);
        for (int i = 0; i < 2; ++i)
            pages[i].removeControl(&fills[i], false);
    }
}

TEST_F(PanesInAWindow, ListControlScrollsWithTheWheelAndSelectsWithClicks)
{
    {
        WidgetListener listener;
        CFrame frame(CRect(0, 0, 300, 200), nullptr);
        // Rows are 20 high in a list 100 high, so five of the thirty entries fit and there is
        // plenty to scroll.
        auto* list = new GOListControl(10, 10, &listener, -1, nullptr, 150, 100, 20, 0, 0,
                                       GOListControl::kPlain, false, true);
        for (int i = 0; i < 30; ++i)
            list->addEntry(("Entry " + std::to_string(i)).c_str());
        frame.addView(&list->asPane());
        list->setFrame(&frame);
        ASSERT_TRUE(frame.open(parent));
        frame.idle();

        // The second row (content y 30..50) is clicked: line 1 is selected.
        clickButton(display, frame, Button1, at(60), at(38), 1000);
        // The list's top is 10, so y 38 falls in row (38 - 10) / 20 = 1.
        EXPECT_EQ(list->getSelectedIndex(), 1);
        frame.idle();
        const CColor selection = list->getList()->selectionColour;
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(140), at(38)), selection, 6));

        // Two notches towards the user: the list moves down three lines a notch and the selection row moves
        // up out of view.
        clickButton(display, frame, Button5, at(60), at(60), 2000);
        clickButton(display, frame, Button5, at(60), at(60), 3000);
        EXPECT_EQ(list->getList()->getFirstVisible(), 2 * GOListControl::kWheelRows);
        float total = 0, visible = 0, position = 0, barTotal = 0, barVisible = 0, barPosition = 0;
        // List and bar are asked separately, so the positions agree only if the wheel moved both.
        list->getList()->getScrollMetrics(total, visible, position);
        list->getScrollBar()->getScrollMetrics(barTotal, barVisible, barPosition);
        EXPECT_EQ(barPosition, position) << "the bar follows";
        frame.idle();
        EXPECT_FALSE(near(windowPixel(display, frame.getWindow(), at(140), at(38)), selection, 6));
        clickButton(display, frame, Button4, at(60), at(60), 4000);
        clickButton(display, frame, Button4, at(60), at(60), 5000);
        EXPECT_EQ(list->getList()->getFirstVisible(), 0);
        frame.idle();
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(140), at(38)), selection, 6))
            << "line 1 shows in the second row again";
        frame.close();
    }
}

TEST_F(PanesInAWindow, ArrowsStepThroughPatchNamesShownInTheWindow)
{
    // The strips and the stepper are declared outside the inner scope, so they outlive the frame
    // and the pane that uses them.
    Strip up(12, 8, {CColor(0, 200, 0, 255), CColor(0, 100, 0, 255)});
    Strip down(12, 8, {CColor(200, 0, 200, 255), CColor(100, 0, 100, 255)});
    Strip back(200, 30, {CColor(30, 30, 30, 255)});
    PatchStepper stepper;
    {
        CFrame frame(CRect(0, 0, 340, 80), nullptr);
        auto* pane = new PatchNameWithSteppersPane(&stepper, 0, 10, 10, 20, 14, 210, 12, back.get(), up.get(),
                                                   down.get(), "Piano");
        // Until this is set the stepper ignores whatever the pane reports.
        stepper.pane = pane;
        pane->setName(stepper.names[0].c_str());
        frame.addView(pane);
        pane->setFrame(&frame);
        ASSERT_TRUE(frame.open(parent));
        frame.idle();
        // The suffix "Piano" is added because the name is "default"; the names reached later
        // appear without it.
        EXPECT_STREQ(pane->getNameDisplay()->getTextPointer(), "default Piano");
        const CRect nameArea(20, 14, 210, 37);
        EXPECT_GT(bluePixels(frame, nameArea), 20) << "the name is drawn";
        // The up arrow lies at 213..225 by 12..20. Its first picture, the brighter green, shows
        // while it is not pressed.
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), at(219), at(15)), CColor(0, 200, 0, 255), 6));

        // The down arrow (content 213..225 x 20..28) steps to the next patch, twice; the up arrow back.
        clickButton(display, frame, Button1, at(219), at(24), 1000);
        EXPECT_EQ(stepper.index, 1);
        EXPECT_STREQ(pane->getNameDisplay()->getTextPointer(), "Bright Keys");
        clickButton(display, frame, Button1, at(219), at(24), 2000);
        EXPECT_STREQ(pane->getNameDisplay()->getTextPointer(), "Warm Pad");
        clickButton(display, frame, Button1, at(219), at(15), 3000);
        EXPECT_STREQ(pane->getNameDisplay()->getTextPointer(), "Bright Keys");
        clickButton(display, frame, Button1, at(219), at(15), 4000);
        clickButton(display, frame, Button1, at(219), at(15), 5000);
        // The index was 1, so the two presses lead through 0 to 2.
        EXPECT_EQ(stepper.index, 2) << "stepping back from the first wraps to the last";

        // A click on the name reaches the listener through the click area.
        clickButton(display, frame, Button1, at(100), at(25), 6000);
        // The click area lies under the name's text, which takes no mouse input itself.
        EXPECT_EQ(stepper.nameClicks, 1);

        frame.idle();
        EXPECT_GT(bluePixels(frame, nameArea), 20) << "the new name is drawn";
        frame.close();
    }
}
} // namespace widgettest
