#pragma once

// The "CLIPBOARD" selection of a frame's X11 window. Copying makes the window
// the selection's owner and answers other programs' requests; pasting asks
// the owner for "UTF8_STRING" (else "STRING") and waits a bounded time for
// the answer. Without an open window it behaves like a memory clipboard.

#include "platform/gui/CFrameEventFilter.h"
#include "platform/gui/TextClipboard.h"

class X11Clipboard : public CFrameEventFilter, public TextClipboard
{
public:
    /** Longest wait for another program's answer, in milliseconds. */
    static constexpr int kPasteTimeoutMs = 1000;

    explicit X11Clipboard (CFrame& frame);
    ~X11Clipboard() override;

    /** The frame's clipboard (attached on first use). */
    static X11Clipboard& of (CFrame& frame);

    void setText (const std::string& text) override;
    bool getText (std::string& text) override;

    bool filterEvent (void* xevent) override;
    void frameClosing() override;

    /** True while the frame's window owns the selection. */
    bool ownsSelection() const { return owned; }

private:
    CFrame& frame;
    std::string text;
    bool holds = false;
    bool owned = false;
};
