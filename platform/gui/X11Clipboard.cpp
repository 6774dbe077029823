/*
 * Keeps the copied text in memory and offers it to other X11 programs as the CLIPBOARD selection.
 * setText stores the text and then claims the selection; filterEvent serves requests from that
 * copy while owned is true and clears the flag when another client takes over. getText takes the
 * nearest source: its own text, that of another clipboard object in this process, or a conversion
 * asked of the foreign owner. openClipboards links the objects.
 */
#include "platform/gui/X11Clipboard.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/X11Selection.h"

#include <algorithm>
#include <vector>

namespace
{
// The clipboards of every frame of the process: a paste from a window of our
// own (another editor on the same thread) is answered directly, since that
// window cannot answer while this thread waits.
std::vector<X11Clipboard*> openClipboards;
} // namespace

MemoryClipboard& MemoryClipboard::shared()
{
    static MemoryClipboard clipboard;
    return clipboard;
}

X11Clipboard::X11Clipboard (CFrame& f) : frame (f)
{
    openClipboards.push_back (this);
}

X11Clipboard::~X11Clipboard()
{
    // getText of other frames walks this list and dereferences its entries, so an object has to
    // leave it before it goes.
    openClipboards.erase (std::remove (openClipboards.begin(), openClipboards.end(), this), openClipboards.end());
}

X11Clipboard& X11Clipboard::of (CFrame& frame)
{
    return frame.attachedEventFilter<X11Clipboard>();
}

void X11Clipboard::setText (const std::string& t)
{
    text = t;
    // Tells an empty copied text from no copy at all: after setText (""), getText returns true
    // with an empty string.
    holds = true;
    auto* display = static_cast<Display*> (frame.getXDisplay());
    if (display == nullptr)
        return;
    const Atom clipboard = x11selection::atom (display, "CLIPBOARD");
    XSetSelectionOwner (display, clipboard, frame.getWindow(), CurrentTime);
    // XSetSelectionOwner reports no refusal, so the server is asked who the owner is now.
    owned = XGetSelectionOwner (display, clipboard) == frame.getWindow();
}

bool X11Clipboard::getText (std::string& out)
{
    auto* display = static_cast<Display*> (frame.getXDisplay());
    // Once another client has taken the selection, owned is false, and an open frame asks the new
    // owner instead of returning its older text.
    if (display == nullptr || owned)
    {
        if (holds)
            out = text;
        return holds;
    }
    const Atom clipboard = x11selection::atom (display, "CLIPBOARD");
    const Window owner = XGetSelectionOwner (display, clipboard);
    if (owner == None)
        return false;
    for (auto* other : openClipboards)
        if (other->owned && other->frame.getWindow() == owner)
        {
            if (other->holds)
                out = other->text;
            return other->holds;
        }

    const Window window = frame.getWindow();
    const Atom property = x11selection::atom (display, "NIMBRA_CLIPBOARD");
    for (const char* targetName : { "UTF8_STRING", "STRING" })
    {
        const Atom target = x11selection::atom (display, targetName);
        XConvertSelection (display, clipboard, target, property, window, CurrentTime);
        XSelectionEvent answer {};
        // A timeout ends the paste instead of trying the next target, so a silent owner costs one
        // wait, not two. Only a refusal (property None) moves on to STRING.
        if (! x11selection::waitForNotify (display, window, clipboard, answer, kPasteTimeoutMs))
            return false;
        if (answer.property == None)
            continue;
        std::string bytes;
        Atom type = None;
        if (! x11selection::readProperty (display, window, answer.property, bytes, &type))
            return false;
        out = type == x11selection::atom (display, "STRING") ? x11selection::latin1ToUtf8 (bytes) : bytes;
        return true;
    }
    return false;
}

bool X11Clipboard::filterEvent (void* xevent)
{
    auto* event = static_cast<XEvent*> (xevent);
    auto* display = static_cast<Display*> (frame.getXDisplay());
    if (display == nullptr)
        return false;
    const Atom clipboard = x11selection::atom (display, "CLIPBOARD");
    if (event->type == SelectionClear && event->xselectionclear.window == frame.getWindow()
        && event->xselectionclear.selection == clipboard)
    {
        // The text itself stays, but it is no longer offered to others.
        owned = false;
        return true;
    }
    if (event->type == SelectionRequest && event->xselectionrequest.owner == frame.getWindow()
        && event->xselectionrequest.selection == clipboard)
    {
        std::vector<x11selection::Offer> offers;
        if (owned && holds)
            offers = { { x11selection::atom (display, "UTF8_STRING"), text },
                       { x11selection::atom (display, "TEXT"), text },
                       { x11selection::atom (display, "STRING"), x11selection::utf8ToLatin1 (text) } };
        x11selection::answerRequest (display, event->xselectionrequest, offers);
        return true;
    }
    return false;
}

void X11Clipboard::frameClosing()
{
    // The selection dies with the window; the text stays for pasting while closed.
    owned = false;
}
