#pragma once

// A fixture for tests of real X11 windows: a private Xvfb display per test
// suite, and per test a connection and a mapped 400 x 300 parent window, as a
// host's window that a frame embeds in.

#include "platform/gui/CFrame.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <memory>

#include <X11/Xlib.h>

class XvfbParentWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<XvfbDisplay>(); }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (xvfb->isRunning()) << xvfb->getError();
        CFrame::setMagnification (1.0);
        display = XOpenDisplay (xvfb->getName().c_str());
        ASSERT_NE (display, nullptr);
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 400, 300, 0, 0, 0x00ff00);
        XMapWindow (display, parent);
        XSync (display, False);
    }

    void TearDown() override
    {
        CFrame::setMagnification (1.0);
        if (display != nullptr)
        {
            if (parent != 0)
                XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    static inline std::unique_ptr<XvfbDisplay> xvfb;
    Display* display = nullptr;
    Window parent = 0;
};
