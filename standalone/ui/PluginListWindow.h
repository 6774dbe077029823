#pragma once

#include "standalone/ui/ToolWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/**
    The "Plug-in Manager" tool window: JUCE's plug-in list component over the main window's format manager
    and known-plug-in list. Scanning keeps its crash-protection file "RecentlyCrashedPluginsList" beside the
    settings file, and JUCE's own scan keys in the settings file. It opens at (60, 60) with the size
    800 x 600 and keeps no position; its close button lets the main window delete it.
*/
class PluginListWindow : public ToolWindow
{
public:
    explicit PluginListWindow(MainHostWindow& owner);

    /** The creator that the main window is given for this window. */
    static std::unique_ptr<juce::DocumentWindow> create(MainHostWindow& owner);
    /** The crash-protection file of plug-in scans: "RecentlyCrashedPluginsList" beside the settings file. */
    static juce::File getCrashedPluginsFile(MainHostWindow& owner);

    juce::PluginListComponent* getPluginList() const;

    void closeButtonPressed() override;
};
