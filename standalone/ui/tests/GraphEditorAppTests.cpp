// The program under Xvfb with the chain editor registered. With the advanced features on, its window
// shows the default graph; an internal Studio EQ added from the panel and wired in with cable drags
// changes what the graph's output carries, a pulled-off cable silences its path, and a saved session
// reopens the edited graph. The touch screen's document (side panels, the plug-in list and its drops)
// is built on the running program too. With the advanced features off, the editor cannot be reached.

#include "standalone/ui/tests/SwitchedProgramTest.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include "standalone/core/DizudodaPEQAudioProcessor.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/GraphDocumentComponent.h"
#include "standalone/ui/GraphEditorWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{

using NodeID = juce::AudioProcessorGraph::NodeID;
using Connection = juce::AudioProcessorGraph::Connection;

// Builds a connection from plain node numbers, output side first, so the tests can hand it to
// isConnected. The order matters: swapped ends name a different connection.
Connection graphLink(juce::uint32 source, int sourceChannel, juce::uint32 destination, int destinationChannel)
{
    return {{NodeID(source), sourceChannel}, {NodeID(destination), destinationChannel}};
}

// Root mean square of one channel. The squares are summed in double, so thousands of small terms
// keep their precision. An empty signal gives 0 instead of a division by zero; {3, 4} gives
// sqrt(25 / 2), about 3.54.
float rmsOf(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float s : signal)
        sum += static_cast<double>(s) * s;
    return signal.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(signal.size())));
}

