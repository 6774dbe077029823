/*
 * Runs short envelopes, with segment lengths given in samples, through tick, advance and
 * renderBlock, and compares the results with values worked out by hand. An envelope carries its
 * state from call to call, so most tests first play it held in mode 0 and then continue the same
 * object in mode 1 for a release or mode 2 for a quick fade. The remaining tests cover seeks,
 * delays, tick sizes, block rendering against ticks, memory use and lists with values out of
 * range.
 */
#include "foundation/testing/AllocationCounter.h"
#include "EnvelopeTestLists.h"
#include "engine/modulation/Stage8Envelope.h"
#include "engine/modulation/Stage8EnvelopeADSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Each call goes on from where the envelope stood, so two runs in a row make one longer run.
// Events are appended to what the vector already holds: after runs of 25 and 1, the last entry is
// index 25.
std::vector<float> tickRun(Stage8Envelope& envelope, int mode, int count, std::vector<int>* events = nullptr)
{
    std::vector<float> out;
    for (int k = 0; k < count; ++k)
    {
        float level = 0.0f;
        int active = 0;
        int event = 0;
        envelope.tick(mode, level, active, event);
        out.push_back(level);
        if (events != nullptr) events->push_back(event);
    }
    return out;
}
} // namespace

TEST(Stage8Envelope, LinearSegmentsFollowTheirSlopes)
{
    // Attack 0 -> 1 in 10, decay 1 -> 0.5 in 20, sustain 0.5, release to 0 in 40.
    const auto list = makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {10, 20, 5, 40});
    Stage8Envelope envelope(list, 0, 0);
    const auto out = tickRun(envelope, 0, 60);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(out[k], 0.1f * static_cast<float>(k + 1), 1e-5f) << k;
    // The decay is read from index 11, not 10, because the tick that passes the boundary takes up
    // one output. out[11] is 0.975 and out[30] is 0.5.
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(out[11 + k], 1.0f - 0.025f * static_cast<float>(k + 1), 1e-5f) << k;
    EXPECT_NEAR(out.back(), 0.5f, 1e-6f);
}

TEST(Stage8Envelope, LoadingLeavesTheCallersListAlone)
{
    auto list = makeList({0.0f, 1.0f, 1.0f, 0.5f, 0.0f}, {0, 10, 0, 20});
    Stage8Envelope envelope(list, 0, 0);
    // The envelope raises a zero length to 1 in its own copy only. The starts are still built from
    // the zero, so the third point lies at 10 and not at 11.
    EXPECT_EQ(list.lengths[0], 0);
    EXPECT_EQ(list.lengths[2], 0);
    EXPECT_EQ(envelope.stages.lengths[0], 1);
    // A zero-length segment takes no time: both points start at 0.
    EXPECT_EQ(envelope.starts[0], envelope.starts[1]);
    EXPECT_EQ(envelope.starts[2], 10);
}

TEST(Stage8Envelope, RestingEnvelopeIsInactiveFromTheSecondCall)
{
    const auto list = makeList({0.0f, 0.5f, 0.5f, 0.0f}, {20, 5, 30});
    Stage8Envelope envelope(list, 0, 0);
    std::vector<int> active;
    float level = 0.0f;
    for (int block = 0; block < 6; ++block)
    {
        int a = 0;
        int event = 0;
        envelope.advance(0, level, a, 16, event);
        active.push_back(a);
    }
    EXPECT_EQ(level, 0.5f);
    // Block 1 reaches the sustain point; block 2 rests for the first time, block 3 on is inactive.
    EXPECT_EQ(active, (std::vector<int>{1, 1, 1, 0, 0, 0}));

    // The values start at the opposite of what is expected, so both must be written by tick.
    float tickLevel = 0.0f;
    int tickActive = 1;
    int event = 0;
    envelope.tick(0, tickLevel, tickActive, event);
    EXPECT_EQ(tickActive, 0);
    EXPECT_EQ(tickLevel, 0.5f);
}

TEST(Stage8Envelope, ReleaseFromTheMiddleOfTheAttack)
{
    const auto list = makeList({0.0f, 1.0f, 0.8f, 0.8f, 0.0f}, {100, 10, 5, 50});
    Stage8Envelope envelope(list, 0, 0);
    const auto held = tickRun(envelope, 0, 40);
    const float atRelease = held.back();
    EXPECT_NEAR(atRelease, 0.4f, 1e-5f);
    // The first release tick repeats the held level, 50 more bring it down to 0, and the last one
    // raises done, hence 52. Halfway, at index 25, the level is 0.2.
    const auto released = tickRun(envelope, 1, 52);
    EXPECT_NEAR(released[0], atRelease, 1e-6f);
    for (int k = 1; k <= 50; ++k)
        EXPECT_NEAR(released[k], atRelease * (1.0f - static_cast<float>(k) / 50.0f), 1e-5f) << k;
    EXPECT_EQ(envelope.done, 1);
}

