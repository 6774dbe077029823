// The hand-off of choices by name from the audio thread to the part's job: the job makes each waiting choice
// once, the latest of a parameter; a later choice by value drops a waiting one, or stops one being made
// from being applied; names too long for the fixed slots and a full queue are refused; a cancel racing with
// the audio thread's posts and the job never drops a choice of another parameter.

#include "engine/part/NamedChoiceQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Made = std::vector<std::pair<int, std::string>>;

/** Takes every waiting choice; cancelDuring, when not -1, is cancelled while the job resolves. */
Made takeAllOf(NamedChoiceQueue& queue, int cancelDuring = -1)
{
    Made made;
    queue.takeAll(
        [&](int id, const char* name, auto& stillWanted)
        {
            if (cancelDuring >= 0) queue.cancel(cancelDuring);
            if (stillWanted()) made.emplace_back(id, name);
        });
    return made;
}
} // namespace

TEST(NamedChoiceQueue, TheJobMakesTheLatestNameOfEachParameterUnlessAValueReplacedIt)
{
    NamedChoiceQueue queue;
    EXPECT_TRUE(queue.post(7, "Bright"));
    EXPECT_TRUE(queue.post(9, "LFO1"));
    EXPECT_TRUE(queue.post(7, "Click")); // replaces the waiting "Bright"
    EXPECT_TRUE(queue.isBusy());
    Made made = takeAllOf(queue);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (Made{{7, "Click"}, {9, "LFO1"}}));
    EXPECT_FALSE(queue.isBusy());
    EXPECT_TRUE(takeAllOf(queue).empty()) << "each choice is made once";

    // A value set before the job runs drops the waiting name; one set while the job resolves stops it.
    ASSERT_TRUE(queue.post(7, "Bright"));
    ASSERT_TRUE(queue.post(8, "Saw"));
    queue.cancel(7);
    EXPECT_EQ(takeAllOf(queue), (Made{{8, "Saw"}}));
    ASSERT_TRUE(queue.post(7, "Bright"));
    EXPECT_TRUE(takeAllOf(queue, 7).empty());
    EXPECT_FALSE(queue.isBusy());
}

TEST(NamedChoiceQueue, ANameTooLongOrAFullQueueIsRefusedAndTheWaitingChoicesStay)
{
    NamedChoiceQueue queue;
    EXPECT_FALSE(queue.post(1, std::string(NamedChoiceQueue::kNameBytes, 'x').c_str()));
    EXPECT_FALSE(queue.post(1, nullptr));
    EXPECT_TRUE(queue.post(1, std::string(NamedChoiceQueue::kNameBytes - 1, 'y').c_str()));
    for (int id = 2; id <= NamedChoiceQueue::kSlots; ++id)
        ASSERT_TRUE(queue.post(id, "z"));
    EXPECT_FALSE(queue.post(100, "z")) << "every slot waits";
    const Made made = takeAllOf(queue);
    ASSERT_EQ(made.size(), static_cast<size_t>(NamedChoiceQueue::kSlots));
    EXPECT_EQ(made.front().second, std::string(NamedChoiceQueue::kNameBytes - 1, 'y'));
    EXPECT_TRUE(queue.post(100, "z")) << "slots are free again";
}

TEST(NamedChoiceQueue, ACancelOfOneParameterNeverDropsAChoiceOfAnotherThatReusedItsSlot)
{
    // The audio thread posts a choice of parameter 1 and one of parameter 2 each round, in turn first, so that
    // parameter 2's choices reuse slots that held parameter 1's; another thread cancels parameter 1 all along.
    // Every choice of parameter 2 must be made: the round waits (bounded) until the job made it.
    NamedChoiceQueue queue;
    std::atomic<bool> stop{false};
    std::atomic<int> madeRound{-1};
    std::thread job(
        [&]
        {
            while (!stop.load())
                queue.takeAll(
                    [&](int id, const char* name, auto& stillWanted)
                    {
                        if (stillWanted() && id == 2) madeRound.store(std::atoi(name));
                    });
        });
    std::thread canceller(
        [&]
        {
            while (!stop.load())
                queue.cancel(1);
        });
    constexpr int kRounds = 20000;
    int lostRound = -1;
    for (int round = 0; round < kRounds && lostRound < 0; ++round)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%d", round);
        if (round % 2 == 0) queue.post(1, "first");
        ASSERT_TRUE(queue.post(2, name));
        if (round % 2 == 1) queue.post(1, "first");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (madeRound.load() != round && lostRound < 0)
            if (std::chrono::steady_clock::now() > deadline) lostRound = round;
    }
    stop = true;
    job.join();
    canceller.join();
    EXPECT_EQ(lostRound, -1) << "a cancel of parameter 1 dropped parameter 2's choice";
}
