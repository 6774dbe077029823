/*
 * Draws a plug-in graph and edits it with the mouse or a finger: a box for a node, pins on the
 * box's edges and a cable for a connection. The graph holds the truth. Edits go to it, and
 * rebuildFromGraph then brings boxes and cables in line with it. Positions are kept as fractions
 * of the panel's size, and a box turns them back into pixels when it refreshes. A drag from a pin
 * or a cable passes through startCableDrag, moveCableDrag and finishCableDrag, which share the one
 * draggedCable. A cable end whose node id is NodeID() is loose and follows the pointer.
 */
#include "standalone/ui/GraphEditorPanel.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/GraphDocumentComponent.h"

#include <cmath>
#include <utility>

namespace
{

// How long a finger must rest on the panel or a box before its menu opens. Lifting the finger or
// dragging it more than 5 pixels cancels the wait.
constexpr int kLongPressMs = 750;
constexpr int kMenuCloseDelayMs = 250;

GraphEditorPanel::NodeWindowOpener& nodeWindowOpener()
{
    // Returned by reference, so the setter and openNodeWindow share one opener for the whole
    // program. As a function's static it is made on first use and depends on no other global.
    static GraphEditorPanel::NodeWindowOpener opener;
    return opener;
}

/** A stored position fraction as the panel uses it: within 0..1, 0 when it is no number. */
double panelFraction(double value)
{
    return std::isfinite(value) ? juce::jlimit(0.0, 1.0, value) : 0.0;
}

/** Closes every open pop-up menu a while after a finger left the screen. */
void closeMenusLater()
{
    // The callback captures nothing, so it may run after the component that asked for it has been
    // deleted.
    juce::Timer::callAfterDelay(kMenuCloseDelayMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

} // namespace

void GraphEditorPanel::setNodeWindowOpener(NodeWindowOpener opener)
{
    // An empty opener gives the work back to the graph, since openNodeWindow tests for one at each
    // call.
    nodeWindowOpener() = std::move(opener);
}

bool GraphEditorPanel::mainInputIsTouch()
{
    // Asked once and then kept for the rest of the run, so a change of the main input source later
    // on is not noticed.
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

//==============================================================================
GraphEditorPanel::GraphEditorPanel(PluginGraph& pluginGraph, GraphDocumentComponent* owner, bool touchScreen)
    : graph(pluginGraph), document(owner), touch(touchScreen)
{
    graph.addChangeListener(this);
    // Holds because paint fills the whole area; if paint left a part undrawn, stale pixels could
    // show there.
    setOpaque(true);
}

GraphEditorPanel::~GraphEditorPanel()
{
    // The panel leaves the listener list first, so no change message can start a rebuild while the
    // children go. The graph must therefore still exist at this point. Cables go before the boxes
    // they look up for their ends.
    graph.removeChangeListener(this);
    draggedCable.reset();
    cables.clear();
    nodes.clear();
}

juce::DocumentWindow* GraphEditorPanel::openNodeWindow(NodeID id, int windowType)
{
    // Gives null when the node has gone or when no window was made, so callers must not count on a
    // window.
    auto* node = graph.getGraph().getNodeForId(id);
    if (node == nullptr) return nullptr;
    // The graph makes and keeps the node's windows, unless a test put its own opener in.
    juce::DocumentWindow* window = nodeWindowOpener() != nullptr ? nodeWindowOpener()(graph, id, windowType)
                                                                 : graph.getOrCreatePluginWindow(node, windowType);
    if (window != nullptr) window->toFront(true);
    return window;
}

GraphEditorPanel::PluginComponent* GraphEditorPanel::getComponentForNode(NodeID id) const
{
    // A linear search by id. It finds nothing for the NodeID() of a loose cable end, and endPoints
    // relies on that null to use the remembered point instead.
    for (auto* node : nodes)
        if (node->getNodeId() == id) return node;
    return nullptr;
}

GraphEditorPanel::PinComponent* GraphEditorPanel::pinUnderPoint(juce::Point<int> point) const
{
    for (auto* node : nodes)
        for (int i = 0; i < node->getNumPins(); ++i)
        {
            auto* pin = node->getPin(i);
            // Pin bounds are relative to their box, so the point is moved into the box first. With
            // a box at (100, 50), the panel point (130, 55) is tested as (30, 5).
            if (pin->getBounds().contains(point - node->getPosition())) return pin;
        }
    return nullptr;
}

void GraphEditorPanel::rebuildFromGraph()
{
    // The order matters: boxes and cables that have no match in the graph go first, then the
    // remaining boxes are refreshed, then cables whose pins moved are refitted. New boxes come
    // before new cables, because setting a cable's pins at once asks the boxes where those pins
    // are.
    auto& processorGraph = graph.getGraph();
    // Runs from the end because a removal shifts the later entries down; counting up would skip
    // one after each removal.
    for (int i = nodes.size(); --i >= 0;)
        if (processorGraph.getNodeForId(nodes.getUnchecked(i)->getNodeId()) == nullptr) nodes.remove(i);

    for (int i = cables.size(); --i >= 0;)
        if (!processorGraph.isConnected(cables.getUnchecked(i)->getConnection())) cables.remove(i);

    for (auto* node : nodes)
        node->refresh();

    for (auto* cable : cables)
    {
        // The pins' present places are compared with the ends the curve was last built for, so
        // cables that did not move are left alone.
        const auto ends = cable->endPoints();
        if (ends.first != cable->getLastSourcePoint() || ends.second != cable->getLastDestinationPoint())
            cable->refit();
    }

    for (auto* node : processorGraph.getNodes())
        if (getComponentForNode(node->nodeID) == nullptr)
        {
            // The box gets its parent before it is refreshed, because refresh can place it only
            // inside a parent.
            auto* component = nodes.add(new PluginComponent(*this, node->nodeID));
            addAndMakeVisible(component);
            component->refresh();
        }

    for (const auto& connection : processorGraph.getConnections())
    {
        bool shown = false;
        for (auto* cable : cables)
            if (cable->getConnection() == connection)
            {
                shown = true;
                break;
            }
        if (shown) continue;
        // Only listed cables are searched above and removed earlier; the one being dragged is held
        // outside the list, so a rebuild during a drag leaves it alone.
        auto* cable = cables.add(new ConnectorComponent(*this));
        addAndMakeVisible(cable);
        cable->setSourcePin(connection.source);
        cable->setDestinationPin(connection.destination);
    }
}

// The point is stored as a fraction, so the plug-in keeps its relative place when the panel
// changes size. In a panel of 800 by 600 the point (200, 150) becomes (0.25, 0.25).
void GraphEditorPanel::addPluginAt(const juce::PluginDescription& description, juce::Point<int> point)
{
    // A panel not laid out yet places the plug-in in its middle rather than at a fraction that is no number.
    const double x = getWidth() > 0 ? point.x / static_cast<double>(getWidth()) : 0.5;
    const double y = getHeight() > 0 ? point.y / static_cast<double>(getHeight()) : 0.5;
    graph.addPlugin(description, {x, y});
}

void GraphEditorPanel::openAddPluginMenu(juce::Point<int> point)
{
    menu = std::make_unique<juce::PopupMenu>();
    auto* mainWindow = document != nullptr ? document->getMainWindow() : nullptr;
    if (mainWindow == nullptr) return;
    mainWindow->addPluginsToMenu(*menu);
    // The menu answers later, when the panel may be gone, so the callback holds a weak reference
    // and looks up the document and the window again. A result of 0 means that nothing was chosen.
    juce::WeakReference<GraphEditorPanel> safe(this);
    menu->showMenuAsync({},
                        [safe, point](int result)
                        {
                            auto* self = safe.get();
                            if (self == nullptr || result <= 0 || self->document == nullptr) return;
                            auto* window = self->document->getMainWindow();
                            if (window == nullptr) return;
                            if (const auto description = window->getChosenType(result))
                                self->addPluginAt(*description, point);
                        });
}

void GraphEditorPanel::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void GraphEditorPanel::mouseDown(const juce::MouseEvent& event)
{
    if (touch)
    {
        // Kept because the timer callback has no mouse event to tell it where the finger is.
        longPressPoint = event.getPosition();
        startTimer(kLongPressMs);
    }
    else if (event.mods.isPopupMenu())
        openAddPluginMenu(event.getPosition());
}

void GraphEditorPanel::mouseDrag(const juce::MouseEvent& event)
{
    // A finger is seldom quite still, so up to 5 pixels still count as a press; beyond that it is
    // a drag and no menu opens.
    if (touch && event.getDistanceFromDragStart() > 5) stopTimer();
}

void GraphEditorPanel::mouseUp(const juce::MouseEvent&)
{
    if (!touch) return;
    stopTimer();
    closeMenusLater();
}

void GraphEditorPanel::timerCallback()
{
    // A juce::Timer repeats until it is stopped, so without this the menu would open again every
    // 750 ms.
    stopTimer();
    openAddPluginMenu(longPressPoint);
}

//==============================================================================
void GraphEditorPanel::startCableDrag(Pin source, Pin destination, const juce::MouseEvent& event)
{
    // The component that first got the press tells the two cases apart: an existing cable is
    // picked up again, while a press on a pin makes a new cable.
    if (auto* cable = dynamic_cast<ConnectorComponent*>(event.originalComponent))
    {
        if (cables.contains(cable))
        {
            // Passing false takes the cable out of the list without deleting it, and draggedCable
            // becomes its owner. The cable is still handling the mouse event, so it must stay
            // alive. Off the list, it also cannot be dropped by a rebuild that finds its
            // connection gone.
            cables.removeObject(cable, false);
            draggedCable.reset(cable);
        }
    }
    else
    {
        draggedCable = std::make_unique<ConnectorComponent>(*this);
    }
    if (draggedCable == nullptr) return;
    // One of the two pins is unset. That end keeps the point it last had until moveCableDrag below
    // places it under the pointer.
    draggedCable->setSourcePin(source);
    draggedCable->setDestinationPin(destination);
    addAndMakeVisible(draggedCable.get());
    draggedCable->toFront(false);
    moveCableDrag(event);
}

void GraphEditorPanel::moveCableDrag(const juce::MouseEvent& event)
{
    if (draggedCable == nullptr) return;
    // Cleared on each move, so the tooltip of a pin the pointer has left does not stay on the
    // cable.
    draggedCable->setTooltip({});
    const auto pointer = event.getEventRelativeTo(this).position;
    auto target = pointer;
    if (auto* pin = pinUnderPoint(pointer.roundToInt()))
    {
        // A copy, so hovering over a pin never fixes the cable's loose end; the pin is only tried
        // out here and taken on release.
        auto candidate = draggedCable->getConnection();
        if (candidate.source.nodeID == NodeID() && !pin->isInputPin())
            candidate.source = pin->getPin();
        else if (candidate.destination.nodeID == NodeID() && pin->isInputPin())
            candidate.destination = pin->getPin();

        auto& processorGraph = graph.getGraph();
        // The cable snaps only to a pin the graph would accept. Both nodes must exist, which also
        // rules out a candidate whose loose end was not filled because the pin was of the wrong
        // kind.
        if (processorGraph.getNodeForId(candidate.source.nodeID) != nullptr &&
            processorGraph.getNodeForId(candidate.destination.nodeID) != nullptr &&
            processorGraph.canConnect(candidate))
        {
            // Adds the pin's centre inside its box to the box's place in the panel: a box at (100,
            // 50) with a pin centred at (75, 8) gives (175, 58).
            if (auto* owner = dynamic_cast<PluginComponent*>(pin->getParentComponent()))
                target = owner->getPosition().toFloat() + pin->getBounds().getCentre().toFloat();
            draggedCable->setTooltip(pin->getTooltip());
        }
    }
    draggedCable->moveLooseEnd(target);
}

void GraphEditorPanel::finishCableDrag(const juce::MouseEvent& event)
{
    if (draggedCable == nullptr) return;
    draggedCable->setTooltip({});
    // Copied before the cable is deleted, as it names the end that is still attached.
    auto connection = draggedCable->getConnection();
    // The event may come from the dragged cable itself: read the pointer before the cable goes.
    const auto pointer = event.getEventRelativeTo(this).position.roundToInt();
    draggedCable.reset();

    auto* pin = pinUnderPoint(pointer);
    // Releasing away from a pin adds nothing. For a cable pulled off a pin this deletes the
    // connection, since the graph dropped it when the drag began.
    if (pin == nullptr) return;
    // A loose source needs an output pin and a loose destination an input pin; a pin of the other
    // kind ends the drag without a connection.
    if (connection.source.nodeID == NodeID())
    {
        if (pin->isInputPin()) return;
        connection.source = pin->getPin();
    }
    else
    {
        if (!pin->isInputPin()) return;
        connection.destination = pin->getPin();
    }
    // No cable is made here. The graph may still refuse the connection, and a cable for an
    // accepted one comes from the next rebuild.
    graph.getGraph().addConnection(connection);
}

//==============================================================================
GraphEditorPanel::PluginComponent::PluginComponent(GraphEditorPanel& owner, NodeID id)
    : panel(owner), graph(owner.getPluginGraph()), nodeId(id)
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 3, {0, 1}));
    // The component does not own its effect, so the destructor takes it off again before the
    // shadow member goes.
    setComponentEffect(&shadow);
    if (auto* node = findNode())
        if (auto* processor = node->getProcessor())
            if ((bypassParameter = processor->getBypassParameter()) != nullptr)
            {
                listenedNode = node;
                bypassParameter->addListener(this);
            }
    // A provisional size; refresh works out the real one from the pins and the name.
    setSize(150, 60);
}

