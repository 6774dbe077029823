#pragma once

#include <array>
#include <atomic>
#include <mutex>

/**
    Hands a snapshot of type T from the audio thread to readers without a lock on the audio side:
    three fixed buffers, the writer fills its own and swaps it with the middle one in one atomic
    exchange; a reader swaps the middle one with its own when it is fresh. Readers ask for a fresh
    snapshot; the writer fills one only when asked, so nothing runs while nobody looks. Nothing
    allocates after construction.
*/
template <typename T>
class SnapshotExchange
{
public:
    /** The writer's buffer to fill (audio thread). */
    T& beginWrite() { return buffers[size_t(back)]; }
    /** Publishes the buffer filled since beginWrite (audio thread). */
    void publish() { back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & 3; }
    /** True once after a reader asked for a fresh snapshot (audio thread). */
    bool takeRequest() { return requested.exchange(false, std::memory_order_acq_rel); }

    /**
        Copies the latest published snapshot into out and asks the writer for the next one (any
        thread but the writer's; readers are serialised among themselves). Returns false, with an
        empty out, before anything was published.
    */
    bool read(T& out)
    {
        const std::lock_guard<std::mutex> lock(readers);
        if ((middle.load(std::memory_order_acquire) & kFresh) != 0)
        {
            front = middle.exchange(front, std::memory_order_acq_rel) & 3;
            published = true;
        }
        requested.store(true, std::memory_order_release);
        if (!published)
        {
            out = T{};
            return false;
        }
        out = buffers[size_t(front)];
        return true;
    }

private:
    static constexpr int kFresh = 4;
    std::array<T, 3> buffers{};
    int back = 0;
    int front = 1;
    std::atomic<int> middle{2};
    std::atomic<bool> requested{false};
    bool published = false;
    std::mutex readers;
};
