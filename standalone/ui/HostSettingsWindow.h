#pragma once

#include "standalone/ui/ToolWindow.h"

#include <memory>

/**
    The "Settings" tool window: holds a HostSettingsComponent for the main window's device manager.
    It opens centred on the main window (or where it was last closed, keeping the size that fits the
    panel) and, when it closes, stores its position ("settingsWindowPos") and the device manager's state
    ("audioDeviceState") in the settings file and drops graph connections that the new device no longer
    allows.
*/
class HostSettingsWindow : public ToolWindow
{
public:
    explicit HostSettingsWindow(MainHostWindow& owner);
    ~HostSettingsWindow() override;

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    void closeButtonPressed() override;
};
