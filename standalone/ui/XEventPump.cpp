// Compiled on its own (not in a unity batch): it asks JUCE for its X declarations, whose macros would
// reach the sources around it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "standalone/ui/XEventPump.h"

namespace
{
/** How often the connection's queue is looked at: well below a note's shortest audible length. */
constexpr int kCheckIntervalMs = 5;
} // namespace

XEventPump::XEventPump(juce::Component& window) : target(window)
{
    startTimer(kCheckIntervalMs);
}

XEventPump::~XEventPump()
{
    stopTimer();
}

void XEventPump::timerCallback()
{
    auto* peer = target.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr) return;
    auto* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xEventsQueued(display, QueuedAlready) <= 0) return;
    // A client message of no known type: the window system ignores it once it has handled what waited.
    XEvent nudge{};
    nudge.xclient.type = ClientMessage;
    nudge.xclient.display = display;
    nudge.xclient.window = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    nudge.xclient.message_type = None;
    nudge.xclient.format = 32;
    x->xSendEvent(display, nudge.xclient.window, False, NoEventMask, &nudge);
    x->xFlush(display);
}
