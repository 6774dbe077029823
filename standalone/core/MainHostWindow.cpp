/*
 * Runs the main window: it opens the audio device, owns the editor component that leads to the
 * plug-in graph, and drives the tool windows through application commands. Tool windows come from
 * factories kept in static slots; a null pointer means closed, except for the chain editor, which
 * is built once and then hidden or shown. The session and plug-in management switches are read
 * once in the constructor and decide which menus, commands and saved values exist. Quitting goes
 * in stages: a running take and open dialogs are dealt with first and the quit is retried by
 * timer, then the state is saved, windows close and audio stops.
 */
#include "standalone/core/MainHostWindow.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/HostSettingsFile.h"
#include "standalone/core/HostTransportBar.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/RecordingHandOff.h"

#include <algorithm>
#include <cmath>

namespace
{

/** Retries a quit 500 ms later, once the dismissed dialogs have gone; deletes itself. */
class AsyncQuitRetrier : private juce::Timer
{
public:
    AsyncQuitRetrier() { startTimer(500); }

private:
    void timerCallback() override
    {
        stopTimer();
        // No member may be used after this; the last line needs only the global application
        // object.
        delete this;
        if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
    }
};

// Built on first use, so a factory can be registered at any point of start-up whatever the order
// of static initialisation. The slot starts empty, and showToolWindow then opens nothing. The
// slots below work the same way.
MainHostWindow::ToolWindowFactory& settingsWindowFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

MainHostWindow::ToolWindowFactory& sessionSelectorFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

MainHostWindow::ToolWindowFactory& graphEditorFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

MainHostWindow::ToolWindowFactory& pluginListWindowFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

MainHostWindow::ToolWindowFactory& keyboardWindowFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

// Read once by the window's constructor, so a later change does not affect a window that already
// exists.
bool& advancedFeaturesSwitch()
{
    static bool on = false;
    return on;
}

MainHostWindow::ToolWindowFactory& tempoWindowFactory()
{
    static MainHostWindow::ToolWindowFactory factory;
    return factory;
}

/** The settings value of a window that may be open at start-up. */
const char* openState(const std::unique_ptr<juce::DocumentWindow>& window)
{
    return window != nullptr ? "open" : "closed";
}

MainHostWindow::WindowCommand& grooveImportCommand()
{
    static MainHostWindow::WindowCommand command;
    return command;
}

} // namespace

HostDocumentWindow::HostDocumentWindow(const juce::String& title, juce::Colour background, int buttons)
    : juce::DocumentWindow(title, background, buttons, true)
{
    // The base class was told to put the window on the desktop at once, so it has a peer from here
    // on, though it stays hidden until setVisible.
    setTitleBarHeight(22);
}

