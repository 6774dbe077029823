// The FET limiters against the RC circuit of their detector: the static law from a constant
// level (no reduction below |x| = 0.32 at the first ratio), the cycle-averaged law of long
// sines, the charge and discharge of the control voltage against the circuit's differential
// equation, and the later revision's meters following the host's rate.

#include "effects/studio/ModelFactory.h"
#include "effects/studio/Urei1176.h"
#include "effects/studio/Urei1176r2019.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::fet_limiter_tests
{

namespace
{
/** Bias and slope of the five ratio positions. */
constexpr double kBias[5] = {-0.32, -0.38, -0.41, -0.48, -0.53};
constexpr double kSlope[5] = {1.0, 1.9952623844146729, 3.1622776985168457, 5.011872291564941, 11.220183372497559};

/** Attack and release RC time constants in seconds of the timing network. */
struct TimeConstants
{
    double attack, release;
};

TimeConstants rcTimes (double attackSetting, double releaseSetting, double addOn, int ratio)
{
    const double r0 = (std::pow (30.0, releaseSetting) - 1.0) * 168965.515625 + 50000.0;
    const double rr = r0 + (5e6 - r0) * 270000.0 / (5e6 - r0 + 270000.0);
    const double a = (std::pow (30.0, attackSetting) - 1.0) * 844.8275756835938;
    const double ra = (24750.0 - a) * 470.0 / (24750.0 - a + 470.0) + a + addOn;
    const double c = ratio == 4 ? 1.65e-7 : 2.2e-7;
    return {ra * c, rr * c};
}

double fetGain (double s)
{
    return s > 0.0 ? 1.0 / (100.0 * s * s + 1.0) : 1.0;
}

/** Runs one section (one channel) on a constant input level for seconds; the level may change
    to after at switchAt seconds. Calls probe (time, s) after every block. */
template <typename Section>
void runSection (Section& section, double rate, double seconds, float level,
                 const std::function<void (double, double)>& probe = {}, double switchAt = 1e9, float after = 0.0f)
{
    SampleBlock in[2], out[2];
    const long blocks = long (seconds * rate) / kBlockSize;
    for (long b = 0; b < blocks; ++b)
    {
        const double t = double (b * kBlockSize) / rate;
        for (int i = 0; i < kBlockSize; ++i)
            in[0][i] = t >= switchAt ? after : level;
        section.process (out, in, 0);
        if (probe) probe (double ((b + 1) * kBlockSize) / rate, section.s);
    }
}
} // namespace

TEST (FetLimiter, ConstantLevelSettlesOnTheStaticLawAndNothingBelowTheBias)
{
    const TimeConstants tc = rcTimes (0.5, 0.5, 930.0, 0);
    for (int ratio : {0, 2, 4})
        for (float level : {0.3f, 0.33f, 0.5f, 1.0f, 2.0f})
        {
            FetChannel section;
            section.setRate (44100.0f, 1);
            section.ratio = ratio;
            section.configure();
            section.reset();
            runSection (section, 44100.0, 2.0, level);

            const TimeConstants t = ratio == 4 ? rcTimes (0.5, 0.5, 930.0, 4) : tc;
            // Equilibrium: (d - s) / attack RC = s / release RC, d = (f(s) level + bias) slope.
            const auto balance = [&] (double s) {
                const double d = (fetGain (s) * level + kBias[ratio]) * kSlope[ratio];
                return std::max (d - s, 0.0) / t.attack - s / t.release;
            };
            const double expected = balance (0.0) <= 0.0 ? 0.0 : solve (balance, 0.0, 10.0);
            EXPECT_NEAR (section.s, expected, 2e-3 * expected + 1e-9) << "ratio " << ratio << " level " << level;
            if (expected == 0.0) EXPECT_EQ (section.heldGain, 1.0f);
            else EXPECT_NEAR (section.heldGain, fetGain (expected), 1e-3);
        }
}

TEST (FetLimiter, LongSinesFollowTheCycleAveragedLaw)
{
    const double rate = 44100.0, f = 1000.0 / rate;
    const TimeConstants t = rcTimes (0.5, 0.5, 930.0, 0);
    for (double amplitude : {0.5, 1.0, 2.0, 4.0})
    {
        std::unique_ptr<TEffect> model (createTEffectModel (kModelFetCompressor));
        model->setSampleRate (float (rate), 1, 1);
        model->setNativeParameter (Urei1176::kParallel, 100.0f, 0);
        BlockRunner runner;
        const auto sine = [&] (int, long n) { return float (amplitude * std::sin (2.0 * kPi * f * double (n))); };
        runner.runModel (*model, 1378, 1, sine);
        std::vector<float> out;
        runner.runModel (*model, 22050 / kBlockSize + 1, 1, sine, &out);
        out.resize (22050);

        // Mean charge over one cycle: the detector sees f(s) |x| through the ratio's bias and slope.
        const auto balance = [&] (double s) {
            double charge = 0.0;
            const int points = 4000;
            for (int k = 0; k < points; ++k)
            {
                const double x = fetGain (s) * amplitude * std::fabs (std::sin (2.0 * kPi * (k + 0.5) / points));
                charge += std::max (x + kBias[0] - s, 0.0);
            }
            return charge / points / t.attack - s / t.release;
        };
        const double s = solve (balance, 0.0, 10.0);
        EXPECT_NEAR (toDb (toneAmplitude (out, f) / amplitude), toDb (fetGain (s)), 0.25) << "amplitude " << amplitude;
    }
}

/** The detector's control voltage against the circuit: ds/dt = (d(s) - s) / (Ra C) - s / (Rr C)
    while charging, -s / (Rr C) otherwise, integrated finely by RK4. */
template <typename Section>
void expectStepFollowsTheCircuit (const char* name, double rate, int ratio)
{
    Section section;
    section.setRate (float (rate), 1);
    section.ratio = ratio;
    section.configure();
    section.reset();
    const TimeConstants t = rcTimes (0.5, 0.5, 930.0, ratio);
    const double level = 1.0;
    const auto slope = [&] (double s, bool charging) {
        const double d = (fetGain (s) * level + kBias[ratio]) * kSlope[ratio];
        return (charging && d > s ? (d - s) / t.attack : 0.0) - s / t.release;
    };
    double s = 0.0, now = 0.0;
    const double switchAt = 0.25;
    const auto probe = [&] (double time, double measured) {
        const double h = 2e-6;
        while (now < time - 1e-12)
        {
            const double step = std::min (h, time - now);
            const bool charging = now < switchAt - 1e-12;
            const double k1 = slope (s, charging), k2 = slope (s + 0.5 * step * k1, charging);
            const double k3 = slope (s + 0.5 * step * k2, charging), k4 = slope (s + step * k3, charging);
            s += step / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
            now += step;
        }
        // The charge is compared while the loop gain is low (the steepest ratio's discrete loop
        // rings around the circuit's curve near its equilibrium); the discharge throughout.
        const bool charge = ratio == 0 && time > 0.0005 && time < 0.006;
        const bool discharge = time > switchAt + 0.02 && time < switchAt + 0.3;
        if ((charge || discharge) && std::fmod (time * rate, 256.0) < kBlockSize)
        {
            ASSERT_NEAR (measured, s, 0.03 * s) << name << " at " << rate << " Hz, ratio " << ratio << ", " << time << " s";
        }
    };
    runSection (section, rate, switchAt + 0.3, float (level), probe, switchAt, 0.0f);
}

TEST (FetLimiter, StepChargeAndDischargeFollowTheTimingCircuitAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int ratio : {0, 4})
        {
            expectStepFollowsTheCircuit<FetChannel> ("first revision", rate, ratio);
            expectStepFollowsTheCircuit<FetChannel2019> ("later revision", rate, ratio);
        }
}

