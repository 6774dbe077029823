#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/SuperChannel.h"
#include "effects/composite/tests/SeriesTestSupport.h"
#include "effects/models/TPublicEffect.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
enum
{
    kInput,
    kLoGain,
    kMidGain,
    kHiGain,
    kEqType,
    kOutput,
    kUltra = 7,
    kLoFreq,
    kMidFreq,
    kHiFreq,
    kEnhMix,
    kEnhMode,
    kEnhLevel
};

using Settings = std::vector<std::pair<int, float>>;

/** A strip (type 67's table unless given another) at rate, with settings, then reset. */
std::unique_ptr<EffSuperChannel> strip(const Settings& settings, double rate = kRate,
                                       const DizurezezDescription& d = EffSuperChannel::description())
{
    // The inner units' seeds take the registry's defaults.
    registerBuiltEffectUnits();
    auto unit = std::make_unique<EffSuperChannel>(d);
    unit->setSampleRate(float(rate));
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}

/** Sets the parameters of unit, makes it ready at 48 kHz, and returns it. */
template <class Unit>
std::unique_ptr<EffModule> alone(const Settings& settings)
{
    std::unique_ptr<EffModule> unit = std::make_unique<Unit>();
    unit->setSampleRate(float(kRate));
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}

/** The value of parameter index in settings, or fallback. */
float valueIn(const Settings& settings, int index, float fallback)
{
    for (const auto& [k, v] : settings)
        if (k == index) return v;
    return fallback;
}

/** The class-A console as the strip runs it: shelving low band, no band-pass, the shared controls. */
std::unique_ptr<EffModule> classAConsoleAlone(const Settings& s)
{
    return alone<Eff1970sClassAConsole>({{6, 0.585f}, {7, 0.0f}, {9, 0.085f}, {12, 0.0f},
                                         {0, valueIn(s, kInput, 0.5f)}, {1, valueIn(s, kLoGain, 0.5f)},
                                         {3, valueIn(s, kMidGain, 0.5f)}, {4, valueIn(s, kHiGain, 0.5f)},
                                         {5, valueIn(s, kOutput, 0.5f)}, {8, valueIn(s, kLoFreq, 0.5f)},
                                         {10, valueIn(s, kMidFreq, 0.5f)}, {11, valueIn(s, kHiFreq, 0.5f)},
                                         {13, valueIn(s, kUltra, 0.0f)}});
}

/** The British desk as the strip runs it: no mic pre, both cut filters out, the shared controls. */
std::unique_ptr<EffModule> britishDeskAlone(const Settings& s)
{
    return alone<EffVintageBritishDesk>({{1, 0.0f}, {7, 0.0f}, {8, 1.0f}, {10, 0.205f},
                                         {0, valueIn(s, kInput, 0.5f)}, {2, valueIn(s, kLoGain, 0.5f)},
                                         {4, valueIn(s, kMidGain, 0.5f)}, {5, valueIn(s, kHiGain, 0.5f)},
                                         {6, valueIn(s, kOutput, 0.5f)}, {9, valueIn(s, kLoFreq, 0.5f)},
                                         {11, valueIn(s, kMidFreq, 0.5f)}, {12, valueIn(s, kHiFreq, 0.5f)},
                                         {13, valueIn(s, kUltra, 0.0f)}});
}

/** The class-A stage ahead of the tube equalizer: its bands flat but the second mid, no saturation. */
std::unique_ptr<EffModule> preStageAlone(const Settings& s)
{
    auto unit = alone<Eff1970sClassAConsole>({{6, 0.585f}, {7, 0.0f}, {8, 0.11f}, {9, 0.085f}, {11, 0.835f},
                                              {12, 0.0f}, {3, valueIn(s, kMidGain, 0.5f)},
                                              {10, valueIn(s, kMidFreq, 0.5f)}, {13, valueIn(s, kUltra, 0.0f)}});
    static_cast<Eff1970sClassAConsole&>(*unit).currentHolder()->setParameter(19, 0.0f, 0);
    return unit;
}