//==============================================================================
MainHostWindow::MainHostWindow(juce::ApplicationProperties& properties, juce::ApplicationCommandManager& commands)
    : HostDocumentWindow("Nimbra", juce::Colour(kBackground), juce::DocumentWindow::closeButton),
      appProperties(properties),
      commandManager(commands)
{
    // Plug-in management follows the advanced switch alone, while sessions are turned on by that
    // switch or by the flag file. Plug-in management therefore implies sessions, which the menu
    // indices and perform rely on.
    advancedFeatures = advancedFeaturesSwitch();
    sessionsEnabled = getSessionsFlagFile().existsAsFile() || advancedFeatures;
    pluginManagementEnabled = advancedFeatures;
    // The format manager takes ownership of both formats. They are added before the editor
    // component is created, since that is handed the manager.
    formatManager.addFormat(new juce::VSTPluginFormat());
    formatManager.addFormat(new InternalPluginFormat());

    auto* settings = appProperties.getUserSettings();
    const std::unique_ptr<juce::XmlElement> savedAudioState(settings->getXmlValue("audioDeviceState"));
    // Asks for no inputs and two outputs, with fallback to a default device if the saved one
    // fails. The error text is only kept here; showDeviceErrorIfAny reports it later.
    deviceError = deviceManager.initialise(0, 2, savedAudioState.get(), true);
    // With no saved state, or a saved setup that lists no MIDI input, all the inputs present are
    // enabled. A setup with at least one MIDIINPUT entry is taken as the user's choice and left
    // alone.
    if (savedAudioState == nullptr
        || (savedAudioState->hasTagName("DEVICESETUP") && savedAudioState->getChildByName("MIDIINPUT") == nullptr))
    {
        const auto inputs = juce::MidiInput::getAvailableDevices();
        for (int i = inputs.size(); --i >= 0;)
            deviceManager.setMidiInputDeviceEnabled(inputs.getReference(i).identifier, true);
    }

    setUsingNativeTitleBar(false);
    setResizable(false, false);
    // The centred place is the fallback: the saved position below replaces it, and a string that
    // cannot be parsed leaves it standing.
    centreWithSize(1160, 765);
    // The window owns the editor; false keeps the window from resizing to its content.
    // getHostEditorComponent and getGraph give null before this line.
    setContentOwned(new HostEditorComponent(formatManager, deviceManager, this), false);
    restoreWindowStateFromString(settings->getValue("mainWindowPos"));
    setVisible(true);

    InternalPluginFormat internalFormat;
    for (const auto& description : internalFormat.getAllTypes())
        internalTypes.add(description);

    if (pluginManagementEnabled)
    {
        // Built hidden here, so its factory has to be registered before the main window is
        // constructed. It comes after the content because it listens to the graph.
        if (graphEditorFactory() != nullptr) graphEditorWindow = graphEditorFactory()(*this);
        if (graphEditorWindow != nullptr) graphEditorWindow->setVisible(false);
        // Recreating the list clears it first, so the internal types are added afterwards. An
        // entry that is already in the saved list is updated, not doubled.
        if (const auto saved = settings->getXmlValue("pluginList")) knownPluginList.recreateFromXml(*saved);
        for (const auto& description : internalTypes)
            knownPluginList.addType(description);
        pluginSortMethod = juce::KnownPluginList::sortByManufacturer;
        // Registered only once the list is filled: a change sent while nobody listens is dropped,
        // so start-up does not write the list straight back to the settings.
        knownPluginList.addChangeListener(this);
    }

    // The key mappings turn key presses on this window into commands, and as first command target
    // this window is asked before others to carry them out.
    addKeyListener(commandManager.getKeyMappings());
    juce::Process::setPriority(juce::Process::HighPriority);
    commandManager.setFirstCommandTarget(this);
    setApplicationCommandManagerToWatch(&commandManager);
}

MainHostWindow::~MainHostWindow()
{
    // These windows were given this window by their factories, so they go while it and its content
    // are whole. After a normal quit saveStateAndCloseWindows has emptied the pointers and the
    // resets do nothing.
    settingsWindow.reset();
    keyboardWindow.reset();
    sessionSelectorWindow.reset();
    // The chain editor listens to the graph, which goes with the content.
    graphEditorWindow.reset();
    pluginListWindow.reset();
    knownPluginList.removeChangeListener(this);
    tempoWindow.reset();
    // Withdrawn only if it is still this window, so a target set by someone else since then
    // survives.
    if (commandManager.getFirstCommandTarget(0) == this) commandManager.setFirstCommandTarget(nullptr);
    removeKeyListener(commandManager.getKeyMappings());
    setMenuBar(nullptr);
    // Done explicitly because the content was handed the format and device managers; the base
    // class would delete it only after those members are gone.
    clearContentComponent();
}

HostEditorComponent* MainHostWindow::getHostEditorComponent() const
{
    return dynamic_cast<HostEditorComponent*>(getContentComponent());
}

// Null at either step, without the editor or without its graph, so callers have to check.
PluginGraph* MainHostWindow::getGraph() const
{
    auto* editor = getHostEditorComponent();
    return editor != nullptr ? editor->getGraph() : nullptr;
}

// Without a graph the answer is 0, which tryToQuitApplication reads as no take running.
float MainHostWindow::getHostParameter(int index) const
{
    auto* graph = getGraph();
    return graph != nullptr ? graph->getHostParameter(index) : 0.0f;
}

void MainHostWindow::setHostParameter(int index, float value)
{
    if (auto* graph = getGraph()) graph->setHostParameter(index, value);
}

