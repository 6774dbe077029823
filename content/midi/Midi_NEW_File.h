#pragma once

#include "content/midi/TrackEventList.h"

#include <iosfwd>
#include <string>
#include <vector>

/** One point of the tick-to-seconds map. */
struct TickTimePoint
{
    int tick = 0;
    double seconds = 0.0;
};

/**
    A Standard MIDI File in memory: tracks of timed events, with the operations that
    build, sort, join and split them, the binary and text forms, note-pair links and
    the time in seconds of every event.

    Problems are reported as lines on the standard error stream; operations answer
    false or -1.
*/
class Midi_NEW_File
{
public:
    Midi_NEW_File();
    /** Reads the file at path. */
    explicit Midi_NEW_File(const std::string& path);
    /** Reads a binary file or its text form from the stream. */
    explicit Midi_NEW_File(std::istream& input);
    /** Deep copy; note pairs are linked again when the source was linked. */
    Midi_NEW_File(const Midi_NEW_File& other);
    Midi_NEW_File& operator=(const Midi_NEW_File& other);
    /** Takes the other's tracks and state; the other keeps one empty track. */
    Midi_NEW_File(Midi_NEW_File&& other) noexcept;
    Midi_NEW_File& operator=(Midi_NEW_File&& other) noexcept;
    ~Midi_NEW_File();

    //==============================================================================
    /** Deletes all events and tracks and leaves one empty track, split, in absolute ticks. */
    void clear();
    int getTrackCount() const { return (int)m_tracks.size(); }
    /** When joined, the largest track number of the events plus 1; else the track count. */
    int getSourceTrackCount() const;
    int getEventCount(int track) const { return m_tracks[(size_t)track]->size(); }
    TimedMidiEvent& getEvent(int track, int index) { return (*m_tracks[(size_t)track])[index]; }
    const TimedMidiEvent& getEvent(int track, int index) const { return (*m_tracks[(size_t)track])[index]; }
    TrackEventList& getTrack(int track) { return *m_tracks[(size_t)track]; }
    /** When joined the event's own track number, else the given track. */
    int getEventTrack(int track, int index) const;
    /** When joined the track number of event index of list 0, else 0. */
    int getEventTrack(int index) const;

    int getTicksPerQuarterNote() const { return m_ticksPerQuarterNote; }
    /** Changes no tick. */
    void setTicksPerQuarterNote(int ticks) { m_ticksPerQuarterNote = ticks; }
    /** The last path read, without its folders. */
    const std::string& getFilename() const { return m_filename; }

    /** 1 for absolute ticks, 0 for deltas. */
    int getTickMode() const { return m_tickMode; }
    bool isAbsoluteTicks() const { return m_tickMode == 1; }
    bool isDeltaTicks() const { return m_tickMode == 0; }
    /** 1 joined, 0 split. */
    int getJoinState() const { return m_joined; }
    bool isJoined() const { return m_joined == 1; }
    bool isSplit() const { return m_joined == 0; }
    void absoluteTicks();
    /** Reports negative deltas (unsorted events) and keeps them. */
    void deltaTicks();

    //==============================================================================
    /** Appends one empty track; returns its index. */
    int addTrack();
    /** Appends n empty tracks; returns the index of the last. */
    int addTracks(int count);
    /** Deletes a track and its events; ignored out of range or for the only track. */
    void deleteTrack(int track);
    /** Puts the sorted events of both tracks in place of the first; the second goes away. */
    void mergeTracks(int first, int second);
    void reserveEvents(int track, int count);
    void joinTracks();
    void splitTracks();
    /** Channel messages of channel c go to track c + 1, everything else to track 0. */
    void splitByChannel();
    void sortTrack(int track);
    void sortTracks();
    /** Numbers all events 1, 2, 3 ... across the tracks. */
    void numberEvents();
    /** Numbers one track from start; returns the next number. */
    int numberEvents(int track, int start);
    void clearEventNumbers();
    void clearEventNumbers(int track);
    /** Deletes the events that hold no bytes. */
    void removeEmptyEvents();

