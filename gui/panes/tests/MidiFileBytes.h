#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** One note of a test MIDI file: start and length in ticks. */
struct MidiTestNote
{
    int start;
    int length;
};

/** A variable-length quantity of a MIDI file. */
inline std::string midiVariableLength(uint32_t value)
{
    std::string bytes(1, char(value & 0x7f));
    while ((value >>= 7) != 0)
        bytes.insert(bytes.begin(), char(0x80 | (value & 0x7f)));
    return bytes;
}

/** The bytes of a format 0 MIDI file at 480 ticks a quarter playing C4 at the notes (in time order, apart). */
inline std::string midiFileOfNotes(const std::vector<MidiTestNote>& notes)
{
    std::string track;
    int now = 0;
    for (const MidiTestNote& n : notes)
    {
        track += midiVariableLength(uint32_t(n.start - now)) + std::string("\x90\x3c\x64", 3);
        track += midiVariableLength(uint32_t(n.length)) + std::string("\x80\x3c\x00", 3);
        now = n.start + n.length;
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0", 14);
    file += "MTrk";
    for (int shift : {24, 16, 8, 0})
        file += char((uint32_t(track.size()) >> shift) & 0xff);
    return file + track;
}