/** The program with the chain editor's window registered. */
class ChainEditorProgram : public SwitchedProgram
{
protected:
    // Null when the program has no editor window, since the cast of a null pointer stays null. The
    // helpers below use the result unchecked, so a fixture must first make sure the document
    // exists.
    GraphDocumentComponent* document() const
    {
        auto* editorWindow = dynamic_cast<GraphEditorWindow*>(window->getGraphEditorWindow());
        return editorWindow != nullptr ? editorWindow->getDocument() : nullptr;
    }
    /** Whether the panel shows exactly the graph's nodes and connections. */
    ::testing::AssertionResult panelMatchesGraph()
    {
        auto* panel = document()->getPanel();
        auto& g = graph->getGraph();
        // The counts are compared before the lookups: with equal counts, a box found for each node
        // leaves no room for a leftover box of a removed node. The cables are checked in the same
        // way further down.
        if (panel->getNumNodeComponents() != g.getNumNodes())
            return ::testing::AssertionFailure()
                   << panel->getNumNodeComponents() << " boxes, " << g.getNumNodes() << " nodes";
        for (auto* node : g.getNodes())
            if (panel->getComponentForNode(node->nodeID) == nullptr)
                return ::testing::AssertionFailure() << "no box for node " << node->nodeID.uid;
        if (static_cast<size_t>(panel->getNumCables()) != g.getConnections().size())
            return ::testing::AssertionFailure()
                   << panel->getNumCables() << " cables, " << g.getConnections().size() << " connections";
        for (int i = 0; i < panel->getNumCables(); ++i)
            if (!g.isConnected(panel->getCable(i)->getConnection()))
                return ::testing::AssertionFailure() << "cable " << i << " has no connection";
        return ::testing::AssertionSuccess();
    }
    /** Holds a note on the instrument (its sine at 440 Hz for note 69). */
    void holdNote(int note)
    {
        auto& midiInput = window->getHostEditorComponent()->getMidiInput();
        // The time stamp is in seconds, hence the factor 0.001 on the millisecond counter. No
        // note-off follows, so the note is still held when the levels are measured later.
        midiInput.addMessageToQueue(
            juce::MidiMessage(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)),
                              juce::Time::getMillisecondCounterHiRes() * 0.001));
    }
    /** RMS of both output channels over 4800 frames. */
    std::pair<float, float> outputLevels()
    {
        PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
        // Starts a fresh capture and runs the message loop until channel 1 holds enough frames,
        // for at most 10 seconds. A device must already be open, as the pointer is used unchecked.
        // The wait uses EXPECT because a fatal ASSERT cannot stand in a function that returns a
        // value.
        device->startCapture(4800);
        EXPECT_TRUE(runMessageLoopUntil([device] { return device->getCaptured(1).size() >= 4800; }, 10.0));
        return {rmsOf(device->getCaptured(0)), rmsOf(device->getCaptured(1))};
    }
    // Makes a left-button event as JUCE would deliver it to the component. Both points are in that
    // component's own coordinates, and downAt stays the place of the press through a whole
    // gesture, so the receiver can work out the distance dragged.
    static juce::MouseEvent mouse(juce::Component& on, juce::Point<float> at, juce::Point<float> downAt,
                                  bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on,
                                &on, now, downAt, now, 1, dragged);
    }
    GraphEditorPanel::PinComponent* pin(NodeID id, int channel, bool isInput)
    {
        auto* box = document()->getPanel()->getComponentForNode(id);
        // The null test sits in the loop condition, so a node without a box falls through to the
        // null result. Input and output pins share channel numbers, which is why the direction is
        // compared as well.
        for (int i = 0; box != nullptr && i < box->getNumPins(); ++i)
            if (box->getPin(i)->getPin().channelIndex == channel && box->getPin(i)->isInputPin() == isInput)
                return box->getPin(i);
        return nullptr;
    }
    /** Draws a cable from one pin to another as the mouse would. */
    void drawCable(GraphEditorPanel::PinComponent& from, GraphEditorPanel::PinComponent& to)
    {
        auto* panel = document()->getPanel();
        const auto start = from.getLocalBounds().getCentre().toFloat();
        // The pressed pin receives the drag and the release too, wherever the pointer goes, so the
        // target pin's centre is converted into the first pin's coordinates.
        const auto target = from.getLocalPoint(&to, to.getLocalBounds().getCentre().toFloat());
        from.mouseDown(mouse(from, start, start, false));
        from.mouseDrag(mouse(from, target, start, true));
        from.mouseUp(mouse(from, target, start, true));
        // The release must end the drag whether or not a connection was made. A fatal failure here
        // leaves this helper only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(panel->getDraggedCable(), nullptr);
        idle(0.05);
    }
    /** Pulls the cable of a connection off by its source end and drops it on empty space. */
    void pullOff(const Connection& connection)
    {
        auto* panel = document()->getPanel();
        GraphEditorPanel::ConnectorComponent* cable = nullptr;
        for (int i = 0; i < panel->getNumCables(); ++i)
            if (panel->getCable(i)->getConnection() == connection) cable = panel->getCable(i);
        ASSERT_NE(cable, nullptr);
        const auto [p1, p2] = cable->endPoints();
        // The end points are in the panel's coordinates; taking off the cable's position gives the
        // point inside the cable that the mouse events need.
        const auto middle = (p1 + p2) * 0.5f - cable->getPosition().toFloat();
        const auto empty = cable->getLocalPoint(panel, juce::Point<float>(2.0f, 2.0f));
        cable->mouseDown(mouse(*cable, middle, middle, false));
        // The direction of the first movement chooses the end that comes loose. The press is
        // halfway along, and 0.3 of the length toward p1 puts the pointer at a fifth of the way
        // from the source, so the source end is the one pulled. The next drag carries it away.
        cable->mouseDrag(mouse(*cable, middle + (p1 - p2) * 0.3f, middle, true));
        cable->mouseDrag(mouse(*cable, empty, middle, true));
        cable->mouseUp(mouse(*cable, empty, middle, true));
        idle(0.05);
    }

};

// Runs the program with the advanced features on. The document is asserted here once, so the tests
// and the helpers they share can use it without checking again.
class ChainEditorApp : public ChainEditorProgram
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        // A fatal failure inside a called function returns from that function only. The wrapper
        // stops the set-up as well, before a window that was not made is used.
        ASSERT_NO_FATAL_FAILURE(startProgram(true));
        ASSERT_NE(document(), nullptr);
    }
};

// Runs the same program with the advanced features off. The document is not asserted, as there is
// no editor window to hold one; the helpers that reach into the panel must not be called from this
// fixture.
class ChainEditorOff : public ChainEditorProgram
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startProgram(false));
    }
};

bool viewMenuHas(MainHostWindow& window, const juce::String& text)
{
    const auto names = window.getMenuBarNames();
    // The menu is found by its name, so its place in the menu bar may change. The iterator looks
    // at the top level of the menu and does not enter submenus.
    const auto menu = window.getMenuForIndex(names.indexOf("View"), "View");
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        if (items.getItem().text == text) return true;
    return false;
}

} // namespace

