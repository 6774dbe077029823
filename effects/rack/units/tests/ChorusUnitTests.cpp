// The chorus units: "Analog Chorus" over three pedal models and the two units over the multi-mode
// chorus model. The pitch of a sine through them wobbles at the rate that each model's own rate law
// gives, measured from the zero crossings of the output.

#include "effects/rack/units/ChorusUnits.h"
#include "effects/rack/units/StompWrapperUnits.h"
#include "effects/rack/units/tests/WrapperUnitTestSupport.h"
#include "effects/studio/GemModulaDSP.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/testing/SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

// Its own namespace keeps the using directive below out of the other sources of a unity batch.
namespace chorus_unit_tests
{
using namespace wrapper_test;

namespace
{
/** The fundamental (0.2..8 Hz) of the wobble of the zero-crossing periods of x: the frequency whose
    first three harmonics hold the most amplitude, in steps of 0.01 Hz. */
double wobbleRate (const std::vector<float>& x)
{
    std::vector<float> periods;
    for (double p : risingZeroCrossingPeriods (x)) periods.push_back (float (p));
    double mean = 0.0;
    for (float p : periods) mean += p;
    mean /= double (periods.size());
    for (float& p : periods) p -= float (mean);
    const double periodRate = 44100.0 / mean;
    double best = 0.0, bestRate = 0.0;
    for (double f = 0.2; f < 8.0; f += 0.01)
    {
        const double a = toneAmplitude (periods, periodRate, f) + toneAmplitude (periods, periodRate, 2.0 * f) +
                         toneAmplitude (periods, periodRate, 3.0 * f);
        if (a > best) best = a, bestRate = f;
    }
    return bestRate;
}

/** Eight seconds of a 100 Hz sine through the unit after a second of settling. */
std::vector<float> chorusedSine (EffModule& unit)
{
    renderSine (unit, 44100 / 128, 100.0, 0.3f);
    return renderSine (unit, 8 * 44100 / 128, 100.0, 0.3f);
}
} // namespace

TEST (ChorusUnits, AnalogChorusModelsWobbleAtTheirOwnRateLaws)
{
    // The pedals' rate laws: a rising and a falling ramp; an exponential sweep; a logarithmic knob.
    auto ce2 = [] (double n) { return 1.0 / (1.0 / (6.8 * n + 0.33333) + 1.0 / (6.7 * n + 1.0)); };
    auto ce5 = [] (double n) { return 0.3 * std::pow (20.8, n); };
    auto stereo = [] (double n) { return 0.4 * std::pow (10.0, n); };
    struct Case
    {
        int slot;
        float rate;
        double expected;
    };
    const Case cases[] = {{0, 0.8f, ce2 (0.8)}, {0, 1.0f, ce2 (1.0)}, {1, 0.8f, ce5 (0.8)},
                          {1, 1.0f, ce5 (1.0)}, {2, 0.8f, stereo (0.8)}, {2, 1.0f, stereo (1.0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.slot << ", rate " << c.rate);
        auto unit = makeUnit (38);
        ASSERT_NE (unit, nullptr);
        unit->setParameter (4, intToParam (c.slot));
        unit->setParameter (0, 1.0f);
        unit->setParameter (1, c.rate);
        const auto out = chorusedSine (*unit);
        EXPECT_EQ (dynamic_cast<DizudodaWrapper&> (*unit).getCurrentModel(), c.slot);
        EXPECT_NEAR (wobbleRate (out), c.expected, 0.03 * c.expected);
    }
}

TEST (ChorusUnits, AnalogChorusSwitchesModelsWithoutAStep)
{
    auto unit = makeUnit (38);
    ASSERT_NE (unit, nullptr);
    unit->setParameter (0, 1.0f);
    for (const int to : {1, 2, 0})
    {
        SCOPED_TRACE (to);
        constexpr int kSwitchBlock = 40, kBlocks = 120;
        const auto out = renderSine (*unit, kBlocks, 110.0, 0.3f, [&] (int b) {
            if (b == kSwitchBlock) unit->setParameter (4, intToParam (to));
        });
        EXPECT_EQ (dynamic_cast<DizudodaWrapper&> (*unit).getCurrentModel(), to);
        const size_t at = 128 * kSwitchBlock;
        const float before = maxStep (out, 128 * 10, at);
        const float after = maxStep (out, out.size() - 128 * 20, out.size());
        EXPECT_LE (maxStep (out, at, out.size() - 128 * 20), 1.5f * std::max (before, after));
    }
}

TEST (ChorusUnits, AnalogChorusWarmthIsSharedAboveTheMiddleAndDullsTheWetHighs)
{
    auto unit = makeUnit (38);
    ASSERT_NE (unit, nullptr);
    auto& chorus = dynamic_cast<EffAnalogChorus&> (*unit);
    if (!chorus.getWarmthStage().isAvailable()) GTEST_SKIP() << "the vintage two-band EQ (type 7) is not built";
    for (const float warmth : {0.5f, 0.51f})
    {
        unit->setParameter (3, warmth);
        renderSine (*unit, 1, 1000.0, 0.1f); // the switch reaches the models with the next block
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ (chorus.toneStageOf (slot), warmth > 0.5f ? &chorus.getWarmthStage() : nullptr) << slot;
    }

    unit->setParameter (4, intToParam (2));

    unit->setParameter (0, 1.0f);
    unit->setParameter (2, 0.0f);
    double level[2] = {};
    for (int on = 0; on < 2; ++on)
    {
        unit->setParameter (3, on == 1 ? 0.51f : 0.5f);
        renderSine (*unit, 100, 15000.0, 0.3f);
        level[on] = toneAmplitude (renderSine (*unit, 200, 15000.0, 0.3f), 44100.0, 15000.0);
    }
    // The warmth EQ cuts the highest band by up to 20 dB: at 15 kHz well over 6 dB.
    EXPECT_LT (level[1], 0.5 * level[0]);
}

TEST (ChorusUnits, DimensionSectionWobblesTwiceAPeriodAtItsRateTimesTheModeFactor)
{
    // The dimension section's two lines sweep in opposite directions, so the pitch of their sum
    // wobbles twice per LFO cycle; mode buttons 1 and 2 slow the LFO by their voicing factors.
    auto speed = [] (double n) { return 0.1 * std::pow (25.0, n); };
    struct Case
    {
        int type, mode;
        float rate;
        double factor;
    };
    const Case cases[] = {{85, 0, 0.8f, 1.0},  {85, 0, 1.0f, 1.0}, {85, 1, 1.0f, 0.48},
                          {85, 2, 1.0f, 0.53}, {86, 0, 0.8f, 1.0}, {86, 0, 1.0f, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", mode " << c.mode << ", rate " << c.rate);
        auto unit = makeUnit (c.type);
        ASSERT_NE (unit, nullptr);
        const bool dimension = c.type == 85;
        unit->setParameter (0, 1.0f);                        // "Mix"
        unit->setParameter (dimension ? 12 : 5, 0.0f);       // "Chaos": no random drift
        unit->setParameter (dimension ? 10 : 11, 0.0f);      // "Sync" off
        unit->setParameter (dimension ? 2 : 3, intToParam (c.mode));
        unit->setParameter (dimension ? 8 : 1, c.rate);
        const double expected = 2.0 * speed (c.rate) * c.factor;
        EXPECT_NEAR (wobbleRate (chorusedSine (*unit)), expected, 0.03 * expected);
    }
}

TEST (ChorusUnits, ChameleonModePicksTheSoundingSectionAndItsTexts)
{
    auto unit = makeUnit (86);
    ASSERT_NE (unit, nullptr);
    auto& chameleon = dynamic_cast<EffChameleonChorus&> (*unit);
    auto* model = dynamic_cast<GemModulaDSP*> (chameleon.currentHolder()->getModel());
    ASSERT_NE (model, nullptr);
    char text[64];

    for (int mode = 0; mode < 3; ++mode)
    {
        unit->setParameter (3, intToParam (mode));
        renderSine (*unit, 4, 440.0, 0.3f);
        EXPECT_EQ (model->getEngine(), mode);
        EXPECT_EQ (chameleon.currentSection(), mode);
    }
    // Past the three sections the model plays the last one; the texts follow it.
    unit->setParameter (3, 0.5f);
    renderSine (*unit, 4, 440.0, 0.3f);
    EXPECT_EQ (model->getEngine(), 2);
    EXPECT_EQ (chameleon.currentSection(), 2);

    unit->setParameter (11, 1.0f);
    for (const auto& [rate, shown] : {std::pair {1.0f, "1/16 T"}, std::pair {0.0f, "4x"}, std::pair {0.5f, "1/4"}})
    {
        unit->setParameter (1, rate);
        unit->getParameterDisplay (1, text, 1.1754944e-38f);
        EXPECT_STREQ (text, shown) << rate;
    }
    unit->getParameterDisplay (11, text, 1.1754944e-38f);
    EXPECT_STREQ (text, "ON");
    unit->setParameter (2, 0.0f);
    unit->getParameterDisplay (2, text, 1.1754944e-38f);
    EXPECT_STREQ (text, "0.0");
}

TEST (ChorusUnits, DimensionModeMenuPressesOneButtonOrNone)
{
    auto unit = makeUnit (85);
    ASSERT_NE (unit, nullptr);
    auto* model = dynamic_cast<GemModulaDSP*> (dynamic_cast<DizudodaWrapper&> (*unit).currentHolder()->getModel());
    ASSERT_NE (model, nullptr);
    char text[64];
    for (int item = 0; item <= 5; ++item)
    {
        SCOPED_TRACE (item);
        unit->setParameter (2, intToParam (item));
        for (int button = 0; button < 4; ++button)
            EXPECT_EQ (model->dimension (0).mode[button], button + 1 == item) << button;
        XjString entry;
        dynamic_cast<DizudodaWrapper&> (*unit).getMenuItemText (2, item, entry);
        getEffectMenuItemText (85, 2, item, text);
        EXPECT_STREQ (entry.getText(), text);
    }
}
} // namespace chorus_unit_tests
