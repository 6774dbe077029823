/*
 * Owns a list of tracks holding heap-allocated events, and reshapes them by moving event pointers
 * from one track list to another. Two flags describe the current layout: ticks are absolute or
 * deltas, and tracks are split or joined into list 0. Joining, splitting and merging switch to
 * absolute ticks, move the pointers, then go back to deltas if that was the mode before. The track
 * number stored in an event is what lets a joined list be split again. Adding an event appends it
 * at the end of a list and marks the time map stale, so sort in absolute mode before converting to
 * deltas.
 */
#include "content/midi/Midi_NEW_File.h"

#include "content/midi/MidiVarLength.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

Midi_NEW_File::Midi_NEW_File()
{
    m_tracks.push_back(new TrackEventList());
}

// Delegating first gives read() an object that already has its one track, and means the destructor
// still runs if read() throws. The result of read() is dropped here, so callers ask getStatus().
Midi_NEW_File::Midi_NEW_File(const std::string& path) : Midi_NEW_File()
{
    read(path);
}

Midi_NEW_File::Midi_NEW_File(std::istream& input) : Midi_NEW_File()
{
    read(input);
}

Midi_NEW_File::Midi_NEW_File(const Midi_NEW_File& other)
{
    copyFrom(other);
}

Midi_NEW_File& Midi_NEW_File::operator=(const Midi_NEW_File& other)
{
    // Self-assignment must stop here, because deleteTracks() would destroy the very events that
    // are about to be copied.
    if (this != &other)
    {
        deleteTracks();
        copyFrom(other);
    }
    return *this;
}

Midi_NEW_File::Midi_NEW_File(Midi_NEW_File&& other) noexcept
{
    m_tracks.push_back(new TrackEventList());
    *this = std::move(other);
}

Midi_NEW_File& Midi_NEW_File::operator=(Midi_NEW_File&& other) noexcept
{
    if (this == &other) return *this;
    // Emptying this object first means the swap hands the other an empty vector, which then gets
    // one fresh track so that its list 0 exists.
    deleteTracks();
    m_tracks.swap(other.m_tracks);
    other.m_tracks.push_back(new TrackEventList());
    m_ticksPerQuarterNote = other.m_ticksPerQuarterNote;
    m_initialTrackCount = other.m_initialTrackCount;
    m_joined = other.m_joined;
    m_tickMode = other.m_tickMode;
    m_filename = std::move(other.m_filename);
    m_timeMapValid = other.m_timeMapValid;
    m_timeMap = std::move(other.m_timeMap);
    m_status = other.m_status;
    m_linked = other.m_linked;
    other.m_joined = 0;
    other.m_tickMode = 1;
    other.m_timeMapValid = false;
    other.m_timeMap.clear();
    other.m_linked = false;
    return *this;
}

Midi_NEW_File::~Midi_NEW_File()
{
    deleteTracks();
}

// Leaves no track at all. Callers must put at least one back, since code for the joined state
// indexes m_tracks[0] without a check.
void Midi_NEW_File::deleteTracks()
{
    for (TrackEventList* t : m_tracks)
        delete t;
    m_tracks.clear();
}

// Expects m_tracks to be empty, because the copied tracks are appended to whatever is there.
void Midi_NEW_File::copyFrom(const Midi_NEW_File& other)
{
    for (const TrackEventList* source : other.m_tracks)
    {
        auto* copy = new TrackEventList(source->size());
        for (const TimedMidiEvent* e : source->events())
            copy->append(*e);
        m_tracks.push_back(copy);
    }
    m_ticksPerQuarterNote = other.m_ticksPerQuarterNote;
    m_initialTrackCount = other.m_initialTrackCount;
    m_joined = other.m_joined;
    m_tickMode = other.m_tickMode;
    m_filename = other.m_filename;
    m_timeMapValid = other.m_timeMapValid;
    m_timeMap = other.m_timeMap;
    m_status = other.m_status;
    // Links are rebuilt among the new events rather than taken over from the source, whose pairs
    // belong to its own events.
    m_linked = false;
    if (other.m_linked) pairNotes();
}

