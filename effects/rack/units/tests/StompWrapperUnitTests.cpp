// The stomp-box and pedal wrapper units: each reaches its models, and those with several models
// switch models under a playing sine without a step.

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/StompWrapperUnits.h"
#include "effects/rack/units/tests/WrapperUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace keeps the using directive below out of the other sources of a unity batch.
namespace stomp_wrapper_unit_tests
{
using namespace wrapper_test;

TEST (StompWrapperUnits, EveryUnitChangesASineAsItsModelDoes)
{
    // Settings away from neutral so that every model changes the signal audibly.
    struct Case
    {
        int type;
        int param;
        float value;
    };
    const Case cases[] = {{34, 0, 0.9f}, {35, 0, 0.9f}, {36, 0, 0.9f}, {37, 0, 1.0f},
                          {42, 0, 1.0f}, {41, 0, 1.0f}, {43, 1, 1.0f}, {44, 0, 1.0f}, {47, 0, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto unit = makeUnit (c.type);
        ASSERT_NE (unit, nullptr);
        unit->setParameter (c.param, c.value);
        const auto out = renderSine (*unit, 60, 220.0, 0.3f, [] (int) {});
        double diff = 0.0, ref = 0.0;
        for (size_t i = 128 * 20; i < out.size(); ++i)
        {
            const double x = 0.3 * std::sin (2.0 * kPi * 220.0 * double (i) / 44100.0);
            diff += (out[i] - x) * (out[i] - x);
            ref += x * x;
            ASSERT_TRUE (std::isfinite (out[i]));
        }
        EXPECT_GT (diff / ref, 1e-3) << "the unit passes the sine unchanged";
    }
}

TEST (StompWrapperUnits, ModelMenusSwitchModelsWithoutAStep)
{
    // Every unit here holding several models: its model menu, and the two items switched between.
    struct Case
    {
        int type;
        int menu;
        int from, to;
    };
    const Case cases[] = {{34, 3, 0, 6}, {43, 3, 0, 1}, {44, 4, 0, 2}, {44, 4, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", model " << c.from << " to " << c.to);
        auto unit = makeUnit (c.type);
        ASSERT_NE (unit, nullptr);
        auto* wrapper = dynamic_cast<DizudodaWrapper*> (unit.get());
        ASSERT_NE (wrapper, nullptr);
        unit->setParameter (c.menu, intToParam (c.from));
        constexpr int kSwitchBlock = 40, kBlocks = 120;
        const auto out = renderSine (*unit, kBlocks, 110.0, 0.2f,
                                     [&] (int b) { if (b == kSwitchBlock) unit->setParameter (c.menu, intToParam (c.to)); });
        EXPECT_EQ (wrapper->getCurrentModel(), c.to);
        // The step bound: the larger steady step of either model; the fade may not exceed it by more than half.
        const size_t at = 128 * kSwitchBlock;
        const float before = maxStep (out, 128 * 10, at);
        const float after = maxStep (out, out.size() - 128 * 20, out.size());
        const float during = maxStep (out, at, out.size() - 128 * 20);
        EXPECT_LE (during, 1.5f * std::max (before, after));
    }
}

TEST (StompWrapperUnits, StudioEqLabelsItsGainsInDecibelsOnly)
{
    auto unit = makeUnit (41);
    ASSERT_NE (unit, nullptr);
    char text[64];
    for (int k = 0; k < 8; ++k)
    {
        unit->getParameterLabel (k, text);
        EXPECT_STREQ (text, k == 0 || k == 4 ? "dB" : "") << k;
    }
}

TEST (StompWrapperUnits, SyncedRateKeepsTheLastValidTempoForZeroOrNaN)
{
    for (int type : {43, 44})
    {
        SCOPED_TRACE (type);
        const int sync = type == 43 ? 2 : 3;
        auto reference = makeUnit (type);
        auto hostile = makeUnit (type);
        ASSERT_NE (reference, nullptr);
        for (auto* unit : {reference.get(), hostile.get()})
        {
            unit->setParameter (sync, 1.0f);
            unit->setTempo (100.0f);
        }
        const auto expected = renderSine (*reference, 40, 330.0, 0.3f, [] (int) {});
        const auto got = renderSine (*hostile, 40, 330.0, 0.3f, [&] (int b) {
            hostile->setTempo (b % 2 == 0 ? 0.0f : std::nanf (""));
        });
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ (got[i], expected[i]) << i;
    }
}

TEST (StompWrapperUnits, AnalogFlangerMixZeroPassesTheDryInputExactly)
{
    auto unit = makeUnit (42);
    ASSERT_NE (unit, nullptr);
    unit->setParameter (0, 0.0f);
    const auto out = renderSine (*unit, 20, 440.0, 0.5f, [] (int) {});
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.5f * float (std::sin (2.0 * kPi * 440.0 * double (i) / 44100.0))) << i;
}
} // namespace stomp_wrapper_unit_tests
