// The editor's frame window takes drops from other programs: opened under a
// private Xvfb display, it declares XDND and hands a peer's file list to the
// view under the pointer.

#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/frame/FileDropHandler.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/frame/OnDropDetector.h"

#include "platform/gui/CDragContainer.h"
#include "platform/gui/X11DragAndDrop.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "gui/toolkit/tests/X11TestHelpers.h"

#include <X11/Xatom.h>

namespace
{
class DroppedFiles : public OnDropHandler
{
public:
    void canvasDrop(GOCanvas*, CDragContainer* drag, const CPoint&) override { files = drag->getFiles(); }
    std::vector<std::string> files;
};

class DetectedFiles : public FileDropHandler
{
public:
    void fileDropped(const XjString& path) override { files.emplace_back(path.getText()); }
    std::vector<std::string> files;
};
/** An editor frame window opened in a parent window of a private display, and a peer window that drops on it. */
class GOFrameDrops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
        d = XOpenDisplay(xvfb.getName().c_str());
        ASSERT_NE(d, nullptr);
        parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
        peer = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 500, 10, 10, 0, 0, 0);
        XMapWindow(d, parent);
        XSync(d, False);
        window = frame.openWindow(parent);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        frame.closeWindow();
        // The window leaves its views unreleased: they belong to whoever made them, here the test.
        for (CView* view : owned)
            view->forget();
        if (d == nullptr) return;
        XDestroyWindow(d, peer);
        XDestroyWindow(d, parent);
        XCloseDisplay(d);
    }

    XvfbDisplay xvfb;
    Display* d = nullptr;
    Window parent = 0, peer = 0;
    GOFrame frame{CRect(0, 0, 300, 200), nullptr};
    ContextualMenuCFrame* window = nullptr;

    /** Adds view to the window; the fixture releases it after the window is closed. */
    template <class View> View* addOwned(View* view)
    {
        window->addView(view);
        owned.push_back(view);
        return view;
    }
    std::vector<CView*> owned;
};
} // namespace

TEST_F(GOFrameDrops, TheEditorWindowDeclaresXdndAndAPeersFileReachesACanvas)
{
    DroppedFiles dropped;
    auto* canvas = new GOCanvas(CRect(0, 0, 300, 200), nullptr, false, nullptr, 1);
    canvas->setDropHandler(&dropped);
    addOwned(canvas);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(d, window->getWindow(), XInternAtom(d, "XdndAware", False), 0, 1, False,
                                          XA_ATOM, &type, &format, &count, &remaining, &data));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((unsigned long) X11DragAndDrop::kVersion, *reinterpret_cast<unsigned long*>(data));
    XFree(data);

    // A file manager's drop: enter, position, drop, then the list on request.
    bool accepted = false;
    EXPECT_TRUE(widgettest::dropFromPeer(d, *window, peer, "file:///tmp/from%20a%20peer.mid\r\n", 20, 20, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(std::vector<std::string>{"/tmp/from a peer.mid"}, dropped.files);
}

TEST_F(GOFrameDrops, FilesDroppedByAPeerReachTheDropDetectorUnderThePointer)
{
    DetectedFiles left, right;
    addOwned(new OnDropDetector(&left, nullptr, 0, 0, 150, 200, true));
    addOwned(new OnDropDetector(&right, nullptr, 150, 0, 150, 200, true));

    const std::string list = "file:///tmp/one.mid\r\nhttps://example.org/not-a-file\r\nfile:///tmp/two%20b.mid\r\n";
    EXPECT_TRUE(widgettest::dropFromPeer(d, *window, peer, list, 220, 40));
    EXPECT_TRUE(left.files.empty());
    EXPECT_EQ((std::vector<std::string>{"/tmp/one.mid", "/tmp/two b.mid"}), right.files);
}
