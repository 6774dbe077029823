/*
 * Moves selection data through window properties in both directions and converts text between
 * UTF-8 and Latin-1. To give data, answerRequest writes an offer into the requestor's property and
 * then sends the notify. To take data, a caller that has asked for a conversion waits in
 * waitForNotify and then fetches the bytes with readProperty. Nothing is remembered between calls,
 * and one size limit holds for both directions.
 */
#include "platform/gui/X11Selection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace x11selection
{
Atom atom (Display* display, const char* name)
{
    return XInternAtom (display, name, False);
}

bool readProperty (Display* display, Window window, Atom property, std::string& out, Atom* type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, hence the division by 4. The True deletes the property, but
    // the server does so only when the whole value was read.
    const int status = XGetWindowProperty (display, window, property, 0, kMaxTransferBytes / 4, True, AnyPropertyType,
                                           &actualType, &format, &count, &remaining, &data);
    bool ok = status == Success && actualType != None && actualType != atom (display, "INCR") && format == 8
              && remaining == 0 && data != nullptr;
    // On failure out keeps its old content, while type is still set below. An empty 8-bit property
    // counts as success and empties out.
    if (ok)
        out.assign (reinterpret_cast<const char*> (data), count);
    if (type != nullptr)
        *type = actualType;
    if (data != nullptr)
        XFree (data);
    // An oversized value was read only in part, so the server has kept the property and it must be
    // deleted here.
    if (remaining != 0)
        XDeleteProperty (display, window, property);
    return ok;
}

void answerRequest (Display* display, const XSelectionRequestEvent& request, const std::vector<Offer>& offers)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor that it was refused. It stays so unless a branch below has stored
    // data.
    reply.xselection.property = None;
    // Old clients name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;

    if (request.target == atom (display, "TARGETS"))
    {
        std::vector<Atom> targets { atom (display, "TARGETS") };
        for (const auto& offer : offers)
            targets.push_back (offer.target);
        // Xlib takes format 32 data as an array of long, which is the size of an Atom, so the
        // vector can be passed as it is.
        XChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (targets.data()), (int) targets.size());
        reply.xselection.property = property;
    }
    else
    {
        for (const auto& offer : offers)
            if (offer.target == request.target && (long) offer.bytes.size() <= kMaxTransferBytes)
            {
                XChangeProperty (display, request.requestor, property, offer.target, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (offer.bytes.data()), (int) offer.bytes.size());
                reply.xselection.property = property;
                break;
            }
    }
    // Sent after the property is written, because the requestor reads the property as soon as the
    // notify arrives.
    XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    XFlush (display);
}

// True means only that the owner answered: a refused conversion also arrives as a notify, with
// None as its property, so the caller has to look at out.property.
bool waitForNotify (Display* display, Window window, Atom selection, XSelectionEvent& out, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    XFlush (display);
    for (;;)
    {
        XEvent event;
        // Takes matching events off the queue before the time is checked, so even a timeout of 0
        // looks once. A notify for another selection is dropped; events of other types stay
        // queued.
        while (XCheckTypedWindowEvent (display, window, SelectionNotify, &event))
            if (event.xselection.selection == selection)
            {
                out = event.xselection;
                return true;
            }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd { ConnectionNumber (display), POLLIN, 0 };
        // Sleeps until the connection has data, but at most 50 ms before the queue is looked at
        // again.
        poll (&fd, 1, (int) std::min<long long> (left.count(), 50));
    }
}

std::string utf8ToLatin1 (const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto c = (unsigned char) text[i];
        if (c < 0x80)
        {
            out += (char) c;
            ++i;
        }
        else if ((c & 0xe0) == 0xc0 && i + 1 < text.size() && (text[i + 1] & 0xc0) == 0x80)
        {
            // Joins 5 bits of the lead byte with 6 of the next: C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9, which fits, while C4 80 gives 0x100 and becomes "?".
            const unsigned cp = ((c & 0x1fu) << 6) | ((unsigned char) text[i + 1] & 0x3fu);
            out += cp < 0x100 ? (char) cp : '?';
            i += 2;
        }
        else
        {
            // Longer sequences lie outside Latin-1: one "?" for the whole sequence.
            out += '?';
            // Also reached by a stray continuation byte or a cut-off pair. At least one byte is
            // consumed, so the loop always moves on.
            ++i;
            while (i < text.size() && ((unsigned char) text[i] & 0xc0) == 0x80)
                ++i;
        }
    }
    return out;
}

std::string latin1ToUtf8 (const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (c < 0x80)
            out += (char) c;
        else
        {
            // The reverse split: 0xE9 becomes C3 A9. From 0x80 up, c >> 6 is 2 or 3, so the lead
            // byte is C2 or C3.
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
    }
    return out;
}
} // namespace x11selection
