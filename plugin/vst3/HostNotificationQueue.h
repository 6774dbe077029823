#pragma once

#include <atomic>
#include <cstdint>

/**
    A bounded queue of notifications for the host (parameter edits and restart
    requests) that any thread may push without blocking or allocating, and that
    one thread (the host's UI thread) drains. A full queue drops the push and
    answers false.
*/
class HostNotificationQueue
{
public:
    enum Kind : int32_t
    {
        kBeginEdit = 0,
        kPerformEdit = 1,
        kEndEdit = 2,
        kRestart = 3
    };

    struct Item
    {
        int32_t kind = 0;
        /** The parameter id, or the restart flags. */
        int32_t id = 0;
        double value = 0.0;
    };

    static constexpr uint32_t kCapacity = 1024;

    HostNotificationQueue();

    /** Adds an item; false when the queue is full. Safe from any thread. */
    bool push(const Item& item);
    /** Takes the oldest item; false when empty. One consumer thread only. */
    bool pop(Item& item);

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence{0};
        Item item;
    };

    Cell cells[kCapacity];
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};
};
