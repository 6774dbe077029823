/*
 * Builds the panel where the user picks the audio device, its rate, buffer size and channels, and
 * the MIDI inputs, and keeps it in step with the JUCE device manager. A choice arrives in
 * comboBoxChanged() or buttonClicked() and goes to the device manager; its change message returns
 * through changeListenerCallback() to syncWithDeviceManager(), which refills the controls from the
 * device that is really open. A one-second timer drives the CPU meter and rereads the MIDI inputs.
 * The switches taken at construction decide which sections exist and how far the lower controls
 * move up. Controls are placed by name at fixed positions, so a renamed control also needs its
 * entry in resized() changed.
 */
#include "standalone/ui/HostSettingsComponent.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/HostSettingsLists.h"

#include <fstream>
#include <sstream>

namespace
{

const char* const kNoneEntry = "<< none >>";
constexpr int kRecordingFilesRowsHeight = 68;

juce::Font settingsCaptionFont(float height)
{
    return juce::Font("Arial", height, juce::Font::plain);
}

/** Vertical shift of the controls below the recording-files list, and the panel's height, for the switches. */
int settingsLowerShift(const HostSettingsComponent::Switches& switches)
{
    // With no transport the recording-files list is hidden and everything below it rises by 92.
    // With the transport but no sharing the list is 22 shorter, so the rest rises by 22. The same
    // number is taken off the panel's height, which keeps the bottom margin unchanged.
    if (!switches.transportShown) return 92;
    return switches.shareRecordingsEnabled ? 0 : 22;
}

} // namespace

// Takes the switches from the main window's constants and its advanced-features state, then leaves
// all the work to the constructor below.
HostSettingsComponent::HostSettingsComponent(juce::AudioDeviceManager& manager, MainHostWindow& window)
    : HostSettingsComponent(manager, window,
                            Switches{MainHostWindow::kTransportShown, MainHostWindow::kShareRecordingsEnabled,
                                     window.hasAdvancedFeatures()})
{
}

