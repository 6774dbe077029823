/*
 * Builds a VST 2 MIDI event record from plain integers.
 */
#include "platform/vst2/Vst2Events.h"

#include <cstring>

void makeVstMidiEvent(Vst2::VstMidiEvent& event, int status, int data1, int data2, int frame)
{
    // Clearing first leaves flags, note length, detune and the fourth MIDI byte at zero.
    std::memset(&event, 0, sizeof(event));
    event.type = Vst2::kVstMidiType;
    event.byteSize = static_cast<Vst2::VstInt32>(sizeof(event));
    event.deltaFrames = frame;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
}
