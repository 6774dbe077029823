/*
 * Keeps one worker thread asleep until submit leaves an input in pending, then runs that input
 * through BrowserQuery::run with the lock released. The answer goes into ready, where takeResult
 * collects it and waitForResult can wait for it. One mutex guards pending, ready and the entries,
 * and the generation decides whether an answer still counts.
 */
#include "gui/browser/BrowserQueryRunner.h"

#include "gui/browser/BrowserEntrySet.h"

#include <chrono>

BrowserQueryRunner::BrowserQueryRunner(SimpleProjectObjectIndex* indexIn) : index(indexIn)
{
    // Started in the body, when the members the loop uses are already constructed.
    worker = std::thread([this] { workerLoop(); });
}

BrowserQueryRunner::BrowserQueryRunner(std::shared_ptr<const BrowserEntrySet> entriesIn)
    : entries(std::move(entriesIn)), entriesValid(true)
{
    worker = std::thread([this] { workerLoop(); });
}

BrowserQueryRunner::~BrowserQueryRunner()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

uint64_t BrowserQueryRunner::submit(BrowserQueryInput input)
{
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        mine = generation.fetch_add(1) + 1;
        pending = std::move(input);
        pendingGeneration = mine;
        ready.reset(); // an older answer not yet taken is stale now
    }
    wake.notify_all();
    return mine;
}

void BrowserQueryRunner::invalidateEntries()
{
    std::lock_guard<std::mutex> guard(lock);
    // A runner over a fixed set has no index to load from, so its entries stay valid.
    if (index != nullptr) entriesValid = false;
}

bool BrowserQueryRunner::takeResult(BrowserQueryResult& out)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!ready || ready->generation != generation.load()) return false;
    out = std::move(*ready);
    ready.reset();
    return true;
}

bool BrowserQueryRunner::waitForResult(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock);
    return answered.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [this] { return ready && ready->generation == generation.load(); });
}

void BrowserQueryRunner::setAfterRunHook(std::function<void(uint64_t)> hook)
{
    std::lock_guard<std::mutex> guard(lock);
    afterRunHook = std::move(hook);
}

void BrowserQueryRunner::workerLoop()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        wake.wait(guard, [this] { return stopping || pending.has_value(); });
        // Tested before pending is used, so a query still waiting at destruction is not run.
        if (stopping) return;
        BrowserQueryInput input = std::move(*pending);
        pending.reset();
        const uint64_t mine = pendingGeneration;
        std::shared_ptr<const BrowserEntrySet> set = entries;
        const bool reload = !entriesValid;
        // Set before unlocking, so that an invalidateEntries during the load shows as false
        // afterwards; the loaded set is then not kept and the next query reloads.
        entriesValid = true;
        auto hook = afterRunHook;
        guard.unlock();

        if (reload)
        {
            auto fresh = std::make_shared<BrowserEntrySet>();
            fresh->load(*index);
            set = fresh;
        }
        BrowserQueryResult result = BrowserQuery::run(set, std::move(input));
        result.generation = mine;
        if (hook) hook(mine);

        guard.lock();
        if (reload && entriesValid) entries = set;
        // If query 4 runs while a submit makes the generation 5, answer 4 is dropped and the loop
        // finds 5 pending.
        if (mine == generation.load())
        {
            ready = std::move(result);
            answered.notify_all();
        }
        else
        {
            dropped.fetch_add(1);
        }
    }
}