// The order matters here: first all controls are made, then setSize() lays them out, then the
// boxes are filled and the listeners registered, and last the timer starts.
HostSettingsComponent::HostSettingsComponent(juce::AudioDeviceManager& manager, MainHostWindow& window,
                                             Switches panelSwitches)
    : deviceManager(manager), mainWindow(window), switches(panelSwitches)
{
    addCaption("output chan label", "Active Output Channels");
    channelList = std::make_unique<ChannelSelectorListBox>(deviceManager, limits, " ");
    channelList->setName("output chan list");
    addAndMakeVisible(*channelList);

    addCaption("output device label", "Output Device");
    // addComboBox() returns a bare pointer that is already a visible child; the unique_ptr takes
    // ownership here.
    outputDeviceBox.reset(addComboBox("output device drop down"));
    testButton = std::make_unique<juce::TextButton>(juce::translate("Test"));
    testButton->setName("test button");
    testButton->addListener(this);
    addAndMakeVisible(*testButton);

    addCaption("sample rate label", "Sample Rate");
    sampleRateBox.reset(addComboBox("sample rate drop down"));
    addCaption("buffer size label", "Audio Buffer Size");
    bufferSizeBox.reset(addComboBox("buffer size drop down"));

    addCaption("midi inputs label", "Active MIDI Inputs");
    midiList = std::make_unique<MidiInputSelectorComponentListBox>(deviceManager, " ");
    midiList->setName("midi inputs list");
    addAndMakeVisible(*midiList);

    cpuCaption = addCaption("cpu label", "CPU");
    cpuMeter = std::make_unique<juce::Slider>(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    cpuMeter->setName("cpu meter slider");
    cpuMeter->addListener(this);
    addAndMakeVisible(*cpuMeter);
    // The text is a placeholder until the first timer tick, one second after opening, writes a
    // real reading.
    cpuValueLabel = std::make_unique<juce::Label>("cpu meter label", "100%");
    cpuValueLabel->setEditable(false, false);
    cpuValueLabel->setJustificationType(juce::Justification::centredLeft);
    cpuValueLabel->setFont(settingsCaptionFont(13.0f));
    addAndMakeVisible(*cpuValueLabel);
    versionLabel = std::make_unique<juce::Label>("version label");
    versionLabel->setEditable(false, false);
    versionLabel->setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(*versionLabel);

    addCaption("device type drop down label", "Audio Device Type");
    deviceTypeBox.reset(addComboBox("device type drop down"));

    recordingFilesCaption = addCaption("recording files label", "Recording Files to Save");
    recordingFilesList = std::make_unique<RecordingFilesSelectorComponentListBox>();
    recordingFilesList->setName("recording files list");
    addAndMakeVisible(*recordingFilesList);
    // These two buttons exist only while the current device has a control panel, so code that uses
    // them has to test for null, as resized() does. rebuildControlPanelButtons() makes them.
    controlPanelButton.reset();
    resetDeviceButton.reset();
    bufferSizeResynced = false;
    // Has to come before setSize(): with advanced features on, resized() uses eqToggle without a
    // null test.
    if (switches.advancedFeatures) addLowBoostSection();

    versionLabel->setFont(settingsCaptionFont(12.0f));
    versionLabel->setText(juce::String("Nimbra") + " Standalone " + "1.2.2c", juce::dontSendNotification);
    cpuMeter->setRange(0.0, 100.0);
    // The slider only displays the load; disabled, it can't be dragged by the user.
    cpuMeter->setEnabled(false);
    tooltipWindow.setLookAndFeel(&panelLookAndFeel);

    // Calls resized() at once, so each control placed there must exist by now. With advanced
    // features and the transport but no sharing the height is 590 - 22 = 568; with neither
    // advanced features nor transport it is 530 - 92 = 438.
    setSize(500, (switches.advancedFeatures ? 590 : 530) - settingsLowerShift(switches));

    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (types.isEmpty())
        deviceTypeBox->addItem("No Audio Device Types Available", -1);
    // Ids are the index plus one, because JUCE keeps id 0 for "nothing selected".
    // getSelectedDeviceType() and comboBoxChanged() subtract the one again, so the list must stay
    // in the device manager's order.
    for (int i = 0; i < types.size(); ++i)
        deviceTypeBox->addItem(types.getUnchecked(i)->getTypeName(), i + 1);

    recordingFilesList->setMainWindow(&mainWindow, switches.shareRecordingsEnabled);
    deviceManager.addChangeListener(this);
    mainWindow.addChangeListener(this);
    // Fills the boxes at opening, without waiting for a change message from the device manager.
    syncWithDeviceManager();
    recordingFilesList->showRecordingFilesChoice(mainWindow.getHostParameter(5));

    // The first meter reading compares against the times at opening.
    readSystemTimes(currentTimes);
    startTimer(1000);
}

HostSettingsComponent::~HostSettingsComponent()
{
    // The section shows the same settings the next time the panel opens.
    if (switches.advancedFeatures)
        mainWindow.setLowBoostSettings({eqToggle->getToggleState(), static_cast<float>(lowBoostSlider->getValue()),
                                        static_cast<float>(lowFreqSlider->getValue()),
                                        static_cast<float>(lowQSlider->getValue())});
    // The timer and both broadcasters call back into this object, so they are cut off before its
    // controls are destroyed.
    stopTimer();
    deviceManager.removeChangeListener(this);
    mainWindow.removeChangeListener(this);
    // The tooltip window must not be left pointing at panelLookAndFeel when the members are
    // destroyed.
    tooltipWindow.setLookAndFeel(nullptr);
}

// The name is the key by which resized() looks up the position: a caption whose name is not in the
// table there gets no bounds and stays invisible at size zero.
juce::Label* HostSettingsComponent::addCaption(const juce::String& name, const juce::String& text)
{
    auto* label = new juce::Label(name, juce::translate(text));
    label->setEditable(false, false);
    label->setJustificationType(juce::Justification::centredRight);
    label->setFont(settingsCaptionFont(14.0f));
    captions.add(label);
    addAndMakeVisible(label);
    return label;
}

// Runs only with advanced features on. Without them the toggle and the three sliders are never
// made, so other methods test the switch or the pointer before using them.
void HostSettingsComponent::addLowBoostSection()
{
    eqToggle = std::make_unique<juce::ToggleButton>(juce::translate("EQ"));
    eqToggle->addListener(this);
    addAndMakeVisible(*eqToggle);
    lowBoostSlider = addLowBoostSlider("low boost slider", 0.0, 20.0);
    addLowBoostLabel("lowBoostLabel", "Low Boost");
    lowFreqSlider = addLowBoostSlider("low freq slider", 20.0, 20000.0);
    addLowBoostLabel("low Freq Label", "Low Freq");
    lowQSlider = addLowBoostSlider("low Q slider", 0.2, 8.0);
    addLowBoostLabel("low Q Label", "Low Q");

    // The sliders start at their minimum, so each one whose stored value differs reports a change once the
    // panel is open; each report applies all three stored settings to the Studio EQ.
    const auto settings = mainWindow.getLowBoostSettings();
    // Restored without a notification, so opening the panel does not itself call
    // setStudioEqEnabled().
    eqToggle->setToggleState(settings.on, juce::dontSendNotification);
    lowBoostSlider->setValue(settings.gainDb, juce::sendNotificationAsync);
    lowFreqSlider->setValue(settings.frequencyHz, juce::sendNotificationAsync);
    lowQSlider->setValue(settings.q, juce::sendNotificationAsync);
}

juce::Slider* HostSettingsComponent::addLowBoostSlider(const juce::String& name, double minimum, double maximum)
{
    auto* slider = new juce::Slider(juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    slider->setName(name);
    // Values snap to steps of 0.1 counted from the minimum: a stored gain of 3.14 shows as 3.1,
    // and 3.1 is what the destructor stores back.
    slider->setRange(minimum, maximum, 0.1);
    slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 20);
    slider->addListener(this);
    lowBoostControls.add(slider);
    addAndMakeVisible(slider);
    return slider;
}

void HostSettingsComponent::addLowBoostLabel(const juce::String& name, const juce::String& text)
{
    auto* label = new juce::Label(name, juce::translate(text));
    label->setFont(settingsCaptionFont(14.0f));
    label->setJustificationType(juce::Justification::centred);
    label->setEditable(false, false);
    lowBoostControls.add(label);
    addAndMakeVisible(label);
}

// The caller must take ownership of the returned box. Its listener is attached before it has any
// items, so code that fills it later has to keep its own changes from being taken for a user's
// choice.
juce::ComboBox* HostSettingsComponent::addComboBox(const juce::String& name)
{
    auto* box = new juce::ComboBox(name);
    box->setEditableText(false);
    box->setJustificationType(juce::Justification::centredLeft);
    box->setTextWhenNothingSelected({});
    box->setTextWhenNoChoicesAvailable(juce::translate("(no choices)"));
    box->addListener(this);
    addAndMakeVisible(box);
    return box;
}

// Searches direct children only and returns the first whose name matches exactly, case included,
// or null. The control panel and reset buttons can be found only while the current device has
// them.
juce::Component* HostSettingsComponent::findControl(const juce::String& name) const
{
    for (auto* child : getChildren())
        if (child->getName() == name) return child;
    return nullptr;
}

//==============================================================================
void HostSettingsComponent::resized()
{
    // This pass gives the captions their unshifted places. The CPU and recording-files captions
    // are placed again further down where the switches move them, so it has to run first.
    for (auto* caption : captions)
    {
        static const std::pair<const char*, juce::Rectangle<int>> kCaptionBounds[] = {
            {"device type drop down label", {15, 20, 150, 25}}, {"output device label", {15, 55, 150, 25}},
            {"output chan label", {15, 121, 150, 25}},         {"sample rate label", {15, 198, 150, 25}},
            {"buffer size label", {15, 233, 150, 25}},         {"midi inputs label", {15, 307, 150, 25}},
            {"recording files label", {15, 405, 150, 25}},     {"cpu label", {15, 472, 150, 25}}};
        for (const auto& [name, bounds] : kCaptionBounds)
            if (caption->getName() == name) caption->setBounds(bounds);
    }
    deviceTypeBox->setBounds(170, 20, 300, 25);
    outputDeviceBox->setBounds(170, 55, 240, 25);
    testButton->setBounds(420, 55, 50, 25);
    channelList->setBounds(170, 90, 300, 90);
    sampleRateBox->setBounds(170, 198, 300, 25);
    // Without the extra buttons the box is 300 wide. With them it shrinks to 120 and ends at 290;
    // the buttons then span 295 to 380 and 385 to 470, so the row still ends at 170 + 300 = 470.
    bufferSizeBox->setBounds(170, 233, controlPanelButton != nullptr ? 120 : 300, 25);
    if (controlPanelButton != nullptr) controlPanelButton->setBounds(295, 233, 85, 25);
    if (resetDeviceButton != nullptr) resetDeviceButton->setBounds(385, 233, 85, 25);
    midiList->setBounds(170, 276, 300, 90);
    recordingFilesList->setBounds(170, 384, 300, kRecordingFilesRowsHeight);

    // With the transport hidden the shift is 92, so the CPU caption lands at 472 - 92 = 380, about
    // where the hidden list would begin.
    const int shift = settingsLowerShift(switches);
    cpuCaption->setBounds(15, 472 - shift, 150, 25);
    cpuMeter->setBounds(170, 477 - shift, 115, 14);
    cpuValueLabel->setBounds(285, 471 - shift, 56, 25);
    versionLabel->setBounds(195, 505 - shift, 300, 25);

    recordingFilesCaption->setVisible(switches.transportShown);
    recordingFilesList->setVisible(switches.transportShown);
    // The shorter list is 68 - 22 = 46 high, from 384 to 430, and the caption moves up from 405 to
    // 394 to stay centred beside it.
    if (switches.transportShown && !switches.shareRecordingsEnabled)
    {
        recordingFilesCaption->setBounds(15, 394, 150, 25);
        recordingFilesList->setBounds(170, 384, 300, kRecordingFilesRowsHeight - 22);
    }

    // Past this point eqToggle is used, and it is null without advanced features.
    if (!switches.advancedFeatures) return;
    eqToggle->setBounds(117, 538 - shift, 55, 24);
    static const std::pair<const char*, juce::Rectangle<int>> kLowBoostBounds[] = {
        {"low boost slider", {170, 538, 80, 24}}, {"lowBoostLabel", {169, 563, 80, 24}},
        {"low freq slider", {261, 538, 80, 24}},  {"low Freq Label", {261, 563, 80, 24}},
        {"low Q slider", {352, 538, 80, 24}},     {"low Q Label", {352, 563, 80, 24}}};
    // The table holds unshifted positions; with a shift of 22, for example, the sliders go from y
    // 538 to 516.
    for (auto* control : lowBoostControls)
        for (const auto& [name, bounds] : kLowBoostBounds)
            if (control->getName() == name) control->setBounds(bounds.translated(0, -shift));
}

//==============================================================================
juce::AudioIODeviceType* HostSettingsComponent::getSelectedDeviceType() const
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // An empty selection has id 0 and the "no types" entry has id -1, giving -1 and -2 here; both
    // fail the range test and yield null.
    const int index = deviceTypeBox->getSelectedId() - 1;
    return juce::isPositiveAndBelow(index, types.size()) ? types.getUnchecked(index) : nullptr;
}