GraphEditorPanel::PluginComponent::~PluginComponent()
{
    if (bypassParameter != nullptr) bypassParameter->removeListener(this);
    setComponentEffect(nullptr);
}

juce::AudioProcessorGraph::Node* GraphEditorPanel::PluginComponent::findNode() const
{
    // Looked up by id each time instead of keeping a pointer, because the node can leave the graph
    // before its box does. Callers must handle null.
    return graph.getGraph().getNodeForId(nodeId);
}

void GraphEditorPanel::PluginComponent::refresh()
{
    auto* node = findNode();
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;
    if (processor == nullptr) return;

    // MIDI takes one pin however many channels there are: a stereo plug-in that accepts MIDI has 3
    // inputs.
    numInputs = processor->getTotalNumInputChannels() + (processor->acceptsMidi() ? 1 : 0);
    numOutputs = processor->getTotalNumOutputChannels() + (processor->producesMidi() ? 1 : 0);
    // Allows 20 pixels a pin plus one spare slot, and at least 100. Nine pins give 200, while
    // three give 80 and so 100. A name 120 pixels wide asks for 136, which then wins over the 100.
    int w = std::max(100, (std::max(numInputs, numOutputs) + 1) * 20);
    int h = 60;
    const int nameWidth = static_cast<int>(std::ceil(nameFont.getStringWidthFloat(processor->getName())));
    int nameTerm = nameWidth + 16;
    // A long name no longer widens the box: its share stops at 316 and the box grows to 100 high,
    // leaving room for the two lines that paint allows.
    if (nameWidth > 300)
    {
        h = 100;
        nameTerm = 316;
    }
    setSize(std::max(w, nameTerm), h);
    setName(processor->getName());

    if (auto* parent = getParentComponent())
    {
        // Must follow setSize, since the place is that of the centre and the corner depends on the
        // size.
        const auto position = graph.getNodePosition(static_cast<int>(nodeId.uid));
        setCentrePosition(juce::roundToInt(parent->getWidth() * panelFraction(position.x)),
                          juce::roundToInt(parent->getHeight() * panelFraction(position.y)));
    }

    // With unchanged counts the pins stay as they are. Refresh runs on every rebuild, and making
    // them anew would delete a pin the mouse is still holding.
    if (numInputs == builtInputs && numOutputs == builtOutputs) return;
    builtInputs = numInputs;
    builtOutputs = numOutputs;
    pins.clear();
    for (int i = 0; i < processor->getTotalNumInputChannels(); ++i)
        addAndMakeVisible(pins.add(new PinComponent(panel, {nodeId, i}, true)));
    if (processor->acceptsMidi())
        addAndMakeVisible(pins.add(new PinComponent(panel, {nodeId, PluginGraph::kMidiChannel}, true)));
    for (int i = 0; i < processor->getTotalNumOutputChannels(); ++i)
        addAndMakeVisible(pins.add(new PinComponent(panel, {nodeId, i}, false)));
    if (processor->producesMidi())
        addAndMakeVisible(pins.add(new PinComponent(panel, {nodeId, PluginGraph::kMidiChannel}, false)));
    layoutPins();
}

