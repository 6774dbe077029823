#pragma once

#include "standalone/core/NodeWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class GraphDocumentComponent;
class PluginGraph;

/**
    The drawing surface of the plug-in chain editor: every node of the processor
    graph as a box with its input pins on the top edge and its output pins on
    the bottom edge, every connection as a curved cable with an arrow. The user
    moves boxes, draws cables from pin to pin, pulls cable ends off to re-route or
    remove them and opens the node and panel menus. Every edit is a request to the
    graph; the panel rebuilds its children when the graph announces a change.
*/
class GraphEditorPanel : public juce::Component, public juce::ChangeListener, private juce::Timer
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;
    using Pin = juce::AudioProcessorGraph::NodeAndChannel;
    using Connection = juce::AudioProcessorGraph::Connection;

    /** Node window types, as the node menu opens them: the graph's own window types. */
    enum WindowType
    {
        kNormal = NodeWindow::kNormal,
        kGeneric = NodeWindow::kGeneric,
        kPrograms = NodeWindow::kPrograms,
        kIO = NodeWindow::kAudioIO,
        kDebug = NodeWindow::kDebug
    };
    /**
        Opens (or finds) the window of one type for a node and answers it, or null. Tests put their
        own in; without one the graph opens its node windows.
    */
    using NodeWindowOpener = std::function<juce::DocumentWindow*(PluginGraph&, NodeID, int windowType)>;
    static void setNodeWindowOpener(NodeWindowOpener opener);

    /** Whether the desktop's main mouse input is a touch source; asked once per process. */
    static bool mainInputIsTouch();

    GraphEditorPanel(PluginGraph& graph, GraphDocumentComponent* document, bool touchScreen);
    ~GraphEditorPanel() override;

    /** Brings node and cable components into line with the graph; only what changed is touched. */
    void rebuildFromGraph();
    /** Asks the graph to create a plug-in asynchronously and place it at this point of the panel. */
    void addPluginAt(const juce::PluginDescription& description, juce::Point<int> point);
    /** The panel's menu of plug-ins to add, at a point of the panel. */
    void openAddPluginMenu(juce::Point<int> point);

    void startCableDrag(Pin source, Pin destination, const juce::MouseEvent& event);
    void moveCableDrag(const juce::MouseEvent& event);
    void finishCableDrag(const juce::MouseEvent& event);

    class PluginComponent;
    class PinComponent;
    class ConnectorComponent;

    /** The first pin (in node list order) whose area contains the point of the panel, or null. */
    PinComponent* pinUnderPoint(juce::Point<int> point) const;
    PluginComponent* getComponentForNode(NodeID id) const;
    int getNumNodeComponents() const { return nodes.size(); }
    PluginComponent* getNodeComponent(int index) const { return nodes[index]; }
    int getNumCables() const { return cables.size(); }
    ConnectorComponent* getCable(int index) const { return cables[index]; }
    ConnectorComponent* getDraggedCable() const { return draggedCable.get(); }
    PluginGraph& getPluginGraph() const { return graph; }
    GraphDocumentComponent* getDocument() const { return document; }
    bool isTouchScreen() const { return touch; }
    /** Opens the window of a type for a node through the registered opener; null when none opens. */
    juce::DocumentWindow* openNodeWindow(NodeID id, int windowType);

    void paint(juce::Graphics& g) override;
    void resized() override { rebuildFromGraph(); }
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { rebuildFromGraph(); }

private:
    void timerCallback() override;

    PluginGraph& graph;
    GraphDocumentComponent* document;
    juce::OwnedArray<PluginComponent> nodes;
    juce::OwnedArray<ConnectorComponent> cables;
    std::unique_ptr<ConnectorComponent> draggedCable;
    std::unique_ptr<juce::PopupMenu> menu;
    juce::Point<int> longPressPoint;
    bool touch;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GraphEditorPanel)
    JUCE_DECLARE_NON_COPYABLE(GraphEditorPanel)
};

