/*
 * Checks the filter's pole limits, its feedback taken from the resonance table, its delay and its
 * settled level, then the table lookups themselves.
 */
#include "engine/modulation/FeedbackOnePoleFilter.h"

#include "engine/modulation/ResonanceTable.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FeedbackOnePoleFilter, PoleIsHeldAtItsLimitsAndTheTableIsInterpolated)
{
    FeedbackOnePoleFilter f;
    f.reset(44100.0f);
    f.setCutoff(70.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(f.pole, -0.9967f);
    // Table position (1 - 0.9967) x 99 = 0.3267, between entries 0 and 1.
    const float t = 0.99997f + (0.99008f - 0.99997f) * 0.3267f;
    // Resonance 0.5 scales the table value by 0.6 * 0.5 + 0.2 = 0.5, giving about 0.498.
    EXPECT_NEAR(f.feedback, t * (0.6f * 0.5f + 0.2f), 1e-5f);
    FeedbackOnePoleFilter low;
    low.reset(44100.0f);
    low.setCutoff(20.0f, 0.5f, 1.0f);
    EXPECT_EQ(low.pole, f.pole);
    EXPECT_EQ(low.feedback, f.feedback);
    f.setCutoff(15000.0f, 0.0f, 1.0f);
    EXPECT_NEAR(f.pole, 0.4042f, 1e-4f);
    FeedbackOnePoleFilter quarter;
    // 15000 Hz lies above a quarter of the 44100 Hz rate, so both settings end at the same pole.
    quarter.setCutoff(44100.0f / 4, 0.0f, 1.0f);
    EXPECT_EQ(quarter.pole, f.pole);
}

TEST(FeedbackOnePoleFilter, OutputIsDelayedThreeSamplesAndDcPasses)
{
    FeedbackOnePoleFilter f;
    f.setCutoff(1000.0f, 0.0f, 1.0f);
    std::vector<float> x(4000, 0.5f);
    f.process(x.data(), int(x.size()));
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[2], 0.0f);
    EXPECT_NE(x[3], 0.0f);
    // At DC the one-pole/one-zero doubles: out = 1.6 (0.8 x - feedback x out).
    const float expected = 0.5f * 1.28f / (1.0f + 1.6f * f.feedback);
    EXPECT_NEAR(x.back(), expected, 1e-4f);
}

TEST(ResonanceTable, LookupsAreBoundedAndInterpolated)
{
    EXPECT_EQ(resonanceTableEntry(-1), 0.0f);
    EXPECT_EQ(resonanceTableEntry(0), 0.99997f);
    EXPECT_EQ(resonanceTableEntry(198), 0.25375f);
    EXPECT_EQ(resonanceTableEntry(500), 0.25375f);
    EXPECT_FLOAT_EQ(resonanceTableAt(139.5f), (0.34946f + 0.34741f) / 2);
    EXPECT_FLOAT_EQ(resonanceTableAt(198.0f), 0.25375f);
    // Below zero the interpolated lookup extends the first segment, here to about 1.0296, whereas
    // the entry lookup returns 0.
    EXPECT_FLOAT_EQ(resonanceTableAt(-3.0f), 0.99997f + (0.99008f - 0.99997f) * -3.0f);
}
