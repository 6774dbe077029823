#pragma once

#include "standalone/ui/HostLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainHostWindow;

/**
    The common frame of the program's tool windows: a separate top-level window
    owned by the main window, with the host's dark background, only a close
    button, its own host look and feel, an owned content component and a
    position kept in the settings file under its own key. A saved position is
    clamped into the work area of the display that best contains it; without
    one the window goes to its default place beside the main window. Keys go to
    the main window so that the on-screen keyboard plays while a tool window has
    the focus.
*/
class ToolWindow : public juce::DocumentWindow, public juce::ApplicationCommandTarget
{
public:
    /** Where a tool window first opens. */
    enum class DefaultPlace
    {
        belowMain,  ///< left edge of the main window, 2 pixels below its bottom edge; the main window makes room
        aboveMain,  ///< left edge of the main window, bottom edge 2 pixels above its top
        centredOnMain ///< centred on the main window, not clamped
    };

    ToolWindow(MainHostWindow& owner, const juce::String& title, const juce::String& positionKey);
    ~ToolWindow() override;

    /** Bounds clamped into a work area: moved inside where possible, shrunk to it when larger. */
    static juce::Rectangle<int> clampIntoArea(juce::Rectangle<int> bounds, juce::Rectangle<int> area);
    /** The user area of the display that best contains these screen bounds. */
    static juce::Rectangle<int> workAreaFor(juce::Rectangle<int> bounds);

    const juce::String& getPositionKey() const { return positionKey; }
    HostLookAndFeel& getWindowLookAndFeel() { return windowLookAndFeel; }

    bool keyStateChanged(bool isKeyDown) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return findFirstTargetParentComponent(); }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return true; }

protected:
    /**
        Makes content the window's owned content (the window takes its size),
        places the window from the saved state or at its default place, draws the
        content with the main window's look and feel, and shows the window when
        asked to. Derived windows call it at the end of their constructor, after
        any resize settings.
    */
    void setUp(juce::Component* content, DefaultPlace place, bool makeVisible = true);

    MainHostWindow& owner;

private:
    void placeWindow(DefaultPlace place);

    juce::String positionKey;
    HostLookAndFeel windowLookAndFeel;
};
