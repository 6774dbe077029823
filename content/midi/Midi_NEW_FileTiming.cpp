// Note-pair links and the tick-to-seconds map of a MIDI file.
#include "content/midi/Midi_NEW_File.h"

#include <algorithm>

// Links are made within each track separately, so a note-off in another track never closes a note.
// The result counts note pairs only, not switch-controller pairs.
int Midi_NEW_File::pairNotes()
{
    int pairs = 0;
    for (TrackEventList* t : m_tracks)
        pairs += t->linkNotePairs();
    m_linked = true;
    return pairs;
}

void Midi_NEW_File::unpairNotes()
{
    for (TrackEventList* t : m_tracks)
        t->clearLinks();
    m_linked = false;
}

// Joins the tracks so that a tempo change in one of them governs all, then walks the events once,
// setting their seconds and adding one map point per distinct tick. The tick mode and track split
// found on entry are restored afterwards.
void Midi_NEW_File::buildTimeMap()
{
    if (m_ticksPerQuarterNote <= 0)
    {
        m_timeMap.clear();
        m_timeMapValid = false;
        return;
    }
    const bool wasSplit = isSplit();
    const bool wasDelta = isDeltaTicks();
    absoluteTicks();
    joinTracks();

    TrackEventList& events = *m_tracks[0];
    m_timeMap.clear();
    m_timeMap.reserve((size_t)events.size() + 10);
    double current = 0.0;
    // Until a tempo event appears, a quarter note lasts half a second: at 480 ticks per quarter,
    // tick 480 falls at 0.5 s.
    double secondsPerTick = 0.5 / m_ticksPerQuarterNote;
    for (TimedMidiEvent* e : events.events())
    {
        e->seconds = current;
        // Further events at the same tick add no point and keep the time already reached, so map
        // ticks strictly increase.
        if (m_timeMap.empty() || e->tick > m_timeMap.back().tick)
        {
            const int lastTick = m_timeMap.empty() ? 0 : m_timeMap.back().tick;
            current += ((double)e->tick - lastTick) * secondsPerTick;
            m_timeMap.push_back({e->tick, current});
            e->seconds = current;
        }
        // Applied after the event's own time is fixed, so a new tempo counts only from this tick
        // onward. 600000 microseconds at 480 ticks gives 0.00125 s per tick.
        if (e->isTempo()) secondsPerTick = e->getTempoMicroseconds() * 1.0e-6 / m_ticksPerQuarterNote;
    }

    if (wasDelta) deltaTicks();
    if (wasSplit) splitTracks();
    m_timeMapValid = true;
}

double Midi_NEW_File::interpolate(double value, bool fromTicks) const
{
    // The two lambdas swap roles so one search serves both directions. Between the points (480,
    // 0.5) and (960, 1.1), tick 720 is halfway and gives 0.8 s.
    auto key = [fromTicks](const TickTimePoint& p) { return fromTicks ? (double)p.tick : p.seconds; };
    auto other = [fromTicks](const TickTimePoint& p) { return fromTicks ? p.seconds : (double)p.tick; };
    if (m_timeMap.empty() || value < key(m_timeMap.front()) || value > key(m_timeMap.back())) return -1.0;

    // The last point not after the value.
    auto after = std::upper_bound(m_timeMap.begin(), m_timeMap.end(), value,
                                  [&key](double v, const TickTimePoint& p) { return v < key(p); });
    // The range check above guarantees a point at or before the value, so stepping back is valid.
    const TickTimePoint& low = *(after - 1);
    if (key(low) == value || after == m_timeMap.end()) return other(low);
    const TickTimePoint& high = *after;
    const double fraction = (value - key(low)) / (key(high) - key(low));
    return other(low) + fraction * (other(high) - other(low));
}

double Midi_NEW_File::getSecondsAtTick(int tick)
{
    if (!m_timeMapValid) buildTimeMap();
    if (!m_timeMapValid || tick < 0) return -1.0;
    return interpolate((double)tick, true);
}

double Midi_NEW_File::getSecondsAtTick(int track, int index)
{
    if (track < 0 || track >= getTrackCount() || index < 0 || index >= getEventCount(track)) return -1.0;
    const bool wasDelta = isDeltaTicks();
    absoluteTicks();
    // Needs absolute mode, since a delta would be looked up as a position in the file.
    const int tick = getEvent(track, index).tick;
    if (wasDelta) deltaTicks();
    return getSecondsAtTick(tick);
}

double Midi_NEW_File::getTickAtSeconds(double seconds)
{
    if (!m_timeMapValid) buildTimeMap();
    if (!m_timeMapValid) return -1.0;
    return interpolate(seconds, false);
}

int Midi_NEW_File::getLengthInTicks()
{
    const bool wasDelta = isDeltaTicks();
    absoluteTicks();
    int length = 0;
    // Looks only at the last event of each track, so it relies on the tracks being in tick order.
    for (TrackEventList* t : m_tracks)
        if (t->size() > 0) length = std::max(length, t->last().tick);
    if (wasDelta) deltaTicks();
    return length;
}

double Midi_NEW_File::getLengthInQuarters()
{
    if (m_ticksPerQuarterNote <= 0) return -1.0;
    return (double)getLengthInTicks() / m_ticksPerQuarterNote;
}

double Midi_NEW_File::getLengthInSeconds()
{
    // Building the map also fills the seconds of the events, which are read below.
    if (!m_timeMapValid) buildTimeMap();
    if (!m_timeMapValid) return -1.0;
    double length = 0.0;
    for (TrackEventList* t : m_tracks)
        if (t->size() > 0) length = std::max(length, t->last().seconds);
    return length;
}
