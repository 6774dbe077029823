/*
 * Tests the job queue, the sub-pools with their worker threads, the process-wide ThreadPool and
 * the TicketBarrier. To make thread timing predictable, a GateJob occupies a worker until its gate
 * opens, so jobs added meanwhile stay queued and can be counted, replaced or removed. Signal and
 * eventually() bound the waits made by the test code itself. Jobs receive raw pointers to objects
 * on a test's stack, so those objects are declared before the pool and outlive it.
 */
#include "foundation/ThreadPool.h"
#include "foundation/TicketBarrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// A one-shot flag that threads can wait for with a bound (no test waits forever).
class Signal
{
public:
    // Notifies while holding the mutex, so a waiter cannot see the flag, return and destroy the
    // Signal before notify_all has been called.
    void set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_all();
    }
    // Returns at once if the flag is already set, because the predicate is tested before sleeping.
    // After the limit it returns the flag as it stands, so false means a timeout.
    bool waitFor(std::chrono::seconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [this] { return done; });
    }
    bool isSet()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// A job that reports that it started and then waits for its gate.
struct GateJob
{
    Signal started;
    Signal gate;
    static void run(void* self)
    {
        auto* job = static_cast<GateJob*>(self);
        job->started.set();
        // The result is ignored: if a test fails before opening the gate, the job still ends after
        // ten seconds and frees its worker.
        job->gate.waitFor();
    }
};

// Records the order in which jobs run.
struct OrderLog
{
    std::mutex mutex;
    std::vector<int> order;
    Signal allDone;
    // Has to be set before the first job runs. Left at 0 it never matches, since the order holds
    // at least one entry when a job compares.
    int expected = 0;
};

struct OrderedJob
{
    OrderLog* log;
    int id;
    static void run(void* self)
    {
        auto* job = static_cast<OrderedJob*>(self);
        OrderLog* log = job->log;
        // Decided under the lock, so exactly one job sees the size reach the expected count, even
        // with several workers.
        bool last;
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->order.push_back(job->id);
            last = static_cast<int>(log->order.size()) == log->expected;
        }
        // The last touch of the log: the test may end as soon as it is set.
        if (last) log->allDone.set();
    }
};

// Two functions with the same empty body let jobs differ by function pointer alone, which is one
// of the things removal matches on.
void noop(void*) {}
void otherNoop(void*) {}

int queuedIn(ThreadSubPool& pool)
{
    int queued = 0;
    pool.getStatus(&queued, nullptr);
    return queued;
}

// Polls a condition for up to ten seconds.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One more look after the last sleep, in case the condition became true during it.
    return condition();
}
} // namespace

TEST(ThreadJobQueue, HoldsItsReserveWithoutGrowing)
{
    // Audio threads add jobs: a queue within its reserve must never reallocate.
    ThreadJobQueue queue;
    ThreadPoolJob job{};
    queue.append(&job);
    // This pointer is compared again after the fill, as the check that the queue's storage stayed
    // in place.
    const ThreadPoolJob* first = queue.jobAt(0);
    for (int i = 1; i < ThreadJobQueue::kReservedJobs; ++i)
    {
        job.sequence = i;
        // Inserting at the front is the hardest case, because the jobs already queued have to make
        // room. With the one appended above, the loop fills the reserve exactly.
        queue.insertBefore(&job, 0);
    }
    EXPECT_EQ(queue.count, ThreadJobQueue::kReservedJobs);
    EXPECT_EQ(queue.jobAt(0), first);
    EXPECT_EQ(queue.retired, nullptr);
}

