// The noise-reduction pedal's expander against its law: below the threshold the gain is the
// envelope over the threshold (1:2), and the envelope rises and falls at its fixed rates.

#include "effects/circuits/PedalHush.h"
#include "effects/circuits/tests/ModelSignals.h"
#include "effects/studio/ModelFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace model_signals;

namespace
{
/** The threshold of an Amount in percent. */
double thresholdOf (double amountPercent)
{
    return std::pow (10.0, (0.8 * amountPercent - 85.0) / 20.0);
}

/** Blocks of the alternating tone +a, -a (half the rate): the detector's high-pass and the
    band split's low-pass leave it whole, so the detector sees exactly a. */
struct AlternatingTone
{
    SampleBlock in[2], out[2];

    void run (PedalHush& pedal, float amplitude)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] = (n & 1) != 0 ? -amplitude : amplitude;
        pedal.process (out, in, 0);
    }
};

/** Seconds, from the first block, until the gain reading crosses level (rising or falling). */
double crossingTime (PedalHush& pedal, float amplitude, double rate, double level, bool rising)
{
    AlternatingTone tone;
    const int limit = int (rate);
    for (int b = 0; b < limit / kBlockSize; ++b)
    {
        tone.run (pedal, amplitude);
        if (rising ? pedal.getGainReading() >= level : pedal.getGainReading() <= level) return b * kBlockSize / rate;
    }
    return -1.0;
}
} // namespace

TEST (NoiseReducer, StaticCurveExpandsOneToTwoBelowTheThreshold)
{
    std::unique_ptr<TEffect> created (createTEffectModel (kModelNoiseReducer));
    auto* pedal = dynamic_cast<PedalHush*> (created.get());
    ASSERT_NE (pedal, nullptr);
    EXPECT_FLOAT_EQ (pedal->getThreshold(), 0.1f) << "what an Amount of 81.25 % gives";

    // Amount 0 puts the threshold at -85 dB: quiet tones above it open the gain from silence.
    struct Case
    {
        double amount;
        std::vector<double> levels;
    };
    for (const Case& c : {Case {0.0, {0.5, 2.0, 4.0}}, Case {50.0, {0.05, 0.25, 0.5, 2.0, 4.0}},
                          Case {81.25, {0.05, 0.25, 0.5, 2.0, 4.0}}})
    {
        const double amount = c.amount;
        pedal->setNativeParameter (0, float (amount), 0);
        const double threshold = thresholdOf (amount);
        for (double level : c.levels)
        {
            const float a = float (level * threshold);
            pedal->reset();
            AlternatingTone tone;
            for (int b = 0; b < 4000; ++b)
                tone.run (*pedal, a);
            const double gain = std::min (level, 1.0);
            EXPECT_NEAR (pedal->getGainReading(), gain, 0.01 * gain) << amount << " % at " << level;
            // The output falls twice as many decibels as the input below the threshold.
            EXPECT_NEAR (std::fabs (tone.out[0][kBlockSize - 1]), a * gain, 0.01 * a * gain) << amount << " % at " << level;
        }
    }
}

TEST (NoiseReducer, AttackAndReleaseFollowTheirRates)
{
    for (double rate : {44100.0, 96000.0})
    {
        PedalHush pedal;
        pedal.setSampleRate (float (rate), 2, 2);
        pedal.setNativeParameter (0, 100.0f, 0);
        const float a = float (0.5 * thresholdOf (100.0));

        // The 160 Hz gain smoother lags a slow envelope by its time constant; the reading is
        // taken once per block.
        const double lag = 1.0 / (2.0 * std::numbers::pi * 160.0);
        const double block = kBlockSize / rate;

        // Attack from silence: 1 - 10^(-20 t), so 1 - 1/e of the way after 1/(20 ln 10) s.
        const double attackTime = 1.0 / (20.0 * std::log (10.0));
        const double rise = crossingTime (pedal, a, rate, 0.5 * (1.0 - std::exp (-1.0)), true);
        EXPECT_NEAR (rise, attackTime + lag, block) << rate;

        // Release: 200 dB per second, so 20 dB down after 0.1 s.
        for (int b = 0; b < int (rate) / kBlockSize; ++b)
            AlternatingTone().run (pedal, a);
        const double fall = crossingTime (pedal, 0.0f, rate, 0.05, false);
        EXPECT_NEAR (fall, 0.1 + lag, block) << rate;

        // Long silence flushes the envelope, and the gain settles at 0.
        crossingTime (pedal, 0.0f, rate, -1.0, false);
        EXPECT_LT (pedal.getGainReading(), 1e-6f);
    }
}

TEST (NoiseReducer, LoudSignalsAndLowContentPassUnchanged)
{
    constexpr double rate = 48000.0;
    PedalHush pedal;
    pedal.setSampleRate (float (rate), 2, 2);
    pedal.setNativeParameter (0, 50.0f, 0);

    // Well above the threshold the gain is 1: output = input, up to rounding.
    SampleBlock in[2], out[2];
    for (int b = 0; b < 400; ++b)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] = float (0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * (b * kBlockSize + n) / rate));
        pedal.process (out, in, 0);
        if (b < 100) continue;
        for (int n = 0; n < kBlockSize; ++n)
            ASSERT_NEAR (out[0][n], in[0][n], 1e-6f) << b;
    }

    // Below it, with the gain at 0, only the band below the split is left: the 40 Hz low-pass.
    const std::vector<float> low = runSine (pedal, rate, 10.0, 1e-5, 2400, 1200);
    const double expected = 1.0 / std::abs (std::complex<double> (1.0, 10.0 / 40.0));
    EXPECT_NEAR (std::abs (toneAt (low, rate, 10.0, 0)) / 1e-5, expected, 0.01);
}

TEST (NoiseReducer, OnlyIndexZeroIsAccepted)
{
    PedalHush pedal;
    ModelInfo info;
    pedal.getInfo (info);
    EXPECT_EQ (info.numParams, 1);
    EXPECT_EQ (info.latency, 0);
    EXPECT_STREQ (info.params[0].unit, "%");

    EXPECT_FLOAT_EQ (pedal.setNativeParameter (0, 150.0f, 1), 1.0f) << "clamped to 100 %";
    EXPECT_FLOAT_EQ (pedal.getThreshold(), 0.1f) << "a query applies nothing";
    for (int index : {-1, 1, 15})
    {
        EXPECT_EQ (pedal.setParameter (index, 0.0f, 0), 0.0f);
        EXPECT_EQ (pedal.setNativeParameter (index, 0.0f, 0), 0.0f);
    }
    EXPECT_FLOAT_EQ (pedal.getThreshold(), 0.1f);
    EXPECT_FLOAT_EQ (pedal.setParameter (0, 0.0f, 0), 0.0f);
    EXPECT_NEAR (pedal.getThreshold(), thresholdOf (0.0), 1e-9);
}
