/*
 * Tests how BrowserQueryRunner delivers answers when queries overlap. submit returns a rising
 * generation number and does not wait for the query; waitForResult blocks up to the given
 * milliseconds, and takeResult hands over a finished answer once. The tests use these numbers to
 * tell which query an answer belongs to.
 */
#include "BrowserTestSupport.h"

#include "gui/browser/BrowserQueryRunner.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace browsertest;

using BrowserQueryThreads = PatchIndexFixture;

TEST_F(BrowserQueryThreads, ASlowOldQueryEndingAfterANewOneIsDropped)
{
    BrowserQueryRunner runner(index.get());
    std::promise<void> newSubmitted;
    std::shared_future<void> released = newSubmitted.get_future().share();
    std::atomic<int> held{0};
    // Holds back generation 1 after it has run but before its answer is delivered. Other
    // generations pass straight through.
    runner.setAfterRunHook([&](uint64_t generation)
                           {
                               if (generation == 1)
                               {
                                   held = 1;
                                   released.wait(); // the old query is still busy when the new one comes
                               }
                           });

    BrowserQueryInput old = plainInput();
    old.searchText = "bass";
    EXPECT_EQ(runner.submit(old), 1u);
    // Wait until the first query is inside the hook; otherwise the second submit could overtake it
    // and there would be no late answer to drop.
    while (held.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    BrowserQueryInput fresh = plainInput();
    fresh.searchText = "pad";
    EXPECT_EQ(runner.submit(fresh), 2u);
    BrowserQueryResult early;
    EXPECT_FALSE(runner.takeResult(early)) << "nothing is ready while the old query runs";
    // Must come before the wait below, since the held query blocks the runner until it is
    // released.
    newSubmitted.set_value();

    ASSERT_TRUE(runner.waitForResult(10000));
    BrowserQueryResult result;
    ASSERT_TRUE(runner.takeResult(result));
    EXPECT_EQ(result.generation, 2u);
    EXPECT_EQ(rowNames(result), (Names{"Soft Pad", "Warm Pad 2"}));
    // The one dropped answer is that of "bass", generation 1.
    EXPECT_EQ(runner.droppedCount(), 1);
    EXPECT_FALSE(runner.takeResult(result)) << "an answer is taken once";
}

// Nothing waits between the submits, so how many of the earlier texts really run depends on
// timing. Only the last answer is checked: "pad" brings the two pads and "bell" adds FM Bell.
TEST_F(BrowserQueryThreads, QueriesTypedInQuickSuccessionEndWithTheLastOnesAnswer)
{
    BrowserQueryRunner runner(index.get());
    const char* typed[] = {"p", "pa", "pad", "pad ", "pad O", "pad OR", "pad OR bell"};
    for (const char* text : typed)
    {
        BrowserQueryInput input = plainInput();
        input.searchText = text;
        runner.submit(input);
    }
    ASSERT_TRUE(runner.waitForResult(10000));
    BrowserQueryResult result;
    ASSERT_TRUE(runner.takeResult(result));
    EXPECT_EQ(result.generation, runner.latestGeneration());
    EXPECT_EQ(rowNames(result), (Names{"FM Bell", "Soft Pad", "Warm Pad 2"}));
}

TEST_F(BrowserQueryThreads, AChangedIndexIsReadAgainByTheNextQuery)
{
    BrowserQueryRunner runner(index.get());
    BrowserQueryInput input = plainInput();
    input.searchText = "glass";
    runner.submit(input);
    ASSERT_TRUE(runner.waitForResult(10000));
    BrowserQueryResult before;
    ASSERT_TRUE(runner.takeResult(before));
    EXPECT_TRUE(before.rows.empty());

    // The order matters: write the file, rebuild the library's index from disk, then make the
    // runner forget the entries it has read, and only then submit. The same input now finds the
    // new patch.
    writeObject("Keys/Glass Keys.prt_nbr", "Type=Synth;", userFolder);
    ASSERT_TRUE(index->rebuildLibraryIndex("My Sounds"));
    runner.invalidateEntries();
    runner.submit(input);
    ASSERT_TRUE(runner.waitForResult(10000));
    BrowserQueryResult after;
    ASSERT_TRUE(runner.takeResult(after));
    EXPECT_EQ(rowNames(after), (Names{"Glass Keys"}));
    EXPECT_EQ(rowNames(before), Names{}) << "the old answer keeps its own entries";
}
