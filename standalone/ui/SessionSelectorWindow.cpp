#include "standalone/ui/SessionSelectorWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/SessionSelectorComponent.h"

namespace
{
const char* const kPositionKey = "sessionSelectorWindowPos";

juce::Rectangle<int> workAreaFor(juce::Rectangle<int> bounds)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(bounds);
    return display != nullptr ? display->userArea : bounds;
}
} // namespace

SessionSelectorWindow::SessionSelectorWindow(MainHostWindow& mainWindow)
    : juce::DocumentWindow("Synth Selector", juce::Colour(MainHostWindow::kBackground), juce::DocumentWindow::closeButton,
                           true),
      owner(mainWindow)
{
    setContentOwned(new SessionSelectorComponent(&owner), true);
    setResizable(true, true);
    setResizeLimits(100, 100, 5000, 5000);

    if (restoreWindowStateFromString(owner.getAppProperties().getUserSettings()->getValue(kPositionKey)))
    {
        setBounds(clampIntoArea(getBounds(), workAreaFor(getBounds())));
    }
    else
    {
        const auto main = owner.getBounds();
        const juce::Rectangle<int> placed(main.getX(), main.getY() - 2 - getHeight(), getWidth(), getHeight());
        setBounds(clampIntoArea(placed, workAreaFor(main)));
    }
    setVisible(true);
    if (auto* commands = owner.getCommandManager()) addKeyListener(commands->getKeyMappings());
}

SessionSelectorWindow::~SessionSelectorWindow()
{
    if (auto* commands = owner.getCommandManager()) removeKeyListener(commands->getKeyMappings());
    owner.getAppProperties().getUserSettings()->setValue(kPositionKey, getWindowStateAsString());
    clearContentComponent();
}

std::unique_ptr<juce::DocumentWindow> SessionSelectorWindow::create(MainHostWindow& owner)
{
    return std::make_unique<SessionSelectorWindow>(owner);
}

juce::Rectangle<int> SessionSelectorWindow::clampIntoArea(juce::Rectangle<int> b, juce::Rectangle<int> a)
{
    const int x = b.getX() < a.getX() ? a.getX() : std::min(b.getX(), a.getX() + std::max(0, a.getWidth() - b.getWidth()));
    const int y = b.getY() < a.getY() ? a.getY() : std::min(b.getY(), a.getY() + std::max(0, a.getHeight() - b.getHeight()));
    return {x, y, std::min(b.getWidth(), a.getWidth()), std::min(b.getHeight(), a.getHeight())};
}

bool SessionSelectorWindow::keyStateChanged(bool isKeyDown)
{
    owner.keyStateChanged(isKeyDown);
    return true;
}

void SessionSelectorWindow::closeButtonPressed()
{
    owner.closeSessionSelector();
}