// Answers true only when the message was queued. A graph with fewer parameters than kCount counts
// as choice 0, which is refused.
bool MainHostWindow::sendShareSoundsSysEx()
{
    if (!kShareRecordingsEnabled) return false;
    auto* graph = getGraph();
    const float choice = graph != nullptr && graph->getNumHostParameters() >= HostParameterIndex::kCount
                             ? graph->getHostParameter(HostParameterIndex::kRecFilesToSave)
                             : 0.0f;
    // The value is rounded before the exact comparisons: 2.5 becomes 2 and 3.5 becomes 4, which
    // both pass, while 2.6 becomes 3 and is refused.
    const auto rounded = std::nearbyint(choice); // the default rounding mode: halves to even
    if (rounded != 2.0f && rounded != 4.0f && rounded != 5.0f && rounded != 6.0f) return false;
    auto* editor = getHostEditorComponent();
    if (editor == nullptr) return false;
    // The collector compares timestamps with JUCE's millisecond counter expressed in seconds,
    // hence the division by 1000.
    editor->getMidiInput().addMessageToQueue(
        RecordingHandOff::createShareSoundsMessage(juce::Time::getMillisecondCounterHiRes() / 1000.0));
    return true;
}

void MainHostWindow::setLearnedControlsBlocked(bool blocked)
{
    if (auto* graph = getGraph()) graph->setLearnedControlsBlocked(blocked);
}

bool MainHostWindow::confirmCloseWhileRecording()
{
    juce::AlertWindow alert(juce::translate("Recording in progress"),
                            "Closing this window will stop recording.\n\nPress KEEP OPEN to continue recording.\n"
                            "Press CLOSE to stop and save the recording.",
                            juce::MessageBoxIconType::WarningIcon, this);
    alert.setLookAndFeel(&getLookAndFeel());
    alert.addButton("KEEP OPEN", 1);
    alert.addButton("CLOSE", 2);
    alert.setBounds(alert.getBounds().expanded(25));
    alert.setAlwaysOnTop(true);
    // The loop returns the pressed button's number. Anything but 2, including the 0 of a box
    // dismissed by exitModalState, keeps the window open.
    if (alert.runModalLoop() != 2) return false;
    if (auto* editor = getHostEditorComponent())
        if (auto* bar = editor->getTransportBar()) bar->updateRecording(true);
    return true;
}

// Writes the learned controls out at once instead of waiting for the quit, so they survive a
// program that ends abnormally.
void MainHostWindow::saveMidiLearnings()
{
    auto* graph = getGraph();
    if (graph == nullptr) return;
    auto* settings = appProperties.getUserSettings();
    const auto element = graph->createMidiLearningsXml();
    settings->setValue("midiLearnings", element.get());
    saveSettings();
}

// Save returns a problem text, empty on success. Each failure is logged, but a window shows at
// most one alert for it, since saves also run unasked after plug-in list changes. While quitting
// there is no alert, as its modal loop would hold up the shutdown.
void MainHostWindow::saveSettings(bool quitting)
{
    const juce::String problem = HostSettingsFile::save(appProperties);
    if (problem.isEmpty()) return;
    juce::Logger::writeToLog(HostSettingsFile::getSaveFailedTitle() + ": " + problem);
    if (quitting || settingsSaveFailureShown) return;
    // Set before the alert, whose modal loop keeps delivering messages: another save failing
    // meanwhile must not open a second box.
    settingsSaveFailureShown = true;
    showAlert(HostSettingsFile::getSaveFailedTitle(), problem, true);
}

//==============================================================================
int MainHostWindow::getRecorderState() const
{
    const auto* graph = getGraph();
    return graph != nullptr ? graph->getRecorderState() : 0;
}

// False means nothing was saved: silently when there is no graph, otherwise after an alert with
// the graph's error text.
bool MainHostWindow::saveRecording(const juce::String& basePath)
{
    auto* graph = getGraph();
    if (graph == nullptr) return false;
    const juce::Result result = graph->saveRecording(basePath);
    if (result.failed()) showAlert(juce::translate("Problem saving the recording"), result.getErrorMessage(), true);
    return result.wasOk();
}

void MainHostWindow::closeButtonPressed()
{
    tryToQuitApplication();
}

