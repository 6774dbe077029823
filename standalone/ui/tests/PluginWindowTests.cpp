// The node windows of the processor graph on the running program: windows are made per node and type and
// reused, keep their place and open state in the node's properties, close with their node; the program
// list and the parameter log; the bus layout window offers changes to the processor, disconnects its
// node after a change, and hands the processor back to the graph, which runs it in its new layout.

#include "standalone/ui/tests/TransportAppTest.h"

#include "standalone/core/InternalProcessors.h"
#include "standalone/ui/HostSettingsWindow.h"
#include "standalone/ui/IOConfigurationWindow.h"
#include "standalone/ui/PluginDebugWindow.h"

#include <atomic>

namespace
{

using NodeID = juce::AudioProcessorGraph::NodeID;

/** A processor with a list of named programs. */
class NamedProgramsProcessor : public HostInternalProcessor
{
public:
    explicit NamedProgramsProcessor(juce::StringArray programNames)
        : HostInternalProcessor("Programs", BusesProperties(), false, false), names(std::move(programNames))
    {
    }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    int getNumPrograms() override { return names.size(); }
    const juce::String getProgramName(int index) override { return names[index]; }

private:
    juce::StringArray names;
};

/** Two parameters, Gain and Cutoff (0 to 1760, shown in Hz); can change Cutoff once from its audio thread. */
class LoggedProcessor : public HostInternalProcessor
{
public:
    LoggedProcessor() : HostInternalProcessor("Logged", BusesProperties(), false, false)
    {
        addParameter(gain = new juce::AudioParameterFloat(juce::ParameterID("gain", 1), "Gain", 0.0f, 1.0f, 0.5f));
        addParameter(cutoff = new juce::AudioParameterFloat(
                         juce::ParameterID("cutoff", 1), "Cutoff", juce::NormalisableRange<float>(0.0f, 1760.0f), 0.0f,
                         juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                             [](float value, int) { return juce::String(juce::roundToInt(value)) + " Hz"; })));
    }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (changeOnAudioThread.exchange(false)) cutoff->setValueNotifyingHost(0.5f);
    }
    using juce::AudioProcessor::processBlock;

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* cutoff = nullptr;
    std::atomic<bool> changeOnAudioThread{false};
};

/**
    Stereo buses, each may also be mono; up to three input buses (inputs true) of which all but the first
    may be disabled; one output bus. Notes how it is called from the audio thread.
*/
class BusProcessor : public HostInternalProcessor
{
public:
    explicit BusProcessor(bool inputs)
        : HostInternalProcessor("Buses",
                                inputs ? HostInternalProcessor::stereoBuses(true, true)
                                       : BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true),
                                false, false),
          withInputs(inputs)
    {
    }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        lastChannels.store(buffer.getNumChannels());
        blocks.fetch_add(1);
    }
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override
    {
        for (int i = 0; i < layout.inputBuses.size(); ++i)
        {
            const int n = layout.inputBuses[i].size();
            if (!(n == 1 || n == 2 || (n == 0 && i > 0))) return false;
        }
        for (const auto& set : layout.outputBuses)
            if (set.size() != 1 && set.size() != 2) return false;
        return true;
    }
    bool canAddBus(bool isInput) const override { return isInput && withInputs && getBusCount(true) < 3; }
    bool canRemoveBus(bool isInput) const override { return isInput && getBusCount(true) > 1; }
    bool canApplyBusCountChange(bool isInput, bool isAdding, BusProperties& properties) override
    {
        if (!(isAdding ? canAddBus(isInput) : canRemoveBus(isInput))) return false;
        properties = {"Aux " + juce::String(getBusCount(true)), juce::AudioChannelSet::stereo(), true};
        return true;
    }

    std::atomic<int> lastChannels{0};
    std::atomic<int> blocks{0};

private:
    bool withInputs;
};

/** Every property component below a component, in order. */
void collectRows(juce::Component& parent, juce::Array<juce::PropertyComponent*>& rows)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* row = dynamic_cast<juce::PropertyComponent*>(child)) rows.add(row);
        collectRows(*child, rows);
    }
}

class NodeWindowApp : public TransportApp
{
protected:
    PluginGraph& graph() { return *window->getGraph(); }
    juce::AudioProcessorGraph::Node* add(std::unique_ptr<juce::AudioProcessor> processor)
    {
        return graph().getGraph().addNode(std::move(processor)).get();
    }
    bool isConnected(juce::AudioProcessorGraph::Node* node)
    {
        for (const auto& c : graph().getGraph().getConnections())
            if (c.source.nodeID == node->nodeID || c.destination.nodeID == node->nodeID) return true;
        return false;
    }
};

} // namespace

