#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <optional>

class HostEditorComponent;
class PluginGraph;

/** A document window with a title bar 22 pixels high and no resizing frame. */
class HostDocumentWindow : public juce::DocumentWindow
{
public:
    HostDocumentWindow(const juce::String& title, juce::Colour background, int buttons);
    juce::BorderSize<int> getBorderThickness() override { return {}; }
};

/**
    The program's main window: owns the audio and MIDI device manager, the
    plug-in format manager (VST and the internal format) and, as its content,
    the host editor component that shows the instrument's editor. It is the
    menu bar model and the first command target, decides when the program may
    quit, and saves the window and device state into the settings file.
*/
class MainHostWindow : public HostDocumentWindow,
                       public juce::MenuBarModel,
                       public juce::ApplicationCommandTarget,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster
{
public:
    /** Command ids of the window. */
    enum CommandIds
    {
        kShowSettings = 0x30000,
        kShowKeyboard = 0x30001,
        kToggleFullscreen = 0x30002,
        kShowSessionSelector = 0x30004,
        kOpenSession = 0x30005,
        kSaveSession = 0x30006,
        kSaveSessionAs = 0x30007,
        kImportRexFiles = 0x30008,
        kShowGraphEditor = 0x30009,
        kShowPluginManager = 0x30010,
        kShowTempo = 0x30011
    };
    /** Whether the transport bar is part of the main window: on in the delivered program. */
    static constexpr bool kTransportShown = true;
    /** Whether the Tempo window may be offered (only while the transport bar is not shown). */
    static constexpr bool kTempoWindowEnabled = true;
    /** Whether saved takes may be handed to the instrument: on in the delivered program. */
    static constexpr bool kShareRecordingsEnabled = true;
    /** Whether the groove import command is offered: off in the delivered program. */
    static constexpr bool kRexImportEnabled = false;
    /** Runs a command of the program's interface for the main window. */
    using WindowCommand = std::function<void(MainHostWindow&)>;
    /** Makes a tool window for the main window; the program's interface registers them. */
    using ToolWindowFactory = std::function<std::unique_ptr<juce::DocumentWindow>(MainHostWindow&)>;
    /**
        The fixed switch of the advanced features (the plug-in chain editor and the plug-in list), off in the
        delivered program. Read once when a main window is built; with it, sessions are always offered.
    */
    static void setAdvancedFeatures(bool on);
    bool hasAdvancedFeatures() const { return advancedFeatures; }
    bool isPluginManagementEnabled() const { return pluginManagementEnabled; }
    /** Background of the program's windows. */
    static constexpr juce::uint32 kBackground = 0xff2d2e35;

    MainHostWindow(juce::ApplicationProperties& properties, juce::ApplicationCommandManager& commands);
    ~MainHostWindow() override;

    HostEditorComponent* getHostEditorComponent() const;
    juce::ApplicationProperties& getAppProperties() { return appProperties; }
    juce::ApplicationCommandManager* getCommandManager() { return &commandManager; }
    PluginGraph* getGraph() const;
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    juce::AudioPluginFormatManager& getFormatManager() { return formatManager; }
    const juce::Array<juce::PluginDescription>& getInternalTypes() const { return internalTypes; }
    /** The error text of opening the audio device, empty when it opened. */
    const juce::String& getDeviceError() const { return deviceError; }

    /** The recorder's state: 0 idle, 1 armed, 2 recording, 3 take ready. */
    int getRecorderState() const;
    /**
        Saves the recorder's finished take under basePath (empty: discards it); a problem is shown in an alert.
        False when the take was not saved whole where it was asked to be.
    */
    bool saveRecording(const juce::String& basePath);
    float getHostParameter(int index) const;
    void setHostParameter(int index, float value);
    /**
        Queues the hand-off message for the instrument into the graph's live MIDI input, when the files-to-save
        choice (host parameter 5, rounded half to even) shares the sounds: 2, 4, 5 or 6. True when queued.
    */
    bool sendShareSoundsSysEx();
    /** While set, learned MIDI controls change no host parameter (the recording save dialog is open). */
    void setLearnedControlsBlocked(bool blocked);
    /**
        Asks whether to stop a running take: KEEP OPEN answers false; CLOSE stops the take through the
        transport bar (which runs the recording save dialog) and answers true.
    */
    bool confirmCloseWhileRecording();
    /** Stores the graph's MIDI learn assignments under "midiLearnings" and saves the settings file. */
    void saveMidiLearnings();
    /** Saves the settings file when it changed; a failure is logged and, the first time in a run and not
        while quitting, shown. */
    void saveSettings(bool quitting = false);

    /**
        Asks to quit: a running take is confirmed first (KEEP OPEN cancels; CLOSE saves the take, then the
        quit is retried); modal dialogs are dismissed first and the quit retried; then the state is saved
        and the program quits.
    */
    void tryToQuitApplication();
    /** Writes the window and graph state into the settings file and shuts the audio down. */
    void saveStateAndCloseWindows();
    /** Shows the audio device error with a hint; also says so when no device could be opened at all. */
    void showDeviceErrorIfAny();
    /** The title of the message shown when no audio device could be opened. */
    static juce::String getNoDeviceTitle() { return "No audio device"; }
    /** An alert with one "OK" button, run modally. */
    void showAlert(const juce::String& title, const juce::String& message, bool warning);
    bool isFullscreen() const { return fullscreen; }

    /** The file whose presence offers sessions: application data + "/Application Support/Halcyra/StandaloneSessionsEnabled.txt". */
    static juce::File getSessionsFlagFile();
    /** Whether the sessions flag file existed when the window was built. */
    bool areSessionsEnabled() const { return sessionsEnabled; }
    /** Registers the creator of the "Settings" window. */
    static void setSettingsWindowFactory(ToolWindowFactory factory);
    void showSettingsWindow();
    /** Deletes the settings window (it stores its position and the device state). */
    void closeSettingsWindow();
    juce::DocumentWindow* getSettingsWindow() const { return settingsWindow.get(); }
    /** Registers the creator of the "Synth Selector" window. */
    static void setSessionSelectorFactory(ToolWindowFactory factory);
    void showSessionSelector();
    /** Registers the groove library import that "Import REX Files" runs. */
    static void setGrooveImportCommand(WindowCommand command);
    /** Deletes the session selector window (it stores its position). */
    void closeSessionSelector();
    juce::DocumentWindow* getSessionSelectorWindow() const { return sessionSelectorWindow.get(); }
    /** Registers the creator of the "Plug-in Chain Editor" window, made hidden with the main window. */
    static void setGraphEditorFactory(ToolWindowFactory factory);
    /** The chain editor window (null unless plug-in management is on); its content is the graph document. */
    juce::DocumentWindow* getGraphEditorWindow() const { return graphEditorWindow.get(); }
    /** Hides the chain editor when it is showing, else shows it in front. */
    void toggleGraphEditor();
    juce::KnownPluginList& getKnownPluginList() { return knownPluginList; }
    /** Fills a menu of plug-ins to add: the internal types (ids from 1), a separator, the known plug-ins. */
    void addPluginsToMenu(juce::PopupMenu& menu);
    /** The plug-in of a menu id from addPluginsToMenu, none when the id names none. */
    std::optional<juce::PluginDescription> getChosenType(int menuId) const;
    /**
        Frees height pixels of the work area below the window for a tool window placed there: moves the window
        up as far as the work area allows, then lets the editor take a smaller magnification. False when the
        room cannot be made.
    */
    bool makeRoomBelow(int height);
    /** Registers the creator of the "Keyboard" window (none when the graph has no keyboard state). */
    static void setKeyboardWindowFactory(ToolWindowFactory factory);
    void showKeyboardWindow();
    /** Deletes the keyboard window (it stores its position). */
    void closeKeyboardWindow();
    juce::DocumentWindow* getKeyboardWindow() const { return keyboardWindow.get(); }
    /** Registers the creator of the "Tempo" window. */
    static void setTempoWindowFactory(ToolWindowFactory factory);
    void showTempoWindow();
    /** Deletes the tempo window (it stores its position). */
    void closeTempoWindow();
    juce::DocumentWindow* getTempoWindow() const { return tempoWindow.get(); }
    /** Registers the creator of the "Plug-in Manager" window. */
    static void setPluginListWindowFactory(ToolWindowFactory factory);
    /** Closes the plug-in manager when it is open; else, with plug-in management, opens it in front. */
    void togglePluginListWindow();
    /** Deletes the plug-in manager window. */
    void closePluginListWindow();
    juce::DocumentWindow* getPluginListWindow() const { return pluginListWindow.get(); }

    /** The low-boost equaliser's settings: whether the Studio EQ is in the path, and its first band. */
    struct LowBoostSettings
    {
        bool on = true;
        float gainDb = 2.2f;
        float frequencyHz = 49.1f;
        float q = 0.2f;
    };
    /** The low-boost settings kept for the program's run (edited by the settings panel's advanced section). */
    LowBoostSettings getLowBoostSettings() const { return lowBoost; }
    void setLowBoostSettings(const LowBoostSettings& settings) { lowBoost = settings; }
    /** Sets the Studio EQ's first band (gain dB, frequency Hz, Q); nothing without the graph's Studio EQ. */
    void applyLowBoostToStudioEq(float gainDb, float frequencyHz, float q);
    /** Routes the instrument through the Studio EQ (true) or straight to the audio output (false). */
    void setStudioEqEnabled(bool enabled);

    /** The keyboard state of the graph's MIDI learn processor, which the on-screen keyboard plays; null without it. */
    juce::MidiKeyboardState* getKeyboardState() const;
    /** Opens, once at start-up, the tool windows that were open when the program last quit. */
    void restoreOpenWindows();
    void setFullscreen(bool on);

    //==============================================================================
    void closeButtonPressed() override;
    bool keyStateChanged(bool isKeyDown) override;
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int, int) override {}
    void menuBarActivated(bool isActive) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    /** Creates the window when it does not exist, brings it to the front and, in fullscreen, keeps it on top. */
    void showToolWindow(std::unique_ptr<juce::DocumentWindow>& window, const ToolWindowFactory& factory);

    std::unique_ptr<juce::DocumentWindow> settingsWindow;
    std::unique_ptr<juce::DocumentWindow> keyboardWindow;
    std::unique_ptr<juce::DocumentWindow> sessionSelectorWindow;
    std::unique_ptr<juce::DocumentWindow> graphEditorWindow;
    std::unique_ptr<juce::DocumentWindow> pluginListWindow;
    std::unique_ptr<juce::DocumentWindow> tempoWindow;
    juce::ApplicationProperties& appProperties;
    juce::ApplicationCommandManager& commandManager;
    juce::AudioDeviceManager deviceManager;
    juce::AudioPluginFormatManager formatManager;
    juce::Array<juce::PluginDescription> internalTypes;
    juce::KnownPluginList knownPluginList;
    juce::KnownPluginList::SortMethod pluginSortMethod = juce::KnownPluginList::defaultOrder;
    juce::Array<juce::PluginDescription> pluginDescriptions;
    bool settingsSaveFailureShown = false;
    bool advancedFeatures = false;
    bool pluginManagementEnabled = false;
    bool fullscreen = false;
    bool sessionsEnabled = false;
    juce::String deviceError;
    LowBoostSettings lowBoost;
};
