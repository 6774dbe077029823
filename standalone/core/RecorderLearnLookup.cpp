/*
 * Sorts a raw MIDI message into a learnable kind and number, which can then be looked up in the
 * lists of learned controls.
 */
#include "standalone/core/RecorderLearnLookup.h"

int RecorderLearnLookup::classifyMessage(const juce::uint8* data, int size, int& number)
{
    // A result of 0 means no learnable control, and number is then not meaningful.
    if (size < 3) return 0;
    // Masking drops the channel, so 0x95 counts as 0x90. Note-on and note-off give the same kind.
    const int status = data[0] & 0xf0;
    if (status == 0x80 || status == 0x90)
    {
        number = data[1] & 0x7f;
        return MidiLearnAssignment::kNote;
    }
    if (status != 0xb0) return 0;
    number = data[1] & 0x7f;
    int value = data[2] & 0x7f;
    bool isNrpn = false;
    if (!parser.parse(number, value, isNrpn)) return 0;
    return isNrpn ? MidiLearnAssignment::kNrpn : MidiLearnAssignment::kController;
}

bool RecorderLearnLookup::isLearned(int kind, int number) const
{
    for (const MidiLearnState::AudioList& list : learnState.getAudioLists())
        for (const MidiLearnAssignment& assignment : list)
            if (assignment.type == kind && assignment.number == number) return true;
    return false;
}
