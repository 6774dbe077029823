#pragma once

#include "foundation/XjArray.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <semaphore>
#include <thread>

/** A job's work: called once with the job's argument on a worker thread. */
using ThreadJobFunction = void (*)(void* argument);

/** Thread priority classes: 0 lowest, 1 below normal, 2 normal, 3 above normal, 4 highest. */
enum ThreadPriorityClass
{
    kThreadPriorityLowest = 0,
    kThreadPriorityBelowNormal = 1,
    kThreadPriorityNormal = 2,
    kThreadPriorityAboveNormal = 3,
    kThreadPriorityHighest = 4
};

/** Sets the calling thread's priority class, best effort (failures are ignored);
    any value outside 0 to 4 means lowest. */
void setThreadPriorityClass(int priorityClass);

/** Starts a detached thread that runs function(argument) at the given priority class. */
void startThread(std::thread& handle, ThreadJobFunction function, void* argument, int priorityClass);

/** One queued job. */
struct ThreadPoolJob
{
    /** The sub-pool's running number at insertion (informative only). */
    int32_t sequence;
    void* argument;
    ThreadJobFunction function;
    /** Orders the queue (higher first) and sets the worker's priority class while it runs. */
    int32_t priority;
    /** Owner key; 0 means no owner. */
    uint64_t ownerKey;
};

/** A sub-pool's queue of jobs, highest priority first, equal priorities in order of arrival. */
class ThreadJobQueue : public XjDynArray
{
public:
    /** Jobs the queue holds without growing. */
    static constexpr int kReservedJobs = 1024;

    ThreadJobQueue();

    /** The address of job i, or null for i >= count. */
    virtual ThreadPoolJob* jobAt(int i) const;
};

class ThreadSubPool;

/** One worker thread of a sub-pool. It deletes itself when it ends. */
class SingleThreadInThreadPool
{
public:
    /** Starts the thread at once. */
    SingleThreadInThreadPool(ThreadSubPool* subPool, int index, int priorityClass);
    virtual ~SingleThreadInThreadPool();

    /** Asks the worker to end after its current job. */
    void setToTerminate();

    /** Its place in the sub-pool's worker table. */
    int index;
    std::thread thread;
    /** The fields below are guarded by the sub-pool's mutex. */
    bool terminate = false;
    /** Running a job. */
    bool busy = false;
    /** Inside its thread function. */
    std::atomic<bool> alive{false};
    int currentPriorityClass;
    ThreadSubPool* owner;
    /** Owner key of the job it runs. */
    uint64_t currentKey = 0;

private:
    static void staticThreadFunction(void* self);
    void run();
};

/**
    A set of worker threads with one priority-ordered job queue under one mutex.
    Destroying it ends the workers once their current jobs return; queued jobs
    are dropped without running.
*/
class ThreadSubPool
{
public:
    static constexpr int kMaxThreads = 128;
    static constexpr int kMaxSignals = 1000000;

    ThreadSubPool(int threadCount, int priorityClass);
    ~ThreadSubPool();

    /** Queues a job; 1 when queued, 0 when refused (draining, or without wait the mutex was busy). */
    int addJob(void* argument, ThreadJobFunction function, int priority, bool replaceEqual, bool wait,
               uint64_t key);
    /** Removes every queued job that matches; a null function or argument, or key 0, matches anything. */
    void removeJobs(ThreadJobFunction function, void* argument, uint64_t key);
    /** Refuses new jobs, removes the queued jobs of key (0: all), waits until none of key runs. */
    void waitUntilJobsAreFinished(uint64_t key);
    /** Waits until no worker runs a job whose owner key equals key (0 matches only jobs without key). */
    void waitUntilAllThreadsIdle(uint64_t key);
    /** Adds workers up to threadCount (at most 128) when that exceeds the current count. */
    void grow(int threadCount);
    /** Running jobs; queue length and worker count into the optional outputs. */
    int getStatus(int* queued, int* threadCount);
    /** True unless a drain is in progress. */
    bool isAccepting();

    /** A worker reports its exit. */
    void notifyOfTermination(SingleThreadInThreadPool* worker);

    /** The fields below are guarded by mutex. */
    int pendingTerminations = 0;
    int nextSequence = 1;
    int numThreads = 0;
    SingleThreadInThreadPool* threads[kMaxThreads] = {};
    std::mutex mutex;
    ThreadJobQueue* queue;
    std::counting_semaphore<kMaxSignals> workSignal{0};
    /** Drains in progress; jobs are accepted while it is 0. */
    int drains = 0;
    int runningJobs = 0;
    int priority;

private:
    friend class SingleThreadInThreadPool;
    /** Work-signal releases not yet taken by a worker, kept below kMaxSignals. */
    int outstandingSignals = 0;
    /** Notified whenever a job ends. */
    std::condition_variable jobEnded;

    void signalWorkLocked();
    bool isKeyRunningLocked(uint64_t key) const;
    void removeJobsLocked(ThreadJobFunction function, void* argument, uint64_t key);
};

/**
    The process-wide pool shared by every plug-in instance: up to four sub-pools,
    configured before first use and created by the first pool operation.
*/
class ThreadPool
{
public:
    static constexpr int kMaxSubPools = 4;

    /** Stores min(threadCount, 128) and the priority class of sub-pool index (0 to 3) for initialisation. */
    static void configureSubPool(int index, int threadCount, const char* name, int priorityClass);
    /** Creates the configured sub-pools once. Every operation below calls it first. */
    static void initialize();
    /** Enlarges an existing sub-pool to threadCount workers when that is more than it has. */
    static void growSubPool(int index, int threadCount);

    /** Queues function(argument) on sub-pool subPool; 1 when queued, else 0. */
    static int addJob(void* argument, ThreadJobFunction function, int priority, int subPool,
                      bool replaceEqual, bool wait, uint64_t key);
    /** Removes matching queued jobs in every sub-pool. */
    static void removeJobs(ThreadJobFunction function, void* argument, uint64_t key);
    static void waitUntilAllThreadsIdle(uint64_t key);
    /** Drains every sub-pool for key in turn. */
    static void waitUntilJobsAreFinished(uint64_t key);
    /** Running jobs of sub-pool index; queue length and configured count into the optional outputs. */
    static int getSubPoolStatus(int index, int* queued, int* threadCount);
    /** One line "Pool: #jobs=%d/%d" per sub-pool. */
    static void printStatus(FILE* file);
    /** Ends every sub-pool (run at process exit). */
    static void shutdown();

    /** Configured values, read at initialisation. */
    static int priority[kMaxSubPools];
    static int numThreads[kMaxSubPools];
    static int subPoolCount;
    static ThreadSubPool* pools[kMaxSubPools];
    static std::atomic<bool> initialised;
};
