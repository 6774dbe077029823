// The chain editor's panel on a graph of small test processors: node boxes and their pins as the bus
// layout places them, cables that follow the graph, cable drags and pulls that edit the graph, node
// moves held inside the panel, the node menu's actions, and the panel drawn into an image.

#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/GraphEditorPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{

using NodeID = juce::AudioProcessorGraph::NodeID;
using Connection = juce::AudioProcessorGraph::Connection;
constexpr int kMidi = juce::AudioProcessorGraph::midiChannelIndex;

/** A processor of any bus shape: mono or stereo buses, MIDI in and out, a bypass parameter and an editor at
 * will. */
class ShapeProcessor : public juce::AudioProcessor
{
public:
    struct Shape
    {
        juce::String name = "Shape";
        std::vector<int> inputs;  ///< channels of each input bus
        std::vector<int> outputs; ///< channels of each output bus
        bool midiIn = false;
        bool midiOut = false;
        bool bypass = false;
        bool editor = false;
    };

    explicit ShapeProcessor(const Shape& s) : juce::AudioProcessor(busesFor(s)), shape(s)
    {
        if (shape.bypass)
            addParameter(bypassParameter = new juce::AudioParameterBool("bypass", "Bypass", false));
    }

    static BusesProperties busesFor(const Shape& s)
    {
        BusesProperties buses;
        for (size_t i = 0; i < s.inputs.size(); ++i)
            buses.addBus(true, "In " + juce::String(i + 1),
                         juce::AudioChannelSet::canonicalChannelSet(s.inputs[i]));
        for (size_t i = 0; i < s.outputs.size(); ++i)
            buses.addBus(false, "Out " + juce::String(i + 1),
                         juce::AudioChannelSet::canonicalChannelSet(s.outputs[i]));
        return buses;
    }

    const juce::String getName() const override { return shape.name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return shape.midiIn; }
    bool producesMidi() const override { return shape.midiOut; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return shape.editor; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& block) override
    {
        ++stateWrites;
        block.append("gain=3", 6);
    }
    void setStateInformation(const void* data, int size) override
    {
        restored = juce::String::fromUTF8(static_cast<const char*>(data), size);
    }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    Shape shape;
    juce::AudioParameterBool* bypassParameter = nullptr;
    int stateWrites = 0;
    juce::String restored;
};

/** A panel of 800 x 560 over a graph that holds only the processors each test adds. */
class GraphPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE keeps its X connection for the whole process: the tests share the program's one Xvfb display,
        // which the settings panel's tests start for every test of this program.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        formats.addFormat(new InternalPluginFormat());
        graph = std::make_unique<PluginGraph>(formats);
        panel = std::make_unique<GraphEditorPanel>(*graph, nullptr, false);
        panel->setSize(800, 560);
        settle(); // the new graph follows its changes from the next turn of the message loop
    }
    void TearDown() override
    {
        panel.reset();
        graph.reset();
        juceRuntime.reset();
    }
    /** Adds a processor at a position and rebuilds the panel. */
    NodeID add(const ShapeProcessor::Shape& shape, juce::Point<double> position = {0.5, 0.5})
    {
        auto node = graph->getGraph().addNode(std::make_unique<ShapeProcessor>(shape));
        graph->setNodePosition(static_cast<int>(node->nodeID.uid), position);
        panel->rebuildFromGraph();
        return node->nodeID;
    }
    ShapeProcessor& processorOf(NodeID id)
    {
        return *static_cast<ShapeProcessor*>(graph->getGraph().getNodeForId(id)->getProcessor());
    }
    GraphEditorPanel::PluginComponent& box(NodeID id) { return *panel->getComponentForNode(id); }
    GraphEditorPanel::PinComponent* pin(NodeID id, int channel, bool isInput)
    {
        auto& component = box(id);
        for (int i = 0; i < component.getNumPins(); ++i)
        {
            auto* p = component.getPin(i);
            if (p->getPin().channelIndex == channel && p->isInputPin() == isInput) return p;
        }
        return nullptr;
    }
    juce::Point<float> pinCentre(NodeID id, int channel, bool isInput)
    {
        return box(id).pinCentreInPanel(channel, isInput);
    }
    static juce::MouseEvent mouse(juce::Component& on, juce::Point<float> at, juce::Point<float> downAt,
                                  bool dragged, int clicks = 1,
                                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &on, &on, now, downAt, now, clicks, dragged);
    }
    /** Presses a pin, drags to a point of the panel, moves on to a second point and releases there. */
    void dragFromPin(GraphEditorPanel::PinComponent& from, juce::Point<float> over,
                     juce::Point<float> releaseAt)
    {
        const auto start = from.getLocalBounds().getCentre().toFloat();
        from.mouseDown(mouse(from, start, start, false));
        from.mouseDrag(mouse(from, from.getLocalPoint(panel.get(), over), start, true));
        from.mouseUp(mouse(from, from.getLocalPoint(panel.get(), releaseAt), start, true));
    }
    void dragFromPin(GraphEditorPanel::PinComponent& from, juce::Point<float> to)
    {
        dragFromPin(from, to, to);
    }
    /** Lets the graph's change message reach the panel. */
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    /** Whether the panel shows exactly the graph's connections. */
    ::testing::AssertionResult cablesMatchGraph()
    {
        const auto connections = graph->getGraph().getConnections();
        if (static_cast<int>(connections.size()) != panel->getNumCables())
            return ::testing::AssertionFailure()
                   << panel->getNumCables() << " cables, " << connections.size() << " connections";
        for (int i = 0; i < panel->getNumCables(); ++i)
            if (!graph->getGraph().isConnected(panel->getCable(i)->getConnection()))
                return ::testing::AssertionFailure() << "cable " << i << " has no connection";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<PluginGraph> graph;
    std::unique_ptr<GraphEditorPanel> panel;
};

} // namespace