void HostSettingsComponent::syncWithDeviceManager()
{
    const juce::String typeName = deviceManager.getCurrentAudioDeviceType();
    // Scanning can be slow, so it happens only when the type's name has changed, not on each
    // message from the device manager.
    if (typeName != knownDeviceTypeName)
    {
        knownDeviceTypeName = typeName;
        // Selects the entry with this text, and with it the id that getSelectedDeviceType() reads
        // on the next line. The box's listener is not told, so the type is not applied a second
        // time.
        deviceTypeBox->setText(typeName, juce::dontSendNotification);
        if (auto* type = getSelectedDeviceType())
        {
            // JUCE requires a scan before a type is asked for its device names, and
            // refreshDeviceControls() asks for them below.
            type->scanForDevices();
            rebuildControlPanelButtons();
        }
    }
    refreshDeviceControls();
    refreshMidiInputs();
}

void HostSettingsComponent::refreshDeviceControls()
{
    // The box is refilled before the current device is selected, since filling it resets the
    // selection to "<< none >>".
    fillOutputDeviceBox();
    selectCurrentOutputDevice();
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        if (device->getOutputChannelNames().size() < limits.minOutputs)
        {
            channelList->setEnabled(false);
            channelList->clearChannels();
        }
        else
        {
            channelList->setEnabled(true);
            channelList->reloadChannels();
        }
        fillSampleRateBox();
        fillBufferSizeBox();
        return;
    }
    channelList->setEnabled(false);
    channelList->clearChannels();
    // Reached when no device is open: both boxes get a blank entry and are disabled. clear() posts
    // its change message asynchronously, so it can arrive after the listener is back; the id of -1
    // then fails the id > 0 tests in comboBoxChanged().
    for (auto* box : {sampleRateBox.get(), bufferSizeBox.get()})
    {
        box->removeListener(this);
        box->setEnabled(false);
        box->clear();
        box->addItem(" ", -1);
        box->setSelectedId(-1, juce::dontSendNotification);
        box->addListener(this);
    }
    outputDeviceBox->setSelectedId(-1, juce::dontSendNotification);
}

