/*
 * Checks the high-pass, notch and band-pass biquads against formulas worked out here in double
 * precision. The coefficients are compared first, then sines and silence go through process to
 * check the filters as they run.
 */
#include "engine/modulation/BandpassBiquad.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace
{

/** Normalised cookbook coefficients b0, b1, b2, a1, a2 with 6.2824 in place of 2 pi. */
struct Cookbook
{
    double b0, b1, b2, a1, a2;
};

Cookbook cookbookHighpass(double f, double Q, double fs)
{
    const double w = f * 6.2824 / fs, c = std::cos(w), alpha = std::sin(w) / (2 * Q), a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The numerator puts zeros on the unit circle at the notch frequency, so b1 equals a1 and b0
// equals b2.
Cookbook cookbookNotch(double f, double Q, double fs)
{
    const double w = f * 6.2824 / fs, c = std::cos(w), alpha = std::sin(w) / (2 * Q), a0 = 1 + alpha;
    return {1 / a0, -2 * c / a0, 1 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// A template, so one check serves both filter classes through their equally named members.
template <typename B> void expectCoefficients(const B& f, const Cookbook& c)
{
    EXPECT_NEAR(f.b0, c.b0, 1e-6);
    EXPECT_NEAR(f.b1, c.b1, 1e-6);
    EXPECT_NEAR(f.b2, c.b2, 1e-6);
    EXPECT_NEAR(f.a1, c.a1, 1e-6);
    EXPECT_NEAR(f.a2, c.a2, 1e-6);
}

} // namespace

TEST(BandpassBiquad, HighpassAndNotchFollowTheCookbook)
{
    for (float r : {0.0f, 0.5f, 1.0f})
        for (float hz : {80.0f, 1000.0f, 9000.0f})
        {
            HighpassBiquad hp;
            hp.reset(48000.0f);
            hp.setCutoff(hz, r);
            // Q rises with the resonance from 0.5 to 3 here, while the notch's Q below falls from
            // 0.9 to 0.1, so more resonance widens the notch.
            expectCoefficients(hp, cookbookHighpass(hz, 2.5 * r + 0.5, 48000.0));
            NotchBiquad notch;
            notch.reset(48000.0f);
            notch.setNotch(hz, r);
            expectCoefficients(notch, cookbookNotch(hz, 0.9 - 0.8 * r, 48000.0));
        }
    // Measured: the high-pass gain at its corner is Q; the notch removes its frequency.
    const double w0 = 1000.0 * 6.2824 / (2 * kPi);
    HighpassBiquad hp;
    // Resonance 0.2 gives Q = 2.5 x 0.2 + 0.5 = 1, hence the expected gain of 1. The test tone is
    // at about 999.875 Hz, where 6.2824 in place of 2 pi puts the corner.
    hp.setCutoff(1000.0f, 0.2f);
    auto x = sine(w0, 44100.0, 44100, 0.5);
    hp.process(x.data(), int(x.size()));
    EXPECT_NEAR(amplitude(x, w0, 44100.0) / 0.5, 1.0, 1e-3);
    NotchBiquad notch;
    notch.setNotch(1000.0f, 0.5f);
    auto y = sine(w0, 44100.0, 44100, 0.5);
    notch.process(y.data(), int(y.size()));
    EXPECT_LT(db(amplitude(y, w0, 44100.0) / 0.5), -60.0);
}

TEST(BandpassBiquad, BandpassGainAndQFollowTheResonance)
{
    BandpassBiquad bp;
    bp.setCutoff(1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(bp.outputGain, 0.9f);
    // Resonance 1 corresponds to Q = 1.
    const double w = 1000.0 * 6.2824 / 44100.0, alpha = std::sin(w) * 0.5 / 1.0;
    EXPECT_NEAR(bp.b0, alpha / (1 + alpha), 1e-6);
    // With b1 exactly 0 and b2 = -b0, the gain is zero at 0 Hz and at half the sample rate.
    EXPECT_EQ(bp.b1, 0.0f);
    EXPECT_NEAR(bp.b2, -alpha / (1 + alpha), 1e-6);
    std::vector<float> zero(100, 0.0f);
    bp.process(zero.data(), 100);
    for (float v : zero)
        ASSERT_EQ(v, 0.0f);
}