TEST_F(NodeWindowApp, WindowsAreReusedPerNodeAndTypeKeepTheirPlaceAndCloseWithTheirNode)
{
    auto* eq = graph().getGraph().getNodeForId(NodeID(PluginGraph::kStudioEqNode));
    ASSERT_NE(eq, nullptr);
    auto* normal = PluginWindow::getOrCreate(graph(), eq, NodeWindow::kNormal);
    ASSERT_NE(normal, nullptr);
    // The EQ has no editor of its own: its Normal window shows the generic one.
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(normal->getContentComponent()), nullptr);
    EXPECT_EQ(normal->getName(), eq->getProcessor()->getName());
    EXPECT_EQ(PluginWindow::getOrCreate(graph(), eq, NodeWindow::kNormal), normal);
    auto* generic = PluginWindow::getOrCreate(graph(), eq, NodeWindow::kGeneric);
    ASSERT_NE(generic, nullptr);
    EXPECT_NE(generic, normal);
    EXPECT_EQ(graph().getOpenWindows().size(), 2);
    EXPECT_TRUE(static_cast<bool>(eq->properties["uiopen_Normal"]));

    // Moved, closed and opened again: it comes back where it was left.
    generic->setTopLeftPosition(120, 80);
    idle(0.05);
    EXPECT_EQ(static_cast<int>(eq->properties["uiLastX_Generic"]), 120);
    EXPECT_EQ(static_cast<int>(eq->properties["uiLastY_Generic"]), 80);
    generic->closeButtonPressed();
    EXPECT_FALSE(static_cast<bool>(eq->properties["uiopen_Generic"]));
    EXPECT_EQ(graph().getOpenWindows().size(), 1);
    generic = PluginWindow::getOrCreate(graph(), eq, NodeWindow::kGeneric);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->getPosition(), juce::Point<int>(120, 80));

    // The instrument's editor is the main window: the settings window opens in place of a node window.
    MainHostWindow::setSettingsWindowFactory(&HostSettingsWindow::create);
    auto* instrument = graph().getGraph().getNodeForId(NodeID(PluginGraph::kInstrumentNode));
    EXPECT_EQ(PluginWindow::getOrCreate(graph(), instrument, NodeWindow::kNormal), nullptr);
    EXPECT_NE(window->getSettingsWindow(), nullptr);
    window->closeSettingsWindow();
    MainHostWindow::setSettingsWindowFactory({});
    EXPECT_EQ(PluginWindow::getOrCreate(graph(), nullptr, NodeWindow::kNormal), nullptr);
    EXPECT_EQ(graph().getOpenWindows().size(), 2);

    // Program lists: 25 pixels a row, at most 400; a blank name reads "Unnamed".
    juce::StringArray many;
    for (int i = 0; i < 20; ++i)
        many.add("Program " + juce::String(i));
    auto* manyNode = add(std::make_unique<NamedProgramsProcessor>(many));
    auto* fewNode = add(std::make_unique<NamedProgramsProcessor>(juce::StringArray{" Bright ", "   ", "Dark"}));
    auto* noneNode = add(std::make_unique<NamedProgramsProcessor>(juce::StringArray{}));
    for (auto [node, height] : {std::pair{manyNode, 400}, std::pair{fewNode, 75}, std::pair{noneNode, 25}})
    {
        auto* programs = PluginWindow::getOrCreate(graph(), node, NodeWindow::kPrograms);
        ASSERT_NE(programs, nullptr);
        auto* content = dynamic_cast<PluginWindow::ProgramAudioProcessorEditor*>(programs->getContentComponent());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->getWidth(), 400);
        EXPECT_EQ(content->getHeight(), height);
    }
    juce::Array<juce::PropertyComponent*> rows;
    collectRows(*PluginWindow::getOrCreate(graph(), fewNode, NodeWindow::kPrograms), rows);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->getName(), "Bright");
    EXPECT_EQ(rows[1]->getName(), "Unnamed");

    // A node that leaves the graph takes its windows with it; the rest close all at once.
    const NodeID fewId = fewNode->nodeID;
    graph().getGraph().removeNode(fewId);
    ASSERT_TRUE(runUntil([this] { return graph().getOpenWindows().size() == 4; }, 2.0));
    for (auto* open : graph().getOpenWindows())
        EXPECT_NE(open->getNode()->nodeID, fewId);
    EXPECT_TRUE(PluginWindow::closeAll(graph()));
    EXPECT_FALSE(PluginWindow::closeAll(graph()));
    // Closed other than by its button, a window leaves its open flag set.
    EXPECT_TRUE(static_cast<bool>(eq->properties["uiopen_Normal"]));
}

