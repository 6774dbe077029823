#include "FakeVoiceSource.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/voice/DetuneUnison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

float pairLevel(float x)
{
    const float c = std::fmin(std::fmax(2.0f / (x + 1.0f), 0.0f), 1.0f);
    return 1.0f - (1.0f - c) * (1.0f - c) * (1.0f - c);
}

struct UnisonRig
{
    UnisonRig(float voices, float spread, float width)
    {
        voicesTarget.base = voices;
        spreadTarget.base = spread;
        widthTarget.base = width;
        unison.source = &source;
        unison.reset(0.0f, 0.0f, 1.0f);
    }

    /** Renders blocks until the voice count has settled; returns the last main gain. */
    void settle(int blocks, float wide = 0.0f)
    {
        for (int i = 0; i < blocks; ++i)
            renderOnce(wide);
    }

    void renderOnce(float wide = 0.0f)
    {
        block.clear(128);
        for (int k = 0; k < 128; ++k)
        {
            block.left()[k] = 1.0f;
            block.right()[k] = 1.0f;
        }
        unison.render(block, 0, nullptr, 0, &voicesTarget, &spreadTarget, &widthTarget, 1.0f, wide);
    }

    FakeVoiceSource source;
    DetuneUnison unison;
    ModTarget voicesTarget, spreadTarget, widthTarget;
    XjAudioBuffer block;
};

} // namespace