TEST(ThreadSubPool, JobsRunByPriorityThenArrival)
{
    GateJob blocker;
    OrderLog log;
    OrderedJob jobs[5];
    // Declared last and so destroyed first, while the blocker, the log and the jobs that its
    // worker uses still exist.
    ThreadSubPool pool(1, kThreadPriorityNormal);
    // The only worker is now busy, so the five jobs below pile up and the queue alone decides
    // their order.
    ASSERT_EQ(pool.addJob(&blocker, &GateJob::run, 2, false, true, 0), 1);
    ASSERT_TRUE(blocker.started.waitFor());

    log.expected = 5;
    // Higher numbers run first and equal ones keep their arrival order: jobs 2, 3 and 5 have
    // priority 2, job 1 has priority 1 and job 4 has priority 0, which gives 2, 3, 5, 1, 4.
    const int priorities[] = {1, 2, 2, 0, 2};
    for (int i = 0; i < 5; ++i)
    {
        jobs[i] = {&log, i + 1};
        ASSERT_EQ(pool.addJob(&jobs[i], &OrderedJob::run, priorities[i], false, true, 0), 1);
    }
    blocker.gate.set();
    ASSERT_TRUE(log.allDone.waitFor());
    EXPECT_EQ(log.order, (std::vector<int>{2, 3, 5, 1, 4}));
}

TEST(ThreadSubPool, ReplaceEqualAndRemoveJobsMatchFunctionArgumentAndKey)
{
    GateJob blocker;
    int a = 0, b = 0;
    ThreadSubPool pool(1, kThreadPriorityNormal);
    pool.addJob(&blocker, &GateJob::run, 2, false, true, 0);
    ASSERT_TRUE(blocker.started.waitFor());

    pool.addJob(&a, &noop, 2, false, true, 0);
    pool.addJob(&a, &noop, 2, true, true, 0); // replaces the first request
    // The running blocker is not part of the queued count.
    EXPECT_EQ(queuedIn(pool), 1);
    pool.addJob(&b, &noop, 2, true, true, 7); // other argument: kept
    pool.addJob(&a, &otherNoop, 1, false, true, 9);
    EXPECT_EQ(queuedIn(pool), 3);

    // A null argument and key 0 match anything, so this takes the noop jobs of both a and b,
    // although b's has key 7. The otherNoop job remains.
    pool.removeJobs(&noop, nullptr, 0); // every job of that function
    EXPECT_EQ(queuedIn(pool), 1);
    pool.removeJobs(nullptr, nullptr, 8); // no job has key 8
    EXPECT_EQ(queuedIn(pool), 1);
    pool.removeJobs(nullptr, nullptr, 9);
    EXPECT_EQ(queuedIn(pool), 0);

    EXPECT_EQ(pool.addJob(&a, &noop, 2, false, false, 0), 1); // the mutex is free: a try succeeds
    blocker.gate.set();
}

TEST(ThreadSubPool, DrainingOneOwnerLeavesOtherOwnersAndRefusesNewJobs)
{
    GateJob ownJob, otherJob;
    std::atomic<int> queuedOwnRan{0};
    int otherArgument = 0;
    // Two workers let both gated jobs run at the same time, one for key 1 and one for key 2, so
    // whatever is added next has to wait in the queue.
    ThreadSubPool pool(2, kThreadPriorityNormal);
    pool.addJob(&ownJob, &GateJob::run, 2, false, true, 1);
    pool.addJob(&otherJob, &GateJob::run, 2, false, true, 2);
    ASSERT_TRUE(ownJob.started.waitFor());
    ASSERT_TRUE(otherJob.started.waitFor());

    // The counter shows whether the queued job of key 1 ever ran. The drain must drop it from the
    // queue instead of running it.
    auto countRun = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
    pool.addJob(&queuedOwnRan, countRun, 2, false, true, 1);
    pool.addJob(&otherArgument, &noop, 2, false, true, 2);
    ASSERT_EQ(queuedIn(pool), 2);

    Signal drained;
    // The drain blocks until the running job of key 1 ends, so it needs a thread of its own while
    // this one watches the pool.
    std::thread drainer(
        [&]
        {
            pool.waitUntilJobsAreFinished(1);
            drained.set();
        });
    ASSERT_TRUE(eventually([&] { return !pool.isAccepting(); }));
    // During a drain the pool refuses jobs of every owner, here one with key 2, and not just those
    // of the key being drained.
    EXPECT_EQ(pool.addJob(&otherArgument, &noop, 2, false, true, 2), 0);
    ASSERT_TRUE(eventually([&] { return queuedIn(pool) == 1; })); // only the other owner's job is left
    EXPECT_FALSE(drained.isSet());                                // its running job holds the drain

    ownJob.gate.set();
    EXPECT_TRUE(drained.waitFor());
    drainer.join();
    EXPECT_TRUE(pool.isAccepting());
    EXPECT_EQ(queuedOwnRan.load(), 0);
    // At least one and not exactly one: the worker that has just become free may be running the
    // noop of key 2 at this moment.
    EXPECT_GE(pool.getStatus(nullptr, nullptr), 1); // the other owner's job still runs
    otherJob.gate.set();
}

