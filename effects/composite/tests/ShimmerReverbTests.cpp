#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/SolarShimmer.h"
#include "effects/composite/TolmereVerb.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kVelvetType = 63, kShimmerType = 64, kTVerbType = 98;
constexpr int kPitchShifterType = 78, kEchoType = 77, kGranularType = 115, kMatrixType = 117;
constexpr int kSaturatorType = 76, kTubeFiltersType = 83;

// Shimmer parameters.
constexpr int kDecay = 1, kTrails = 2, kDistance = 3, kShimmer = 4, kPitch = 5, kDensity = 8, kTone = 11;
constexpr int kShimmerQuality = 12, kShimmerOutput = 13;
// T-verb parameters.
constexpr int kVerbMix = 0, kVerbDecay = 1, kVerbSauce = 2, kVerbType = 3, kVerbLoCut = 5, kVerbHiCut = 6;
constexpr int kVerbOutput = 7;

/**
    A unit of type built through the registry (the pitch shifter as composites hold it: its dry signal
    undelayed), with the parameter values of model, prepared at kRate.
*/
std::unique_ptr<EffModule> shimmerCopyOf(int type, const EffModule& model)
{
    std::unique_ptr<EffModule> unit(type == kPitchShifterType ? new EffPitchShifter() : createEffectUnit(type));
    EXPECT_NE(unit, nullptr) << "type " << type;
    if (!unit) return unit;
    for (int k = 0; k < unit->getNumParams(); ++k)
        unit->setParameter(k, model.getParameter(k));
    unit->setTempo(120.0f);
    unit->setSampleRate(float(kRate));
    unit->reset();
    return unit;
}

/** Runs x in 128-frame blocks through stage, which processes one block of a pair in place. */
Stereo renderStage(const std::vector<float>& x, const std::function<void(float* const*, int)>& stage)
{
    Stereo out{x, x};
    for (size_t at = 0; at < x.size(); at += 128)
    {
        const int n = int(std::min(size_t(128), x.size() - at));
        float* channels[2] = {out.left.data() + at, out.right.data() + at};
        stage(channels, n);
    }
    return out;
}

void scaleBlock(float* const* channels, int frames, double gain)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            channels[c][i] = float(double(channels[c][i]) * gain);
}

/** The largest difference between a and b on both channels, relative to a's peak. */
double relativeDifference(const Stereo& a, const Stereo& b)
{
    double peak = 0.0, difference = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        peak = std::max({peak, double(std::fabs(a.left[i])), double(std::fabs(a.right[i]))});
        difference = std::max({difference, double(std::fabs(a.left[i] - b.left[i])),
                               double(std::fabs(a.right[i] - b.right[i]))});
    }
    return difference / peak;
}

/** A 440 Hz tone for 0.3 s with a little noise on the right, then silence to 0.6 s. */
std::vector<float> shimmerBurst()
{
    std::vector<float> x = sine(440.0, size_t(0.6 * kRate), 0.3);
    for (size_t i = size_t(0.3 * kRate); i < x.size(); ++i)
        x[i] = 0.0f;
    return x;
}

class ShimmerReverbs : public ::testing::Test
{
protected:
    void SetUp() override { registerBuiltEffectUnits(); }
};
} // namespace

TEST_F(ShimmerReverbs, RegisteredWithTheirNamesParametersAndPresetMenu)
{
    struct Case
    {
        int type;
        const char* name;
        int count;
    };
    for (const Case c : {Case{kShimmerType, "Solar Shimmer", 14}, Case{kTVerbType, "T-Verb", 8}})
    {
        std::unique_ptr<EffModule> unit(createEffectUnit(c.type));
        ASSERT_NE(unit, nullptr) << c.name;
        char text[64] = {};
        unit->getEffectName(text);
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(getEffectParamCount(c.type), c.count);
    }
    const char* presets[] = {"Lively Room",   "Natural Room",  "Sweet Room",       "Bright Chamber",
                             "Warm Chamber",  "Natural Hall",  "Expensive Hall",   "Cathedral",
                             "Super Shimmer", "Octave Grains", "Gloamish Sub Oct", ""};
    char text[64] = {};
    for (int j = 0; j < 12; ++j)
    {
        getEffectMenuItemText(kTVerbType, kVerbType, j, text);
        EXPECT_STREQ(text, presets[j]) << j;
    }
    for (int k = 0; k < 14; ++k)
    {
        getEffectMenuItemText(kShimmerType, k, 0, text);
        EXPECT_STREQ(text, "") << k;
    }
}

