/*
 * Feeds short inputs through the distortion units (knee clipper, soft saturator, bit crusher,
 * sample rate reducer and wave shaper) and compares the results with values worked out from their
 * curves. Many checks also read public fields such as the level, the last step or the hold
 * counter. The units carry state from one call to the next, so the calls within a test depend on
 * their order: a later expectation often starts from what an earlier block left behind.
 */
#include "dsp/BitCrusher.h"
#include "dsp/KneeClip.h"
#include "dsp/SampleRateReducer.h"
#include "dsp/SoftSaturator.h"
#include "dsp/WaveShaperCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(KneeClip, Curve)
{
    // With ceiling 1 and threshold 0.9 the knee runs to 1.1 and bends as x - (x - 0.9)^2 / (2 x
    // 0.2): 0.95 gives 0.95 - 0.00625 = 0.94375, and 1.1 gives exactly 1. Below 0.9 the input
    // passes unchanged, and negative input mirrors positive.
    const struct
    {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {0.95f, 0.94375f}, {1.1f, 1.0f},        {1.2f, 1.0f},
                 {5.0f, 1.0f}, {-1.2f, -1.0f},    {-0.95f, -0.94375f}, {0.9f, 0.9f}};
    KneeClipRecord record;
    record.setup(1.0f, 0.9f);
    for (const auto& c : cases)
    {
        // The form taking plain numbers and the one taking a prepared record must agree; 0.2 is
        // the knee width the record derives from 2 x (1 - 0.9).
        EXPECT_FLOAT_EQ(kneeClip(c.in, 1.0f, 0.9f, 0.2f), c.out) << c.in;
        EXPECT_FLOAT_EQ(kneeClip(c.in, record), c.out) << c.in;
    }
    // Continuous with slope 1 at the threshold and 0 at the ceiling.
    EXPECT_NEAR((kneeClip(0.9001f, record) - kneeClip(0.9f, record)) / 0.0001f, 1.0f, 1e-2f);
    EXPECT_NEAR((kneeClip(1.1f, record) - kneeClip(1.0999f, record)) / 0.0001f, 0.0f, 1e-2f);

    WaveShaperCore core;
    // The shaper's default knee from 2.68125 to 3.2770834 is centred on its ceiling of 2.9791667,
    // and the inverse width is 1 / 0.5958334.
    EXPECT_FLOAT_EQ(core.clip.threshold, 2.68125f);
    EXPECT_FLOAT_EQ(core.clip.negativeThreshold, -2.68125f);
    EXPECT_FLOAT_EQ(core.clip.kneeEnd, 3.2770834f);
    EXPECT_NEAR(core.clip.inverseWidth, 1.6783218f, 1e-5f);
}

TEST(SoftSaturator, AmountSettings)
{
    SoftSaturator s;
    s.reset(1.0f);
    // Both ends of the range are pulled in, 1 to 0.99 and 0 to 0.01. The enabled flag reads 0
    // after the full amount and 1 after none.
    s.setAmount(1.0f);
    EXPECT_FLOAT_EQ(s.amount, 0.99f);
    EXPECT_FLOAT_EQ(s.level, 0.66f);
    EXPECT_FLOAT_EQ(s.baseLevel, 0.495f);
    EXPECT_EQ(s.enabled, 0);
    s.setAmount(0.0f);
    EXPECT_FLOAT_EQ(s.amount, 0.01f);
    EXPECT_EQ(s.enabled, 1);
    s.setSoftness(0.5f);
    EXPECT_FLOAT_EQ(s.level, s.baseLevel);
    EXPECT_FLOAT_EQ(s.decayFactor, 0.5f);
}

