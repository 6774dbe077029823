/*
 * Runs jobs on worker threads grouped in sub-pools, which are created at first use.
 * ThreadPool::addJob passes a job to one sub-pool, which queues it by priority and signals; a
 * worker takes the front entry, runs it without the mutex and announces its end on jobEnded. Each
 * sub-pool's mutex guards its queue, its counters and its workers' busy state, while initMutex
 * guards creation, growth and teardown. Before freeing what its jobs use, an owner calls
 * waitUntilJobsAreFinished with its key. Workers are detached and delete themselves, so teardown
 * counts them out instead of joining them.
 */
#include "foundation/ThreadPool.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The worker running on this thread, if any; a wait never waits for its own thread.
thread_local SingleThreadInThreadPool* currentWorker = nullptr;

unsigned shortId(const void* p)
{
    // Keeps the low 32 bits of the address, enough to tell objects apart in the log but not
    // guaranteed unique.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Threads of this process from /proc/self/status; -1 when unknown.
int countProcessThreads()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return -1;
}

// Guards creation and teardown of the process-wide sub-pools.
std::mutex initMutex;

struct PoolTeardown
{
    ~PoolTeardown() { ThreadPool::shutdown(); }
};
// Its destructor runs shutdown at process exit or library unload. It is declared after initMutex
// and so destroyed before it, which matters because shutdown locks that mutex.
PoolTeardown poolTeardown;
} // namespace

//==============================================================================
void setThreadPriorityClass(int priorityClass)
{
    // Thread priorities map onto per-thread nice values; raising may be refused, which is ignored.
    static const int niceOf[] = {10, 5, 0, -5, -10};
    // A class outside 0 to 4 gets nice 10, the same as class 0; class 2 is the normal nice 0.
    const int nice = (priorityClass >= 0 && priorityClass <= 4) ? niceOf[priorityClass] : niceOf[0];
    // On Linux, setpriority with a thread id changes that thread alone, not the whole process.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, nice);
}

void startThread(std::thread& handle, ThreadJobFunction function, void* argument, int priorityClass)
{
    handle = std::thread(
        [function, argument, priorityClass]
        {
            // Set from inside the new thread, because setThreadPriorityClass acts on the thread
            // that calls it.
            setThreadPriorityClass(priorityClass);
            function(argument);
        });
    handle.detach();
}

//==============================================================================
ThreadJobQueue::ThreadJobQueue() : XjDynArray(static_cast<int>(sizeof(ThreadPoolJob)))
{
    // Audio threads queue jobs too (with a try-lock): the room is made here, not while they add.
    reserve(kReservedJobs);
}

ThreadPoolJob* ThreadJobQueue::jobAt(int i) const
{
    return static_cast<ThreadPoolJob*>(at(i));
}

//==============================================================================
SingleThreadInThreadPool::SingleThreadInThreadPool(ThreadSubPool* subPool, int index_, int priorityClass)
    : index(index_), currentPriorityClass(priorityClass), owner(subPool)
{
    // Started in the body, after the initialisers, so the new thread finds owner, index and the
    // priority class already set.
    startThread(thread, &SingleThreadInThreadPool::staticThreadFunction, this, priorityClass);
}

SingleThreadInThreadPool::~SingleThreadInThreadPool() = default;

void SingleThreadInThreadPool::setToTerminate()
{
    // Only sets the flag. A worker asleep on workSignal notices it after a signal, a busy one
    // after its current job.
    terminate = true;
    logMessage(" SingleThreadInThreadPool::setToTerminate() = setting flag ON %x", shortId(this));
}

void SingleThreadInThreadPool::staticThreadFunction(void* self)
{
    static_cast<SingleThreadInThreadPool*>(self)->run();
}

