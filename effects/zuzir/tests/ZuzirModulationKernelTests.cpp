#include "effects/zuzir/ZuzirAutoWahKernel.h"
#include "effects/zuzir/ZuzirPhaserKernel.h"
#include "effects/zuzir/tests/ZuzirToneTestSupport.h"

#include <gtest/gtest.h>

using namespace ZuzirToneTest;

namespace
{
struct EnvelopeCase
{
    float level;
    float direction;
};

class AutoWahEnvelope : public ::testing::TestWithParam<EnvelopeCase>
{
};

/** A steady input level r puts the sweep at 1 - T/r (or T/r turned round) and the band-pass
    peak at lo + sweep (hi - lo): at Cutoff 0.5 lo = 360 Hz and hi = 2200 Hz. */
TEST_P (AutoWahEnvelope, PeakFollowsTheInputLevel)
{
    const EnvelopeCase& c = GetParam();
    CAutoWah wah (44100);
    wah.setParameter (CAutoWah::kSource, 1.0f);
    wah.setParameter (CAutoWah::kCutoff, 0.5f);
    wah.setParameter (CAutoWah::kQ, 0.5f);
    wah.setParameter (CAutoWah::kThreshold, 0.248f);
    wah.setParameter (CAutoWah::kAttack, 0.0f);
    wah.setParameter (CAutoWah::kRelease, 0.0f);
    wah.setParameter (CAutoWah::kDirection, c.direction);
    for (int n = 0; n < 88200; ++n)
        wah.process (0, c.level);

    const double threshold = 1.0 / (90.0 * double (0.248f));
    const double sweep = c.direction < 0.5f ? 1.0 - threshold / c.level : threshold / c.level;
    EXPECT_NEAR (wah.getSweep (0), sweep, 1e-3);

    // A small probe on top of the steady level measures the band pass without moving it.
    const double peak = 360.0 + sweep * 1840.0;
    const float probe = 1e-3f * c.level;
    double best = 0.0, bestGain = 0.0;
    for (int k = -20; k <= 20; ++k)
    {
        const double f = peak * (1.0 + 0.005 * k);
        CAutoWah copy = wah;
        const double g = measureGain ([&] (float x) { return copy.process (0, c.level + probe * x) / probe; }, f, 44100, 4096);
        if (g > bestGain) bestGain = g, best = f;
    }
    EXPECT_NEAR (best, peak, 0.006 * peak);
    // The band pass has 0 dB at its peak; Q 0.5 scales the output by 7 (1.5 - 0.325).
    EXPECT_NEAR (bestGain, 7.0 * (1.5 - 0.5 * 0.65), 0.05);
}

INSTANTIATE_TEST_SUITE_P (Levels, AutoWahEnvelope,
                          ::testing::Values (EnvelopeCase {0.1f, 0.0f}, EnvelopeCase {0.3f, 0.0f},
                                             EnvelopeCase {0.06f, 1.0f}));

/** With depth 1 the all-pass coefficient follows the raised-cosine LFO: d = (1 - cos 2 pi f t) / 2,
    f = 44 x 0.2 x rate^2 Hz, the break frequency (hi - lo) d + lo, a = (0.98 - f) / (f + 0.98). */
TEST (PhaserKernel, AllPassCoefficientFollowsTheLfo)
{
    const double fs = 44100;
    CPhaser phaser (44100);
    phaser.setParameter (CPhaser::kSync, 0.0f);
    phaser.setParameter (CPhaser::kRate, 0.5f);
    phaser.setParameter (CPhaser::kDepth, 1.0f);
    phaser.setParameter (CPhaser::kManual, 0.25f);
    phaser.setParameter (CPhaser::kWidth, 1.0f);
    const double lfoHz = 44.0 * 0.25 * 0.2;
    const double lo = (120.0 * 0.25 + 90.0) / fs, hi = (5850.0 * 0.25 + 1950.0) / fs;
    for (int n = 0; n < 44100; ++n)
    {
        phaser.process (0, 0.0f);
        phaser.process (1, 0.0f);
        const double d = 0.5 * (1.0 - std::cos (2.0 * kPi * lfoHz * n / fs));
        const double left = (hi - lo) * d + lo;
        const double right = (hi - lo) * (1.0 - d) + lo;
        ASSERT_NEAR (phaser.getAllPassCoefficient (0), (0.98 - left) / (left + 0.98), 2e-4) << "frame " << n;
        ASSERT_NEAR (phaser.getAllPassCoefficient (1), (0.98 - right) / (right + 0.98), 2e-4) << "frame " << n;
    }
}

struct PhaserCase
{
    float manual;
    float depth;
    float stageValue;
    int stages;
    float feedback;
    float polarity;
};

class PhaserResponse : public ::testing::TestWithParam<PhaserCase>
{
};

/** Where the LFO holds the sweep the output is (sqrt(1/2) + sqrt(1/2) W) T with the chain
    W = A^N / (1 - fb z^-1 A^N) of all-pass stages A = (a - z^-1) / (1 - a z^-1) and the tone
    filter T = (c / (1 - (1 - c) z^-1))^2: notches sit where the chain turns the phase by pi. */
TEST_P (PhaserResponse, NotchesSitWhereTheChainTurnsThePhase)
{
    const PhaserCase& c = GetParam();
    const double fs = 44100;
    CPhaser phaser (44100);
    phaser.setParameter (CPhaser::kMix, 0.5f);
    phaser.setParameter (CPhaser::kSync, 0.0f);
    phaser.setParameter (CPhaser::kRate, 0.0f);
    phaser.setParameter (CPhaser::kDepth, c.depth);
    phaser.setParameter (CPhaser::kManual, c.manual);
    phaser.setParameter (CPhaser::kStages, c.stageValue);
    phaser.setParameter (CPhaser::kPolarity, c.polarity);
    phaser.setParameter (CPhaser::kFeedback, c.feedback);
    phaser.setParameter (CPhaser::kTone, 1.0f);
    phaser.setParameter (CPhaser::kToneFx, 0.0f);
    phaser.setParameter (CPhaser::kProcessing, 0.0f);
    ASSERT_EQ (phaser.stageCount(), c.stages);

    // Rate 0 holds the LFO at its start, d = 0, so depth 1 sits at the low edge; depth 0 at the middle.
    const double d = c.depth > 0.0f ? 0.0 : 0.5;
    const double lo = (120.0 * c.manual + 90.0) / fs, hi = (5850.0 * c.manual + 1950.0) / fs;
    const double f = (hi - lo) * d + lo;
    const double a = (0.98 - f) / (f + 0.98);
    const double fb = (c.polarity >= 0.5f ? -0.99 : 0.99) * c.feedback;
    const double tone = 0.99;
    for (double freq : logGrid (40.0, 18000.0, 40))
    {
        const Complex z1 = std::exp (Complex (0.0, -2.0 * kPi * freq / fs));
        const Complex chain = std::pow ((a - z1) / (1.0 - a * z1), c.stages);
        const Complex wet = chain / (1.0 - fb * z1 * chain);
        const Complex t = tone / (1.0 - (1.0 - tone) * z1);
        const double expected = std::abs ((std::sqrt (0.5) + std::sqrt (0.5) * wet) * t * t);
        CPhaser copy = phaser;
        const double measured = measureGain ([&] (float x) { return copy.process (0, x); }, freq, fs);
        EXPECT_NEAR (measured, expected, 2e-3 + 2e-3 * expected) << "at " << freq << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, PhaserResponse,
                          ::testing::Values (PhaserCase {0.5f, 0.0f, 0.0f, 4, 0.0f, 0.0f},
                                             PhaserCase {0.0f, 1.0f, 0.34f, 6, 0.5f, 0.0f},
                                             PhaserCase {1.0f, 0.0f, 0.67f, 8, 0.7f, 1.0f},
                                             PhaserCase {0.3f, 1.0f, 1.0f, 12, 0.3f, 1.0f}));
} // namespace
