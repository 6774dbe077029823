#pragma once

#include "standalone/ui/HostSettingsComponent.h"

/**
    The settings panel's tick lists. Each is a list box that is its own model: a click on the tick
    column, a double click or the return key toggles a row.
*/

/** A list box that is its own model, whose rows toggle on a click in the tick column, a double click or return. */
class HostSettingsComponent::TickListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    TickListBox();
    /** Flips a row's tick; rows that do not exist are ignored. */
    virtual void toggleRow(int row) = 0;

    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override { toggleRow(row); }
    void returnKeyPressed(int row) override { toggleRow(row); }
};

/** The output channel pairs of the open device; ticking one applies it to the device manager at once. */
class HostSettingsComponent::ChannelSelectorListBox : public TickListBox
{
public:
    ChannelSelectorListBox(juce::AudioDeviceManager& deviceManager, const ChannelLimits& limits, juce::String noItemsText);

    /** Re-reads the open device's output channel names into pairs. */
    void reloadChannels();
    /** Empties the list. */
    void clearChannels();
    /** Ticks or unticks a pair within the limits and applies the new channel set. */
    void toggleRow(int row) override;
    bool isRowTicked(int row) const;
    juce::String getRowName(int row) const { return items[row]; }

    /** "Output 1" and "Output 2" give "Output 1 + 2": the shared words of b are left out. */
    static juce::String channelPairName(const juce::String& a, const juce::String& b);
    /** Sets or clears bit index keeping between minimum and maximum bits set (see the notes in the source). */
    static void toggleChannelBit(juce::BigInteger& set, int index, int minimum, int maximum);

    int getNumRows() override { return items.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void paint(juce::Graphics& g) override;

private:
    juce::AudioDeviceManager& deviceManager;
    const ChannelLimits limits;
    const juce::String noItemsText;
    juce::StringArray items;
};

/** The MIDI input devices present; ticking one enables it in the device manager. */
class HostSettingsComponent::MidiInputSelectorComponentListBox : public TickListBox
{
public:
    MidiInputSelectorComponentListBox(juce::AudioDeviceManager& deviceManager, juce::String noItemsText);

    /** Re-reads the MIDI input devices present now. */
    void reloadMidiInputNames();
    /** Enables the row's input when it is disabled, else disables it. */
    void toggleRow(int row) override;
    bool isRowTicked(int row) const;
    juce::String getRowName(int row) const { return juce::isPositiveAndBelow(row, devices.size()) ? devices[row].name : juce::String(); }

    int getNumRows() override { return devices.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void paint(juce::Graphics& g) override;

private:
    juce::AudioDeviceManager& deviceManager;
    const juce::String noItemsText;
    juce::Array<juce::MidiDeviceInfo> devices;
};

/**
    The kinds of files a recording saves: audio, MIDI and sharing the sounds with the instrument. The
    ticks code host parameter 5 (0 audio, 1 MIDI, 2 share, 3 audio and MIDI, 4 MIDI and share,
    5 audio and share, 6 all three); at least one row stays ticked.
*/
class HostSettingsComponent::RecordingFilesSelectorComponentListBox : public TickListBox
{
public:
    enum Row
    {
        kAudioRow = 0,
        kMidiRow = 1,
        kShareRow = 2
    };

    RecordingFilesSelectorComponentListBox();

    /** The main window whose graph receives the choice, and whether the share row counts. */
    void setMainWindow(MainHostWindow* window, bool shareEnabled);
    /** Shows a choice in the ticks without applying it; values outside 0 to 5 tick every row. */
    void showRecordingFilesChoice(double value);
    void setRowTicked(int row, bool ticked);
    /** Flips a row unless that would leave no row ticked, then applies the ticks. */
    void toggleRow(int row) override;
    /** The choice the ticks code. */
    int getRecordingFilesChoice() const;
    /** Sets host parameter 5 of the main window's graph (and so the recorder's files) to the ticks' choice. */
    void applyRecordingFiles();
    bool isRowTicked(int row) const { return juce::isPositiveAndBelow(row, ticks.size()) && ticks[row]; }
    juce::String getRowName(int row) const { return items[row]; }

    int getNumRows() override { return items.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;

private:
    juce::StringArray items;
    juce::Array<bool> ticks{true, true, true};
    MainHostWindow* mainWindow = nullptr;
    bool shareEnabled = false;
};
