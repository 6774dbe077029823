/*
 * Feeds a fresh unit constant or single-impulse blocks and compares its two output buffers with
 * known values. The kind passed to process picks the response: 0 to 3 are checked for their
 * settled level, and kind 5 for adding the input to what the output already holds.
 */
#include "engine/modulation/StereoToneUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(StereoToneUnit, OtherKindsAddTheInputs)
{
    StereoToneUnit unit;
    std::vector<float> inL(40, 0.25f), inR(40, -0.5f), outL(40, 1.0f), outR(40, 1.0f);
    // The outputs start at 1.0, so adding gives 1.0 + 0.25 = 1.25 on the left and 1.0 - 0.5 = 0.5
    // on the right.
    unit.process(5, 40, inL.data(), inR.data(), outL.data(), outR.data());
    EXPECT_EQ(outL[39], 1.25f);
    EXPECT_EQ(outR[0], 0.5f);
}

TEST(StereoToneUnit, KindsPassDcAsTheirResponsesSay)
{
    // Low-pass kinds settle at their DC gain, the high-pass kind at 0.
    const float expected[4] = {1.41066f, 1.0f, 1.0f, 0.0f};
    for (int kind = 0; kind < 4; ++kind)
    {
        StereoToneUnit unit;
        unit.setParameters(0.2f, 0.3f, 0.0f);
        // Only the last of the 4000 samples is compared, once the start-up transient has died
        // away.
        std::vector<float> in(4000, 0.1f), outL(4000), outR(4000);
        unit.process(kind, 4000, in.data(), in.data(), outL.data(), outR.data());
        EXPECT_NEAR(outL.back(), 0.1f * expected[kind], 2e-3f) << kind;
        EXPECT_NEAR(outR.back(), 0.1f * expected[kind], 2e-3f) << kind;
    }
}

TEST(StereoToneUnit, RunawayHighPassIsSilenced)
{
    StereoToneUnit unit;
    unit.setParameters(0.4f, 0.4f, 1.0f);
    std::vector<float> in(64, 0.0f), outL(64), outR(64);
    in[0] = 20.0f;
    unit.process(3, 64, in.data(), in.data(), outL.data(), outR.data());
    EXPECT_EQ(outL[0], 0.0f);
    EXPECT_EQ(outR[0], 0.0f);
    for (int j = 1; j < 32; ++j)
        EXPECT_EQ(outR[size_t(j)], 0.0f);
    // A NaN planted in the filter state must not survive into the next block.
    unit.left[0] = std::nanf("");
    unit.process(2, 64, in.data(), in.data(), outL.data(), outR.data());
    EXPECT_TRUE(std::isfinite(outL[10]));
}
