/*
 * Ticks an eight-segment envelope one sample at a time and checks the levels it gives while held,
 * released, looped or stolen. The helper collects the levels and leaves the envelope where it
 * stopped, so consecutive calls with different modes play one continuous note. Mode 0 holds, 1
 * releases and 2 fades out.
 */
#include "EnvelopeTestLists.h"
#include "engine/modulation/Stage8EnvelopeADSR.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> run(Stage8EnvelopeADSR& envelope, int mode, int count, int* lastActive = nullptr)
{
    std::vector<float> out;
    for (int k = 0; k < count; ++k)
    {
        float level = 0.0f;
        int active = 0;
        envelope.tick(mode, level, active);
        out.push_back(level);
        if (lastActive != nullptr) *lastActive = active;
    }
    return out;
}
} // namespace

TEST(Stage8EnvelopeADSR, SustainsAtSegmentSevenAndReleases)
{
    const auto list =
        makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, {10, 10, 5, 5, 5, 5, 5, 20});
    Stage8EnvelopeADSR envelope(list, 0);
    int active = 1;
    const auto held = run(envelope, 0, 80, &active);
    // The attack reaches 1 on its tenth sample, so the first sample is already 0.1 and not 0.
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(held[k], 0.1f * static_cast<float>(k + 1), 1e-5f);
    EXPECT_EQ(envelope.segment, 7);
    EXPECT_EQ(held.back(), 0.5f);
    EXPECT_EQ(active, 0);

    const auto released = run(envelope, 1, 22);
    // The first released sample still has the held level. Ten samples later half of the 20-sample
    // release is over, which leaves 0.25.
    EXPECT_EQ(released[0], 0.5f);
    EXPECT_NEAR(released[10], 0.25f, 1e-5f);
    EXPECT_EQ(envelope.done, 1);
    EXPECT_EQ(released.back(), 0.0f);
}

TEST(Stage8EnvelopeADSR, LoopNeverStartsBeyondSegmentSix)
{
    const auto list =
        makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}, {10, 10, 5, 5, 5, 5, 5, 20});
    Stage8EnvelopeADSR envelope(list, 9, 12, 0);
    // A start of 9 and an end of 12 lie beyond the list and are limited to 6 and 7.
    EXPECT_EQ(envelope.loopStart, 6);
    EXPECT_EQ(envelope.loopEnd, 7);
    Stage8EnvelopeADSR looping(list, 1, 0);
    EXPECT_EQ(looping.loopStart, 0);
    EXPECT_EQ(looping.loopEnd, 7);
    // The first seven segments last 45 samples, so 200 ticks go round more than four times without
    // entering the release segment.
    run(looping, 0, 200);
    EXPECT_LT(looping.segment, 7);
}

TEST(Stage8EnvelopeADSR, StepShapesHoldAtFullLevel)
{
    for (int shape : {3, 7})
    {
        auto list = makeList({0.2f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.0f},
                             {100, 5, 5, 5, 5, 5, 5, 20}, {shape});
        list.curves[0] = 0.3f; // not used for the hold level here
        Stage8EnvelopeADSR envelope(list, 0);
        EXPECT_EQ(envelope.holdLevels[0], 1.0f);
        const auto out = run(envelope, 0, 49);
        if (shape == 7)
        {
            // Shape 7 bends from the hold level 1 towards 0.4: at progress 0.5 it gives 1 - 0.75 x
            // 0.6 = 0.55. Shape 3 is still at 1 after these 49 samples.
            EXPECT_EQ(envelope.level,
                      1.0f +
                          (2.0f * envelope.progress - envelope.progress * envelope.progress) * (0.4f - 1.0f));
            EXPECT_LT(out.back(), 1.0f);
        }
        else
        {
            EXPECT_EQ(out.back(), 1.0f);
        }
    }
}

TEST(Stage8EnvelopeADSR, ShortListIsPadded)
{
    // Attack 10, decay 10 to 0.5, sustain, release 20: as a 4-segment list.
    const auto list = makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {10, 10, 5, 20});
    Stage8EnvelopeADSR envelope(list, 0);
    // Padding repeats the sustain level up to point 7 and keeps the last segment, with its 20
    // samples, as the release.
    EXPECT_EQ(envelope.levels[7], 0.5f);
    EXPECT_EQ(envelope.levels[8], 0.0f);
    EXPECT_EQ(envelope.releaseRemaining, 20);
    const auto held = run(envelope, 0, 60);
    EXPECT_NEAR(held[9], 1.0f, 1e-5f);
    EXPECT_EQ(held.back(), 0.5f);
    const auto released = run(envelope, 1, 22);
    EXPECT_NEAR(released[10], 0.25f, 1e-5f);
    EXPECT_EQ(envelope.done, 1);
}

TEST(Stage8EnvelopeADSR, StolenVoiceFades)
{
    const auto list = makeList({0.0f, 1.0f, 0.5f, 0.5f, 0.0f}, {10, 10, 5, 20});
    Stage8EnvelopeADSR envelope(list, 0);
    run(envelope, 0, 40);
    const auto fade = run(envelope, 2, 1002);
    EXPECT_EQ(fade[0], 0.5f);
    EXPECT_NEAR(fade[1], 0.5f * 0.995f, 1e-6f);
    // After the first sample, each tick multiplies the level by 0.995; a thousand of them bring
    // 0.5 down to about 0.0033.
    EXPECT_NEAR(fade[1000], 0.5f * std::pow(0.995f, 1000.0f), 1e-4f);
    EXPECT_EQ(envelope.done, 1);
}