void SingleThreadInThreadPool::run()
{
    alive = true;
    currentWorker = this;
    ThreadSubPool& pool = *owner;
    // grow holds this mutex while it creates workers, so a new worker waits here until its
    // construction is over and its slot in threads is filled.
    std::unique_lock<std::mutex> lock(pool.mutex);

    for (;;)
    {
        // Tested before the queue, so jobs still queued at termination are never run.
        if (terminate) break;

        if (pool.queue->count == 0)
        {
            // The mutex is released for the sleep so that jobs can be added. A signal sent between
            // unlock and acquire is kept by workSignal, so no wake-up is lost.
            lock.unlock();
            pool.workSignal.acquire();
            lock.lock();
            if (pool.outstandingSignals > 0) --pool.outstandingSignals;
            // Starts over instead of taking a job, since another worker may have emptied the queue
            // or the terminate flag may be set.
            continue;
        }

        // Copied before removeAt, because jobAt returns a pointer into the queue's own storage.
        const ThreadPoolJob job = *pool.queue->jobAt(0);
        pool.queue->removeAt(0);
        debugHook();
        // Marked in the same locked stretch that took the job from the queue, so at any moment a
        // job is either queued or visible as running.
        busy = true;
        currentKey = job.ownerKey; // under the mutex, so a drain sees it
        ++pool.runningJobs;
        lock.unlock();

        // Saves a system call when successive jobs share a priority; a negative class is applied
        // again each time.
        if (currentPriorityClass != job.priority || currentPriorityClass < 0)
        {
            setThreadPriorityClass(job.priority);
            currentPriorityClass = job.priority;
        }
        // Runs without the mutex, so a job may itself add or remove jobs.
        job.function(job.argument);

        lock.lock();
        --pool.runningJobs;
        busy = false;
        currentKey = 0;
        // Wakes all waiters, since each may wait for a different key and must test its own.
        pool.jobEnded.notify_all();
    }

    logMessage(
        "SingleThreadInThreadPool::staticThreadFunction() - term flag was set: exiting thread; %d - %x",
        index, shortId(this));
    busy = false;
    // Must be released first, as notifyOfTermination takes the same mutex.
    lock.unlock();
    alive = false;
    currentWorker = nullptr;
    pool.notifyOfTermination(this);
    // Once notifyOfTermination has counted this worker out, the sub-pool may be destroyed, so from
    // here on only the worker's own memory is touched.
    delete this;
}

//==============================================================================
ThreadSubPool::ThreadSubPool(int threadCount, int priorityClass)
    : queue(new ThreadJobQueue()), priority(priorityClass)
{
    grow(threadCount);
}

ThreadSubPool::~ThreadSubPool()
{
    logMessage("DestructThread SUBPool ENTER %x", shortId(this));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Each worker lowers this by one in notifyOfTermination; the loop below ends at 0.
        pendingTerminations = numThreads;
        for (SingleThreadInThreadPool* worker : threads)
            if (worker != nullptr) worker->setToTerminate();
    }

    for (int pass = 1;; ++pass)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pendingTerminations <= 0) break;
            logMessage("DestructThreadSUBPool:  sending signal; %x\n", shortId(this));
            // One signal wakes one sleeping worker, so signals are repeated about every
            // millisecond until all have left. A worker in a long job is waited for.
            signalWorkLocked();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending = pendingTerminations;
        }
        logMessage("DestructThreadSUBPool: Sleeping: pending count %d, %x\n", pending, shortId(this));
        if (pass >= 5)
        {
            // At library unload the system may already have ended the workers.
            const int threadsLeft = countProcessThreads();
            logMessage("Destrc SUB pool: num THreads =%d tryCOunt=%d %x", threadsLeft, pass, shortId(this));
            // With a single thread left in the process, this one, no worker can report any more
            // and waiting would never end. An unknown count (-1) keeps waiting.
            if (threadsLeft >= 0 && threadsLeft < 2) break;
        }
    }

    logMessage("DestructThreadPool EXITING (done) %d, %x\n", pendingTerminations, shortId(this));
    delete queue;
}

void ThreadSubPool::signalWorkLocked()
{
    // The caller holds the mutex. A signal above the cap can be dropped without stranding a job:
    // pending signals still wake workers, and a worker sleeps only once the queue is empty.
    if (outstandingSignals >= kMaxSignals) return;
    ++outstandingSignals;
    workSignal.release();
}

int ThreadSubPool::addJob(void* argument, ThreadJobFunction function, int jobPriority, bool replaceEqual,
                          bool wait, uint64_t key)
{
    if (function == nullptr) return 0;
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return 0;

    // Refuses jobs of every key while any drain runs, so a job being drained cannot queue itself
    // again.
    if (drains > 0) return 0;

    if (replaceEqual)
        for (int i = queue->count - 1; i >= 0; --i)
        {
            const ThreadPoolJob* j = queue->jobAt(i);
            if (j->function == function && j->argument == argument && (key == 0 || j->ownerKey == key))
                queue->removeAt(i);
        }

    ThreadPoolJob job{};
    job.sequence = nextSequence++;
    job.argument = argument;
    job.function = function;
    job.priority = jobPriority;
    job.ownerKey = key;

    // Higher priorities come first, and equal ones keep their order of arrival: a new 2 joining 3,
    // 2, 2, 1 goes to position 3, before the 1.
    int position = queue->count;
    for (int i = 0; i < queue->count; ++i)
        if (queue->jobAt(i)->priority < jobPriority)
        {
            position = i;
            break;
        }
    if (position < queue->count)
        queue->insertBefore(&job, position);
    else
        queue->append(&job);

    signalWorkLocked();
    return 1;
}

