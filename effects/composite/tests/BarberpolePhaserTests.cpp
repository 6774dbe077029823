/*
 * Measures the phaser from outside, first as a transparent pass-through, then through its getters
 * without rendering any audio, and last by the tones in its rendered output. Each test builds its
 * own units, so no state carries over. Settings are pairs of parameter index and value.
 */
#include "effects/composite/BarberpolePhaser.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

TEST(BarberpolePhaser, FreshUnitAtDefaultsPassesTheDrySignalUnchanged)
{
    // Mix 0, unity Output and one stage (no compensation): any unset level ramp would show here.
    EffBarberpolePhaser unit;
    unit.setSampleRate(float(kRate));
    const std::vector<float> x = sine(440.0, 4800);
    const Stereo out = render(unit, x);
    // The absolute term matters where the sine crosses zero, since a purely relative tolerance
    // would demand an exact match there.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out.left[i], x[i], 1e-5f * std::fabs(x[i]) + 1e-9f) << i;
}

TEST(BarberpolePhaser, RateFeedbackAndCompensationFollowTheirCurves)
{
    struct Case
    {
        float rate, feedback, direction, stages;
        // The sign of hz carries the direction, and compensationDb is turned into a linear gain
        // before comparing, so -6 dB is about 0.501.
        float hz, feedbackAmount, compensationDb;
    };
    // A direction of exactly 0.5 still counts as down, giving -5 Hz, while 0.6 gives +15 Hz.
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, intToParam(0), -1.5f, 0.5f, 0.0f},
        {0.0f, 0.7f, 1.0f, intToParam(0), 0.03f, 0.7f, 0.0f},
        {1.0f, 1.0f, 0.6f, intToParam(1), 15.0f, 1.0f, -6.0f},
        {0.75f, 0.75f, 0.5f, intToParam(2), -5.0f, 0.6f, -2.5f},
        {0.0f, 1.0f, 1.0f, intToParam(3), 0.03f, 0.525f, -8.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stages);
        auto unit = preparedUnit<EffBarberpolePhaser>({{1, c.rate}, {2, c.feedback}, {3, c.direction}, {4, c.stages}});
        EXPECT_NEAR(unit->getRate(), c.hz, 1e-5f);
        EXPECT_NEAR(unit->getFeedbackAmount(), c.feedbackAmount, 1e-5f);
        EXPECT_NEAR(unit->getCompensationTarget(), std::pow(10.0f, c.compensationDb / 20.0f), 1e-5f);
    }
}

TEST(BarberpolePhaser, OneStageWithoutFeedbackShiftsByTheRate)
{
    // Mix 1 is halved: dry and wet both at 0.75. The wet part moves up (or down) by 15 Hz.
    for (const float direction : {1.0f, 0.0f})
    {
        auto unit = preparedUnit<EffBarberpolePhaser>({{0, 1.0f}, {1, 1.0f}, {2, 0.0f}, {3, direction}, {5, 1.0f}});
        const Stereo out = render(*unit, sine(1000.0, 3 * 48000));
        const double shifted = direction > 0.5f ? 1015.0 : 985.0, mirror = direction > 0.5f ? 985.0 : 1015.0;
        // Skipping the first second leaves two, in which 985, 1000 and 1015 Hz all complete whole
        // cycles (1970, 2000, 2030), so none leaks into another's reading.
        for (const std::vector<float>* channel : {&out.left, &out.right})
        {
            EXPECT_NEAR(toneAmplitude(*channel, 48000, 144000, 1000.0), 0.375, 0.01);
            EXPECT_NEAR(toneAmplitude(*channel, 48000, 144000, shifted), 0.375, 0.01);
            EXPECT_LT(toneAmplitude(*channel, 48000, 144000, mirror), 0.375 * 0.01);
        }
    }
}
