#pragma once

#include "content/midi/TimedMidiEvent.h"

#include <vector>

/** The events of one track; the list owns them. */
class TrackEventList
{
public:
    /** Reserves room for the given number of events. */
    explicit TrackEventList(int reserve = 1000);
    /** Deletes the events. */
    ~TrackEventList();
    TrackEventList(const TrackEventList&) = delete;
    TrackEventList& operator=(const TrackEventList&) = delete;

    /** Appends a copy (without its link); returns its index. */
    int append(const TimedMidiEvent& event);
    /** Takes ownership of the event; returns its index. */
    int push(TimedMidiEvent* event);

    TimedMidiEvent& operator[](int index) { return *m_events[(size_t)index]; }
    const TimedMidiEvent& operator[](int index) const { return *m_events[(size_t)index]; }
    TimedMidiEvent& last() { return *m_events.back(); }
    int size() const { return (int)m_events.size(); }
    void reserve(int count);

    /** Deletes every event. */
    void clear();
    /** Forgets the events without deleting them (their new owner has them). */
    void detach();
    /** The raw pointers, for moving events between lists. */
    const std::vector<TimedMidiEvent*>& events() const { return m_events; }

    /** Sorts by tick and the order of kinds at one tick. */
    void sort();
    /** Numbers the events from start on; returns the next number. */
    int markSequence(int start = 1);
    void clearSequence();
    /** Deletes the events without bytes, keeping the order of the rest. */
    void removeEmpty();

    /** Links note-on/note-off pairs and switch-controller pairs; returns the number of note pairs. */
    int linkNotePairs();
    /** Unlinks every event. */
    void clearLinks();

    /** The sort order: true when a goes before b. */
    static bool comesBefore(const TimedMidiEvent& a, const TimedMidiEvent& b);

private:
    std::vector<TimedMidiEvent*> m_events;
};