TEST(DetuneUnison, Positions)
{
    const float expected[8] = {1.0f, 1.0f, 0.75f, 0.75f, 0.5f, 0.5f, 0.25f, 0.25f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(unisonPosition(i, 8, -1.0f), expected[i]) << i;
    // A positive shape pulls each position toward 0, 0.5 or 1.
    EXPECT_FLOAT_EQ(unisonPosition(6, 8, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(unisonPosition(2, 8, 0.5f), 0.625f);
    EXPECT_FLOAT_EQ(unisonPosition(0, 8, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(unisonPosition(14, 16, 0.5f), 0.0625f);
    EXPECT_TRUE(approxEqual(1.0005f, 1.0f));
    EXPECT_FALSE(approxEqual(1.001f, 1.0f));
}

TEST(DetuneUnison, TwoVoicesWhenSettled)
{
    UnisonRig rig(0.0f, 0.0f, 0.0f);
    rig.settle(300);
    const float N = 6.0f * 0.001f * 0.001f + 2.0f;
    EXPECT_FLOAT_EQ(rig.unison.voiceCount.current, N);
    const float V = pairLevel(2.0f) + (N - 2.0f) * 0.5f * (pairLevel(4.0f) - pairLevel(2.0f));
    const float W = (N - 2.0f) * 0.5f * pairLevel(4.0f);
    EXPECT_NEAR(V, 0.963f, 1e-3f);
    // Main signal x 0.75 V, voices 0 and 1 at V x 0.75 (width 0: both pan gains 0.75),
    // voices 2 and 3 at W, the rest silent.
    const float expectedLeft = 0.75f * V + 2.0f * 0.75f * V * 1.0f + 2.0f * 0.75f * W * 1.0f;
    const float expectedRight = 0.75f * V + 2.0f * 0.75f * V * 2.0f + 2.0f * 0.75f * W * 2.0f;
    EXPECT_NEAR(rig.block.left()[5], expectedLeft, 1e-5f);
    EXPECT_NEAR(rig.block.right()[5], expectedRight, 1e-5f);
    EXPECT_NEAR(0.75f * V, 0.722f, 1e-3f);

    // Narrow spread 0: every voice within about 1 cent of the main pitch.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(1200.0 * std::log2(rig.source.frequencies[i] / 440.0), 0.0, 1.1) << i;
}

TEST(DetuneUnison, EightVoicesAndWidth)
{
    UnisonRig rig(1.0f, 1.0f, 1.0f);
    rig.settle(900);
    EXPECT_EQ(rig.unison.voiceCount.current, 8.0f);
    const float V = pairLevel(8.0f);
    EXPECT_NEAR(V, 0.5295f, 1e-4f);
    // Width 1: even voices only on the right, odd voices only on the left.
    const float expectedLeft = 0.75f * V + 4.0f * V * 1.0f;
    const float expectedRight = 0.75f * V + 4.0f * V * 2.0f;
    EXPECT_NEAR(rig.block.left()[0], expectedLeft, 1e-4f);
    EXPECT_NEAR(rig.block.right()[0], expectedRight, 1e-4f);

    // Wide law at spread 1: nearly an octave each way.
    rig.renderOnce(1.0f);
    EXPECT_NEAR(rig.source.frequencies[0] / 440.0f, 1.0f + 0.12246f + 0.87754f * 0.998f, 2e-3f);
    EXPECT_NEAR(rig.source.frequencies[1] / 440.0f, 1.0f - (0.1090997f + 0.3909003f * 0.998f), 2e-3f);
}

TEST(DetuneUnison, NewNoteStartsAtItsVoiceCount)
{
    // The levels each count settles at, measured on rigs that ran long enough.
    UnisonRig eight(1.0f, 0.5f, 0.0f), two(0.0f, 0.5f, 0.0f);
    eight.settle(900);
    two.settle(900);
    const float settledEight = eight.block.left()[0];
    const float settledTwo = two.block.left()[0];
    ASSERT_GT(settledEight, settledTwo + 1.0f);

    // A fresh unison's first note is at its level from the first block.
    UnisonRig rig(1.0f, 0.5f, 0.0f);
    rig.renderOnce();
    EXPECT_NEAR(rig.block.left()[0], settledEight, 1e-5f);
    EXPECT_EQ(rig.source.renders[7], 1);

    // So is the next note of the same unison with another count.
    rig.voicesTarget.base = 0.0f;
    rig.unison.reset(0.0f, 0.0f, 1.0f);
    rig.renderOnce();
    EXPECT_NEAR(rig.block.left()[0], settledTwo, 1e-5f);
}

TEST(DetuneUnison, CountMovedDuringANoteGlidesWithoutJumps)
{
    UnisonRig rig(1.0f, 0.5f, 0.0f);
    rig.settle(10);
    const float high = rig.block.left()[0];
    // Drop to two voices: the level falls step by step, never past either end.
    rig.voicesTarget.base = 0.0f;
    float previous = high;
    for (int i = 0; i < 700; ++i)
    {
        rig.renderOnce();
        const float level = rig.block.left()[0];
        ASSERT_LE(level, previous + 1e-5f) << i;
        ASSERT_LT(previous - level, 0.05f) << i;
        previous = level;
    }
    const float low = previous;
    EXPECT_LT(low, high - 1.0f);
    EXPECT_FLOAT_EQ(rig.unison.voiceCount.current, 6.0f * 0.001f * 0.001f + 2.0f);

    // And back up, as smoothly.
    rig.voicesTarget.base = 1.0f;
    for (int i = 0; i < 700; ++i)
    {
        rig.renderOnce();
        const float level = rig.block.left()[0];
        ASSERT_GE(level, previous - 1e-5f) << i;
        ASSERT_LT(level - previous, 0.05f) << i;
        previous = level;
    }
    EXPECT_NEAR(previous, high, 1e-5f);
}

TEST(DetuneUnison, AnalogOffsetsDriftAndPhases)
{
    UnisonRig rig(1.0f, 0.5f, 0.0f);
    rig.unison.reset(0.5f, 1.0f, 1.0f);
    for (float o : rig.unison.offsets)
        EXPECT_EQ(o, 0.0f);
    EXPECT_EQ(rig.unison.phaseResetPending, -1);
    rig.renderOnce();
    EXPECT_EQ(rig.unison.phaseResetPending, 0);
    EXPECT_EQ(rig.source.phaseCalls, 6); // voices 0..5 only
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(rig.source.phases[k], 0.0f); // phase sync 1: all start at 0
        EXPECT_EQ(rig.source.phaseModes[k], 2);
    }

    rig.unison.reset(1.0f, 0.0f, 0.0f);
    bool anyOffset = false;
    for (float o : rig.unison.offsets)
    {
        EXPECT_LE(std::fabs(o), 1.0f);
        anyOffset = anyOffset || o != 0.0f;
    }
    EXPECT_TRUE(anyOffset);
    EXPECT_EQ(rig.unison.driftAmount, 0.0f);
    rig.settle(50);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rig.unison.drift[k].current, 0.0f);

    rig.unison.reset(1.0f, 1.0f, 0.0f);
    rig.settle(200);
    for (int k = 6; k < 8; ++k)
        EXPECT_EQ(rig.unison.drift[k].current, 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_LE(std::fabs(rig.unison.drift[k].target), 0.1f);
}

TEST(DetuneUnison, FrequencyListFollowsEachVoice)
{
    UnisonRig rig(1.0f, 0.5f, 0.0f);
    rig.settle(900);
    float list[128];
    for (float& f : list)
        f = 100.0f;
    rig.block.clear(128);
    rig.unison.render(rig.block, 1, list, 0, &rig.voicesTarget, &rig.spreadTarget, &rig.widthTarget, 2.0f,
                      0.0f);
    // During voice l the list holds the owner's frequencies x factor x ratio[l].
    const float ratio7 = rig.source.frequencies[7] / (2.0f * 440.0f);
    EXPECT_NEAR(rig.source.lastListValue[7], 100.0f * 2.0f * ratio7, 1e-2f);
    EXPECT_NEAR(list[0], 100.0f * 2.0f * ratio7, 1e-2f);
}

TEST(DetuneUnison, NothingWithoutTargets)
{
    UnisonRig rig(1.0f, 1.0f, 1.0f);
    rig.block.clear(128);
    rig.block.left()[0] = 0.5f;
    rig.unison.render(rig.block, 0, nullptr, 0, nullptr, &rig.spreadTarget, nullptr, 1.0f, 0.0f);
    rig.unison.render(rig.block, 0, nullptr, 0, &rig.voicesTarget, nullptr, nullptr, 1.0f, 0.0f);
    EXPECT_EQ(rig.block.left()[0], 0.5f);
    EXPECT_EQ(rig.source.renders[0], 0);
}
