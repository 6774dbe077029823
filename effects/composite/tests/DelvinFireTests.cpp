/*
 * Drives the composite channel effect through its public parameter and process calls and checks
 * what comes out: menu selections, stage flags, latency, fades and allocations. Tests start from a
 * freshly prepared unit, or from one with its defaults written and its menus at the first item,
 * then render a whole signal at once or step through 128-frame blocks. Where timing matters, a
 * stub clock replaces the unit's own; its global time carries over from test to test, so only
 * differences in it count.
 */
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/DelvinFire.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/MultibandDistortion.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// Parameter indices of the unit. The numbering jumps from 5 (kCompOutput) to 7 (kEqInput), so
// index 6 has no name here, and it ends with kEqPath at 12.
enum
{
    kDistMix,
    kDistType,
    kDistDrive,
    kCompInput,
    kCompType,
    kCompOutput,
    kEqInput = 7,
    kEqLow,
    kEqMid,
    kEqHigh,
    kEqOutput,
    kEqPath
};

/** The channel with every menu at its first item (nothing switched in but the equalizer) and settings. */
std::unique_ptr<EffDelvinFire> plainFire(std::initializer_list<std::pair<int, float>> settings = {},
                                         double rate = kRate)
{
    auto unit = preparedUnit<EffDelvinFire>({}, rate);
    // Defaults are written first, then the menus, then the caller's settings, so the later write
    // wins: a setting for kEqPath replaces the 0 from the menu loop.
    for (int k = 0; k < EffDelvinFire::description().count; ++k)
        unit->setParameter(k, EffDelvinFire::description().defaultAt(k));
    for (int menu : {kDistType, kCompType, kEqPath})
        unit->setParameter(menu, 0.0f);
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    // Before the first block after a reset a change applies at once, so this keeps the selections
    // above from showing up as a fade in the test's first blocks.
    unit->reset();
    return unit;
}

/** A fresh channel: no stage switched in, only delay lines. */
std::unique_ptr<EffDelvinFire> freshFire(std::initializer_list<std::pair<int, float>> settings = {},
                                         double rate = kRate)
{
    return preparedUnit<EffDelvinFire>(settings, rate);
}

/** The microseconds the stub clock shows. */
int64_t stubNow = 0;
// Time stands still unless a test moves stubNow, so however slowly the test itself runs, the unit
// sees no pause between blocks.
int64_t stubClock()
{
    return stubNow;
}

/** Runs blocks of a quiet sine; the largest output magnitude of the last block. */
float runBlocks(EffModule& unit, int blocks)
{
    float left[128], right[128];
    float peak = 0.0f;
    // The phase is kept across calls, so that consecutive runs continue one sine without a jump
    // that would disturb the peak reading.
    static size_t phase = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (size_t i = 0; i < 128; ++i, ++phase)
            left[i] = right[i] = float(0.1 * std::sin(2.0 * M_PI * 1000.0 * double(phase) / kRate));
        float* channels[2] = {left, right};
        unit.process(channels, 128);
        // Cleared for each block, so the result describes the last block alone, after any fade has
        // moved on.
        peak = 0.0f;
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

/** Harmonics 2 against the fundamental of a 1 kHz tone through the unit, in dB. */
double harmonicsDb(EffModule& unit, double amplitude = 0.5)
{
    // Only the second half of the 24000 frames is measured, which leaves out the latency and the
    // onset.
    const Stereo out = render(unit, sine(1000.0, 24000, amplitude));
    // Harmonics 2 to 5 are summed as squared amplitudes; the root taken below turns the sum back
    // into one amplitude to set against the fundamental.
    double harmonics = 0.0;
    for (int h = 2; h <= 5; ++h)
        harmonics += std::pow(toneAmplitude(out.left, 12000, 24000, 1000.0 * h), 2.0);
    return decibels(std::sqrt(harmonics) / toneAmplitude(out.left, 12000, 24000, 1000.0));
}
} // namespace


