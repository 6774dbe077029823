// A groove dragged out of an editor window under a private Xvfb display: the
// press on the handle writes the MIDI file and starts an XDND drag, the drop
// lands on another window's view as a uri-list file, and python3-mido reads the
// groove's notes from the file that arrived.

#include "GrooveTestSupport.h"

#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/X11DragAndDrop.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace groovetest
{
namespace
{
/** A view that takes drops and records the files of the last one. */
class FileDropView : public CView
{
public:
    explicit FileDropView(const CRect& rect) : CView(rect) {}
    bool onDrop(CDragContainer* drag, const CPoint&) override
    {
        files = drag->getFiles();
        return true;
    }
    std::vector<std::string> files;
};

/** Runs step until it answers true or two seconds pass; the frames handle their events in between. */
bool pumpFrames(const std::vector<CFrame*>& frames, const std::function<bool()>& step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (CFrame* f : frames)
            f->handleEvents();
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/** An editor window of 200 x 120 with a page holding a groove handle at (20, 30), 34 x 24. */
struct HandleWindow
{
    explicit HandleWindow(Window parent) : handle(new GrooveDragSource(20, 30, 34, 24, nullptr))
    {
        page.setViewSize(CRect(0, 0, 200, 120), false);
        page.addControl(handle);
        frame.addView(&page);
        page.remember(); // the window owns the page, not the frame
        page.setFrame(&frame);
        opened = frame.open(parent);
    }
    ~HandleWindow()
    {
        frame.close();
        frame.removeView(&page, false);
        page.removeControl(handle, false);
        delete handle;
    }
    CFrame frame{CRect(0, 0, 200, 120), nullptr};
    GOPane page{nullptr, -1};
    GrooveDragSource* handle;
    bool opened = false;
};

class GrooveDragInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
        display = XOpenDisplay(xvfb.getName().c_str());
        ASSERT_NE(display, nullptr);
        CFrame::setMagnification(scale);
    }
    void TearDown() override
    {
        CFrame::setMagnification(1.0);
        if (display == nullptr) return;
        for (Window w : windows)
            XDestroyWindow(display, w);
        XCloseDisplay(display);
    }
    Window topLevel(int x, int y, int width, int height)
    {
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                                             unsigned(height), 0, 0, 0x404040);
        XMapWindow(display, w);
        XSync(display, False);
        windows.push_back(w);
        return w;
    }
    /** Sends a pointer event of type to the frame's window at window point (x, y) and root point (rootX, rootY). */
    void sendPointer(CFrame& frame, int type, int x, int y, int rootX, int rootY)
    {
        XEvent e{};
        e.type = type;
        e.xany.display = display;
        e.xany.window = frame.getWindow();
        // Motion and button events share the layout of their pointer fields.
        auto place = [&](auto& pointer) {
            pointer.x = x;
            pointer.y = y;
            pointer.x_root = rootX;
            pointer.y_root = rootY;
            pointer.same_screen = True;
        };
        if (type == MotionNotify)
        {
            place(e.xmotion);
            e.xmotion.state = Button1Mask;
        }
        else
        {
            place(e.xbutton);
            e.xbutton.button = Button1;
        }
        const long mask = type == MotionNotify ? PointerMotionMask
                          : type == ButtonPress ? ButtonPressMask
                                                : ButtonReleaseMask;
        XSendEvent(display, frame.getWindow(), True, mask, &e);
        XSync(display, False);
    }

    const double scale = 1.2;
    XvfbDisplay xvfb;
    Display* display = nullptr;
    std::vector<Window> windows;
};
} // namespace

TEST_F(GrooveDragInAWindow, ADraggedGrooveArrivesAsAMidiFileWithItsNotes)
{
    HandleWindow editor(topLevel(0, 0, 300, 200));
    ASSERT_TRUE(editor.opened);
    CFrame& source = editor.frame;
    GrooveDragSource* handle = editor.handle;
    CFrame target(CRect(0, 0, 200, 120), nullptr);
    auto* dropView = new FileDropView(CRect(0, 0, 200, 120));
    target.addView(dropView);
    ASSERT_TRUE(target.open(topLevel(400, 0, 300, 200)));

    const auto pattern = makePattern({{0, 240, -60, 110}, {480, 720, -64, 90}, {960, 1200, -67, 70}}, 1920);
    handle->setGroove(pattern.get(), "Drag/../Me", 0);
    X11DragAndDrop::of(target);
    XSync(display, False);

    // The press on the handle writes the file and starts the drag.
    const int pressX = int(30 * scale), pressY = int(40 * scale);
    sendPointer(source, ButtonPress, pressX, pressY, pressX, pressY);
    source.handleEvents();
    X11DragAndDrop* dnd = source.getEventFilter<X11DragAndDrop>();
    ASSERT_NE(dnd, nullptr);
    ASSERT_TRUE(dnd->isDragging());
    const std::string written = handle->getFilePath().getText();
    EXPECT_EQ(std::filesystem::path(written).filename(), "DragMe.mid");

    // The pointer travels over the other window (root 450, 60) and is released there.
    sendPointer(source, MotionNotify, 450, 60, 450, 60);
    ASSERT_TRUE(pumpFrames({&source, &target},
                           [&] { return target.getEventFilter<X11DragAndDrop>()->isDragOver(); }));
    int rounds = 0;
    pumpFrames({&source, &target}, [&] { return ++rounds > 50; }); // lets the target's status come back
    sendPointer(source, ButtonRelease, 450, 60, 450, 60);
    ASSERT_TRUE(pumpFrames({&source, &target}, [&] { return !dnd->isDragging(); }));
    EXPECT_TRUE(dnd->lastDragAccepted());
    ASSERT_EQ(dropView->files.size(), 1u);
    EXPECT_EQ(dropView->files[0], written);

    EXPECT_EQ(readWithMido(dropView->files[0]),
              (std::vector<std::string>{"division 480", "tempo 625000", "signature 3/4", "name Drag/../Me",
                                        "on 0 60 110", "off 240 60", "on 480 64 90", "off 720 64", "on 960 67 70",
                                        "off 1198 67"}));
    target.close();
}
TEST_F(GrooveDragInAWindow, NoDragStartsWithoutAFileToOffer)
{
    HandleWindow editor(topLevel(0, 0, 300, 200));
    ASSERT_TRUE(editor.opened);
    CFrame& source = editor.frame;
    GrooveDragSource* handle = editor.handle;
    X11DragAndDrop& dnd = X11DragAndDrop::of(source);

    // A pattern of no notes writes nothing, and a path the owner set to a missing file is not offered.
    const auto empty = makePattern({}, 1920);
    handle->setGroove(empty.get(), "Nothing", 0);
    const int pressX = int(30 * scale), pressY = int(40 * scale);
    sendPointer(source, ButtonPress, pressX, pressY, pressX, pressY);
    source.handleEvents();
    EXPECT_FALSE(dnd.isDragging());
    EXPECT_EQ(handle->getFilePath().getLength(), 0u);

    handle->setFilePath((std::filesystem::temp_directory_path() / "missing.mid").c_str());
    sendPointer(source, ButtonRelease, pressX, pressY, pressX, pressY);
    sendPointer(source, ButtonPress, pressX, pressY, pressX, pressY);
    source.handleEvents();
    EXPECT_FALSE(dnd.isDragging());
}
} // namespace groovetest