/** One node box: the node's name, its pins, its menu; dragging moves the node. */
class GraphEditorPanel::PluginComponent : public juce::Component,
                                          private juce::Timer,
                                          private juce::AudioProcessorParameter::Listener
{
public:
    PluginComponent(GraphEditorPanel& panel, NodeID id);
    ~PluginComponent() override;

    NodeID getNodeId() const { return nodeId; }
    /** Recomputes counts, size, name, position and (when the counts changed) the pins. */
    void refresh();
    /** Centre of the matching pin in panel coordinates, (0, 0) when no pin matches. */
    juce::Point<float> pinCentreInPanel(int channel, bool isInput) const;
    int getNumPins() const { return pins.size(); }
    PinComponent* getPin(int index) const { return pins[index]; }
    /** Whether the node counts as bypassed: its bypass parameter is not 0, else its own flag. */
    bool isBypassed() const;
    /** The node menu: 1 delete, 2 disconnect, 3 toggle bypass, 10-14 the node's windows, 20 I/O, 21 state
     * test. */
    void showNodeMenu();
    /** Builds the node menu anew (the items that the node's processor offers) without showing it. */
    const juce::PopupMenu& buildNodeMenu();
    /** Carries out a node menu result; 0 and unknown ids do nothing. */
    void handleMenuResult(int result);
    const juce::PopupMenu* getNodeMenu() const { return nodeMenu.get(); }

    static constexpr int kPinSize = 16;

    void paint(juce::Graphics& g) override;
    void resized() override { layoutPins(); }
    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    void parameterValueChanged(int, float) override { repaint(); }
    void parameterGestureChanged(int, bool) override {}
    juce::AudioProcessorGraph::Node* findNode() const;
    void layoutPins();

    GraphEditorPanel& panel;
    PluginGraph& graph;
    const NodeID nodeId;
    juce::OwnedArray<PinComponent> pins;
    int builtInputs = -1, builtOutputs = -1;
    juce::Point<int> pressOrigin;
    juce::Font nameFont{13.0f, juce::Font::bold};
    int numInputs = 0, numOutputs = 0;
    juce::DropShadowEffect shadow;
    std::unique_ptr<juce::PopupMenu> nodeMenu;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    // Held while the box listens to the bypass parameter: a node removed from the graph keeps its
    // processor (and the parameter) until the rebuild deletes this box.
    juce::AudioProcessorGraph::Node::Ptr listenedNode;
};

/** One pin of a node box; pressing it starts a cable. */
class GraphEditorPanel::PinComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    PinComponent(GraphEditorPanel& panel, Pin pin, bool isInput);

    Pin getPin() const { return pin; }
    bool isInputPin() const { return isInput; }
    int getBusIndex() const { return busIndex; }
    void setBusIndex(int index) { busIndex = index; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override { panel.moveCableDrag(event); }
    void mouseUp(const juce::MouseEvent& event) override { panel.finishCableDrag(event); }

private:
    GraphEditorPanel& panel;
    const Pin pin;
    const bool isInput;
    int busIndex = 0;
};

/** One cable: a curve with an arrow from an output pin to an input pin; its ends can be pulled off. */
class GraphEditorPanel::ConnectorComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ConnectorComponent(GraphEditorPanel& panel);

    void setSourcePin(Pin pin);
    void setDestinationPin(Pin pin);
    Connection getConnection() const { return connection; }
    /** The two end points in panel coordinates: the pins' centres where their nodes have boxes. */
    std::pair<juce::Point<float>, juce::Point<float>> endPoints() const;
    /** Moves the loose end (the source's when that is unset) to a point of the panel. */
    void moveLooseEnd(juce::Point<float> point);
    /** Sets the bounds around the end points and lays the curve out again. */
    void refit();
    juce::Point<float> getLastSourcePoint() const { return lastSource; }
    juce::Point<float> getLastDestinationPoint() const { return lastDestination; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    GraphEditorPanel& panel;
    Connection connection{{NodeID(), 0}, {NodeID(), 0}};
    juce::Point<float> lastSource, lastDestination;
    juce::Path curve, hitArea;
    bool detachedByDrag = false;
};
