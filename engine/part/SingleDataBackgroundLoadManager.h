#pragma once

#include "content/index/ThinningRule.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <cstdint>
#include <mutex>

/** The identity of a soundsource to load: name, library, folder and its attribute text ("a=b;" pairs). */
struct SoundsourceEntry
{
    XjString name;
    XjString library;
    XjString folder;
    XjString attributes;

    /** True when both the name and the library are set. */
    bool isNamed() const { return name.getLength() > 0 && library.getLength() > 0; }
    /** The value of attribute key in the attribute text into out; false when absent. */
    bool getAttribute(const char* key, XjString& out) const;
};

class SoundsourceLoadJob;

/** Performs a queued load on the worker thread. */
class BackgroundLoadCallbackHandler
{
public:
    virtual ~BackgroundLoadCallbackHandler() = default;
    virtual void run(SoundsourceLoadJob& job, int reserved) = 0;
};

/** One queued soundsource load; owned by the manager's queue until the worker deletes it. */
class SoundsourceLoadJob
{
public:
    int partIndex = 0;
    int layer = 0;
    int slot = 0;
    BackgroundLoadCallbackHandler* handler = nullptr;
    SoundsourceEntry entry;
    ThinningRule rule;
    /** The soundsource name, for diagnostics. */
    XjString name;
};

/**
    A part's queue of background soundsource loads. Normally one worker (a job of
    sub-pool 0 of the thread pool) runs the queued loads one after the other, in
    the order they were added; with the start-worker-for-every-job setting each
    added load starts a worker of its own, so that progressive loads run in
    parallel. The queue mutex is never held while a load runs.

    Destroying the manager drops the loads that have not started and waits for
    the running workers to finish before the queue is freed.
*/
class SingleDataBackgroundLoadManager
{
public:
    SingleDataBackgroundLoadManager() = default;
    ~SingleDataBackgroundLoadManager();
    SingleDataBackgroundLoadManager(const SingleDataBackgroundLoadManager&) = delete;
    SingleDataBackgroundLoadManager& operator=(const SingleDataBackgroundLoadManager&) = delete;

    /**
        Queues a load and starts a worker when none is busy (or always, with the
        start-worker-for-every-job setting). 0 when the entry is unnamed, or when
        the thread pool refused the worker that the load needed: that load is then
        dropped again and the busy state stays as it was.
    */
    int addJob(BackgroundLoadCallbackHandler* handler, int partIndex, int layer,
               const SoundsourceEntry& entry, int reserved, int slot, const ThinningRule& rule);

    /** Drops the loads that wait in the queue, not started yet; answers how many. A worker scheduled for
        them finds nothing to run and ends. */
    int dropQueuedJobs();

    void setStartWorkerForEveryJob(bool on);
    /** 1 while a worker is scheduled or running. */
    int isBusy();
    /** Loads waiting in the queue. */
    int getQueuedCount();
    /** The part index and layer of the most recently added load. */
    void getLastAdded(int& partIndex, int& layer);

    /** The worker body: runs queued loads until the queue is empty; returns 0. */
    static int threadFunc(SingleDataBackgroundLoadManager* manager);

private:
    static void workerEntry(void* manager);
    /** Identifies this manager's workers in the thread pool. */
    uint64_t ownerKey() const;

    std::mutex queueMutex;
    /** Load jobs, oldest first. */
    XjPointerArray queue;
    /** Workers scheduled or running. */
    int workers = 0;
    /** Workers inside threadFunc. */
    int running = 0;
    bool startWorkerForEveryJob = false;
    /** Set by the destructor: workers stop taking loads. */
    bool closing = false;
    int lastPartIndex = -1;
    int lastLayer = -1;
};