/** The enhancer as the strip runs it in mode n (1..3). */
std::unique_ptr<EffModule> enhancerAlone(const Settings& s, int n)
{
    return alone<EffAnalogEnhancer>({{0, 1.0f}, {3, 0.47f}, {1, valueIn(s, kEnhMix, 0.5f)},
                                     {2, intToParam(n - 1)}, {4, valueIn(s, kEnhLevel, 0.5f)}});
}

/** The magnitude in dB of the response h at hz, by a direct DFT in double precision. */
double responseDb(const std::vector<float>& h, double hz, double scale)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += double(h[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / kRate);
    return decibels(std::abs(sum) / scale);
}

/** An impulse of the given height, long enough for the equalizers' lowest band to settle. */
Stereo impulse(float height, size_t frames = 8192)
{
    std::vector<float> x(frames, 0.0f);
    x[0] = height;
    return {x, x};
}
} // namespace

TEST(SuperChannel, RegisteredTwiceUnderTwoNamesWithOneTable)
{
    registerBuiltEffectUnits();
    struct Case
    {
        int type;
        const char* name;
        int knobImage;
    };
    for (const Case& c : {Case{67, "Super Channel", 34055}, Case{97, "T-Channel", 34060}})
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<EffModule> unit(createEffectUnit(c.type));
        ASSERT_NE(unit, nullptr);
        char text[64] = {};
        unit->getEffectName(text);
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(getEffectParamCount(c.type), 14);
        EXPECT_EQ(getEffectParamKind(c.type, kEqType), 9);
        EXPECT_EQ(getEffectParamKind(c.type, kEnhMode), 1);
        EXPECT_EQ(getEffectParamKind(c.type, kUltra), 2);
        EXPECT_EQ(getEffectParamKind(c.type, 6), 3);
        EXPECT_EQ(effectTypeHasHeaderSlider(c.type), 0);
        int layout[kEffectLayoutEntries] = {};
        ASSERT_TRUE(getEffectLayout(c.type, layout));
        EXPECT_EQ(layout[0], c.knobImage);
        const char* types[] = {"API", "NEVE", "PULTEC", ""};
        const char* modes[] = {"OFF", "1", "2", "3", ""};
        for (int j = 0; j < 4; ++j)
        {
            getEffectMenuItemText(c.type, kEqType, j, text);
            EXPECT_STREQ(text, types[j]);
        }
        for (int j = 0; j < 5; ++j)
        {
            getEffectMenuItemText(c.type, kEnhMode, j, text);
            EXPECT_STREQ(text, modes[j]);
        }
    }
    // The two types sound alike.
    const Settings settings{{kEqType, intToParam(2)}, {kLoGain, 0.8f}, {kHiGain, 0.3f}, {kEnhMode, intToParam(2)}};
    const Stereo in{sine(150.0, 4096, 0.4), sine(3000.0, 4096, 0.3)};
    const Stereo a = render(*strip(settings), in.left, in.right);
    const Stereo b = render(*strip(settings, kRate, EffSuperChannel::tolmereDescription()), in.left, in.right);
    EXPECT_EQ(largestDifference(a, b), 0.0);
}