TEST(DelvinFire, RegisteredWithItsNameAndMenus)
{
    // The registry has to be filled before type 89 can be created or asked for its menu texts.
    registerBuiltEffectUnits();
    auto unit = std::unique_ptr<EffModule>(createEffectUnit(89));
    ASSERT_NE(unit, nullptr);
    char text[256] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Delvin Fire");
    getEffectMenuItemText(89, kDistType, 15, text);
    EXPECT_STREQ(text, "Kill");
    getEffectMenuItemText(89, kCompType, 14, text);
    EXPECT_STREQ(text, "Enhance 4");
    EXPECT_EQ(effectTypeAlwaysRebuilt(89), 1);
}

TEST(DelvinFire, FreshUnitDelaysByItsReportedLatencyAndTheReportNeverChanges)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        auto unit = freshFire({}, rate);
        const int latency = unit->getLatency();
        EXPECT_GT(latency, 0);
        const std::vector<float> input = sine(700.0, 2048, 0.3, rate);
        const Stereo out = render(*unit, input);
        // The comparison is exact: with no stage switched in, the unit must hand every sample on
        // bit for bit, after as many zeros as it reports latency.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(out.left[i], i < size_t(latency) ? 0.0f : input[i - size_t(latency)]) << rate << " at " << i;
        // Before the first block after a reset a change takes effect at once.
        unit->reset();
        auto* chosen = unit.get();
        // Goes through every pair of the two menus without processing a block in between, so each
        // reading belongs to the pair just set and not to a pending one.
        for (int d = 0; d < EffDelvinFire::kDistTypes; ++d)
            for (int c = 0; c < EffDelvinFire::kCompTypes; ++c)
            {
                chosen->setParameter(kDistType, intToParam(d));
                chosen->setParameter(kCompType, intToParam(c));
                ASSERT_EQ(chosen->getLatency(), latency) << d << ", " << c;
            }
    }
}

TEST(DelvinFire, ImpulsePeaksAtTheReportedLatencyThroughTheCompressorStages)
{
    // The compressors without band splitting or tape wow (which moves the signal in time); the equalizer last.
    for (int c : {0, 1, 2, 3, 7, 9, 10, 11, 14})
    {
        auto unit = plainFire({{kCompType, intToParam(c)}, {kEqPath, intToParam(2)}});
        std::vector<float> input = impulseAt(4096, 100);
        input[100] = 0.25f;
        const Stereo out = render(*unit, input);
        // The impulse sits at frame 100, so the peak must be found that many frames after the
        // reported latency.
        EXPECT_EQ(peakIndex(out.left), 100u + size_t(unit->getLatency())) << c;
    }
}