void HostSettingsComponent::fillOutputDeviceBox()
{
    outputDeviceBox->clear(juce::dontSendNotification);
    if (auto* type = getSelectedDeviceType())
    {
        const auto names = type->getDeviceNames(false);
        // The id keeps the device's index in the full list even when blank names are skipped: "A",
        // "", "B" give ids 1 and 3. selectCurrentOutputDevice() relies on this when it turns an
        // index back into an id.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty()) outputDeviceBox->addItem(names[i], i + 1);
    }
    outputDeviceBox->addItem(kNoneEntry, -1);
    outputDeviceBox->setSelectedId(-1, juce::dontSendNotification);
}

void HostSettingsComponent::selectCurrentOutputDevice()
{
    // Without a selected device type nothing but "<< none >>" can be chosen and nothing can be tested.
    auto* type = getSelectedDeviceType();
    auto* device = deviceManager.getCurrentAudioDevice();
    // A device that isn't found gives -1 and so id 0, which leaves the box empty. That differs
    // from the "<< none >>" entry with id -1, which refreshDeviceControls() selects when no device
    // is open.
    const int index = type != nullptr && device != nullptr ? type->getIndexOfDevice(device, false) : -1;
    outputDeviceBox->setSelectedId(index + 1, juce::dontSendNotification);
    testButton->setEnabled(index >= 0);
}

