#pragma once

// X events sent to an open editor's window: clicks at content rectangles, and a browser's search typed
// and its one remaining row chosen. Include it last: Xlib's macros clash with other headers.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/testing/X11TestInput.h"

#include <gtest/gtest.h>

#include <string>

#include <X11/Xlib.h>

class EditorSearchInput
{
public:
    explicit EditorSearchInput(KestrinVST3_Editor& e)
        : editor(e), frame(e.getFrame()), display(XOpenDisplay(sharedDisplay().getName().c_str()))
    {
    }
    ~EditorSearchInput()
    {
        if (display != nullptr) XCloseDisplay(display);
    }
    bool isOpen() const { return display != nullptr && frame != nullptr; }

    /** A left click at the centre of a content rectangle, then the frame handles the events. */
    /** Has the frame handle what this connection sent: a round trip on each connection, in order, puts the
        sent events in the frame's queue before it reads (not only once the server gets round to it). */
    void deliver()
    {
        XSync(display, False);
        XSync(static_cast<Display*>(frame->getXDisplay()), False);
        frame->handleEvents();
    }

    void click(const CRect& content)
    {
        const CPoint p = inWindow(editor, content).getCenter();
        x11test::sendButton(display, frame->getWindow(), ButtonPress, int(p.x), int(p.y));
        x11test::sendButton(display, frame->getWindow(), ButtonRelease, int(p.x), int(p.y));
        deliver();
    }

    /** One wheel notch at the centre of a content rectangle (towards the user: down), with the modifier mask
        state held; then the frame handles the events. */
    void wheel(const CRect& content, bool towardsUser, unsigned int state = 0)
    {
        const CPoint p = inWindow(editor, content).getCenter();
        x11test::sendButton(display, frame->getWindow(), ButtonPress, int(p.x), int(p.y), state,
                            towardsUser ? Button5 : Button4);
        deliver();
    }

    /**
        Types text (lower-case letters) into browser's search field and presses Return; expects the one
        row expected to remain, and clicks it (drawn first: the list then knows its mark column).
    */
    void searchAndChoose(SimpleBrowserPane& browser, const char* text, const char* expected)
    {
        click(browser.getSearchField()->getViewSize());
        typeAndReturn(text);
        ASSERT_TRUE(browser.waitForQuery(10000));
        GOTextList* rows = browser.getList()->getList();
        ASSERT_EQ(rows->getLineCount(), 1);
        char name[256];
        rows->getLineText(0, name, sizeof(name));
        EXPECT_STREQ(name, expected);
        frame->renderToImage();
        const CRect& box = rows->getViewSize();
        click(CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()));
    }

    /** Types text (lower-case letters) where the keys go, presses Return, then the frame handles the events. */
    void typeAndReturn(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
        {
            const char one[2] = {*c, 0};
            x11test::sendKey(display, frame->getWindow(), XStringToKeysym(one));
        }
        x11test::sendKey(display, frame->getWindow(), XStringToKeysym("Return"));
        deliver();
    }

private:
    KestrinVST3_Editor& editor;
    CFrame* frame;
    Display* display;
};