TEST_F(ShimmerReverbs, ShimmerIsItsInnerUnitsInOrderWithTheLevelCompensation)
{
    // The shifter, echo, granular and matrix reverbs, then the level gain 10^((density dB + decay dB +
    // tone dB + 4)/20), the saturator when "Quality" is on, then the output level.
    struct Case
    {
        std::initializer_list<std::pair<int, float>> settings;
        double levelDb;
        float output;
    };
    const Case cases[] = {
        {{}, 4.0, 0.75f},
        {{{kTone, 0.0f}, {kShimmer, 0.6f}}, 8.0, 0.75f},
        {{{kTone, 1.0f}, {kDecay, 0.5f}, {kDensity, 0.4f}, {kShimmerQuality, 1.0f}}, -3.0 - 2.0 - 2.6 + 4.0, 0.75f},
        {{{kTone, 0.25f},
          {kDecay, 1.0f},
          {kDensity, 1.0f},
          {kShimmerQuality, 1.0f},
          {kShimmer, 0.7f},
          {kShimmerOutput, 0.6f}},
         2.0 - 4.0 - 6.5 + 4.0,
         0.6f},
    };
    const std::vector<float> input = shimmerBurst();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.levelDb << " dB");
        auto shimmer = preparedUnit<EffSolarShimmer>(c.settings);
        EXPECT_NEAR(decibels(shimmer->getLevelGain()), c.levelDb, 1e-3);
        const int types[] = {kPitchShifterType, kEchoType, kGranularType, kMatrixType, kSaturatorType};
        std::vector<std::unique_ptr<EffModule>> inner;
        for (int k = 0; k < 5; ++k)
            inner.push_back(shimmerCopyOf(types[k], *shimmer->innerUnit(k)));
        const bool saturated = shimmer->usesSaturator();
        const Stereo expected = renderStage(input,
                                            [&](float* const* channels, int n)
                                            {
                                                for (int k = 0; k < 4; ++k)
                                                    inner[size_t(k)]->process(channels, channels, n);
                                                scaleBlock(channels, n, std::pow(10.0, c.levelDb / 20.0));
                                                if (saturated) inner[4]->process(channels, channels, n);
                                                scaleBlock(channels, n, faderToGain(c.output));
                                            });
        EXPECT_LT(relativeDifference(expected, render(*shimmer, input)), 1e-4);
    }
}

TEST_F(ShimmerReverbs, ShimmerTailCarriesThePitchShiftedPartial)
{
    // "Shimmer" mixes in the shifter an octave up; "Pitch" moves the grains by -12..+12 semitones.
    struct Case
    {
        float shimmer, pitch;
        double hz;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 440.0}, {1.0f, 0.5f, 880.0},  {0.0f, 1.0f, 880.0},
        {0.0f, 0.0f, 220.0}, {1.0f, 1.0f, 1760.0},
    };
    const size_t frames = size_t(1.5 * kRate);
    std::vector<float> input = sine(440.0, frames, 0.3);
    std::fill(input.begin() + long(0.5 * kRate), input.end(), 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shimmer " << c.shimmer << " pitch " << c.pitch);
        auto shimmer =
            preparedUnit<EffSolarShimmer>({{kShimmer, c.shimmer}, {kPitch, c.pitch}, {kDecay, 0.5f}});
        const Stereo out = render(*shimmer, input);
        // Well after the tone has stopped, half a semitone at most from the expected partial.
        EXPECT_NEAR(peakFrequency(out.left, size_t(0.6 * kRate), 16384), c.hz, 0.03 * c.hz);
    }
}

