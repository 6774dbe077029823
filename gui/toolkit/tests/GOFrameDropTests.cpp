// The editor's frame window takes drops from other programs: opened under a
// private Xvfb display, it declares XDND and hands a peer's file list to the
// view under the pointer.

#include "gui/toolkit/ContextualMenuCFrame.h"
#include "gui/toolkit/GOCanvas.h"
#include "gui/toolkit/GOFrame.h"

#include "platform/gui/CDragContainer.h"
#include "platform/gui/X11DragAndDrop.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
// Keeps the file list of the latest drop. The canvas is given a pointer to this object, so it has
// to live as long as drops can arrive.
class DroppedFiles : public OnDropHandler
{
public:
    void canvasDrop(GOCanvas*, CDragContainer* drag, const CPoint&) override { files = drag->getFiles(); }
    std::vector<std::string> files;
};

// Sends one XDND client message. Format 32 means five longs: the sender's window, then l1 and l2;
// the last two stay 0 from the initialisation of m.
void sendXdnd(Display* d, Window to, Window from, const char* type, long l1, long l2)
{
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = to;
    m.xclient.message_type = XInternAtom(d, type, False);
    m.xclient.format = 32;
    m.xclient.data.l[0] = (long) from;
    m.xclient.data.l[1] = l1;
    m.xclient.data.l[2] = l2;
    // With an empty event mask the X server delivers the event to the client that created the
    // target window, whatever that client has selected.
    XSendEvent(d, to, False, NoEventMask, &m);
    // XSendEvent just queues the request on the connection; the flush passes it to the server,
    // since nothing else here is sure to do so.
    XFlush(d);
}
} // namespace

TEST(GOFrameDrops, TheEditorWindowDeclaresXdndAndAPeersFileReachesACanvas)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
    Display* d = XOpenDisplay(xvfb.getName().c_str());
    ASSERT_NE(d, nullptr);
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    // Plays the other program. It belongs to connection d, so replies addressed to it are read
    // there.
    const Window peer = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 500, 10, 10, 0, 0, 0);
    XMapWindow(d, parent);
    // The server must know the parent before the frame opens its window inside it.
    XSync(d, False);

    GOFrame frame(CRect(0, 0, 300, 200), nullptr);
    ContextualMenuCFrame* window = frame.openWindow(parent);
    ASSERT_NE(window, nullptr);
    DroppedFiles dropped;
    // Covers the whole frame, so the drop point is bound to hit this canvas.
    auto* canvas = new GOCanvas(CRect(0, 0, 300, 200), nullptr, false, nullptr, 1);
    canvas->setDropHandler(&dropped);
    window->addView(canvas);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item. Xlib returns format 32 data as an array of unsigned long, even
    // where long has 64 bits, hence the cast below.
    ASSERT_EQ(Success, XGetWindowProperty(d, window->getWindow(), XInternAtom(d, "XdndAware", False), 0, 1, False,
                                          XA_ATOM, &type, &format, &count, &remaining, &data));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((unsigned long) X11DragAndDrop::kVersion, *reinterpret_cast<unsigned long*>(data));
    XFree(data);

    // A file manager's drop: enter, position, drop, then the list on request.
    const std::string list = "file:///tmp/from%20a%20peer.mid\r\n";
    // The peer must own the selection before the drop, because the receiver's request for the list
    // is sent to the selection's owner.
    XSetSelectionOwner(d, XInternAtom(d, "XdndSelection", False), peer, CurrentTime);
    // The top byte carries protocol version 5. The lowest bit is 0, so the offered types are in
    // the message itself, here one.
    sendXdnd(d, window->getWindow(), peer, "XdndEnter", 5L << 24, (long) XInternAtom(d, "text/uri-list", False));
    // Root coordinates, x in the high and y in the low 16 bits: (20, 20). The parent sits at the
    // root's origin, so this point is inside the window.
    sendXdnd(d, window->getWindow(), peer, "XdndPosition", 0, (20L << 16) | 20);
    bool finished = false;
    bool dropSent = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // One thread plays both sides: the window handles its events, then the peer answers. Blocking
    // on either side would stop the exchange, and the deadline ends it if an answer never comes.
    while (!finished && std::chrono::steady_clock::now() < deadline)
    {
        window->handleEvents();
        XEvent e;
        // Neither call waits; each takes a matching event for the peer if there is one and leaves
        // others queued.
        while (XCheckTypedWindowEvent(d, peer, ClientMessage, &e) ||
               XCheckTypedWindowEvent(d, peer, SelectionRequest, &e))
        {
            // The drop follows the first status reply. dropSent keeps a further reply from sending
            // a second one.
            if (e.type == ClientMessage && e.xclient.message_type == XInternAtom(d, "XdndStatus", False) && !dropSent)
            {
                // Bit 0 of the status says that the window would accept the drop at this point.
                EXPECT_EQ(1, e.xclient.data.l[1] & 1);
                sendXdnd(d, window->getWindow(), peer, "XdndDrop", 0, CurrentTime);
                dropSent = true;
            }
            else if (e.type == ClientMessage && e.xclient.message_type == XInternAtom(d, "XdndFinished", False))
                finished = true;
            else if (e.type == SelectionRequest)
            {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                // The data must be on the requestor's window before the notification goes out,
                // since the receiver reads the property when notified.
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), (int) list.size());
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(finished);
    // The URI has become a plain path: the scheme and the line end are gone, and both %20 are
    // spaces.
    EXPECT_EQ(std::vector<std::string>{"/tmp/from a peer.mid"}, dropped.files);

    // The editor window is a child of parent, so it is closed before parent is destroyed.
    frame.closeWindow();
    XDestroyWindow(d, peer);
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}
