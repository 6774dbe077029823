#pragma once

#include "standalone/ui/GraphEditorPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class MainHostWindow;
class PluginGraph;

/**
    The content of the plug-in chain editor window: the graph editor panel above
    a thin strip that shows the tooltip of whatever lies under the mouse. On a
    touch screen a title bar with two buttons slides in side panels: the audio
    and MIDI settings on the left, the known plug-ins on the right, whose rows can
    be dragged onto the panel to add a plug-in there.
*/
class GraphDocumentComponent : public juce::Component,
                               public juce::DragAndDropTarget,
                               public juce::DragAndDropContainer
{
public:
    /** touchScreen: whether the touch children are made (the program passes
     * GraphEditorPanel::mainInputIsTouch). */
    GraphDocumentComponent(PluginGraph& graph, MainHostWindow& mainWindow,
                           juce::AudioDeviceManager& deviceManager, juce::KnownPluginList& knownPlugins,
                           bool touchScreen);
    ~GraphDocumentComponent() override;

    enum class SidePanel
    {
        settings,
        plugins
    };
    /** Slides a side panel in; when both no longer fit, the one shown before goes (touch screens only). */
    void openSidePanel(SidePanel which);

    GraphEditorPanel* getPanel() const { return panel.get(); }
    MainHostWindow* getMainWindow() const { return &mainWindow; }
    PluginGraph& getGraph() const { return graph; }
    juce::Component* getTooltipBar() const;
    juce::Component* getTitleBar() const;
    juce::SidePanel& getSettingsPanel() { return settingsPanel; }
    juce::SidePanel& getPluginsPanel() { return pluginsPanel; }
    juce::ListBox& getPluginListBox() { return pluginListBox; }
    /** The side panel shown last, or null. */
    juce::SidePanel* getLastShownPanel() const { return lastShownPanel; }

    /** The index in a drag description "PLUGIN: n" (0 when no number follows). */
    static int pluginIndexFromDescription(const juce::String& description);

    void resized() override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    class TitleBarComponent;
    class PluginListBoxModel;
    class TooltipBar;

private:
    void checkCrowding();

    PluginGraph& graph;
    std::unique_ptr<GraphEditorPanel> panel;
    MainHostWindow& mainWindow;
    juce::AudioDeviceManager& deviceManager;
    juce::KnownPluginList& knownPlugins;
    std::unique_ptr<TooltipBar> tooltipBar;
    std::unique_ptr<TitleBarComponent> titleBar;
    std::unique_ptr<PluginListBoxModel> pluginListModel;
    juce::ListBox pluginListBox{{}, nullptr};
    juce::SidePanel settingsPanel{"Settings", 300, true};
    juce::SidePanel pluginsPanel{"Plugins", 250, false};
    juce::SidePanel* lastShownPanel = nullptr;
};

/** The touch screen's title bar: the burger button opens the settings, the other the plug-in list. */
class GraphDocumentComponent::TitleBarComponent : public juce::Component, private juce::Button::Listener
{
public:
    explicit TitleBarComponent(GraphDocumentComponent& owner);
    ~TitleBarComponent() override;

    juce::Button& getBurgerButton() { return burgerButton; }
    juce::Button& getPluginButton() { return pluginButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    GraphDocumentComponent& owner;
    juce::Label titleLabel{"titleLabel", "Plugin Host"};
    juce::ShapeButton burgerButton{"burgerButton", juce::Colour(0xffd3d3d3), juce::Colour(0xffd3d3d3),
                                   juce::Colour(0xffffffff)};
    juce::ShapeButton pluginButton{"pluginButton", juce::Colour(0xffd3d3d3), juce::Colour(0xffd3d3d3),
                                   juce::Colour(0xffffffff)};
};

/** The rows of the known plug-ins; a press on the selected row lets it be dragged as "PLUGIN: n". */
class GraphDocumentComponent::PluginListBoxModel : public juce::ListBoxModel,
                                                   public juce::ChangeListener,
                                                   public juce::MouseListener
{
public:
    PluginListBoxModel(juce::ListBox& listBox, juce::KnownPluginList& knownPlugins);
    ~PluginListBoxModel() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& selectedRows) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { listBox.updateContent(); }

private:
    juce::ListBox& listBox;
    juce::KnownPluginList& knownPlugins;
    bool pressOnSelectedRow = false;
};

/** A strip that shows, every 100 ms, the tooltip of the component under the mouse. */
class GraphDocumentComponent::TooltipBar : public juce::Component, private juce::Timer
{
public:
    TooltipBar();

    const juce::String& getTip() const { return tip; }
    /** Takes the tooltip under the mouse now (the timer's work). */
    void updateTip();

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { updateTip(); }

    juce::String tip;
};
