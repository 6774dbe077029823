/*
 * Checks the update table and the part routing against a target that records each call as text.
 * Most tests post through the fixture's queue, drain it and compare the recorded calls in order,
 * which also fixes the order of the entries. The last test runs posting threads against a draining
 * one and uses values that encode their key, so that a mixed-up word shows.
 */
#include "gui/toolkit/params/ParameterUpdateQueue.h"
#include "gui/toolkit/params/PartUpdateRouting.h"

#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Makes a distinct pointer that is never dereferenced; dividing it by 64 gives the number back for
// the recorded text.
GOPane* fakePane (uintptr_t n)
{
    return reinterpret_cast<GOPane*> (n * 64);
}

/** Records what a drain calls; slices a part refresh 400 parameters at a time. */
struct RecordingTarget : ParameterUpdateTarget
{
    std::vector<std::string> calls;
    // Unlike calls, this map and the counters are not reset by the fixture's drain, so they add up
    // over a whole test.
    std::map<int, float> lastValues;
    int controlUpdates = 0;
    int fullRefreshes = 0;
    int partSize = 2930;

    void updateControl (int tag, float value) override
    {
        ++controlUpdates;
        lastValues[tag] = value;
        calls.push_back ("control " + std::to_string (tag) + " " + std::to_string (value));
    }

    void updateAll_PC (int part, int withFirstSix, int extra, int* continuation) override
    {
        if (part == -1)
            ++fullRefreshes;
        std::string call = "all " + std::to_string (part) + " " + std::to_string (withFirstSix) + " "
                           + std::to_string (extra);
        if (continuation != nullptr)
        {
            call += " from " + std::to_string (*continuation);
            *continuation += 400;
            // From 2800 the next start would be 3200, past 2930, so -1 ends the part.
            if (*continuation >= partSize)
                *continuation = -1;
        }
        calls.push_back (call);
    }

    void paramTitlesChanged() override { calls.push_back ("titles"); }

    void refreshPaneControls (GOPane* pane) override
    {
        calls.push_back ("pane " + std::to_string (reinterpret_cast<uintptr_t> (pane) / 64));
    }
};

struct ParameterUpdateQueueTest : ::testing::Test
{
    // A new queue is disabled and would drop the posts of each test.
    ParameterUpdateQueueTest() { queue.setEnabled (true); }

    std::vector<std::string> drain()
    {
        // Clears the earlier calls so that the result shows this drain alone.
        target.calls.clear();
        queue.drainUpdates (target);
        return target.calls;
    }