TEST_F(GraphPanel, BoxSizesAndPinPlacesFollowTheBusLayout)
{
    struct Case
    {
        const char* what;
        ShapeProcessor::Shape shape;
        int width, height;
        std::vector<std::pair<int, double>> inputCentres; ///< channel, fraction of the box width
    };
    const juce::String wideName = juce::String::repeatedString("W", 40);
    const Case cases[] = {
        {"no channels, no MIDI", {"Empty", {}, {}}, 100, 60, {}},
        {"two mono inputs and MIDI",
         {"Two", {1, 1}, {}, true},
         100,
         60,
         {{0, 1 / 4.5}, {1, 2.5 / 4.5}, {kMidi, 4 / 4.5}}},
        {"one stereo input and MIDI",
         {"Stereo", {2}, {}, true},
         100,
         60,
         {{0, 1 / 4.0}, {1, 2 / 4.0}, {kMidi, 3.5 / 4.0}}},
        {"eight stereo outputs", {"Many", {}, {2, 2, 2, 2, 2, 2, 2, 2}}, 340, 60, {}},
        {"a name wider than 300 pixels", {wideName, {2}, {2}}, 316, 100, {{0, 1 / 3.0}, {1, 2 / 3.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const NodeID id = add(c.shape);
        auto& component = box(id);
        EXPECT_EQ(component.getHeight(), c.height);
        if (c.shape.name == wideName)
            EXPECT_GE(component.getWidth(), 316);
        else
            EXPECT_EQ(component.getWidth(), c.width);
        int expectedPins = static_cast<int>(c.shape.midiIn) + static_cast<int>(c.shape.midiOut);
        for (int n : c.shape.inputs)
            expectedPins += n;
        for (int n : c.shape.outputs)
            expectedPins += n;
        EXPECT_EQ(component.getNumPins(), expectedPins);
        for (const auto& [channel, fraction] : c.inputCentres)
        {
            auto* p = pin(id, channel, true);
            ASSERT_NE(p, nullptr) << channel;
            EXPECT_EQ(p->getBounds().getCentreX(), juce::roundToInt(fraction * component.getWidth()))
                << channel;
            EXPECT_EQ(p->getY(), 0);
        }
        graph->getGraph().removeNode(id);
        panel->rebuildFromGraph();
    }
}

TEST_F(GraphPanel, PinTooltipsNameTheBusAndChannel)
{
    const NodeID id = add({"Tips", {2, 1}, {2}, true, true});
    EXPECT_EQ(pin(id, 0, true)->getTooltip(), "In 1: L");
    EXPECT_EQ(pin(id, 1, true)->getTooltip(), "In 1: R");
    EXPECT_EQ(pin(id, 2, true)->getTooltip(), "In 2: C");
    EXPECT_EQ(pin(id, 1, false)->getTooltip(), "Out 1: R");
    EXPECT_EQ(pin(id, kMidi, true)->getTooltip(), "MIDI Input");
    EXPECT_EQ(pin(id, kMidi, false)->getTooltip(), "MIDI Output");
    // Output pins sit on the bottom edge; the MIDI pin's hue is turned by its bus index (2 buses: index 1).
    EXPECT_EQ(pin(id, 0, false)->getBottom(), box(id).getHeight());
    EXPECT_EQ(pin(id, kMidi, false)->getBusIndex(), 1);
}

TEST_F(GraphPanel, CablesFollowTheGraphAndAnUnchangedRebuildTouchesNothing)
{
    const NodeID source = add({"Source", {}, {2}, false, true}, {0.3, 0.2});
    const NodeID sink = add({"Sink", {2}, {}, true}, {0.6, 0.8});
    auto& g = graph->getGraph();
    ASSERT_TRUE(g.addConnection({{source, 0}, {sink, 0}}));
    ASSERT_TRUE(g.addConnection({{source, kMidi}, {sink, kMidi}}));
    panel->rebuildFromGraph();
    ASSERT_TRUE(cablesMatchGraph());

    // The box's centre lies at the stored fractions of the panel.
    EXPECT_EQ(box(source).getBounds().getCentre(), juce::Point<int>(240, 112));

    auto* firstBox = &box(source);
    auto* firstCable = panel->getCable(0);
    const auto ends = firstCable->endPoints();
    panel->rebuildFromGraph();
    EXPECT_EQ(&box(source), firstBox);
    EXPECT_EQ(panel->getCable(0), firstCable);
    EXPECT_EQ(firstCable->endPoints(), ends);
    EXPECT_EQ(ends.first, pinCentre(firstCable->getConnection().source.nodeID,
                                    firstCable->getConnection().source.channelIndex, false));

    g.removeConnection({{source, 0}, {sink, 0}});
    panel->rebuildFromGraph();
    EXPECT_TRUE(cablesMatchGraph());
    g.removeNode(sink);
    panel->rebuildFromGraph();
    EXPECT_EQ(panel->getNumNodeComponents(), 1);
    EXPECT_EQ(panel->getNumCables(), 0);
}

TEST_F(GraphPanel, CableDragsConnectOnlyFittingPins)
{
    const NodeID source = add({"Source", {}, {2}}, {0.3, 0.2});
    const NodeID sink = add({"Sink", {2}, {}, true}, {0.6, 0.8});
    const NodeID other = add({"Other", {}, {2}}, {0.8, 0.2});
    auto& g = graph->getGraph();

    // Output onto output, output onto empty space, and MIDI input from an audio output: nothing is added.
    dragFromPin(*pin(source, 0, false), pinCentre(other, 1, false));
    dragFromPin(*pin(source, 0, false), {790.0f, 550.0f});
    EXPECT_TRUE(g.getConnections().empty());
    EXPECT_EQ(panel->getDraggedCable(), nullptr);

    // Hovering over a pin the graph would not take: the end follows the pointer and shows no tooltip.
    auto& from = *pin(source, 0, false);
    const auto start = from.getLocalBounds().getCentre().toFloat();
    from.mouseDown(mouse(from, start, start, false));
    const auto midiPin = pinCentre(sink, kMidi, true) + juce::Point<float>(2.0f, 1.0f);
    from.mouseDrag(mouse(from, from.getLocalPoint(panel.get(), midiPin), start, true));
    ASSERT_NE(panel->getDraggedCable(), nullptr);
    EXPECT_EQ(panel->getDraggedCable()->getLastDestinationPoint(), midiPin);
    EXPECT_TRUE(panel->getDraggedCable()->getTooltip().isEmpty());
    // Over a fitting pin the end snaps to its centre and takes its tooltip.
    const auto fitting = pinCentre(sink, 1, true) + juce::Point<float>(3.0f, -2.0f);
    from.mouseDrag(mouse(from, from.getLocalPoint(panel.get(), fitting), start, true));
    EXPECT_EQ(panel->getDraggedCable()->getLastDestinationPoint(), pinCentre(sink, 1, true));
    EXPECT_EQ(panel->getDraggedCable()->getTooltip(), "In 1: R");
    from.mouseUp(mouse(from, from.getLocalPoint(panel.get(), fitting), start, true));
    EXPECT_TRUE(g.isConnected({{source, 0}, {sink, 1}}));

    // Started on an input pin, the cable ends on an output.
    dragFromPin(*pin(sink, 0, true), pinCentre(other, 0, false));
    EXPECT_TRUE(g.isConnected({{other, 0}, {sink, 0}}));
    settle();
    EXPECT_TRUE(cablesMatchGraph());
}

TEST_F(GraphPanel, PullingACableEndRemovesOrReroutesTheConnection)
{
    const NodeID source = add({"Source", {}, {2}}, {0.3, 0.2});
    const NodeID sink = add({"Sink", {2}, {}}, {0.6, 0.8});
    const NodeID other = add({"Other", {2}, {}}, {0.2, 0.8});
    auto& g = graph->getGraph();
    ASSERT_TRUE(g.addConnection({{source, 0}, {sink, 0}}));
    panel->rebuildFromGraph();
    ASSERT_EQ(panel->getNumCables(), 1);

    auto* cable = panel->getCable(0);
    const auto [p1, p2] = cable->endPoints();
    const auto middle = (p1 + p2) * 0.5f - cable->getPosition().toFloat();
    // Presses within 7 pixels of an end belong to the pin beneath; the middle belongs to the cable.
    EXPECT_TRUE(cable->hitTest(juce::roundToInt(middle.x), juce::roundToInt(middle.y)));
    const auto nearEnd = p2 - cable->getPosition().toFloat() + juce::Point<float>(0.0f, -5.0f);
    EXPECT_FALSE(cable->hitTest(juce::roundToInt(nearEnd.x), juce::roundToInt(nearEnd.y)));

    // Pull the destination end (the pointer moves toward it) onto the other sink: the connection is re-made
    // there.
    const auto towardSink = middle + (p2 - p1) * 0.3f;
    cable->mouseDown(mouse(*cable, middle, middle, false));
    cable->mouseDrag(mouse(*cable, towardSink, middle, true));
    EXPECT_FALSE(g.isConnected({{source, 0}, {sink, 0}}));
    EXPECT_EQ(panel->getDraggedCable(), cable);
    const auto target = pinCentre(other, 1, true);
    cable->mouseDrag(mouse(*cable, cable->getLocalPoint(panel.get(), target), middle, true));
    cable->mouseUp(mouse(*cable, cable->getLocalPoint(panel.get(), target), middle, true));
    EXPECT_TRUE(g.isConnected({{source, 0}, {other, 1}}));
    settle();
    ASSERT_TRUE(cablesMatchGraph());

    // Pulled off and dropped on nothing, the connection is gone.
    cable = panel->getCable(0);
    const auto [q1, q2] = cable->endPoints();
    const auto mid = (q1 + q2) * 0.5f - cable->getPosition().toFloat();
    cable->mouseDown(mouse(*cable, mid, mid, false));
    cable->mouseDrag(mouse(*cable, mid + (q1 - q2) * 0.3f, mid, true));
    const auto empty = cable->getLocalPoint(panel.get(), juce::Point<float>(790.0f, 300.0f));
    cable->mouseDrag(mouse(*cable, empty, mid, true));
    cable->mouseUp(mouse(*cable, empty, mid, true));
    EXPECT_TRUE(g.getConnections().empty());
    settle();
    EXPECT_EQ(panel->getNumCables(), 0);
}

TEST_F(GraphPanel, MovingANodeStoresFractionsHeldInsideThePanel)
{
    const NodeID id = add({"Mover", {2}, {2}}, {0.5, 0.5});
    auto& component = box(id);
    const auto press = juce::Point<float>(50.0f, 30.0f);
    component.mouseDown(mouse(component, press, press, false));
    component.mouseDrag(mouse(component, press + juce::Point<float>(80.0f, -56.0f), press, true));
    const auto moved = graph->getNodePosition(static_cast<int>(id.uid));
    EXPECT_NEAR(moved.x, (400.0 + 80.0) / 800.0, 1.0e-9);
    EXPECT_NEAR(moved.y, (280.0 - 56.0) / 560.0, 1.0e-9);
    EXPECT_EQ(component.getBounds().getCentre(), juce::Point<int>(480, 224));

    // Past the edges: 0 and 1, and the box's centre lies on the edge.
    component.mouseDrag(mouse(component, press + juce::Point<float>(5000.0f, -5000.0f), press, true));
    EXPECT_EQ(graph->getNodePosition(static_cast<int>(id.uid)), juce::Point<double>(1.0, 0.0));
    EXPECT_EQ(component.getBounds().getCentre(), juce::Point<int>(800, 0));
    graph->setChangedFlag(false);
    component.mouseUp(mouse(component, press, press, true));
    EXPECT_TRUE(graph->hasChangedSinceSaved());

    // Stored positions that are no fraction (a hostile document) still place the box on the panel.
    auto* node = graph->getGraph().getNodeForId(id);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300})
    {
        node->properties.set("x", bad);
        node->properties.set("y", bad);
        panel->rebuildFromGraph();
        const auto centre = component.getBounds().getCentre();
        EXPECT_TRUE(centre.x >= 0 && centre.x <= 800 && centre.y >= 0 && centre.y <= 560) << bad;
    }
    // And a position set from a point that is no number counts as 0.
    graph->setNodePosition(static_cast<int>(id.uid), {std::nan(""), 0.25});
    EXPECT_EQ(graph->getNodePosition(static_cast<int>(id.uid)), juce::Point<double>(0.0, 0.25));
}

TEST_F(GraphPanel, NodeMenuActions)
{
    const NodeID plain = add({"Plain", {2}, {2}}, {0.3, 0.3});
    const NodeID withBypass = add({"Bypassable", {2}, {2}, false, false, true, true}, {0.7, 0.3});
    const NodeID sink = add({"Sink", {2}, {}}, {0.5, 0.8});
    auto& g = graph->getGraph();
    ASSERT_TRUE(g.addConnection({{plain, 0}, {sink, 0}}));
    ASSERT_TRUE(g.addConnection({{withBypass, 1}, {sink, 1}}));

    // The five editor items appear only for a processor with an editor of its own.
    EXPECT_EQ(box(plain).buildNodeMenu().getNumItems(), 5); // separators are not counted
    EXPECT_EQ(box(withBypass).buildNodeMenu().getNumItems(), 10);

    // Toggle Bypass: the parameter goes 1 then 0, with the node's flag; a node without one uses the flag.
    auto& bypassing = processorOf(withBypass);
    box(withBypass).handleMenuResult(3);
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(bypassing.bypassParameter)->getValue(), 1.0f);
    EXPECT_TRUE(g.getNodeForId(withBypass)->isBypassed());
    box(withBypass).handleMenuResult(3);
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(bypassing.bypassParameter)->getValue(), 0.0f);
    EXPECT_FALSE(g.getNodeForId(withBypass)->isBypassed());
    box(plain).handleMenuResult(3);
    EXPECT_TRUE(box(plain).isBypassed());

    // DPI awareness: missing counts as false (unticked); chosen, it becomes true (ticked).
    const auto dpiTicked = [this, withBypass] {
        for (juce::PopupMenu::MenuItemIterator items(box(withBypass).buildNodeMenu()); items.next();)
            if (items.getItem().itemID == 13) return items.getItem().isTicked;
        return false;
    };
    EXPECT_FALSE(dpiTicked());
    box(withBypass).handleMenuResult(13);
    EXPECT_TRUE(static_cast<bool>(g.getNodeForId(withBypass)->properties["DPIAware"]));
    EXPECT_TRUE(dpiTicked());

    // The state test writes the state and reads it back at once.
    box(plain).handleMenuResult(21);
    EXPECT_EQ(processorOf(plain).stateWrites, 1);
    EXPECT_EQ(processorOf(plain).restored, "gain=3");

    // Unknown ids and 0 do nothing; a window choice with no window maker opens nothing.
    for (const int ignored : {0, 4, 15, 99, 10, 20})
        box(plain).handleMenuResult(ignored);
    EXPECT_EQ(g.getNumNodes(), 3);
    EXPECT_EQ(g.getConnections().size(), 2u);

    // Disconnect all pins, then delete.
    box(withBypass).handleMenuResult(2);
    EXPECT_FALSE(g.isConnected({{withBypass, 1}, {sink, 1}}));
    EXPECT_TRUE(g.isConnected({{plain, 0}, {sink, 0}}));
    auto* doomed = &box(plain);
    doomed->handleMenuResult(1);
    EXPECT_EQ(g.getNodeForId(plain), nullptr);
    // The box of a node that went answers every further choice with nothing.
    doomed->handleMenuResult(3);
    doomed->handleMenuResult(21);
    settle();
    EXPECT_EQ(panel->getComponentForNode(plain), nullptr);
    EXPECT_TRUE(cablesMatchGraph());
}

