/*
 * Compares a low-pass section's coefficients with the textbook formulas, and a unit of two such
 * sections with the slope and the single section it should match.
 */
#include "engine/modulation/SaturatingLowpassSection.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>

using namespace filtertest;

TEST(SaturatingLowpassSection, CoefficientsAndTwentyFourDbPerOctaveInSeries)
{
    SaturatingLowpassSection s;
    s.setSampleRate(44100.0f);
    s.setCoefficients(1000.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(s.inputGain, 1.0f);
    // Cookbook low-pass with Q 0.5 and 6.2824 for 2 pi.
    const double w = 1000.0 * 6.2824 / 44100.0, alpha = std::sin(w), c = std::cos(w);
    EXPECT_NEAR(s.b1, (1 - c) / (1 + alpha), 1e-6);
    EXPECT_NEAR(s.a2, (1 - alpha) / (1 + alpha), 1e-6);
    TwoSectionLowpass two;
    two.setSampleRate(44100.0f);
    two.setMode(1);
    two.setCoefficients(200.0f, 0.0f, false);
    // Both sections in series share the same coefficients here, so the gain of one is squared.
    // From 1500 to 3000 Hz, far above the 200 Hz cutoff, each contributes about 12 dB.
    auto gain = [&two](double hz)
    {
        const auto& a = two.sectionA;
        return biquadGain(a.b0, a.b1, a.b2, a.a1, a.a2, hz, 44100.0) *
               biquadGain(a.b0, a.b1, a.b2, a.a1, a.a2, hz, 44100.0);
    };
    EXPECT_NEAR(db(gain(1500.0) / gain(3000.0)), 24.0, 1.5);
}

TEST(SaturatingLowpassSection, ModesOfTheTwoSectionUnit)
{
    std::vector<float> x(64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(i % 7) * 0.1f;
    TwoSectionLowpass unit;
    unit.setSampleRate(44100.0f);
    unit.setCoefficients(800.0f, 0.5f, true);
    unit.setMode(3);
    auto y = x;
    // Mode 3 passes the samples through and must leave the filter state alone, or the mode 0
    // output below would differ from that of a new section.
    unit.process(y.data(), 64);
    EXPECT_EQ(x, y);
    unit.setMode(0);
    SaturatingLowpassSection alone;
    alone.setSampleRate(44100.0f);
    alone.setCoefficients(800.0f, 0.5f, true);
    auto z = x;
    alone.process(z.data(), 64, false);
    unit.process(y.data(), 64);
    EXPECT_EQ(y, z);
}
