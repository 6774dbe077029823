#pragma once

#include "content/midi/MidiByteMessage.h"

/**
    One event of a MIDI file in memory: its bytes with its tick, track, time in
    seconds, sequence number and an optional link to the other event of a note
    or switch-controller pair.
*/
class TimedMidiEvent : public MidiByteMessage
{
public:
    TimedMidiEvent() = default;
    explicit TimedMidiEvent(const MidiByteMessage& message) : MidiByteMessage(message) {}
    /** Copies bytes, tick, track, seconds and sequence number; the copy has no link. */
    TimedMidiEvent(const TimedMidiEvent& other);
    TimedMidiEvent& operator=(const TimedMidiEvent& other);
    /** Unlinks the partner. */
    ~TimedMidiEvent() override;

    /** Absolute tick or delta, by the owning file's tick mode. */
    int tick = 0;
    /** Index of the track the event belongs to. */
    int track = 0;
    /** Time of the event, filled by the time analysis. */
    double seconds = 0.0;
    /** Order among events of one tick; 0 means none. */
    int seq = 0;

    //==============================================================================
    /** Links this event and other both ways, first unlinking both. */
    void linkEvent(TimedMidiEvent* other);
    /** Clears the link on both sides. */
    void unlinkEvent();
    bool isLinked() const { return m_linked != nullptr; }
    TimedMidiEvent* getLinkedEvent() const { return m_linked; }
    /** Tick distance to the linked event; 0 when unlinked. */
    int getTickDuration() const;
    /** Seconds between this and the linked event; 0 when unlinked. */
    double getDurationInSeconds() const;

private:
    TimedMidiEvent* m_linked = nullptr;
};
