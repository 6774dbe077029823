// Text fields, the clipboard and drag and drop on real X11 windows under a
// private Xvfb display: key events sent to the frame's window (plain,
// composed and with Control), the clipboard exchanged with another X client,
// and XDND drops between two of our frames and from a small X client of the
// test's own.

#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/X11Clipboard.h"
#include "platform/gui/X11DragAndDrop.h"
#include "platform/gui/X11InputMethod.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include "GuiTestViews.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace
{
// With False as the last argument the server makes the atom when the name is new. Atoms belong to
// the server, not to a connection, so both ends of a transfer get the same number for a name.
Atom atomOf (Display* d, const char* name)
{
    return XInternAtom (d, name, False);
}

/** Answers a selection request with bytes of the requested type (the peer side of a transfer). */
void replyWithBytes (Display* d, const XSelectionRequestEvent& r, const std::string* bytes)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // None tells the requestor that the conversion was refused; it stays so when bytes is null.
    reply.xselection.property = None;
    if (bytes != nullptr)
    {
        // The data has to be in the requestor's property before the notify goes out, since the
        // requestor reads it as soon as the notify arrives. At format 8 the element count is the
        // byte count.
        XChangeProperty (d, r.requestor, r.property, r.target, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (bytes->data()), (int) bytes->size());
        reply.xselection.property = r.property;
    }
    // With an empty event mask the server delivers the event to the client that created the
    // requestor window, whatever that client has selected.
    XSendEvent (d, r.requestor, False, NoEventMask, &reply);
    XFlush (d);
}

/** Runs step until it answers true or two seconds pass; the frames handle their events in between. */
bool pumpUntil (std::vector<CFrame*> frames, const std::function<bool()>& step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The frames run before each try of the step, because the step often waits for something
        // that only a frame on this same thread can send. A step may have side effects: it runs
        // again each round until it answers true.
        for (auto* f : frames)
            f->handleEvents();
        if (step())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return false;
}
} // namespace

