#pragma once

#include "standalone/ui/HostLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainHostWindow;

/**
    The content of the "Synth Selector" window: one large radio-style button per
    session file of the sessions folder, left to right; a click loads that
    session into the processor graph. File names read "<position>_<label>.session":
    the position (counted from 1) orders the buttons, the label is their text.
    The folder is read once, when the component is built.
*/
class SessionSelectorComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit SessionSelectorComponent(MainHostWindow* owner);
    ~SessionSelectorComponent() override;

    /** The folder of the session files: the user's application data folder + "/Application Support/Halcyra/StandaloneSessions". */
    static juce::File getSessionsFolder();

    bool isFolderFound() const { return folderFound; }
    /** The number of session files found (and of buttons); -1 without the folder. */
    int getSessionCount() const { return sessionCount; }
    juce::TextButton* getButton(int index) const { return buttons[index]; }
    /** The session file of a button position, empty when no file claims it. */
    juce::String getSessionPath(int index) const { return sessionPaths[index]; }

    void resized() override;
    void paint(juce::Graphics&) override {}
    void buttonClicked(juce::Button* button) override;

private:
    MainHostWindow* owner;
    HostLookAndFeel_SessionSelector lookAndFeel;
    bool folderFound = false;
    int sessionCount = -1;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::StringArray sessionPaths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SessionSelectorComponent)
};
