/*
 * Drives the stereo delay with impulses and measures where and how strongly the repeats come out.
 * Free times are set through freeValue, so a test can name a time in seconds. Interpolation
 * spreads a repeat over several frames, so tapArea gives its level and tapCentre its position to a
 * fraction of a frame. The last test checks the texts shown for the parameters.
 */
#include "effects/composite/StereoDelay.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** The normalised free time of seconds: the inverse of 0.001 x 5000^x. */
float freeValue(double seconds)
{
    return float(std::log(seconds / 0.001) / std::log(5000.0));
}

/** The sum of x over the few frames around a tap (the interpolated read spreads a tap over them). */
double tapArea(const std::vector<float>& x, double at)
{
    double sum = 0.0;
    // For a tap at 4800.5 the frames run from 4797 to 4804, four on each side. The sum is signed,
    // so the interpolation weights add up to the level of the tap. Frames outside x are skipped.
    for (long i = long(at) - 3; i <= long(at) + 4; ++i)
        if (i >= 0 && size_t(i) < x.size()) sum += x[size_t(i)];
    return sum;
}

/** The energy centroid of x over the frames around a tap. */
double tapCentre(const std::vector<float>& x, double at)
{
    double sum = 0.0, weighted = 0.0;
    // Unlike tapArea this has no bounds check, so the tap must lie at least 4 frames after the
    // start and more than 5 before the end. Squaring keeps negative samples from cancelling the
    // weights.
    for (long i = long(at) - 4; i <= long(at) + 5; ++i)
    {
        const double e = double(x[size_t(i)]) * double(x[size_t(i)]);
        sum += e;
        weighted += e * double(i);
    }
    return weighted / sum;
}
} // namespace

TEST(StereoDelay, TapsLieAtTheFreeAndSyncedTimes)
{
    struct Case
    {
        float delayLeft, delayRight, sync, tempo;
        double framesLeft, framesRight;
    };
    // A whole note lasts 240 / tempo seconds. At 90 BPM that is 2.667 s, of which a twelfth is
    // 10666.7 frames and a sixteenth 8000.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 120.0f, 0.001 * std::sqrt(5000.0) * kRate, 0.001 * std::sqrt(5000.0) * kRate},
        {freeValue(0.25), freeValue(0.1), 0.0f, 120.0f, 12000.0, 4800.0},
        {0.5f, 1.0f, 1.0f, 120.0f, 24000.0, 4.0 * kRate},    // "1/4" and "2/1" at 120 BPM
        {2.0f / 12.0f, 0.0f, 1.0f, 90.0f, 240.0 / 90.0 / 12.0 * kRate, 240.0 / 90.0 / 16.0 * kRate}, // "1/8 T", "1/16"
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.framesLeft << " / " << c.framesRight);
        auto unit = preparedUnit<EffDizurezezStereoDelay>({{1, c.delayLeft}, {2, c.delayRight}, {3, c.sync}});
        // The unit was prepared at 120 BPM, so the synced times have to follow a tempo that
        // changes later.
        unit->setTempo(c.tempo);
        const size_t frames = size_t(std::max(c.framesLeft, c.framesRight)) + 1000;
        const Stereo out = render(*unit, impulseAt(frames));
        EXPECT_NEAR(double(peakIndex(out.left)), c.framesLeft, 1.0);
        EXPECT_NEAR(double(peakIndex(out.right)), c.framesRight, 1.0);
        EXPECT_NEAR(tapArea(out.left, c.framesLeft), 1.0, 1e-3);
    }
}

