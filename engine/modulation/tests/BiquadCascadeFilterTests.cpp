/*
 * Checks the single clipped stage first and then the cascade built from such stages. Expected
 * values come from the bilinear Butterworth formulas, from gains computed out of the coefficients,
 * and from measured sines.
 */
#include "engine/modulation/BiquadCascadeFilter.h"

#include "FilterTestSignals.h"

#include <gtest/gtest.h>

using namespace filtertest;

TEST(BiquadCascadeFilter, StageAtResonanceZeroIsABilinearButterworth)
{
    for (float fc : {200.0f, 1000.0f, 5000.0f})
    {
        ClippedBiquadStage stage;
        stage.reset(44100.0f);
        stage.setCoefficients(fc, 0.0f, false);
        // The bilinear Butterworth low-pass: K = tan(pi fc / fs), b = K^2 (1, 2, 1) / (1 + sqrt2 K + K^2).
        const double K = std::tan(kPi * fc / 44100.0), n = 1.0 / (1.0 + std::sqrt(2.0) * K + K * K);
        EXPECT_NEAR(stage.b0, K * K * n, 1e-6);
        EXPECT_NEAR(stage.b1, 2 * K * K * n, 1e-6);
        EXPECT_NEAR(stage.a1, 2 * (K * K - 1) * n, 1e-6);
        EXPECT_NEAR(stage.a2, (1 - std::sqrt(2.0) * K + K * K) * n, 1e-6);
        // Measured at the cutoff with a small signal (the fed-back clip is negligible there).
        auto x = sine(fc, 44100.0, 44100, 0.01);
        stage.process(x.data(), int(x.size()));
        // A Butterworth filter passes half the power at its cutoff, and 10 log10(0.5) is -3.0103
        // dB.
        EXPECT_NEAR(db(amplitude(x, fc, 44100.0) / 0.01), -3.0103, 0.01) << fc;
    }
    ClippedBiquadStage high;
    high.reset(44100.0f);
    high.setCoefficients(1000.0f, 0.0f, true);
    EXPECT_NEAR(db(biquadGain(high.b0, high.b1, high.b2, high.a1, high.a2, 1000.0, 44100.0)), -3.0103, 1e-3);
    // A high-pass has to block a constant input, so its gain at 0 Hz is 0.
    EXPECT_NEAR(biquadGain(high.b0, high.b1, high.b2, high.a1, high.a2, 0.0, 44100.0), 0.0, 1e-6);
}

TEST(BiquadCascadeFilter, CutoffAboveAQuarterOfTheRateIsHeldThere)
{
    ClippedBiquadStage a, b;
    a.reset(44100.0f);
    b.reset(44100.0f);
    // A quarter of 44100 is 11025 Hz. The 18000 Hz request is held to that same value, so the
    // coefficients must match exactly, not just closely.
    a.setCoefficients(44100.0f / 4, 0.3f, false);
    b.setCoefficients(18000.0f, 0.3f, false);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

TEST(BiquadCascadeFilter, WarpedCutoffsAndFortyEightDbPerOctave)
{
    EXPECT_FLOAT_EQ(BiquadCascadeFilter::warpedCutoff(19000.0f), 6150.0f);
    EXPECT_FLOAT_EQ(BiquadCascadeFilter::warpedCutoff(100.0f), 110.0f);
    BiquadCascadeFilter f;
    f.setSampleRate(44100.0f);
    f.setCutoff(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(f.inputGain, 1.0f);
    // Multiplies the gains of the stages alone; inputGain is left out, and the check above pins it
    // to 1.
    auto gain = [&f](double hz)
    {
        double g = 1.0;
        for (const auto& s : f.stages)
            g *= biquadGain(s.b0, s.b1, s.b2, s.a1, s.a2, hz, 44100.0);
        return g;
    };
    // The two frequencies are an octave apart and far above the stage cutoffs, so eight poles at 6
    // dB each give 48 dB.
    EXPECT_NEAR(db(gain(1500.0) / gain(3000.0)), 48.0, 1.0);
    EXPECT_NEAR(db(gain(0.0)), 0.0, 0.01); // float coefficients at a low cutoff
    // A stage at twice the warped cutoff.
    ClippedBiquadStage upper;
    upper.reset(44100.0f);
    upper.setCoefficients(220.0f, 0.0f, false);
    // 100 Hz warps to 110 Hz, so a stage at twice that has to equal one set directly to 220 Hz.
    EXPECT_EQ(f.stages[2].b0, upper.b0);
}

TEST(BiquadCascadeFilter, ResetSilencesUntilTheNextCutoffAndZeroStaysZero)
{
    BiquadCascadeFilter f;
    f.setSampleRate(48000.0f);
    std::vector<float> x(64, 0.5f);
    // No cutoff has been set since setSampleRate, so even a constant 0.5 has to come out as 0.
    f.process(x.data(), 64);
    EXPECT_EQ(x[10], 0.0f);
    BiquadCascadeFilter fresh;
    fresh.setSampleRate(48000.0f);
    fresh.setCutoff(1000.0f, 1.0f);
    std::vector<float> zero(256, 0.0f);
    // At full resonance a silent input must stay exactly 0, so any offset or noise added inside
    // the filter would fail the test.
    fresh.process(zero.data(), 256);
    for (float v : zero)
        ASSERT_EQ(v, 0.0f);
}