TEST_F(NodeWindowApp, ParameterLogShowsChangesAndGesturesFromTheAudioThreadToo)
{
    auto processor = std::make_unique<LoggedProcessor>();
    auto* logged = processor.get();
    auto* node = add(std::move(processor));
    auto* debug = PluginWindow::getOrCreate(graph(), node, NodeWindow::kDebug);
    ASSERT_NE(debug, nullptr);
    auto* log = dynamic_cast<PluginDebugWindow*>(debug->getContentComponent());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->getWidth(), 500);
    EXPECT_EQ(log->getHeight(), 200);
    EXPECT_EQ(log->getShownLines(), juce::StringArray{"Parameter debug log started"});

    logged->gain->beginChangeGesture();
    logged->cutoff->setValueNotifyingHost(0.25f);
    logged->gain->endChangeGesture();
    logged->changeOnAudioThread = true;
    ASSERT_TRUE(runUntil([log] { return log->getShownLines().size() == 5; }, 3.0)) << log->getShownLines().joinIntoString("\n");
    EXPECT_EQ(log->getShownLines()[1], "gesture Gain [0]: start");
    EXPECT_EQ(log->getShownLines()[2], "parameter change Cutoff [1]: 440 Hz (0.2500)");
    EXPECT_EQ(log->getShownLines()[3], "gesture Gain [0]: end");
    EXPECT_EQ(log->getShownLines()[4], "parameter change Cutoff [1]: 880 Hz (0.5000)");

    // Past 400 lines the log keeps its last 300 before it appends what is pending.
    for (int i = 1; i <= 396; ++i)
        logged->gain->setValueNotifyingHost(static_cast<float>(i) / 1000.0f);
    log->appendPendingLines();
    ASSERT_EQ(log->getShownLines().size(), 401);
    logged->gain->setValueNotifyingHost(0.999f);
    log->appendPendingLines();
    ASSERT_EQ(log->getShownLines().size(), 301);
    EXPECT_TRUE(log->getShownLines()[0].endsWith("(0.0970)")) << log->getShownLines()[0]; // line 102
    EXPECT_TRUE(log->getShownLines()[300].endsWith("(0.9990)"));

    // Once the window is closed, changes reach nothing of it.
    debug->closeButtonPressed();
    EXPECT_FALSE(static_cast<bool>(node->properties["uiopen_Debug"]));
    logged->cutoff->setValueNotifyingHost(0.75f);
    idle(0.1);
}

