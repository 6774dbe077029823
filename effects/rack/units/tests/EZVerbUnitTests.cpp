// EZ-Verb: its combs and all-passes ring at their fixed lengths, behind the predelay, and the
// dry/wet gains glide in from silence.

#include "effects/rack/units/EZVerbUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <map>
#include <vector>

namespace
{
/** The impulse response of both channels (wet only, unit gain), after the gains have settled. */
void ezVerbImpulseResponse(EZVerb& unit, float predelay, std::vector<float>& left, std::vector<float>& right)
{
    unit.setSampleRate(44100.0f);
    unit.setParameter(0, 1.0f);
    unit.setParameter(1, 0.5f);
    unit.setParameter(2, predelay);
    unit.setParameter(3, 0.0f);
    unit.setParameter(4, 0.0f);
    unit.setParameter(5, 0.75f);
    std::vector<float> settle(2000, 0.0f);
    float* channels[2] = {settle.data(), settle.data()};
    unit.process(channels, 1000);
    unit.process(channels, 1000);
    for (size_t at = 0; at < left.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, left.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        unit.process(io, n);
    }
}
} // namespace

TEST(EZVerb, CombsAndAllpassesRingAtTheirLengths)
{
    for (const auto& [predelay, offset] : {std::pair{0.0f, 0}, std::pair{1.0f, 4410}})
    {
        SCOPED_TRACE(testing::Message() << "predelay " << predelay);
        auto unit = std::make_unique<EZVerb>();
        std::vector<float> left(offset + 2200, 0.0f), right(offset + 2200, 0.0f);
        left[0] = right[0] = 1.0f;
        ezVerbImpulseResponse(*unit, predelay, left, right);
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float>& h = c == 0 ? left : right;
            const int spread = c * EZVerb::kStereoSpread;
            // Every path runs through one comb and around each all-pass's loop any number of times.
            std::map<int, int> arrivals; // time -> number of paths ending there
            for (int k = 0; k < EZVerb::kCombs; ++k)
                for (int loops = 0; loops < 5 * 5 * 5 * 5; ++loops)
                {
                    int at = offset + EZVerb::kCombLengths[k] + spread;
                    for (int j = 0, rest = loops; j < EZVerb::kAllpasses; ++j, rest /= 5)
                        at += (rest % 5) * (EZVerb::kAllpassLengths[j] + spread);
                    ++arrivals[at];
                }
            const int first = arrivals.begin()->first;
            ASSERT_EQ(first, offset + EZVerb::kCombLengths[0] + spread);
            for (int i = 0; i < first; ++i)
                ASSERT_LT(std::fabs(h[i]), 1e-9f) << "channel " << c << " sounds at " << i << " before its first comb";
            // The filters spread each arrival over its own sample and the two after it.
            auto level = [&](int at) { return std::fmax(std::fabs(h[at]), std::fabs(h[at + 1])); };
            const float echo = level(first);
            EXPECT_GT(echo, 1e-4f);
            for (int k = 0; k < EZVerb::kCombs; ++k)
            {
                const int at = offset + EZVerb::kCombLengths[k] + spread;
                if (arrivals[at] == 1) // where another path ends too, the two may cancel
                {
                    EXPECT_GT(level(at), 0.5f * echo) << "channel " << c << ", comb " << k;
                }
            }
            for (int i = first; i < first + 1000; ++i)
            {
                if (std::fabs(h[i]) <= 0.3f * echo) continue;
                EXPECT_TRUE(arrivals.count(i) || arrivals.count(i - 1) || arrivals.count(i - 2))
                    << "channel " << c << " rings at " << i - offset << ", where no comb and all-pass path ends";
            }
        }
    }
}

TEST(EZVerb, FreshUnitGlidesInFromSilence)
{
    auto unit = std::make_unique<EZVerb>();
    unit->setParameter(0, 0.0f); // dry only
    unit->setParameter(5, 0.75f);
    std::vector<float> left(1500, 0.5f), right(1500, 0.5f);
    float* channels[2] = {left.data(), right.data()};
    for (int at = 0; at < 1500; at += 100)
    {
        float* io[2] = {channels[0] + at, channels[1] + at};
        unit->process(io, 100);
    }
    for (int i : {0, 1, 499, 998, 999, 1200})
        EXPECT_NEAR(left[size_t(i)], 0.5f * std::fmin(0.001f * float(i + 1), 1.0f), 2e-5f) << i;
}

TEST(EZVerb, SettingsReadBackAsGiven)
{
    EZVerb unit;
    for (int k = 0; k < EZVerb::kParameters; ++k)
    {
        unit.setParameter(k, 0.99f);
        EXPECT_EQ(unit.getParameter(k), 0.99f) << k;
    }
    char text[64];
    unit.getParameterDisplay(1, text, 0.0f);
    EXPECT_STREQ(text, "0.980000 ");
    unit.setParameter(3, 1.0f);
    unit.getParameterDisplay(3, text, 0.0f);
    EXPECT_STREQ(text, "0.014");
}