TEST_F(ChainEditorApp, ItsCommandShowsTheDefaultGraph)
{
    juce::Array<juce::CommandID> commands;
    window->getAllCommands(commands);
    EXPECT_TRUE(commands.contains(MainHostWindow::kShowGraphEditor));
    EXPECT_TRUE(viewMenuHas(*window, "Plug-in Chain Editor"));
    EXPECT_TRUE(window->areSessionsEnabled());

    auto* editorWindow = window->getGraphEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    // The window already exists at this point but is hidden; the command toggles its visibility,
    // so the second call at the end of the test hides it again.
    EXPECT_FALSE(editorWindow->isVisible());
    auto* commandManager = window->getCommandManager();
    // The false argument asks for a call that is carried out before it returns, so the visibility
    // can be checked on the next line without running the message loop.
    ASSERT_TRUE(commandManager->invokeDirectly(MainHostWindow::kShowGraphEditor, false));
    EXPECT_TRUE(editorWindow->isVisible());
    EXPECT_EQ(editorWindow->getName(), "Plug-in Chain Editor");

    // Seven boxes at their stored places, eleven cables; the strip below takes 20 pixels.
    auto* doc = document();
    auto* panel = doc->getPanel();
    idle(0.2);
    EXPECT_TRUE(panelMatchesGraph());
    EXPECT_EQ(panel->getNumNodeComponents(), 7);
    EXPECT_EQ(panel->getNumCables(), 11);
    EXPECT_EQ(doc->getTitleBar(), nullptr);
    EXPECT_EQ(panel->getBounds(), doc->getLocalBounds().withTrimmedBottom(20));
    auto* eq = panel->getComponentForNode(NodeID(PluginGraph::kStudioEqNode));
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->getName(), "Studio EQ");
    EXPECT_EQ(eq->getNumPins(), 4);
    // A position is stored as fractions of the panel and names the centre of the box. On a panel
    // of 1000 x 600 the centre would be at 271.2 and 293.94, rounded to (271, 294).
    EXPECT_EQ(eq->getBounds().getCentre(), juce::Point<int>(juce::roundToInt(panel->getWidth() * 0.2712),
                                                            juce::roundToInt(panel->getHeight() * 0.4899)));
    auto* instrument = panel->getComponentForNode(NodeID(PluginGraph::kInstrumentNode));
    ASSERT_NE(instrument, nullptr);
    auto* instrumentProcessor = graph->getProcessorForNode(PluginGraph::kInstrumentNode);
    // The expected count comes from the live processor: one pin for each audio channel and one for
    // each direction of MIDI. No inputs, two outputs and MIDI in would make three pins.
    EXPECT_EQ(instrument->getNumPins(), instrumentProcessor->getTotalNumInputChannels() +
                                            instrumentProcessor->getTotalNumOutputChannels() +
                                            (instrumentProcessor->acceptsMidi() ? 1 : 0) +
                                            (instrumentProcessor->producesMidi() ? 1 : 0));

    // The menu of plug-ins to add lists the internal types first.
    juce::PopupMenu menu;
    window->addPluginsToMenu(menu);
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, 1);
    EXPECT_EQ(items.getItem().text, "Audio Input (Internal)");
    // The menu's item ids start at 1 and the internal types' constants are used as those ids. 0,
    // which JUCE returns for a dismissed menu, and an id past the end of the list both give no
    // type.
    ASSERT_TRUE(window->getChosenType(InternalPluginFormat::kStudioEq).has_value());
    EXPECT_EQ(window->getChosenType(InternalPluginFormat::kStudioEq)->name, "Studio EQ");
    EXPECT_FALSE(window->getChosenType(0).has_value());
    EXPECT_FALSE(window->getChosenType(5000).has_value());

    // A description that names no plug-in adds nothing and says so in an alert.
    panel->addPluginAt(juce::PluginDescription(), {10, 10});
    // The failure is reported through the message loop, not before the call returns, so the test
    // waits for the alert. It must be dismissed before going on, since a modal window blocks input
    // to the others.
    ASSERT_TRUE(runMessageLoopUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5.0));
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Couldn't create plugin");
    alert->exitModalState(0);
    idle(0.1);
    EXPECT_EQ(graph->getGraph().getNumNodes(), 7);

    ASSERT_TRUE(commandManager->invokeDirectly(MainHostWindow::kShowGraphEditor, false));
    EXPECT_FALSE(editorWindow->isVisible());
}