TEST(StereoDelay, TempoThatIsNoPositiveNumberKeepsTheSyncedTimes)
{
    for (const float tempo : {0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(tempo);
        auto unit = preparedUnit<EffDizurezezStereoDelay>({{1, 0.5f}, {2, 0.5f}, {3, 1.0f}});
        // The 120 BPM set by preparedUnit has to stay in force, which keeps "1/4" at 24000 frames.
        unit->setTempo(tempo);
        const Stereo out = render(*unit, impulseAt(25000));
        EXPECT_NEAR(double(peakIndex(out.left)), 24000.0, 1.0);
    }
}

TEST(StereoDelay, DualMonoLinesLoseTheSameLevelPerSecond)
{
    // Left 0.2 s and right 0.05 s at feedback 0.5: the left passes 0.5 per echo, the right 0.5^0.25.
    // Each pass through the loop adds the one frame between an output and its feedback.
    auto unit = preparedUnit<EffDizurezezStereoDelay>({{1, freeValue(0.2)}, {2, freeValue(0.05)}, {4, 0.5f}});
    const Stereo out = render(*unit, impulseAt(48000));
    for (int echo = 1; echo <= 4; ++echo)
    {
        // Four right echoes span one left echo. With a delay of D frames, echo n lies at (D + 1) x
        // n - 1, which puts the second left echo at 19201.
        const int right = 4 * echo;
        EXPECT_NEAR(tapArea(out.left, (0.2 * kRate + 1.0) * echo - 1.0), std::pow(0.5, echo - 1), 2e-3) << echo;
        EXPECT_NEAR(tapArea(out.right, (0.05 * kRate + 1.0) * right - 1.0), std::pow(0.5, 0.25 * (right - 1)), 2e-3)
            << echo;
    }
}

TEST(StereoDelay, PingPongAlternatesFromTheFirstSide)
{
    auto unit = preparedUnit<EffDizurezezStereoDelay>(
        {{1, freeValue(0.1)}, {2, freeValue(0.05)}, {4, 0.5f}, {6, intToParam(1)}});
    // Passed explicitly, because render copies left into an empty right.
    std::vector<float> silence(24000, 0.0f);
    const Stereo out = render(*unit, impulseAt(24000), silence);
    // Left at 0.1 s, right 0.05 s later, left again 0.1 s after that.
    EXPECT_NEAR(tapArea(out.left, 4800.0), 1.0, 2e-3);
    EXPECT_NEAR(tapArea(out.right, 4800.0), 0.0, 1e-6);
    // 4800 + 2400 plus the one frame of the loop gives 7201, and 4801 more gives 12002. The level
    // halves at each crossing.
    EXPECT_NEAR(tapArea(out.right, 7201.0), 0.5, 2e-3);
    EXPECT_NEAR(tapArea(out.left, 12002.0), 0.25, 2e-3);
    EXPECT_NEAR(tapArea(out.left, 7200.0), 0.0, 1e-6);
}

TEST(StereoDelay, RightOffsetLengthensOnlyTheRightTime)
{
    for (const float sync : {0.0f, 1.0f})
    {
        auto unit = preparedUnit<EffDizurezezStereoDelay>({{1, 0.3f}, {2, 0.3f}, {3, sync}});
        // The offset is in seconds: 0.01 s is 480 frames, whether the times are free or synced.
        unit->setRightOffset(0.01f);
        const Stereo out = render(*unit, impulseAt(30000));
        EXPECT_NEAR(double(peakIndex(out.right)) - double(peakIndex(out.left)), 480.0, 1.0) << sync;
    }
}

TEST(StereoDelay, QualityAboveOneHundredthReadsOneSampleEarlier)
{
    // The tap falls at 592.59 frames, so its centroid is compared; peakIndex would give whole
    // frames only. The two quality values lie at and just above the switch point.
    const double at = 0.0123456 * kRate;
    auto vintage = preparedUnit<EffDizurezezStereoDelay>({{1, freeValue(0.0123456)}, {7, 0.01f}});
    auto modern = preparedUnit<EffDizurezezStereoDelay>({{1, freeValue(0.0123456)}, {7, 0.0101f}});
    const double slow = tapCentre(render(*vintage, impulseAt(2000)).left, at);
    const double fast = tapCentre(render(*modern, impulseAt(2000)).left, at);
    EXPECT_NEAR(slow - fast, 1.0, 0.2);
    EXPECT_NEAR(fast, at, 0.3);
}

TEST(StereoDelay, DisplaysFollowTheSyncSwitch)
{
    auto unit = preparedUnit<EffDizurezezStereoDelay>();
    char text[64], label[64];
    unit->getParameterDisplay(1, text, EffModule::kShowCurrentValue);
    unit->getParameterLabel(1, label);
    // 0.001 x sqrt(5000) is 0.0707 s. The same stored 0.5 reads as "1/4" once sync is on.
    EXPECT_STREQ(text, "0.071");
    EXPECT_STREQ(label, "sec");
    unit->setParameter(3, 1.0f);
    unit->getParameterDisplay(1, text, EffModule::kShowCurrentValue);
    unit->getParameterLabel(1, label);
    EXPECT_STREQ(text, "1/4");
    EXPECT_STREQ(label, "");
    unit->setParameter(5, 0.0f);
    unit->getParameterDisplay(5, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "-100");
}
