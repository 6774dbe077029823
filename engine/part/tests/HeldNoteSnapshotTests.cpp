// The held keys handed from the audio thread to the editor: published only after a reader asked,
// note-offs and out-of-range keys, the velocities held, and no allocation on the writer's side.

#include "engine/part/HeldNoteSnapshot.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

TEST(HeldNoteRecorder, PublishesTheHeldKeysOnlyAfterAReaderAsked)
{
    HeldNoteRecorder recorder;
    HeldNoteSnapshot seen;
    recorder.note(60, 100);
    recorder.publishIfAsked(); // nobody asked yet: nothing is published
    EXPECT_FALSE(recorder.read(seen));
    EXPECT_FALSE(seen.isHeld(60));

    recorder.publishIfAsked(); // the read above asked
    ASSERT_TRUE(recorder.read(seen));
    EXPECT_TRUE(seen.isHeld(60));
    EXPECT_EQ(seen.velocities[60], 100);

    // Changes after a publish wait for the next request and publish.
    recorder.note(60, 0);
    recorder.note(64, 30);
    ASSERT_TRUE(recorder.read(seen));
    EXPECT_TRUE(seen.isHeld(60));
    recorder.publishIfAsked();
    ASSERT_TRUE(recorder.read(seen));
    EXPECT_FALSE(seen.isHeld(60));
    EXPECT_TRUE(seen.isHeld(64));
}

TEST(HeldNoteRecorder, KeepsKeysAndVelocitiesInRange)
{
    struct Case
    {
        int key, velocity;
        bool held;
        int stored;
    };
    const Case cases[] = {{0, 1, true, 1},    {127, 127, true, 127}, {5, 300, true, 127}, {-1, 90, false, 0},
                          {128, 90, false, 0}, {7, 0, false, 0},      {8, -4, false, 0}};
    HeldNoteRecorder recorder;
    for (const Case& c : cases)
        recorder.note(c.key, c.velocity);
    HeldNoteSnapshot seen;
    recorder.read(seen);
    recorder.publishIfAsked();
    ASSERT_TRUE(recorder.read(seen));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " velocity " << c.velocity);
        EXPECT_EQ(seen.isHeld(c.key), c.held);
        if (c.held)
        {
            EXPECT_EQ(seen.velocities[size_t(c.key)], c.stored);
        }
    }
    EXPECT_TRUE(seen.isVelocityHeld(127));
    EXPECT_TRUE(seen.isVelocityHeld(1));
    EXPECT_FALSE(seen.isVelocityHeld(90));
    EXPECT_FALSE(seen.isVelocityHeld(0)); // a key that is up holds no velocity

    recorder.allNotesOff();
    recorder.publishIfAsked();
    ASSERT_TRUE(recorder.read(seen));
    EXPECT_FALSE(seen.isHeld(0));
    EXPECT_FALSE(seen.isHeld(127));
}

TEST(HeldNoteRecorder, RecordingAndPublishingAllocateNothing)
{
    HeldNoteRecorder recorder;
    HeldNoteSnapshot seen;
    recorder.read(seen);
    AllocationCounter counter;
    for (int k = 0; k < 128; ++k)
        recorder.note(k, k % 2 == 0 ? 64 : 0);
    recorder.publishIfAsked();
    EXPECT_EQ(counter.allocations(), 0);
    ASSERT_TRUE(recorder.read(seen));
    EXPECT_TRUE(seen.isHeld(2));
    EXPECT_FALSE(seen.isHeld(3));
}