// Runs from the top on each retry, so every obstacle is checked again and the state is saved only
// on the pass that finds none.
void MainHostWindow::tryToQuitApplication()
{
    // A running take is confirmed first; once it was stopped and saved the quit is retried.
    if (kTransportShown && getHostParameter(HostParameterIndex::kRecOnOff) >= 0.5f)
    {
        // KEEP OPEN abandons the quit altogether. After CLOSE the retry asks again if the
        // recording parameter is still at 0.5 or more.
        if (confirmCloseWhileRecording()) new AsyncQuitRetrier();
        return;
    }
    // Open dialogs leave their modal state first; the quit is retried once they have gone.
    auto* modal = juce::ModalComponentManager::getInstance();
    const int modalCount = modal->getNumModalComponents();
    if (modalCount > 0)
    {
        // The index counts only components that are still modal, so it must run down. With two
        // open, ending index 1 leaves one at index 0; running up, index 1 would be empty after the
        // first and one dialog would stay.
        for (int i = modalCount; --i >= 0;)
            if (auto* component = modal->getModalComponent(i)) component->exitModalState(0);
        // This call may itself be running inside one of those modal loops, which can only unwind
        // after it returns.
        new AsyncQuitRetrier();
        return;
    }
    saveStateAndCloseWindows();
    juce::JUCEApplicationBase::quit();
}

void MainHostWindow::saveStateAndCloseWindows()
{
    auto* settings = appProperties.getUserSettings();
    // A start that never built the graph around the instrument leaves the saved host parameters as they were:
    // its values are the construction zeros, not the user's.
    if (auto* graph = getGraph(); graph != nullptr && graph->hasInstrument())
    {
        const auto element = graph->createHostParametersXml(false);
        settings->setValue("hostParameters", element.get());
    }
    // The states are read before the resets below; afterwards each window would be stored as
    // closed. restoreOpenWindows reads the same keys at the next start.
    settings->setValue("keyboardWindowState", openState(keyboardWindow));
    if (!kTransportShown) settings->setValue("tempoWindowState", openState(tempoWindow));
    settings->setValue("mainWindowPos", getWindowStateAsString());
    if (sessionsEnabled) settings->setValue("sessionSelectorWindowState", openState(sessionSelectorWindow));
    settingsWindow.reset();
    keyboardWindow.reset();
    sessionSelectorWindow.reset();
    if (pluginManagementEnabled)
    {
        if (auto* graph = getGraph()) graph->closeAllPluginWindows();
        // The listener goes first, so a late list change cannot trigger another save during the
        // shutdown.
        knownPluginList.removeChangeListener(this);
        graphEditorWindow.reset();
        pluginListWindow.reset();
    }
    tempoWindow.reset();
    // Written before the audio is taken down, so trouble while closing a device cannot cost the
    // user these settings.
    saveSettings(true);
    if (auto* editor = getHostEditorComponent()) editor->shutDownAudio();
    deviceManager.closeAudioDevice();
}

void MainHostWindow::showDeviceErrorIfAny()
{
    // With no device of any type to open, the device manager reports no error, and no device is open.
    if (deviceError.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
    {
        showAlert(getNoDeviceTitle(),
                  "No audio output device could be opened: no sound card or audio server was found.\n\n"
                  "Connect a sound card or start an audio server (JACK), then choose it in View > Settings (Ctrl+E).",
                  true);
        return;
    }
    // An empty error here means a device is open, since the case without one has returned above.
    if (deviceError.isEmpty()) return;
    showAlert("Error opening audio device",
              deviceError + "\n\n" + "Choose a working output device in View > Settings (Ctrl+E).", true);
}

// Blocks until the box is closed, but messages are still delivered meanwhile, so a caller must
// expect other callbacks of this window to run before this returns.
void MainHostWindow::showAlert(const juce::String& title, const juce::String& message, bool warning)
{
    juce::AlertWindow alert(title, message,
                            warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon, this);
    alert.setLookAndFeel(&getLookAndFeel());
    alert.addButton("OK", 1);
    alert.setBounds(alert.getBounds().expanded(25));
    alert.setAlwaysOnTop(true);
    alert.runModalLoop();
}

// The two directions mirror each other: the layout changes before the window enters kiosk mode,
// and is restored only after the window has left it.
void MainHostWindow::setFullscreen(bool on)
{
    fullscreen = on;
    auto* editor = getHostEditorComponent();
    if (on)
    {
        if (editor != nullptr) editor->setFullscreenLayout(true);
        juce::Desktop::getInstance().setKioskModeComponent(this);
        // The fullscreen window would cover these two if they are already open. Windows opened
        // during fullscreen are raised by showToolWindow or toggleGraphEditor.
        for (auto* window : {keyboardWindow.get(), tempoWindow.get()})
            if (window != nullptr) window->setAlwaysOnTop(true);
    }
    else
    {
        juce::Desktop::getInstance().setKioskModeComponent(nullptr);
        if (graphEditorWindow != nullptr && graphEditorWindow->isVisible()) graphEditorWindow->setAlwaysOnTop(false);
        if (editor != nullptr) editor->setFullscreenLayout(false);
        for (auto* window : {sessionSelectorWindow.get(), keyboardWindow.get(), tempoWindow.get()})
            if (window != nullptr) window->setAlwaysOnTop(false);
    }
}

bool MainHostWindow::keyStateChanged(bool isKeyDown)
{
    const auto modifiers = juce::ModifierKeys::currentModifiers;
    // The callback says only whether a key went down or up, not which, so the escape key is
    // polled. With shift, ctrl or alt held it counts as an ordinary key.
    if (juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::escapeKey) && !modifiers.isShiftDown()
        && !modifiers.isCtrlDown() && !modifiers.isAltDown())
    {
        if (juce::Desktop::getInstance().getKioskModeComponent() != nullptr) setFullscreen(false);
    }
    else if (keyboardWindow != nullptr)
    {
        // The computer keys play the on-screen keyboard whichever of the program's windows has the focus.
        keyboardWindow->keyStateChanged(isKeyDown);
    }
    // Reports the change as used in every case, so it goes no further up.
    return true;
}