// Resolution, file name and status survive a clear; only tracks, time map and layout flags are
// reset.
void Midi_NEW_File::clear()
{
    deleteTracks();
    m_tracks.push_back(new TrackEventList());
    m_timeMap.clear();
    m_timeMapValid = false;
    m_joined = 0;
    m_tickMode = 1;
    m_linked = false;
}

int Midi_NEW_File::getSourceTrackCount() const
{
    if (!isJoined()) return getTrackCount();
    // Starting from 0 makes an empty joined list count as one track. Events numbered 0 and 3 give
    // 4, even though nothing uses 1 or 2.
    int largest = 0;
    for (const TimedMidiEvent* e : m_tracks[0]->events())
        largest = std::max(largest, e->track);
    return largest + 1;
}

int Midi_NEW_File::getEventTrack(int track, int index) const
{
    return isJoined() ? getEvent(track, index).track : track;
}

int Midi_NEW_File::getEventTrack(int index) const
{
    return isJoined() ? getEvent(0, index).track : 0;
}

//==============================================================================
void Midi_NEW_File::absoluteTicks()
{
    // Without this guard a second call would add up ticks that are already sums.
    if (isAbsoluteTicks()) return;
    for (TrackEventList* t : m_tracks)
    {
        // Restarts for each track, so deltas 10, 15, 0 become 10, 25, 25. The 64-bit sum lets a
        // long track stop at INT32_MAX instead of overflowing.
        long long sum = 0;
        for (TimedMidiEvent* e : t->events())
        {
            sum += e->tick;
            e->tick = (int)std::min<long long>(sum, INT32_MAX);
        }
    }
    m_tickMode = 1;
}

void Midi_NEW_File::deltaTicks()
{
    if (isDeltaTicks()) return;
    for (TrackEventList* t : m_tracks)
    {
        // The first event keeps its tick, which is already its distance from zero: 10, 25, 25
        // becomes 10, 15, 0. The absolute value is saved before e->tick is overwritten, because
        // the next event needs it.
        int previous = 0;
        bool first = true;
        for (TimedMidiEvent* e : t->events())
        {
            const int absolute = e->tick;
            if (!first)
            {
                const long long delta = (long long)absolute - previous;
                if (delta < 0)
                {
                    std::cerr << "Error: negative delta tick value: " << delta << std::endl
                              << "Timestamps must be sorted first"
                              << " (use Midi_NEW_File::sortTracks() before writing)." << std::endl;
                }
                e->tick = (int)std::max<long long>(std::min<long long>(delta, INT32_MAX), INT32_MIN);
            }
            previous = absolute;
            first = false;
        }
    }
    m_tickMode = 0;
}

//==============================================================================
int Midi_NEW_File::addTrack()
{
    m_tracks.push_back(new TrackEventList(10000));
    return getTrackCount() - 1;
}

int Midi_NEW_File::addTracks(int count)
{
    for (int i = 0; i < count; ++i)
        addTrack();
    // With a count of zero or less nothing is added, and this is the index of the track that was
    // already last.
    return getTrackCount() - 1;
}

void Midi_NEW_File::deleteTrack(int track)
{
    // The only track is never deleted, which keeps m_tracks[0] usable.
    if (track < 0 || track >= getTrackCount() || getTrackCount() <= 1) return;
    delete m_tracks[(size_t)track];
    m_tracks.erase(m_tracks.begin() + track);
}

