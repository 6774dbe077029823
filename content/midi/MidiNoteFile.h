#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <cstdio>

/**
    A small Standard MIDI File reader and writer of note lists.

    Reading reduces a file to its note-ons (pitch, tick, velocity), its note-offs
    (pitch, tick), the resolution, the tempo and the time signature; the two note
    lists are kept in file order and are not paired. Writing makes one format-0
    file with one track of the notes given by setNotes.
*/
class MidiNoteFile
{
public:
    MidiNoteFile();
    /** Reads from the file's current position (as readOpenFile). */
    explicit MidiNoteFile(FILE* file);

    //==============================================================================
    /** Opens path for reading; false when it cannot be opened or is refused. */
    bool readFile(const XjString& path);
    /** Parses the rest of the open file; false for a time-code or otherwise unusable header. */
    bool readOpenFile(FILE* file);

    int getTicksPerQuarterNote() const { return m_ticksPerQuarterNote; }
    /** Beats per minute. */
    float getTempo() const { return m_tempo; }
    void getTimeSignature(int& numerator, int& denominator) const;
    /** Note-ons read; the capacity an importer gives getNoteOffs and getNoteOns. */
    int getNoteOnCount() const { return m_noteOnCount; }
    /** Copies min(count, note-ons) entries and stores that number in count. */
    void getNoteOns(int* pitches, int* ticks, int& count) const;
    /** Copies min(count, note-offs) entries and stores that number in count. */
    void getNoteOffs(int* pitches, int* ticks, int& count) const;
    /** Copies min(count, note-ons) velocities and stores that number in count. */
    void getVelocities(int* velocities, int& count) const;

    //==============================================================================
    /** Replaces the notes to write; a note-off not after its note-on is moved to the next tick,
        in noteOffTicks too. */
    void setNotes(int count, const int* pitches, const int* velocities, const int* noteOnTicks,
                  int* noteOffTicks, int ticksPerQuarterNote);
    void setTempo(float beatsPerMinute) { m_tempo = beatsPerMinute; }
    void setTimeSignature(int numerator, int denominator);
    void setTicksPerQuarterNote(int ticks) { m_ticksPerQuarterNote = ticks; }
    /** Writes one format-0 file (through a temporary file renamed into place); false on any failure. */
    bool writeFile(const XjString& path, const XjString& trackName, int channel, bool writeTempo);

private:
    XjIntArray m_noteOnTicks;
    XjIntArray m_noteOnVelocities;
    XjIntArray m_noteOffTicks;
    XjIntArray m_noteOnPitches;
    XjIntArray m_noteOffPitches;
    XjIntArray m_writeVelocities;
    XjIntArray m_noteOffWriteVelocities;
    int m_noteOnCount = 0;
    int m_noteOffCount = 0;
    int m_ticksPerQuarterNote = 960;
    float m_tempo = 120.0f;
    int m_numerator = 4;
    int m_denominator = 4;

    void clearNotes();
    bool readTrack(const uint8_t* data, size_t size, int& runningStatus);
};
