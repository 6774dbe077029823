/*
 * Feeds composed and non-ASCII text from the X input method to the frame as key events while a
 * text field has the focus. setTextFocus opens the method on first need and moves the keyboard
 * focus to the frame's window and back. filterEvent offers each event to the method first, then
 * turns the text of a key press into one onKeyDown call per character. Plain ASCII and shortcuts
 * are passed over, so that they are not entered twice.
 */
#include "platform/gui/X11InputMethod.h"

#include "platform/gui/CFrame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

X11InputMethod::X11InputMethod (CFrame& f) : frame (f) {}

X11InputMethod::~X11InputMethod()
{
    release();
}

X11InputMethod& X11InputMethod::of (CFrame& frame)
{
    return frame.attachedEventFilter<X11InputMethod>();
}

void X11InputMethod::open()
{
    auto* display = static_cast<Display*> (frame.getXDisplay());
    // An open context is kept, which lets setTextFocus call this each time.
    if (display == nullptr || context != nullptr)
        return;
    // The modifiers name the input method server (XMODIFIERS); without one Xlib's own
    // compose handling serves. The process locale is left as the host set it.
    XSetLocaleModifiers ("");
    XIM im = XOpenIM (display, nullptr, nullptr, nullptr);
    if (im == nullptr)
        return;
    const Window window = frame.getWindow();
    // With these styles the method draws its preedit and status itself, if at all, and needs no
    // callbacks from here.
    XIC ic = XCreateIC (im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                        XNFocusWindow, window, nullptr);
    if (ic == nullptr)
    {
        XCloseIM (im);
        return;
    }
    // Both members are set only after everything has succeeded, so a context never exists without
    // its method.
    method = im;
    context = ic;
}

void X11InputMethod::release()
{
    // The context belongs to the method and has to go first. Clearing both pointers lets the
    // destructor call this again after frameClosing.
    if (context != nullptr)
        XDestroyIC (static_cast<XIC> (context));
    if (method != nullptr)
        XCloseIM (static_cast<XIM> (method));
    context = nullptr;
    method = nullptr;
}

void X11InputMethod::setTextFocus (bool focused)
{
    // Stored even without a display, so that frameOpened can apply it later.
    textFocus = focused;
    auto* display = static_cast<Display*> (frame.getXDisplay());
    if (display == nullptr)
        return;
    if (focused)
    {
        open();
        // Embedded in a host's window, keys reach the frame only with the keyboard focus; the
        // window that had it gets it back when the field closes.
        Window current = None;
        int revert = 0;
        XGetInputFocus (display, &current, &revert);
        // If the frame already has the focus, the window remembered earlier is kept; otherwise a
        // repeated call would lose it.
        if (current != frame.getWindow())
            previousFocus = current;
        XSetInputFocus (display, frame.getWindow(), RevertToParent, CurrentTime);
        if (context != nullptr)
            XSetICFocus (static_cast<XIC> (context));
    }
    else
    {
        if (context != nullptr)
        {
            XUnsetICFocus (static_cast<XIC> (context));
            // Drops a half-composed sequence.
            if (char* left = Xutf8ResetIC (static_cast<XIC> (context)))
                XFree (left);
        }
        Window current = None;
        int revert = 0;
        XGetInputFocus (display, &current, &revert);
        // The focus is handed back only if it is still here, so a window the user has since chosen
        // keeps it. None (0) and PointerRoot (1) are no real windows, hence the comparison.
        if (current == frame.getWindow() && previousFocus > PointerRoot)
            XSetInputFocus (display, previousFocus, RevertToParent, CurrentTime);
        previousFocus = 0;
    }
    XFlush (display);
}

bool X11InputMethod::filterEvent (void* xevent)
{
    auto* event = static_cast<XEvent*> (xevent);
    if (context == nullptr || ! textFocus)
        return false;
    // The method may take any event of the window (compose sequences, its own messages).
    if (XFilterEvent (event, None))
        return true;
    if (event->type != KeyPress || event->xkey.window != frame.getWindow())
        return false;
    // Control and Alt combinations are shortcuts, not text.
    if ((event->xkey.state & (ControlMask | Mod1Mask)) != 0)
        return false;

    char buffer[64];
    KeySym sym = NoSymbol;
    Status status = 0;
    const int length = Xutf8LookupString (static_cast<XIC> (context), &event->xkey, buffer, (int) sizeof (buffer) - 1,
                                          &sym, &status);
    // Text too long for the buffer comes back with status XBufferOverflow and is turned down here
    // as well.
    if ((status != XLookupChars && status != XLookupBoth) || length <= 0)
        return false;
    const std::string text (buffer, (size_t) length);
    // One plain ASCII character is what the frame's own key handling makes too.
    if (text.size() == 1 && (unsigned char) text[0] < 0x80)
        return false;
    const std::vector<uint32_t> codePoints = codePointsOf (text);
    // One key press can commit several characters, such as a whole word. Control characters among
    // them are skipped.
    for (uint32_t cp : codePoints)
    {
        if (cp < 0x20 || cp == 0x7f)
            continue;
        VstKeyCode key;
        key.character = (int32_t) cp;
        if (event->xkey.state & ShiftMask)
            key.modifier |= MODIFIER_SHIFT;
        frame.onKeyDown (key);
    }
    return true;
}

void X11InputMethod::frameOpened()
{
    // The flag outlives frameClosing, so a field that had the focus gets it in the new window,
    // with a new context.
    if (textFocus)
        setTextFocus (true);
}

void X11InputMethod::frameClosing()
{
    release();
}

std::vector<uint32_t> X11InputMethod::codePointsOf (const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();)
    {
        const auto c = (unsigned char) utf8[i];
        // The lead byte gives the number of bytes that follow, or -1 if it cannot start a
        // character. For C3 A9, extra is 1 and cp starts as 3; the next byte adds its low six
        // bits, (3 << 6) | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1fu) : extra == 2 ? (c & 0x0fu) : (c & 0x07u);
        bool valid = extra >= 0 && i + (size_t) extra < utf8.size();
        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto next = (unsigned char) utf8[i + (size_t) k];
            valid = (next & 0xc0) == 0x80;
            cp = (cp << 6) | (next & 0x3fu);
        }
        if (! valid)
        {
            // Only one byte is skipped after an error, so a valid character that begins right
            // behind it is still read.
            out.push_back (0xfffd);
            ++i;
            continue;
        }
        out.push_back (cp);
        i += (size_t) extra + 1;
    }
    return out;
}
