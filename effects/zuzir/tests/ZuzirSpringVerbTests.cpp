#include "effects/zuzir/ZuzirSpringVerb.h"
#include "effects/zuzir/tests/ZuzirSpaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zuzir_test;

namespace
{
constexpr double kCombSeconds[8] = {0.0253, 0.0276, 0.0338, 0.0367, 0.0258, 0.0295, 0.0343, 0.0372};

/** The first frame at which a normalised decay curve has fallen by dB. */
size_t timeToFall(const std::vector<double>& curve, double dB)
{
    const double limit = curve[0] * std::pow(10.0, -dB / 10.0);
    for (size_t i = 0; i < curve.size(); ++i)
        if (curve[i] <= limit) return i;
    return curve.size();
}

/**
    The energy left after each frame in eight undamped feedback combs fed by one impulse: comb k
    sounds 0.25 g^(m-1) at m L_k for m = 1, 2, ... (the channels' combs are summed by power, as
    their different lengths keep them uncorrelated).
*/
std::vector<double> combDecayCurve(double rate, double g, size_t frames)
{
    std::vector<double> energy(frames + 1, 0.0);
    for (double seconds : kCombSeconds)
    {
        const size_t length = size_t(rate * seconds);
        double amplitude = 0.25;
        for (size_t at = length; at < frames; at += length, amplitude *= g)
            energy[at] += amplitude * amplitude;
    }
    for (size_t i = frames; i-- > 0;)
        energy[i] += energy[i + 1];
    energy.pop_back();
    return energy;
}
} // namespace

struct SpringCase
{
    float rate;
    float time;
};

class ZuzirSpringVerbDecay : public ::testing::TestWithParam<SpringCase>
{
};

TEST_P(ZuzirSpringVerbDecay, TailRingsAndDecaysAsItsCombsGive)
{
    const SpringCase c = GetParam();
    CZuzir_SpringVerb unit;
    unit.setSampleRate(c.rate);
    // Only the reverberated signal, no damping, no equaliser, unity master gain.
    const float settings[13] = {1.0f, c.time, 1.0f, 1.0f, 0, 0, 0, 0, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f};
    for (int k = 0; k < 13; ++k)
        unit.setParameter(k, settings[k]);
    Stereo settle(4096); // the wet gain glides in
    run(unit, settle);

    const size_t frames = size_t(4.0f * c.rate);
    Stereo s = impulse(frames);
    s.left[0] = s.right[0] = 0.0f;
    s.left[1] = s.right[1] = 1.0f;
    run(unit, s);
    ASSERT_TRUE(allFinite(s));

    // Schroeder integration of the output energy (the direct path is silent at Mix 1).
    std::vector<double> measured(frames + 1, 0.0);
    for (size_t i = frames; i-- > 0;)
        measured[i] = measured[i + 1] + double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    measured.pop_back();
    const std::vector<double> expected = combDecayCurve(c.rate, 0.7 + 0.28 * c.time, frames);

    for (double dB : {10.0, 20.0, 40.0})
    {
        const double want = double(timeToFall(expected, dB));
        EXPECT_NEAR(double(timeToFall(measured, dB)), want, want * 0.05) << dB << " dB";
    }
    // It rings for longer than its longest comb, and it dies away.
    EXPECT_GT(timeToFall(measured, 20.0), size_t(0.0372 * c.rate));
    EXPECT_LT(rms(s.left, frames - 4800, frames), 1e-3 * rms(s.left, 0, 4800));
}

INSTANTIATE_TEST_SUITE_P(TimesAndRates, ZuzirSpringVerbDecay,
                         ::testing::Values(SpringCase{44100.0f, 0.2f}, SpringCase{44100.0f, 0.5f},
                                           SpringCase{44100.0f, 0.8f}, SpringCase{96000.0f, 0.5f}));

TEST(ZuzirSpringVerb, WidthZeroIsMonoAndStereoIsNotAnIdentity)
{
    CZuzir_SpringVerb unit;
    unit.setParameter(3, 0.0f);
    EXPECT_EQ(0.0f, unit.getImager().getSideTarget());
    EXPECT_EQ(1.0f, unit.getImager().getMidTarget());
    Stereo s(4096);
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] = std::sin(0.01f * float(i));
        s.right[i] = -0.3f * s.left[i];
    }
    run(unit, s);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s.left[i], s.right[i]) << i;

    unit.setParameter(3, 0.5f);
    EXPECT_NEAR(0.6327f, unit.getImager().getSideTarget(), 1e-4f);
    EXPECT_NEAR(0.7733f, unit.getImager().getMidTarget(), 1e-4f);
    EXPECT_FLOAT_EQ(1.2f, unit.getImager().getOutputGain());
}

TEST(ZuzirSpringVerb, EqualiserNeverTouchesTheDryPart)
{
    // Mix 0: only the dry part reaches the output, with or without a 15 dB bass boost before the combs.
    Stereo outputs[2] = {Stereo(2048), Stereo(2048)};
    for (int eq = 0; eq < 2; ++eq)
    {
        CZuzir_SpringVerb unit;
        const float settings[13] = {0.0f, 0.9f, 0.5f, 0.5f, 0, 0, 0, 0, float(eq), 1.0f, 0.5f, 0.0f, 0.5f};
        for (int k = 0; k < 13; ++k)
            unit.setParameter(k, settings[k]);
        Stereo settle(1024);
        run(unit, settle);
        Stereo& s = outputs[eq];
        for (size_t i = 0; i < s.size(); ++i)
            s.left[i] = s.right[i] = std::sin(0.002f * float(i));
        run(unit, s);
    }
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ(outputs[0].left[i], outputs[1].left[i]) << i;
}

TEST(ZuzirSpringVerb, InsertMenuAndRegistryDefaults)
{
    CZuzir_SpringVerb unit; // a new unit stands at the registry defaults, all 0.5
    char text[64] = "";
    unit.getParameterDisplay(11, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ("POST", text); // 50 x 0.5 is clamped to 1
    unit.getParameterDisplay(8, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ("OFF", text); // the switch needs more than 0.5
    EXPECT_FLOAT_EQ(1.0f, unit.getMasterGain());
    for (int item = 0; item < 2; ++item)
    {
        unit.setParameter(11, float(item) * 0.02f);
        unit.getParameterDisplay(11, text, EffModule::kShowCurrentValue);
        EXPECT_STREQ(item == 0 ? "PRE" : "POST", text);
    }
}