// The fixture for text, clipboard and drop tests. One Xvfb server serves the whole suite; each
// test gets a connection of its own, which plays the keyboard, the pointer, the host and the
// foreign X client. The helpers send events through it and then let the frames handle them.
class X11TextAndDrop : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        xvfb = std::make_unique<XvfbDisplay>();
        // A server that did not start is reported by the assertion in SetUp, so nothing is
        // asserted here.
        if (! xvfb->isRunning())
            return;
        // Keys the default keymap lacks go on spare key codes, before any frame reads the map.
        Display* d = XOpenDisplay (xvfb->getName().c_str());
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes (d, &minCode, &maxCode);
        // The map holds perCode keysyms for each key code, beginning at minCode: column k of a
        // code is at (code - minCode) * perCode + k. Xlib allocates it, hence the XFree below.
        KeySym* map = XGetKeyboardMapping (d, (KeyCode) minCode, maxCode - minCode + 1, &perCode);
        std::vector<KeySym> wanted { XK_eacute, XK_EuroSign };
        // Runs from the highest code down and takes wanted from its back, so the euro sign gets
        // the highest free code and the e acute the next free one below.
        for (int code = maxCode; code >= minCode && ! wanted.empty(); --code)
        {
            bool empty = true;
            // A code counts as free only if all its columns are NoSymbol; a key with a symbol just
            // on a shifted level is left alone.
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
            if (! empty)
                continue;
            KeySym sym = wanted.back();
            wanted.pop_back();
            // The keysym goes in the first column, so sendKey reaches it with no modifier.
            XChangeKeyboardMapping (d, code, 1, &sym, 1);
        }
        XFree (map);
        XSync (d, False);
        XCloseDisplay (d);
    }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (xvfb->isRunning()) << xvfb->getError();
        // The magnification is shared by all frames and other tests change it. At 1.0 a window
        // pixel and a frame coordinate are the same, which the positions in these tests rely on.
        CFrame::setMagnification (1.0);
        display = XOpenDisplay (xvfb->getName().c_str());
        ASSERT_NE (display, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp failed. With no display open no test body ran, so windows
        // is empty and this loop does nothing.
        for (Window w : windows)
            XDestroyWindow (display, w);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** A mapped top-level window at (x, y) on the root window. */
    Window topLevel (int x, int y, int width, int height)
    {
        // The border width is 0, so a root point minus (x, y) is the point inside the window: root
        // (450, 60) over a window at (400, 0) is (50, 60).
        const Window w = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, (unsigned) width,
                                              (unsigned) height, 0, 0, 0x404040);
        XSelectInput (display, w, PropertyChangeMask);
        XMapWindow (display, w);
        // The window has to exist on the server before a frame, which gets just its id, can use it
        // as a parent from another connection.
        XSync (display, False);
        windows.push_back (w);
        return w;
    }

    /** Sends a key press (and release) of keysym to the frame's window, as a keyboard would. */
    void sendKey (CFrame& frame, KeySym sym, unsigned int state = 0)
    {
        XEvent e {};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = frame.getWindow();
        e.xkey.root = DefaultRootWindow (display);
        e.xkey.keycode = XKeysymToKeycode (display, sym);
        // The modifier is given only as state bits; no Shift or Control key press is sent. XK_h
        // with ShiftMask uses the key code of h and is read as H.
        e.xkey.state = state;
        e.xkey.same_screen = True;
        e.xkey.time = CurrentTime;
        // XKeysymToKeycode answers 0 for a keysym that is on no key. A fatal assertion in a helper
        // leaves only the helper, so the test body would go on after it.
        ASSERT_NE (e.xkey.keycode, 0u) << XKeysymToString (sym);
        XSendEvent (display, frame.getWindow(), True, KeyPressMask, &e);
        e.xkey.type = KeyRelease;
        XSendEvent (display, frame.getWindow(), True, KeyReleaseMask, &e);
        // After the sync the server has processed both events, so they are on their way to the
        // frame's connection when handleEvents reads it.
        XSync (display, False);
        frame.handleEvents();
    }

    void click (CFrame& frame, int x, int y)
    {
        XEvent e {};
        e.xbutton.type = ButtonPress;
        e.xbutton.display = display;
        e.xbutton.window = frame.getWindow();
        e.xbutton.button = Button1;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.same_screen = True;
        XSendEvent (display, frame.getWindow(), True, ButtonPressMask, &e);
        e.xbutton.type = ButtonRelease;
        // X reports the state as it was just before the event, so a release still has its own
        // button set while the press above has none.
        e.xbutton.state = Button1Mask;
        XSendEvent (display, frame.getWindow(), True, ButtonReleaseMask, &e);
        XSync (display, False);
        frame.handleEvents();
    }

    /** Asks the owner of CLIPBOARD for UTF-8 text as a separate X client would. */
    bool readClipboardAsPeer (CFrame& frame, std::string& text)
    {
        const Window peer = topLevel (0, 500, 10, 10);
        XConvertSelection (display, atomOf (display, "CLIPBOARD"), atomOf (display, "UTF8_STRING"),
                           atomOf (display, "PEER_PROP"), peer, CurrentTime);
        XFlush (display);
        XEvent event;
        // The frame owns the clipboard and runs on this thread, so it must be pumped to answer.
        // Blocking on the next event here would wait forever.
        const bool answered = pumpUntil ({ &frame }, [&] { return XCheckTypedWindowEvent (display, peer, SelectionNotify, &event); });
        if (! answered || event.xselection.property == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length is counted in 4-byte units, so 1 << 16 allows 262144 bytes. True deletes the
        // property once it has been read to its end.
        XGetWindowProperty (display, peer, event.xselection.property, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                            &count, &remaining, &data);
        if (data == nullptr)
            return false;
        text.assign (reinterpret_cast<char*> (data), count);
        XFree (data);
        // The type is checked as well as the bytes: an answer in another type, such as the INCR
        // marker of a piecewise transfer, counts as a failure.
        return type == atomOf (display, "UTF8_STRING");
    }

    void sendClientMessage (Window to, Window from, const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent m {};
        m.xclient.type = ClientMessage;
        m.xclient.display = display;
        m.xclient.window = to;
        m.xclient.message_type = atomOf (display, type);
        m.xclient.format = 32;
        // The first of the five longs is the sender's window, as XDND messages require, so l1 to
        // l4 land in data.l[1] to data.l[4].
        m.xclient.data.l[0] = (long) from;
        m.xclient.data.l[1] = l1;
        m.xclient.data.l[2] = l2;
        m.xclient.data.l[3] = l3;
        m.xclient.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, &m);
        XFlush (display);
    }

    /** Waits for a client message of type to window w while the frames run. */
    bool awaitMessage (std::vector<CFrame*> frames, Window w, const char* type, XClientMessageEvent& out)
    {
        return pumpUntil (frames, [&] {
            XEvent e;
            // Client messages of other types are taken off the queue and lost, so messages have to
            // be awaited in the order in which they arrive.
            while (XCheckTypedWindowEvent (display, w, ClientMessage, &e))
                if (e.xclient.message_type == atomOf (display, type))
                {
                    out = e.xclient;
                    return true;
                }
            return false;
        });
    }

    static std::unique_ptr<XvfbDisplay> xvfb;
    Display* display = nullptr;
    std::vector<Window> windows;
};

