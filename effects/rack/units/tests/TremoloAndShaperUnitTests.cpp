// The tremolo's rate and depth measured from the envelope of a steady input, and the
// waveshaper unit's mapping onto its kernel.

#include "effects/rack/units/VintageTremolo.h"
#include "effects/rack/units/ZazeradHalcyraVST.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Drives two effect units from outside: a test sets parameters by index, runs a signal through
// runUnit, then checks the samples, the stored values or the display texts. The tremolo tests feed
// a constant 1.0, so the output is itself the gain curve and can be measured directly. The shaper
// tests compare the unit with its kernel, with a second unit given the same settings in another
// order, or with the untouched input. Units are built inside the tests, so no state passes from
// one test to another.
constexpr float kTremoloRate = 48000.0f;

/** Rises through the mean of frames [from, to): the envelope's cycles. */
double cyclesPerSecond(const std::vector<float>& e, size_t from, size_t to)
{
    // The mean serves as the threshold, so the count works at whatever level and depth the
    // envelope has.
    double mean = 0.0;
    for (size_t i = from; i < to; ++i)
        mean += e[i];
    mean /= double(to - from);
    std::vector<size_t> rises;
    for (size_t i = from + 1; i < to; ++i)
        if (e[i - 1] < mean && e[i] >= mean) rises.push_back(i);
    // Fewer than two rises bound no whole cycle. Returning here also keeps front() and back() off
    // an empty vector and the division off zero.
    if (rises.size() < 2) return 0.0;
    // N rises enclose N - 1 cycles. At 2.4 Hz a cycle lasts 20000 frames, so 7 rises span 120000
    // frames and give 6 * 48000 / 120000 = 2.4.
    return double(rises.size() - 1) * kTremoloRate / double(rises.back() - rises.front());
}

double dbGain(double dB)
{
    return std::pow(10.0, dB / 20.0);
}
} // namespace

TEST(VintageTremolo, EnvelopeRateAndDepthFollowSpeedAndDepth)
{
    struct Case
    {
        float speed;
        double hz;
        float depth;
    };
    const Case cases[] = {{0.25f, 2.4, 0.6f}, {0.5f, 4.5, 1.0f}, {1.0f, 13.0, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", depth " << c.depth);
        VintageTremolo unit;
        unit.setSampleRate(kTremoloRate);
        unit.setParameter(0, c.speed);
        unit.setParameter(1, c.depth);
        unit.setParameter(2, 0.0f);            // no slew: the value follows the LFO block by block
        unit.setParameter(3, intToParam(1));   // sine
        unit.setParameter(4, 0.75f);           // unity level
        unit.setParameter(5, 0.0f);            // tremolo, not panning
        StereoSignal s(size_t(4.0 * kTremoloRate));
        std::fill(s.left.begin(), s.left.end(), 1.0f);
        std::fill(s.right.begin(), s.right.end(), 1.0f);
        runUnit(unit, s);
        // The first second is left out of the measurement, leaving frames 48000 to 192000: about 7
        // cycles at the slowest rate, 2.4 Hz.
        const size_t from = size_t(kTremoloRate), to = s.size();
        EXPECT_NEAR(cyclesPerSecond(s.left, from, to), c.hz, c.hz * 0.02);

        // Gain m^g (1 - g/2 + d) m with d swinging by g/2: from m^g (1 - g) m up to m^g m, m = +1 dB.
        const double m = dbGain(1.0), g = c.depth;
        float lo = 1e9f, hi = 0.0f;
        for (size_t i = from; i < to; ++i)
        {
            lo = std::min(lo, s.left[i]);
            hi = std::max(hi, s.left[i]);
            // With equal inputs and panning off, both channels must get the very same gain, so the
            // comparison is exact.
            ASSERT_EQ(s.left[i], s.right[i]);
        }
        EXPECT_NEAR(hi, std::pow(m, g) * m, 0.02);
        EXPECT_NEAR(lo, std::pow(m, g) * (1.0 - g) * m, 0.02);
    }
}

TEST(VintageTremolo, PanningMovesTheSignalBetweenTheChannels)
{
    VintageTremolo unit;
    unit.setSampleRate(kTremoloRate);
    unit.setParameter(0, 0.5f);
    unit.setParameter(1, 1.0f); // pan 0.5 +- 0.5
    unit.setParameter(2, 0.0f);
    unit.setParameter(3, intToParam(2)); // triangle
    unit.setParameter(4, 0.75f);
    unit.setParameter(5, 0.5f); // any value but 0 pans
    StereoSignal s{size_t(kTremoloRate)};
    // Only the left channel is filled, so what the right one gains is signal that the panning
    // moved across.
    std::fill(s.left.begin(), s.left.end(), 1.0f);
    runUnit(unit, s);
    float most = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // The balance law keeps the left signal's total at the level.
        ASSERT_NEAR(s.left[i] + s.right[i], 1.0f, 1e-5f) << i;
        most = std::max(most, s.right[i]);
    }
    // The LFO value moves block by block and can step past its exact peak, so the limit lies a
    // little under full right.
    EXPECT_GT(most, 0.95f);
}

