#include "standalone/ui/MidiKeyboardWindow.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/OnScreenKeyboard.h"

std::unique_ptr<juce::DocumentWindow> MidiKeyboardWindow::create(MainHostWindow& owner)
{
    if (owner.getHostEditorComponent() == nullptr || owner.getKeyboardState() == nullptr) return nullptr;
    return std::make_unique<MidiKeyboardWindow>(owner);
}

MidiKeyboardWindow::MidiKeyboardWindow(MainHostWindow& mainWindow)
    : ToolWindow(mainWindow, "Keyboard", "keyboardWindowPos"), graph(mainWindow.getGraph())
{
    setResizable(false, false);
    // The focus belongs to the keyboard: an activation of the window leaves it there (or sends it there),
    // as a window taking it for itself would make the keyboard release the keys held.
    setWantsKeyboardFocus(false);
    juce::AudioProcessorGraph::Node::Ptr node;
    auto keyboard = makeKeyboard(node);
    setUp(keyboard.release(), DefaultPlace::belowMain);
    learnNode = node;
    if (graph != nullptr) graph->getGraph().addChangeListener(this);
}

MidiKeyboardWindow::~MidiKeyboardWindow()
{
    if (graph != nullptr) graph->getGraph().removeChangeListener(this);
    // The keyboard goes while the node that holds its state is still kept.
    clearContentComponent();
}

MidiKeyboardBrixComponent* MidiKeyboardWindow::getKeyboard() const
{
    return dynamic_cast<MidiKeyboardBrixComponent*>(getContentComponent());
}

std::unique_ptr<MidiKeyboardBrixComponent> MidiKeyboardWindow::makeKeyboard(juce::AudioProcessorGraph::Node::Ptr& node)
{
    auto* editor = owner.getHostEditorComponent();
    if (graph == nullptr || editor == nullptr) return nullptr;
    node = graph->getGraph().getNodeForId(juce::AudioProcessorGraph::NodeID(PluginGraph::kMidiLearnNode));
    auto keyboard = MidiKeyboardBrixComponent::create(graph.get(), editor->getMidiInput(), &owner);
    if (node == nullptr || keyboard == nullptr) return nullptr;
    keyboard->applyKeyboardWindowSettings();
    return keyboard;
}

void MidiKeyboardWindow::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (graph == nullptr) return;
    const auto current = graph->getGraph().getNodeForId(juce::AudioProcessorGraph::NodeID(PluginGraph::kMidiLearnNode));
    if (current == nullptr || current == learnNode) return;
    juce::AudioProcessorGraph::Node::Ptr node;
    auto keyboard = makeKeyboard(node);
    if (keyboard == nullptr) return;
    // The old keyboard goes before the node that holds its state is let go.
    setContentOwned(keyboard.release(), true);
    learnNode = node;
    if (auto* shown = getContentComponent()) shown->setLookAndFeel(&owner.getLookAndFeel());
}

bool MidiKeyboardWindow::keyStateChanged(bool isKeyDown)
{
    if (auto* keyboard = getKeyboard()) keyboard->keyStateChanged(isKeyDown);
    return true;
}

void MidiKeyboardWindow::closeButtonPressed()
{
    owner.closeKeyboardWindow();
}
