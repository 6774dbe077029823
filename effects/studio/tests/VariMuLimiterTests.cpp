// The variable-mu limiter against its time-constant network: the control voltage that a
// constant level settles on (charge through the detector knee balancing the network's leak),
// the discharge time of each position in seconds at two rates, and the lateral/vertical
// matrix decoding back to left and right.

#include "effects/studio/Fairchild670.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::vari_mu_limiter_tests
{

namespace
{
/** Leak conductance of each position. */
constexpr double kLeak[6] = {1.6143613586465194e-05, 6.673117346768543e-06, 6.666666666666667e-06,
                             4.5454545454545455e-06, 4.5454545454545455e-06, 4.5454545454545455e-06};
/** Step numerators: the network's capacitance is 1.1 / numerator farads at Model 0. */
constexpr double kStep[4] = {500000.0, 500000.0, 250000.0, 250000.0};

/** A mono limiter in Lat-Vert off, its Left/Mid section at the given position and threshold,
    the sidechain high-pass off. */
void setUpVariMu (Fairchild670& limiter, double rate, int mode, float threshold)
{
    limiter.setSampleRate (float (rate), 1, 1);
    limiter.setNativeParameter (Fairchild670::kMidMode, float (mode), 0);
    limiter.setNativeParameter (Fairchild670::kMidThreshold, threshold, 0);
    limiter.setNativeParameter (Fairchild670::kMidSidechain, 30.0f, 0);
    limiter.reset();
}
} // namespace

TEST (VariMuLimiter, ConstantLevelSettlesWhereTheKneeBalancesTheLeak)
{
    for (int mode = 0; mode < 6; ++mode)
        for (float threshold : {5.0f, 10.0f})
            for (double level : {0.05, 0.2, 0.5, 1.0})
            {
                Fairchild670 limiter;
                setUpVariMu (limiter, 44100.0, mode, threshold);
                BlockRunner runner;
                runner.runModel (limiter, int ((mode >= 4 ? 15.0 : 3.0) * 44100.0) / kBlockSize, 1,
                                 [&] (int, long) { return float (level); });

                // w c(v) = L s with v = |x| r 0.6 T - D - s, r = max(0.001, 1 - 10 s).
                const double t = 0.35 * threshold, d = 0.2;
                const auto balance = [&] (double s) {
                    const double r = std::max (0.001, 1.0 - 10.0 * s);
                    const double v = level * r * 0.6 * t - d - s;
                    return 0.00125 * kneeResidual (v, 0.0, -0.06) - kLeak[mode] * s;
                };
                const double expected = balance (0.0) <= 0.0 ? 0.0 : solve (balance, 0.0, 1.0);
                EXPECT_NEAR (limiter.section (0).s, expected, 0.01 * expected + 1e-7)
                    << "mode " << mode << " threshold " << threshold << " level " << level;
            }
}

TEST (VariMuLimiter, DischargeTimeOfEachPositionIsTheSameInSecondsAtEveryRate)
{
    for (double rate : {44100.0, 96000.0})
        for (int mode = 0; mode < 4; ++mode)
        {
            Fairchild670 limiter;
            setUpVariMu (limiter, rate, mode, 10.0f);
            BlockRunner runner;
            const long charge = long (rate);
            runner.runModel (limiter, int (charge / kBlockSize), 1, [] (int, long) { return 1.0f; });
            const double s0 = limiter.section (0).s;
            ASSERT_GT (s0, 0.01);
            long frames = 0;
            while (limiter.section (0).s > s0 / std::exp (1.0) && frames < long (10.0 * rate))
            {
                runner.runModel (limiter, 1, 1, [] (int, long) { return 0.0f; });
                frames += kBlockSize;
            }
            // RC discharge: the network's capacitance 1.1 / numerator over the leak conductance.
            const double expected = 1.1 / (kStep[mode] * kLeak[mode]);
            EXPECT_NEAR (double (frames) / rate, expected, 0.01 * expected + 2.0 * kBlockSize / rate)
                << "mode " << mode << " at " << rate << " Hz";
        }
}

TEST (VariMuLimiter, LateralVerticalMatrixDecodesToLeftAndRight)
{
    // Without gain reduction both sections treat the signal alike, so the mid/side path gives
    // the left/right path's result: a left-only tone stays left-only.
    std::vector<float> outputs[2][2];
    for (int latVert = 0; latVert < 2; ++latVert)
    {
        Fairchild670 limiter;
        limiter.setNativeParameter (Fairchild670::kLatVert, float (latVert), 0);
        limiter.reset();
        BlockRunner runner;
        runner.run (
            200, 2, [] (int c, long n) { return c == 0 ? float (0.01 * std::sin (0.05 * double (n))) : 0.0f; },
            [&] (SampleBlock* o, SampleBlock* i) {
                limiter.process (o, i, 0);
                for (int c = 0; c < 2; ++c)
                    outputs[latVert][c].insert (outputs[latVert][c].end(), o[c].data(), o[c].data() + kBlockSize);
            });
    }
    double peak = 0.0;
    for (size_t n = 0; n < outputs[0][0].size(); ++n)
    {
        peak = std::max (peak, double (std::fabs (outputs[0][0][n])));
        ASSERT_NEAR (outputs[1][0][n], outputs[0][0][n], 2e-5) << n;
        ASSERT_NEAR (outputs[1][1][n], outputs[0][1][n], 2e-5) << n;
    }
    EXPECT_GT (peak, 0.005);
}
} // namespace dynamics_test::vari_mu_limiter_tests
