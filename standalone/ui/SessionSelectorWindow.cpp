/*
 * Builds the session selector's frame and content and passes the close button on to the main
 * window.
 */
#include "standalone/ui/SessionSelectorWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/SessionSelectorComponent.h"

SessionSelectorWindow::SessionSelectorWindow(MainHostWindow& mainWindow)
    : ToolWindow(mainWindow, "Synth Selector", "sessionSelectorWindowPos")
{
    auto* content = new SessionSelectorComponent(&owner);
    setResizable(true, true);
    setResizeLimits(100, 100, 5000, 5000);
    // Comes last: it takes ownership of the content, and shows the window with the limits already
    // set.
    setUp(content, DefaultPlace::aboveMain);
}

std::unique_ptr<juce::DocumentWindow> SessionSelectorWindow::create(MainHostWindow& owner)
{
    return std::make_unique<SessionSelectorWindow>(owner);
}

void SessionSelectorWindow::closeButtonPressed()
{
    owner.closeSessionSelector();
}
