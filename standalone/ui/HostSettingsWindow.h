#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainHostWindow;

/**
    The "Settings" tool window: holds a HostSettingsComponent for the main window's device manager.
    It opens centred on the main window (or where it was last closed) and, when it closes, stores its
    position ("settingsWindowPos") and the device manager's state ("audioDeviceState") in the settings
    file and drops graph connections that the new device no longer allows.
*/
class HostSettingsWindow : public juce::DocumentWindow, public juce::ApplicationCommandTarget
{
public:
    explicit HostSettingsWindow(MainHostWindow& owner);
    ~HostSettingsWindow() override;

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    bool keyStateChanged(bool isKeyDown) override;
    void closeButtonPressed() override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return findFirstTargetParentComponent(); }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return true; }

private:
    MainHostWindow& owner;
    juce::AudioDeviceManager& deviceManager;
    juce::LookAndFeel_V4 windowLookAndFeel;
};