void Midi_NEW_File::mergeTracks(int first, int second)
{
    // Equal indexes are refused because the steps below would push every event of that track
    // twice.
    if (first < 0 || second < 0 || first >= getTrackCount() || second >= getTrackCount() || first == second)
        return;
    const bool wasDelta = isDeltaTicks();
    // Ticks of two tracks can only be compared when both count from zero, so deltas are summed
    // first and worked out again at the end.
    absoluteTicks();

    auto* merged =
        new TrackEventList(m_tracks[(size_t)first]->size() + m_tracks[(size_t)second]->size() + 32);
    for (TimedMidiEvent* e : m_tracks[(size_t)first]->events())
        merged->push(e);
    for (TimedMidiEvent* e : m_tracks[(size_t)second]->events())
    {
        e->track = first;
        merged->push(e);
    }
    merged->sort();
    // The merged list now holds these events. Detaching makes the old lists let go of them, as
    // deleting a list deletes the events it still has.
    m_tracks[(size_t)first]->detach();
    m_tracks[(size_t)second]->detach();
    delete m_tracks[(size_t)first];
    delete m_tracks[(size_t)second];
    m_tracks[(size_t)first] = merged;
    m_tracks.erase(m_tracks.begin() + second);
    // Tracks behind the removed one move down by one, and their events must follow: merging 0 and
    // 1 of four tracks turns old 2 and 3 into 1 and 2. When second is below first, the merged
    // track moves too and is renumbered here as well.
    for (int t = second; t < getTrackCount(); ++t)
        for (TimedMidiEvent* e : m_tracks[(size_t)t]->events())
            e->track = t;

    if (wasDelta) deltaTicks();
}

void Midi_NEW_File::reserveEvents(int track, int count)
{
    if (track >= 0 && track < getTrackCount()) m_tracks[(size_t)track]->reserve(count);
}

void Midi_NEW_File::joinTracks()
{
    if (isJoined()) return;
    // A single track needs no moving or sorting, so only the flag changes.
    if (getTrackCount() > 1)
    {
        const bool wasDelta = isDeltaTicks();
        absoluteTicks();
        size_t total = 0;
        for (const TrackEventList* t : m_tracks)
            total += (size_t)t->size();
        auto* joined = new TrackEventList((int)(total + 32 + total / 10));
        // The events keep their own track numbers, which splitTracks() later reads to send them
        // back.
        for (TrackEventList* t : m_tracks)
        {
            for (TimedMidiEvent* e : t->events())
                joined->push(e);
            t->detach();
        }
        deleteTracks();
        m_tracks.push_back(joined);
        joined->sort();
        // Deltas now run between neighbours in the joined list: events at 0 and 100 in one track
        // and 50 in another give 0, 50, 50.
        if (wasDelta) deltaTicks();
    }
    m_joined = 1;
}

void Midi_NEW_File::splitTracks()
{
    if (isSplit()) return;
    const bool wasDelta = isDeltaTicks();
    absoluteTicks();

    // The highest track number decides how many lists are made, so unused numbers in between
    // become empty tracks. A negative number falls into list 0.
    int largest = 0;
    for (const TimedMidiEvent* e : m_tracks[0]->events())
        largest = std::max(largest, e->track);
    std::vector<TrackEventList*> split;
    for (int t = 0; t <= largest; ++t)
        split.push_back(new TrackEventList());
    for (TimedMidiEvent* e : m_tracks[0]->events())
        split[(size_t)std::max(0, e->track)]->push(e);
    m_tracks[0]->detach();
    deleteTracks();
    m_tracks = std::move(split);

    if (wasDelta) deltaTicks();
    m_joined = 0;
}

void Midi_NEW_File::splitByChannel()
{
    // Joining first puts all events in list 0, so the single pass below reaches every one of them.
    joinTracks();
    const bool wasDelta = isDeltaTicks();
    absoluteTicks();

    // Command bytes from 0xF0 up carry no channel, and an empty event has no command byte to read,
    // so both are left out. With no channel message at all this stays -1.
    int largest = -1;
    for (const TimedMidiEvent* e : m_tracks[0]->events())
        if (!e->isEmpty() && e->getCommandByte() < 0xF0) largest = std::max(largest, e->getChannel());
    std::vector<TrackEventList*> split;
    // One list for everything else plus one for each channel up to the largest: -1 gives one list,
    // and channel 9 gives eleven, with its messages in list 10.
    for (int t = 0; t < largest + 2; ++t)
        split.push_back(new TrackEventList());
    for (TimedMidiEvent* e : m_tracks[0]->events())
    {
        const bool channelMessage = !e->isEmpty() && e->getCommandByte() < 0xF0;
        split[channelMessage ? (size_t)e->getChannel() + 1 : 0]->push(e);
    }
    m_tracks[0]->detach();
    deleteTracks();
    m_tracks = std::move(split);

    if (wasDelta) deltaTicks();
    m_joined = 0;
}