void HostSettingsComponent::fillSampleRateBox()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr) return;
    sampleRateBox->removeListener(this);
    sampleRateBox->setEnabled(true);
    sampleRateBox->clear();
    for (const double rate : device->getAvailableSampleRates())
    {
        // The id is the rate itself, rounded. Rates that round to the same number share one entry,
        // and 0 is left out because JUCE reserves that id.
        const int id = juce::roundToInt(rate);
        if (id > 0 && sampleRateBox->indexOfItemId(id) < 0) sampleRateBox->addItem(juce::String(id) + " Hz", id);
    }
    sampleRateBox->setSelectedId(juce::roundToInt(device->getCurrentSampleRate()), juce::dontSendNotification);
    sampleRateBox->addListener(this);
}

// Shortens a long list of sizes to the common ones, but only if at least 12 are offered and at
// least 6 of them are preferred. Multiples of 64 from 64 to 1024 are 16 sizes, of which 8 are
// preferred, so those 8 remain. A current size of 320 is then added and sorted in between 256 and
// 384, so that the running size can always be shown.
juce::Array<int> HostSettingsComponent::chooseBufferSizes(const juce::Array<int>& available, int current)
{
    static constexpr int kPreferred[] = {32, 64, 96, 128, 192, 256, 384, 512, 768, 1024};
    juce::Array<int> sizes;
    for (const int size : kPreferred)
        if (available.contains(size)) sizes.add(size);
    if (available.size() < 12 || sizes.size() < 6) sizes = available;
    if (!sizes.contains(current))
    {
        sizes.add(current);
        sizes.sort();
    }
    return sizes;
}