TEST(Stage8Envelope, StolenVoiceFadesByAFixedFactor)
{
    // A release of 50000 samples cannot end within 1003 ticks, so the end seen here must come from
    // the fade. The end level of 0.25 is well above the faded level, about 0.005 after 1000 steps,
    // which makes the final jump visible.
    const auto list = makeList({0.0f, 1.0f, 0.8f, 0.8f, 0.25f}, {10, 10, 5, 50000});
    Stage8Envelope envelope(list, 0, 0);
    tickRun(envelope, 0, 60);
    const auto fade = tickRun(envelope, 2, 1003);
    EXPECT_NEAR(fade[0], 0.8f, 1e-6f);
    double expected = 0.8;
    for (int k = 1; k <= 1000; ++k)
    {
        expected *= 0.995f;
        ASSERT_NEAR(fade[k], expected, 1e-5) << k;
    }
    EXPECT_EQ(fade[1001], 0.25f);
    EXPECT_EQ(envelope.done, 1);
}

TEST(Stage8Envelope, LoopWrapRaisesItsEvent)
{
    // Only the first three segments loop, 30 samples in total; the release is left out. In 95
    // ticks the wraps fall at 30, 60 and 90.
    auto list = makeList({0.0f, 1.0f, 0.2f, 0.6f, 0.0f}, {10, 10, 10, 20});
    Stage8Envelope envelope(list, 1, 0);
    std::vector<int> events;
    const auto out = tickRun(envelope, 0, 95, &events);
    // Segment n - 2 ends at 30; the tick that passes it wraps.
    std::vector<int> wraps;
    for (int k = 0; k < static_cast<int>(events.size()); ++k)
        if (events[k] != 0) wraps.push_back(k);
    ASSERT_EQ(wraps.size(), 3u);
    EXPECT_EQ(wraps[0], 30);
    EXPECT_EQ(wraps[1] - wraps[0], 30);
    // The loop restarts from the last-but-one level.
    EXPECT_FLOAT_EQ(envelope.levels[0], 0.6f);
    // After the wrap the first segment climbs from 0.6 to 1 in 10 ticks, so its first step is
    // 0.04.
    EXPECT_NEAR(out[wraps[0] + 1], 0.6f + 0.04f, 1e-5f);
}

TEST(Stage8Envelope, PendingSpeedChangeWaitsForTheWrap)
{
    auto list = makeList({0.0f, 1.0f, 0.2f, 0.6f, 0.0f}, {10, 10, 10, 20});
    Stage8Envelope envelope(list, 1, 0);
    tickRun(envelope, 0, 5);
    envelope.setSpeed(1.0f, true);
    std::vector<int> events;
    // With the 5 ticks before, this makes 30, one short of the wrap. The old speed must still hold
    // here, and the next tick brings the event and the new speed together.
    tickRun(envelope, 0, 25, &events);
    EXPECT_EQ(envelope.speed, 1.0f);
    EXPECT_EQ(events[24], 0);
    tickRun(envelope, 0, 1, &events);
    EXPECT_EQ(events.back(), 1);
    EXPECT_EQ(envelope.speed, 10.0f);
}

TEST(Stage8Envelope, SeekBeyondTheLastStartChangesNothing)
{
    const auto list = makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {10, 20, 5, 40});
    Stage8Envelope envelope(list, 0, 0);
    envelope.seek(1000.0f, 1);
    EXPECT_EQ(envelope.segment, 0);
    EXPECT_EQ(envelope.position, 0.0f);
    // Position 15 is 5 samples into the decay that starts at 10, which gives 0.875.
    envelope.seek(15.0f, 1);
    EXPECT_EQ(envelope.segment, 1);
    EXPECT_NEAR(envelope.level, 1.0f - 0.025f * 5.0f, 1e-5f);
}

TEST(Stage8Envelope, BlockRenderingMatchesTicks)
{
    const auto list = makeList({0.0f, 1.0f, 0.3f, 0.3f, 0.0f}, {300, 200, 5, 100}, {0, 14, 0, 0});
    Stage8Envelope blocks(list, 0, 0);
    Stage8Envelope ticks(list, 0, 0);
    for (int block = 0; block < 4; ++block)
    {
        float out[128];
        int done[128];
        int event = 0, first = 0, resting = 0;
        blocks.renderBlock(100, 0, out, done, event, first, resting);
        const auto expected = tickRun(ticks, 0, 100);
        // The first block lies in a straight segment and is held to a tight limit. The last starts
        // at 300, in the segment of shape 14, where a block is drawn as a line between two curve
        // values and cannot follow each tick exactly.
        for (int k = 0; k < 100; ++k)
            ASSERT_NEAR(out[k], expected[k], block == 0 ? 1e-5f : 2e-3f) << block << " " << k;
    }
}

