/*
 * Drives the background load manager from the outside: jobs are queued under a name, a worker
 * hands them to a handler, and the handler logs what ran. A gate in the handler holds a job in the
 * middle of its run, which lets a test look at the manager while it is known to be busy. The cases
 * cover order, refusal, adding from several threads, parallel workers, destruction and a pool that
 * gives no worker. The last test checks how attributes are read from an entry's text.
 */
#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "engine/part/tests/SoundsourceLoadTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** Records the loads it runs and how many ran at once. */
class RecordingHandler : public BackgroundLoadCallbackHandler
{
public:
    void run(SoundsourceLoadJob& job, int) override
    {
        // The job is counted as running before it waits at the gate, so a test can see that it has
        // been entered. done rises last, so once it reads 4, four names are already in the list.
        const int now = ++running;
        int seen = maxRunning.load();
        // Keeps the highest number seen. A failed exchange reloads seen, so if one thread has
        // stored 3 meanwhile, a thread holding 2 leaves the loop instead of lowering the maximum.
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now))
        {
        }
        if (gated) gate.wait();
        {
            std::lock_guard<std::mutex> lock(mutex);
            names.push_back(job.name.getText());
        }
        --running;
        ++done;
    }
    std::vector<std::string> ran()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return names;
    }

    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> done{0};
    // A plain bool, so it has to be set before the first job is added: workers read it without a
    // lock.
    bool gated = false;
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> names;
};

int addNamed(SingleDataBackgroundLoadManager& manager, BackgroundLoadCallbackHandler& handler,
             const char* name)
{
    // Answers 1 when the job was taken and 0 when it was refused. Part 2 and layer 1 are the
    // values that getLastAdded later returns.
    return manager.addJob(&handler, 2, 1, makeEntry(name), 0, 0, ThinningRule());
}
} // namespace

TEST(SingleDataBackgroundLoadManager, OneWorkerRunsJobsInOrderAndGoesIdle)
{
    RecordingHandler handler;
    handler.gated = true;
    SingleDataBackgroundLoadManager manager;
    ASSERT_EQ(addNamed(manager, handler, "one"), 1);
    ASSERT_EQ(addNamed(manager, handler, "two"), 1);
    ASSERT_EQ(addNamed(manager, handler, "three"), 1);
    // The closed gate keeps the first job from finishing, so the manager is certain to be busy
    // here however fast the worker is.
    EXPECT_EQ(manager.isBusy(), 1);
    int part = 0, layer = 0;
    manager.getLastAdded(part, layer);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(layer, 1);
    handler.gate.open();
    ASSERT_TRUE(waitFor([&] { return manager.isBusy() == 0; }));
    EXPECT_EQ(handler.ran(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(handler.maxRunning.load(), 1);
    EXPECT_EQ(manager.getQueuedCount(), 0);

    // A job after the worker has exited starts a new one.
    ASSERT_EQ(addNamed(manager, handler, "four"), 1);
    ASSERT_TRUE(waitFor([&] { return handler.done.load() == 4 && manager.isBusy() == 0; }));
}

TEST(SingleDataBackgroundLoadManager, UnnamedEntriesAreRefused)
{
    RecordingHandler handler;
    SingleDataBackgroundLoadManager manager;
    SoundsourceEntry noLibrary = makeEntry("x");
    noLibrary.library = "";
    EXPECT_EQ(manager.addJob(&handler, 0, 0, noLibrary, 0, 0, ThinningRule()), 0);
    // An entry needs both a library and a name. Either one being empty refuses the job before
    // anything is queued or a worker started.
    EXPECT_EQ(manager.addJob(&handler, 0, 0, makeEntry(""), 0, 0, ThinningRule()), 0);
    EXPECT_EQ(manager.isBusy(), 0);
    EXPECT_EQ(manager.getQueuedCount(), 0);
}

TEST(SingleDataBackgroundLoadManager, JobsAddedFromManyThreadsWhileWorkersRunEachRunOnce)
{
    RecordingHandler handler;
    SingleDataBackgroundLoadManager manager;
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t)
        adders.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                    addNamed(manager, handler, "job");
            });
    for (std::thread& t : adders)
        t.join();
    // Four threads add 50 jobs each. A total of 200 shows that none was lost, and the maximum of 1
    // that they never overlapped.
    ASSERT_TRUE(waitFor([&] { return handler.done.load() == 200 && manager.isBusy() == 0; }));
    EXPECT_EQ(handler.maxRunning.load(), 1);
}