void HostSettingsComponent::fillBufferSizeBox()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr) return;
    bufferSizeBox->removeListener(this);
    const int current = device->getCurrentBufferSizeSamples();
    if (device->hasControlPanel())
    {
        // The device's own panel sets its buffer size: a mismatch with its default is brought back once.
        if (current == device->getDefaultBufferSize())
        {
            // Once the size matches the default again, a later mismatch may trigger another
            // attempt.
            bufferSizeResynced = false;
        }
        else if (!bufferSizeResynced)
        {
            // Set before the device is reopened: reopening leads to a new change message and back
            // to this method, and a device that keeps its other size would otherwise be reopened
            // over and over.
            bufferSizeResynced = true;
            if (device->getName().containsIgnoreCase("asio4all"))
            {
                auto setup = deviceManager.getAudioDeviceSetup();
                // For this driver the default size is written into the setup; other devices are
                // closed and reopened with the setup they had.
                setup.bufferSize = device->getDefaultBufferSize();
                const juce::String error = deviceManager.setAudioDeviceSetup(setup, true);
                if (error.isNotEmpty()) showDeviceError(error);
            }
            else
            {
                reopenDevice();
            }
        }
        // Reopening may have replaced the device.
        device = deviceManager.getCurrentAudioDevice();
        const int shown = device != nullptr ? device->getCurrentBufferSizeSamples() : current;
        // The box only shows the size here; comboBoxChanged() ignores it while it is disabled.
        bufferSizeBox->setEnabled(false);
        bufferSizeBox->clear();
        if (shown > 0) bufferSizeBox->addItem(juce::String(shown) + " samples", shown);
        bufferSizeBox->setSelectedId(shown, juce::dontSendNotification);
    }
    else
    {
        bufferSizeBox->setEnabled(true);
        bufferSizeBox->clear();
        for (const int size : chooseBufferSizes(device->getAvailableBufferSizes(), current))
            if (size > 0 && bufferSizeBox->indexOfItemId(size) < 0)
                bufferSizeBox->addItem(juce::String(size) + " samples", size);
        // The current size is in the list thanks to chooseBufferSizes(), unless it is 0 or less,
        // which the loop leaves out.
        bufferSizeBox->setSelectedId(current, juce::dontSendNotification);
    }
    bufferSizeBox->addListener(this);
}

void HostSettingsComponent::applySetup(juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    // The flag tells JUCE to treat the setup as the user's own choice, which it then keeps in its
    // saved state. An empty string means success.
    const juce::String error = deviceManager.setAudioDeviceSetup(setup, true);
    if (error.isNotEmpty()) showDeviceError(error);
}

// Closing comes first because JUCE ignores a setup equal to the current one while a device is
// open. The setup survives the closing, so the same device comes back with the same settings.
void HostSettingsComponent::reopenDevice()
{
    deviceManager.closeAudioDevice();
    applySetup(deviceManager.getAudioDeviceSetup());
}

// Returns true only if the driver reports that its settings changed and the device needs
// reloading; the restart is left to the caller. Without a device it returns false.
bool HostSettingsComponent::runDeviceControlPanel()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr) return false;
    // A modal placeholder keeps the program's windows from taking input while the driver's panel is open.
    juce::Component placeholder;
    placeholder.setOpaque(true);
    placeholder.addToDesktop(0);
    placeholder.enterModalState(true);
    const bool changed = device->showControlPanel();
    placeholder.exitModalState(0);
    return changed;
}

// Replaces both buttons to suit the current device, dropping them if it has no control panel.
// Called when the device type or the output device changes.
void HostSettingsComponent::rebuildControlPanelButtons()
{
    controlPanelButton.reset();
    resetDeviceButton.reset();
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = std::make_unique<juce::TextButton>(juce::translate("Control Panel"),
                                                                juce::translate("Opens the device's own ASIO control panel"));
        controlPanelButton->setName("Control Panel Button");
        resetDeviceButton = std::make_unique<juce::TextButton>(
            juce::translate("Reset Device"),
            juce::translate("Resets the audio interface - sometimes needed after changing a device's properties in its "
                            "custom control panel"));
        resetDeviceButton->setName("reset device Button");
        for (auto* button : {controlPanelButton.get(), resetDeviceButton.get()})
        {
            button->addListener(this);
            addAndMakeVisible(button);
        }
    }
    // The panel's own size hasn't changed, so the layout has to be asked for: it places the new
    // buttons and sets the buffer size box to the matching width.
    resized();
}

void HostSettingsComponent::refreshMidiInputs()
{
    midiList->reloadMidiInputNames();
}

void HostSettingsComponent::showDeviceError(const juce::String& text)
{
    showWarningAlert(juce::translate("Error when trying to open audio device"), text, *this);
}

