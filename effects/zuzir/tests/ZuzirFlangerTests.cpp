#include "effects/zuzir/ZuzirFlanger.h"
#include "effects/zuzir/tests/ZuzirSpaceTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuzir_test;
using enum CZuzir_Flanger::Parameter;

namespace
{
/** The raised cosine of the LFO at a phase in 0..1, from the sine itself. */
double raisedCosine(double phase)
{
    return 0.5 - 0.5 * std::cos(2.0 * M_PI * phase);
}
} // namespace

TEST(ZuzirFlanger, CombNotchesSweepWithTheLfo)
{
    CZuzir_Flanger unit;
    const float rate = 0.15f; // 44 x 0.15^2 x 0.2 = 0.198 Hz
    const float delay = 0.3f; // 21 to 218 samples
    const float settings[12] = {0.5f, rate, 1.0f, 0.0f, delay,         0.0f,
                                0.0f, 0.5f, 0.0f, 1.0f, intToParam(1), 1.0f};
    for (int k = 0; k < 12; ++k)
        unit.setParameter(k, settings[k]);
    const double lfoHz = 44.0 * rate * rate * 0.2;
    const double scale = 0.99 * delay * delay + 0.01;
    const double minimum = std::floor(std::floor(44100.0 * 0.005) * scale);
    const double maximum = std::floor(std::floor(44100.0 * 0.05) * scale);
    ASSERT_EQ(int(minimum), unit.getKernel().getMinimumDelay());
    ASSERT_EQ(int(maximum), unit.getKernel().getMaximumDelay());

    // A steady tone through equal dry and wet parts: the gain is sqrt(2) |cos(pi f d / fs)| for a
    // delay d, so it falls into a notch each time the sweep brings an odd multiple of half a period.
    const double f0 = 1000.0;
    const size_t frames = size_t(44100.0 / lfoHz);
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = float(std::sin(2.0 * M_PI * f0 * double(i) / 44100.0));
    const Stereo input = s;
    run(unit, s);

    const size_t window = 441;
    int deep = 0, loud = 0;
    for (size_t at = 4 * window; at + window <= frames; at += window)
    {
        const double middle = double(at) + 0.5 * window;
        const double d = raisedCosine(middle * lfoHz / 44100.0) * (maximum - minimum) + minimum;
        const double expected = std::sqrt(2.0) * std::fabs(std::cos(M_PI * f0 * d / 44100.0));
        const double gain = rms(s.left, at, at + window) / rms(input.left, at, at + window);
        EXPECT_NEAR(gain, expected, 0.1) << "at frame " << at << ", delay " << d;
        deep += gain < 0.15 ? 1 : 0;
        loud += gain > 1.3 ? 1 : 0;
    }
    EXPECT_GT(deep, 0);
    EXPECT_GT(loud, 0);
}

TEST(ZuzirFlanger, LoweringTheDelayKeepsTheWriteIndexInsideTheLine)
{
    CZuzir_Flanger unit;
    unit.setParameter(kDelay, 1.0f);
    unit.setParameter(kFeedback, 1.0f);
    Stereo s(2000);
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = std::sin(0.05f * float(i));
    run(unit, s);
    ASSERT_GT(unit.getKernel().getWriteIndex(0), 1500);

    unit.setParameter(kDelay, 0.0f); // the line now wraps at 22 samples
    Stereo more(50000);
    for (size_t i = 0; i < more.size(); ++i)
        more.left[i] = more.right[i] = std::sin(0.05f * float(i));
    run(unit, more, 1);
    EXPECT_LT(unit.getKernel().getWriteIndex(0), unit.getKernel().getMaximumDelay());
    EXPECT_LT(unit.getKernel().getWriteIndex(1), unit.getKernel().getMaximumDelay());
    EXPECT_TRUE(allFinite(more));
}

TEST(ZuzirFlanger, SyncedRateIsANoteValueOfTheTempo)
{
    // "2x" (item 7) is one LFO cycle per eight beats: at 120 BPM, 0.25 Hz.
    CZuzir_Flanger unit;
    unit.setTempo(120.0f);
    unit.setParameter(kSync, 1.0f);
    unit.setParameter(kRate, 0.31818181f);
    char text[64] = "";
    unit.getParameterDisplay(kRate, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ("2x", text);
    EXPECT_DOUBLE_EQ(0.125, unit.getKernel().getSyncFactor());
    // Two beats per second times the factor: a quarter of a cycle per second.
    EXPECT_DOUBLE_EQ(0.25, 2.0 * unit.getKernel().getSyncFactor());
}
