#include "standalone/ui/HostSettingsWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/ui/HostSettingsComponent.h"
#include "standalone/ui/SessionSelectorWindow.h"

namespace
{
const char* const kSettingsPositionKey = "settingsWindowPos";
} // namespace

HostSettingsWindow::HostSettingsWindow(MainHostWindow& mainWindow)
    : juce::DocumentWindow("Settings", juce::Colour(MainHostWindow::kBackground), juce::DocumentWindow::closeButton, true),
      owner(mainWindow),
      deviceManager(mainWindow.getDeviceManager())
{
    windowLookAndFeel.setColour(juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour(0x72ffffffu));
    setLookAndFeel(&windowLookAndFeel);
    setContentOwned(new HostSettingsComponent(deviceManager, owner), true);
    setResizable(false, false);

    // Only the saved position counts: the window keeps the size that fits the panel.
    const auto fitted = getBounds();
    if (restoreWindowStateFromString(owner.getAppProperties().getUserSettings()->getValue(kSettingsPositionKey)))
    {
        const auto placed = fitted.withPosition(getPosition());
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(placed);
        setBounds(display != nullptr ? SessionSelectorWindow::clampIntoArea(placed, display->userArea) : placed);
    }
    else
    {
        setBounds(fitted);
        centreAroundComponent(&owner, getWidth(), getHeight());
    }
    getContentComponent()->setLookAndFeel(&owner.getLookAndFeel());
    setVisible(true);
    if (auto* commands = owner.getCommandManager()) addKeyListener(commands->getKeyMappings());
}

HostSettingsWindow::~HostSettingsWindow()
{
    if (auto* commands = owner.getCommandManager()) removeKeyListener(commands->getKeyMappings());
    setLookAndFeel(nullptr);
    auto* settings = owner.getAppProperties().getUserSettings();
    settings->setValue(kSettingsPositionKey, getWindowStateAsString());
    const std::unique_ptr<juce::XmlElement> state(deviceManager.createStateXml());
    settings->setValue("audioDeviceState", state.get());
    settings->saveIfNeeded();
    if (auto* graph = owner.getGraph()) graph->getGraph().removeIllegalConnections();
    if (auto* content = getContentComponent()) content->setLookAndFeel(nullptr);
    clearContentComponent();
}

std::unique_ptr<juce::DocumentWindow> HostSettingsWindow::create(MainHostWindow& owner)
{
    return std::make_unique<HostSettingsWindow>(owner);
}

bool HostSettingsWindow::keyStateChanged(bool isKeyDown)
{
    owner.keyStateChanged(isKeyDown);
    return true;
}

void HostSettingsWindow::closeButtonPressed()
{
    owner.closeSettingsWindow();
}
