#include "engine/part/SingleDataBackgroundLoadManager.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"

#include <chrono>
#include <cstring>
#include <thread>

bool SoundsourceEntry::getAttribute(const char* key, XjString& out) const
{
    // The text is a run of "name=value;" pairs.
    const char* p = attributes.getText();
    const size_t keyLength = std::strlen(key);
    while (p != nullptr && *p != '\0')
    {
        const char* end = std::strchr(p, ';');
        const char* equals = std::strchr(p, '=');
        if (end == nullptr) end = p + std::strlen(p);
        if (equals != nullptr && equals < end && static_cast<size_t>(equals - p) == keyLength &&
            std::strncmp(p, key, keyLength) == 0)
        {
            out = "";
            out.appendN(equals + 1, static_cast<int>(end - equals - 1));
            return true;
        }
        p = *end == ';' ? end + 1 : end;
    }
    return false;
}

//==============================================================================
SingleDataBackgroundLoadManager::~SingleDataBackgroundLoadManager()
{
    logMessage("SingleDataBackgroundLoadManager::~SingleDBLM - dtor: cancelling pending load jobs");
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        closing = true;
    }
    ThreadPool::removeJobs(nullptr, nullptr, ownerKey());
    logMessage(
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: after pending; starting in-progress cancel");
    // A running worker still uses the queue and its mutex: the queue is freed only
    // after every worker has left (a late report after a second, then keep waiting).
    for (int tries = 0; tries < 1000; ++tries)
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (running == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (tries == 999)
            logMessage(
                "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: Failed to cancel in-progress job");
    }
    ThreadPool::waitUntilAllThreadsIdle(ownerKey());
    for (int i = 0; i < queue.count; ++i)
        delete static_cast<SoundsourceLoadJob*>(queue.get(i));
    queue.removeAll();
}

uint64_t SingleDataBackgroundLoadManager::ownerKey() const
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
}

int SingleDataBackgroundLoadManager::addJob(BackgroundLoadCallbackHandler* handler, int partIndex, int layer,
                                            const SoundsourceEntry& entry, int, int slot,
                                            const ThinningRule& rule)
{
    if (!entry.isNamed() || handler == nullptr) return 0;
    auto* job = new SoundsourceLoadJob;
    job->partIndex = partIndex;
    job->layer = layer;
    job->slot = slot;
    job->handler = handler;
    job->entry = entry;
    job->rule = rule;
    job->name = entry.name;

    std::lock_guard<std::mutex> lock(queueMutex);
    if (closing)
    {
        delete job;
        return 0;
    }
    queue.append(&job);
    lastPartIndex = partIndex;
    lastLayer = layer;
    if (!startWorkerForEveryJob && workers > 0) return 1;

    // The pool blocks on its own lock only; its workers never take the queue mutex
    // while it is held here, so this cannot wait on a running load.
    ++workers;
    const int answer =
        ThreadPool::addJob(this, &workerEntry, kThreadPriorityNormal, 0, false, true, ownerKey());
    if (answer == 0)
    {
        // Nobody would run this load: drop it and undo the busy state.
        --workers;
        queue.removeAt(queue.indexOf(&job));
        delete job;
    }
    return answer;
}

int SingleDataBackgroundLoadManager::dropQueuedJobs()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    const int dropped = queue.count;
    for (int i = 0; i < queue.count; ++i)
        delete static_cast<SoundsourceLoadJob*>(queue.get(i));
    queue.removeAll();
    return dropped;
}

void SingleDataBackgroundLoadManager::setStartWorkerForEveryJob(bool on)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    startWorkerForEveryJob = on;
}

int SingleDataBackgroundLoadManager::isBusy()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return workers > 0 ? 1 : 0;
}

int SingleDataBackgroundLoadManager::getQueuedCount()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return queue.count;
}

void SingleDataBackgroundLoadManager::getLastAdded(int& partIndex, int& layer)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    partIndex = lastPartIndex;
    layer = lastLayer;
}

void SingleDataBackgroundLoadManager::workerEntry(void* manager)
{
    threadFunc(static_cast<SingleDataBackgroundLoadManager*>(manager));
}

int SingleDataBackgroundLoadManager::threadFunc(SingleDataBackgroundLoadManager* manager)
{
    logMessage("SSLM:  threadFunc Entering ");
    std::unique_lock<std::mutex> lock(manager->queueMutex);
    ++manager->running;
    while (manager->queue.count > 0 && !manager->closing)
    {
        auto* job = static_cast<SoundsourceLoadJob*>(manager->queue.get(0));
        logMessage("SSLM: threadFunc:got a SSload job from queue: staring to load it %s ",
                   job->name.getText());
        manager->queue.removeAt(0);
        lock.unlock();
        job->handler->run(*job, 0);
        logMessage("SSLM: threadFunc:  Done with load. Checking to see if another is waiting %s ",
                   job->name.getText());
        delete job;
        lock.lock();
    }
    logMessage("SSLM:  threadFunc: no more jobs; thread function is exiting");
    // The empty-queue test and the end of this worker happen under the mutex that
    // addJob holds while it appends: a load added now either was taken above or
    // starts a new worker.
    --manager->workers;
    --manager->running;
    return 0;
}
