/*
 * Writes a take's base path to the hand-off file, builds the message that announces it, and keeps
 * that same message out of the live MIDI input.
 */
#include "standalone/core/RecordingHandOff.h"

#include "standalone/core/AudioRecorderProcessor.h"

namespace RecordingHandOff
{
juce::File getMakerLocalFolder()
{
    return AudioRecorderProcessor::getTemporaryFolder();
}

juce::File getHandOffFile()
{
    return getMakerLocalFolder().getChildFile(kHandOffFileName);
}

juce::String getBasePath(const juce::String& chosenPath)
{
    const juce::File chosen(chosenPath);
    // Only the last extension goes: "/a/take.v2.wav" becomes "/a/take.v2".
    return chosen.getParentDirectory().getChildFile(chosen.getFileNameWithoutExtension()).getFullPathName();
}

bool writeHandOffFile(const juce::String& chosenPath)
{
    const juce::File folder = getMakerLocalFolder();
    // createDirectory also succeeds when the folder already exists.
    if (!folder.createDirectory()) return false;
    // Written through a temporary file beside it, without a byte-order mark or a final newline.
    return getHandOffFile().replaceWithText(getBasePath(chosenPath), false, false, "\r\n");
}

juce::MidiMessage createShareSoundsMessage(double timeStampSeconds)
{
    return juce::MidiMessage(kShareSoundsSysEx, static_cast<int>(sizeof(kShareSoundsSysEx)), timeStampSeconds);
}

bool isHandOffCommand(const juce::uint8* data, int size)
{
    // The size is tested before any byte is read, so shorter messages are never indexed past their
    // end.
    return data != nullptr && size == 10 && data[1] == 0x00 && data[2] == 0x96 && data[3] == 0x97 && data[4] == 0x01;
}

void MidiInputFilter::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // A matching message is dropped silently; everything else goes on to the queue unchanged.
    if (isHandOffCommand(message.getRawData(), message.getRawDataSize())) return;
    input.addMessageToQueue(message);
}
} // namespace RecordingHandOff