TEST(SingleDataBackgroundLoadManager, StartWorkerForEveryJobRunsThemTogether)
{
    RecordingHandler handler;
    handler.gated = true;
    SingleDataBackgroundLoadManager manager;
    manager.setStartWorkerForEveryJob(true);
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(addNamed(manager, handler, name), 1);
    // Three can run at once only if each job has its own worker, because every job stays at the
    // closed gate.
    ASSERT_TRUE(waitFor([&] { return handler.running.load() == 3; }));
    handler.gate.open();
    ASSERT_TRUE(waitFor([&] { return manager.isBusy() == 0; }));
    EXPECT_EQ(handler.done.load(), 3);
}

TEST(SingleDataBackgroundLoadManager, DestructionWaitsForTheRunningJobAndDropsTheRest)
{
    RecordingHandler handler;
    handler.gated = true;
    std::atomic<bool> destroyed{false};
    {
        auto manager = std::make_unique<SingleDataBackgroundLoadManager>();
        addNamed(*manager, handler, "running");
        addNamed(*manager, handler, "queued1");
        addNamed(*manager, handler, "queued2");
        // The first job has to be inside the handler before the manager goes. If it were still
        // queued, it would be dropped with the other two.
        ASSERT_TRUE(waitFor([&] { return handler.running.load() == 1; }));
        std::thread opener(
            [&]
            {
                // Holds the running job past the destructor's one-second report.
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                // After 1.2 seconds reset() must still be waiting. The flag is set only once it
                // has returned.
                EXPECT_FALSE(destroyed.load());
                handler.gate.open();
            });
        manager.reset();
        destroyed = true;
        opener.join();
    }
    EXPECT_EQ(handler.done.load(), 1);
    EXPECT_EQ(handler.ran(), std::vector<std::string>{"running"});
}

TEST(SingleDataBackgroundLoadManager, AWorkerThePoolRefusesDropsItsJobAndLeavesTheManagerIdle)
{
    // The pool turns workers away from here until end() is called.
    PoolRefusal refusal;
    RecordingHandler handler;
    {
        SingleDataBackgroundLoadManager manager;
        EXPECT_EQ(addNamed(manager, handler, "refused"), 0);
        EXPECT_EQ(manager.isBusy(), 0);
        EXPECT_EQ(manager.getQueuedCount(), 0);

        refusal.end();
        // The next job starts a worker again.
        ASSERT_EQ(addNamed(manager, handler, "accepted"), 1);
        ASSERT_TRUE(waitFor([&] { return handler.done.load() == 1 && manager.isBusy() == 0; }));
    }
    EXPECT_EQ(handler.ran(), std::vector<std::string>{"accepted"});
}

TEST(SoundsourceEntry, AttributesAreReadFromTheirText)
{
    const SoundsourceEntry entry = makeEntry("Piano", "Kind=Keys;ReleaseIM=Piano Rel;Empty=;Release=x;");
    XjString value;
    ASSERT_TRUE(entry.getAttribute("ReleaseIM", value));
    // Names have to match in full: ReleaseIM is not confused with Release, whose value is x, and
    // Kin does not find Kind. An attribute with an empty value is still found, while text without
    // an equals sign gives none.
    EXPECT_STREQ(value.getText(), "Piano Rel");
    ASSERT_TRUE(entry.getAttribute("Empty", value));
    EXPECT_STREQ(value.getText(), "");
    EXPECT_FALSE(entry.getAttribute("LegatoIM", value));
    EXPECT_FALSE(entry.getAttribute("Kin", value));
    EXPECT_FALSE(makeEntry("x", "broken").getAttribute("broken", value));
}
