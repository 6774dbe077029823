#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>
#include <memory>

class MainHostWindow;

/**
    The content of the Settings window: edits the program's audio and MIDI device manager directly
    (device type, output device, output channel pair, sample rate, buffer size, MIDI inputs), plays a
    test tone, shows the computer's processor load and lets the user choose which files a recording
    saves. Every choice goes to the device manager at once; the window stores the manager's state when
    it closes.
*/
class HostSettingsComponent : public juce::Component,
                              public juce::Timer,
                              public juce::ChangeListener,
                              public juce::ComboBox::Listener,
                              public juce::Button::Listener,
                              public juce::Slider::Listener
{
public:
    /** How many inputs and outputs the channel list lets the user tick. */
    struct ChannelLimits
    {
        int minInputs = 0, maxInputs = 0, minOutputs = 2, maxOutputs = 2;
        bool stereoPairs = true;
    };

    /** The main window's fixed switches that shape the panel (the program's configuration by default). */
    struct Switches
    {
        bool transportShown = true;
        bool shareRecordingsEnabled = true;
        /** Adds the low-boost section: the Studio EQ switch and its first band's gain, frequency and Q. */
        bool advancedFeatures = false;
    };

    /** Kernel (idle included), user and idle time of the whole computer, in the system's own units. */
    struct CpuTimes
    {
        std::uint64_t kernel = 0, user = 0, idle = 0;
    };

    class TickListBox;
    class ChannelSelectorListBox;
    class MidiInputSelectorComponentListBox;
    class RecordingFilesSelectorComponentListBox;

    /** The panel for the program's configuration (transport bar shown, recordings may be shared, the main window's advanced features). */
    HostSettingsComponent(juce::AudioDeviceManager& deviceManager, MainHostWindow& mainWindow);
    HostSettingsComponent(juce::AudioDeviceManager& deviceManager, MainHostWindow& mainWindow, Switches switches);
    ~HostSettingsComponent() override;

    /** Brings the device type box and every device control in line with the device manager. */
    void syncWithDeviceManager();
    /** Refills the output device, channel, rate and size controls from the open device. */
    void refreshDeviceControls();
    void fillOutputDeviceBox();
    void selectCurrentOutputDevice();
    void fillSampleRateBox();
    void fillBufferSizeBox();
    /** Closes the audio device and applies the current setup again. */
    void reopenDevice();
    /** Shows the open device's own control panel while the program is blocked; its answer. */
    bool runDeviceControlPanel();
    /** Creates the two device buttons for a device with a control panel, else deletes them. */
    void rebuildControlPanelButtons();
    /** Re-reads the MIDI input devices into their list. */
    void refreshMidiInputs();
    /** Shows a device error in an alert over the panel. */
    void showDeviceError(const juce::String& text);
    /** A warning alert with one "OK" button over a component, drawn with its look and feel, deleted when dismissed. */
    static void showWarningAlert(const juce::String& title, const juce::String& text, juce::Component& over);

    /** The buffer sizes offered for a device's sizes and its current size (see fillBufferSizeBox). */
    static juce::Array<int> chooseBufferSizes(const juce::Array<int>& available, int current);
    /** Reads the system's processor times; false when they cannot be read. */
    static bool readSystemTimes(CpuTimes& times);
    /** The load in percent, 0 to 100, between two readings. */
    static double cpuLoadBetween(const CpuTimes& previous, const CpuTimes& current);
    /** One CPU meter reading: measures the load since the last one and re-reads the MIDI inputs. */
    void updateCpuMeter();

    ChannelSelectorListBox& getChannelList() { return *channelList; }
    MidiInputSelectorComponentListBox& getMidiList() { return *midiList; }
    RecordingFilesSelectorComponentListBox& getRecordingFilesList() { return *recordingFilesList; }
    /** A child control by its component name (null when it does not exist). */
    juce::Component* findControl(const juce::String& name) const;

    //==============================================================================
    void paint(juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    /** A low-boost slider moved: the three sliders' values go to the Studio EQ's first band. */
    void sliderValueChanged(juce::Slider* slider) override;

private:
    juce::Label* addCaption(const juce::String& name, const juce::String& text);
    juce::ComboBox* addComboBox(const juce::String& name);
    juce::AudioIODeviceType* getSelectedDeviceType() const;
    void applySetup(juce::AudioDeviceManager::AudioDeviceSetup setup);
    /** Builds the low-boost section from the main window's low-boost settings. */
    void addLowBoostSection();
    juce::Slider* addLowBoostSlider(const juce::String& name, double minimum, double maximum);
    void addLowBoostLabel(const juce::String& name, const juce::String& text);
    /** Sets the Studio EQ's first band to the three low-boost sliders' values. */
    void applyLowBoostSliders();

    juce::AudioDeviceManager& deviceManager;
    MainHostWindow& mainWindow;
    const Switches switches;
    juce::String knownDeviceTypeName;
    juce::LookAndFeel_V4 panelLookAndFeel;
    ChannelLimits limits;
    juce::TooltipWindow tooltipWindow{nullptr};
    CpuTimes currentTimes, previousTimes, differenceTimes;
    bool bufferSizeResynced = false;

    juce::OwnedArray<juce::Component> captions;
    std::unique_ptr<ChannelSelectorListBox> channelList;
    std::unique_ptr<juce::ComboBox> outputDeviceBox;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<juce::ComboBox> sampleRateBox;
    std::unique_ptr<juce::ComboBox> bufferSizeBox;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiList;
    std::unique_ptr<juce::Slider> cpuMeter;
    std::unique_ptr<juce::Label> cpuValueLabel;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::ComboBox> deviceTypeBox;
    std::unique_ptr<RecordingFilesSelectorComponentListBox> recordingFilesList;
    std::unique_ptr<juce::TextButton> controlPanelButton;
    std::unique_ptr<juce::TextButton> resetDeviceButton;
    juce::Label* recordingFilesCaption = nullptr;
    juce::Label* cpuCaption = nullptr;

    // The low-boost section (only with the advanced features).
    std::unique_ptr<juce::ToggleButton> eqToggle;
    juce::OwnedArray<juce::Component> lowBoostControls;
    juce::Slider* lowBoostSlider = nullptr;
    juce::Slider* lowFreqSlider = nullptr;
    juce::Slider* lowQSlider = nullptr;
};