TEST_F(ShimmerReverbs, ShimmerSwitchesAtTheirThresholdsWithoutAllocating)
{
    struct Case
    {
        int index;
        float x;
        int inner, innerIndex;
        float innerValue;
    };
    // "Distance" sets the echo's mix; "Quality" trades the reverbs' fine reads for the saturator.
    const Case cases[] = {
        {kDistance, 0.01f, 1, 0, 0.57f}, {kDistance, 0.011f, 1, 0, 1.0f}, {kShimmerQuality, 0.01f, 2, 8, 1.0f},
        {kShimmerQuality, 0.011f, 2, 8, 0.0f},  {kShimmerQuality, 0.01f, 3, 7, 1.0f},   {kShimmerQuality, 0.011f, 3, 7, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto shimmer = preparedUnit<EffSolarShimmer>({{c.index, c.x}});
        EXPECT_FLOAT_EQ(shimmer->innerUnit(c.inner)->getParameter(c.innerIndex), c.innerValue)
            << c.index << " at " << c.x;
        if (c.index == kShimmerQuality)
        {
            EXPECT_EQ(shimmer->usesSaturator(), c.x > 0.01f);
        }
    }
    for (const int index : {kDecay, kTrails})
    {
        EXPECT_EQ(preparedUnit<EffSolarShimmer>({{index, 0.5f}})->getTailKind(), 1) << index;
        EXPECT_EQ(preparedUnit<EffSolarShimmer>({{index, 0.51f}})->getTailKind(), 2) << index;
    }
    auto shimmer = preparedUnit<EffSolarShimmer>();
    EXPECT_EQ(allocationsWhileSwitching(*shimmer, kShimmerQuality, 0.0f, 1.0f), 0);
}

TEST_F(ShimmerReverbs, TVerbPresetPicksTheReverbAndItsLevelBeforeTheTubeFilters)
{
    // The chosen reverb, the preset's level, the tube filters, the output level on the wet path.
    struct Case
    {
        float type;
        int preset;
        bool velvet;
        double levelDb;
    };
    const Case cases[] = {
        {intToParam(0), 0, true, 0.0},
        {intToParam(2), 2, true, -2.5},
        {intToParam(6), 6, true, -2.0},
        {intToParam(8), 8, false, -6.0},
        {intToParam(9), 9, false, -12.0},
        {0.5f, 10, false, -9.0}, // an item past the list takes the last preset
    };
    const std::vector<float> input = shimmerBurst();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset);
        auto verb = preparedUnit<EffTolmereVerb>({{kVerbType, c.type},
                                                  {kVerbDecay, 0.3f},
                                                  {kVerbSauce, 0.7f},
                                                  {kVerbLoCut, 0.2f},
                                                  {kVerbHiCut, 0.9f}});
        EXPECT_EQ(verb->getPreset(), c.preset);
        EXPECT_EQ(verb->usesVelvet(), c.velvet);
        auto reverb = shimmerCopyOf(c.velvet ? kVelvetType : kShimmerType, *verb->innerUnit(c.velvet ? 0 : 1));
        auto filters = shimmerCopyOf(kTubeFiltersType, *verb->innerUnit(2));
        const Stereo expected = renderStage(input,
                                            [&](float* const* channels, int n)
                                            {
                                                reverb->process(channels, channels, n);
                                                scaleBlock(channels, n, std::pow(10.0, c.levelDb / 20.0));
                                                filters->process(channels, channels, n);
                                                scaleBlock(channels, n, faderToGain(0.75f));
                                            });
        // The levels come in rounded to float; the tube filters' drive carries that a little further.
        EXPECT_LT(relativeDifference(expected, render(*verb, input)), 1e-3);
    }

    // "Lively Room" is the small matrix in "Room 2"; "Octave Grains" puts the grains an octave up.
    auto lively = preparedUnit<EffTolmereVerb>({{kVerbType, intToParam(0)}});
    EXPECT_FLOAT_EQ(lively->innerUnit(0)->getParameter(3), 1.0f);
    EXPECT_FLOAT_EQ(lively->innerUnit(0)->getParameter(10), intToParam(6));
    auto grains = preparedUnit<EffTolmereVerb>({{kVerbType, intToParam(9)}});
    EXPECT_FLOAT_EQ(grains->innerUnit(1)->getParameter(kPitch), 1.0f);
}