TEST(DelvinFire, DistTypeChoosesItsStageAndOffIsClean)
{
    struct Case
    {
        // The raw parameter value and not the item number, so that values past the menu can be
        // listed too.
        float value;
        int stage;        // the stage switched in, 0 for none
        float tone;       // the multiband distortion's "Tone" for its items
    };
    const Case cases[] = {
        {intToParam(0), 0, 0},
        {intToParam(1), EffDelvinFire::kTubeSaturator, 0},
        {intToParam(2), EffDelvinFire::kMultibandDist, 0.465f},
        {intToParam(3), EffDelvinFire::kMultibandDist, 0.734375f},
        {intToParam(4), EffDelvinFire::kMultibandDist, 0.5f},
        {intToParam(5), EffDelvinFire::kMultibandDist, 0.734375f},
        {intToParam(6), EffDelvinFire::kMultibandDist, 0.52f},
        {intToParam(7), EffDelvinFire::kMultibandDist, 0.6f},
        {intToParam(8), EffDelvinFire::kMultibandDist, 0.69f},
        {intToParam(9), EffDelvinFire::kMultibandDist, 0.49f},
        {intToParam(10), EffDelvinFire::kMultibandDist, 0.9f},
        {intToParam(11), EffDelvinFire::kMultibandDist, 0.9f},
        {intToParam(12), EffDelvinFire::kMultibandDist, 0.755f},
        {intToParam(13), EffDelvinFire::kMultibandDist, 0.85f},
        {intToParam(14), EffDelvinFire::kMultibandDist, 1.0f},
        {intToParam(15), EffDelvinFire::kMultibandDist, 0.9f},
        // Items past the menu take "Kill".
        {0.5f, EffDelvinFire::kMultibandDist, 0.9f},
        {1.0f, EffDelvinFire::kMultibandDist, 0.9f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Without an equalizer path the distortion stage is all that can colour the tone.
        auto unit = freshFire({{kDistMix, 1.0f}, {kDistDrive, 1.0f}, {kDistType, c.value}});
        // Compares the whole stage mask, so a second stage switched in by mistake fails as well.
        EXPECT_EQ(unit->getStages(), c.stage);
        const double harmonics = harmonicsDb(*unit, 0.2);
        if (c.stage == 0)
        {
            EXPECT_LT(harmonics, -120.0);
        }
        else
        {
            EXPECT_GT(harmonics, -35.0);
        }
        if (c.stage == EffDelvinFire::kMultibandDist)
        {
            // Parameter 2 is the "Tone" that tells most of the multiband items apart; it is read
            // only where that stage was chosen.
            EXPECT_FLOAT_EQ(unit->getMultibandDistortion().getParameter(2), c.tone);
        }
    }
}

TEST(DelvinFire, TypeChangeWhileRunningFadesOutSwitchesAtTheBottomAndFadesIn)
{
    auto unit = plainFire();
    // With the clock frozen, the type change has to go through the fade; a pause would apply it at
    // once.
    unit->setClock(stubClock);
    const float before = runBlocks(*unit, 40);
    // The fade down takes 0.3 s: at 48 kHz 14400 frames, or 112.5 blocks, which rounds up to 113.
    const int fadeBlocks = int(std::ceil(0.3 * kRate / 128.0)); // 113
    unit->setParameter(kDistType, intToParam(2));
    unit->setParameter(kDistType, intToParam(2)); // the same item again changes nothing
    // 56 blocks are 7168 of the 14400 frames, so a linear fade stands at about 0.502, inside both
    // tolerances around one half.
    const float halfway = runBlocks(*unit, fadeBlocks / 2);
    EXPECT_EQ(unit->getStages() & EffDelvinFire::kMultibandDist, 0);
    EXPECT_NEAR(unit->getFadeGain(), 0.5f, 0.01f);
    EXPECT_NEAR(halfway / before, 0.5f, 0.03f);
    // A second menu changed during the fade switches at the same bottom.
    unit->setParameter(kCompType, intToParam(3));
    // 113 - 56 - 1 = 56 more blocks make 112, or 14336 frames: 64 short of the bottom, so the old
    // stages must still be in place.
    runBlocks(*unit, fadeBlocks - fadeBlocks / 2 - 1);
    EXPECT_EQ(unit->getStages() & (EffDelvinFire::kMultibandDist | EffDelvinFire::kBussComp), 0);
    // The 113th block reaches the bottom. Both menus switch there, and the gain still reads 0 at
    // its end, so the rise takes the next 113 blocks.
    runBlocks(*unit, 1);
    EXPECT_EQ(unit->getFadeGain(), 0.0f);
    // The mask leaves out the equalizer, which is in the path from the start.
    EXPECT_EQ(unit->getStages() & (EffDelvinFire::kMultibandDist | EffDelvinFire::kBussComp),
              EffDelvinFire::kMultibandDist | EffDelvinFire::kBussComp);
    runBlocks(*unit, fadeBlocks);
    EXPECT_EQ(unit->getFadeGain(), 1.0f);
}

TEST(DelvinFire, ChangeAfterAPauseOfMoreThanATenthOfASecondAppliesAtOnce)
{
    auto unit = plainFire();
    unit->setClock(stubClock);
    // The unit must have run since its reset; otherwise the change would apply at once without any
    // pause.
    runBlocks(*unit, 4);
    unit->setParameter(kDistType, intToParam(1));
    // One microsecond over 0.1 s. The change is already pending, and the next block finds the gap
    // and switches without a fade.
    stubNow += 100001;
    const float peak = runBlocks(*unit, 1);
    EXPECT_EQ(unit->getStages() & EffDelvinFire::kTubeSaturator, EffDelvinFire::kTubeSaturator);
    EXPECT_EQ(unit->getFadeGain(), 1.0f);
    EXPECT_GT(peak, 0.05f);
}

TEST(DelvinFire, ReselectionWhileAudioRunsAllocatesNothing)
{
    auto unit = plainFire({{kDistMix, 1.0f}, {kCompInput, 0.6f}, {kCompOutput, 0.7f}});
    unit->setClock(stubClock);
    runBlocks(*unit, 4);
    // Covers a fade down and up, 0.3 s each, with two blocks to spare: 225 + 2 = 227 at 48 kHz.
    const int fadeBlocks = int(std::ceil(0.6 * kRate / 128.0)) + 2;
    // Declared after the unit has been built and run, so that memory taken for setup stays out of
    // the count.
    AllocationCounter counter;
    // Counting from 1 up to kDistTypes with the remainder taken visits each distortion item once
    // and ends on item 0.
    for (int k = 1; k <= EffDelvinFire::kDistTypes; ++k)
    {
        // Through the fade, and at once after a pause.
        unit->setParameter(kDistType, intToParam(k % EffDelvinFire::kDistTypes));
        unit->setParameter(kCompType, intToParam(k % EffDelvinFire::kCompTypes));
        unit->setParameter(kEqPath, intToParam(k % 3));
        runBlocks(*unit, fadeBlocks);
        unit->setParameter(kDistType, intToParam((k + 5) % EffDelvinFire::kDistTypes));
        unit->setParameter(kCompType, intToParam((k + 7) % EffDelvinFire::kCompTypes));
        // 0.2 s is over the 0.1 s limit, so this second selection is applied at once and both ways
        // of switching are covered.
        stubNow += 200000;
        runBlocks(*unit, 2);
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(DelvinFire, CompTypeWritesItsRowAndSwitchesItsStagesAndLevels)
{
    // Inner units by build position: 3 and 4 the tape stages, 5 the opto compressor, 6 the multiband
    // compressor, 7 the enhancer, 8 the bus compressor, 9 the limiter.
    struct Case
    {
        // One menu item with the stage mask and level switches it must give, and one parameter of
        // one inner unit as a sample of the row it writes.
        int item;
        int stages;
        bool inputLevel, outputLevel;
        int inner, innerIndex;
        float value;
    };
    using F = EffDelvinFire;
    // Item 14 is listed twice because it sets several inner units and each line checks one. Items
    // 11 to 13 share the enhancer and are told apart by its parameter 2: 0, 0.02 and 0.04.
    const Case cases[] = {
        {0, 0, false, false, 5, 11, 0.5f},
        {1, F::kOptoComp, true, true, 5, 11, 0.384937f},
        {2, F::kOptoComp, true, true, 5, 3, 0.875f},
        {3, F::kBussComp, true, true, 8, 2, 0.89f},
        {4, F::kMultibandComp, true, true, 6, 13, 0.40625f},
        {5, F::kMultibandComp, true, true, 6, 7, 0.195312f},
        {6, F::kMultibandComp, true, true, 6, 9, 1.0f},
        {7, F::kSecondTape, true, true, 4, 1, 0.8125f},
        {8, F::kSecondTape, true, true, 4, 5, 0.095f},
        {9, F::kSecondTape, true, true, 4, 7, 1.0f},
        {10, F::kLimiter, true, true, 9, 4, 0.844f},
        {11, F::kEnhancer, false, true, 7, 2, 0.0f},
        {12, F::kEnhancer, false, true, 7, 2, 0.02f},
        {13, F::kEnhancer, false, true, 7, 2, 0.04f},
        {14, F::kEnhancer | F::kFirstTape | F::kLimiter, false, true, 3, 12, 0.6985f},
        {14, F::kEnhancer | F::kFirstTape | F::kLimiter, false, true, 9, 1, 0.565f},
        {25, 0, false, false, 5, 11, 0.5f}, // past the menu: "Off"
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        auto unit = freshFire({{kCompType, intToParam(c.item)}});
        EXPECT_EQ(unit->getStages(), c.stages);
        EXPECT_EQ(unit->isInputLevelOn(), c.inputLevel);
        EXPECT_EQ(unit->isOutputLevelOn(), c.outputLevel);
        EXPECT_FLOAT_EQ(unit->innerUnit(c.inner)->getParameter(c.innerIndex), c.value);
    }
}
