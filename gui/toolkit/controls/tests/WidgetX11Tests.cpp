// Buttons shown in a real X11 frame under a private Xvfb display, pressed
// through X events at the editor's magnification, read back from the window.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include "gui/toolkit/tests/X11TestHelpers.h"

namespace widgettest
{
TEST(WidgetsInAWindow, RadioBarAndTextButtonAnswerXClicksAtMagnification)
{
    // Declared first, so the private server is shut down last, after the X connection opened below
    // has been closed.
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
    Display* display = XOpenDisplay(xvfb.getName().c_str());
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 200, 0, 0, 0);
    XMapWindow(display, parent);
    // XSync waits until the server has handled the create and map requests, so the parent exists
    // before the frame is opened inside it.
    XSync(display, False);

    const double scale = 1.2;
    // This sets CFrame's own magnification, not that of one frame. It is in place before the frame
    // is built and goes back to 1.0 at the end, so that later tests in the process start
    // unmagnified.
    CFrame::setMagnification(scale);
    {
        const std::vector<CColor> colours = {CColor(255, 0, 0), CColor(0, 255, 0), CColor(0, 0, 255)};
        Strip strip(90, 20, colours);
        WidgetListener listener;
        // The inner scope destroys the frame, the strip and the listener before the parent window
        // and the connection go away.
        CFrame frame(CRect(0, 0, 300, 100), nullptr);
        auto* bar = new GORadioButtonBar(10, 10, 3, strip.get(), &listener, 21, nullptr, 1, true, false);
        auto* toggle = new GOTextDisplayOnOff(10, 50, 80, 20, &listener, 22, true, false, false, {}, {}, {},
                                              {}, {}, {}, false, 1, 0, false);
        toggle->applyDefaultColours();
        toggle->setText("Toggle");
        frame.addView(bar);
        frame.addView(toggle);
        ASSERT_TRUE(frame.open(parent));
        frame.idle();
        // Content (20, 20) is window pixel (24, 24), inside the first button. It shows the strip's
        // first colour while index 0 is selected.
        EXPECT_TRUE(
            near(windowPixel(display, frame.getWindow(), int(20 * scale), int(20 * scale)), colours[0]));

        // The third button lies at content x 70..100; the window is magnified by 1.2.
        sendButton(display, frame, ButtonPress, int(85 * scale), int(20 * scale), 1000);
        sendButton(display, frame, ButtonRelease, int(85 * scale), int(20 * scale), 1050);
        EXPECT_EQ(bar->getSelectedIndex(), 2);
        ASSERT_FALSE(listener.controls.empty());
        EXPECT_EQ(listener.controls.back(), bar);
        EXPECT_NEAR(listener.values.back(), intToParam(2), 1e-7);
        frame.idle();
        EXPECT_TRUE(
            near(windowPixel(display, frame.getWindow(), int(20 * scale), int(20 * scale)), colours[2]))
            << "the window shows the bar's third frame";

        // Content (13, 53) is three pixels in from the toggle's top left corner, so the sample
        // reads background. Scaled and truncated it is window pixel (15, 63).
        const CColor offBack(70, 73, 86), onBack(94, 182, 255);
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), int(13 * scale), int(53 * scale)), offBack));
        sendButton(display, frame, ButtonPress, int(40 * scale), int(60 * scale), 3000);
        sendButton(display, frame, ButtonRelease, int(40 * scale), int(60 * scale), 3050);
        EXPECT_EQ(toggle->getValue(), 1.0f);
        EXPECT_EQ(listener.controls.back(), toggle);
        frame.idle();
        EXPECT_TRUE(near(windowPixel(display, frame.getWindow(), int(13 * scale), int(53 * scale)), onBack));
        // Each of the two clicks adds one "be" pair, so neither gesture is left open or reported
        // twice.
        EXPECT_EQ(listener.gestures, "bebe");
        frame.close();
    }
    CFrame::setMagnification(1.0);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
} // namespace widgettest