// Each "EQ Type" sounds as its own console would alone with the strip's shared controls: the same
// impulse response, and the shape the gains ask for at a few frequencies.
TEST(SuperChannel, EachEqTypeSoundsAsItsOwnConsoleAlone)
{
    struct Case
    {
        const char* name;
        Settings settings;
        std::vector<std::unique_ptr<EffModule>> (*reference)(const Settings&);
        double lowOverMidDb, highOverMidDb; // signs of the expected shape: > 0 boost, < 0 cut
    };
    const Settings api{{kEqType, 0.0f}, {kLoGain, 0.85f}, {kHiGain, 0.2f}, {kLoFreq, 0.3f}, {kMidFreq, 0.6f}};
    const Settings neve{{kEqType, intToParam(1)}, {kLoGain, 0.15f}, {kHiGain, 0.9f}, {kHiFreq, 0.2f}, {kUltra, 1.0f}};
    // "Lo Gain" 1 is the tube equalizer's largest low boost (0.75) at its fourth frequency ("Lo Freq" 1);
    // "Hi Gain" 0.25 attenuates the highs by half (0.5).
    const Settings tube{{kEqType, intToParam(2)}, {kLoGain, 1.0f}, {kLoFreq, 1.0f}, {kHiGain, 0.25f},
                        {kHiFreq, 0.6f}, {kMidGain, 0.4f}, {kInput, 0.55f}};
    Case cases[] = {
        {"API", api, [](const Settings& s)
         {
             std::vector<std::unique_ptr<EffModule>> units;
             units.push_back(classAConsoleAlone(s));
             return units;
         },
         1.0, -1.0},
        {"NEVE", neve, [](const Settings& s)
         {
             std::vector<std::unique_ptr<EffModule>> units;
             units.push_back(britishDeskAlone(s));
             return units;
         },
         -1.0, 1.0},
        {"PULTEC", tube, [](const Settings& s)
         {
             std::vector<std::unique_ptr<EffModule>> units;
             units.push_back(preStageAlone(s));
             units.push_back(alone<EffClassicTube2Band>({{0, 0.75f}, {1, 0.0f}, {2, intToParam(3)}, {3, 0.0f},
                                                         {4, 0.5f}, {5, 0.6f * 0.12f}, {6, 0.0f},
                                                         {7, valueIn(s, kInput, 0.5f)}, {8, 0.0f}, {9, 0.0f},
                                                         {10, 0.6f * 0.04f}, {11, 0.0f}, {12, 0.5f}}));
             return units;
         },
         1.0, -1.0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto unit = strip(c.settings);
        auto reference = c.reference(c.settings);
        std::vector<EffModule*> chain;
        for (auto& u : reference)
            chain.push_back(u.get());
        const float height = 0.1f;
        const Stereo out = render(*unit, impulse(height).left, impulse(height).right);
        const Stereo expected = series(chain, impulse(height));
        EXPECT_LT(largestDifference(out, expected), 1e-6);
        const double low = responseDb(out.left, 60.0, height), mid = responseDb(out.left, 1000.0, height),
                     high = responseDb(out.left, 12000.0, height);
        EXPECT_GT((low - mid) * c.lowOverMidDb, 3.0) << low << " " << mid;
        EXPECT_GT((high - mid) * c.highOverMidDb, 3.0) << high << " " << mid;
        EXPECT_NEAR(low, responseDb(expected.left, 60.0, height), 0.01);
        EXPECT_NEAR(high, responseDb(expected.left, 12000.0, height), 0.01);
    }
}

// The enhancer runs after the console and compresses: the strip equals console then enhancer, and a
// loud tone comes out quieter, relative to its input, than a soft one, which it does not without it.
TEST(SuperChannel, EnhancerCompressesAfterTheConsole)
{
    const Settings settings{{kEqType, 0.0f}, {kLoGain, 0.8f}, {kEnhMode, intToParam(1)}, {kEnhMix, 0.7f}};
    auto unit = strip(settings);
    auto console = classAConsoleAlone(settings);
    auto enhancer = enhancerAlone(settings, 1);
    Stereo in{sine(200.0, 9600, 0.5), sine(200.0, 9600, 0.5)};
    for (size_t i = 0; i < 4800; ++i)
        in.left[i] *= 0.02f, in.right[i] *= 0.02f;
    const Stereo out = render(*unit, in.left, in.right);
    EXPECT_LT(largestDifference(out, series({console.get(), enhancer.get()}, in)), 1e-6);
    console->reset();
    enhancer->reset();
    EXPECT_GT(largestDifference(out, series({enhancer.get(), console.get()}, in)), 1e-3);

    // Gain of the soft half over the gain of the loud half, each measured at its end.
    auto gainSwing = [&in](EffModule& u)
    {
        const Stereo o = render(u, in.left, in.right);
        const double soft = toneAmplitude(o.left, 2400, 4800, 200.0) / 0.01;
        const double loud = toneAmplitude(o.left, 7200, 9600, 200.0) / 0.5;
        return decibels(soft / loud);
    };
    Settings off = settings;
    off.push_back({kEnhMode, 0.0f});
    const double with = gainSwing(*strip(settings)), without = gainSwing(*strip(off));
    EXPECT_GT(with, 2.0);
    EXPECT_LT(std::fabs(without), 0.3);
}

// The reported latency is that of the stages that run: it follows "EQ Type" and the enhancer, and
// equals the delay of the impulse response's peak with the gains flat, at every setting and rate.
TEST(SuperChannel, ReportedLatencyIsTheMeasuredLatencyOfTheRunningStages)
{
    for (double rate : {44100.0, 96000.0})
        for (int type : {0, 1, 2, 25})
            for (int mode : {0, 1, 3})
                for (float ultra : {0.0f, 1.0f})
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, EQ type " << type << ", enhancer mode "
                                                    << mode << ", ultra " << ultra);
                    auto unit = strip({{kEqType, intToParam(type)}, {kEnhMode, intToParam(mode)}, {kUltra, ultra}},
                                      rate);
                    const Stereo out = render(*unit, impulse(0.1f, 2048).left, impulse(0.1f, 2048).right);
                    EXPECT_EQ(int(peakIndex(out.left)), unit->getLatency());
                    EXPECT_EQ(int(peakIndex(out.right)), unit->getLatency());
                }
}