    ParameterUpdateQueue queue;
    RecordingTarget target;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F (ParameterUpdateQueueTest, ManyChangesOfOneParameterGiveOneUpdateWithTheLastValue)
{
    for (int i = 0; i < 1000; ++i)
        queue.postUpdate (42, float (i) / 1000.0f, nullptr, -1);

    EXPECT_EQ (queue.countPending(), 1);
    queue.drainUpdates (target);
    EXPECT_EQ (target.controlUpdates, 1);
    // The last of the 1000 posts carries 999 / 1000.
    EXPECT_FLOAT_EQ (target.lastValues[42], 0.999f);
    EXPECT_EQ (queue.countPending(), 0);
    EXPECT_EQ (drain(), Calls {});
}

TEST_F (ParameterUpdateQueueTest, PostingNeverAllocates)
{
    const AllocationCounter counter;
    // 500 distinct keys against 380 entries, so the overflow path is covered too. The pointers are
    // ignored because these keys are not pane requests.
    for (int i = 0; i < 2000; ++i)
        queue.postUpdate (i % 500, 0.5f, i % 7 == 0 ? fakePane (uintptr_t (i + 1)) : nullptr, -1);
    // The table is full by now, so this post claims a pane slot, finds no entry and gives the slot
    // back.
    queue.postUpdate (ParameterUpdateQueue::kRefreshPane, 0.0f, fakePane (3), -1);
    queue.clearUpdates (0, 0, 0);
    EXPECT_EQ (counter.allocations(), 0);
}

TEST_F (ParameterUpdateQueueTest, DistinctKeysBeyondTheTableSetOverflowAndTheDrainRefreshesEverything)
{
    for (int key = 0; key < ParameterUpdateQueue::kEntryCount; ++key)
        queue.postUpdate (key, 0.5f, nullptr, -1);
    // The table is exactly full, but nothing has been dropped yet.
    EXPECT_FALSE (queue.hasOverflowed());
    // A waiting key still takes its own entry in a full table.
    queue.postUpdate (7, 0.25f, nullptr, -1);
    EXPECT_FALSE (queue.hasOverflowed());

    // Key 380 is the 381st distinct key and finds neither its own entry nor an empty one.
    queue.postUpdate (ParameterUpdateQueue::kEntryCount, 0.5f, nullptr, -1);
    EXPECT_TRUE (queue.hasOverflowed());

    const Calls calls = drain();
    // Stops the test before the indexing below could read past the end.
    ASSERT_GE (calls.size(), 2u);
    EXPECT_EQ (calls[0], "all -1 0 -1");
    EXPECT_EQ (calls[1], "titles");
    // The entries that did fit are still applied after the full refresh.
    EXPECT_EQ (target.controlUpdates, ParameterUpdateQueue::kEntryCount);
    EXPECT_FLOAT_EQ (target.lastValues[7], 0.25f);
    // The dropped value never reaches its control by itself; the full refresh stands in for it.
    EXPECT_EQ (target.lastValues.count (ParameterUpdateQueue::kEntryCount), 0u);
    EXPECT_FALSE (queue.hasOverflowed());
    EXPECT_EQ (drain(), Calls {});
}

TEST_F (ParameterUpdateQueueTest, RequestKeysDrainAsTheirRefreshes)
{
    struct Case
    {
        int key;
        float value;
        GOPane* pane;
        int intValue;
        Calls expected;
    };
    // Rows with -1.0f and -1 store float bits that are negative as an int, so their requests do
    // nothing. Keys -7 and -100 have no refresh and are taken out silently. The slice from 2800 is
    // the last of its part, so nothing is posted again.
    const std::vector<Case> cases = {
        { -2, 0.0f, nullptr, 3, { "all 3 1 -1", "titles" } },
        { -2, -1.0f, nullptr, -1, {} },
        { -3, 0.0f, nullptr, 2 * 40000 + 5, { "all 5 1 2", "titles" } },
        { -3, -1.0f, nullptr, -1, {} },
        { -5, 0.0f, nullptr, -1, { "all -1 0 -1", "titles" } },
        { -12, 0.0f, fakePane (9), -1, { "pane 9" } },
        { -12, 0.0f, nullptr, -1, {} },
        { -18, 0.0f, nullptr, 4 * 40000 + 2800, { "all 4 0 -1 from 2800" } },
        { -18, -1.0f, nullptr, -1, {} },
        { -7, 0.0f, nullptr, 1, {} },
        { -100, 0.0f, nullptr, 1, {} },
    };
    for (const auto& c : cases)
    {
        queue.postUpdate (c.key, c.value, c.pane, c.intValue);
        EXPECT_EQ (drain(), c.expected) << "key " << c.key;
        // Ignored requests must leave the table as well, or they would take up entries for good.
        EXPECT_EQ (queue.countPending(), 0) << "key " << c.key;
    }
}

TEST_F (ParameterUpdateQueueTest, LaterPaneRefreshReplacesTheWaitingOneAndFreesItsSlot)
{
    // Far more posts than the pane pool holds: each overwrite gives its slot back.
    for (uintptr_t i = 1; i <= 1000; ++i)
        queue.postUpdate (ParameterUpdateQueue::kRefreshPane, 0.0f, fakePane (i), -1);
    // A new pane claims its slot before the old one is freed, so two slots are in use for a
    // moment; without the freeing, the 380 slots would run out.
    EXPECT_FALSE (queue.hasOverflowed());
    EXPECT_EQ (drain(), (Calls { "pane 1000" }));
}

TEST_F (ParameterUpdateQueueTest, PartSlicesRunOneSlicePerDrainAndSeveralPartsWaitAtOnce)
{
    queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, 3 * 40000);
    queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, 5 * 40000 + 2400);
    // Two slices share one key and still keep an entry each.
    EXPECT_EQ (queue.countPending(), 2);

    EXPECT_EQ (drain(), (Calls { "all 3 0 -1 from 0", "all 5 0 -1 from 2400" }));
    // Each unfinished slice was posted again with its next start, and part 3 still comes first.
    // Part 5 ends here, since 2800 + 400 is past 2930.
    EXPECT_EQ (drain(), (Calls { "all 3 0 -1 from 400", "all 5 0 -1 from 2800" }));
    // Counts the two drains above, so the next start of part 3 is 2 x 400 = 800.
    int drains = 2;
    while (queue.countPending() > 0)
    {
        const Calls calls = drain();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0], "all 3 0 -1 from " + std::to_string (drains * 400));
        ++drains;
    }
    // The starts run from 0 to 2800, which makes eight slices.
    EXPECT_EQ (drains, 8); // 2930 parameters in slices of 400
}

