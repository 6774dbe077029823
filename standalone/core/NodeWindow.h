#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class PluginGraph;

/**
    A floating window that shows one node of the processor graph (its editor,
    a generic editor, its programs, its bus layout or a log of its parameters).
    The graph keeps the open ones in its list and closes them with their nodes;
    the program's interface builds the windows and registers their factory
    here, so that the graph can make one without knowing its class.
    Message thread only.
*/
class NodeWindow : public juce::DocumentWindow
{
public:
    /** Window types: the number is what callers pass, the tag names the type in node properties. */
    enum Type
    {
        kNormal = 0,
        kGeneric,
        kPrograms,
        kAudioIO,
        kDebug,
        kNumTypes
    };

    /** Makes the window of a node and type for the graph; null when it makes none. */
    using Factory = std::function<NodeWindow*(PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr node, int type)>;

    using juce::DocumentWindow::DocumentWindow;

    /** The node shown (the window holds a counted reference to it). */
    virtual juce::AudioProcessorGraph::Node* getNode() const = 0;
    /** The window type, 0 to 4. */
    virtual int getWindowType() const = 0;

    /** "Normal", "Generic", "Programs", "IO", "Debug"; empty for any other number. */
    static juce::String getTypeTag(int type);

    /** Registers the factory that create uses (an empty one: no windows). */
    static void setFactory(Factory factory);
    /** A new window from the registered factory; null when none is registered. */
    static NodeWindow* create(PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr node, int type);
};
