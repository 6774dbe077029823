// The console bus compressor against its control network: the static curve (and so the ratio)
// that a constant level settles on, the attack and release of the RC network from a step,
// the automatic release's charge split, and the parallel mix at its construction value.

#include "effects/studio/DynamicsSSL4000.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::bus_compressor_tests
{

namespace
{
constexpr double kCapacitor = 0.47e-6;

/** Threshold term of a 0..1 setting. */
double thresholdTerm (double n)
{
    return std::pow (1.0 - n, 1.1) * 0.23615454137325287 - 0.007063637021929026;
}

/** Ratio factor and knee of a 0..1 setting. */
void ratioLaw (double n, double& ratio, double& knee)
{
    const double p = 1.998 * n;
    const int i = int (p);
    const double f = p - i;
    ratio = i == 1 ? 14.0 + 30.0 * f * f : 7.0 + 7.0 * f * f;
    knee = i == 1 ? 0.07 + 0.12 * f : 0.0035 * std::pow (20.0, f);
}

/** Attack resistor and clipper knee of a 0..1 setting. */
void attackLaw (double n, double& resistor, double& knee)
{
    const double starts[5] = {820.0, 2700.0, 8200.0, 27000.0, 82000.0};
    const double spans[5] = {1880.0, 5500.0, 18800.0, 55000.0, 188000.0};
    const double bases[5] = {0.6, 0.55, 0.49, 0.43, 0.37};
    const double p = 4.995 * n;
    const int i = std::min (int (p), 4);
    const double f = p - i;
    resistor = starts[i] + spans[i] * f;
    knee = bases[i] - (i == 0 ? 0.05 : 0.06) * f - 0.3;
}

double releaseResistor (double n)
{
    const double p = 3.0 * 1.155 * n;
    const int i = int (p);
    const double f = p - i;
    return i == 1 ? 270000.0 + 290000.0 * f : i == 2 ? 560000.0 + 640000.0 * f : i == 3 ? 750000.0 : 180000.0 + 90000.0 * f;
}

/** A one-channel section with the given settings, sidechain filter off. */
void setUpBus (SslChannel& section, double rate, double threshold, double ratio, double attack, double release)
{
    section.setRate (float (rate), 1);
    section.setThreshold (float (threshold));
    section.setRatio (float (ratio));
    section.setAttack (float (attack));
    section.setRelease (float (release));
    section.reset();
}

} // namespace

TEST (BusCompressor, ConstantLevelsFollowTheStaticCurveAndItsRatio)
{
    const double rate = 44100.0;
    std::vector<double> ratios;
    for (double ratioSetting : {0.0, 0.5, 1.0})
    {
        std::vector<double> inDb, outDb;
        for (double levelDb : {-30.0, -20.0, -10.0, 0.0, 6.0})
        {
            const double level = std::pow (10.0, levelDb / 20.0);
            SslChannel section;
            setUpBus (section, rate, 0.8, ratioSetting, 0.5, 0.5);
            BlockRunner runner;
            std::vector<float> out;
            runner.run (int (3.0 * rate) / kBlockSize, 1, [&] (int, long) { return float (level); },
                        [&] (SampleBlock* o, SampleBlock* i) { section.process (o, i, 0); }, &out);

            double ratio, knee, ra, attackKnee;
            ratioLaw (ratioSetting, ratio, knee);
            attackLaw (0.5, ra, attackKnee);
            const double a1 = 1.0 / (ra * kCapacitor * rate), b1 = 1.0 / (releaseResistor (0.5) * kCapacitor * rate);
            const double t = thresholdTerm (0.8);
            // The main capacitor settles where its charge through the attack knee meets the release.
            const auto balance = [&] (double vm) {
                const double k = 8.0 * std::pow (10.0, -8.3 * t - 8.3 * 0.042 * vm);
                const double z = std::min (kneeResidual (k * level, knee, 0.6 * knee) * ratio, 11.0);
                return a1 * kneeResidual (z - vm, 2.0 * attackKnee, attackKnee) - b1 * vm;
            };
            const double vm = balance (0.0) <= 0.0 ? 0.0 : solve (balance, 0.0, 11.0);
            const double expectedDb = -0.384 * 20.0 * vm;
            EXPECT_NEAR (toDb (out.back() / level), expectedDb, 0.05) << "ratio " << ratioSetting << " at " << levelDb << " dB";
            inDb.push_back (levelDb);
            outDb.push_back (toDb (out.back()));
            if (levelDb == 6.0)
            {
                // Above the knee the output rises by a fraction of the input: the ratio.
                const size_t n = inDb.size();
                const double measured = (inDb[n - 1] - inDb[n - 3]) / (outDb[n - 1] - outDb[n - 3]);
                EXPECT_GT (measured, 1.5) << "ratio setting " << ratioSetting;
                ratios.push_back (measured);
            }
        }
    }
    // The setting runs from the gentlest ratio to limiting.
    ASSERT_EQ (ratios.size(), 3u);
    EXPECT_LT (ratios[0], ratios[1]);
    EXPECT_LT (ratios[1], ratios[2]);
    EXPECT_GT (ratios[2], 20.0);
}

TEST (BusCompressor, StepChargesAndReleasesThroughTheRcNetwork)
{
    for (double rate : {44100.0, 96000.0})
        for (double setting : {0.5, 1.0})
        {
            // Attack: a large step holds the detector at its limit, so the main capacitor charges
            // exponentially through the attack resistor (and leaks through the release one).
            SslChannel section;
            setUpBus (section, rate, 0.5, 0.5, setting, 0.5);
            std::vector<double> vm;
            BlockRunner runner;
            runner.run (int (0.6 * rate) / kBlockSize, 1, [] (int, long) { return 10000.0f; },
                        [&] (SampleBlock* o, SampleBlock* i) {
                            section.process (o, i, 0);
                            vm.push_back (section.vm);
                        });
            double ra, knee;
            attackLaw (setting, ra, knee);
            const double rr = releaseResistor (0.5);
            const double tau = 1.0 / (1.0 / (ra * kCapacitor) + 1.0 / (rr * kCapacitor));
            const double target = (11.0 - 2.0 * knee) * tau / (ra * kCapacitor);
            EXPECT_NEAR (crossing (vm, target * (1.0 - std::exp (-1.0)), rate), tau, 0.03 * tau)
                << "attack " << setting << " at " << rate << " Hz";
        }

    for (double rate : {44100.0, 96000.0})
        for (double setting : {0.0, 0.5, 0.8})
        {
            SslChannel section;
            setUpBus (section, rate, 1.0, 0.5, 0.0, setting);
            BlockRunner runner;
            runner.run (int (0.5 * rate) / kBlockSize, 1, [] (int, long) { return 1.0f; },
                        [&] (SampleBlock* o, SampleBlock* i) { section.process (o, i, 0); });
            const double v0 = section.vm;
            std::vector<double> vm {v0};
            runner.run (int (2.0 * rate) / kBlockSize, 1, [] (int, long) { return 0.0f; },
                        [&] (SampleBlock* o, SampleBlock* i) {
                            section.process (o, i, 0);
                            vm.push_back (section.vm);
                        });
            const double tau = releaseResistor (setting) * kCapacitor;
            EXPECT_NEAR (crossing (vm, v0 / std::exp (1.0), rate), tau, 0.01 * tau) << "release " << setting << " at " << rate << " Hz";
        }
}

TEST (BusCompressor, AutomaticReleaseSplitsAndMergesTheCharge)
{
    SslChannel section;
    setUpBus (section, 44100.0, 1.0, 0.5, 0.5, 0.5);
    BlockRunner runner;
    runner.run (1000, 1, [] (int, long) { return 1.0f; }, [&] (SampleBlock* o, SampleBlock* i) { section.process (o, i, 0); });
    const double charge = section.vm;
    ASSERT_GT (charge, 0.1);
    section.setRelease (0.9f);
    EXPECT_TRUE (section.autoRelease);
    EXPECT_DOUBLE_EQ (section.vm, 0.9 * charge);
    EXPECT_DOUBLE_EQ (section.va, 0.1 * charge);
    section.setRelease (0.5f);
    EXPECT_FALSE (section.autoRelease);
    EXPECT_NEAR (section.vm, charge, 1e-12);
}

TEST (BusCompressor, ParallelAtItsConstructionValuePassesTheInput)
{
    DynamicsSSL4000 model;
    model.setNativeParameter (DynamicsSSL4000::kThreshold, -15.0f, 0);
    BlockRunner runner;
    runner.run (100, 2, [] (int c, long n) { return float ((c + 1) * 0.7 * std::sin (0.01 * double (n))); },
                [&] (SampleBlock* o, SampleBlock* i) {
                    model.process (o, i, 0);
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < kBlockSize; ++k)
                            ASSERT_EQ (o[c][k], i[c][k]);
                });
    EXPECT_LT (model.section (0).gainReductionDb, -1.0f);
}
} // namespace dynamics_test::bus_compressor_tests