std::unique_ptr<XvfbDisplay> X11TextAndDrop::xvfb;

TEST_F (X11TextAndDrop, ATextEditTakesKeyEventsOfItsWindowAndOffersTheCopyToOtherClients)
{
    const Window parent = topLevel (0, 0, 320, 120);
    TextReportListener listener;
    CFrame frame (CRect (0, 0, 300, 100), nullptr);
    auto* edit = new CTextEdit (CRect (10, 10, 290, 40), &listener, 1, "old");
    frame.addView (edit);
    ASSERT_TRUE (frame.open (parent));

    // The focus starts on the parent so that the end of the test can tell that it came back there.
    XSetInputFocus (display, parent, RevertToParent, CurrentTime);
    XSync (display, False);
    click (frame, 50, 20);
    ASSERT_TRUE (edit->isEditing());
    EXPECT_TRUE (X11InputMethod::of (frame).hasTextFocus());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    EXPECT_EQ (frame.getWindow(), focus) << "the field takes the keyboard";

    sendKey (frame, XK_h, ShiftMask);
    sendKey (frame, XK_i);
    sendKey (frame, XK_eacute);
    // U+20AC lies outside Latin-1: only the input method's UTF-8 lookup delivers it.
    sendKey (frame, XK_EuroSign);
    // The x is typed only to be deleted: it shows that BackSpace takes one character and leaves
    // the three-byte euro sign before it whole.
    sendKey (frame, XK_x);
    sendKey (frame, XK_BackSpace);
    EXPECT_EQ ("Hi\xc3\xa9\xe2\x82\xac", edit->getEditBuffer()->getText()) << "input method active: " << X11InputMethod::of (frame).isActive();

    // Two steps left from the end select the euro sign and the e acute, two characters but five
    // bytes (3 + 2), which is the text the peer must read.
    sendKey (frame, XK_Left, ShiftMask);
    sendKey (frame, XK_Left, ShiftMask);
    sendKey (frame, XK_c, ControlMask);
    EXPECT_TRUE (X11Clipboard::of (frame).ownsSelection());
    std::string copied;
    EXPECT_TRUE (readClipboardAsPeer (frame, copied));
    EXPECT_EQ ("\xc3\xa9\xe2\x82\xac", copied);

    sendKey (frame, XK_Return);
    EXPECT_FALSE (edit->isEditing());
    EXPECT_FALSE (X11InputMethod::of (frame).hasTextFocus());
    XSync (display, False);
    XGetInputFocus (display, &focus, &revert);
    EXPECT_EQ (parent, focus) << "and gives it back when it closes";
    EXPECT_EQ (std::vector<std::string> { "Hi\xc3\xa9\xe2\x82\xac" }, listener.reports);
}

