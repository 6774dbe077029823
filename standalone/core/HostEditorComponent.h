#pragma once

#include "standalone/core/LiveMidiInput.h"
#include "standalone/core/RecordingHandOff.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class HostTransportBar;
class MainHostWindow;
class PluginGraph;

/**
    The main window's content: owns the processor graph and the player that
    plays it on the audio device (the live MIDI input receives all MIDI meant
    for the graph, which takes it at the start of the next block), shows the
    instrument's own editor at its natural size and sizes the main window to
    fit it.
*/
class HostEditorComponent : public juce::Component, public juce::ComponentListener
{
public:
    HostEditorComponent(juce::AudioPluginFormatManager& formatManager, juce::AudioDeviceManager& deviceManager,
                        MainHostWindow* owner);
    ~HostEditorComponent() override;

    PluginGraph* getGraph() const { return graph.get(); }
    juce::AudioProcessorPlayer& getPlayer() { return player; }
    /** Where MIDI meant for the graph goes: from the MIDI devices, the keyboard's pedal and the program. */
    LiveMidiInput& getMidiInput() { return liveInput; }
    /** What the MIDI devices send to: the live input, without messages posing as the hand-off command. */
    juce::MidiInputCallback& getMidiInputCallback() { return midiInputFilter; }
    juce::AudioProcessorEditor* getInstrumentEditor() const { return instrumentEditor.get(); }
    /** The transport bar below the editor, null when none is registered or the editor is not shown. */
    HostTransportBar* getTransportBar() const { return transportBar.get(); }

    /** Shows the editor of the instrument's node (called by the graph when it created the node). */
    void showInstrumentEditor(juce::AudioProcessorGraph::Node* node);
    void deleteInstrumentEditor();
    /** Lays out the editor with the transport bar below it and resizes the main window to fit both. */
    void updateLayout();
    /**
        Keeps the main window inside the work area of its display with roomBelow pixels free under it: when
        the window is too large, the editor takes the largest of its magnifications that fits. False when
        even the smallest does not (the editor then takes the smallest and the window is clamped as before).
    */
    bool fitInstrumentEditor(int roomBelow);
    /**
        Centres the editor on the display (fullscreen) or fits the window to it. Turning fullscreen on also
        closes an open transport bar at that layout, unless a take is recording.
    */
    void setFullscreenLayout(bool on);
    /** Closes an open transport bar at the next layout, unless a take is recording then. */
    void setCollapseTransportOnLayout(bool collapse) { collapseTransportOnLayout = collapse; }
    /** The transport bar's size factor for an editor of that height: 0.85, 1.0, 1.5 or 1.7. */
    static float transportScaleForEditorHeight(int editorHeight);
    float getTransportScale() const { return transportScale; }
    /** Stops the audio and deletes the graph; called before the program quits. */
    void shutDownAudio();

    void paint(juce::Graphics& g) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

private:
    /** The main window's title and menu bars above this component, 0 when it is not in a document window. */
    int chromeHeight() const;

    std::unique_ptr<PluginGraph> graph;
    juce::AudioDeviceManager* deviceManager;
    juce::AudioProcessorPlayer player;
    LiveMidiInput liveInput;
    RecordingHandOff::MidiInputFilter midiInputFilter{liveInput};
    // The node whose editor is shown: held so that its processor outlives the editor even when the
    // node leaves the graph (the chain editor can delete it).
    juce::AudioProcessorGraph::Node::Ptr instrumentNode;
    std::unique_ptr<juce::AudioProcessorEditor> instrumentEditor;
    std::unique_ptr<HostTransportBar> transportBar;
    MainHostWindow* owner;
    bool fullscreenLayout = false;
    bool collapseTransportOnLayout = false;
    float transportScale = 1.0f;
};
