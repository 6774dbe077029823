// Popup menus and message boxes as real windows under a private Xvfb
// display. The test's thread opens them from a real frame and waits in their
// nested loop; a second thread, with its own connection, finds the window
// the way a user sees it (a new top-level window), checks that the frame
// keeps drawing meanwhile, and answers with X events sent to the window.

#include "GuiTestViews.h"
#include "XvfbParentWindow.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"
#include "platform/gui/CMessageBox.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/testing/X11TestInput.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{
constexpr auto kPatience = std::chrono::seconds (5);
} // namespace

class ModalWindows : public XvfbParentWindowTest
{
protected:
    void SetUp() override
    {
        XvfbParentWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        frame = std::make_unique<CFrame> (CRect (0, 0, 400, 300), nullptr);
        ASSERT_TRUE (frame->open (parent));
    }

    void TearDown() override
    {
        frame.reset();
        XvfbParentWindowTest::TearDown();
    }

    std::unique_ptr<CFrame> frame;
};


using namespace x11test;

TEST_F (ModalWindows, APopupMenuOpensUnderItsControlAndAClickChoosesWhileTheFrameDraws)
{
    auto* marker = new ColourView (CRect (300, 200, 340, 240), {200, 0, 0, 255});
    frame->addView (marker);
    auto* menu = new COptionMenu (CRect (10, 10, 110, 25), nullptr, 1);
    for (const char* entry : {"Zero", "One", "Two", "Three"})
        menu->addEntry (entry);
    menu->setCurrent (0);
    frame->addView (menu);
    frame->idle();
    // Changed while the menu will be open: only the nested loop can draw it.
    marker->colour = {0, 0, 200, 255};
    marker->setDirty();

    std::atomic<bool> sawRedraw {false};
    std::atomic<int> popupX {-1}, popupY {-1};
    std::thread user ([&] {
        Display* own = XOpenDisplay (xvfb->getName().c_str());
        if (own == nullptr)
            return;
        if (const Window popup = waitForTopLevel (own, true, parent))
        {
            XWindowAttributes attributes;
            XGetWindowAttributes (own, popup, &attributes);
            popupX = attributes.x;
            popupY = attributes.y;
            const auto end = std::chrono::steady_clock::now() + kPatience;
            while (! sawRedraw && std::chrono::steady_clock::now() < end)
                sawRedraw = closeTo (pixelOf (own, frame->getWindow(), 320, 220), {0, 0, 200, 255});
            // The third entry's middle, in the popup's own coordinates.
            const int x = 30, y = (int) (CMenuPopup::kBorder + 2.5 * CMenuPopup::kRowHeight);
            sendMotion (own, popup, x, y);
            sendButton (own, popup, ButtonPress, x, y);
            sendButton (own, popup, ButtonRelease, x, y);
        }
        XCloseDisplay (own);
    });
    frame->injectMouseDown (CPoint (20, 15), kLButton);
    user.join();

    EXPECT_EQ (popupX, 10);
    EXPECT_EQ (popupY, 25);
    EXPECT_TRUE (sawRedraw);
    EXPECT_EQ (menu->getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ (menu->getValue(), 2.0f);
    // The popup is gone and the frame still draws.
    EXPECT_EQ (findTopLevel (display, true, parent), 0u);
    marker->colour = {0, 200, 0, 255};
    marker->setDirty();
    frame->idle();
    EXPECT_TRUE (closeTo (pixelOf (display, frame->getWindow(), 320, 220), {0, 200, 0, 255}));
}

TEST_F (ModalWindows, AMessageBoxOverTheFrameIsAnsweredByKeys)
{
    struct Case
    {
        std::vector<KeySym> keys;
        int answer;
    };
    XResizeWindow (display, parent, 600, 400);
    ASSERT_TRUE (frame->setSize (600, 400));
    for (const Case& c : {Case {{XK_Return}, 0}, Case {{XK_Tab, XK_Return}, 1}, Case {{XK_Escape}, 1}})
    {
        std::atomic<bool> titled {false};
        std::atomic<int> boxX {-1};
        std::thread user ([&] {
            Display* own = XOpenDisplay (xvfb->getName().c_str());
            if (own == nullptr)
                return;
            if (const Window box = waitForTopLevel (own, false, parent))
            {
                char* name = nullptr;
                if (XFetchName (own, box, &name) != 0 && name != nullptr)
                {
                    titled = std::string (name) == "Caution";
                    XFree (name);
                }
                XWindowAttributes attributes;
                XGetWindowAttributes (own, box, &attributes);
                boxX = attributes.x;
                for (const KeySym key : c.keys)
                    sendKey (own, box, key);
            }
            XCloseDisplay (own);
        });
        const int answer = CMessageBox::run (frame.get(), "Caution", "Overwrite existing file a.txt?", {"OK", "Cancel"}, 1);
        user.join();
        EXPECT_EQ (answer, c.answer);
        EXPECT_TRUE (titled);
        // Centred over the frame.
        EXPECT_EQ (boxX, (600 - (int) CMessageBox::kWidth) / 2);
        EXPECT_EQ (findTopLevel (display, false, parent), 0u);
    }
}

TEST_F (ModalWindows, AHostDestroyingItsWindowUnderAnOpenBoxEndsNothingButTheBox)
{
    std::thread user ([&] {
        Display* own = XOpenDisplay (xvfb->getName().c_str());
        if (own == nullptr)
            return;
        if (const Window box = waitForTopLevel (own, false, parent))
        {
            XDestroyWindow (own, parent);
            XSync (own, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            sendKey (own, box, XK_Escape);
        }
        XCloseDisplay (own);
    });
    const int answer = CMessageBox::run (frame.get(), "Caution", "Still there?", {"OK", "Cancel"}, 1);
    user.join();
    EXPECT_EQ (answer, 1);
    frame.reset();
    parent = 0;
}
