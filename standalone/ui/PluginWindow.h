#pragma once

#include "standalone/core/NodeWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginGraph;

/**
    A floating window that shows one node of the processor graph: the
    processor's own editor (Normal), a generic parameter editor (Generic), its
    programs (Programs), its bus layout (IO) or a live log of its parameter
    changes (Debug). The graph keeps the open windows in its list, which owns
    them, and reuses an open window of the same node and type. Each window
    keeps its position and whether it is open in the node's properties
    ("uiLastX_", "uiLastY_" and "uiopen_" followed by the type's tag).
    Only the chain editor opens them. Message thread only.
*/
class PluginWindow : public NodeWindow
{
public:
    /** The window of a node and type for graph (its list owns the window). */
    PluginWindow(PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr node, int type);
    ~PluginWindow() override;

    /** The open window of the node and type, else a new one; null when the graph gives none. */
    static PluginWindow* getOrCreate(PluginGraph& graph, juce::AudioProcessorGraph::Node* node, int type);
    /** Closes every node window of the graph; true when at least one was open. */
    static bool closeAll(PluginGraph& graph);
    /** Registers the windows' factory with the graph (the program calls it at start). */
    static void registerWithGraph();

    juce::AudioProcessorGraph::Node* getNode() const override { return node.get(); }
    int getWindowType() const override { return type; }

    void moved() override;
    /** Records that the window is closed and removes it from the graph's list, which deletes it. */
    void closeButtonPressed() override;
    float getDesktopScaleFactor() const override { return 1.0f; }

    class ProgramAudioProcessorEditor;

private:
    juce::Component* createContent(PluginGraph& graph);

    juce::OwnedArray<NodeWindow>& openWindows;
    juce::AudioProcessorGraph::Node::Ptr node;
    int type;
    juce::String tag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginWindow)
};

/** The list of a processor's programs, one row of 25 pixels each, at least one row and at most 400 pixels high. */
class PluginWindow::ProgramAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ProgramAudioProcessorEditor(juce::AudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** One program's row: shows the program's name and nothing else. */
    class PropertyComp : public juce::PropertyComponent, private juce::AudioProcessorListener
    {
    public:
        PropertyComp(const juce::String& name, juce::AudioProcessor& processor);
        ~PropertyComp() override;
        void refresh() override {}

    private:
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& owner;
    };

    const juce::PropertyPanel& getPanel() const { return panel; }

private:
    juce::PropertyPanel panel;
};
