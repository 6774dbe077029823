#pragma once

#include <atomic>

/**
    Two copies of a table for lock-free readers: one writer (its callers
    serialise) fills the copy that no reader uses and then publishes it.
    Readers never wait; a writer waits only for readers of the copy it wants,
    which started before the previous publish.
*/
template <typename Table>
class LearnSnapshot
{
public:
    /** Holds the current copy for one reader while it lives. */
    class Reader
    {
    public:
        explicit Reader(LearnSnapshot& owner) : snapshot(owner)
        {
            for (;;)
            {
                index = snapshot.active.load();
                snapshot.readers[index].fetch_add(1);
                if (snapshot.active.load() == index) break;
                snapshot.readers[index].fetch_sub(1);
            }
        }
        ~Reader() { snapshot.readers[index].fetch_sub(1); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        const Table& operator*() const { return snapshot.tables[index]; }
        const Table* operator->() const { return &snapshot.tables[index]; }

    private:
        LearnSnapshot& snapshot;
        int index = 0;
    };

    /**
        The copy that no reader uses, or null when readers still hold it after
        spins tries (a writer on the audio thread gives up rather than wait).
    */
    Table* beginWrite(int spins)
    {
        const int target = 1 - active.load();
        for (int i = 0; readers[target].load() != 0; ++i)
            if (spins >= 0 && i >= spins) return nullptr;
        return &tables[target];
    }
    /** Makes the copy filled after beginWrite current. */
    void publish() { active.store(1 - active.load()); }

private:
    Table tables[2];
    std::atomic<int> active{0};
    std::atomic<int> readers[2] = {0, 0};
};
