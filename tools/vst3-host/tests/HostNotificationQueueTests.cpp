// The queue that carries edits and restart requests from the audio and loader
// threads to the host's UI thread.

#include "plugin/vst3/HostNotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Each producer sends its own index as id and a rising count as value, so the consumer can check
// every producer's order separately, however their items interleave.
TEST(HostNotificationQueue, KeepsEachProducersOrderAcrossThreads)
{
    auto queue = std::make_unique<HostNotificationQueue>();
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    std::atomic<bool> done{false};
    // These need no atomics: only the consumer touches them while it runs, and the test reads the
    // results after joining it.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool ordered = true;

    std::thread consumer(
        [&]
        {
            HostNotificationQueue::Item item;
            for (;;)
            {
                // Read before draining, not after. Once done is seen as true all pushes are over,
                // so the drain that follows empties the queue; read afterwards, items pushed
                // between the drain and the check could be missed.
                const bool finished = done.load();
                while (queue->pop(item))
                {
                    ordered = ordered && static_cast<int>(item.value) == next[static_cast<size_t>(item.id)];
                    ++next[static_cast<size_t>(item.id)];
                    ++received;
                }
                if (finished) break;
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back(
            [&queue, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    HostNotificationQueue::Item item{HostNotificationQueue::kPerformEdit, p,
                                                     static_cast<double>(i)};
                    // A refused item is retried, so the final count must be exactly 80000.
                    while (!queue->push(item))
                        std::this_thread::yield();
                }
            });
    }
    for (auto& t : producers)
        t.join();
    done.store(true);
    consumer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kProducers * kPerProducer);
}

// With no consumer running, a push that waited for room would hang the test instead of returning
// false.
TEST(HostNotificationQueue, FullQueueRefusesWithoutBlocking)
{
    auto queue = std::make_unique<HostNotificationQueue>();
    HostNotificationQueue::Item item{HostNotificationQueue::kRestart, 16, 0.0};
    for (uint32_t i = 0; i < HostNotificationQueue::kCapacity; ++i)
        ASSERT_TRUE(queue->push(item));
    EXPECT_FALSE(queue->push(item));
    HostNotificationQueue::Item out;
    ASSERT_TRUE(queue->pop(out));
    EXPECT_EQ(out.id, 16);
    // One pop must make room for one more item.
    EXPECT_TRUE(queue->push(item));
}
