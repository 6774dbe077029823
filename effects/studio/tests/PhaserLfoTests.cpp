// The phaser's fixed-point wavetable LFO against the sine it tabulates, and its program bank.

#include "effects/studio/CWavetableFPOsc.h"
#include "effects/studio/PhaserPrograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
double raisedSine(uint32_t phase)
{
    return 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * double(phase & 0xFFFFFF) / 16777216.0);
}
} // namespace

TEST(CWavetableFPOsc, FollowsTheRaisedSineAtAnyPhase)
{
    CWavetableFPOsc osc;
    struct Case
    {
        uint32_t phase;
        double expected;
    };
    // Phase 0 reads 0.5, a quarter cycle 1, three quarters 0; bits above 23 never matter.
    for (const Case& c : {Case{0, 0.5}, Case{4194304, 1.0}, Case{12582912, 0.0}, Case{(5u << 24) + 4194304, 1.0}})
    {
        osc.setPhase(c.phase, 0.0f);
        EXPECT_NEAR(osc.nextValue(), c.expected, 1e-6) << c.phase;
    }
    // Anywhere else, including between entry 4095 and entry 0, linear interpolation stays within the
    // chord error of a 4096-point table.
    osc.setSampleRate(48000.0f);
    osc.setFrequency(997.0f);
    osc.setPhase(0xFFF800u, 0.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const uint32_t p = osc.getPhase();
        ASSERT_NEAR(osc.nextValue(), raisedSine(p), 2e-6) << p;
    }
}

TEST(CWavetableFPOsc, RateAndPhaseOffsets)
{
    CWavetableFPOsc osc;
    osc.setFrequency(1.0f);
    EXPECT_EQ(osc.getIncrement(), 380); // truncated: one cycle takes about 44151 samples
    EXPECT_EQ(int(std::ceil(16777216.0 / 380.0)), 44151);

    // x = 0.5 runs a quarter cycle ahead, x = 1 in antiphase.
    CWavetableFPOsc left, right;
    left.setSampleRate(44100.0f);
    left.setFrequency(3.0f);
    right.setFrequency(3.0f);
    left.setPhase(123456u, 0.0f);
    right.setPhase(left.getPhase(), 0.5f);
    EXPECT_EQ(right.getPhase() - left.getPhase(), 4194304u);
    right.setPhase(left.getPhase(), 1.0f);
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR(left.nextValue() + right.nextValue(), 1.0, 2e-6);

    // The phase wraps in 32 bits without drift: 2^24 / increment cycles land back on 0.
    osc.resetPhase();
    osc.setFrequency(1.0f);
    for (int i = 0; i < 16777216 / 4; ++i)
        osc.nextValue();
    EXPECT_EQ(osc.getPhase(), uint32_t(380u * (16777216u / 4u)));
}

TEST(PhaserProgramBank, FactoryProgramsAndNames)
{
    PhaserProgramBank bank;
    bank.initPrograms();
    // Spot values in setting order (index 5 "sync" is not part of the factory values).
    EXPECT_FLOAT_EQ(bank.programs[0].values[14], 0.76f);
    EXPECT_FLOAT_EQ(bank.programs[1].values[0], 0.98f);
    EXPECT_FLOAT_EQ(bank.programs[1].values[6], 0.97f);
    EXPECT_FLOAT_EQ(bank.programs[16].values[4], 0.347826f);
    EXPECT_FLOAT_EQ(bank.programs[47].values[15], 1.0f);
    EXPECT_FLOAT_EQ(bank.programs[47].values[13], 0.964415f);
    for (int p = 0; p < PhaserProgramBank::kPrograms; ++p)
    {
        EXPECT_EQ(bank.programs[p].values[5], 0.0f) << p;
        EXPECT_EQ(bank.programs[p].values[16], 0.0f) << p;
        EXPECT_EQ(std::strcmp(bank.programs[p].name, "init") == 0, p >= 48) << p;
        EXPECT_NE(bank.programs[p].name[0], 0) << p;
    }
    EXPECT_FLOAT_EQ(bank.programs[63].values[4], 0.347826f);
    EXPECT_EQ(bank.programs[63].values[14], 0.0f);
}