void GraphEditorPanel::PluginComponent::layoutPins()
{
    auto* node = findNode();
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;
    if (processor == nullptr) return;
    for (auto* pin : pins)
    {
        const bool isInput = pin->isInputPin();
        const int channel = pin->getPin().channelIndex;
        int busIndex = 0;
        // Called for the bus index it writes; the returned offset is not needed here.
        processor->getOffsetInBusBufferForAbsoluteChannelIndex(isInput, channel, busIndex);
        pin->setBusIndex(busIndex);
        const int total = isInput ? numInputs : numOutputs;
        const int busCount = processor->getBusCount(isInput);
        const int place = channel == PluginGraph::kMidiChannel ? total - 1 : channel;
        // Spreads the pins evenly, with half a slot more between buses. Two stereo buses without
        // MIDI make 4 pins and a divisor of 0.5 + 4 + 1 = 5.5, so the centres are 1, 2, 3.5 and
        // 4.5 over 5.5. In a box 110 wide that is 20, 40, 70 and 90.
        const double centre =
            (place + busIndex * 0.5 + 1.0) / (std::max(0, busCount - 1) * 0.5 + total + 1.0);
        const int x = juce::roundToInt(centre * getWidth());
        pin->setBounds(x - kPinSize / 2, isInput ? 0 : getHeight() - kPinSize, kPinSize, kPinSize);
    }
}

