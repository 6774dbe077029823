/*
 * Renders tones, impulses and noise through a composite reverb unit and measures the pitch, decay,
 * delay and level that come out. The sound tests start from verb(), which gives a fully wet unit
 * with animation and smash at zero, and then change only what they examine; the latency and
 * ducking tests reset the unit again after doing so. Unit types are plain numbers resolved by the
 * effect registry, so registerQuaddonUnits() runs before createEffectUnit().
 */
#include "effects/composite/QuaddonUnits.h"
#include "effects/composite/QuaddonVerb.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/composite/tests/QuaddonTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/zuzir/ZuzirChorus.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// The values are parameter indices, so their order matters. The jump to 8 leaves index 7 unnamed,
// and kOutputGain lands on 13, the last of the 14 parameters.
enum
{
    kQuadVerbMix,
    kQuadVerbTime,
    kVerbColor,
    kVerbStyle,
    kVerbMod,
    kAnimateAmount,
    kSmashAmount,
    kAnimateRate = 8,
    kAnimateShape,
    kAnimateTone,
    kSmashType,
    kSmashFx,
    kOutputGain
};

// The animation's rate, shape and tone are not set here and keep the values the constructor gave
// them.
std::unique_ptr<EffQuaddonVerb> verb(int style, float time = 0.5f)
{
    auto unit = std::make_unique<EffQuaddonVerb>();
    unit->setTempo(120.0f);
    unit->setSampleRate(float(kRate));
    const std::pair<int, float> settings[] = {
        {kQuadVerbMix, 1.0f},          {kQuadVerbTime, time},        {kVerbColor, intToParam(0)}, {kVerbStyle, intToParam(style)},
        {kVerbMod, 1.0f},      {kAnimateAmount, 0.0f},  {kSmashAmount, 0.0f},        {kSmashType, intToParam(0)},
        {kSmashFx, intToParam(0)}, {kOutputGain, 0.75f}};
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}
} // namespace

TEST(QuaddonVerb, RegisteredWithItsNameAndMenus)
{
    registerQuaddonUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(92));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Quaddon Verb");
    EXPECT_EQ(getEffectParamCount(92), 14);
    EXPECT_EQ(getEffectParamKind(92, 7), 8);
    EXPECT_FLOAT_EQ(getEffectParamDefault(92, kOutputGain), 0.75f);
    getEffectMenuItemText(92, kVerbStyle, 5, text);
    EXPECT_STREQ(text, "Octave");
    getEffectMenuItemText(92, kSmashFx, 2, text);
    EXPECT_STREQ(text, "Wet Min");
}

TEST(QuaddonVerb, EachStyleRunsItsStage)
{
    // A 440 Hz tone: the chorus styles keep its pitch, the pitch styles move it by their interval.
    struct Case
    {
        int style;
        double semitones, tolerance;
    };
    // The tolerance is a fraction of the expected pitch: style 6 expects 440 * 2^(7/12), about
    // 659.3 Hz, within 2 percent, or 13.2 Hz.
    const Case cases[] = {{0, 0.0, 0.05}, {1, 0.0, 0.05}, {3, 0.0, 0.02}, {4, 0.0, 0.05},
                          {5, 12.0, 0.03}, {6, 7.0, 0.02}, {7, 3.0, 0.02}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        auto unit = verb(c.style);
        const auto out = render(*unit, sine(440.0, size_t(kRate)));
        const double expected = 440.0 * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(peakFrequency(out.left, 16384, 16384), expected, expected * c.tolerance);
    }
}

TEST(QuaddonVerb, ClangLeavesTheReverbOutAndItsTimeDrivesTheEchoFeedback)
{
    constexpr int kFeedback = 2;
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        auto unit = verb(3, t);
        // Times 0, 0.5 and 1 must give feedback settings of 0.6, 0.795 and 0.99.
        EXPECT_NEAR(unit->getChorusEcho().getParameter(kFeedback), 0.39f * t + 0.6f, 1e-6f);
        // Compares addresses, so this tells whether the unit's own reverb object is in the running
        // chain, whatever its settings are.
        for (int k = 0; k < unit->chainLength(); ++k)
            EXPECT_NE(unit->chainUnit(k), static_cast<EffModule*>(&unit->getReverb()));
    }
    // An impulse: "Epic" rings on in the reverb long after "Clang" at its shortest echo has died.
    auto tailDb = [](int style, float time, float mod)
    {
        auto unit = verb(style, time);
        unit->setParameter(kVerbMod, mod);
        const auto out = render(*unit, impulseAt(size_t(kRate) * 3, 1000));
        // The tiny start value keeps the division defined for silent output, and the clamp on tail
        // below keeps the logarithm finite.
        double tail = 0.0, all = 1e-30;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const double e = double(out.left[i]) * double(out.left[i]);
            all += e;
            // The render lasts three seconds with the impulse near its start, so only energy from
            // the final second counts as tail.
            if (i > size_t(kRate) * 2) tail += e;
        }
        return 10.0 * std::log10(std::max(tail, 1e-30) / all);
    };
    const double epic = tailDb(0, 1.0f, 0.0f), clang = tailDb(3, 0.0f, 0.0f);
    EXPECT_GT(epic, -40.0);
    EXPECT_LT(clang, epic - 40.0);
}

