#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/RefractionDelay.h"
#include "effects/composite/StereoDelay.h"
#include "effects/composite/tests/SeriesTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum
{
    kRefractionMix,
    kTime,
    kRefractionSync,
    kRefractionFeedback,
    kMod,
    kInverse,
    kStretch,
    kLoCut = 8,
    kHiCut,
    kDamp,
    kRefractionMode,
    kRefractionSpread,
    kRefractionOutput
};

/** A refraction delay at 48 kHz and 120 BPM (its parameters start at their registry defaults), then settings. */
std::unique_ptr<EffRefractionDelay> refraction(std::initializer_list<std::pair<int, float>> settings = {})
{
    registerBuiltEffectUnits();
    auto unit = std::make_unique<EffRefractionDelay>();
    unit->setTempo(120.0f);
    unit->setSampleRate(float(kRate));
    unit->reset();
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

/** A unit of a type from the registry, at 48 kHz and 120 BPM, with values[j] for each parameter j (-1:
    the registry default). */
std::unique_ptr<EffModule> standalone(int type, std::initializer_list<float> values)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setTempo(120.0f);
    unit->setSampleRate(float(kRate));
    int j = 0;
    for (float v : values)
    {
        unit->setParameter(j, v >= 0.0f ? v : getEffectParamDefault(type, j));
        ++j;
    }
    unit->reset();
    return unit;
}

/** The lag in lo..hi at which b, delayed by it, matches a best: the largest sum of a[i] b[i - lag]. */
long bestLag(const std::vector<float>& a, const std::vector<float>& b, long lo, long hi)
{
    long best = lo;
    double bestSum = -1e300;
    for (long lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;
        for (size_t i = size_t(lag); i < a.size(); ++i)
            sum += double(a[i]) * double(b[i - size_t(lag)]);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST(RefractionDelay, RegisteredWithItsNameParametersAndModeMenu)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(65));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Refraction Delay");
    EXPECT_EQ(getEffectParamCount(65), 14);
    EXPECT_EQ(getEffectParamKind(65, kRefractionSync), 2);
    EXPECT_EQ(getEffectParamKind(65, kRefractionMode), 1);
    EXPECT_EQ(getEffectParamKind(65, 7), 3);
    EXPECT_EQ(effectTypeHasHeaderSlider(65), 1);
    EXPECT_FLOAT_EQ(getEffectParamDefault(65, kRefractionOutput), 0.75f);
    const char* modes[] = {"Center", "Ping-L", "Pong-R", ""};
    for (int j = 0; j < 4; ++j)
    {
        getEffectMenuItemText(65, kRefractionMode, j, text);
        EXPECT_STREQ(text, modes[j]) << j;
    }
    getEffectMenuItemText(65, kRefractionSpread, 0, text);
    EXPECT_STREQ(text, "");
}

// The chain, inverse reverb -> chorus -> stereo delay -> tube filters -> imager, then the output level,
// equals the five units made by the registry, set as the strip sets them and run one after the other.
TEST(RefractionDelay, SoundsAsItsInnerUnitsInSeriesInTheirOrder)
{
    // "Ping-L" runs the imager with "Stereo Image" = "Spread"; "Mod" 0.25 and "Inverse" 0.3 reach the
    // chorus's "Rate" and the reverb's "Mix" through their curves.
    auto unit = refraction({{kTime, 0.3f}, {kRefractionSync, 0.0f}, {kRefractionFeedback, 0.4f}, {kMod, 0.25f}, {kInverse, 0.3f},
                            {kStretch, 0.2f}, {kLoCut, 0.2f}, {kHiCut, 0.7f}, {kDamp, 0.6f}, {kRefractionMode, intToParam(1)},
                            {kRefractionSpread, 0.8f}});
    unit->reset();
    const float chorusRate = 0.096257f + 0.5f * (0.699278f - 0.096257f);
    const float reverbMix = 0.101604f + 0.3f * (1.0f - 0.101604f);
    auto reverb = standalone(79, {reverbMix, 0.2f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.875f, 1.0f});
    auto chorus = standalone(25, {1.0f, 0.0f, 0.0f, chorusRate, 1.0f, 0.02f, 0.0f, 0.0f, 0.0f, 1.0f, 0.02f, 1.0f,
                                  0.568958f, 0.0f});
    auto delay = standalone(114, {1.0f, 0.3f, 0.3f, 0.0f, 0.4f, 0.6f, intToParam(1), 0.0f});
    auto filters = standalone(83, {0.5f, 1.0f, 0.0f, 0.2f, 0.7f, 0.5f});
    auto imager = standalone(6, {0.5f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f});

    Stereo in{sine(220.0, 24000, 0.3), sine(330.0, 24000, 0.2)};
    in.left[100] += 0.8f;
    const Stereo out = render(*unit, in.left, in.right);
    const Stereo expected = series({reverb.get(), chorus.get(), delay.get(), filters.get(), imager.get()}, in);
    EXPECT_LT(largestDifference(out, expected), 1e-5);
    EXPECT_EQ(unit->getLatency(), 0);

    // The comparison tells the order: the imager ahead of the reverb sounds otherwise.
    for (EffModule* u : {reverb.get(), chorus.get(), delay.get(), filters.get(), imager.get()})
        u->reset();
    const Stereo swapped = series({imager.get(), reverb.get(), chorus.get(), delay.get(), filters.get()}, in);
    EXPECT_GT(largestDifference(out, swapped), 0.01);
}