juce::Point<float> GraphEditorPanel::PluginComponent::pinCentreInPanel(int channel, bool isInput) const
{
    // Both channel and direction must match, as an input and an output can share a channel number.
    // Without a match the result is (0, 0).
    for (auto* pin : pins)
        if (pin->getPin().channelIndex == channel && pin->isInputPin() == isInput)
            return getPosition().toFloat() + pin->getPosition().toFloat() +
                   juce::Point<float>(kPinSize, kPinSize) * 0.5f;
    return {};
}

bool GraphEditorPanel::PluginComponent::isBypassed() const
{
    auto* node = findNode();
    if (node == nullptr) return false;
    // A plug-in's own bypass parameter outranks the node's flag, so a change made inside the
    // plug-in shows here too.
    if (bypassParameter != nullptr) return bypassParameter->getValue() != 0.0f;
    return node->isBypassed();
}

void GraphEditorPanel::PluginComponent::paint(juce::Graphics& g)
{
    const auto body = getLocalBounds().toFloat().reduced(4.0f, static_cast<float>(kPinSize));
    auto fill = findColour(juce::TextEditor::backgroundColourId);
    if (isBypassed()) fill = fill.brighter(0.4f);
    g.setColour(fill);
    g.fillRect(body);
    g.setColour(findColour(juce::TextEditor::textColourId));
    g.setFont(nameFont);
    g.drawFittedText(getName(), body.toNearestInt(), juce::Justification::centred, 2);
}