TEST_F (X11TextAndDrop, PastingAsksTheClipboardOwnerAndAnOwnerThatNeverAnswersTimesOut)
{
    // Another program owns the clipboard and answers from its own thread.
    std::atomic<bool> stop { false }, answering { true };
    // Set only after the sync that follows XSetSelectionOwner, so a non-zero value also tells the
    // test thread that the clipboard is owned.
    std::atomic<Window> ownerWindow { 0 };
    const std::string offered = "pasted \xc3\xbc";
    // The owner needs its own thread, since the paste waits for the answer inside handleEvents on
    // the test's thread. It opens its own connection and does not share the fixture's.
    std::thread owner ([&] {
        Display* d = XOpenDisplay (xvfb->getName().c_str());
        const Window w = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
        XSetSelectionOwner (d, atomOf (d, "CLIPBOARD"), w, CurrentTime);
        XSync (d, False);
        ownerWindow = w;
        while (! stop)
        {
            XEvent e;
            // The request is taken off the queue before answering is looked at, so while that is
            // false requests are swallowed without even a refusal. Targets other than UTF8_STRING
            // are refused when it is true.
            if (XCheckTypedWindowEvent (d, w, SelectionRequest, &e) && answering)
                replyWithBytes (d, e.xselectionrequest,
                                e.xselectionrequest.target == atomOf (d, "UTF8_STRING") ? &offered : nullptr);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        XDestroyWindow (d, w);
        XCloseDisplay (d);
    });
    while (ownerWindow == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const Window parent = topLevel (0, 0, 320, 120);
    TextReportListener listener;
    CFrame frame (CRect (0, 0, 300, 100), nullptr);
    auto* edit = new CTextEdit (CRect (10, 10, 290, 40), &listener, 1, "");
    frame.addView (edit);
    ASSERT_TRUE (frame.open (parent));
    click (frame, 50, 20);
    // sendKey handles events once and the text is checked straight after, so the paste has to be
    // complete when the key event has been handled.
    sendKey (frame, XK_v, ControlMask);
    EXPECT_EQ (offered, edit->getEditBuffer()->getText());

    // An owner that never answers: the paste gives up after its bounded wait and changes nothing.
    answering = false;
    const auto before = std::chrono::steady_clock::now();
    sendKey (frame, XK_v, ControlMask);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_EQ (offered, edit->getEditBuffer()->getText());
    // A loose bound: it tells a paste that gives up from one that hangs, without fixing the length
    // of the wait.
    EXPECT_LT (waited, std::chrono::seconds (5));
    // The owner loops until stop is set, so this has to come before the join.
    stop = true;
    owner.join();
}

TEST_F (X11TextAndDrop, OurDragDropsAFileOnAnotherFrameOfOurs)
{
    const Window sourceParent = topLevel (0, 0, 300, 200);
    const Window targetParent = topLevel (400, 0, 300, 200);
    CFrame source (CRect (0, 0, 300, 200), nullptr);
    CFrame target (CRect (0, 0, 300, 200), nullptr);
    auto* dropView = new DropView (CRect (20, 20, 280, 180), kBlueCColor);
    target.addView (dropView);
    ASSERT_TRUE (source.open (sourceParent));
    ASSERT_TRUE (target.open (targetParent));
    // Called for its effect on the target, whose filter is looked up and dereferenced below.
    X11DragAndDrop::of (target);

    CDragContainer drag;
    // The space in the name checks that the path survives the trip through the drag data
    // unchanged.
    drag.addFile ("/tmp/groove one.mid");
    X11DragAndDrop& dnd = X11DragAndDrop::of (source);
    ASSERT_TRUE (dnd.beginDrag (drag));
    EXPECT_TRUE (dnd.isDragging());

    // The pointer travels over the target frame (root 450, 60 = window 50, 60) and is released.
    XEvent motion {};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.display = display;
    motion.xmotion.window = source.getWindow();
    // Only root coordinates are filled in; the pointer is over another window than the one the
    // event is sent to, because the source runs the drag.
    motion.xmotion.x_root = 450;
    motion.xmotion.y_root = 60;
    motion.xmotion.state = Button1Mask;
    motion.xmotion.same_screen = True;
    XSendEvent (display, source.getWindow(), True, PointerMotionMask, &motion);
    XSync (display, False);
    ASSERT_TRUE (pumpUntil ({ &source, &target }, [&] { return target.getEventFilter<X11DragAndDrop>()->isDragOver(); }));
    int rounds = 0;
    // The step answers true on its 51st call, after 50 sleeps of 2 ms, so both frames run for at
    // least 100 ms. The source should know that the target accepts before the button is released.
    pumpUntil ({ &source, &target }, [&] { return ++rounds > 50; }); // lets the target's status come back

    XEvent release {};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = source.getWindow();
    release.xbutton.button = Button1;
    release.xbutton.x_root = 450;
    release.xbutton.y_root = 60;
    release.xbutton.same_screen = True;
    XSendEvent (display, source.getWindow(), True, ButtonReleaseMask, &release);
    XSync (display, False);
    ASSERT_TRUE (pumpUntil ({ &source, &target }, [&] { return ! dnd.isDragging(); }));
    EXPECT_TRUE (dnd.lastDragAccepted());
    EXPECT_EQ (std::vector<std::string> { "/tmp/groove one.mid" }, dropView->files);
    // The position is in frame coordinates, not relative to the view: the view begins at (20, 20),
    // yet (50, 60) is expected and not (30, 40).
    EXPECT_EQ (CPoint (50, 60), dropView->at);
}

TEST_F (X11TextAndDrop, AnotherClientsUriListDropReachesTheViewUnderThePointer)
{
    const Window parent = topLevel (100, 100, 300, 200);
    CFrame frame (CRect (0, 0, 300, 200), nullptr);
    auto* dropView = new DropView (CRect (0, 0, 150, 200), kBlueCColor);
    frame.addView (dropView);
    ASSERT_TRUE (frame.open (parent));
    X11DragAndDrop::of (frame);
    XSync (display, False);

    // The peer: a plain X client speaking XDND version 5 as a file manager would.
    const Window peer = topLevel (700, 700, 10, 10);
    // A comment line, a file and a web address: only the file is expected at the view, with its
    // escapes decoded, %20 to a space and %C3%BC to the two UTF-8 bytes of one letter.
    const std::string list = "# dragged\r\nfile:///tmp/dropped%20file%20%C3%BC.mid\r\nhttps://example.invalid/x\r\n";
    // The peer has to own this selection before the drop, since the target asks its owner for the
    // data.
    XSetSelectionOwner (display, atomOf (display, "XdndSelection"), peer, CurrentTime);
    const Window target = frame.getWindow();
    const long uriList = (long) atomOf (display, "text/uri-list");
    const long copy = (long) atomOf (display, "XdndActionCopy");

    auto dropAt = [&] (int rootX, int rootY, XClientMessageEvent& status, XClientMessageEvent& finished) {
        // The protocol version is in the top byte. The lowest bit is clear, which means that the
        // offered types are listed in the message itself, here just the one.
        sendClientMessage (target, peer, "XdndEnter", 5L << 24, uriList, 0, 0);
        // The root position is packed into one long, x in the high 16 bits and y in the low: (140,
        // 130) gives 140 * 65536 + 130 = 9175170.
        sendClientMessage (target, peer, "XdndPosition", 0, ((long) rootX << 16) | rootY, CurrentTime, copy);
        if (! awaitMessage ({ &frame }, peer, "XdndStatus", status))
            return false;
        // The drop is sent whatever the status said, so the refused case below also checks how the
        // frame ends a drop it did not accept.
        sendClientMessage (target, peer, "XdndDrop", 0, CurrentTime, 0, 0);
        // Answer the target's request for the data, then wait for its verdict.
        return pumpUntil ({ &frame }, [&] {
            XEvent e;
            // The peer and the frame share this thread, so the request is answered between two
            // rounds of the frame's event handling.
            if (XCheckTypedWindowEvent (display, peer, SelectionRequest, &e))
                replyWithBytes (display, e.xselectionrequest, &list);
            while (XCheckTypedWindowEvent (display, peer, ClientMessage, &e))
                if (e.xclient.message_type == atomOf (display, "XdndFinished"))
                {
                    finished = e.xclient;
                    return true;
                }
            return false;
        });
    };

    // Over the view (window 40, 30): accepted, and the file arrives.
    XClientMessageEvent status {}, finished {};
    ASSERT_TRUE (dropAt (140, 130, status, finished));
    EXPECT_EQ ((Window) status.data.l[0], target);
    // Bit 0 of the second long is the verdict in both messages: in the status that a drop would be
    // taken, in the finish that it was.
    EXPECT_EQ (1, status.data.l[1] & 1);
    EXPECT_EQ (1, finished.data.l[1] & 1);
    EXPECT_EQ (copy, finished.data.l[2]);
    EXPECT_EQ (std::vector<std::string> { "/tmp/dropped file \xc3\xbc.mid" }, dropView->files);
    EXPECT_EQ (CPoint (40, 30), dropView->at);

    // Over the empty right half: refused at once, nothing delivered.
    dropView->files.clear();
    // Root x 350 is window x 250, past the view's right edge at 150 but still inside the frame, so
    // the frame answers although no view takes the drop.
    ASSERT_TRUE (dropAt (350, 130, status, finished));
    EXPECT_EQ (0, status.data.l[1] & 1);
    EXPECT_EQ (0, finished.data.l[1] & 1);
    EXPECT_TRUE (dropView->files.empty());
}
