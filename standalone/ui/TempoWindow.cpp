/*
 * Wraps the tempo slider in a fixed-size tool window and passes its close button on to the main
 * window.
 */
#include "standalone/ui/TempoWindow.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/TempoComponent.h"

TempoWindow::TempoWindow(MainHostWindow& mainWindow) : ToolWindow(mainWindow, "Tempo", "tempoWindowPos")
{
    setResizeLimits(50, 50, 32768, 32768);
    auto* content = new TempoComponent(owner);
    setResizable(false, false);
    setUp(content, DefaultPlace::belowMain);
}

std::unique_ptr<juce::DocumentWindow> TempoWindow::create(MainHostWindow& owner)
{
    return std::make_unique<TempoWindow>(owner);
}

TempoComponent* TempoWindow::getTempoComponent() const
{
    // The base class keeps the content as a plain component; the cast gives null when there is
    // none.
    return dynamic_cast<TempoComponent*>(getContentComponent());
}

void TempoWindow::closeButtonPressed()
{
    owner.closeTempoWindow();
}
