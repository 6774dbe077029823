#pragma once

// A platform service attached to a frame (clipboard, input method, drag and
// drop): it sees every X event the open frame reads before the frame
// dispatches it, and learns when the frame's window opens and closes.

class CFrame;

class CFrameEventFilter
{
public:
    virtual ~CFrameEventFilter() = default;
    /** Looks at an X event (an XEvent*); true when the event is used up and the frame skips it. */
    virtual bool filterEvent (void* xevent) = 0;
    /** The frame's window was created (the frame is open). */
    virtual void frameOpened() {}
    /** The frame's window is about to be destroyed (the display is still open). */
    virtual void frameClosing() {}
};
