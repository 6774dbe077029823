/*
 * Copies events and maintains the two-way link between the partners of a pair. Linking first
 * detaches both events from earlier partners, so a link always has exactly two ends. Copies never
 * take over a link, and destruction clears the partner's pointer so that it does not dangle.
 */
#include "content/midi/TimedMidiEvent.h"

#include <cmath>
#include <cstdlib>

TimedMidiEvent::TimedMidiEvent(const TimedMidiEvent& other)
    : MidiByteMessage(other), tick(other.tick), track(other.track), seconds(other.seconds), seq(other.seq)
{
}

TimedMidiEvent& TimedMidiEvent::operator=(const TimedMidiEvent& other)
{
    if (this != &other)
    {
        // Self-assignment is skipped above, as it would otherwise drop the link.
        MidiByteMessage::operator=(other);
        tick = other.tick;
        track = other.track;
        seconds = other.seconds;
        seq = other.seq;
        unlinkEvent();
    }
    return *this;
}

TimedMidiEvent::~TimedMidiEvent()
{
    unlinkEvent();
}

void TimedMidiEvent::linkEvent(TimedMidiEvent* other)
{
    unlinkEvent();
    if (other == nullptr || other == this) return;
    other->unlinkEvent();
    m_linked = other;
    other->m_linked = this;
}

void TimedMidiEvent::unlinkEvent()
{
    if (m_linked != nullptr)
    {
        if (m_linked->m_linked == this) m_linked->m_linked = nullptr;
        m_linked = nullptr;
    }
}

int TimedMidiEvent::getTickDuration() const
{
    return m_linked ? std::abs(m_linked->tick - tick) : 0;
}

double TimedMidiEvent::getDurationInSeconds() const
{
    return m_linked ? std::fabs(m_linked->seconds - seconds) : 0.0;
}
