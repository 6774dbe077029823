#pragma once

#include "standalone/ui/OnScreenKeyboard.h"
#include "standalone/ui/ToolWindow.h"
#include "standalone/ui/XEventPump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginGraph;

/**
    The "Keyboard" tool window: shows the on-screen keyboard (88 keys, A0 to C8)
    playing into the keyboard state of the graph's MIDI learn processor, so its
    notes reach the instrument through the graph. It opens first just below the
    main window and keeps its position ("keyboardWindowPos"). While it is open
    the computer keys play the keyboard, also when another of the program's
    windows has the focus (the main window passes their key events on), and
    the display's events are handled as they come (XEventPump), so every press
    and release is played when it happens. The window never takes the focus
    from its keyboard.

    When the graph replaces its MIDI learn node (a session was opened), the
    window builds a keyboard for the new node's state; until then it keeps the
    old node alive, so the keyboard never plays into a deleted state.
*/
class MidiKeyboardWindow : public ToolWindow, private juce::ChangeListener
{
public:
    /** The window for the main window's graph; none when the graph has no MIDI learn node. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    /** A window for the main window's graph, which must have a MIDI learn node. */
    explicit MidiKeyboardWindow(MainHostWindow& owner);
    ~MidiKeyboardWindow() override;

    /** The keyboard shown; null only when the graph had no MIDI learn node. */
    MidiKeyboardBrixComponent* getKeyboard() const;

    bool keyStateChanged(bool isKeyDown) override;
    void closeButtonPressed() override;

private:
    /** A keyboard with the window's settings for the graph's MIDI learn node (given back in node); null without one. */
    std::unique_ptr<MidiKeyboardBrixComponent> makeKeyboard(juce::AudioProcessorGraph::Node::Ptr& node);
    /** The graph changed: a new MIDI learn node gets a new keyboard. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    juce::WeakReference<PluginGraph> graph;
    juce::AudioProcessorGraph::Node::Ptr learnNode; // keeps the keyboard's state alive
    // Keys and buttons reach the keyboard when they happen, not with the display's next event.
    XEventPump eventPump{*this};
};