TEST_F(ShimmerReverbs, TVerbMacrosKeepActingAcrossPresetsAndSwitchingAllocatesNothing)
{
    auto verb = preparedUnit<EffTolmereVerb>({{kVerbDecay, 0.8f}, {kVerbSauce, 0.3f}});
    for (const int preset : {9, 2, 10})
    {
        verb->setParameter(kVerbType, intToParam(preset));
        EffModule& velvet = *verb->innerUnit(0);
        EffModule& shimmer = *verb->innerUnit(1);
        // The velvet decay follows its curve: 0.252 at the middle, 1 at the top.
        EXPECT_NEAR(velvet.getParameter(2), 0.252 + (1.0 - 0.252) * 0.6, 1e-6) << preset;
        EXPECT_FLOAT_EQ(velvet.getParameter(4), 0.3f) << preset;
        EXPECT_FLOAT_EQ(shimmer.getParameter(kDecay), 0.8f) << preset;
        EXPECT_FLOAT_EQ(shimmer.getParameter(kTrails), 0.8f) << preset;
        EXPECT_FLOAT_EQ(shimmer.getParameter(kShimmer), 0.3f) << preset;
    }
    EXPECT_EQ(allocationsWhileSwitching(*verb, kVerbType, intToParam(0), intToParam(9)), 0);
}

TEST_F(ShimmerReverbs, TVerbOutputActsOnTheWetPathAndMixShowsItsCurve)
{
    // "Mix" 0.25: dry gain 1 - 0.25^2; "Output" 0 silences the wet path only.
    auto verb = preparedUnit<EffTolmereVerb>({{kVerbMix, 0.25f}, {kVerbOutput, 0.0f}});
    const std::vector<float> input = shimmerBurst();
    const Stereo out = render(*verb, input);
    for (size_t i = 0; i < input.size(); i += 97)
        ASSERT_FLOAT_EQ(out.left[i], float(0.9375 * double(input[i]))) << i;
    char text[64] = {};
    verb->getParameterDisplay(kVerbMix, text, 0.0f);
    EXPECT_STREQ(text, "8.5");
}

TEST_F(ShimmerReverbs, ReportedLatencyIsTheDelayOfTheDryPath)
{
    // The wet paths hold no delay of their own beyond their reverbs; the dry path is the input as it
    // came, so the report is 0 in every mode (saturator on or off, either reverb of the T-verb).
    const std::vector<float> input = shimmerBurst();
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<EffModule>()> make;
    };
    const Case cases[] = {
        {"shimmer",
         [] {
             return std::unique_ptr<EffModule>(preparedUnit<EffSolarShimmer>({{0, 0.0f}}));
         }},
        {"shimmer saturated",
         [] {
             return std::unique_ptr<EffModule>(preparedUnit<EffSolarShimmer>({{0, 0.0f}, {kShimmerQuality, 1.0f}}));
         }},
        {"t-verb velvet",
         [] {
             return std::unique_ptr<EffModule>(preparedUnit<EffTolmereVerb>({{kVerbMix, 0.0f}}));
         }},
        {"t-verb shimmer",
         []
         {
             return std::unique_ptr<EffModule>(
                 preparedUnit<EffTolmereVerb>({{kVerbMix, 0.0f}, {kVerbType, intToParam(9)}}));
         }},
    };
    for (const Case& c : cases)
    {
        auto unit = c.make();
        const int latency = unit->getLatency();
        std::vector<float> impulse = impulseAt(4096, 1000);
        const Stereo out = render(*unit, impulse);
        EXPECT_EQ(int(peakIndex(out.left)) - 1000, latency) << c.name;
    }
}
