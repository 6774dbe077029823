// The optical leveller against its cell: the light level and gain that a constant level settles
// on through the photo-resistance divider (compress and limit), the attack and the two release
// speeds in seconds at two rates, and the mid/side path giving back the left/right result.

#include "effects/studio/DynamicsLA2A.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::optical_leveller_tests
{

namespace
{
/** Photo-resistance of a light state: the cell's knee, then 1 megohm dark to 1 kilohm. */
double resistanceOf (double light)
{
    const double v = kneeResidual (light, 0.35, 0.25);
    return v < 1.0 ? std::pow (1000.0, 1.0 + std::pow (1.0 - v, 1.5)) : std::pow (1000.0, 1.0 - std::pow (v - 1.0, 1.5));
}

/** A one-channel section at rate with its sidechain peak flat at DC. */
void setUpOptical (OpticalChannel& section, double rate, int model, float modifier = 1.0f)
{
    section.model = model;
    section.modifier = modifier;
    section.sidechainSetting = 1.0f;
    section.setRate (float (rate), 1);
    section.reset();
}

void runConstant (OpticalChannel& section, BlockRunner& runner, double seconds, double rate, float level,
                  std::vector<double>* light = nullptr, std::vector<float>* out = nullptr)
{
    runner.run (int (seconds * rate) / kBlockSize, 1, [&] (int, long) { return level; },
                [&] (SampleBlock* o, SampleBlock* i) {
                    section.process (o, i, 0);
                    if (light != nullptr) light->push_back (section.light);
                },
                out);
}
} // namespace

TEST (OpticalLeveller, ConstantLevelSettlesWhereTheDividerBalancesTheCell)
{
    const double rate = 44100.0;
    for (int compLimit : {0, 1})
        for (double peak : {0.2, 0.6})
            for (double level : {0.01, 0.05, 0.1, 0.3})
            {
                OpticalChannel section;
                setUpOptical (section, rate, 0);
                section.compLimit = compLimit;
                section.peakReduction.jump (float (std::pow (10.0, 1.7 * peak)));
                section.peakSetting = float (peak);
                BlockRunner runner;
                std::vector<float> out;
                runConstant (section, runner, 4.0, rate, float (level), nullptr, &out);

                const double a = std::pow (10.0, 1.7 * peak);
                const auto gains = [&] (double light, double& g, double& k1) {
                    const double r = resistanceOf (light);
                    g = (compLimit == 0 ? 1.068 : 1.086) * r / (r + 68000.0);
                    k1 = compLimit == 0 ? g : (2883.6 - 2018.52 * peak + 1.068 * r) / (r + 70700.0);
                };
                const auto balance = [&] (double light) {
                    double g, k1;
                    gains (light, g, k1);
                    return k1 * level * a - light;
                };
                const double light = solve (balance, 0.0, 100.0);
                double g, k1;
                gains (light, g, k1);
                EXPECT_NEAR (section.light, light, 2e-3 * light) << "limit " << compLimit << " peak " << peak << " level " << level;
                EXPECT_NEAR (toDb (out.back() / level), toDb (g), 0.02) << "limit " << compLimit << " peak " << peak << " level " << level;
            }
}

TEST (OpticalLeveller, AttackAndBothReleasesTakeTheirTimeInSecondsAtEveryRate)
{
    struct Case
    {
        int model;
        float modifier;
        double attackSeconds;
    };
    for (double rate : {44100.0, 96000.0})
        for (Case c : {Case {0, 1.0f, 0.12}, Case {1, 1.0f, 0.06}, Case {0, 2.0f, 0.06}})
        {
            // Below the cell's knee the light follows a small level linearly: 99 % after the attack
            // time (plus about a millisecond of the sidechain filter's own step response).
            OpticalChannel section;
            setUpOptical (section, rate, c.model, c.modifier);
            BlockRunner runner;
            std::vector<double> light {0.0};
            runConstant (section, runner, 0.5, rate, 0.2f, &light);
            EXPECT_NEAR (crossing (light, 0.99 * 0.2, rate), c.attackSeconds, 0.0015)
                << "model " << c.model << " modifier " << c.modifier << " at " << rate << " Hz";

            // Released from above 0.57 at the fast speed (1 % after modifier seconds), below 0.47
            // ten times slower.
            const double m = c.modifier;
            section.light = 0.9;
            light.assign (1, 0.9);
            runConstant (section, runner, 0.3, rate, 0.0f, &light);
            const double fast = crossing (light, 0.6, rate) - crossing (light, 0.8, rate);
            EXPECT_NEAR (fast, m * std::log (0.75) / std::log (0.01), 0.002) << "fast release at " << rate << " Hz";
            section.light = 0.45;
            light.assign (1, 0.45);
            runConstant (section, runner, 4.0, rate, 0.0f, &light);
            const double slow = crossing (light, 0.2, rate) - crossing (light, 0.4, rate);
            EXPECT_NEAR (slow, 10.0 * m * std::log (0.5) / std::log (0.01), 0.01) << "slow release at " << rate << " Hz";
        }
}

TEST (OpticalLeveller, MidSideWithoutReductionGivesBackTheLeftRightResult)
{
    std::vector<float> outputs[2][2];
    for (int midSide = 0; midSide < 2; ++midSide)
    {
        DynamicsLA2A leveller;
        leveller.setNativeParameter (DynamicsLA2A::kPeakReduction, 0.0f, 0);
        leveller.setNativeParameter (DynamicsLA2A::kParallel, 100.0f, 0);
        leveller.setNativeParameter (DynamicsLA2A::kOutput, 0.0f, 0);
        leveller.setNativeParameter (DynamicsLA2A::kMidSideMode, float (midSide), 0);
        leveller.reset();
        BlockRunner runner;
        runner.run (
            200, 2, [] (int c, long n) { return float ((c == 0 ? 0.01 : 0.004) * std::sin ((0.03 + 0.02 * c) * double (n))); },
            [&] (SampleBlock* o, SampleBlock* i) {
                leveller.process (o, i, 0);
                for (int c = 0; c < 2; ++c)
                    outputs[midSide][c].insert (outputs[midSide][c].end(), o[c].data(), o[c].data() + kBlockSize);
            });
    }
    double peak = 0.0;
    for (size_t n = 0; n < outputs[0][0].size(); ++n)
        for (int c = 0; c < 2; ++c)
        {
            peak = std::max (peak, double (std::fabs (outputs[0][c][n])));
            ASSERT_NEAR (outputs[1][c][n], outputs[0][c][n], 1e-6) << "channel " << c << " frame " << n;
        }
    EXPECT_GT (peak, 0.005);
}
} // namespace dynamics_test::optical_leveller_tests
