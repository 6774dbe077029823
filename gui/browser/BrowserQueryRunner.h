#pragma once

#include "gui/browser/BrowserQuery.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SimpleProjectObjectIndex;

/**
    Runs a browser's queries on a worker thread of its own. Every submit gets the
    next generation; the worker runs the newest waiting query (older waiting ones
    are skipped), and an answer is kept only while its generation is still the
    newest: a slow old query that ends after a newer one was submitted is dropped.
    The editor thread collects the answer from its idle (takeResult). The entries
    of the index are read on the worker at the first query and after invalidate.
*/
class BrowserQueryRunner
{
public:
    /** Reads the entries of index (not owned; it must outlive the runner). */
    explicit BrowserQueryRunner(SimpleProjectObjectIndex* index);
    /** Runs over a fixed set of entries (no index). */
    explicit BrowserQueryRunner(std::shared_ptr<const BrowserEntrySet> entries);
    /** Stops the worker after its current query. */
    ~BrowserQueryRunner();

    BrowserQueryRunner(const BrowserQueryRunner&) = delete;
    BrowserQueryRunner& operator=(const BrowserQueryRunner&) = delete;

    /** Queues the query; its generation. Editor thread. */
    uint64_t submit(BrowserQueryInput input);
    /** The index data changed: the next query reads the entries again. */
    void invalidateEntries();
    /** Moves the answer of the newest query into out when it is ready; false otherwise. Editor thread. */
    bool takeResult(BrowserQueryResult& out);
    /** Waits up to timeoutMs for the newest query's answer (tests, benchmarks, a load that needs the rows). */
    bool waitForResult(int timeoutMs);
    /** The generation of the newest submitted query. */
    uint64_t latestGeneration() const { return generation.load(); }
    /** Answers dropped because a newer query had been submitted while they ran. */
    int droppedCount() const { return dropped.load(); }

    /** Called on the worker after a query ran and before its answer is kept or dropped (tests). */
    void setAfterRunHook(std::function<void(uint64_t generation)> hook);

private:
    void workerLoop();

    SimpleProjectObjectIndex* index = nullptr;
    std::shared_ptr<const BrowserEntrySet> entries;
    bool entriesValid = false;

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable answered;
    std::optional<BrowserQueryInput> pending;
    uint64_t pendingGeneration = 0;
    std::optional<BrowserQueryResult> ready;
    bool stopping = false;
    std::function<void(uint64_t)> afterRunHook;
    std::atomic<uint64_t> generation{0};
    std::atomic<int> dropped{0};
    std::thread worker;
};