void HostSettingsComponent::showWarningAlert(const juce::String& title, const juce::String& text, juce::Component& over)
{
    // Modal but not blocking: the alert goes when dismissed, while the device manager's messages go on.
    auto* alert = new juce::AlertWindow(title, text, juce::MessageBoxIconType::WarningIcon, &over);
    alert->setLookAndFeel(&over.getLookAndFeel());
    alert->addButton("OK", 1);
    // Adds 25 on each side, so the alert grows by 50 in width and in height.
    alert->setBounds(alert->getBounds().expanded(25));
    alert->setAlwaysOnTop(true);
    // The last argument makes JUCE delete the alert once it is dismissed, so nothing here keeps a
    // pointer to it.
    alert->enterModalState(true, nullptr, true);
}

//==============================================================================
void HostSettingsComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &deviceManager)
    {
        syncWithDeviceManager();
        // A device that started again has prepared the graph, and the Studio EQ with it its default curve:
        // the band that the section shows is put back.
        if (switches.advancedFeatures) applyLowBoostSliders();
    }
    else if (source == &mainWindow)
        recordingFilesList->showRecordingFilesChoice(mainWindow.getHostParameter(5));
}

void HostSettingsComponent::comboBoxChanged(juce::ComboBox* box)
{
    // A copy of the current setup: each branch changes only the fields its box stands for and
    // hands the whole back.
    auto setup = deviceManager.getAudioDeviceSetup();
    const int id = box->getSelectedId();
    if (box == outputDeviceBox.get())
    {
        // "<< none >>" has the id -1 and becomes an empty name, which leaves no output device
        // open.
        setup.outputDeviceName = id < 0 ? juce::String() : box->getText();
        setup.inputDeviceName = {};
        setup.useDefaultOutputChannels = true;
        // JUCE reads 0 as the device's default buffer size, so the size of the previous device is
        // not carried over to the new one.
        setup.bufferSize = 0;
        const juce::String error = deviceManager.setAudioDeviceSetup(setup, true);
        // The controls are brought in line with the device that is really open before an error is
        // shown, as the chosen one may have failed to open.
        selectCurrentOutputDevice();
        rebuildControlPanelButtons();
        if (error.isNotEmpty()) showDeviceError(error);
    }
    else if (box == sampleRateBox.get())
    {
        // Entries show rounded rates: the choice goes to the device as the rate it offers, and the rate
        // it runs at already counts as chosen, so a rate such as 44100.4 is not applied again and again.
        if (id > 0 && setup.sampleRate >= 32000.0 && id != juce::roundToInt(setup.sampleRate))
        {
            // The rounded rate stands only if the device offers no rate that rounds to it. If
            // several do, the last one wins.
            setup.sampleRate = id;
            if (auto* device = deviceManager.getCurrentAudioDevice())
                for (const double rate : device->getAvailableSampleRates())
                    if (juce::roundToInt(rate) == id) setup.sampleRate = rate;
            applySetup(setup);
        }
    }
    else if (box == bufferSizeBox.get())
    {
        // The box is disabled for devices that set their size in their own panel, and sizes below
        // 16 are not applied.
        if (id > 0 && box->isEnabled() && id >= 16)
        {
            setup.bufferSize = id;
            applySetup(setup);
        }
    }
    else if (box == deviceTypeBox.get())
    {
        // The name test skips a type that is already in use. knownDeviceTypeName is not updated
        // here but in syncWithDeviceManager(), once the device manager reports the change.
        const auto& types = deviceManager.getAvailableDeviceTypes();
        if (id != -1 && box->getText() != knownDeviceTypeName && juce::isPositiveAndBelow(id - 1, types.size()))
            deviceManager.setCurrentAudioDeviceType(types.getUnchecked(id - 1)->getTypeName(), true);
    }
}

void HostSettingsComponent::buttonClicked(juce::Button* button)
{
    if (button == testButton.get())
    {
        deviceManager.playTestSound();
    }
    else if (button == controlPanelButton.get())
    {
        if (runDeviceControlPanel())
        {
            // restartLastAudioDevice() does nothing while a device is open, so the device is
            // closed first to make it load the new settings.
            deviceManager.closeAudioDevice();
            deviceManager.restartLastAudioDevice();
            if (auto* top = getTopLevelComponent())
            {
                // The driver's panel may have taken the focus, so the window is brought back to
                // the front.
                top->toFront(true);
                top->grabKeyboardFocus();
            }
        }
    }
    else if (button == resetDeviceButton.get())
    {
        // With "<< none >>" selected there is no device to reopen.
        if (outputDeviceBox->getSelectedId() != -1) reopenDevice();
    }
    else if (eqToggle != nullptr && button == eqToggle.get())
    {
        mainWindow.setStudioEqEnabled(eqToggle->getToggleState());
    }
}