TEST(SoftSaturator, SettlesExactlyAtTheLevel)
{
    SoftSaturator s;
    s.reset(0.5f);
    s.setDrive(0.5f); // input gain 1 - 0.5 + 0.5 = 1
    // Each value is 0.5 + 0.5 A, where A is 0.5625, 0.421875 and 0.31640625, the second to fourth
    // powers of 0.75.
    const float expected[] = {0.78125f, 0.7109375f, 0.658203125f};
    for (float e : expected)
        EXPECT_FLOAT_EQ(s.processSample(1.0f), e);
    double a = 0.31640625; // A after the third sample
    for (int n = 4; n <= 16; ++n)
    {
        a *= 0.75;
        EXPECT_FLOAT_EQ(s.processSample(1.0f), float((1.0 - a) * 0.5 + a)) << n;
    }
    // After sample 16 A is 0.75^17, about 0.0075. From here the output must equal the level
    // exactly, so the remainder has to be dropped, not left to decay further.
    for (int n = 17; n < 40; ++n)
        ASSERT_EQ(s.processSample(1.0f), 0.5f) << n;

    // Below the level again, the output glides from the limited value back to the input.
    EXPECT_FLOAT_EQ(s.processSample(0.2f), 0.5f * 0.75f + 0.25f * 0.2f);
    float y = 0.0f;
    for (int n = 0; n < 40; ++n)
    {
        y = s.processSample(0.2f);
        ASSERT_GT(y, 0.1f);
        ASSERT_LT(y, 0.5f);
    }
    EXPECT_NEAR(y, 0.2f, 1e-3f);
}