bool GraphEditorPanel::PluginComponent::hitTest(int x, int y)
{
    // The strips above and below the body count only where a pin lies, so a click between pins
    // reaches whatever is behind the box.
    for (auto* pin : pins)
        if (pin->getBounds().contains(x, y)) return true;
    return x >= 3 && x < getWidth() - 6 && y >= kPinSize && y < getHeight() - kPinSize;
}

void GraphEditorPanel::PluginComponent::mouseDown(const juce::MouseEvent& event)
{
    // Kept in screen coordinates, because the box itself moves during the drag.
    pressOrigin = localPointToGlobal(juce::Point<int>());
    toFront(true);
    if (panel.isTouchScreen())
        startTimer(kLongPressMs);
    else if (event.mods.isPopupMenu())
        showNodeMenu();
}

void GraphEditorPanel::PluginComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (panel.isTouchScreen() && event.getDistanceFromDragStart() > 5) stopTimer();
    if (event.mods.isPopupMenu()) return;
    auto* parent = getParentComponent();
    // The position is divided by the parent's size below, so a parent without width or height must
    // be ruled out.
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0) return;
    // Worked out from the start of the drag each time, so rounding does not add up from move to
    // move.
    auto corner = pressOrigin + event.getOffsetFromDragStart();
    corner = parent->getLocalPoint(nullptr, corner);
    // The stored position is the centre. A 150 by 60 box whose corner is at (130, 110) has its
    // centre at (205, 140), which in a panel of 820 by 560 is stored as (0.25, 0.25).
    const auto centre = corner + juce::Point<int>(getWidth() / 2, getHeight() / 2);
    graph.setNodePosition(static_cast<int>(nodeId.uid),
                          {centre.x / static_cast<double>(parent->getWidth()),
                           centre.y / static_cast<double>(parent->getHeight())});
    // Done directly so that the box and its cables follow the pointer at once. The box's new place
    // comes from refresh, which keeps its centre within the panel.
    panel.rebuildFromGraph();
}