TEST_F(ChainEditorApp, AnAddedEqWiredInChangesTheOutputAndTheSessionKeepsIt)
{
    ASSERT_TRUE(window->getCommandManager()->invokeDirectly(MainHostWindow::kShowGraphEditor, false));
    auto* panel = document()->getPanel();
    holdNote(69);
    idle(0.3);
    const auto [left, right] = outputLevels();
    // Both levels are divisors in the ratios below, and a silent start would let the silence check
    // pass for the wrong reason, so the test stops here if there is no sound.
    ASSERT_GT(left, 0.01f);
    ASSERT_GT(right, 0.01f);

    // Pulling the instrument's left cable into the Studio EQ off silences the left output only.
    const auto instrumentLeft = graphLink(PluginGraph::kInstrumentNode, 0, PluginGraph::kStudioEqNode, 0);
    ASSERT_NO_FATAL_FAILURE(pullOff(instrumentLeft));
    EXPECT_FALSE(graph->getGraph().isConnected(instrumentLeft));
    idle(0.1);
    const auto [cutLeft, cutRight] = outputLevels();
    // 1.0e-5 is -100 dB relative to full scale, low enough to count as silence while leaving room
    // for rounding residue. The right channel may move by 5 percent.
    EXPECT_LT(cutLeft, 1.0e-5f);
    EXPECT_NEAR(cutRight / right, 1.0f, 0.05f);

    // A second Studio EQ from the panel's menu choice, wired in between with two cables.
    const auto description = window->getChosenType(InternalPluginFormat::kStudioEq);
    ASSERT_TRUE(description.has_value());
    panel->addPluginAt(*description, {200, 300});
    // The plug-in is added some time after the call returns, so the node count is polled before
    // the new node is looked for.
    ASSERT_TRUE(runMessageLoopUntil([this] { return graph->getGraph().getNumNodes() == 8; }, 5.0));
    NodeID added;
    for (auto* node : graph->getGraph().getNodes())
        if (node->nodeID.uid > 8) added = node->nodeID;
    ASSERT_NE(added, NodeID());
    idle(0.1);
    ASSERT_TRUE(panelMatchesGraph());
    const auto placed = graph->getNodePosition(static_cast<int>(added.uid));
    EXPECT_NEAR(placed.x, 200.0 / panel->getWidth(), 1.0e-9);
    EXPECT_NEAR(placed.y, 300.0 / panel->getHeight(), 1.0e-9);

    // This cable is drawn backwards, from the new input pin to the instrument's output, and the
    // next one forwards from an output pin. Both must give a connection with the output as its
    // source.
    ASSERT_NO_FATAL_FAILURE(
        drawCable(*pin(added, 0, true), *pin(NodeID(PluginGraph::kInstrumentNode), 0, false)));
    ASSERT_NO_FATAL_FAILURE(
        drawCable(*pin(added, 0, false), *pin(NodeID(PluginGraph::kStudioEqNode), 0, true)));
    EXPECT_TRUE(graph->getGraph().isConnected(graphLink(PluginGraph::kInstrumentNode, 0, added.uid, 0)));
    EXPECT_TRUE(graph->getGraph().isConnected(graphLink(added.uid, 0, PluginGraph::kStudioEqNode, 0)));
    idle(0.2);
    EXPECT_TRUE(panelMatchesGraph());
    const auto [rewiredLeft, rewiredRight] = outputLevels();
    // A tolerance of 0.12 on the ratio is about 1 dB either way: 20 * log10(1.12) is 0.98.
    EXPECT_NEAR(rewiredLeft / left, 1.0f, 0.12f) << "the added EQ's default curve barely touches 440 Hz";

    // Its band one lowered by 12 dB far above the note: the left output falls by 12 dB, the right stays.
    auto* wrapped = dynamic_cast<InternalPlugin*>(graph->getProcessorForNode(static_cast<int>(added.uid)));
    ASSERT_NE(wrapped, nullptr);
    auto* addedEq = dynamic_cast<DizudodaPEQAudioProcessor*>(&wrapped->getInner());
    ASSERT_NE(addedEq, nullptr);
    // The test counts on band one lowering what lies well below its frequency: 8000 / 440 is about
    // 18, more than four octaves. -12 dB multiplies the amplitude by 10^(-12 / 20), about 0.25, so
    // a level of 0.1 would fall to about 0.025.
    addedEq->setBandOne(-12.0f, 8000.0f, 0.707f);
    // The new value need not be readable at once, so it is polled. The exact comparison works
    // because -12 has an exact float value.
    ASSERT_TRUE(runMessageLoopUntil([addedEq] { return addedEq->getBandOne().gainDb == -12.0f; }, 5.0));
    idle(0.2);
    const auto [loweredLeft, loweredRight] = outputLevels();
    EXPECT_NEAR(20.0 * std::log10(loweredLeft / rewiredLeft), -12.0, 1.0);
    EXPECT_NEAR(loweredRight / right, 1.0f, 0.05f);

    // Saved and reopened: the edited graph comes back, and the panel shows it.
    const juce::File file(folder + "/home/Chain.session");
    ASSERT_EQ(graph->saveAs(file, false, false, false), juce::FileBasedDocument::savedOk);
    // This call comes after the save and before the load, so the checks below concern what the
    // file brings back, not the graph as it was left.
    graph->setStudioEqEnabled(false);
    ASSERT_TRUE(graph->loadFrom(file, false, false).wasOk());
    auto& g = graph->getGraph();
    EXPECT_EQ(g.getNumNodes(), 8);
    EXPECT_TRUE(g.isConnected(graphLink(PluginGraph::kInstrumentNode, 0, added.uid, 0)));
    EXPECT_TRUE(g.isConnected(graphLink(added.uid, 0, PluginGraph::kStudioEqNode, 0)));
    EXPECT_FALSE(g.isConnected(instrumentLeft));
    // The default graph has eleven connections; one was pulled off and two were drawn, which makes
    // twelve.
    EXPECT_EQ(g.getConnections().size(), 12u);
    // Compared exactly, without a tolerance: the fractions must survive being written to the
    // session and read back unchanged.
    EXPECT_EQ(graph->getNodePosition(static_cast<int>(added.uid)), placed);
    idle(0.3);
    EXPECT_TRUE(panelMatchesGraph());
    // Reopening alone must not leave the session marked as changed. The flag is polled, as
    // notifications from the load may still be on their way.
    EXPECT_TRUE(runMessageLoopUntil([this] { return !graph->hasChangedSinceSaved(); }, 2.0));

    // The reopened chain plays through the added EQ (its curve back at the default).
    ASSERT_TRUE(runMessageLoopUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr; }, 5.0));
    idle(0.5);
    holdNote(69);
    idle(0.3);
    const auto [reopenedLeft, reopenedRight] = outputLevels();
    EXPECT_NEAR(reopenedLeft / left, 1.0f, 0.12f);
    EXPECT_NEAR(reopenedRight / right, 1.0f, 0.12f);
}