void Midi_NEW_File::sortTrack(int track)
{
    if (track < 0 || track >= getTrackCount())
    {
        std::cerr << "Warning: track " << track << " does not exist." << std::endl;
        return;
    }
    // Deltas depend on the order of the events, so sorting them would lose their times. The track
    // is left as it was, with only a warning.
    if (isDeltaTicks())
    {
        std::cerr << "Warning: Sorting only allowed in absolute tick mode." << std::endl;
        return;
    }
    m_tracks[(size_t)track]->sort();
}

void Midi_NEW_File::sortTracks()
{
    if (isDeltaTicks())
    {
        std::cerr << "Warning: Sorting only allowed in absolute tick mode." << std::endl;
        return;
    }
    for (TrackEventList* t : m_tracks)
        t->sort();
}

void Midi_NEW_File::numberEvents()
{
    int next = 1;
    // Each track hands its next free number to the following one, so after a first track of three
    // events the second starts at 4.
    for (TrackEventList* t : m_tracks)
        next = t->markSequence(next);
}

int Midi_NEW_File::numberEvents(int track, int start)
{
    if (track < 0 || track >= getTrackCount())
    {
        std::cerr << "Warning: track " << track << " does not exist." << std::endl;
        return start;
    }
    return m_tracks[(size_t)track]->markSequence(start);
}

void Midi_NEW_File::clearEventNumbers()
{
    for (TrackEventList* t : m_tracks)
        t->clearSequence();
}

void Midi_NEW_File::clearEventNumbers(int track)
{
    if (track < 0 || track >= getTrackCount())
    {
        std::cerr << "Warning: track " << track << " does not exist." << std::endl;
        return;
    }
    m_tracks[(size_t)track]->clearSequence();
}

void Midi_NEW_File::removeEmptyEvents()
{
    for (TrackEventList* t : m_tracks)
        t->removeEmpty();
}

//==============================================================================
TimedMidiEvent* Midi_NEW_File::appendEvent(int track, int tick, const MidiByteMessage& message)
{
    // In the joined state only list 0 exists, so any other track number gives null here.
    if (track < 0 || track >= getTrackCount()) return nullptr;
    auto* e = new TimedMidiEvent(message);
    // The tick is stored unconverted and must therefore suit the current tick mode. Nothing is
    // sorted either.
    e->tick = tick;
    e->track = track;
    m_tracks[(size_t)track]->push(e);
    // The new event may be a tempo change, which shifts the seconds of everything after it.
    m_timeMapValid = false;
    return e;
}

// Like the other adders built on addMade(), this fills a blank message first and then passes it to
// appendEvent(), which drops it and returns null if the track does not exist.
TimedMidiEvent* Midi_NEW_File::addNoteOn(int track, int tick, int channel, int key, int velocity)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makeNoteOn(channel, key, velocity); });
}

TimedMidiEvent* Midi_NEW_File::addNoteOff(int track, int tick, int channel, int key)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makeNoteOff(channel, key); });
}

TimedMidiEvent* Midi_NEW_File::addNoteOff(int track, int tick, int channel, int key, int velocity)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makeNoteOff(channel, key, velocity); });
}

TimedMidiEvent* Midi_NEW_File::addController(int track, int tick, int channel, int controller, int value)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makeController(channel, controller, value); });
}

TimedMidiEvent* Midi_NEW_File::addPatchChange(int track, int tick, int channel, int program)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makePatchChange(channel, program); });
}