TEST(VintageTremolo, SpeedAndAgeTexts)
{
    VintageTremolo unit;
    // The middle entry pins the curve: a straight line from 0.3 to 13.0 would show about 6.7 Hz at
    // 0.5, not 4.5.
    const std::pair<float, const char*> speeds[] = {{0.0f, "0.3 Hz"}, {0.5f, "4.5 Hz"}, {1.0f, "13.0 Hz"}};
    char text[64];
    for (auto [x, expected] : speeds)
    {
        unit.setParameter(0, x);
        unit.getParameterDisplay(0, text, EffModule::kShowCurrentValue);
        EXPECT_STREQ(text, expected);
    }
    unit.setParameter(2, 1.0f);
    unit.getParameterDisplay(2, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "0.645");
}

TEST(ZudorUravaduriz, ShaperMenuSelectsEachCurve)
{
    ZazeradHalcyraVST unit;
    char text[64];
    for (int j = 0; j < 22; ++j)
    {
        unit.setParameter(4, intToParam(j));
        // The choice is checked in three places: the kernel's curve index, the value read back
        // from the unit, and the shown text against the static menu text.
        EXPECT_EQ(unit.getKernel().getShaperIndex(), j);
        EXPECT_EQ(unit.getParameter(4), intToParam(j));
        unit.getParameterDisplay(4, text, EffModule::kShowCurrentValue);
        char item[64] = {};
        ASSERT_TRUE(ZazeradHalcyraVST::menuItemText(4, j, item));
        EXPECT_STREQ(text, item);
    }
    unit.setParameter(4, intToParam(30)); // past the menu: the curve stays
    // 21 is the index left by the loop's last pass.
    EXPECT_EQ(unit.getKernel().getShaperIndex(), 21);
}

TEST(ZudorUravaduriz, SettingsMadeBeforeTheFirstResetAreHeard)
{
    // The first reset prepares the kernel, which zeroes its settings; the unit gives its values back.
    auto setUp = [](ZazeradHalcyraVST& unit) {
        unit.setParameter(0, 0.7f);
        unit.setParameter(1, 0.9f);
        unit.setParameter(4, intToParam(5));
        unit.setParameter(7, 0.6f);
    };
    ZazeradHalcyraVST before, after;
    // Both units get the rate first, so they differ only in whether the settings come before or
    // after reset().
    for (ZazeradHalcyraVST* unit : {&before, &after})
        unit->setSampleRate(kTremoloRate);
    setUp(before);
    before.reset();
    after.reset();
    setUp(after);
    StereoSignal a = makeNoise(24000, 0.5f), b = a;
    const StereoSignal original = a;
    runUnit(before, a);
    runUnit(after, b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Two units that both ignored their settings would also match each other, so the output must
    // differ from the input as well.
    EXPECT_GT(std::fabs(a.left.back() - original.left.back()), 1e-3f); // and they shape the sound
}

TEST(ZudorUravaduriz, DryMixPassesTheInputUnchanged)
{
    ZazeradHalcyraVST unit;
    unit.setSampleRate(kTremoloRate);
    // Parameter 1 and the curve are set away from a plain pass-through, so any shaped signal
    // leaking into the dry path would break the exact comparison below.
    unit.setParameter(1, 1.0f);
    unit.setParameter(4, intToParam(3));
    unit.setParameter(0, 0.0f);
    unit.reset();
    StereoSignal s = makeNoise(4096, 0.8f);
    const StereoSignal original = s;
    runUnit(unit, s, 100);
    EXPECT_EQ(s.left, original.left);
    EXPECT_EQ(s.right, original.right);
}

TEST(ZudorUravaduriz, ValueTextsComeFromTheKernel)
{
    ZazeradHalcyraVST unit;
    unit.setSampleRate(44100.0f);
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Padding and digit count are part of the expected texts, such as the five spaces before "50".
    // For parameters 2 and 6 the LP share falls as the value rises: 0.25 gives 75%.
    const Case cases[] = {
        {1, 1.0f, "10.00000"},        {5, 0.52f, "-10.0000"},          {3, 0.0f, "100.0000"},
        {2, 0.0f, "LP 100% | HP 0%"}, {6, 0.25f, "LP 75% | HP 25%"},    {0, 0.5f, "     50"},
        {8, 0.5f, "Normal"},          {8, 0.75f, "High"},
    };
    char text[64];
    for (const Case& c : cases)
    {
        unit.setParameter(c.index, c.value);
        unit.getParameterDisplay(c.index, text, EffModule::kShowCurrentValue);
        EXPECT_STREQ(text, c.text) << "parameter " << c.index;
    }
}
