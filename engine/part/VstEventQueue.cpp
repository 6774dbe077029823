/*
 * Carries events from any number of pushing threads to one consumer at a time, in two stages. A
 * push fills a cell of a ring, and drainInbox later moves filled cells, in order, into a plain
 * array whose live items run from first up to used. The consumer operations share that array and
 * the dequeue position, so they enter through tryEnter, drain, do their work and leave. Delays
 * count down only in popDue, so an event does not age while it sits in the ring.
 */
#include "engine/part/VstEventQueue.h"
#include "foundation/HotPath.h"

#include <cstring>

// Positions grow without wrapping and are masked to a cell index, which equals a modulo only for a
// power of two.
static_assert((VstEventQueue::kCapacity & (VstEventQueue::kCapacity - 1)) == 0,
              "capacity must be a power of two");

VstEventQueue::VstEventQueue() : cells(new Cell[kCapacity]), items(new VstQueueItem[kCapacity])
{
    // A sequence equal to a position means the cell is free for that position, so cell i starts at
    // i.
    for (size_t i = 0; i < static_cast<size_t>(kCapacity); ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
    std::memset(static_cast<void*>(items.get()), 0, sizeof(VstQueueItem) * kCapacity);
}

int VstEventQueue::push(const Vst2::VstEvent& event, int delay, void* originator)
{
    // Bounded multi-producer queue: a producer claims a cell by advancing the
    // enqueue position; the cell's sequence says when it may be written and read.
    size_t pos = enqueuePos.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = cells[pos & (kCapacity - 1)];
        const size_t seq = cell.sequence.load(std::memory_order_acquire);
        // Zero means free, negative means still occupied from the previous lap, positive means
        // another producer got there first. Position 1024 maps to cell 0, whose sequence stays 1
        // until its item is drained (1 - 1024 < 0, full) and then becomes 1024.
        const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
        if (diff == 0)
        {
            if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                std::memcpy(&cell.item.event, &event, sizeof(Vst2::VstEvent));
                cell.item.delay = delay;
                cell.item.originator = originator;
                // Published last, with release, so the consumer never copies a half-written item.
                cell.sequence.store(pos + 1, std::memory_order_release);
                return 1;
            }
        }
        else if (diff < 0)
            return 0;
        else
            pos = enqueuePos.load(std::memory_order_relaxed);
    }
}

NIMBRA_HOT_PATH bool VstEventQueue::tryEnter()
{
    bool expected = false;
    return busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void VstEventQueue::leave()
{
    busy.store(false, std::memory_order_release);
}

NIMBRA_HOT_PATH void VstEventQueue::drainInbox()
{
    // Makes room at the end by dropping the taken items at the front; a list that is truly full
    // leaves further events in the ring.
    if (used == kCapacity && first > 0) compact();
    while (used < kCapacity)
    {
        const size_t pos = dequeuePos.load(std::memory_order_relaxed);
        Cell& cell = cells[pos & (kCapacity - 1)];
        const size_t seq = cell.sequence.load(std::memory_order_acquire);
        // A cell claimed but not yet written also stops the drain here, which keeps the events in
        // order.
        if (static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1) < 0) return; // empty
        items[used++] = cell.item;
        dequeuePos.store(pos + 1, std::memory_order_relaxed);
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
    }
}

void VstEventQueue::compact()
{
    const int remaining = used - first;
    std::memmove(static_cast<void*>(items.get()), items.get() + first,
                 sizeof(VstQueueItem) * static_cast<size_t>(remaining));
    used = remaining;
    first = 0;
}

void VstEventQueue::removeAt(int i)
{
    if (i == first)
    {
        ++first;
        if (first >= used)
            first = used = 0;
        else if (first > 100 && used - first < first)
            compact();
        return;
    }
    std::memmove(static_cast<void*>(items.get() + i), items.get() + i + 1,
                 sizeof(VstQueueItem) * static_cast<size_t>(used - i - 1));
    --used;
}

NIMBRA_HOT_PATH int VstEventQueue::popDue(Vst2::VstEvent& out, int advance, int& lateness)
{
    if (!tryEnter()) return 0;
    drainInbox();
    // Every call with a positive advance ages the whole list, so further pops for the same stretch
    // of time must pass 0.
    if (advance > 0)
        for (int i = first; i < used; ++i)
            items[i].delay -= advance;
    int taken = 0;
    for (int i = first; i < used; ++i)
    {
        // List order decides, not the smallest delay. A delay of 64 after an advance of 100 is
        // -36, which gives a lateness of 36.
        if (items[i].delay <= 0)
        {
            takeAt(i, out, lateness);
            taken = 1;
            break;
        }
    }
    leave();
    return taken;
}

NIMBRA_COLD_PATH void VstEventQueue::takeAt(int i, Vst2::VstEvent& out, int& lateness)
{
    out = items[i].event;
    lateness = -items[i].delay;
    removeAt(i);
}

bool VstEventQueue::matches(const VstQueueItem& item, int data1, int tag, int status) const
{
    return item.event.type == Vst2::kVstMidiType && item.status() == status && item.tag() == tag &&
           (data1 < 0 || item.data1() == data1);
}

void VstEventQueue::removeMatching(int data1, int tag, int status)
{
    if (!tryEnter()) return;
    drainInbox();
    for (int i = used - 1; i >= first; --i)
        if (matches(items[i], data1, tag, status)) removeAt(i);
    leave();
}

void VstEventQueue::cancelMatching(int data1, int tag, int status)
{
    if (!tryEnter()) return;
    drainInbox();
    for (int i = first; i < used; ++i)
        if (matches(items[i], data1, tag, status)) items[i].delay = 0;
    leave();
}

void VstEventQueue::forEachMatching(int data1, int tag, int status, VstEventVisitor& visitor)
{
    if (!tryEnter()) return;
    drainInbox();
    // The visitor runs with the busy flag held, so a consumer operation it calls on this queue
    // does nothing.
    for (int i = first; i < used; ++i)
        if (matches(items[i], data1, tag, status)) visitor.visit(items[i].data1(), items[i].data2(), 0);
    leave();
}

int VstEventQueue::pendingCount() const
{
    const size_t inbox =
        enqueuePos.load(std::memory_order_relaxed) - dequeuePos.load(std::memory_order_relaxed);
    return static_cast<int>(inbox) + (used - first);
}
