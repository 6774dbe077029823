/*
 * Builds a floating window around one graph node and picks its content by window type. The graph
 * makes the windows through the factory set in registerWithGraph() and keeps them in the list that
 * openWindows refers to; getOrCreate() and closeAll() only forward to it. Position and open state
 * live in the node's properties under keys ending in the type's tag, so each type of window on the
 * same node remembers its own. The program list at the end is the content for one of these types.
 */
#include "standalone/ui/PluginWindow.h"

#include "standalone/core/PluginGraph.h"
#include "standalone/ui/IOConfigurationWindow.h"
#include "standalone/ui/PluginDebugWindow.h"

// shownNode must not be null. The base class is initialised first, so the processor's name is read
// before the pointer is moved into node.
PluginWindow::PluginWindow(PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr shownNode, int windowType)
    : NodeWindow(shownNode->getProcessor()->getName(),
                 juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                 juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      openWindows(graph.getOpenWindows()), node(std::move(shownNode)), type(windowType), tag(getTypeTag(windowType))
{
    setSize(400, 300);
    // Passing true resizes the window to its content; the 400 x 300 set above remains only when
    // the type has no content.
    if (auto* content = createContent(graph)) setContentOwned(content, true);

    auto& random = juce::Random::getSystemRandom();
    // Without a stored position each coordinate is random from 0 to 499, which spreads new windows
    // out. Both are read before the window is placed, because moved() overwrites the properties.
    const int x = node->properties.getWithDefault("uiLastX_" + tag, random.nextInt(500));
    const int y = node->properties.getWithDefault("uiLastY_" + tag, random.nextInt(500));
    setTopLeftPosition(x, y);
    node->properties.set("uiopen_" + tag, true);
    setVisible(true);
}

PluginWindow::~PluginWindow()
{
    // The content must go while node still holds the processor: members are destroyed before the
    // base class, which would otherwise delete the editor after this reference was released.
    clearContentComponent();
}

juce::Component* PluginWindow::createContent(PluginGraph& graph)
{
    auto& processor = *node->getProcessor();
    switch (type)
    {
        case kNormal:
            // A processor without an editor of its own returns null here and gets the generic one.
            if (auto* editor = processor.createEditorIfNeeded()) return editor;
            return new juce::GenericAudioProcessorEditor(processor);
        case kGeneric: return new juce::GenericAudioProcessorEditor(processor);
        case kPrograms: return new ProgramAudioProcessorEditor(processor);
        case kAudioIO: return new IOConfigurationWindow(processor, &graph);
        case kDebug: return new PluginDebugWindow(processor);
        default: return nullptr;
    }
}

PluginWindow* PluginWindow::getOrCreate(PluginGraph& graph, juce::AudioProcessorGraph::Node* shownNode, int windowType)
{
    // The cast gives null both when the graph returns no window and when the window is another
    // kind of NodeWindow.
    return dynamic_cast<PluginWindow*>(graph.getOrCreatePluginWindow(shownNode, windowType));
}

bool PluginWindow::closeAll(PluginGraph& graph)
{
    return graph.closeAllPluginWindows();
}

void PluginWindow::registerWithGraph()
{
    NodeWindow::setFactory([](PluginGraph& graph, juce::AudioProcessorGraph::Node::Ptr shownNode, int windowType) {
        return static_cast<NodeWindow*>(new PluginWindow(graph, std::move(shownNode), windowType));
    });
}

void PluginWindow::moved()
{
    node->properties.set("uiLastX_" + tag, getX());
    node->properties.set("uiLastY_" + tag, getY());
}

void PluginWindow::closeButtonPressed()
{
    // The flag is written first because removeObject() deletes this window; no member may be
    // touched after it. The destructor leaves the flag as it is.
    node->properties.set("uiopen_" + tag, false);
    openWindows.removeObject(this);
}

//==============================================================================
PluginWindow::ProgramAudioProcessorEditor::ProgramAudioProcessorEditor(juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), panel(juce::String())
{
    setOpaque(true);
    addAndMakeVisible(panel);
    juce::Array<juce::PropertyComponent*> rows;
    int total = 0;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        auto name = processor.getProgramName(i).trim();
        if (name.isEmpty()) name = "Unnamed";
        auto* row = new PropertyComp(name, processor);
        rows.add(row);
        total += row->getPreferredHeight();
    }
    panel.addProperties(rows);
    // Three programs give 75 pixels, none gives 25, and twenty (500) are cut to 400, where the
    // panel scrolls.
    setSize(400, juce::jlimit(25, 400, total));
}

void PluginWindow::ProgramAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff808080));
}

void PluginWindow::ProgramAudioProcessorEditor::resized()
{
    panel.setBounds(getLocalBounds());
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::PropertyComp(const juce::String& name,
                                                                     juce::AudioProcessor& processor)
    : juce::PropertyComponent(name, 25), owner(processor)
{
    owner.addListener(this);
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::~PropertyComp()
{
    // A row that went on listening would be called after its window closed.
    owner.removeListener(this);
}
