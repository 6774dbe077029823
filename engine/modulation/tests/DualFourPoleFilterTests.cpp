/*
 * Checks the four-pole section and the dual filter built from a lower and an upper section: limits
 * on the settings, slope and low-frequency gain, and silence for zero input. Processing works in
 * place, so each test reads its result from the buffer it passed in.
 */
#include "engine/modulation/DualFourPoleFilter.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>

using namespace filtertest;

TEST(DualFourPoleFilter, SettingsAreLimited)
{
    FourPoleSection s;
    s.init();
    s.setCutoff(0.0f, 0.0f);
    EXPECT_EQ(s.cutoffHz, 10.0f);
    EXPECT_EQ(s.resonance, 0.0001f);
    s.setCutoff(30000.0f, 2.0f);
    EXPECT_EQ(s.cutoffHz, 20000.0f);
    EXPECT_EQ(s.resonance, 0.9999f);
    DualFourPoleFilter d;
    d.setCutoff(1000.0f, 0.5f);
    // The gain is 1 + resonance, held at 1.5: 0.2 gives 1.2, while 0.5 and 0.9 both give 1.5.
    EXPECT_EQ(d.outputGain, 1.5f);
    d.setCutoff(1000.0f, 0.9f);
    EXPECT_EQ(d.outputGain, 1.5f);
    d.setCutoff(1000.0f, 0.2f);
    EXPECT_FLOAT_EQ(d.outputGain, 1.2f);
    EXPECT_FLOAT_EQ(d.lower.cutoffHz, 999.9f);
    EXPECT_FLOAT_EQ(d.upper.cutoffHz, 1000.1f);
}

TEST(DualFourPoleFilter, SectionFallsTwentyFourDbPerOctave)
{
    auto level = [](double hz)
    {
        FourPoleSection s;
        s.init();
        s.setCutoff(200.0f, 0.0f);
        auto x = sine(hz, 44100.0, 44100, 0.01); // small: the cubic term acts inside the recursion
        s.process(x.data(), int(x.size()));
        return amplitude(x, hz, 44100.0);
    };
    // Both tones lie well above the 200 Hz cutoff and one octave apart, so their ratio is the
    // slope.
    EXPECT_NEAR(db(level(1600.0) / level(3200.0)), 24.0, 1.5);
    EXPECT_NEAR(level(10.0) / 0.01, 1.0, 0.01);
}

TEST(DualFourPoleFilter, ZeroInGivesZeroOut)
{
    DualFourPoleFilter d;
    d.setCutoff(3000.0f, 1.0f);
    std::vector<float> x(300, 0.0f);
    d.process(x.data(), 300);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
}