//==============================================================================
juce::StringArray MainHostWindow::getMenuBarNames()
{
    if (sessionsEnabled) return {"File", "View"};
    return {"View"};
}

juce::PopupMenu MainHostWindow::getMenuForIndex(int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    if (sessionsEnabled && topLevelMenuIndex == 0)
    {
        menu.addCommandItem(&commandManager, kOpenSession);
        menu.addCommandItem(&commandManager, kSaveSession);
        menu.addCommandItem(&commandManager, kSaveSessionAs);
        return menu;
    }
    // The index has to match getMenuBarNames: View is 1 when File stands before it and 0 when it
    // is alone. Other indices give an empty menu.
    if (topLevelMenuIndex != (sessionsEnabled ? 1 : 0)) return menu;
    menu.addCommandItem(&commandManager, kShowSettings);
    menu.addCommandItem(&commandManager, kShowKeyboard);
    if (kTempoWindowEnabled && !kTransportShown) menu.addCommandItem(&commandManager, kShowTempo);
    if (sessionsEnabled) menu.addCommandItem(&commandManager, kShowSessionSelector);
    if (pluginManagementEnabled)
    {
        menu.addCommandItem(&commandManager, kShowGraphEditor);
        menu.addCommandItem(&commandManager, kShowPluginManager);
    }
    if (kRexImportEnabled) menu.addCommandItem(&commandManager, kImportRexFiles);
    menu.addSeparator();
    menu.addCommandItem(&commandManager, kToggleFullscreen);
    menu.addSeparator();
    menu.addCommandItem(&commandManager, juce::StandardApplicationCommandIDs::quit);
    return menu;
}

void MainHostWindow::menuBarActivated(bool isActive)
{
    if (!isActive) return;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent()) focused->giveAwayKeyboardFocus();
}

// Commands that this window does not list, such as the quit item in its View menu, are passed on
// from here.
juce::ApplicationCommandTarget* MainHostWindow::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

// JUCE offers a command to this window only if it is listed here, so the conditions have to agree
// with getMenuForIndex and perform.
void MainHostWindow::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.addArray({kShowSettings, kShowKeyboard, kToggleFullscreen});
    if (kTempoWindowEnabled && !kTransportShown) commands.add(kShowTempo);
    if (kRexImportEnabled) commands.add(kImportRexFiles);
    if (sessionsEnabled) commands.addArray({kShowSessionSelector, kOpenSession, kSaveSession, kSaveSessionAs});
    if (sessionsEnabled && advancedFeatures) commands.add(kShowGraphEditor);
    if (sessionsEnabled && pluginManagementEnabled) commands.add(kShowPluginManager);
}