TEST(ThreadSubPool, AWaitFromInsideAJobDoesNotWaitForItself)
{
    // The context comes before the pool so that it outlives the worker, which is why its pool
    // pointer is filled in afterwards.
    struct Context
    {
        ThreadSubPool* pool;
        Signal returned;
    } context{nullptr, {}};
    ThreadSubPool pool(1, kThreadPriorityNormal);
    context.pool = &pool;
    pool.addJob(
        &context,
        [](void* p)
        {
            auto* c = static_cast<Context*>(p);
            // The job waits for its own key, 5. If the wait counted the calling job it could never
            // end, since the job cannot finish before the wait returns.
            c->pool->waitUntilAllThreadsIdle(5);
            c->returned.set();
        },
        2, false, true, 5);
    EXPECT_TRUE(context.returned.waitFor());
}

TEST(ThreadSubPool, GrowAddsWorkersOnlyAboveTheCurrentCount)
{
    ThreadSubPool pool(2, kThreadPriorityNormal);
    int threads = 0;
    // The argument is a wanted total and not an increment: asking for 1 leaves the 2 workers
    // alone, and asking for 300 stops at the maximum.
    pool.grow(1);
    pool.getStatus(nullptr, &threads);
    EXPECT_EQ(threads, 2);
    pool.grow(300);
    pool.getStatus(nullptr, &threads);
    EXPECT_EQ(threads, ThreadSubPool::kMaxThreads);
}

TEST(ThreadSubPool, ManyProducersAddCancelAndDrainWithoutLosingOrOutlivingJobs)
{
    constexpr int kProducers = 8;
    constexpr int kJobsEach = 300;
    ThreadSubPool pool(4, kThreadPriorityNormal);

    // Each producer owns a block that its jobs touch; it frees the block right after
    // draining its key, so a job that outlived the drain is a use after free.
    struct Owned
    {
        std::atomic<int> ran{0};
        std::atomic<bool> drained{false};
        std::atomic<int> ranAfterDrain{0};
    };
    auto job = [](void* p)
    {
        auto* owned = static_cast<Owned*>(p);
        // Counts runs that start after the owner has finished its drain. The test expects none.
        if (owned->drained.load()) owned->ranAfterDrain.fetch_add(1);
        owned->ran.fetch_add(1);
    };

    std::atomic<int> violations{0};
    std::atomic<int> accepted{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                auto owned = std::make_unique<Owned>();
                // Keys run from 100 to 107, one for each producer, so a drain waits for that
                // producer's jobs alone.
                const uint64_t key = 100 + p;
                for (int i = 0; i < kJobsEach; ++i)
                {
                    // The index varies the call: priorities 0 to 3, replacing equal jobs on every
                    // third turn, and merely trying for the mutex on every fifth. An add may also
                    // be refused while another producer drains, so the number accepted differs
                    // from run to run and is checked below only for being above 0.
                    accepted += pool.addJob(owned.get(), job, i % 4, i % 3 == 0, i % 5 != 0, key);
                    // Cancels six times per producer, at i = 49, 99 and so on up to 299, while
                    // workers may be taking jobs from the same queue.
                    if (i % 50 == 49) pool.removeJobs(job, owned.get(), key);
                }
                pool.waitUntilJobsAreFinished(key);
                // Set after the drain returns and before the block is freed at the end of this
                // lambda, so a late job would see the flag.
                owned->drained = true;
                violations += owned->ranAfterDrain.load();
                // Nothing of this key may be queued or running any more.
                EXPECT_EQ(owned->ranAfterDrain.load(), 0);
            });
    for (std::thread& t : producers)
        t.join();

    EXPECT_EQ(violations.load(), 0);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_TRUE(pool.isAccepting());
    EXPECT_EQ(queuedIn(pool), 0);
}

