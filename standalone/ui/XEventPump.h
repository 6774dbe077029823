#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Makes the program handle at once the X events that its display connection
    has already read. The connection reads ahead whenever a call waits for the
    server's answer outside the event callback (a repaint that syncs, a pointer
    query); what it read then waits for the next traffic on the socket, so a
    key's release could reach the on-screen keyboard only with the next press.
    While the pump exists it looks every few milliseconds and, when events
    wait, sends the connection a no-op message of its own, whose arrival runs
    the event callback, which handles them all. Message thread only.
*/
class XEventPump : private juce::Timer
{
public:
    /** window: the component whose native window receives the no-op message (nothing while it has none). */
    explicit XEventPump(juce::Component& window);
    ~XEventPump() override;

    XEventPump(const XEventPump&) = delete;
    XEventPump& operator=(const XEventPump&) = delete;

private:
    void timerCallback() override;

    juce::Component& target;
};