TEST_F (ParameterUpdateQueueTest, ClearUpdatesEmptiesByKeyAndValueRange)
{
    for (int part = 0; part < 4; ++part)
        queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, part * 40000 + 800);
    queue.postUpdate (10, 0.5f, nullptr, -1);

    // The range 40000 to 119999 covers parts 1 and 2; the waiting values 800 of part 0 and 120800
    // of part 3 lie outside it.
    queue.clearUpdates (ParameterUpdateQueue::kRefreshPartSlice, 1 * 40000, 2 * 40000 + 39999);
    EXPECT_EQ (drain(), (Calls { "all 0 0 -1 from 800", "all 3 0 -1 from 800", "control 10 0.500000" }));

    queue.postUpdate (10, 0.5f, nullptr, -1);
    queue.postUpdate (ParameterUpdateQueue::kRefreshPane, 0.0f, fakePane (3), -1);
    // The drain above posted the next slices of parts 0 and 3 again, so this call has those to
    // remove besides the two new posts.
    queue.clearUpdates (0, 0, 0);
    EXPECT_EQ (queue.countPending(), 0);
    EXPECT_EQ (drain(), Calls {});
}

TEST_F (ParameterUpdateQueueTest, ChangeAfterAHoleInFrontOfItsWaitingEntryStillReplacesIt)
{
    queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, 800);
    queue.postUpdate (5, 0.1f, nullptr, -1);
    // Empties the first entry while key 5 still waits in the second.
    queue.clearUpdates (ParameterUpdateQueue::kRefreshPartSlice, 0, 39999);
    queue.postUpdate (5, 0.2f, nullptr, -1);
    // Had the newer value gone into the hole, two entries would wait and the drain would end on
    // the older 0.1.
    EXPECT_EQ (queue.countPending(), 1);
    EXPECT_EQ (drain(), (Calls { "control 5 0.200000" }));
}

TEST_F (ParameterUpdateQueueTest, WithoutTopPaneUpdatesAreDroppedAndNothingDrains)
{
    queue.postUpdate (1, 0.5f, nullptr, -1);
    queue.setEnabled (false);
    queue.postUpdate (2, 0.5f, nullptr, -1);
    // The post made before disabling still waits; the one made afterwards was dropped.
    EXPECT_EQ (queue.countPending(), 1);
    EXPECT_EQ (drain(), Calls {});

    queue.setEnabled (true);
    // Only the value posted while the table was enabled arrives, late but intact.
    EXPECT_EQ (drain(), (Calls { "control 1 0.500000" }));
}

