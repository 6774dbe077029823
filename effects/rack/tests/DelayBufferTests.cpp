/*
 * Checks a sample buffer against its fields and a tap crossfader block by block. The buffer must
 * keep array, length and position in step, also after a refused resize; the fader carries its fade
 * from one update to the next.
 */
#include "effects/rack/DelayBuffer.h"

#include <gtest/gtest.h>

TEST(DelayBuffer, ResizeRewindsClearsAndNeverClaimsSamplesItLacks)
{
    DelayBuffer buffer;
    ASSERT_TRUE(buffer.resize(8));
    float* array = buffer.samples;
    buffer.samples[3] = 1.0f;
    buffer.position = 5;
    ASSERT_TRUE(buffer.resize(8)); // same length: rewinds and clears only
    EXPECT_EQ(buffer.samples, array);
    EXPECT_EQ(buffer.position, 0);
    EXPECT_EQ(buffer.samples[3], 0.0f);
    for (int n : {0, -4, DelayBuffer::kMaxLength + 1, 2147483647})
    {
        // A refused length also lets go of the 8 samples held before; clear() below must then cope
        // with a null array.
        EXPECT_FALSE(buffer.resize(n)) << n;
        EXPECT_EQ(buffer.samples, nullptr);
        EXPECT_EQ(buffer.length, 0);
    }
    buffer.clear();
}

TEST(TapCrossfader, FadesInBlocksAndQueuesALaterTarget)
{
    TapCrossfader fader;
    fader.setFadeLength(100);
    int tapA, tapB;
    float gainA, gainB;
    EXPECT_FALSE(fader.update(0, 32, tapA, gainA, tapB, gainB));
    EXPECT_EQ(tapA, 0);
    EXPECT_EQ(gainA, 1.0f);
    const float expected[] = {0.68f, 0.36f, 0.04f};
    for (float g : expected)
    {
        EXPECT_TRUE(fader.update(50, 32, tapA, gainA, tapB, gainB));
        EXPECT_EQ(tapA, 0);
        EXPECT_EQ(tapB, 50);
        // Each block takes 32/100 off the old tap: 1 - 0.32 = 0.68, then 0.36 and 0.04. The next
        // fade starts afresh at 0.68.
        EXPECT_FLOAT_EQ(gainA, g);
        EXPECT_FLOAT_EQ(gainB, 1.0f - g);
    }
    // A new target during the fade starts the next fade right after this one.
    EXPECT_TRUE(fader.update(70, 32, tapA, gainA, tapB, gainB));
    EXPECT_EQ(tapA, 50);
    EXPECT_EQ(tapB, 70);
    EXPECT_FLOAT_EQ(gainA, 0.68f);
}