TEST (FetLimiterLater, LevelMetersKeepTheirTimeConstantsAtEveryHostRate)
{
    // A 1 kHz burst of 30 ms, then 300 ms of silence: the input meter reads the same at every rate.
    std::vector<std::pair<float, float>> readings;
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        Urei1176_r2019 model;
        model.setSampleRate (float (rate), 2, 2);
        BlockRunner runner;
        const long burst = long (0.03 * rate);
        const auto signal = [&] (int, long n) {
            return n < burst ? float (0.5 * std::sin (2.0 * kPi * 1000.0 * double (n) / rate)) : 0.0f;
        };
        runner.runModel (model, int (burst / kBlockSize), 2, signal);
        const float attack = model.getMeterValue (2);
        runner.runModel (model, int (0.3 * rate) / kBlockSize, 2, signal);
        readings.push_back ({attack, model.getMeterValue (2)});
    }
    for (size_t i = 1; i < readings.size(); ++i)
    {
        EXPECT_NEAR (readings[i].first, readings[0].first, 0.5) << "after the burst, rate " << i;
        EXPECT_NEAR (readings[i].second, readings[0].second, 0.5) << "after the silence, rate " << i;
    }
}

TEST (FetLimiter, SolosAndTheParallelMixRouteTheSections)
{
    // A left-only tone in mid/side mode: the outputs match exactly when the side section is
    // silent (only the mid, equal on both sides, remains).
    struct Case
    {
        bool midSolo, sideSolo, sideSilent;
    };
    for (Case c : {Case {false, false, false}, Case {true, false, true}, Case {false, true, false}, Case {true, true, false}})
    {
        Urei1176 limiter;
        limiter.setNativeParameter (Urei1176::kMode, 1.0f, 0);
        limiter.setNativeParameter (Urei1176::kParallel, 100.0f, 0);
        limiter.setNativeParameter (Urei1176::kMidSolo, c.midSolo ? 1.0f : 0.0f, 0);
        limiter.setNativeParameter (Urei1176::kSideSolo, c.sideSolo ? 1.0f : 0.0f, 0);
        BlockRunner runner;
        double difference = 0.0, level = 0.0;
        int block = 0;
        runner.run (
            300, 2, [] (int ch, long n) { return ch == 0 ? float (0.2 * std::sin (0.05 * double (n))) : 0.0f; },
            [&] (SampleBlock* o, SampleBlock* i) {
                limiter.process (o, i, 0);
                // Measured once the solo's output gain has glided to its target.
                if (++block <= 200) return;
                for (int k = 0; k < kBlockSize; ++k)
                {
                    difference = std::max (difference, double (std::fabs (o[0][k] - o[1][k])));
                    level = std::max (level, double (std::fabs (o[0][k])));
                }
            });
        EXPECT_GT (level, 0.01);
        if (c.sideSilent) EXPECT_LT (difference, 1e-4) << c.midSolo << c.sideSolo;
        else EXPECT_GT (difference, 0.01) << c.midSolo << c.sideSolo;
    }

    // Parallel 0: only the dry path, scaled by Output unless "Out level post-parallel" is on.
    for (bool post : {false, true})
    {
        Urei1176 limiter;
        limiter.setNativeParameter (Urei1176::kOutput, -6.0f, 0);
        limiter.setNativeParameter (Urei1176::kOutPostParallel, post ? 1.0f : 0.0f, 0);
        limiter.setNativeParameter (Urei1176::kInput, 0.0f, 0);
        BlockRunner runner;
        std::vector<float> out;
        const auto tone = [] (int, long n) { return float (0.9 * std::sin (0.05 * double (n))); };
        runner.runModel (limiter, 50, 2, tone, &out);
        const float scale = post ? 1.0f : std::pow (10.0f, -6.0f / 20.0f);
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR (out[n], scale * tone (0, long (n)), 1e-6f) << "post " << post << " frame " << n;
    }
}
} // namespace dynamics_test::fet_limiter_tests