TEST(Stage8Envelope, EveryShapeStaysInRange)
{
    for (int shape = 0; shape <= 21; ++shape)
    {
        auto list = makeList({0.0f, 1.0f, 0.3f, 0.7f, 0.0f}, {40, 40, 40, 40}, {shape, shape, shape, shape});
        for (int i = 0; i < 4; ++i)
            list.curves[i] = 0.2f + 0.2f * static_cast<float>(i);
        Stage8Envelope envelope(list, 1, 0);
        // One pass of the loop is 120 samples, so 300 ticks play each held segment at least twice,
        // with a different curve value in each. The 60 release ticks outlast the release of 40.
        const auto held = tickRun(envelope, 0, 300);
        const auto released = tickRun(envelope, 1, 60);
        for (float v : held)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << shape;
        for (float v : released)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << shape;
        EXPECT_EQ(envelope.done, 1) << shape;
    }
}

TEST(Stage8Envelope, AudioThreadPathsNeverAllocate)
{
    const auto longList = makeList({0.0f, 1.0f, 0.3f, 0.7f, 0.4f, 0.9f, 0.1f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
                                   {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    const auto shortList = makeList({0.0f, 1.0f, 0.5f, 0.0f}, {10, 10, 10});
    Stage8Envelope envelope(shortList, 1, 0);
    // The counter starts after the lists and the envelope are built, as those may allocate.
    // Loading 11 segments into an envelope built with 3 must then fit the storage it already has.
    AllocationCounter counter;
    envelope.load(longList, 1, 0, 5.0f, 0, 0, 120.0f, 1);
    float level = 0.0f;
    int active = 0, event = 0;
    for (int k = 0; k < 50; ++k)
        envelope.advance(0, level, active, 64, event);
    envelope.reloadWhilePlaying(shortList);
    envelope.advance(1, level, active, 128, event);
    envelope.load(shortList, 0, 0, 0.0f, 0, 0, 120.0f, 1);
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(Stage8Envelope, DelayHoldsTheEnvelopeAtZero)
{
    const auto list = makeList({0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {100, 10, 5, 10});
    Stage8Envelope envelope(list, 0, 0);
    envelope.load(list, 0, 0, 0.0f, 0, 40, 120.0f, 1);
    // Level and active start at 1, so the delayed block has to write both zeros itself. The delay
    // of 40 comes from the second load, as the constructor call gives none.
    float level = 1.0f;
    int active = 1, event = 0;
    envelope.advance(0, level, active, 32, event);
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(active, 0);
    envelope.advance(0, level, active, 32, event); // 8 frames of delay left, then 24 run
    EXPECT_EQ(active, 1);
    EXPECT_NEAR(envelope.level, 0.24f, 1e-5f);
}

TEST(Stage8Envelope, LargerTicksCoverSeveralSamples)
{
    const auto list = makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {100, 40, 5, 40});
    Stage8Envelope coarse(list, 0, 0);
    Stage8Envelope fine(list, 0, 0);
    // One tick of size 4 must land where the fourth single tick does, and 25 of them cover the
    // attack of 100 exactly.
    coarse.setTickSize(4);
    for (int k = 0; k < 25; ++k) // through the attack

    {
        const auto c = tickRun(coarse, 0, 1);
        const auto f = tickRun(fine, 0, 4);
        ASSERT_NEAR(c[0], f[3], 1e-5f) << k;
    }
}

TEST(Stage8Envelope, OddListsNeverBreakTheRenderers)
{
    // The fixed seed makes a failing trial repeatable. The ranges run past the valid ones on both
    // sides, with negative lengths and levels from -0.5 to 1.5.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> count(3, 12);
    std::uniform_int_distribution<int> shape(-2, 24);
    std::uniform_int_distribution<int> length(-50, 200);
    std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int n = count(random);
        MultiModeEnvelopeInitializer list(n);
        for (int i = 0; i <= n; ++i)
        {
            list.levels[i] = trial % 17 == 0 && i == 1 ? std::nanf("") : unit(random);
            list.curves[i] = unit(random);
            list.shapes[i] = shape(random);
            // Two lengths of this size already add up to more than an int can hold, which tests
            // how the starts are summed.
            list.lengths[i] = trial % 23 == 0 ? 2000000000 : length(random);
        }
        Stage8Envelope envelope(list, trial % 2, 0, static_cast<float>(trial));
        Stage8EnvelopeADSR slice(list, trial % 2, 0);
        envelope.setSpeed(unit(random), trial % 3 == 0);
        for (int k = 0; k < 400; ++k)
        {
            // After 250 held steps, even trials release normally and odd ones, which are also the
            // looping ones, fade quickly.
            const int mode = k < 250 ? 0 : (trial % 2 == 0 ? 1 : 2);
            float level = 0.0f, sliceLevel = 0.0f;
            int active = 0, event = 0;
            // Mixing in a block each 50 steps checks that advance and tick can take turns on one
            // state. The block lengths vary: 1, 51, 101, then 23.
            if (k % 50 == 0)
                envelope.advance(mode, level, active, 1 + k % 128, event);
            else
                envelope.tick(mode, level, active, event);
            slice.tick(mode, sliceLevel, active);
            ASSERT_TRUE(level >= 0.0f && level <= 1.0f) << trial << " " << k;
            ASSERT_TRUE(std::isfinite(sliceLevel)) << trial << " " << k;
        }
        if (trial % 5 == 0) envelope.reloadWhilePlaying(list);
    }
}
