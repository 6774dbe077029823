#pragma once

#include <atomic>
#include <cstdint>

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
            uint64_t word = s.word.load();
            if (stateOf(word) != kReady || !s.word.compare_exchange_strong(word, withState(word, kTaken))) continue;
            const int id = idOf(word);
            char name[kNameBytes];
            for (int i = 0; i < kNameBytes; ++i)
                name[i] = s.name[i].load(std::memory_order_relaxed);
            name[kNameBytes - 1] = 0;
            bool decided = false, current = false;
            auto stillWanted = [&]
            {
                if (!decided)
                {
                    // Only this taker moves the slot on from taken or stale: the exchange frees it either way.
                    current = stateOf(s.word.exchange(withState(word, kFree))) == kTaken;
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
    enum State : uint32_t
    {
        kFree,
        kWriting,
        kReady,
        kTaken,
        kStale
    };
    // A slot's parameter id and state share one word, so that a cancel changes the state of the choice whose
    // id it read and never that of a later choice which reused the slot meanwhile.
    static constexpr uint64_t pack(int id, State state)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | state;
    }
    static constexpr int idOf(uint64_t word) { return static_cast<int>(static_cast<uint32_t>(word >> 32)); }
    static constexpr State stateOf(uint64_t word) { return static_cast<State>(word & 0xffffffffu); }
    static constexpr uint64_t withState(uint64_t word, State state) { return pack(idOf(word), state); }

    struct Slot
    {
        std::atomic<uint64_t> word{pack(-1, kFree)};
        std::atomic<char> name[kNameBytes]{};
    };
    Slot slots[kSlots];
    std::atomic<int> busy{0};
};