TEST_F(ChainEditorApp, DisconnectingTheEqSilencesAndDeletingTheInstrumentLeavesItsEditorSafe)
{
    auto* panel = document()->getPanel();
    // The editor window is not shown in this test, so the panel is given a size by hand.
    panel->setSize(900, 600);
    holdNote(69);
    idle(0.3);
    const auto [left, right] = outputLevels();
    ASSERT_GT(left, 0.01f);

    auto* eq = panel->getComponentForNode(NodeID(PluginGraph::kStudioEqNode));
    ASSERT_NE(eq, nullptr);
    // Menu id 2 disconnects all pins of the node and leaves the node itself in the graph; id 1,
    // used below, deletes it.
    eq->handleMenuResult(2);
    idle(0.1);
    EXPECT_TRUE(panelMatchesGraph());
    // Six of the eleven default connections end or start at the EQ, so five remain.
    EXPECT_EQ(graph->getGraph().getConnections().size(), 5u);
    const auto [silentLeft, silentRight] = outputLevels();
    EXPECT_LT(silentLeft, 1.0e-5f);
    EXPECT_LT(silentRight, 1.0e-5f);

    // The instrument's node goes; its editor in the main window keeps a live processor until it is replaced.
    auto* instrumentBox = panel->getComponentForNode(NodeID(PluginGraph::kInstrumentNode));
    ASSERT_NE(instrumentBox, nullptr);
    instrumentBox->handleMenuResult(1);
    idle(0.2);
    EXPECT_EQ(graph->getProcessorForNode(PluginGraph::kInstrumentNode), nullptr);
    auto* editor = window->getHostEditorComponent()->getInstrumentEditor();
    ASSERT_NE(editor, nullptr);
    // repaint only marks the editor as needing a redraw; the painting happens in the idle below.
    // An editor still pointing at a destroyed processor would use it there or in the name lookup
    // on the next line.
    editor->repaint();
    EXPECT_FALSE(editor->getAudioProcessor()->getName().isEmpty());
    idle(0.2);
    EXPECT_TRUE(panelMatchesGraph());
}