TEST(ThreadPool, ConfigurationIsBoundedAndGrowOnlyEnlarges)
{
    const int before = ThreadPool::subPoolCount;
    // Index 5 lies outside the table, so the call is ignored and the number of sub-pools stays the
    // same.
    ThreadPool::configureSubPool(5, 3, "Nothing", 2);
    EXPECT_EQ(ThreadPool::subPoolCount, before);

    const int saved = ThreadPool::numThreads[0];
    ThreadPool::configureSubPool(0, 500, "General Purpose", 1);
    EXPECT_EQ(ThreadPool::numThreads[0], 128);
    // Restores the count so that the capped value of 128 does not carry over into initialize()
    // below.
    ThreadPool::configureSubPool(0, saved, "General Purpose", 1);

    ThreadPool::configureSubPool(1, 3, "Streaming", 2);
    ThreadPool::initialize();
    int threads = 0;
    ThreadPool::getSubPoolStatus(1, nullptr, &threads);
    // Read back instead of assumed to be 3, because the pools belong to the process and another
    // test here grows the same one.
    const int configured = threads;
    ThreadPool::growSubPool(1, configured);
    ThreadPool::getSubPoolStatus(1, nullptr, &threads);
    EXPECT_EQ(threads, configured);
    ThreadPool::growSubPool(1, configured + 2);
    ThreadPool::getSubPoolStatus(1, nullptr, &threads);
    EXPECT_EQ(threads, configured + 2);

    OrderLog log;
    log.expected = 1;
    OrderedJob one{&log, 1};
    EXPECT_EQ(ThreadPool::addJob(&one, &OrderedJob::run, 2, 1, false, true, 0), 1);
    EXPECT_TRUE(log.allDone.waitFor());
    EXPECT_EQ(ThreadPool::addJob(&one, &OrderedJob::run, 2, 3, false, true, 0), 0); // no such sub-pool

    FILE* status = std::tmpfile();
    ASSERT_NE(status, nullptr);
    ThreadPool::printStatus(status);
    std::rewind(status);
    char line[64] = {};
    int lines = 0;
    // A line longer than the buffer arrives in pieces, but only a piece that begins with the
    // prefix counts, so each status line is counted once.
    while (std::fgets(line, sizeof(line), status) != nullptr)
        lines += std::string(line).rfind("Pool: #jobs=", 0) == 0 ? 1 : 0;
    std::fclose(status);
    EXPECT_EQ(lines, ThreadPool::subPoolCount);
}

//==============================================================================
namespace
{
// Two threads arrive at the barrier with the first two tickets; each adds its result and counts its return.
std::vector<std::thread> arriveOnTwoThreads(TicketBarrier& barrier, const int* tickets,
                                            std::atomic<int>& results, std::atomic<int>& returned)
{
    // The threads hold references to the caller's barrier and counters, so the caller must join
    // them before those go away.
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back(
            [&barrier, &results, &returned, tickets, i]
            {
                results += barrier.arriveAndWait(tickets[i]);
                ++returned;
            });
    return waiters;
}
} // namespace