// Ticks are worked out from the window pointers each time JUCE asks. That is why the methods that
// open or close a window end with commandStatusChanged.
void MainHostWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    switch (commandID)
    {
    case kShowSettings:
        result.setInfo("Settings", "Opens the Audio/MIDI Settings window", "General", 0);
        result.addDefaultKeypress('e', ctrl);
        result.setTicked(settingsWindow != nullptr);
        break;
    case kShowKeyboard:
        result.setInfo("Keyboard", "Opens the MIDI Keyboard window", "General", 0);
        result.addDefaultKeypress('k', ctrl);
        result.setTicked(keyboardWindow != nullptr);
        break;
    case kToggleFullscreen:
        result.setInfo("Fullscreen", "Toggles fullscreen mode", "General", 0);
        result.addDefaultKeypress('f', ctrl);
        result.setTicked(fullscreen);
        break;
    case kShowSessionSelector:
        result.setInfo("Sessions", "Opens the Sessions Selector window", "General", 0);
        result.addDefaultKeypress('s', ctrl);
        result.setTicked(sessionSelectorWindow != nullptr);
        break;
    case kOpenSession:
        result.setInfo("Open...", "Opens a project", "General", 0);
        result.addDefaultKeypress('o', ctrl);
        break;
    case kSaveSession:
        result.setInfo("Save", "Saves the current project", "General", 0);
        break;
    case kSaveSessionAs:
        result.setInfo("Save As...", "Saves a copy of the current project", "General", 0);
        break;
    case kShowGraphEditor:
        result.setInfo("Plug-in Chain Editor", "Opens the Plug-in Chain Editor window", "General", 0);
        result.addDefaultKeypress('c', ctrl);
        // Tests visibility as well, because this window goes on existing while hidden.
        result.setTicked(graphEditorWindow != nullptr && graphEditorWindow->isVisible());
        break;
    case kShowPluginManager:
        result.setInfo("Plug-in Manager", "Opens the Plug-in Manager window", "General", 0);
        result.addDefaultKeypress('m', ctrl);
        break;
    case kImportRexFiles:
        result.setInfo("Import REX Files", "Pops-up TESSEL converteer file choice dialog", "General", 0);
        result.addDefaultKeypress('r', ctrl);
        break;
    case kShowTempo:
        // With the transport shown there is no tempo window, and the command's info is left
        // unfilled.
        if (kTransportShown) break;
        result.setInfo("Tempo", "Opens the Tempo window", "General", 0);
        result.addDefaultKeypress('t', ctrl);
        result.setTicked(tempoWindow != nullptr);
        break;
    default:
        break;
    }
}

// True means handled; false lets JUCE try the next target. The commands handled before the session
// check work in every configuration.
bool MainHostWindow::perform(const InvocationInfo& info)
{
    if (info.commandID == kToggleFullscreen)
    {
        // Decides by the actual kiosk state, not by the fullscreen flag.
        setFullscreen(juce::Desktop::getInstance().getKioskModeComponent() == nullptr);
        return true;
    }
    if (info.commandID == kImportRexFiles && kRexImportEnabled)
    {
        // The command counts as handled even when no import has been registered.
        if (grooveImportCommand() != nullptr) grooveImportCommand()(*this);
        return true;
    }
    if (info.commandID == kShowSettings)
    {
        if (settingsWindow != nullptr)
            closeSettingsWindow();
        else
            showSettingsWindow();
        return true;
    }
    if (info.commandID == kShowKeyboard)
    {
        if (keyboardWindow != nullptr)
            closeKeyboardWindow();
        else
            showKeyboardWindow();
        return true;
    }
    if (info.commandID == kShowTempo)
    {
        if (!kTransportShown)
        {
            if (tempoWindow != nullptr)
                closeTempoWindow();
            else
                showTempoWindow();
        }
        return true;
    }
    // Everything below belongs to sessions or plug-in management. Without a graph the session file
    // commands do nothing but still count as handled.
    if (!sessionsEnabled) return false;
    auto* graph = getGraph();
    switch (info.commandID)
    {
    case kShowSessionSelector:
        if (sessionSelectorWindow != nullptr)
            closeSessionSelector();
        else
            showSessionSelector();
        return true;
    case kOpenSession:
        if (graph != nullptr) graph->loadFromUserSpecifiedFile(true);
        return true;
    case kSaveSession:
        if (graph != nullptr) graph->save(true, true);
        return true;
    case kSaveSessionAs:
        if (graph != nullptr) graph->saveAsInteractive(true);
        return true;
    case kShowGraphEditor:
        if (!advancedFeatures) return false;
        toggleGraphEditor();
        return true;
    case kShowPluginManager:
        togglePluginListWindow();
        return true;
    default:
        return false;
    }
}