TEST_F (ParameterUpdateQueueTest, PartParameterOneQueuesOneFreshSlicedRefreshOfItsPart)
{
    const PartUpdateRouting routing (8);
    // The tag is 663 + 8808 = 9471, parameter 1 of part 3.
    const int partThreeParameterOne = 663 + 3 * 2936;
    EXPECT_EQ (routing.partIndexOfTag (partThreeParameterOne, false), 3);
    EXPECT_EQ (routing.partIndexOfTag (partThreeParameterOne + 1, true), 3);
    // Parameter 2 of a part counts only in the alternate lookup.
    EXPECT_EQ (routing.partIndexOfTag (partThreeParameterOne + 1, false), -1);
    // Eight parts are numbered 0 to 7, so the tag that part 8 would have matches none.
    EXPECT_EQ (routing.partIndexOfTag (663 + 8 * 2936, false), -1);

    // A refresh already under way at 1200, which the routing must drop and restart from 0.
    queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, 3 * 40000 + 1200);
    EXPECT_FALSE (routing.routeControlUpdate (queue, target, partThreeParameterOne));
    EXPECT_FALSE (routing.routeControlUpdate (queue, target, partThreeParameterOne));
    // The second call cleared the slice queued by the first, so they do not pile up.
    EXPECT_EQ (queue.countPending(), 1);
    EXPECT_EQ (drain(), (Calls { "all 3 0 -1 from 0" }));

    target.calls.clear();
    EXPECT_TRUE (routing.routeControlUpdate (queue, target, PartUpdateRouting::kFullRefreshTag));
    // The full refresh goes straight to the target without the queue, and no titles call comes
    // with it.
    EXPECT_EQ (target.calls, (Calls { "all -1 1 -1" }));
    target.calls.clear();
    // Tag 100 is an ordinary master parameter: no refresh, and the value still goes to its
    // controls.
    EXPECT_TRUE (routing.routeControlUpdate (queue, target, 100));
    EXPECT_EQ (target.calls, Calls {});
}

TEST (ParameterUpdateQueueThreads, ConcurrentPostersAgainstTheDrainKeepKeysWithTheirValues)
{
    constexpr int threadCount = 4;
    constexpr int keysPerThread = 40;
    constexpr int rounds = 2000;

    ParameterUpdateQueue queue;
    queue.setEnabled (true);
    // Needs no lock, because the targets run on the draining thread and the posters never touch
    // it.
    std::vector<std::string> torn;

    struct CheckingTarget : RecordingTarget
    {
        std::vector<std::string>* torn = nullptr;
        void updateControl (int tag, float value) override
        {
            // Values are key x 10000 + round. The largest, 1591999, is below 2^24, so a float
            // holds it exactly and the division gives the key back.
            if (int (value) / 10000 != tag)
                torn->push_back (std::to_string (tag) + " got " + std::to_string (value));
            RecordingTarget::updateControl (tag, value);
            // Keeps the recorded text from growing over thousands of drains.
            calls.clear();
        }
        void refreshPaneControls (GOPane* pane) override
        {
            const uintptr_t n = reinterpret_cast<uintptr_t> (pane);
            // Valid pointers are 64, 128, 192 and 256, one for each posting thread.
            if (n % 64 != 0 || n / 64 < 1 || n / 64 > threadCount)
                torn->push_back ("pane " + std::to_string (n));
        }
    } checking;
    checking.torn = &torn;

    std::atomic<int> running { threadCount };
    std::vector<std::thread> posters;
    for (int t = 0; t < threadCount; ++t)
        posters.emplace_back ([&, t] {
            for (int round = 0; round < rounds; ++round)
            {
                for (int k = 0; k < keysPerThread; ++k)
                {
                    // Each thread has its own 40 keys, so the last value of a key is known
                    // whatever the timing.
                    const int key = t * keysPerThread + k;
                    queue.postUpdate (key, float (key * 10000 + round), nullptr, -1);
                }
                // The threads share this one key, so they compete for its entry and for the pane
                // slots.
                queue.postUpdate (ParameterUpdateQueue::kRefreshPane, 0.0f, fakePane (uintptr_t (t + 1)), -1);
            }
            running.fetch_sub (1);
        });

    int drains = 0;
    while (running.load() > 0)
    {
        queue.drainUpdates (checking);
        ++drains;
    }
    for (auto& poster : posters)
        poster.join();
    // Applies what was posted after the loop's last drain; the threads are joined, so nothing can
    // follow.
    queue.drainUpdates (checking);

    EXPECT_TRUE (torn.empty()) << (torn.empty() ? std::string() : torn.front());
    // 160 parameter keys and a few pane requests stay far below 380 entries, so no overflow may
    // occur.
    EXPECT_EQ (checking.fullRefreshes, 0);
    ASSERT_EQ (checking.lastValues.size(), size_t (threadCount * keysPerThread));
    for (const auto& [key, value] : checking.lastValues)
        EXPECT_EQ (int (value), key * 10000 + rounds - 1) << "key " << key;
    EXPECT_EQ (queue.countPending(), 0);
    // Confirms that draining took place while posters were still running.
    EXPECT_GT (drains, 0);
}