TEST(BitCrusher, QuantisesAndStaysTransparentAtFullDepth)
{
    BitCrusher crusher;
    crusher.setDepth(1.0f);
    EXPECT_EQ(crusher.levels, 65536.0f);
    std::vector<float> x = {0.3f, -0.3f, 0.123456f, 0.9f};
    const std::vector<float> original = x;
    // 0.3 x 65536 is 19660.8, not a whole step, so exact equality holds only if full depth
    // bypasses the rounding.
    crusher.process(x.data(), int(x.size()), 0.0f, 1.0f);
    EXPECT_EQ(x, original);

    // Four levels make steps of 0.25, taken to the nearest: 0.3 x 4 = 1.2 gives step 1, and 0.9 x
    // 4 = 3.6 gives step 4, which stays behind as lastStep.
    crusher.setDepth(0.0f);
    EXPECT_EQ(crusher.levels, 4.0f);
    crusher.process(x.data(), int(x.size()), 0.0f, 1.0f);
    EXPECT_EQ(x[0], 0.25f);
    EXPECT_EQ(x[1], -0.25f);
    EXPECT_EQ(x[3], 1.0f);
    EXPECT_EQ(crusher.lastStep, 4);

    // Half mix keeps half of the input.
    std::vector<float> y = {0.3f};
    crusher.process(y.data(), 1, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(y[0], 0.25f * 0.5f + 0.5f * 0.3f);
}

TEST(BitCrusher, CorrectedStepsRoundDownAndSettle)
{
    BitCrusher crusher;
    crusher.setDepth(0.0f);
    crusher.reset();
    std::vector<float> x(64, 0.6f);
    crusher.process(x.data(), 64, 1.0f, 1.0f);
    // floor(4 x 0.6) / 4 = 0.5, reached through the band-limited step from 0.
    EXPECT_NEAR(x[0], 0.0f, 1e-6f);
    EXPECT_EQ(x[40], 0.5f);
    EXPECT_EQ(crusher.lastStep, 2);
    // Huge or invalid input does not overflow the step index.
    std::vector<float> wild = {1e30f, -1e30f, NAN};
    crusher.process(wild.data(), 3, 1.0f, 1.0f);
    SUCCEED();
}

TEST(SampleRateReducer, HoldsAndPassesThrough)
{
    SampleRateReducer reducer;
    std::vector<float> x = {0.1f, 0.2f, 0.3f};
    // At amount 0 the input passes, but held still follows the last sample. The next call
    // therefore starts its step from 0.3.
    reducer.process(x.data(), 3, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(x, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(reducer.held, 0.3f);
    EXPECT_EQ(reducer.counter, 0.0f);

    // Amount 1 at 44100 Hz: hold period 221.5 samples; after the step settles the held value stays.
    reducer.setSampleRate(44100.0f);
    std::vector<float> ramp(200);
    // Every ramp value differs, so a second capture within the 200 samples would show up as a
    // value other than 0.5.
    for (int i = 0; i < 200; ++i)
        ramp[size_t(i)] = 0.5f + 0.001f * float(i);
    reducer.process(ramp.data(), 200, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(reducer.held, 0.5f);
    for (int i = 40; i < 200; ++i)
        ASSERT_EQ(ramp[size_t(i)], 0.5f) << i;
    EXPECT_FLOAT_EQ(reducer.counter, 221.5f - 200.0f);
}

TEST(WaveShaper, ShaperSine)
{
    WaveShaperCore core;
    EXPECT_EQ(shaperSine(0.0f), 0.0f);
    EXPECT_NEAR(shaperSine(float(M_PI / 2)), 1.0f, 1e-4f);
    EXPECT_NEAR(shaperSine(float(-M_PI / 2)), -1.0f, 1e-4f);
    for (float x = -140.0f * float(M_PI); x < 140.0f * float(M_PI); x += 0.37f)
        ASSERT_NEAR(shaperSine(x), std::sin(x), 2e-4) << x;
    // Past the table (the triple product reaches about 145 pi at full depth): reduced modulo 2 pi.
    for (float x : {144.0f * float(M_PI), 146.5f * float(M_PI), 1000.0f, -500.0f})
        EXPECT_NEAR(shaperSine(x), std::sin(x), 2e-3) << x;
    // Infinity and NaN have no phase to reduce, so the answer is defined as 0.
    EXPECT_EQ(shaperSine(INFINITY), 0.0f);
    EXPECT_EQ(shaperSine(NAN), 0.0f);

    // Rounds down to 24ths: sin(0.5) x 24 is about 11.5, giving 11 / 24 = 0.4583.
    EXPECT_NEAR(steppedSine(0.5f), std::floor(24.0 * std::sin(0.5)) / 24.0, 1e-6);
    EXPECT_NEAR(sineDoubleSquared(0.3f), 2 * std::pow(std::sin(0.6), 2) - 1, 1e-4);
    EXPECT_NEAR(sineTripleProduct(0.3f), std::sin(0.6) * std::sin(0.9) * std::sin(1.2), 3e-4);
    EXPECT_NEAR(sineHalfSum(0.3f), std::fabs(std::sin(0.6) + std::sin(0.3)) * 0.5, 1e-4);
    EXPECT_NEAR(sineDoubleTimesSquare(0.3f), std::sin(0.6) * std::pow(std::sin(0.3), 2), 1e-4);
    EXPECT_EQ(smoothToward(0.5f, 0.5f, 0.1f, 1.0f / 44100), 0.5f);
}

TEST(WaveShaper, TypeThreeOnlyDrivesAndClips)
{
    WaveShaperCore core;
    std::vector<float> x = {0.5f, 1.0f, 2.0f, -2.0f};
    // The drive of 2 doubles the input. 1 and 2 stay below the knee at 2.68125, while 4 lies
    // beyond its end and lands on the ceiling of 2.9791667.
    core.process(x.data(), 4, 3, 1, 2.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_FLOAT_EQ(x[1], 2.0f);
    EXPECT_FLOAT_EQ(x[2], 2.9791667f);
    EXPECT_FLOAT_EQ(x[3], -2.9791667f);
}

TEST(WaveShaper, EveryShapeAtFullDepthStaysFinite)
{
    WaveShaperCore core;
    std::vector<float> x(128);
    for (int type = 1; type <= 2; ++type)
        for (int kind = 1; kind <= 6; ++kind)
        {
            core.setSampleRate(44100.0f);
            for (int i = 0; i < 128; ++i)
                x[size_t(i)] = std::sin(float(i) * 0.2f) * 3.0f;
            core.process(x.data(), 128, type, kind, 4.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            // Input peaking near 3 is driven by 4, and the bound of 3 sits just above the
            // clipper's ceiling.
            for (float v : x)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 3.0f) << type << " " << kind;
        }

    // Type 1, kind 1 at zero depth: (sin(pi/2) + 1) / 2 x sin(pi y) = sin(pi y).
    core.setSampleRate(44100.0f);
    std::vector<float> y = {0.25f};
    core.process(y.data(), 1, 1, 1, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(y[0], std::sin(M_PI * 0.25), 1e-4);
}