//==============================================================================
juce::File MainHostWindow::getSessionsFlagFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support/Halcyra/StandaloneSessionsEnabled.txt");
}

void MainHostWindow::setGrooveImportCommand(WindowCommand command)
{
    grooveImportCommand() = std::move(command);
}

// Has to be called before the main window is constructed, because the constructor copies the
// value.
void MainHostWindow::setAdvancedFeatures(bool on)
{
    advancedFeaturesSwitch() = on;
}

void MainHostWindow::setGraphEditorFactory(ToolWindowFactory factory)
{
    graphEditorFactory() = std::move(factory);
}

// Hides or shows the window without destroying it. Without plug-in management or a registered
// factory there is no window and nothing happens.
void MainHostWindow::toggleGraphEditor()
{
    if (graphEditorWindow == nullptr) return;
    if (graphEditorWindow->isVisible())
    {
        graphEditorWindow->setVisible(false);
    }
    else if (pluginManagementEnabled)
    {
        graphEditorWindow->setVisible(true);
        graphEditorWindow->toFront(true);
        if (fullscreen) graphEditorWindow->setAlwaysOnTop(true);
    }
    commandManager.commandStatusChanged();
}

void MainHostWindow::setPluginListWindowFactory(ToolWindowFactory factory)
{
    pluginListWindowFactory() = std::move(factory);
}

// Unlike the chain editor, this window is destroyed on closing and built anew by its factory on
// opening.
void MainHostWindow::togglePluginListWindow()
{
    if (pluginListWindow != nullptr)
        closePluginListWindow();
    else if (pluginManagementEnabled)
        showToolWindow(pluginListWindow, pluginListWindowFactory());
}

void MainHostWindow::closePluginListWindow()
{
    pluginListWindow.reset();
    commandManager.commandStatusChanged();
}

void MainHostWindow::applyLowBoostToStudioEq(float gainDb, float frequencyHz, float q)
{
    if (auto* graph = getGraph()) graph->applyLowBoostToStudioEq(gainDb, frequencyHz, q);
}

void MainHostWindow::setStudioEqEnabled(bool enabled)
{
    if (auto* graph = getGraph()) graph->setStudioEqEnabled(enabled);
}

// Internal types take the ids 1 to n in list order; the other plug-ins get ids from JUCE's own
// range. The sorted-out list is kept in pluginDescriptions because getChosenType has to look the
// id up in the same list.
void MainHostWindow::addPluginsToMenu(juce::PopupMenu& menu)
{
    if (getHostEditorComponent() != nullptr)
        for (int i = 0; i < internalTypes.size(); ++i)
            menu.addItem(i + 1, internalTypes.getReference(i).name + " (" + internalTypes.getReference(i).pluginFormatName + ")");
    menu.addSeparator();
    pluginDescriptions = knownPluginList.getTypes();
    // The constructor also put the internal types into the known list; left in, they would appear
    // in the menu twice.
    pluginDescriptions.removeIf([](const juce::PluginDescription& d) { return d.pluginFormatName == "Internal"; });
    juce::KnownPluginList::addToMenu(menu, pluginDescriptions, pluginSortMethod);
}

// Only meaningful for an id from the menu addPluginsToMenu built last. With three internal types,
// id 2 gives internalTypes[1]; a dismissed menu's 0 matches neither range and gives no value.
std::optional<juce::PluginDescription> MainHostWindow::getChosenType(int menuId) const
{
    if (menuId >= 1 && menuId <= internalTypes.size()) return internalTypes[menuId - 1];
    const int index = juce::KnownPluginList::getIndexChosenByMenu(pluginDescriptions, menuId);
    if (juce::isPositiveAndBelow(index, pluginDescriptions.size())) return pluginDescriptions[index];
    return std::nullopt;
}

void MainHostWindow::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &knownPluginList) return;
    menuItemsChanged();
    auto* settings = appProperties.getUserSettings();
    // The whole list is stored again on each change and written at once, so a scan's results do
    // not depend on a clean quit.
    if (const auto list = knownPluginList.createXml()) settings->setValue("pluginList", list.get());
    saveSettings();
    // The argument true makes JUCE return the user settings when the common file is read-only.
    if (auto* common = appProperties.getCommonSettings(true)) common->saveIfNeeded();
}

