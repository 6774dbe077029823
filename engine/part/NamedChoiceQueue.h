#pragma once

#include <atomic>

/**
    Choices by entry name that the audio thread leaves for a worker: a name may
    have to be looked up in files or in lists the worker changes, so the audio
    thread only copies it into a fixed slot here. The worker takes each waiting
    choice and makes it, unless a later choice of the same parameter replaced it.
    No allocation and no lock anywhere; one thread posts (the audio thread), one
    takes (the worker), any thread may cancel.
*/
class NamedChoiceQueue
{
public:
    /** Bytes of a name, the NUL included. */
    static constexpr int kNameBytes = 64;
    /** Choices that can wait at once. */
    static constexpr int kSlots = 16;

    /** Leaves a choice of id by name, replacing one still waiting; false when the name is too long or all slots wait. */
    bool post(int id, const char* name);
    /** A later choice of id by value: a waiting choice of id is dropped, one being made is not applied. */
    void cancel(int id);
    /** Whether a choice waits or is being made (a quick test before cancel). */
    bool isBusy() const { return busy.load(std::memory_order_acquire) > 0; }

    /**
        Takes each waiting choice and calls make(id, name, stillWanted): make resolves the name (it may read
        files) and calls stillWanted() right before it applies the choice; false there means a later choice of
        the parameter came meanwhile and this one must be dropped.
    */
    template <class Make>
    void takeAll(Make&& make)
    {
        for (Slot& s : slots)
        {
            int expected = kReady;
            if (!s.state.compare_exchange_strong(expected, kTaken)) continue;
            const int id = s.id.load();
            char name[kNameBytes];
            for (int i = 0; i < kNameBytes; ++i)
                name[i] = s.name[i].load(std::memory_order_relaxed);
            name[kNameBytes - 1] = 0;
            bool decided = false, current = false;
            auto stillWanted = [&]
            {
                if (!decided)
                {
                    int taken = kTaken;
                    current = s.state.compare_exchange_strong(taken, kFree);
                    if (!current) s.state.store(kFree);
                    busy.fetch_sub(1);
                    decided = true;
                }
                return current;
            };
            make(id, static_cast<const char*>(name), stillWanted);
            stillWanted();
        }
    }

private:
    enum State
    {
        kFree,
        kWriting,
        kReady,
        kTaken,
        kStale
    };
    struct Slot
    {
        std::atomic<int> state{kFree};
        std::atomic<int> id{-1};
        std::atomic<char> name[kNameBytes]{};
    };
    Slot slots[kSlots];
    std::atomic<int> busy{0};
};