TEST_F(ChainEditorApp, TouchDocumentSlidesPanelsAndDropsPlugins)
{
    auto& knownPlugins = window->getKnownPluginList();
    EXPECT_EQ(knownPlugins.getNumTypes(), InternalPluginFormat::kTypeCount);
    // A second document on the same graph and window, with its last argument asking for the touch
    // form. It is separate from the one in the editor window, but what is dropped on it changes
    // the same graph.
    GraphDocumentComponent touchDocument(*graph, *window, window->getDeviceManager(), knownPlugins, true);
    touchDocument.setSize(650, 500);
    ASSERT_NE(touchDocument.getTitleBar(), nullptr);
    EXPECT_EQ(touchDocument.getTitleBar()->getBounds(), juce::Rectangle<int>(0, 0, 650, 40));
    // The height divides into 40 for the title bar, 440 for the panel and 20 for the tooltip
    // strip, 500 in all.
    EXPECT_EQ(touchDocument.getPanel()->getBounds(), juce::Rectangle<int>(0, 40, 650, 440));
    EXPECT_EQ(touchDocument.getTooltipBar()->getBounds(), juce::Rectangle<int>(0, 480, 650, 20));

    // 650 - 300 - 250 < 150: opening the plug-ins hides the settings; at 700 both stay.
    touchDocument.openSidePanel(GraphDocumentComponent::SidePanel::settings);
    touchDocument.openSidePanel(GraphDocumentComponent::SidePanel::plugins);
    EXPECT_FALSE(touchDocument.getSettingsPanel().isPanelShowing());
    EXPECT_TRUE(touchDocument.getPluginsPanel().isPanelShowing());
    // The settings are already hidden, so closing the plug-ins makes the second round start with
    // both panels closed.
    touchDocument.getPluginsPanel().showOrHide(false);
    // At 650 the two side panels leave 100 pixels, under the limit of 150. At 700 they leave
    // exactly 150, which still counts as enough.
    touchDocument.setSize(700, 500);
    touchDocument.openSidePanel(GraphDocumentComponent::SidePanel::settings);
    touchDocument.openSidePanel(GraphDocumentComponent::SidePanel::plugins);
    EXPECT_TRUE(touchDocument.getSettingsPanel().isPanelShowing());
    EXPECT_TRUE(touchDocument.getPluginsPanel().isPanelShowing());
    idle(0.6); // the panels slide in

    // The plug-in list: the selected row drags as "PLUGIN: n" only when the press lands on it.
    auto& list = touchDocument.getPluginListBox();
    auto* model = dynamic_cast<GraphDocumentComponent::PluginListBoxModel*>(list.getModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getNumRows(), knownPlugins.getNumTypes());
    list.selectRow(2);
    // Rows are 40 pixels high, so row 2 covers y from 80 up to 120 and the press at 90 lands in
    // it; y = 10 is in row 0.
    const juce::Point<float> onRow2(20.0f, 2 * 40.0f + 10.0f);
    const juce::Point<float> onRow0(20.0f, 10.0f);
    juce::SparseSet<int> selection;
    // The range's end is exclusive, so {2, 3} selects row 2 alone.
    selection.addRange({2, 3});
    // The model remembers where the press landed. Row 2 is selected but the press is on row 0, so
    // the description is void and JUCE starts no drag.
    model->mouseDown(mouse(list, onRow0, onRow0, false));
    EXPECT_TRUE(model->getDragSourceDescription(selection).isVoid());
    model->mouseDown(mouse(list, onRow2, onRow2, false));
    EXPECT_EQ(model->getDragSourceDescription(selection).toString(), "PLUGIN: 2");

    juce::Image row(juce::Image::ARGB, 100, 40, true);
    {
        // The inner scope destroys the Graphics before the pixel is read, so the drawing is
        // finished by then. The pixel at (2, 2) lies near the corner, where it shows the row's
        // fill.
        juce::Graphics g(row);
        model->paintListBoxItem(0, g, 100, 40, true);
    }
    EXPECT_EQ(row.getPixelAt(2, 2).getARGB(), 0xff42a2c8u);
    {
        juce::Graphics g(row);
        model->paintListBoxItem(0, g, 100, 40, false);
    }
    EXPECT_EQ(row.getPixelAt(2, 2).getARGB(), 0xff263238u);

    // A drop on the plug-in side panel adds nothing; on the panel it adds that row's plug-in there.
    const int before = graph->getGraph().getNumNodes();
    const auto types = knownPlugins.getTypes();
    int eqRow = -1;
    for (int i = 0; i < types.size(); ++i)
        if (types[i].name == "Vintage EQ2") eqRow = i;
    ASSERT_GE(eqRow, 0);
    const juce::String text = "PLUGIN: " + juce::String(eqRow);
    // The drop is delivered directly as text, source component and position, with the position in
    // the document's coordinates.
    touchDocument.itemDropped({text, &list, touchDocument.getPluginsPanel().getBounds().getCentre()});
    // Plug-ins are added after a delay, so an unchanged count means something only once the
    // message loop has had time to run.
    idle(0.2);
    EXPECT_EQ(graph->getGraph().getNumNodes(), before);
    EXPECT_TRUE(touchDocument.isInterestedInDragSource({text, &list, {}}));
    // The same text is refused when the drag comes from another component: the source decides as
    // well as the words.
    EXPECT_FALSE(touchDocument.isInterestedInDragSource({text, touchDocument.getPanel(), {}}));
    touchDocument.itemDropped({text, &list, {200, 150}});
    ASSERT_TRUE(runMessageLoopUntil([&] { return graph->getGraph().getNumNodes() == before + 1; }, 5.0));
    for (auto* node : graph->getGraph().getNodes())
        if (node->getProcessor()->getName() == "Vintage EQ2")
        {
            // The drop point is taken into the panel's coordinates, below the title bar.
            const auto position = graph->getNodePosition(static_cast<int>(node->nodeID.uid));
            EXPECT_NEAR(position.x, 200.0 / 700.0, 1.0e-9);
            // The title bar's 40 pixels come off the drop's y: 150 - 40 = 110, out of the panel's
            // height of 440. The x needs no shift.
            EXPECT_NEAR(position.y, 110.0 / 440.0, 1.0e-9);
        }
}