TEST(SuperChannel, MacrosReachTheTubeEqualizerAndTheEnhancer)
{
    struct Case
    {
        int index;
        float value;
        int tubeIndex;
        float tubeValue;
    };
    const Case cases[] = {
        {kLoGain, 0.0f, 1, 1.0f},  {kLoGain, 0.0f, 0, 0.0f},  {kLoGain, 1.0f, 0, 0.75f}, {kLoGain, 1.0f, 1, 0.0f},
        {kLoGain, 0.5f, 0, 0.0f},  {kLoGain, 0.5f, 1, 0.0f},  {kHiGain, 0.75f, 3, 0.5f}, {kHiGain, 0.25f, 4, 0.5f},
        {kLoFreq, 0.5f, 2, 0.03f}, {kHiFreq, 1.0f, 5, 0.12f}, {kHiFreq, 1.0f, 10, 0.04f}, {kInput, 0.3f, 7, 0.3f},
        {kOutput, 0.7f, 12, 0.7f}, {kUltra, 1.0f, 11, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " = " << c.value << " -> " << c.tubeIndex);
        auto unit = strip({{c.index, c.value}});
        EXPECT_NEAR(unit->tubeEqualizer().getParameter(c.tubeIndex), c.tubeValue, 1e-6f);
    }

    // "Enh Mode" "OFF" bypasses the enhancer and leaves its "Type"; "1".."3" pick the types in order.
    auto unit = strip({});
    for (int n : {2, 0, 1, 3, 0})
    {
        const float typeBefore = unit->enhancer().getParameter(2);
        unit->setParameter(kEnhMode, intToParam(n));
        EXPECT_EQ(unit->isEnhancerOn(), n > 0);
        EXPECT_FLOAT_EQ(unit->enhancer().getParameter(2), n > 0 ? intToParam(n - 1) : typeBefore);
    }
    EXPECT_EQ(allocationsWhileSwitching(*unit, kEqType, 0.0f, intToParam(2)), 0);
    EXPECT_EQ(allocationsWhileSwitching(*unit, kEnhMode, 0.0f, intToParam(3)), 0);
}