void ThreadSubPool::removeJobsLocked(ThreadJobFunction function, void* argument, uint64_t key)
{
    // A null function, a null argument and key 0 each match anything, so all three together empty
    // the queue. Walking backwards keeps the indexes still to visit valid after a removal.
    for (int i = queue->count - 1; i >= 0; --i)
    {
        const ThreadPoolJob* j = queue->jobAt(i);
        if ((function == nullptr || j->function == function) &&
            (argument == nullptr || j->argument == argument) && (key == 0 || j->ownerKey == key))
            queue->removeAt(i);
    }
}

void ThreadSubPool::removeJobs(ThreadJobFunction function, void* argument, uint64_t key)
{
    std::lock_guard<std::mutex> lock(mutex);
    removeJobsLocked(function, argument, key);
}

bool ThreadSubPool::isKeyRunningLocked(uint64_t key) const
{
    // Skips the calling worker, so a job can wait for its own key without waiting for itself. The
    // key is compared exactly: 0 matches only jobs added with key 0.
    for (const SingleThreadInThreadPool* worker : threads)
        if (worker != nullptr && worker != currentWorker && worker->busy && worker->currentKey == key)
            return true;
    return false;
}

void ThreadSubPool::waitUntilAllThreadsIdle(uint64_t key)
{
    const unsigned shownKey = static_cast<unsigned>(key);
    logMessage(" ThreadPool::waitUntilAllThreadsIdle - beginning 10 seconds; %x", shownKey);
    std::unique_lock<std::mutex> lock(mutex);
    int loops = 0;
    // Fixed before the loop, so wake-ups from other jobs do not push the warning back. After it
    // the wait has no time limit.
    const auto warnAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool warned = false;
    // Callers free what the jobs use once this returns, so it waits for as long as it takes.
    while (isKeyRunningLocked(key))
    {
        ++loops;
        if (warned)
            jobEnded.wait(lock);
        else if (jobEnded.wait_until(lock, warnAt) == std::cv_status::timeout)
        {
            warned = true;
            logMessage(" ThreadPool::waitUntilAllThreadsIdle: some Ts still running after 10 secs; %x",
                       shownKey);
        }
    }
    logMessage(" ThreadPool::waitUntilAllThreadsIdle: all done after %d loops; %x", loops, shownKey);
}

void ThreadSubPool::waitUntilJobsAreFinished(uint64_t key)
{
    const unsigned shownKey = static_cast<unsigned>(key);
    logMessage("ThreadSubPool::waitUntilJobsAreFinished() ENTER %x ", shownKey);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Raised under the same lock as the removal, so no job slips in between. A counter lets
        // drains overlap: jobs are accepted again when the last one ends.
        ++drains;
        removeJobsLocked(nullptr, nullptr, key);
    }
    // Called with the mutex free, because it takes the mutex itself.
    waitUntilAllThreadsIdle(key);
    {
        std::lock_guard<std::mutex> lock(mutex);
        --drains;
    }
    logMessage("ThreadSubPool::waitUntilJobsAreFinished() EXIT %x ", shownKey);
}

void ThreadSubPool::grow(int threadCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int target = std::min(threadCount, kMaxThreads);
    // Adds only the missing workers: from 6, a count of 8 creates 6 and 7, while a count of 4
    // creates none and removes none.
    for (int i = numThreads; i < target; ++i)
        threads[i] = new SingleThreadInThreadPool(this, i, priority);
    numThreads = std::max(numThreads, target);
}

int ThreadSubPool::getStatus(int* queued, int* threadCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (queued != nullptr) *queued = queue->count;
    if (threadCount != nullptr) *threadCount = numThreads;
    return runningJobs;
}

bool ThreadSubPool::isAccepting()
{
    std::lock_guard<std::mutex> lock(mutex);
    return drains == 0;
}

void ThreadSubPool::notifyOfTermination(SingleThreadInThreadPool* worker)
{
    logMessage("ThreadSubPool::notifyOfTermination ENTER; pool=%x; thread=%x", shortId(this),
               shortId(worker));
    std::lock_guard<std::mutex> lock(mutex);
    const int before = pendingTerminations--;
    // Empties the slot before the worker deletes itself, so loops over threads never reach a dead
    // one.
    if (worker->index >= 0 && worker->index < kMaxThreads && threads[worker->index] == worker)
        threads[worker->index] = nullptr;
    logMessage(
        "ThreadSubPool::notifyOfTermination GOT LOCK, pending derc from %d to %%d; ; pool=%x; thread=%x",
        before, shortId(this), shortId(worker));
}

//==============================================================================
int ThreadPool::priority[kMaxSubPools] = {2, 2, 2, 2};
int ThreadPool::numThreads[kMaxSubPools] = {6, 6, 6, 6};
int ThreadPool::subPoolCount = 1;
ThreadSubPool* ThreadPool::pools[kMaxSubPools] = {};
std::atomic<bool> ThreadPool::initialised{false};