    //==============================================================================
    // Adding events: each appends a new event to the end of the track and returns it,
    // or null when the track does not exist.
    TimedMidiEvent* addNoteOn(int track, int tick, int channel, int key, int velocity);
    /** A note-on with velocity 0. */
    TimedMidiEvent* addNoteOff(int track, int tick, int channel, int key);
    TimedMidiEvent* addNoteOff(int track, int tick, int channel, int key, int velocity);
    TimedMidiEvent* addController(int track, int tick, int channel, int controller, int value);
    TimedMidiEvent* addPatchChange(int track, int tick, int channel, int program);
    /** amount -1.0 .. +1.0; 0 is the centre 8192. */
    TimedMidiEvent* addPitchBend(int track, int tick, int channel, double amount);
    TimedMidiEvent* addSustain(int track, int tick, int channel, int value);
    TimedMidiEvent* addSustainOn(int track, int tick, int channel);
    TimedMidiEvent* addSustainOff(int track, int tick, int channel);
    TimedMidiEvent* addTempo(int track, int tick, double beatsPerMinute);
    TimedMidiEvent* addTimeSignature(int track, int tick, int numerator, int denominator,
                                     int clocksPerClick = 24, int thirtySecondsPerQuarter = 8);
    TimedMidiEvent* addText(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 1, text);
    }
    TimedMidiEvent* addRightsNotice(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 2, text);
    }
    TimedMidiEvent* addTrackName(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 3, text);
    }
    TimedMidiEvent* addInstrumentName(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 4, text);
    }
    TimedMidiEvent* addLyric(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 5, text);
    }
    TimedMidiEvent* addMarker(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 6, text);
    }
    TimedMidiEvent* addCue(int track, int tick, const std::string& text)
    {
        return addMetaEvent(track, tick, 7, text);
    }
    TimedMidiEvent* addMetaEvent(int track, int tick, int type, const std::string& data);
    TimedMidiEvent* addMetaEvent(int track, int tick, int type, const std::vector<uint8_t>& data);
    /** An event holding the given bytes. */
    TimedMidiEvent* addEvent(int track, int tick, const std::vector<uint8_t>& bytes);
    /** A copy of the event, appended to its own track (list 0 when joined). */
    TimedMidiEvent* addEvent(const TimedMidiEvent& event);
    /** A copy of the event with its track set to the given one (list 0 when joined). */
    TimedMidiEvent* addEvent(int track, const TimedMidiEvent& event);

    //==============================================================================
    /** Reads the file at path; false (status 0) when it cannot be opened or read. */
    bool read(const std::string& path);
    /** Reads a binary file, or its text form when the input does not begin with 'M'. */
    bool read(std::istream& input);
    /** Writes the binary file through a temporary file renamed into place. */
    bool write(const std::string& path);
    /** Writes the binary file; false when the stream failed. */
    bool write(std::ostream& output);
    /** The binary file as lower-case hex bytes; width bytes per line (0 one line, negative 25). */
    bool writeHex(const std::string& path, int width = 25);
    bool writeHex(std::ostream& output, int width = 25);
    /** The text listing without comments. */
    bool writeText(const std::string& path);
    bool writeText(std::ostream& output);
    /** The text listing with comments. */
    bool writeAnnotatedText(const std::string& path);
    bool writeAnnotatedText(std::ostream& output);
    /** 1 after a successful read or write, 0 after a failure. */
    bool getStatus() const { return m_status; }

    //==============================================================================
    /** Links note pairs and switch-controller pairs in every track; returns the note pairs. */
    int pairNotes();
    void unpairNotes();
    bool isLinked() const { return m_linked; }
    /** Computes the seconds of every event from the tempo events. */
    void buildTimeMap();
    /** Seconds at a tick, interpolated between map points; -1 outside the map. */
    double getSecondsAtTick(int tick);
    double getSecondsAtTick(int track, int index);
    /** Tick at a time, interpolated and not rounded; -1 outside the map. */
    double getTickAtSeconds(double seconds);
    int getLengthInTicks();
    double getLengthInQuarters();
    double getLengthInSeconds();
    const std::vector<TickTimePoint>& getTimeMap() const { return m_timeMap; }
    bool isTimeMapValid() const { return m_timeMapValid; }

private:
    std::vector<TrackEventList*> m_tracks;
    int m_ticksPerQuarterNote = 120;
    int m_initialTrackCount = 1;
    int m_joined = 0;
    int m_tickMode = 1;
    std::string m_filename;
    bool m_timeMapValid = false;
    std::vector<TickTimePoint> m_timeMap;
    bool m_status = true;
    bool m_linked = false;

    void deleteTracks();
    void copyFrom(const Midi_NEW_File& other);
    TimedMidiEvent* appendEvent(int track, int tick, const MidiByteMessage& message);
    /** Appends an event whose bytes the maker fills. */
    template <typename Maker> TimedMidiEvent* addMade(int track, int tick, Maker maker)
    {
        MidiByteMessage m;
        maker(m);
        return appendEvent(track, tick, m);
    }
    bool readBinary(const std::vector<uint8_t>& data);
    bool writeBinary(std::vector<uint8_t>& out);
    bool writeListing(std::ostream& output, bool comments);
    double interpolate(double value, bool fromTicks) const;
};

/** Writes the annotated text listing. */
std::ostream& operator<<(std::ostream& output, Midi_NEW_File& file);
