/*
 * Wires a GraphDocumentComponent for one plug-in graph into a tool window; create() answers null
 * when there is no graph, since the constructor needs a reference to one.
 */
#include "standalone/ui/GraphEditorWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/GraphDocumentComponent.h"

GraphEditorWindow::GraphEditorWindow(MainHostWindow& mainWindow, PluginGraph& graph)
    : ToolWindow(mainWindow, "Plug-in Chain Editor", "graphEditorWindowPos")
{
    auto* content =
        new GraphDocumentComponent(graph, owner, owner.getDeviceManager(), owner.getKnownPluginList(),
                                   GraphEditorPanel::mainInputIsTouch());
    setResizable(true, true);
    // The user may size the window freely between 100 and 10000 pixels each way.
    setResizeLimits(100, 100, 10000, 10000);
    setUp(content, DefaultPlace::aboveMain, false);
}

std::unique_ptr<juce::DocumentWindow> GraphEditorWindow::create(MainHostWindow& owner)
{
    auto* graph = owner.getGraph();
    if (graph == nullptr) return nullptr;
    return std::make_unique<GraphEditorWindow>(owner, *graph);
}

GraphDocumentComponent* GraphEditorWindow::getDocument() const
{
    // dynamic_cast gives null when there is no content or it has another type.
    return dynamic_cast<GraphDocumentComponent*>(getContentComponent());
}