void GraphEditorPanel::PluginComponent::mouseUp(const juce::MouseEvent& event)
{
    if (panel.isTouchScreen())
    {
        stopTimer();
        closeMenusLater();
    }
    if (event.mouseWasDraggedSinceMouseDown())
    {
        // A move alters the document, which is marked once at the end of the drag and only if it
        // was not marked already.
        if (!graph.hasChangedSinceSaved()) graph.changed();
    }
    else if (event.getNumberOfClicks() == 2)
    {
        panel.openNodeWindow(nodeId, kNormal);
    }
}

void GraphEditorPanel::PluginComponent::timerCallback()
{
    stopTimer();
    showNodeMenu();
}

void GraphEditorPanel::PluginComponent::showNodeMenu()
{
    buildNodeMenu();
    // A rebuild can delete the box while its menu is open; the safe pointer then turns null and
    // the result is dropped.
    juce::Component::SafePointer<PluginComponent> safe(this);
    nodeMenu->showMenuAsync({},
                            [safe](int result)
                            {
                                if (auto* self = safe.getComponent()) self->handleMenuResult(result);
                            });
}

// The item numbers are the contract with handleMenuResult, so a number changed here must change
// there as well.
const juce::PopupMenu& GraphEditorPanel::PluginComponent::buildNodeMenu()
{
    nodeMenu = std::make_unique<juce::PopupMenu>();
    nodeMenu->addItem(1, "Delete this filter");
    nodeMenu->addItem(2, "Disconnect all pins");
    nodeMenu->addItem(3, "Toggle Bypass");
    auto* node = findNode();
    auto* processor = node != nullptr ? node->getProcessor() : nullptr;
    // A processor that is not null also proves that the node is not, which the DPI item below
    // relies on.
    if (processor != nullptr && processor->hasEditor())
    {
        nodeMenu->addSeparator();
        nodeMenu->addItem(10, "Show plugin GUI");
        nodeMenu->addItem(11, "Show all programs");
        nodeMenu->addItem(12, "Show all parameters");
        nodeMenu->addItem(13, "Enable DPI awareness", true, static_cast<bool>(node->properties["DPIAware"]));
        nodeMenu->addItem(14, "Show debug log");
    }
    nodeMenu->addSeparator();
    nodeMenu->addItem(20, "Configure Audio I/O");
    nodeMenu->addItem(21, "Test state save/load");
    return *nodeMenu;
}

void GraphEditorPanel::PluginComponent::handleMenuResult(int result)
{
    auto* node = findNode();
    if (node == nullptr) return; // the node went while the menu was open
    auto& processorGraph = graph.getGraph();
    // The items that open one of the node's windows, with the window type each opens.
    static constexpr std::pair<int, int> windowChoices[] = {
        {10, kNormal}, {11, kPrograms}, {12, kGeneric}, {14, kDebug}, {20, kIO}};
    for (const auto& [id, type] : windowChoices)
        if (result == id)
        {
            panel.openNodeWindow(nodeId, type);
            return;
        }
    switch (result)
    {
    case 1:
        // The box goes with the rebuild that the graph's change message causes.
        processorGraph.removeNode(nodeId);
        break;
    case 2:
        processorGraph.disconnectNode(nodeId);
        break;
    case 3:
    {
        // Read before either value is set, as isBypassed would otherwise see the new state. The
        // parameter and the node's flag are then set alike, so they agree whichever one is asked.
        const bool bypass = !isBypassed();
        if (bypassParameter != nullptr) bypassParameter->setValueNotifyingHost(bypass ? 1.0f : 0.0f);
        node->setBypassed(bypass);
        repaint();
        break;
    }
    case 13:
        node->properties.set("DPIAware", !static_cast<bool>(node->properties["DPIAware"]));
        break;
    case 21:
        if (auto* processor = node->getProcessor())
        {
            juce::MemoryBlock state;
            // Hands the processor its own state straight back, so what it saves is put through its
            // loading code.
            processor->getStateInformation(state);
            processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        break;
    default:
        break;
    }
}

//==============================================================================
GraphEditorPanel::PinComponent::PinComponent(GraphEditorPanel& owner, Pin address, bool input)
    : panel(owner), pin(address), isInput(input)
{
    if (auto* node = panel.getPluginGraph().getGraph().getNodeForId(pin.nodeID))
    {
        if (pin.isMIDI())
        {
            setTooltip(isInput ? "MIDI Input" : "MIDI Output");
        }
        else if (auto* processor = node->getProcessor())
        {
            int bus = 0;
            // Splits the absolute channel into a bus and a channel inside it. With two stereo
            // buses, channel 3 is offset 1 of bus 1, and the tooltip is that bus's name followed
            // by the short name of its second channel, such as R.
            const int offset =
                processor->getOffsetInBusBufferForAbsoluteChannelIndex(isInput, pin.channelIndex, bus);
            if (auto* busObject = processor->getBus(isInput, bus))
                setTooltip(busObject->getName() + ": " +
                           juce::AudioChannelSet::getAbbreviatedChannelTypeName(
                               busObject->getCurrentLayout().getTypeOfChannel(offset)));
            else
                setTooltip((isInput ? "Main Input: " : "Main Output: ") + juce::String(pin.channelIndex + 1));
        }
    }
    setSize(PluginComponent::kPinSize, PluginComponent::kPinSize);
}

void GraphEditorPanel::PinComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    juce::Path shape;
    shape.addEllipse(w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f);
    // The stem points into the box: downwards from an input on the top edge, upwards from an
    // output on the bottom edge.
    shape.addRectangle(w * 0.4f, isInput ? h * 0.5f : 0.0f, w * 0.2f, h * 0.5f);
    const auto base = pin.isMIDI() ? juce::Colour(0xffff0000) : juce::Colour(0xff008000);
    // Each bus turns the hue by a fifth of the circle, so buses 0 to 4 differ and bus 5 looks like
    // bus 0 again.
    g.setColour(base.withRotatedHue(static_cast<float>(busIndex) / 5.0f));
    g.fillPath(shape);
}

