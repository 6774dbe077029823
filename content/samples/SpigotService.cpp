/*
 * Runs one helper thread that does deferred work for spigots, which other threads flag without
 * taking a lock. notify pushes a spigot onto an atomic stack linked through serviceNext; the
 * thread drains that stack into active under the mutex, steps each entry and drops those whose
 * serviceStep returns false. forget takes the same mutex, so it cannot run during a step.
 */
#include "content/samples/SpigotService.h"

#include "content/samples/SampleFileSpigot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Set once the helper has ended at process exit; spigots closed later skip it. */
std::atomic<bool> serviceEnded{false};

struct Service
{
    /** Spigots flagged by notify, pushed lock-free. */
    std::atomic<SampleFileSpigot*> head{nullptr};
    /** Guards `active` and every step. */
    std::mutex mutex;
    std::vector<SampleFileSpigot*> active;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::once_flag started;

    // The join comes first, so the thread has ended before the members it uses are destroyed.
    ~Service()
    {
        stopping = true;
        if (thread.joinable()) thread.join();
        serviceEnded = true;
    }

    void drainLocked()
    {
        SampleFileSpigot* s = head.exchange(nullptr);
        while (s != nullptr)
        {
            // The link is read before serviceQueued is cleared, since a notify after that may
            // overwrite serviceNext.
            SampleFileSpigot* next = s->serviceNext.load();
            if (std::find(active.begin(), active.end(), s) == active.end()) active.push_back(s);
            // Cleared only once the node is off the stack, so a new notify pushes it again.
            s->serviceQueued.store(false);
            s = next;
        }
    }

    void run()
    {
        while (!stopping)
        {
            bool busy;
            {
                std::lock_guard<std::mutex> lock(mutex);
                drainLocked();
                for (size_t i = 0; i < active.size();)
                {
                    if (active[i]->serviceStep())
                        ++i;
                    else
                        active.erase(active.begin() + std::ptrdiff_t(i));
                }
                busy = !active.empty();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(busy ? 1 : 2));
        }
    }
};

Service& service()
{
    static Service instance;
    return instance;
}
} // namespace

void SpigotService::start()
{
    if (serviceEnded.load()) return;
    Service& s = service();
    std::call_once(s.started, [&s] { s.thread = std::thread([&s] { s.run(); }); });
}

void SpigotService::notify(SampleFileSpigot* spigot)
{
    // The exchange lets one caller push: a spigot already on the stack is not linked a second
    // time.
    if (spigot == nullptr || serviceEnded.load() || spigot->serviceQueued.exchange(true)) return;
    Service& s = service();
    SampleFileSpigot* top = s.head.load();
    do
        spigot->serviceNext.store(top);
    while (!s.head.compare_exchange_weak(top, spigot));
}

void SpigotService::forget(SampleFileSpigot* spigot)
{
    if (serviceEnded.load()) return;
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Draining first moves a spigot still on the stack into active, where the erase finds it.
    s.drainLocked();
    s.active.erase(std::remove(s.active.begin(), s.active.end(), spigot), s.active.end());
}
