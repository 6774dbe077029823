/*
 * Rebuilds a browser's library index on a pool worker and reports the end to the thread that
 * asked. start claims a process-wide flag, marks the shared state and queues a job; run does the
 * rebuild, releases the flag and marks the state finished; takeFinished collects that once. Both
 * sides share one State, whose flags change only under its lock, and the destructor blocks on its
 * condition variable until the worker has let go.
 */
#include "gui/browser/BrowserIndexRefresh.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ThreadPool.h"

#include <atomic>

namespace
{
/** One refresh at a time in the process. */
std::atomic<bool> refreshRunning{false};
} // namespace

struct BrowserIndexRefresh::State
{
    SimpleProjectObjectIndex* index = nullptr;
    mutable std::mutex lock;
    std::condition_variable ended;
    // Stays true from a successful start until takeFinished collects the end, so it outlasts
    // running, which drops as soon as the worker is done.
    bool pending = false;
    bool running = false;
    bool finished = false;
};

namespace
{
/** What one queued job carries: the browser's state (kept alive by it) and the library. */
struct RefreshJob
{
    std::shared_ptr<void> hold;
    std::string library;
};
} // namespace

BrowserIndexRefresh::BrowserIndexRefresh(SimpleProjectObjectIndex* index) : state(std::make_shared<State>())
{
    state->index = index;
}

BrowserIndexRefresh::~BrowserIndexRefresh()
{
    std::unique_lock<std::mutex> guard(state->lock);
    state->ended.wait(guard, [this] { return !state->running; });
}

bool BrowserIndexRefresh::isAnyRunning()
{
    return refreshRunning.load();
}

bool BrowserIndexRefresh::start(const std::string& library)
{
    bool expected = false;
    if (!refreshRunning.compare_exchange_strong(expected, true)) return false;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->pending = state->running = true;
        // An end not yet collected is dropped here, so two rebuilds in a row may be reported by a
        // single takeFinished.
        state->finished = false;
    }
    auto* job = new RefreshJob{state, library};
    if (ThreadPool::addJob(job, &BrowserIndexRefresh::run, 2, 0, false, true, 0) == 0)
    {
        // A refused job never reaches run, which otherwise frees it, so it is freed here and the
        // claim on the process is undone.
        delete job;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            refreshRunning.store(false);
            state->pending = state->running = false;
        }
        state->ended.notify_all();
        return false;
    }
    return true;
}

void BrowserIndexRefresh::run(void* argument)
{
    std::unique_ptr<RefreshJob> job(static_cast<RefreshJob*>(argument));
    // This local reference keeps the lock and the condition variable alive through the final
    // notify_all, by which time the destructor may already have returned.
    auto state = std::static_pointer_cast<State>(job->hold);
    if (SimpleProjectObjectIndex* index = state->index)
    {
        if (!job->library.empty())
        {
            index->rebuildLibraryIndex(job->library.c_str());
        }
        else
        {
            index->buildDiskIndexesFromLibraryData();
            index->getAllIndexesIntoMemory(-1);
        }
    }
    {
        // The process-wide flag goes first: whoever waits for this refresh to end finds it free.
        std::lock_guard<std::mutex> guard(state->lock);
        refreshRunning.store(false);
        state->running = false;
        state->finished = true;
    }
    state->ended.notify_all();
}

bool BrowserIndexRefresh::isPending() const
{
    std::lock_guard<std::mutex> guard(state->lock);
    return state->pending;
}

bool BrowserIndexRefresh::takeFinished()
{
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->finished) return false;
    state->finished = state->pending = false;
    return true;
}