void GraphEditorPanel::PinComponent::mouseDown(const juce::MouseEvent& event)
{
    // The pressed pin becomes the fixed end, and this unset address marks the end that will follow
    // the pointer.
    const Pin unset{NodeID(), 0};
    if (isInput)
        panel.startCableDrag(unset, pin, event);
    else
        panel.startCableDrag(pin, unset, event);
}

//==============================================================================
GraphEditorPanel::ConnectorComponent::ConnectorComponent(GraphEditorPanel& owner) : panel(owner)
{
    // Boxes come to the front when pressed; this keeps the cables above them even then.
    setAlwaysOnTop(true);
}

void GraphEditorPanel::ConnectorComponent::setSourcePin(Pin pin)
{
    if (connection.source == pin) return;
    connection.source = pin;
    refit();
}

void GraphEditorPanel::ConnectorComponent::setDestinationPin(Pin pin)
{
    if (connection.destination == pin) return;
    connection.destination = pin;
    refit();
}

std::pair<juce::Point<float>, juce::Point<float>> GraphEditorPanel::ConnectorComponent::endPoints() const
{
    // Starts from the remembered points, which stay in force for an end whose box is not found.
    // That is how a loose end keeps its place.
    auto p1 = lastSource;
    auto p2 = lastDestination;
    if (auto* source = panel.getComponentForNode(connection.source.nodeID))
        p1 = source->pinCentreInPanel(connection.source.channelIndex, false);
    if (auto* destination = panel.getComponentForNode(connection.destination.nodeID))
        p2 = destination->pinCentreInPanel(connection.destination.channelIndex, true);
    return {p1, p2};
}

void GraphEditorPanel::ConnectorComponent::moveLooseEnd(juce::Point<float> point)
{
    // The node id shows which end is loose. The point lasts because endPoints finds no box for
    // that end and falls back on it.
    if (connection.source.nodeID == NodeID())
        lastSource = point;
    else
        lastDestination = point;
    refit();
}

void GraphEditorPanel::ConnectorComponent::refit()
{
    const auto [p1, p2] = endPoints();
    const auto area = juce::Rectangle<float>(std::min(p1.x, p2.x) - 4.0f, std::min(p1.y, p2.y) - 4.0f,
                                             std::abs(p2.x - p1.x) + 8.0f, std::abs(p2.y - p1.y) + 8.0f)
                          .getSmallestIntegerContainer();
    // Equal bounds would make setBounds do nothing, yet the ends may have changed: a cable from
    // (10, 10) to (50, 90) fills the same rectangle as one from (50, 10) to (10, 90). The curve is
    // then rebuilt directly.
    if (area == getBounds())
        resized();
    else
        setBounds(area);
    repaint();
}