TEST_F(GraphPanel, DoubleClickOpensTheNormalWindowThroughTheRegisteredOpener)
{
    const NodeID id = add({"Windowed", {2}, {2}, false, false, false, true});
    std::vector<std::pair<juce::uint32, int>> asked;
    GraphEditorPanel::setNodeWindowOpener(
        [&](PluginGraph&, NodeID node, int type)
        {
            asked.emplace_back(node.uid, type);
            return static_cast<juce::DocumentWindow*>(nullptr); // recorded only: no window is made here
        });
    auto& component = box(id);
    const auto press = juce::Point<float>(50.0f, 30.0f);
    component.mouseDown(mouse(component, press, press, false, 2));
    component.mouseUp(mouse(component, press, press, false, 2));
    component.handleMenuResult(20);
    component.handleMenuResult(12);
    GraphEditorPanel::setNodeWindowOpener({});
    const std::vector<std::pair<juce::uint32, int>> expected = {{id.uid, GraphEditorPanel::kNormal},
                                                                {id.uid, GraphEditorPanel::kIO},
                                                                {id.uid, GraphEditorPanel::kGeneric}};
    EXPECT_EQ(asked, expected);
}

TEST_F(GraphPanel, DrawsBoxesCablesAndBypassedBodies)
{
    const NodeID source = add({"Source", {}, {2}}, {0.25, 0.2});
    const NodeID sink = add({"Sink", {2}, {}}, {0.25, 0.8});
    ASSERT_TRUE(graph->getGraph().addConnection({{source, 0}, {sink, 0}}));
    panel->rebuildFromGraph();
    const auto image = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    const auto background = panel->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    const auto body = panel->getLookAndFeel().findColour(juce::TextEditor::backgroundColourId);
    EXPECT_EQ(image.getPixelAt(790, 10).getARGB(), background.getARGB());
    // A body pixel away from the name text.
    const auto corner = box(sink).getBounds().getTopLeft() + juce::Point<int>(6, 18);
    EXPECT_EQ(image.getPixelAt(corner.x, corner.y).getARGB(), body.getARGB());
    // The cable's middle is drawn green.
    const auto [p1, p2] = panel->getCable(0)->endPoints();
    const auto mid = ((p1 + p2) * 0.5f).roundToInt();
    const auto cablePixel = image.getPixelAt(mid.x, mid.y);
    EXPECT_GT(cablePixel.getGreen(), 100) << cablePixel.toString();
    EXPECT_LT(cablePixel.getRed(), 60) << cablePixel.toString();

    box(sink).handleMenuResult(3);
    const auto bypassed = panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(bypassed.getPixelAt(corner.x, corner.y).getARGB(), body.brighter(0.4f).getARGB());
}

TEST_F(GraphPanel, AddsPluginsAtFractionsOfThePanel)
{
    const InternalPluginFormat internalFormat;
    const auto& eq = internalFormat.getAllTypes()[InternalPluginFormat::kStudioEq - 1];
    panel->addPluginAt(eq, {200, 420});
    settle();
    ASSERT_EQ(graph->getGraph().getNumNodes(), 1);
    const NodeID first = graph->getGraph().getNodes()[0]->nodeID;
    EXPECT_EQ(graph->getNodePosition(static_cast<int>(first.uid)), juce::Point<double>(0.25, 0.75));
    EXPECT_EQ(panel->getNumNodeComponents(), 1);

    // A panel not laid out yet places the plug-in in its middle, not at a fraction that is no number.
    panel->setSize(0, 0);
    panel->addPluginAt(eq, {10, 10});
    settle();
    ASSERT_EQ(graph->getGraph().getNumNodes(), 2);
    const NodeID second = graph->getGraph().getNodes()[1]->nodeID;
    EXPECT_EQ(graph->getNodePosition(static_cast<int>(second.uid)), juce::Point<double>(0.5, 0.5));
}