TimedMidiEvent* Midi_NEW_File::addPitchBend(int track, int tick, int channel, double amount)
{
    // Keeps the status byte within 0xE0 to 0xEF; a larger channel would turn it into another
    // command.
    channel = std::clamp(channel, 0, 15);
    // Maps -1.0 to 0, 0.0 to 8192 and 1.0 to 16384, with 0.5 added so that the cast rounds. The
    // upper end is then cut to 16383, the largest 14-bit value.
    double scaled = (amount + 1.0) * 8192.0 + 0.5;
    if (!(scaled >= 0.0)) // also catches a value that is not a number
        scaled = 0.0;
    const int value = (int)std::min(scaled, 16383.0);
    // The low seven bits go first: the centre 8192 is sent as 0 and 64.
    return appendEvent(track, tick, MidiByteMessage(0xE0 + channel, value & 0x7F, (value >> 7) & 0x7F));
}

// Sustain is controller 64; the on and off forms pass the two ends of its range, 127 and 0.
TimedMidiEvent* Midi_NEW_File::addSustain(int track, int tick, int channel, int value)
{
    return addController(track, tick, channel, 64, value);
}

TimedMidiEvent* Midi_NEW_File::addSustainOn(int track, int tick, int channel)
{
    return addSustain(track, tick, channel, 127);
}

TimedMidiEvent* Midi_NEW_File::addSustainOff(int track, int tick, int channel)
{
    return addSustain(track, tick, channel, 0);
}

TimedMidiEvent* Midi_NEW_File::addTempo(int track, int tick, double beatsPerMinute)
{
    return addMade(track, tick, [&](MidiByteMessage& m) { m.makeTempo(beatsPerMinute); });
}

TimedMidiEvent* Midi_NEW_File::addTimeSignature(int track, int tick, int numerator, int denominator,
                                                int clocksPerClick, int thirtySecondsPerQuarter)
{
    return addMade(track, tick,
                   [&](MidiByteMessage& m)
                   { m.makeTimeSignature(numerator, denominator, clocksPerClick, thirtySecondsPerQuarter); });
}

TimedMidiEvent* Midi_NEW_File::addMetaEvent(int track, int tick, int type, const std::string& data)
{
    return addMetaEvent(track, tick, type, std::vector<uint8_t>(data.begin(), data.end()));
}

TimedMidiEvent* Midi_NEW_File::addMetaEvent(int track, int tick, int type, const std::vector<uint8_t>& data)
{
    // The event is built as 0xFF, type, length, data. The mask keeps the type below 0x80, and a
    // text of 200 bytes gets the length bytes 0x81 0x48.
    std::vector<uint8_t> bytes{0xFF, (uint8_t)(type & 0x7F)};
    if (data.size() > MidiVarLength::kMaxValue)
    {
        std::cerr << "Error: Meta-message size too large to handle" << std::endl;
        bytes.push_back(0);
    }
    else
    {
        MidiVarLength::append(bytes, (uint32_t)data.size());
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return appendEvent(track, tick, MidiByteMessage(bytes));
}

TimedMidiEvent* Midi_NEW_File::addEvent(int track, int tick, const std::vector<uint8_t>& bytes)
{
    return appendEvent(track, tick, MidiByteMessage(bytes));
}

TimedMidiEvent* Midi_NEW_File::addEvent(const TimedMidiEvent& event)
{
    // When joined, the copy goes to list 0 but keeps its own track number, which is not checked
    // against the track count.
    const int list = isJoined() ? 0 : event.track;
    if (list < 0 || list >= getTrackCount()) return nullptr;
    auto* e = new TimedMidiEvent(event);
    m_tracks[(size_t)list]->push(e);
    m_timeMapValid = false;
    return e;
}

TimedMidiEvent* Midi_NEW_File::addEvent(int track, const TimedMidiEvent& event)
{
    const int list = isJoined() ? 0 : track;
    if (list < 0 || list >= getTrackCount()) return nullptr;
    auto* e = new TimedMidiEvent(event);
    // Set even when the event lands in list 0: adding to track 5 while joined makes a later
    // splitTracks() create at least six tracks and put the event in the sixth.
    e->track = track;
    m_tracks[(size_t)list]->push(e);
    m_timeMapValid = false;
    return e;
}
