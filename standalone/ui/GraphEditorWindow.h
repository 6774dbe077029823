#pragma once

#include "standalone/ui/ToolWindow.h"

#include <memory>

class GraphDocumentComponent;
class PluginGraph;

/**
    The "Plug-in Chain Editor" tool window: holds a GraphDocumentComponent for
    the main window's graph, keeps its position in the settings file
    ("graphEditorWindowPos") and first opens just above the main window. It is
    made hidden with the main window and lives until the program quits; its close
    button only hides it.
*/
class GraphEditorWindow : public ToolWindow
{
public:
    GraphEditorWindow(MainHostWindow& owner, PluginGraph& graph);

    /** The creator that the main window is given for this window; null while the main window has no graph. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    GraphDocumentComponent* getDocument() const;

    void closeButtonPressed() override { setVisible(false); }
};
