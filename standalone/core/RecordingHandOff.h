#pragma once

#include "standalone/core/LiveMidiInput.h"

#include <juce_audio_devices/juce_audio_devices.h>

/**
    Handing a saved take to the instrument: the take's base path goes into a
    small text file in the maker's local folder, and a fixed system-exclusive
    message tells the instrument to read it. Only the program itself sends that
    message: the same bytes arriving from a MIDI device are dropped on the way
    in (MidiInputFilter), so outside MIDI never makes the instrument act on the
    file.
*/
namespace RecordingHandOff
{
/** The hand-off message: F0 00 96 97 01 00 00 00 00 F7. */
inline constexpr juce::uint8 kShareSoundsSysEx[10] = {0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7};
/** The hand-off file's name in the maker's local folder. */
inline constexpr const char* kHandOffFileName = "hcy_temp_path.txt";

/** The maker's local folder ($XDG_CACHE_HOME/Halcyra, else ~/.cache/Halcyra); the recorder's temporary folder too. */
juce::File getMakerLocalFolder();
/** The hand-off file in that folder. */
juce::File getHandOffFile();
/** The chosen take path without its file name's extension: the folder, a separator and the bare name. */
juce::String getBasePath(const juce::String& chosenPath);
/** Creates the folder when missing and replaces the file's content with the chosen path's base path; false on failure. */
bool writeHandOffFile(const juce::String& chosenPath);
/** The hand-off message, time-stamped in seconds. */
juce::MidiMessage createShareSoundsMessage(double timeStampSeconds);
/**
    Whether raw MIDI bytes are a message that the instrument takes as the hand-off command: ten bytes
    whose bytes 1 to 4 are 00 96 97 01 (it consumes those whatever the other bytes say).
*/
bool isHandOffCommand(const juce::uint8* data, int size);

/**
    Passes the messages of the MIDI devices to the graph's live input, except those that the instrument
    would take as the hand-off command. Runs on the MIDI input thread; allocates nothing of its own.
*/
class MidiInputFilter : public juce::MidiInputCallback
{
public:
    explicit MidiInputFilter(LiveMidiInput& destination) : input(destination) {}
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    LiveMidiInput& input;
};
} // namespace RecordingHandOff
