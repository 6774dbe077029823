#pragma once

// A plain top-level window on the display named by $DISPLAY, as a host makes to hold a plug-in's editor.
// Kept apart from the other test sources: the X headers' macros stay in its source file.

/** Opens its own connection and a mapped window of the given size; closes both when it goes. */
class X11HostWindow
{
public:
    X11HostWindow(int width, int height);
    ~X11HostWindow();
    X11HostWindow(const X11HostWindow&) = delete;
    X11HostWindow& operator=(const X11HostWindow&) = delete;

    /** The window's id (0 when the display could not be opened), as a host passes it to an editor. */
    unsigned long getId() const { return window; }
    /** Reads the connection's pending events, so that the window stays responsive. */
    void drainEvents();
    /** Moves the pointer to (x, y) of the window, as the user's mouse would. */
    void movePointer(int x, int y);

private:
    void* display = nullptr;
    unsigned long window = 0;
};