// An "EQ Type" past the list runs no console: the strip passes the signal, or runs the enhancer alone.
TEST(SuperChannel, EqTypePastTheListRunsNoConsole)
{
    const Stereo in{sine(300.0, 4096, 0.4), sine(500.0, 4096, 0.3)};
    EXPECT_EQ(largestDifference(render(*strip({{kEqType, 0.5f}, {kLoGain, 1.0f}}), in.left, in.right), in), 0.0);
    const Settings withEnhancer{{kEqType, 0.5f}, {kLoGain, 1.0f}, {kEnhMode, intToParam(3)}};
    auto enhancer = enhancerAlone(withEnhancer, 3);
    EXPECT_LT(largestDifference(render(*strip(withEnhancer), in.left, in.right), series({enhancer.get()}, in)), 1e-7);
}

TEST(SuperChannel, TextsComeFromTheConsoleInUse)
{
    struct Case
    {
        int eqType;
        int index;
        float value;
        const char* text;
        const char* label;
    };
    // The forwarded texts are compared with those of the console alone below.
    const Case cases[] = {
        {2, kLoGain, 0.75f, "50.0", "%"},       {2, kHiGain, 0.0f, "-100.0", "%"},
        {2, kLoFreq, 1.0f, "100 Hz", ""},       {2, kLoFreq, 0.0f, "20 Hz", ""},
        {2, kHiFreq, 1.0f, "20 kHz", ""}, // "Hi Gain" below its middle: the attenuation's frequency
        {25, kLoGain, 0.75f, "", ""},           {25, kInput, 0.75f, "", ""},
        {0, kEqType, 0.0f, "0.00", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.eqType << " " << c.index);
        auto unit = strip({{kEqType, intToParam(c.eqType)}, {kHiGain, 0.3f}, {c.index, c.value}});
        char text[64] = "untouched", label[64] = "untouched";
        unit->getParameterDisplay(c.index, text, 0.0f);
        unit->getParameterLabel(c.index, label);
        EXPECT_STREQ(text, c.text);
        EXPECT_STREQ(label, c.label);
    }
    auto unit = strip({{kEqType, intToParam(2)}, {kHiGain, 0.7f}, {kHiFreq, 1.0f}});
    char text[64] = {};
    unit->getParameterDisplay(kHiFreq, text, 0.0f);
    EXPECT_STREQ(text, "16 kHz");

    struct Forwarded
    {
        int eqType;
        int index;
        EffModule& (*inner)(EffSuperChannel&);
        int innerIndex;
    };
    const Forwarded forwarded[] = {
        {0, kLoGain, [](EffSuperChannel& s) -> EffModule& { return s.classAConsole(); }, 1},
        {0, kMidFreq, [](EffSuperChannel& s) -> EffModule& { return s.classAConsole(); }, 10},
        {1, kHiGain, [](EffSuperChannel& s) -> EffModule& { return s.britishDesk(); }, 5},
        {1, kInput, [](EffSuperChannel& s) -> EffModule& { return s.britishDesk(); }, 0},
        {2, kMidGain, [](EffSuperChannel& s) -> EffModule& { return s.preStage(); }, 3},
        {2, kOutput, [](EffSuperChannel& s) -> EffModule& { return s.tubeEqualizer(); }, 12},
        {1, kEnhLevel, [](EffSuperChannel& s) -> EffModule& { return s.enhancer(); }, 4},
    };
    for (const Forwarded& f : forwarded)
    {
        SCOPED_TRACE(testing::Message() << f.eqType << " " << f.index);
        auto s = strip({{kEqType, intToParam(f.eqType)}, {f.index, 0.8f}});
        char got[64] = {}, gotLabel[64] = {}, expected[64] = {}, expectedLabel[64] = {};
        s->getParameterDisplay(f.index, got, 0.0f);
        s->getParameterLabel(f.index, gotLabel);
        f.inner(*s).getParameterDisplay(f.innerIndex, expected, 0.0f);
        f.inner(*s).getParameterLabel(f.innerIndex, expectedLabel);
        EXPECT_STREQ(got, expected);
        EXPECT_STREQ(gotLabel, expectedLabel);
        EXPECT_NE(got[0], 0);
    }
}
