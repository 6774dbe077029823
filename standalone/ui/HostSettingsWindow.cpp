/*
 * Shows the audio settings panel in a tool window whose destructor writes the device state to the
 * user settings before it prunes the graph. A press on the close button only asks the main window
 * to close it, so the saving hangs on destruction.
 */
#include "standalone/ui/HostSettingsWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/HostSettingsComponent.h"

HostSettingsWindow::HostSettingsWindow(MainHostWindow& mainWindow)
    : ToolWindow(mainWindow, "Settings", "settingsWindowPos")
{
    auto* content = new HostSettingsComponent(owner.getDeviceManager(), owner);
    setResizable(false, false);
    setUp(content, DefaultPlace::centredOnMain);
}

HostSettingsWindow::~HostSettingsWindow()
{
    auto* settings = owner.getAppProperties().getUserSettings();
    // The XML is null while no device setup has been chosen explicitly.
    const std::unique_ptr<juce::XmlElement> state(owner.getDeviceManager().createStateXml());
    settings->setValue("audioDeviceState", state.get());
    owner.saveSettings();
    if (auto* graph = owner.getGraph()) graph->getGraph().removeIllegalConnections();
}

std::unique_ptr<juce::DocumentWindow> HostSettingsWindow::create(MainHostWindow& owner)
{
    return std::make_unique<HostSettingsWindow>(owner);
}

void HostSettingsWindow::closeButtonPressed()
{
    owner.closeSettingsWindow();
}
