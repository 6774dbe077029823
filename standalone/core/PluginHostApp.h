#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class MainHostWindow;

/**
    The application object of the standalone program. It starts in two phases:
    initialise creates the settings file and the main window (which opens the
    audio and MIDI devices); a deferred phase on the first turn of the message
    loop builds the processor graph around the instrument, reports a missing
    instrument (and quits), reports a damaged settings file, installs the crash
    report writer, reports an audio device error, and restores the host
    parameters and their MIDI learn assignments. Every request to quit goes
    through the main window.
*/
class PluginHostApp : public juce::JUCEApplication, private juce::AsyncUpdater
{
public:
    PluginHostApp();
    ~PluginHostApp() override;

    const juce::String getApplicationName() override { return "Nimbra"; }
    const juce::String getApplicationVersion() override { return "1.2.2c"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The running application. */
    static PluginHostApp& getApp();
    juce::ApplicationCommandManager& getCommandManager() { return commandManager; }
    juce::ApplicationProperties& getAppProperties() { return *appProperties; }
    MainHostWindow* getMainWindow() const { return mainWindow.get(); }
    /** Registers the maker of the main window's look and feel (the program's interface provides it). */
    static void setLookAndFeelFactory(std::function<std::unique_ptr<juce::LookAndFeel>()> factory);
    const juce::PluginDescription& getInstrumentDescription() const { return instrumentDescription; }
    /** Set once the deferred start has run; startFailed tells whether the instrument could not be created. */
    bool hasStarted() const { return started; }
    bool hasStartFailed() const { return startFailed; }

private:
    void handleAsyncUpdate() override;

    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<juce::ApplicationProperties> appProperties;
    std::unique_ptr<juce::LookAndFeel> mainLookAndFeel; // outlives the main window
    std::unique_ptr<MainHostWindow> mainWindow;
    juce::PluginDescription instrumentDescription;
    juce::Image instrumentIcon;
    /** Why the settings file could not be read, shown once the program has started; empty when it was read. */
    juce::String settingsProblem;
    bool started = false;
    bool startFailed = false;
};