TEST(GraphDocumentDrops, PluginIndexFromTheDragText)
{
    // Text without digits after the prefix gives 0, and a minus sign is not read as part of a
    // number, so the result cannot be negative. Fourteen nines come back as nine, which still fits
    // an int.
    const std::pair<const char*, int> cases[] = {
        {"PLUGIN: 3", 3},
        {"PLUGIN: 12 extra", 12},
        {"PLUGIN:", 0},
        {"PLUGIN: x", 0},
        {"PLUGIN: -4", 0},
        {"PLUGINS", 0},
        {"PLUGIN: 99999999999999", 999999999},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(GraphDocumentComponent::pluginIndexFromDescription(text), index) << text;
}

TEST_F(ChainEditorOff, TheChainEditorCannotBeReached)
{
    EXPECT_EQ(window->getGraphEditorWindow(), nullptr);
    EXPECT_FALSE(window->hasAdvancedFeatures());
    juce::Array<juce::CommandID> commands;
    window->getAllCommands(commands);
    EXPECT_FALSE(commands.contains(MainHostWindow::kShowGraphEditor));
    EXPECT_FALSE(viewMenuHas(*window, "Plug-in Chain Editor"));
    // The result is false because no target carries the command out. The window is then looked up
    // again, to show that the attempt did not create one.
    EXPECT_FALSE(window->getCommandManager()->invokeDirectly(MainHostWindow::kShowGraphEditor, false));
    EXPECT_EQ(window->getGraphEditorWindow(), nullptr);
    // Nor the plug-in manager.
    EXPECT_FALSE(commands.contains(MainHostWindow::kShowPluginManager));
    EXPECT_FALSE(viewMenuHas(*window, "Plug-in Manager"));
    // Called directly, past the menu and the command list, so the method itself has to refuse when
    // the advanced features are off.
    window->togglePluginListWindow();
    EXPECT_EQ(window->getPluginListWindow(), nullptr);
}