void GraphEditorPanel::ConnectorComponent::resized()
{
    auto [p1, p2] = endPoints();
    // Stored in the panel's coordinates, before the ends are made local for drawing. endPoints,
    // hitTest and the check in rebuildFromGraph all expect them so.
    lastSource = p1;
    lastDestination = p2;
    p1 -= getPosition().toFloat();
    p2 -= getPosition().toFloat();

    curve.clear();
    curve.startNewSubPath(p1);
    // Each control point lies straight above or below its own end, so the cable leaves and arrives
    // vertically. From (0, 0) to (100, 100) they are (0, 33) and (100, 66).
    curve.cubicTo(p1.x, p1.y + (p2.y - p1.y) * 0.33f, p2.x, p1.y + (p2.y - p1.y) * 0.66f, p2.x, p2.y);
    juce::PathStrokeType wide(8.0f);
    // Must come before the curve is replaced by its own outline below. The 8 pixel width makes the
    // thin cable easier to catch.
    wide.createStrokedPath(hitArea, curve);

    juce::PathStrokeType(2.5f).createStrokedPath(curve, curve);
    juce::Path arrow;
    arrow.addTriangle(-4.0f, 5.0f, -4.0f, -5.0f, 4.0f, 0.0f);
    // The arrow is drawn pointing right, so it needs the angle from that direction. A cable
    // running straight down has atan2(0, dy) = 0 and is turned a quarter circle to point down; one
    // running right is not turned. It then moves to the middle between the ends.
    arrow.applyTransform(
        juce::AffineTransform()
            .rotated(juce::MathConstants<float>::halfPi - std::atan2(p2.x - p1.x, p2.y - p1.y))
            .translated((p1 + p2) * 0.5f));
    curve.addPath(arrow);
    // The arrow overlaps the cable's outline; with the even-odd rule the overlap could show as a
    // hole.
    curve.setUsingNonZeroWinding(true);
}

void GraphEditorPanel::ConnectorComponent::paint(juce::Graphics& g)
{
    // Either end is enough, because during a drag the loose end has channel 0 and would not count
    // as MIDI.
    const bool midi = connection.source.isMIDI() || connection.destination.isMIDI();
    g.setColour(midi ? juce::Colour(0xffff0000) : juce::Colour(0xff008000));
    g.fillPath(curve);
}

bool GraphEditorPanel::ConnectorComponent::hitTest(int x, int y)
{
    const juce::Point<float> point(static_cast<float>(x), static_cast<float>(y));
    if (!hitArea.contains(point, 1.0f)) return false;
    const auto origin = getPosition().toFloat();
    // Within 7 pixels of an end the cable lets the mouse through, so the pin underneath can be
    // pressed although cables lie on top.
    return point.getDistanceFrom(lastSource - origin) > 7.0f &&
           point.getDistanceFrom(lastDestination - origin) > 7.0f;
}

void GraphEditorPanel::ConnectorComponent::mouseDown(const juce::MouseEvent&)
{
    detachedByDrag = false;
}

void GraphEditorPanel::ConnectorComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (detachedByDrag)
    {
        panel.moveCableDrag(event);
        return;
    }
    if (!event.mouseWasDraggedSinceMouseDown()) return;
    detachedByDrag = true;
    // Removed before the drag starts, since the graph refuses a connection it already has and the
    // cable could not be put back on the same pin.
    panel.getPluginGraph().getGraph().removeConnection(connection);
    const auto pointer = event.getEventRelativeTo(&panel).position;
    const auto [p1, p2] = endPoints();
    const Pin unset{NodeID(), 0};
    // The end nearer to the pointer comes loose. With the source at (100, 100) and the destination
    // at (100, 300), a pull at (100, 150) frees the source; at equal distance the destination is
    // freed.
    if (pointer.getDistanceFrom(p1) < pointer.getDistanceFrom(p2))
        panel.startCableDrag(unset, connection.destination, event);
    else
        panel.startCableDrag(connection.source, unset, event);
}

void GraphEditorPanel::ConnectorComponent::mouseUp(const juce::MouseEvent& event)
{
    // This deletes the cable itself, so no member may be used after the call. A click without a
    // drag leaves the connection alone.
    if (detachedByDrag) panel.finishCableDrag(event);
}
