/*
 * Owns the events of one track as raw pointers and keeps them ordered, numbered and paired. Events
 * enter as copies or by handing over a pointer, and are deleted on clearing or destruction unless
 * detach gives them up first. Pairing walks the list in its current order, so events should be
 * sorted before notes are linked.
 */
#include "content/midi/TrackEventList.h"

#include <algorithm>
#include <array>

TrackEventList::TrackEventList(int reserve)
{
    this->reserve(reserve);
}

TrackEventList::~TrackEventList()
{
    clear();
}

int TrackEventList::append(const TimedMidiEvent& event)
{
    m_events.push_back(new TimedMidiEvent(event));
    return (int)m_events.size() - 1;
}

int TrackEventList::push(TimedMidiEvent* event)
{
    m_events.push_back(event);
    return (int)m_events.size() - 1;
}

void TrackEventList::reserve(int count)
{
    if (count > 0 && (size_t)count > m_events.size()) m_events.reserve((size_t)count);
}

void TrackEventList::clear()
{
    for (TimedMidiEvent* e : m_events)
        delete e;
    m_events.clear();
}

void TrackEventList::detach()
{
    m_events.clear();
}

namespace
{
// Rank of an event among events of one tick: meta, other messages, note-offs, note-ons, end of track.
int rankAtTick(const TimedMidiEvent& e)
{
    if (e.isEndOfTrack()) return 4;
    if (e.getCommandByte() == 0xFF) return 0;
    if (e.isNoteOn()) return 3;
    if (e.isNoteOff()) return 2;
    return 1;
}
} // namespace

bool TrackEventList::comesBefore(const TimedMidiEvent& a, const TimedMidiEvent& b)
{
    if (a.tick != b.tick) return a.tick < b.tick;
    // Sequence numbers decide only if both events have one; otherwise the kind of event does.
    if (a.seq != 0 && b.seq != 0) return a.seq < b.seq;
    const int ra = rankAtTick(a);
    const int rb = rankAtTick(b);
    if (ra != rb) return ra < rb;
    if (a.isController() && b.isController())
    {
        if (a.getControllerNumber() != b.getControllerNumber())
            return a.getControllerNumber() < b.getControllerNumber();
        return a.getControllerValue() < b.getControllerValue();
    }
    // Neither goes first, so the stable sort keeps their present order.
    return false;
}

void TrackEventList::sort()
{
    // A merge sort never reads outside the list, even when mixed sequence numbers make the
    // order less than strict.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const TimedMidiEvent* a, const TimedMidiEvent* b) { return comesBefore(*a, *b); });
}

int TrackEventList::markSequence(int start)
{
    for (TimedMidiEvent* e : m_events)
        e->seq = start++;
    return start;
}

void TrackEventList::clearSequence()
{
    for (TimedMidiEvent* e : m_events)
        e->seq = 0;
}

void TrackEventList::removeEmpty()
{
    // A partition keeps the rejected pointers intact at the tail so they can be deleted;
    // std::remove_if would leave unspecified values there.
    auto kept = std::stable_partition(m_events.begin(), m_events.end(),
                                      [](const TimedMidiEvent* e) { return !e->isEmpty(); });
    for (auto it = kept; it != m_events.end(); ++it)
        delete *it;
    m_events.erase(kept, m_events.end());
}

namespace
{
// The controllers that act as on/off switches.
int switchIndex(int controller)
{
    // Packs the switches into 0 to 17: 64-69 become 0-5, 80-90 become 6-16, and 122 becomes 17.
    // kSwitchCount must match.
    if (controller >= 64 && controller <= 69) return controller - 64;
    if (controller >= 80 && controller <= 90) return 6 + controller - 80;
    if (controller == 122) return 17;
    return -1;
}
constexpr int kSwitchCount = 18;
} // namespace

int TrackEventList::linkNotePairs()
{
    // One stack of open notes per channel and key; channel 1, key 60 uses slot 1 * 128 + 60 = 188.
    std::vector<std::vector<TimedMidiEvent*>> pending(16 * 128);
    std::array<int8_t, 16 * kSwitchCount> switchState;
    std::array<TimedMidiEvent*, 16 * kSwitchCount> lastOn{};
    switchState.fill(-1);

    int pairs = 0;
    for (TimedMidiEvent* e : m_events)
    {
        // Drops links from an earlier run. New links join an earlier event to the current one, so
        // this step does not undo them.
        e->unlinkEvent();
        const int channel = e->getChannel();
        if (e->isNoteOn())
        {
            pending[(size_t)(channel * 128 + e->getKeyNumber())].push_back(e);
        }
        else if (e->isNoteOff())
        {
            auto& stack = pending[(size_t)(channel * 128 + e->getKeyNumber())];
            if (!stack.empty())
            {
                // The most recent open note-on is closed first, so overlapping notes on one key
                // nest.
                stack.back()->linkEvent(e);
                stack.pop_back();
                ++pairs;
            }
        }
        else if (e->isController())
        {
            const int index = switchIndex(e->getControllerNumber());
            if (index < 0) continue;
            const size_t slot = (size_t)(channel * kSwitchCount + index);
            const int on = e->getControllerValue() >= 64 ? 1 : 0;
            // Values from 64 up count as on. Only changes matter: repeated ons are ignored, as is
            // an off before any on, because the state starts at -1.
            if (switchState[slot] == 1 && on == 0)
            {
                if (lastOn[slot] != nullptr) lastOn[slot]->linkEvent(e);
                lastOn[slot] = e;
                switchState[slot] = 0;
            }
            else if (switchState[slot] != 1 && on == 1)
            {
                lastOn[slot] = e;
                switchState[slot] = 1;
            }
        }
    }
    return pairs;
}

void TrackEventList::clearLinks()
{
    for (TimedMidiEvent* e : m_events)
        e->unlinkEvent();
}
