#pragma once

// Helpers for the X selections that the clipboard and drag and drop share:
// atoms, reading a transferred property with a size limit, and answering a
// request for our own selection.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace x11selection
{
/** The largest transfer accepted or offered, in bytes (incremental transfers are not used). */
constexpr long kMaxTransferBytes = 4 * 1024 * 1024;

/** The atom of name (created when missing). */
Atom atom (Display* display, const char* name);

/** Reads and deletes property of window; false when it is missing, not 8-bit, larger than
    kMaxTransferBytes or an incremental transfer. The type read goes to type when given. */
bool readProperty (Display* display, Window window, Atom property, std::string& out, Atom* type = nullptr);

/** One form our selection can be delivered in. */
struct Offer
{
    Atom target;
    std::string bytes;
};

/** Answers a SelectionRequest: "TARGETS" lists the offers, a target among them gets its bytes;
    anything else (or an offer above kMaxTransferBytes) is refused. Sends the SelectionNotify. */
void answerRequest (Display* display, const XSelectionRequestEvent& request, const std::vector<Offer>& offers);

/** Waits (at most timeoutMs) for the SelectionNotify of window and selection; false on timeout. */
bool waitForNotify (Display* display, Window window, Atom selection, XSelectionEvent& out, int timeoutMs);

/** UTF-8 to ISO-8859-1 ("?" for characters outside it) and back. */
std::string utf8ToLatin1 (const std::string& text);
std::string latin1ToUtf8 (const std::string& text);
} // namespace x11selection
