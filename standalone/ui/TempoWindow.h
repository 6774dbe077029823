#pragma once

#include "standalone/ui/ToolWindow.h"

#include <memory>

class TempoComponent;

/**
    The "Tempo" tool window: holds a TempoComponent, a second view of the tempo
    beside the transport bar's, for a program that shows no transport bar. It
    opens first just below the main window and keeps its position
    ("tempoWindowPos"). Its close button asks the main window to delete it.
*/
class TempoWindow : public ToolWindow
{
public:
    explicit TempoWindow(MainHostWindow& owner);

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);

    TempoComponent* getTempoComponent() const;

    void closeButtonPressed() override;
};