void MainHostWindow::setSettingsWindowFactory(ToolWindowFactory factory)
{
    settingsWindowFactory() = std::move(factory);
}

void MainHostWindow::showSettingsWindow()
{
    showToolWindow(settingsWindow, settingsWindowFactory());
}

void MainHostWindow::closeSettingsWindow()
{
    settingsWindow.reset();
    commandManager.commandStatusChanged();
}

void MainHostWindow::setSessionSelectorFactory(ToolWindowFactory factory)
{
    sessionSelectorFactory() = std::move(factory);
}

void MainHostWindow::showSessionSelector()
{
    showToolWindow(sessionSelectorWindow, sessionSelectorFactory());
}

void MainHostWindow::closeSessionSelector()
{
    sessionSelectorWindow.reset();
    commandManager.commandStatusChanged();
}

void MainHostWindow::setKeyboardWindowFactory(ToolWindowFactory factory)
{
    keyboardWindowFactory() = std::move(factory);
}

// Tries to free the given height under the window: first as it stands, then by moving it up, last
// by having the editor fit itself. True means the room is there; in fullscreen or without a
// display nothing is moved.
bool MainHostWindow::makeRoomBelow(int height)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds());
    if (display == nullptr || fullscreen) return false;
    const auto area = display->userArea;
    if (getBottom() + height <= area.getBottom()) return true;
    // In an area from 0 to 1000, a window 765 high at 150 that needs 200 moves to 35 and ends at
    // 800, which just fits. Needing 300 gives -65, held at 0, so the bottom is 765 and the editor
    // has to shrink.
    if (getY() > area.getY()) setTopLeftPosition(getX(), std::max(area.getY(), area.getBottom() - height - getHeight()));
    if (getBottom() + height <= area.getBottom()) return true;
    auto* editor = getHostEditorComponent();
    // The bottom is measured again last, because fitting the editor can change the window's
    // height.
    return editor != nullptr && editor->fitInstrumentEditor(height) && getBottom() + height <= area.getBottom();
}

void MainHostWindow::showKeyboardWindow()
{
    showToolWindow(keyboardWindow, keyboardWindowFactory());
}

void MainHostWindow::closeKeyboardWindow()
{
    keyboardWindow.reset();
    commandManager.commandStatusChanged();
}

void MainHostWindow::setTempoWindowFactory(ToolWindowFactory factory)
{
    tempoWindowFactory() = std::move(factory);
}

void MainHostWindow::showTempoWindow()
{
    showToolWindow(tempoWindow, tempoWindowFactory());
}

void MainHostWindow::closeTempoWindow()
{
    tempoWindow.reset();
    commandManager.commandStatusChanged();
}

// Takes the pointer by reference so that it can fill the caller's slot. An open window is only
// brought to the front; the factory runs just when the slot is empty.
void MainHostWindow::showToolWindow(std::unique_ptr<juce::DocumentWindow>& window, const ToolWindowFactory& factory)
{
    if (window == nullptr && factory != nullptr) window = factory(*this);
    if (window != nullptr)
    {
        window->toFront(true);
        if (fullscreen) window->setAlwaysOnTop(true);
    }
    commandManager.commandStatusChanged();
}

// The state belongs to the graph, so the pointer must not be kept beyond it.
juce::MidiKeyboardState* MainHostWindow::getKeyboardState() const
{
    auto* graph = getGraph();
    return graph != nullptr ? graph->getKeyboardState() : nullptr;
}

// A missing value does not equal "open", so a first start opens none of these. The factories have
// to be registered before this call.
void MainHostWindow::restoreOpenWindows()
{
    auto* settings = appProperties.getUserSettings();
    if (settings->getValue("keyboardWindowState") == "open") showKeyboardWindow();
    if (!kTransportShown && settings->getValue("tempoWindowState") == "open") showTempoWindow();
    if (sessionsEnabled && settings->getValue("sessionSelectorWindowState") == "open") showSessionSelector();
    // Each window shown above took the keyboard focus when it came to the front, so the main
    // window takes it back last.
    grabKeyboardFocus();
}
