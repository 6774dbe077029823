/*
 * Checks how a single tone control selects low-pass, high-pass or blended modes, and how fast it
 * may move. setTone moves the tone towards its target at a limited rate per call.
 */
#include "engine/modulation/LowHighToneFilter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LowHighToneFilter, StartsAsALowHighPassInTheMiddle)
{
    LowHighToneFilter f;
    EXPECT_EQ(f.mode, 3);
    EXPECT_NEAR(f.highpassStage.cutoffHz, 4.88f, 0.01f);
    // Writing tone directly leaves setTone no distance to slew, so the mode for 0.2 shows after
    // one call.
    f.tone = 0.2f;
    f.setTone(0.2f, 0.3f);
    EXPECT_EQ(f.mode, 0);
    // The factor 0.008 is the tone cubed, 0.2^3, giving about 1360 Hz.
    EXPECT_NEAR(f.lowpassStage.cutoffHz, 0.008f * 169997.2f, 0.5f);
}

TEST(LowHighToneFilter, ToneMovesAtTheSlewLimit)
{
    LowHighToneFilter f;
    int calls = 0;
    // The exact comparison needs the slew to land on the target; the cap ends the loop otherwise.
    while (f.tone != 0.0f && calls < 1000)
    {
        f.setTone(0.0f, 0.0f);
        ++calls;
    }
    EXPECT_EQ(calls, 129);
    EXPECT_EQ(f.targetTone, 0.0f);
}

TEST(LowHighToneFilter, BlendsAroundTheMiddle)
{
    LowHighToneFilter f;
    f.tone = 0.495f;
    f.setTone(0.495f, 0.0f);
    EXPECT_EQ(f.mode, 1);
    EXPECT_NEAR(f.filterWeight, 0.25f, 1e-4f);
    EXPECT_NEAR(f.bypassWeight, 0.75f, 1e-4f);
    f.tone = 0.505f;
    f.setTone(0.505f, 0.0f);
    EXPECT_EQ(f.mode, 2);
    EXPECT_NEAR(f.filterWeight, 0.25f, 1e-4f);
    // Zero in, zero out in every mode.
    for (float t : {0.2f, 0.495f, 0.505f, 0.8f})
    {
        LowHighToneFilter g;
        g.tone = t;
        g.setTone(t, 0.5f);
        std::vector<float> x(64, 0.0f);
        g.process(x.data(), 64);
        for (float v : x)
            ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(g.processSample(0.0f), 0.0f);
    }
}