void ThreadPool::configureSubPool(int index, int threadCount, const char* name, int priorityClass)
{
    (void)name;
    if (index < 0 || index >= kMaxSubPools) return;
    // Takes effect only before initialize creates the sub-pools. Configuring index 2 also brings 0
    // and 1 into being, with their defaults unless set.
    subPoolCount = std::max(subPoolCount, index + 1);
    numThreads[index] = std::min(threadCount, ThreadSubPool::kMaxThreads);
    priority[index] = priorityClass;
}

void ThreadPool::initialize()
{
    // The acquire pairs with the release store below: a thread that reads true also sees the
    // filled pools array. The second test, under the lock, catches threads that waited while
    // another did the work.
    if (initialised.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(initMutex);
    if (initialised.load(std::memory_order_relaxed)) return;
    for (int i = 0; i < subPoolCount; ++i)
    {
        pools[i] = new ThreadSubPool(numThreads[i], priority[i]);
        logMessage("  ThreadPool::initialize(): new SUB pool %d %x numThreads=%d", i, shortId(pools[i]),
                   numThreads[i]);
    }
    initialised.store(true, std::memory_order_release);
}

void ThreadPool::growSubPool(int index, int threadCount)
{
    if (!initialised.load(std::memory_order_acquire) || index < 0 || index >= kMaxSubPools ||
        pools[index] == nullptr)
        return;
    // Parts grow the pool from their own threads: one at a time, so no larger count is lost.
    std::lock_guard<std::mutex> lock(initMutex);
    if (threadCount <= numThreads[index]) return;
    numThreads[index] = std::min(threadCount, ThreadSubPool::kMaxThreads);
    // Takes the sub-pool's mutex while holding initMutex. Creation and shutdown use the same
    // order; reversing it anywhere could deadlock.
    pools[index]->grow(numThreads[index]);
}

int ThreadPool::addJob(void* argument, ThreadJobFunction function, int jobPriority, int subPool,
                       bool replaceEqual, bool wait, uint64_t key)
{
    // Creates the sub-pools on the first call, so callers need no setup step of their own.
    initialize();
    if (subPool < 0 || subPool >= kMaxSubPools || pools[subPool] == nullptr || function == nullptr) return 0;
    return pools[subPool]->addJob(argument, function, jobPriority, replaceEqual, wait, key);
}

void ThreadPool::removeJobs(ThreadJobFunction function, void* argument, uint64_t key)
{
    initialize();
    for (ThreadSubPool* pool : pools)
        if (pool != nullptr) pool->removeJobs(function, argument, key);
}

void ThreadPool::waitUntilAllThreadsIdle(uint64_t key)
{
    initialize();
    for (ThreadSubPool* pool : pools)
        if (pool != nullptr) pool->waitUntilAllThreadsIdle(key);
}

void ThreadPool::waitUntilJobsAreFinished(uint64_t key)
{
    initialize();
    logMessage("ThreadPool::waitUntilJobsAreFinished() ENTER ");
    for (ThreadSubPool* pool : pools)
        if (pool != nullptr) pool->waitUntilJobsAreFinished(key);
    logMessage("ThreadPool::waitUntilJobsAreFinished() EXIT  ");
}

int ThreadPool::getSubPoolStatus(int index, int* queued, int* threadCount)
{
    initialize();
    if (index < 0 || index >= kMaxSubPools || pools[index] == nullptr) return 0;
    int configured = 0;
    const int running = pools[index]->getStatus(queued, &configured);
    if (threadCount != nullptr)
    {
        // growSubPool changes numThreads under initMutex, so it is read under it too, after
        // getStatus has released the sub-pool's mutex.
        std::lock_guard<std::mutex> lock(initMutex);
        *threadCount = numThreads[index];
    }
    return running;
}

void ThreadPool::printStatus(FILE* file)
{
    initialize();
    if (file == nullptr) return;
    for (ThreadSubPool* pool : pools)
        if (pool != nullptr)
        {
            int threadCount = 0;
            const int running = pool->getStatus(nullptr, &threadCount);
            std::fprintf(file, "Pool: #jobs=%d/%d\n", running, threadCount);
        }
}

void ThreadPool::shutdown()
{
    std::lock_guard<std::mutex> lock(initMutex);
    if (!initialised.load(std::memory_order_acquire)) return;
    logMessage("static thread cleanter BEGINNING");
    for (ThreadSubPool*& pool : pools)
    {
        // Blocks until the sub-pool's workers have left, so a job that never returns holds up
        // shutdown.
        delete pool;
        pool = nullptr;
    }
    // Cleared last: were it false earlier, a running job that calls initialize would block on
    // initMutex, held here while waiting for that very job. A later initialize builds new
    // sub-pools.
    initialised.store(false, std::memory_order_release);
}
