#pragma once

#include "standalone/ui/ToolWindow.h"

#include <memory>

/**
    The "Synth Selector" tool window: holds a SessionSelectorComponent, keeps
    its position in the settings file ("sessionSelectorWindowPos") and opens
    first just above the main window, inside the display's work area. Its
    close button asks the main window to delete it.
*/
class SessionSelectorWindow : public ToolWindow
{
public:
    explicit SessionSelectorWindow(MainHostWindow& owner);

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    void closeButtonPressed() override;
};
