// The hand-off of choices by name from the audio thread to the part's job: the job makes each waiting choice
// once, the latest of a parameter; a later choice by value drops a waiting one, or stops one being made
// from being applied; names too long for the fixed slots and a full queue are refused.

#include "engine/part/NamedChoiceQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