void HostSettingsComponent::sliderValueChanged(juce::Slider* slider)
{
    // The CPU meter reports its changes here too and is ignored. Testing the switch first keeps
    // the slider pointers out of play when the section was never made.
    if (switches.advancedFeatures && (slider == lowBoostSlider || slider == lowFreqSlider || slider == lowQSlider))
        applyLowBoostSliders();
}

// The band is handed over as a whole, so a change to one slider sends all three values.
// changeListenerCallback() uses the same path to restore the band.
void HostSettingsComponent::applyLowBoostSliders()
{
    mainWindow.applyLowBoostToStudioEq(static_cast<float>(lowBoostSlider->getValue()),
                                       static_cast<float>(lowFreqSlider->getValue()),
                                       static_cast<float>(lowQSlider->getValue()));
}

//==============================================================================
bool HostSettingsComponent::readSystemTimes(CpuTimes& times)
{
    // The first line of /proc/stat: user nice system idle iowait irq softirq steal ..., in clock ticks.
    std::ifstream stat("/proc/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return false;
    std::istringstream fields(line);
    std::string label;
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    // The first four counters are required. On failure the method returns before writing to times,
    // so the caller's values stay as they were.
    if (!(fields >> label >> user >> nice >> system >> idle) || label != "cpu") return false;
    // Counters absent from the line are read as 0 and do not make the reading fail.
    fields >> iowait >> irq >> softirq;
    // Waiting for input or output counts as idle. With user 100, nice 0, system 20, idle 300,
    // iowait 10, irq 1 and softirq 2, idle becomes 310, kernel 333 and user 100.
    times.idle = idle + iowait;
    times.kernel = system + irq + softirq + times.idle; // as the kernel time counts the idle time
    times.user = user + nice;
    return true;
}

double HostSettingsComponent::cpuLoadBetween(const CpuTimes& previous, const CpuTimes& current)
{
    // The counters run from system start, so only the difference between two readings gives a
    // current load. Kernel time already contains the idle time, so kernel plus user is the whole:
    // kernel 170 with idle 150 in it, plus user 30, makes 200, and the load is (1 - 150 / 200) *
    // 100 = 25.
    const std::uint64_t kernel = current.kernel - previous.kernel;
    const std::uint64_t user = current.user - previous.user;
    const std::uint64_t idle = current.idle - previous.idle;
    const std::uint64_t total = kernel + user;
    // Two equal readings, such as after a failed read, would otherwise divide by zero.
    if (total == 0) return 0.0;
    const double load = (1.0 - static_cast<double>(idle) / static_cast<double>(total)) * 100.0;
    return juce::jlimit(0.0, 100.0, load);
}

void HostSettingsComponent::updateCpuMeter()
{
    // The last reading must be saved before the new one overwrites it.
    previousTimes = currentTimes;
    if (!readSystemTimes(currentTimes)) currentTimes = previousTimes; // an unreadable reading counts as 0%
    differenceTimes = {currentTimes.kernel - previousTimes.kernel, currentTimes.user - previousTimes.user,
                       currentTimes.idle - previousTimes.idle};
    const double load = cpuLoadBetween(previousTimes, currentTimes);
    // Rounded to a tenth, so the bar agrees with the text beside it: 25.04 is set as 25.0 and
    // shown as "25.0%".
    cpuMeter->setValue(std::round(load * 10.0) / 10.0, juce::sendNotificationAsync);
    cpuValueLabel->setText(juce::String(load, 1) + "%", juce::dontSendNotification);
    // Rereading the names on each tick lets MIDI devices that are plugged in or removed show up
    // while the panel is open.
    refreshMidiInputs();
}

// JUCE runs timer callbacks on the message thread, so the controls can be changed here directly.
void HostSettingsComponent::timerCallback()
{
    updateCpuMeter();
}