// Synced at 120 BPM, "Time" 0.5 is a quarter note: the feedback taps follow each other every 24000
// frames; in "Center" mode "Spread" lengthens the right line by its offset, so the right taps come
// every 24000 + offset frames and the imager is out of the chain.
TEST(RefractionDelay, TapsFollowTheSyncedTimeAndTheSpreadDelaysTheRightLine)
{
    struct Case
    {
        float spread;
        int offsetMs;
        bool imager;
    };
    const Case cases[] = {{0.5f, 0, true}, {0.5025f, 1, false}, {0.75f, 20, false}, {1.0f, 100, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spread);
        EXPECT_EQ(EffRefractionDelay::spreadMilliseconds(c.spread), c.offsetMs);
        auto unit = refraction({{kRefractionSync, 1.0f}, {kTime, 0.5f}, {kRefractionFeedback, 0.6f}, {kInverse, 0.0f},
                                {kStretch, 0.0f}, {kRefractionMode, 0.0f}, {kRefractionSpread, c.spread}});
        unit->reset();
        EXPECT_EQ(unit->isImagerOn(), c.imager);
        EXPECT_EQ(unit->getLatency(), 0);
        // The reverb and the chorus smear the impulse before the delay; the repeats of that smear show
        // as the peak of the output's autocorrelation, within a frame or two (the smear's own
        // correlation at such lags pulls the peak a little).
        const Stereo out = render(*unit, impulseAt(4 * 24000));
        const long offset = long(c.offsetMs) * 48;
        EXPECT_NEAR(bestLag(out.left, out.left, 24000 - 200, 24000 + 200), 24000, 2);
        EXPECT_NEAR(bestLag(out.right, out.right, 24000 + offset - 200, 24000 + offset + 200), 24000 + offset, 2);
    }
}

// "Mode" and "Spread" decide between the imager and the right-line offset.
TEST(RefractionDelay, SpreadRunsTheImagerUnlessCenterModeOffsetsTheRightLine)
{
    struct Case
    {
        float mode, spread;
        bool imager;
        const char* spreadText;
    };
    const Case cases[] = {
        {0.0f, 0.5f, true, nullptr},          {0.0f, 0.75f, false, "20"},
        {intToParam(1), 0.75f, true, nullptr}, {intToParam(2), 1.0f, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.spread);
        auto unit = refraction({{kRefractionMode, c.mode}, {kRefractionSpread, c.spread}});
        EXPECT_EQ(unit->isImagerOn(), c.imager);
        char text[64] = {}, label[64] = {};
        unit->getParameterDisplay(kRefractionSpread, text, 0.0f);
        unit->getParameterLabel(kRefractionSpread, label);
        if (c.spreadText != nullptr)
        {
            EXPECT_STREQ(text, c.spreadText);
            EXPECT_STREQ(label, "ms");
        }
        else
        {
            auto imager = standalone(6, {-1.0f, c.spread});
            char expected[64] = {}, expectedLabel[64] = {};
            imager->getParameterDisplay(1, expected, 0.0f);
            imager->getParameterLabel(1, expectedLabel);
            EXPECT_STREQ(text, expected);
            EXPECT_STREQ(label, expectedLabel);
        }
    }
    EXPECT_EQ(allocationsWhileSwitching(*refraction(), kRefractionSpread, 0.5f, 1.0f), 0);
}

TEST(RefractionDelay, TimeTextFollowsTheDelaysOwnSyncSwitch)
{
    struct Case
    {
        double seconds;
        float sync;
        const char* text;
        const char* label;
    };
    auto timeValue = [](double seconds) { return float(std::log(seconds / 0.001) / std::log(5000.0)); };
    const Case cases[] = {
        {0.0099, 0.0f, "9.9", "ms"}, {0.0106, 0.0f, "11", "ms"}, {0.5, 0.0f, "500", "ms"},
        {2.5, 0.0f, "2.50", "s"},    {0.5, 1.0f, nullptr, ""},
        // The registry default of "Sync" (0.5) already makes the delay follow the tempo: the text says so.
        {0.0707, 0.5f, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.seconds << " " << c.sync);
        auto unit = refraction({{kTime, timeValue(c.seconds)}, {kRefractionSync, c.sync}});
        char text[64] = {}, label[64] = {};
        unit->getParameterDisplay(kTime, text, 0.0f);
        unit->getParameterLabel(kTime, label);
        EXPECT_STREQ(label, c.label);
        if (c.text != nullptr)
        {
            EXPECT_STREQ(text, c.text);
            continue;
        }
        EffDizurezezStereoDelay delay;
        delay.setParameter(3, 1.0f);
        delay.setParameter(1, timeValue(c.seconds));
        char expected[64] = {};
        delay.getParameterDisplay(1, expected, 0.0f);
        EXPECT_STREQ(text, expected);
    }
}

TEST(RefractionDelay, OutputLevelAndTailKind)
{
    auto unit = refraction({{kRefractionOutput, 1.0f}});
    EXPECT_NEAR(unit->getOutputGain(), 3.0f, 1e-3f);
    char text[64] = {};
    unit->getParameterDisplay(kRefractionOutput, text, 0.0f);
    EXPECT_NE(std::string(text).find(" dB"), std::string::npos) << text;
    EXPECT_EQ(refraction({{kTime, 0.4f}, {kRefractionFeedback, 0.4f}})->getTailKind(), 1);
    EXPECT_EQ(refraction({{kTime, 0.6f}, {kRefractionFeedback, 0.4f}})->getTailKind(), 2);
    EXPECT_EQ(refraction({{kTime, 0.4f}, {kRefractionFeedback, 0.6f}})->getTailKind(), 2);
}