TEST(ThreadPool, PartsGrowingASubPoolAtOnceKeepTheLargestCount)
{
    ThreadPool::configureSubPool(1, 3, "Streaming", 2);
    ThreadPool::initialize();
    int start = 0;
    ThreadPool::getSubPoolStatus(1, nullptr, &start);
    ASSERT_GT(start, 0);
    // Two parts ask for ever larger pools from their own threads: the pool ends with the larger last ask.
    constexpr int kSteps = 12;
    const auto grow = [start](int offset)
    {
        // With a start of 5 the main thread asks for 7, 9 and so on up to 29, and the other for 8,
        // 10 and so on up to 30. Late smaller requests must not shrink the pool, so it ends at
        // start + 25 unless the maximum is lower.
        for (int step = 1; step <= kSteps; ++step)
            ThreadPool::growSubPool(1, start + 2 * step + offset);
    };
    std::thread other(grow, 1);
    grow(0);
    other.join();
    int threads = 0;
    ThreadPool::getSubPoolStatus(1, nullptr, &threads);
    EXPECT_EQ(threads, std::min(start + 2 * kSteps + 1, ThreadSubPool::kMaxThreads));
}

TEST(TicketBarrier, TicketsAreTheSmallestFreeNumbers)
{
    TicketBarrier barrier;
    int t = -1;
    for (int expected = 0; expected < 3; ++expected)
    {
        ASSERT_EQ(barrier.takeTicket(t), 1);
        EXPECT_EQ(t, expected);
    }
    EXPECT_EQ(barrier.returnTicket(1), 1);
    EXPECT_EQ(barrier.returnTicket(1), 0);
    // Tickets 0 and 2 are still held, so the gap at 1 is filled before 3 is handed out.
    ASSERT_EQ(barrier.takeTicket(t), 1);
    EXPECT_EQ(t, 1);

    barrier.close();
    EXPECT_EQ(barrier.takeTicket(t), 0);
    // Makes the barrier hand out tickets again and frees those still held, otherwise the full
    // number could not be taken below.
    barrier.reset();
    for (int i = 0; i < TicketBarrier::kMaxTickets; ++i)
        ASSERT_EQ(barrier.takeTicket(t), 1);
    EXPECT_EQ(barrier.takeTicket(t), 0);
}

TEST(TicketBarrier, ThreeHoldersAreReleasedTogetherByTheLastArrival)
{
    TicketBarrier barrier;
    int tickets[3];
    for (int& t : tickets)
        ASSERT_EQ(barrier.takeTicket(t), 1);
    // Closing fixes the number of holders at three before anyone arrives.
    barrier.close();

    std::atomic<int> returned{0};
    std::atomic<int> results{0};
    std::vector<std::thread> waiters = arriveOnTwoThreads(barrier, tickets, results, returned);
    ASSERT_TRUE(eventually(
        [&]
        {
            // The waiting threads change arrivals, so it is read under the barrier's own mutex.
            std::lock_guard<std::mutex> lock(barrier.stateMutex);
            return barrier.arrivals == 2;
        }));
    EXPECT_EQ(returned.load(), 0); // held: only two of three have arrived

    // The third arrival completes the set, so this call returns instead of blocking the test and
    // releases the other two.
    EXPECT_EQ(barrier.arriveAndWait(tickets[2]), 1);
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(returned.load(), 2);
    EXPECT_EQ(results.load(), 2);
}

TEST(TicketBarrier, AbortReleasesEveryWaiterWithZero)
{
    TicketBarrier barrier;
    int tickets[3];
    for (int& t : tickets)
        barrier.takeTicket(t);
    barrier.close();

    std::atomic<int> results{0}, returned{0};
    // The third ticket never arrives here, so nothing but the abort can let the two threads go.
    std::vector<std::thread> waiters = arriveOnTwoThreads(barrier, tickets, results, returned);
    ASSERT_TRUE(eventually(
        [&]
        {
            std::lock_guard<std::mutex> lock(barrier.stateMutex);
            return barrier.arrivals == 2;
        }));
    barrier.abort();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(returned.load(), 2);
    // Each wait returned 0 after the abort, where a normal release returned 1 and gave a sum of 2.
    EXPECT_EQ(results.load(), 0);

    barrier.reset();
    EXPECT_EQ(barrier.close(), 1);
}
