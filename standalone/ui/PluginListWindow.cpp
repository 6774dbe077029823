#include "standalone/ui/PluginListWindow.h"

#include "standalone/core/MainHostWindow.h"

PluginListWindow::PluginListWindow(MainHostWindow& mainWindow) : ToolWindow(mainWindow, "Plug-in Manager", {})
{
    // A scan can only protect against a crashing plug-in when its crash file can be written: on a first run
    // the settings folder may not exist yet.
    const auto crashedPluginsFile = getCrashedPluginsFile(owner);
    crashedPluginsFile.getParentDirectory().createDirectory();
    auto* content = new juce::PluginListComponent(owner.getFormatManager(), owner.getKnownPluginList(),
                                                  crashedPluginsFile,
                                                  owner.getAppProperties().getUserSettings());
    setResizable(true, false);
    setResizeLimits(300, 400, 800, 1500);
    setUp(content, DefaultPlace::centredOnMain, false);
    setBounds(60, 60, 800, 600);
    setVisible(true);
}

std::unique_ptr<juce::DocumentWindow> PluginListWindow::create(MainHostWindow& owner)
{
    return std::make_unique<PluginListWindow>(owner);
}

juce::File PluginListWindow::getCrashedPluginsFile(MainHostWindow& owner)
{
    return owner.getAppProperties().getUserSettings()->getFile().getSiblingFile("RecentlyCrashedPluginsList");
}

juce::PluginListComponent* PluginListWindow::getPluginList() const
{
    return dynamic_cast<juce::PluginListComponent*>(getContentComponent());
}

void PluginListWindow::closeButtonPressed()
{
    owner.closePluginListWindow();
}
