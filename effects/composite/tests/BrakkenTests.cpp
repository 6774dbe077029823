#include "effects/composite/BrakkenRoot.h"
#include "effects/composite/BrakkenSpace.h"
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace
{
// "Brakken Root" parameters.
constexpr int kRootSubOct = 0, kRootHype = 1, kRootSustainLo = 2, kRootSustainHiMid = 4, kRootSustainHi = 5, kRootInput = 7;
constexpr int kRootDrive = 8, kRootLevelHi = 12, kRootOutput = 13;
// "Brakken Space" parameters.
constexpr int kMix = 0, kBlend = 1, kTime = 2, kRegen = 3, kType = 4, kMod = 5, kSubOct = 8, kColor = 9;
constexpr int kSpaces = 10, kLoCut = 12, kHiCut = 13;

/** A root at 48 kHz with its defaults, then settings. */
std::unique_ptr<EffBrakkenRoot> root(std::initializer_list<std::pair<int, float>> settings = {})
{
    return preparedUnit<EffBrakkenRoot>(settings);
}

/** The root with the sub-octave copy off and the tube stage at its lightest. */
std::unique_ptr<EffBrakkenRoot> plainRoot(std::initializer_list<std::pair<int, float>> settings = {})
{
    auto unit = root({{kRootSubOct, 0.0f}, {kRootDrive, 0.0f}});
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

/** The space with every stage around the ambience engine as neutral as its controls allow. */
std::unique_ptr<EffBrakkenSpace> plainSpace(std::initializer_list<std::pair<int, float>> settings, double rate = kRate)
{
    auto unit = preparedUnit<EffBrakkenSpace>(
        {{kMix, 1.0f}, {kSubOct, 0.0f}, {kMod, 0.0f}, {kColor, 0.0f}, {kRegen, 0.0f}}, rate);
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

double level(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * double(x[i]);
    return std::sqrt(sum / double(x.size() - from));
}

/** A short 2.3 kHz burst at the start of frames of silence. */
std::vector<float> burst(size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    for (size_t i = 0; i < 200; ++i)
        x[i] = 0.5f * float(std::sin(0.3 * double(i)));
    return x;
}

/** The lag of 0 to 64 frames at which y correlates best with x, from frame from on. */
int lagBetween(const std::vector<float>& x, const std::vector<float>& y, size_t from)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = 0; lag <= 64; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i + size_t(lag) < y.size(); ++i)
            sum += double(x[i]) * double(y[i + size_t(lag)]);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

//==============================================================================
TEST(BrakkenRoot, MacrosReachTheInnerUnitsThroughTheirCurves)
{
    struct Case
    {
        int macro;
        float x;
        int unit; // 0 pitch shifter, 1 compressor, 2 tube saturator
        int innerIndex;
        float expected;
    };
    // The values follow from the points of each curve by linear interpolation.
    const Case cases[] = {
        {kRootSubOct, 0.3f, 0, 0, 0.3f},
        {kRootHype, 0.5f, 1, 0, 0.684492f},
        {kRootHype, 0.0f, 1, 0, 0.368984f},
        {kRootInput, 0.6923828125f, 1, 1, 0.75f},
        {kRootInput, 0.0f, 1, 1, 0.187166f},
        {kRootDrive, 0.5f, 2, 1, 0.74f},
        {kRootDrive, 0.5f, 2, 6, 0.48f},
        {kRootDrive, 0.25f, 2, 1, 0.4175f},
        {kRootDrive, 0.75f, 2, 6, 0.4125f},
        {kRootSustainLo, 0.2f, 1, 3, 0.2f},
        {kRootSustainHi, 0.9f, 1, 12, 0.9f},
        {kRootLevelHi, 0.1f, 1, 13, 0.1f},
    };
    for (const Case& c : cases)
    {
        auto unit = root({{c.macro, c.x}});
        EffModule* inner[3] = {&unit->getPitchShifter(), &unit->getCompressor(), &unit->getSaturator()};
        EXPECT_NEAR(inner[c.unit]->getParameter(c.innerIndex), c.expected, 1e-4)
            << "macro " << c.macro << " at " << c.x;
    }
    // The seeds: an octave down, and the first two crossovers at the same menu item.
    auto unit = root();
    EXPECT_EQ(unit->getPitchShifter().getParameter(1), 0.0f);
    EXPECT_EQ(unit->getCompressor().getParameter(5), unit->getCompressor().getParameter(8));
}

TEST(BrakkenRoot, ParameterTextsAreTheInnerUnitsOrTheirOwn)
{
    auto unit = root({{kRootSubOct, 0.25f}, {kRootSustainHiMid, 0.3f}, {kRootLevelHi, 0.8f}, {kRootDrive, 0.6f}});
    struct Case
    {
        int macro;
        int unit; // 1 compressor, 2 tube saturator, -1 the root's own text
        int innerIndex;
        const char* ownText;
        const char* ownLabel;
    };
    const Case cases[] = {
        {kRootSubOct, -1, 0, "25.00", "%"},
        {kRootHype, -1, 0, "50.00", "%"},
        {kRootSustainLo, 1, 3, nullptr, nullptr},
        {3, 1, 6, nullptr, nullptr},
        {kRootSustainHiMid, 1, 9, nullptr, nullptr},
        {kRootSustainHi, 1, 12, nullptr, nullptr},
        {kRootInput, 1, 1, nullptr, nullptr},
        {kRootDrive, 2, 1, nullptr, nullptr},
        {9, 1, 4, nullptr, nullptr},
        {10, 1, 7, nullptr, nullptr},
        {11, 1, 10, nullptr, nullptr},
        {kRootLevelHi, 1, 13, nullptr, nullptr},
        {kRootOutput, -1, 0, "-0.00 dB", ""},
    };
    EffModule* inner[3] = {&unit->getPitchShifter(), &unit->getCompressor(), &unit->getSaturator()};
    for (const Case& c : cases)
    {
        char text[64] = {}, label[64] = {}, expectedText[64] = {}, expectedLabel[64] = {};
        unit->getParameterDisplay(c.macro, text, EffModule::kShowCurrentValue);
        unit->getParameterLabel(c.macro, label);
        if (c.unit < 0)
        {
            EXPECT_STREQ(text, c.ownText) << "macro " << c.macro;
            EXPECT_STREQ(label, c.ownLabel) << "macro " << c.macro;
            continue;
        }
        inner[c.unit]->getParameterDisplay(c.innerIndex, expectedText, EffModule::kShowCurrentValue);
        inner[c.unit]->getParameterLabel(c.innerIndex, expectedLabel);
        EXPECT_STRNE(expectedText, "") << "macro " << c.macro;
        EXPECT_STREQ(text, expectedText) << "macro " << c.macro;
        EXPECT_STREQ(label, expectedLabel) << "macro " << c.macro;
    }
}

TEST(BrakkenRoot, SubOctaveAddsACopyAnOctaveDown)
{
    const std::vector<float> tone = sine(440.0, 48000, 0.1);
    const Stereo wet = render(*plainRoot({{kRootSubOct, 1.0f}}), tone);
    EXPECT_NEAR(peakFrequency(wet.left, 16384, 16384), 220.0, 3.0);
    const Stereo plain = render(*plainRoot(), tone);
    EXPECT_NEAR(peakFrequency(plain.left, 16384, 16384), 440.0, 3.0);
    EXPECT_LT(decibels(toneAmplitude(plain.left, 16384, 32768, 220.0) / toneAmplitude(plain.left, 16384, 32768, 440.0)),
              -40.0);
}

TEST(BrakkenRoot, DriveAddsTubeHarmonics)
{
    const std::vector<float> tone = sine(200.0, 48000, 0.3);
    auto harmonics = [&](float drive) {
        const Stereo out = render(*plainRoot({{kRootDrive, drive}}), tone);
        const double h1 = toneAmplitude(out.left, 16384, 40960, 200.0);
        const double h2 = toneAmplitude(out.left, 16384, 40960, 400.0);
        const double h3 = toneAmplitude(out.left, 16384, 40960, 600.0);
        return decibels(std::hypot(h2, h3) / h1);
    };
    const double light = harmonics(0.0), heavy = harmonics(1.0);
    EXPECT_GT(heavy, light + 10.0) << light << " dB at no drive, " << heavy << " dB at full drive";
}

TEST(BrakkenRoot, EachSustainCompressesOnlyItsOwnBand)
{
    // A loud tone in the lowest band (below 50 Hz) and one in the upper middle band (400 Hz to 14.5 kHz):
    // each band's "Sustain" moves only its own tone.
    struct Case
    {
        double hz;
        int own, other;
    };
    for (const Case& c : {Case{30.0, kRootSustainLo, kRootSustainHiMid}, Case{1000.0, kRootSustainHiMid, kRootSustainLo}})
    {
        const std::vector<float> tone = sine(c.hz, 48000, 0.5);
        auto levelAt = [&](int index, float x) {
            return decibels(level(render(*plainRoot({{index, x}}), tone).left, 24000));
        };
        EXPECT_GT(std::fabs(levelAt(c.own, 1.0f) - levelAt(c.own, 0.0f)), 2.0) << c.hz << " Hz";
        EXPECT_NEAR(levelAt(c.other, 1.0f), levelAt(c.other, 0.0f), 0.5) << c.hz << " Hz";
    }
}

TEST(BrakkenRoot, OutputAndInputDefaultsAreUnityAndLatencyIsTheSaturators)
{
    auto unit = root();
    EXPECT_NEAR(unit->getCompressor().getParameter(1), 0.75f, 1e-4f);
    EXPECT_EQ(unit->getLatency(), unit->getSaturator().getLatency());

    // An impulse (after the saturator's start-up fade) through the whole chain lags the same impulse
    // through its compressor alone, whose crossovers only turn the phase, by the reported latency.
    auto plain = plainRoot();
    const Stereo out = render(*plain, impulseAt(24000, 20000));
    auto reference = plainRoot();
    const Stereo phaseOnly = render(reference->getCompressor(), impulseAt(24000, 20000));
    EXPECT_EQ(lagBetween(phaseOnly.left, out.left, 19000), plain->getLatency());

    // "Output" at 1.0 is the fader's +9.5 dB over the default.
    const std::vector<float> tone = sine(1000.0, 24000, 0.05);
    const double unity = level(render(*plainRoot(), tone).left, 12000);
    const double loud = level(render(*plainRoot({{kRootOutput, 1.0f}}), tone).left, 12000);
    EXPECT_NEAR(loud / unity, 3.0, 0.05);
}

//==============================================================================
TEST(BrakkenSpace, ModesSetTheirEngineAndEchoHeadsAndPastTheMenuClampToTheLast)
{
    struct Case
    {
        float x;
        int mode;
        float sync, multihead, pitchModRate;
    };
    const float seed = -1.0f; // the echo keeps its seeds
    const Case cases[] = {
        {intToParam(0), 0, seed, seed, 0.49f}, {intToParam(1), 1, seed, seed, 0.49f},
        {intToParam(2), 2, 0.0f, 0.0f, 0.32f}, {intToParam(3), 3, 0.0f, 1.0f, 0.32f},
        {intToParam(4), 4, 1.0f, 0.0f, 0.32f}, {0.5f, 4, 1.0f, 0.0f, 0.32f}, // item 25 is past the menu
        {1.0f, 4, 1.0f, 0.0f, 0.32f},
    };
    registerBuiltEffectUnits();
    for (const Case& c : cases)
    {
        EffBrakkenSpace unit;
        unit.setParameter(kType, intToParam(c.mode == 0 ? 1 : 0)); // away from the mode under test first
        unit.setParameter(kType, c.x);
        EXPECT_EQ(unit.getMode(), c.mode) << c.x;
        auto* pitch = static_cast<EffPitchShifter*>(unit.innerUnit(0));
        EXPECT_FLOAT_EQ(pitch->getParameter(5), c.pitchModRate) << c.x;
        if (c.sync >= 0.0f)
        {
            EXPECT_EQ(unit.getEcho().getParameter(4), c.sync) << c.x;
            EXPECT_EQ(unit.getEcho().getParameter(12), c.multihead) << c.x;
        }
    }
    char text[64];
    const char* items[] = {"Inverse", "Reverb", "Echo", "Multitap", "BPM Dly", ""};
    for (int j = 0; j < 6; ++j)
    {
        getEffectMenuItemText(96, kType, j, text);
        EXPECT_STREQ(text, items[j]);
    }
}

TEST(BrakkenSpace, EachModeSoundsItsOwnEngine)
{
    // A burst through each mode: the inverse reverb swells, the network reverb decays from its start,
    // and the echo modes repeat the burst, at their own times.
    std::vector<std::vector<float>> outputs;
    for (int mode = 0; mode < EffBrakkenSpace::kModes; ++mode)
    {
        auto unit = plainSpace({{kType, intToParam(mode)}, {kBlend, 0.0f}, {kTime, 0.5f}});
        ASSERT_EQ(unit->getMode(), mode);
        outputs.push_back(render(*unit, burst(48000)).left);
    }
    for (int a = 0; a < EffBrakkenSpace::kModes; ++a)
        for (int b = a + 1; b < EffBrakkenSpace::kModes; ++b)
        {
            double difference = 0.0, energy = 0.0;
            for (size_t i = 0; i < outputs[size_t(a)].size(); ++i)
            {
                const double d = double(outputs[size_t(a)][i]) - double(outputs[size_t(b)][i]);
                difference += d * d;
                energy += double(outputs[size_t(a)][i]) * double(outputs[size_t(a)][i]);
            }
            EXPECT_GT(difference, 0.01 * energy) << "modes " << a << " and " << b << " sound alike";
        }
}

TEST(BrakkenSpace, BpmDelayFollowsTheHostTempo)
{
    // In "BPM Dly" the echo's time is a note value: its delay in frames is that many beats at the host tempo.
    auto delayAt = [](float bpm, double& beats) {
        auto unit = plainSpace({{kType, intToParam(4)}, {kBlend, 0.0f}, {kTime, 0.5f}});
        unit->setTempo(bpm);
        char text[64] = {};
        unit->getEcho().getParameterDisplay(3, text, EffModule::kShowCurrentValue);
        int numerator = 1, denominator = 1;
        char kind = 0;
        std::sscanf(text, "%d/%d %c", &numerator, &denominator, &kind);
        beats = 4.0 * numerator / denominator * (kind == 'T' ? 2.0 / 3.0 : kind == 'D' ? 1.5 : 1.0);
        const Stereo out = render(*unit, burst(48000));
        return double(peakIndex(out.left, 4000)) - double(peakIndex(out.left, 0, 4000));
    };
    for (float bpm : {120.0f, 90.0f})
    {
        double beats = 0.0;
        const double measured = delayAt(bpm, beats);
        EXPECT_NEAR(measured, beats * 60.0 / bpm * kRate, 0.01 * kRate * beats * 60.0 / bpm) << bpm << " BPM";
    }
}

TEST(BrakkenSpace, CutFiltersAreTheirAnalogPrototypesAndStayBelowHalfTheRate)
{
    // Low cut 1: s^2 / (s^2 + 1.8 w s + w^2) at 2500 Hz by the plain bilinear map, +9 dB.
    auto loCut = [](double f, double fs) {
        const std::complex<double> s(0.0, 2.0 * fs * std::tan(M_PI * f / fs));
        const double w = 2.0 * M_PI * 2500.0;
        return std::abs(s * s / (s * s + 1.8 * w * s + w * w)) * std::pow(10.0, 9.0 / 20.0);
    };
    // High cut 0.5: the first-order low-pass prewarped to 1000 Hz, +6 dB.
    auto hiCut = [](double f, double fs, double corner, double gainDb) {
        const double r = std::tan(M_PI * f / fs) / std::tan(M_PI * corner / fs);
        return std::pow(10.0, gainDb / 20.0) / std::sqrt(1.0 + r * r);
    };
    auto unit = plainSpace({{kLoCut, 1.0f}, {kHiCut, 0.5f}});
    render(*unit, std::vector<float>(48000, 0.0f)); // the low cut glides to its target
    for (double f : {100.0, 1000.0, 2500.0, 10000.0})
    {
        EXPECT_NEAR(decibels(unit->getCutSection(0, 0).magnitudeAt(float(f))), decibels(loCut(f, kRate)), 0.05) << f;
        EXPECT_NEAR(decibels(unit->getCutSection(1, 1).magnitudeAt(float(f))), decibels(hiCut(f, kRate, 1000.0, 6.0)),
                    0.05)
            << f;
    }
    char text[64];
    unit->getParameterDisplay(kHiCut, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "1000.00");

    // At 32 kHz a high cut near 20 kHz lies past half the rate: it is held at 0.49 of the rate.
    auto low = plainSpace({{kHiCut, 0.99f}}, 32000.0);
    const BiquadSection& section = low->getCutSection(1, 0);
    const double gainDb = -24.0 + 48.0 * (0.625 + (0.99 - 0.5) / 0.5 * (0.5 - 0.625));
    EXPECT_NEAR(decibels(section.magnitudeAt(1000.0f)), decibels(hiCut(1000.0, 32000.0, 0.49 * 32000.0, gainDb)), 0.05);
    EXPECT_LT(std::fabs(section.a1), 1.0f);

    // The defaults leave both cuts off.
    auto plain = plainSpace({});
    plain->getParameterDisplay(kLoCut, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "OFF");
    plain->getParameterDisplay(kHiCut, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "OFF");
}

TEST(BrakkenSpace, ModeChangeFadesOnlyTheWetSignal)
{
    // 100 ms at 48 kHz is 150 slices of 32 frames: the wet signal fades out over them, the mode switches,
    // and it fades back in over as many; the dry signal goes on untouched.
    for (float mix : {1.0f, 0.0f})
    {
        auto unit = plainSpace({{kMix, mix}, {kType, intToParam(1)}});
        render(*unit, sine(500.0, 9600, 0.25));
        unit->setParameter(kType, intToParam(2));
        std::vector<float> gains;
        int switchedAt = -1;
        for (int slice = 0; slice < 320; ++slice)
        {
            const Stereo out = render(*unit, sine(500.0, 32, 0.25), {}, 32);
            gains.push_back(unit->getModeFader().getGain());
            if (switchedAt < 0 && unit->getMode() == 2) switchedAt = slice;
            if (mix == 0.0f)
            {
                ASSERT_NEAR(out.left[7], sine(500.0, 32, 0.25)[7], 1e-6f) << slice;
            }
        }
        EXPECT_NEAR(switchedAt, 150, 1);
        EXPECT_NEAR(*std::min_element(gains.begin(), gains.end()), 0.0f, 0.01f);
        EXPECT_NEAR(gains[75], 0.5f, 0.01f);
        EXPECT_EQ(gains.back(), 1.0f);
    }
    // Switching modes on a running unit allocates nothing; after a reset a switch is immediate again.
    auto unit = plainSpace({});
    EXPECT_EQ(allocationsWhileSwitching(*unit, kType, intToParam(0), intToParam(3)), 0);
    unit->setParameter(kType, intToParam(1));
    unit->reset();
    EXPECT_EQ(unit->getMode(), 1);
    unit->setParameter(kType, intToParam(2));
    EXPECT_EQ(unit->getMode(), 2);
    EXPECT_EQ(unit->getModeFader().getGain(), 1.0f);
}

/** The unit's impulse folder holding three WAV files of mixed case and a text file, listed afresh. */
class BrakkenSpaceFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerBuiltEffectUnits();
        folder = impulse_test::dataHome().empty() ? std::string() : getImpulseFolder(EffBrakkenSpace::kFolderName);
        std::filesystem::remove_all(folder);
        // Stereo, interleaved: taps that differ between the channels.
        std::vector<float> beta(2 * 300, 0.0f);
        beta[0] = 0.8f;
        beta[2 * 45] = -0.4f;
        beta[2 * 250] = 0.3f;
        beta[2 * 3 + 1] = 0.6f;
        beta[2 * 120 + 1] = 0.5f;
        impulse_test::writeFloatWav(folder + "/beta.WAV", beta, 2);
        impulse_test::writeFloatWav(folder + "/Alpha.wav", impulse_test::taps(64, {{10, 1.0f}}), 1);
        impulse_test::writeFloatWav(folder + "/gamma.wav", impulse_test::taps(64, {{20, 1.0f}}), 1);
        std::FILE* note = std::fopen((folder + "/notes.txt").c_str(), "w");
        if (note != nullptr) std::fclose(note);
        freeImpulseFileCache();
    }

    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        freeImpulseFileCache();
    }

    static void waitForLoad(EffBrakkenSpace& unit, int index)
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (unit.getLoader().finishedIndex.load() == index && !unit.getLoader().isBusy()) return;
            usleep(1000);
        }
        FAIL() << "the impulse load did not finish";
    }

    std::string folder;
};