TEST_F(NodeWindowApp, BusLayoutWindowOffersChangesAndTheGraphRunsTheNewLayout)
{
    auto processor = std::make_unique<BusProcessor>(true);
    auto* buses = processor.get();
    auto* node = add(std::move(processor));
    auto& audioGraph = graph().getGraph();
    const NodeID instrument(PluginGraph::kInstrumentNode);
    const auto connectNode = [&] {
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE(audioGraph.addConnection({{instrument, ch}, {node->nodeID, ch}}));
    };
    connectNode();
    ASSERT_TRUE(runUntil([buses] { return buses->blocks.load() > 2; }, 3.0));

    auto* io = PluginWindow::getOrCreate(graph(), node, NodeWindow::kAudioIO);
    ASSERT_NE(io, nullptr);
    auto* content = dynamic_cast<IOConfigurationWindow*>(io->getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getWidth(), 400);
    EXPECT_EQ(content->getHeight(), 360);
    EXPECT_TRUE(buses->isSuspended());
    idle(0.1);
    const int blocksWhileOpen = buses->blocks.load();

    auto* inputs = content->getSection(true);
    ASSERT_NE(inputs, nullptr);
    auto& boxes = inputs->getBoxes();
    ASSERT_NE(boxes.getButton(1), nullptr);
    EXPECT_TRUE(boxes.getButton(1)->getToggleState());
    EXPECT_TRUE(boxes.getButton(NumberedBoxes::kAddColumn)->isEnabled());
    EXPECT_FALSE(boxes.getButton(NumberedBoxes::kRemoveColumn)->isEnabled());
    EXPECT_EQ(inputs->getLayoutChoice().getSelectedId(), 2);
    EXPECT_FALSE(inputs->getEnabledToggle().isEnabled()); // the main bus cannot be disabled

    // The layout it already has changes nothing and keeps the cables.
    inputs->getLayoutChoice().setSelectedId(2, juce::sendNotificationSync);
    EXPECT_TRUE(isConnected(node));
    // "-" with one bus does nothing.
    boxes.getButton(NumberedBoxes::kRemoveColumn)->triggerClick();
    idle(0.05);
    EXPECT_EQ(buses->getBusCount(true), 1);
    EXPECT_TRUE(isConnected(node));

    // Two more buses; the node loses its cables; "+" greys out at three.
    boxes.getButton(NumberedBoxes::kAddColumn)->triggerClick();
    idle(0.05);
    EXPECT_EQ(buses->getBusCount(true), 2);
    EXPECT_FALSE(isConnected(node));
    boxes.getButton(NumberedBoxes::kAddColumn)->triggerClick();
    idle(0.05);
    EXPECT_EQ(buses->getBusCount(true), 3);
    EXPECT_FALSE(boxes.getButton(NumberedBoxes::kAddColumn)->isEnabled());
    EXPECT_TRUE(boxes.getButton(NumberedBoxes::kRemoveColumn)->isEnabled());

    // Bus 3 chosen, then removed: bus 2 becomes the current one.
    boxes.getButton(3)->triggerClick();
    idle(0.05);
    EXPECT_EQ(inputs->getCurrentBus(), 2);
    EXPECT_EQ(inputs->getBusName().getText(), "Aux 2");
    boxes.getButton(NumberedBoxes::kRemoveColumn)->triggerClick();
    idle(0.05);
    EXPECT_EQ(buses->getBusCount(true), 2);
    EXPECT_EQ(inputs->getCurrentBus(), 1);
    ASSERT_NE(boxes.getButton(2), nullptr);
    EXPECT_TRUE(boxes.getButton(2)->getToggleState());

    // The second bus to mono, then disabled: each accepted change disconnects the node again.
    connectNode();
    inputs->getLayoutChoice().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(buses->getBus(true, 1)->getCurrentLayout(), juce::AudioChannelSet::mono());
    EXPECT_FALSE(isConnected(node));
    ASSERT_TRUE(inputs->getEnabledToggle().isEnabled());
    inputs->getEnabledToggle().triggerClick();
    idle(0.05);
    EXPECT_FALSE(buses->getBus(true, 1)->isEnabled());
    EXPECT_EQ(buses->getBus(true, 1)->getLastEnabledLayout(), juce::AudioChannelSet::mono());
    EXPECT_EQ(buses->getTotalNumInputChannels(), 2);
    EXPECT_EQ(buses->blocks.load(), blocksWhileOpen); // suspended while the window is open

    // Closed: the graph runs the processor again, in its new layout.
    io->closeButtonPressed();
    EXPECT_FALSE(buses->isSuspended());
    connectNode();
    ASSERT_TRUE(runUntil([buses, blocksWhileOpen] { return buses->blocks.load() > blocksWhileOpen + 2; }, 3.0));
    EXPECT_EQ(buses->lastChannels.load(), 2);
    EXPECT_EQ(audioGraph.getConnections().size() > 0, true);

    // A processor with outputs only, and no way to add inputs, gets one section.
    auto* outputsOnly = add(std::make_unique<BusProcessor>(false));
    ASSERT_EQ(outputsOnly->getProcessor()->getBusCount(true), 0);
    auto* small = PluginWindow::getOrCreate(graph(), outputsOnly, NodeWindow::kAudioIO);
    ASSERT_NE(small, nullptr);
    auto* smallContent = dynamic_cast<IOConfigurationWindow*>(small->getContentComponent());
    ASSERT_NE(smallContent, nullptr);
    EXPECT_EQ(smallContent->getHeight(), 200);
    EXPECT_EQ(smallContent->getSection(true), nullptr);
    EXPECT_NE(smallContent->getSection(false), nullptr);
    PluginWindow::closeAll(graph());
    EXPECT_FALSE(outputsOnly->getProcessor()->isSuspended());
}
