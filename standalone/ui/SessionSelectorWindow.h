#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainHostWindow;

/**
    The "Synth Selector" tool window: holds a SessionSelectorComponent, keeps
    its position in the settings file ("sessionSelectorWindowPos") and opens
    first just above the main window, inside the display's work area. Its
    close button asks the main window to delete it; keys go to the main window.
*/
class SessionSelectorWindow : public juce::DocumentWindow, public juce::ApplicationCommandTarget
{
public:
    explicit SessionSelectorWindow(MainHostWindow& owner);
    ~SessionSelectorWindow() override;

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    /** Bounds clamped into a work area: moved inside where possible, shrunk to it when larger. */
    static juce::Rectangle<int> clampIntoArea(juce::Rectangle<int> bounds, juce::Rectangle<int> area);

    bool keyStateChanged(bool isKeyDown) override;
    void closeButtonPressed() override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return findFirstTargetParentComponent(); }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return true; }

private:
    MainHostWindow& owner;
};