TEST(QuaddonVerb, LatencyReportEqualsTheMeasuredDelayOfTheDryPath)
{
    // Mix 0 with "Dry/Wet": the output is the dry input through the smash section at rest. Standalone
    // compressors with the same settings give the reference; the output matches it at the latency.
    auto unit = verb(0);
    unit->setParameter(kQuadVerbMix, 0.0f);
    unit->reset();
    const std::vector<float> noise = whiteNoise(size_t(kRate), 0.05f, 7);
    const auto out = render(*unit, noise);

    registerQuaddonUnits();
    // Inner units 5 to 8 are the smash section, and smashTypes lists their registry types in the
    // same order.
    constexpr int kFirstSmash = 5;
    const int smashTypes[4] = {60, 60, 61, 74};
    std::vector<float> reference = noise;
    for (int k = 0; k < 4; ++k)
    {
        std::unique_ptr<EffModule> smash(createEffectUnit(smashTypes[k]));
        ASSERT_NE(smash, nullptr);
        smash->setSampleRate(float(kRate));
        // Copying the settings from the live unit keeps the reference in step with whatever values
        // the composite derives for its inner units.
        for (int j = 0; j < smash->getNumParams(); ++j)
            smash->setParameter(j, unit->innerUnit(kFirstSmash + k)->getParameter(j));
        smash->reset();
        reference = render(*smash, reference).left;
    }
    double bestCorrelation = 0.0;
    // Lags 0 to 63 are tried, so a latency of 64 frames or more could not be found without raising
    // the limit. The first 4096 frames are left out of the comparison.
    const int best = bestMatchingLag(out.left, reference, 4096, 64, bestCorrelation);
    EXPECT_GT(bestCorrelation, 0.9);
    EXPECT_EQ(best, unit->getLatency());
}

TEST(QuaddonVerb, StyleAndSmashChangesOnTheAudioThreadDoNotAllocate)
{
    auto unit = verb(0);
    EXPECT_EQ(allocationsWhileSwitching(*unit, kVerbStyle, intToParam(0), intToParam(5)), 0);
    EXPECT_EQ(allocationsWhileSwitching(*unit, kVerbStyle, intToParam(3), intToParam(4)), 0);
    EXPECT_EQ(allocationsWhileSwitching(*unit, kSmashFx, intToParam(1), intToParam(2)), 0);
    EXPECT_EQ(allocationsWhileSwitching(*unit, kSmashType, intToParam(0), intToParam(7)), 0);
}

TEST(QuaddonVerb, LongVerbTimesKeepTheRackProcessingTheTail)
{
    // The two times lie on either side of the point where the reported tail kind changes.
    EXPECT_EQ(verb(0, 0.4f)->getTailKind(), 1);
    EXPECT_EQ(verb(0, 0.6f)->getTailKind(), 2);
}

// "Wet Min" keys the smash compressors with the dry input: the reverb is pulled down while the dry tone
// plays and comes back in its tail once the tone stops (measured against "Dry/Wet", which smashes the
// wet signal by itself).
TEST(QuaddonVerb, WetMinPullsTheReverbDownWhileTheDryInputPlays)
{
    // The tone stops at 1.5 s. Levels are taken from 1.0 to 1.4 s, while it plays, and from 2.0 to
    // 2.4 s, in the tail; time 1 in levels() keeps that tail long.
    const size_t frames = size_t(3.0 * kRate), toneEnd = size_t(1.5 * kRate);
    std::vector<float> input = sine(997.0, frames, 0.5);
    std::fill(input.begin() + long(toneEnd), input.end(), 0.0f);
    auto rms = [](const std::vector<float>& x, size_t from, size_t count) {
        double sum = 0.0;
        for (size_t n = from; n < from + count; ++n)
            sum += double(x[n]) * double(x[n]);
        return decibels(std::sqrt(sum / double(count)));
    };
    auto levels = [&](int fx) {
        auto unit = verb(0, 1.0f);
        unit->setParameter(kSmashAmount, 1.0f);
        unit->setParameter(kSmashFx, intToParam(fx));
        unit->reset();
        const auto out = render(*unit, input);
        return std::pair<double, double>{rms(out.left, size_t(1.0 * kRate), size_t(0.4 * kRate)),
                                         rms(out.left, toneEnd + size_t(0.5 * kRate), size_t(0.4 * kRate))};
    };
    const auto [plainWhile, plainAfter] = levels(0);
    const auto [keyedWhile, keyedAfter] = levels(2);
    // Each side is keyed minus plain, so a constant level offset between the two modes cancels. If
    // the keyed tail sits 2 dB under the plain one, the keyed level during the tone must be more
    // than 14 dB under.
    EXPECT_LT(keyedWhile - plainWhile, keyedAfter - plainAfter - 12.0)
        << "while " << keyedWhile - plainWhile << " dB, after " << keyedAfter - plainAfter << " dB";
}
