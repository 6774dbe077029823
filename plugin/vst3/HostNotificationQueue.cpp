/*
 * Passes items through a ring of cells in which each cell's sequence number says whether it is
 * free or filled. A pusher claims a position by advancing tail, then its release store of the
 * sequence hands the item to pop.
 */
#include "plugin/vst3/HostNotificationQueue.h"

HostNotificationQueue::HostNotificationQueue()
{
    for (uint32_t i = 0; i < kCapacity; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool HostNotificationQueue::push(const Item& item)
{
    uint32_t position = tail.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = cells[position % kCapacity];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        // The signed difference survives counter wrap: zero is a free cell, negative one not yet
        // popped since the last lap, positive a position another pusher took.
        const auto difference = static_cast<int32_t>(sequence - position);
        if (difference == 0)
        {
            if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.item = item;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = tail.load(std::memory_order_relaxed);
        }
    }
}

bool HostNotificationQueue::pop(Item& item)
{
    const uint32_t position = head.load(std::memory_order_relaxed);
    Cell& cell = cells[position % kCapacity];
    const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<int32_t>(sequence - (position + 1)) < 0) return false;
    item = cell.item;
    // Readies the cell for the next lap: popping position 5 stores 1029, the value a push at 1029
    // expects.
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    head.store(position + 1, std::memory_order_relaxed);
    return true;
}