TEST_F(BrakkenSpaceFiles, FilesAreListedByNameAndTheChosenOneConvolvesTheInput)
{
    // The list the loader takes files from: by name whatever the case, any case of ".wav", no "Bypass".
    EffBrakkenSpace probe;
    const std::vector<std::string> files = listImpulseFiles(probe.getLoader());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "Alpha.wav");
    EXPECT_EQ(std::filesystem::path(files[1]).filename(), "beta.WAV");
    EXPECT_EQ(std::filesystem::path(files[2]).filename(), "gamma.wav");
    XjString menu;
    EffBrakkenSpace::writeFileMenu(menu);
    const std::string text = menu.getText();
    EXPECT_LT(text.find("Alpha"), text.find("gamma"));
    EXPECT_EQ(text.find(kBypassEntry), std::string::npos);
    // Menu item n is list entry n: the upper-case ".WAV" file is item 1 as it is entry 1.
    EXPECT_NE(text.find("a1=\"beta\""), std::string::npos) << text;

    // The unit with "beta" (item 1) against a twin without an impulse that is fed the input convolved
    // directly with beta's taps at the impulse stage's -12.8 dB: both must give the same output.
    constexpr double rate = 44100.0; // the files' own rate: no resampling
    const std::initializer_list<std::pair<int, float>> settings = {{kType, intToParam(2)}, {kTime, 1.0f}};
    auto convolving = plainSpace(settings, rate);
    convolving->setParameter(kSpaces, intToParam(1));
    waitForLoad(*convolving, 1);
    ASSERT_TRUE(convolving->getCabinet().isLoaded());
    auto twin = plainSpace(settings, rate);

    std::vector<float> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.1 * std::sin(0.05 * double(i)) * std::sin(0.0031 * double(i * i % 9973)));
    const double gain = std::pow(10.0, -12.8 / 20.0);
    const std::pair<int, double> leftTaps[] = {{0, 0.8}, {45, -0.4}, {250, 0.3}};
    const std::pair<int, double> rightTaps[] = {{3, 0.6}, {120, 0.5}};
    std::vector<float> left(x.size(), 0.0f), right(x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double l = 0.0, r = 0.0;
        for (const auto& [at, value] : leftTaps)
            if (i >= size_t(at)) l += value * double(x[i - size_t(at)]);
        for (const auto& [at, value] : rightTaps)
            if (i >= size_t(at)) r += value * double(x[i - size_t(at)]);
        left[i] = float(gain * l);
        right[i] = float(gain * r);
    }
    const Stereo fromFile = render(*convolving, x);
    const Stereo direct = render(*twin, left, right);
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        worst = std::max({worst, std::fabs(double(fromFile.left[i]) - double(direct.left[i])),
                          std::fabs(double(fromFile.right[i]) - double(direct.right[i]))});
        peak = std::max(peak, std::fabs(double(direct.left[i])));
    }
    EXPECT_GT(peak, 0.005);
    EXPECT_LT(worst, 1e-3 * peak);
}

TEST(BrakkenSpace, LatencyReportIsTheMeasuredDelay)
{
    // Dry only, the unit's own slicing is all the delay there is: none for whole slices, one slice otherwise.
    for (int block : {128, 32, 37})
    {
        auto unit = plainSpace({{kMix, 0.0f}});
        const Stereo out = render(*unit, impulseAt(4096, 200), {}, block);
        EXPECT_EQ(int(peakIndex(out.left)) - 200, unit->getLatency()) << block << "-frame blocks";
    }
}
