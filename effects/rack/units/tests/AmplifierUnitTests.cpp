// The guitar rigs: each voicing plays a sine as its model does, the cabinet is a direct
// convolution with the file it loads, switches under a playing sine stay free of steps,
// and the latency the unit reports is the one it has.

#include "effects/studio/ModelFactory.h"
#include "effects/models/TPublicEffect.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/rack/units/AmplifierUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "dsp/FaderTaper.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;
// Its own namespace keeps the using directive below out of the other sources of a unity batch.
namespace amplifier_unit_tests
{
using namespace impulse_test;

namespace
{
constexpr float kAmplifierRate = 48000.0f;
constexpr int kAmpTypes[] = {54, 55, 56, 57, 58, 59};

/** The amplifier model parameter a unit parameter drives (-1 for none). */
int modelParameter(const AmpUnitTable& t, int k)
{
    return t.params[k].map;
}

/** The unit parameter that drives model parameter m. */
int unitParameterFor(const AmpUnitTable& t, int m)
{
    for (int k = 0; k < t.numParams; ++k)
        if (t.params[k].map == m) return k;
    return -1;
}

std::unique_ptr<AmpUnit> makeAmp(int type)
{
    registerBuiltEffectUnits();
    auto unit = std::make_unique<AmpUnit>(*AmpUnit::tableFor(type));
    unit->setSampleRate(kAmplifierRate);
    return unit;
}

/** A sine of `frames` frames, `freq` Hz at kRate, on both channels. */
StereoSignal sine(size_t frames, double freq, float peak, size_t phase = 0)
{
    StereoSignal s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = peak * float(std::sin(2.0 * std::numbers::pi * freq * double(i + phase) / kAmplifierRate));
    return s;
}

/** A model of the factory in its own holder at kRate, fed 128-frame blocks like the unit. */
struct DirectModel
{
    TPublicEffect holder;
    explicit DirectModel(int id) : holder(createTEffectModel(id)) { holder.setSampleRate(kAmplifierRate, 2, 2); holder.reset(); }
    void run(StereoSignal& s)
    {
        for (size_t at = 0; at < s.size(); at += 128)
        {
            float* ch[2] = {s.left.data() + at, s.right.data() + at};
            float* ins[4] = {ch[0], ch[1], ch[0], ch[1]};
            holder.process(ch, ins, int(std::min<size_t>(128, s.size() - at)));
        }
    }
};

/**
    The amplifier models' power stage settles a little at every parameter change they hear: both
    the unit and a model compared with it hear every value this many times, so both have settled.
    The unit passes on changes only, so its values move by a millionth in between.
*/
constexpr int kSettleRounds = 30;

void settle(EffModule& unit)
{
    std::vector<float> values;
    for (int k = 0; k < unit.getNumParams(); ++k)
        values.push_back(unit.getParameter(k));
    for (int round = 0; round < kSettleRounds; ++round)
        for (int k = 0; k < unit.getNumParams(); ++k)
        {
            const float v = values[size_t(k)];
            unit.setParameter(k, v + (v > 0.5f ? -1e-6f : 1e-6f));
            unit.setParameter(k, v);
        }
    unit.reset();
}

/** Amplitude of the DFT of x[from, from + n) at frequency f (double precision). */
double amplitudeAt(const std::vector<float>& x, size_t from, size_t n, double f)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[from + i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(i) / kAmplifierRate);
    return 2.0 * std::abs(sum) / double(n);
}

/** Harmonics 2..6 against the fundamental. */
double harmonicRatio(const std::vector<float>& x, size_t from, size_t n, double f)
{
    double h = 0.0;
    for (int k = 2; k <= 6; ++k)
        h += std::pow(amplitudeAt(x, from, n, k * f), 2.0);
    return std::sqrt(h) / amplitudeAt(x, from, n, f);
}

float maxStep(const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i)
        m = std::max(m, std::fabs(x[i] - x[i - 1]));
    return m;
}

/** The unit's impulse folder with two stereo files, a.wav and b.wav, listed afresh. */
class AmplifierFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerBuiltEffectUnits();
        for (const char* name : {"Rock Stack", "Brit-Vox", "Thriftshop Speaker"})
        {
            const std::string folder = getImpulseFolder(name);
            fs::remove_all(folder);
            writeFloatWav(folder + "/a.wav", impulseA(), 2);
            writeFloatWav(folder + "/b.wav", impulseB(), 2);
        }
        freeImpulseFileCache();
    }

    void TearDown() override
    {
        for (const char* name : {"Rock Stack", "Brit-Vox", "Thriftshop Speaker"})
            fs::remove_all(getImpulseFolder(name));
        freeImpulseFileCache();
    }

    /** A decaying random stereo impulse of 700 frames, interleaved. */
    static const std::vector<float>& impulseA()
    {
        static const std::vector<float> h = [] {
            std::mt19937 generator(7);
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            std::vector<float> v(2 * 700);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = d(generator) * std::exp(-float(i / 2) / 150.0f);
            return v;
        }();
        return h;
    }

    /** A single tap of 0.8 at frame 0 on both channels (the cabinet as a plain gain). */
    static std::vector<float> impulseB() { return {0.8f, 0.8f, 0.0f, 0.0f}; }

    /** Processes silent blocks until the cabinet heard is the one the last selection loaded. */
    static void waitForCabinet(GuitarRigUnit& unit)
    {
        CabinetStage& c = unit.getCabinet();
        for (int i = 0; i < 5000; ++i)
        {
            if (c.isReady(c.getFront()) && c.getHeard() == c.getFront()) return;
            usleep(1000);
            StereoSignal quiet(128);
            runUnit(unit, quiet);
        }
        FAIL() << "the cabinet did not load";
    }
};
} // namespace

TEST(AmplifierUnits, RegistryAnswersNamesAndMenus)
{
    registerBuiltEffectUnits();
    const struct
    {
        int type;
        const char* name;
        int params;
    } expected[] = {{52, "Thriftshop Speaker", 8}, {54, "Brit-Vox", 13}, {55, "Rock Stack", 13}, {56, "Bassman", 12},
                    {57, "Classic Twin", 13},       {58, "Dozuzozur", 12}, {59, "Boutique", 13}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        std::unique_ptr<EffModule> unit(createEffectUnit(e.type));
        ASSERT_NE(unit, nullptr);
        char text[64];
        unit->getEffectName(text);
        EXPECT_STREQ(text, e.name);
        EXPECT_EQ(unit->getNumParams(), e.params);
        EXPECT_EQ(getEffectParamCount(e.type), e.params);
    }
    char text[64];
    getEffectMenuItemText(59, 4, 1, text);
    EXPECT_STREQ(text, "BRITE");
    getEffectMenuItemText(52, 2, 11, text);
    EXPECT_STREQ(text, "FX69");
    EXPECT_EQ(getEffectParamKind(55, 10), 4);
    EXPECT_EQ(getEffectParamDefault(55, 4), 0.75f);
    EXPECT_EQ(getEffectParamDefault(55, 10), 0.0f); // no cabinet until a file is chosen

    // dB texts for the level faders; "passed" units show the value given, the others their own.
    auto twin = makeAmp(57);
    twin->getParameterDisplay(4, text, 1.0f);
    char expectedDb[64];
    std::snprintf(expectedDb, sizeof(expectedDb), "%.2f dB", 20.0 * std::log10(double(faderToGain(1.0f))));
    EXPECT_STREQ(text, expectedDb);
    twin->getParameterDisplay(0, text, 0.25f);
    EXPECT_STREQ(text, "0.25");
    auto stack = makeAmp(55);
    stack->getParameterDisplay(0, text, 0.25f);
    EXPECT_STREQ(text, "0.50");
}

TEST(AmplifierUnits, EveryVoicingPlaysASineAsItsModelAndDistortsMoreWithDrive)
{
    for (int type : kAmpTypes)
    {
        const AmpUnitTable& t = *AmpUnit::tableFor(type);
        for (int slot = 0; slot < 2 && t.models[slot] >= 0; ++slot)
        {
            SCOPED_TRACE(std::string(t.name) + " voicing " + std::to_string(slot));
            const int drive = unitParameterFor(t, 0);
            double ratios[2] = {};
            for (int d = 0; d < 2; ++d)
            {
                auto unit = makeAmp(type);
                if (t.voicingSwitch >= 0) unit->setParameter(t.voicingSwitch, slot == 1 ? 1.0f : 0.0f);
                unit->setParameter(drive, d == 0 ? 0.1f : 0.9f);
                if (type == 59) unit->setParameter(4, intToParam(1)); // "BRITE": Mode1 1 of 0..2
                settle(*unit);

                // The model alone, given what the unit's parameters map to.
                DirectModel model(t.models[slot]);
                for (int round = 0; round < kSettleRounds; ++round)
                {
                    for (int k = 0; k < t.numParams; ++k)
                        if (modelParameter(t, k) >= 0)
                            model.holder.setParameter(modelParameter(t, k), unit->getParameter(k), 0);
                    if (type == 54 && slot == 0) model.holder.setParameter(4, 1.0f - unit->getParameter(3), 0);
                    if (type == 59) model.holder.setParameter(6, 0.5f, 0);
                }

                StereoSignal played = sine(19200, 200.0, 0.02f);
                StereoSignal direct = played;
                runUnit(*unit, played);
                model.run(direct);
                for (size_t i = 0; i < played.size(); ++i)
                    ASSERT_NEAR(played.left[i], direct.left[i], 2e-5f) << i;
                ratios[d] = harmonicRatio(played.left, 9600, 9600, 200.0);
            }
            EXPECT_GT(ratios[1], 2.0 * ratios[0]) << ratios[0] << " -> " << ratios[1];
        }
    }
}

TEST(AmplifierUnits, BritVoxTurnsPresenceAroundForTheNormalVoicingAndKeepsTheUsersValue)
{
    for (float tone : {0.0f, 1.0f})
    {
        auto unit = makeAmp(54);
        unit->setParameter(10, tone);
        unit->setParameter(3, 0.3f);
        EXPECT_EQ(unit->getParameter(3), 0.3f);
        settle(*unit);
        DirectModel model(tone > 0.5f ? kModelAmpBrit : kModelAmpBritNormal);
        const AmpUnitTable& t = *AmpUnit::tableFor(54);
        for (int round = 0; round < kSettleRounds; ++round)
        {
            for (int k = 0; k < t.numParams; ++k)
                if (modelParameter(t, k) >= 0)
                    model.holder.setParameter(modelParameter(t, k), unit->getParameter(k), 0);
            model.holder.setParameter(4, tone > 0.5f ? 0.3f : 0.7f, 0);
        }
        StereoSignal played = sine(4800, 300.0, 0.3f);
        StereoSignal direct = played;
        runUnit(*unit, played);
        model.run(direct);
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_NEAR(played.left[i], direct.left[i], 2e-5f) << "tone " << tone << " at " << i;
    }
}

TEST_F(AmplifierFiles, TheCabinetIsADirectConvolutionWithItsFile)
{
    auto unit = makeAmp(55);
    unit->setSampleRate(44100.0f); // the file's own rate: no resampling
    unit->setParameter(9, 0.0f);   // amp stage off: the cabinet alone
    unit->setParameter(10, intToParam(1));
    waitForCabinet(*unit);
    unit->reset();

    const StereoSignal input = makeNoise(8192, 0.5f, 99);
    StereoSignal output = input;
    runUnit(*unit, output);
    const std::vector<float>& h = impulseA();
    const double level = std::pow(10.0, -12.0 / 20.0); // the cabinet's level 0.2 of -20..+20 dB
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& x = c == 0 ? input.left : input.right;
        const std::vector<float>& y = c == 0 ? output.left : output.right;
        for (size_t n = 0; n < x.size(); ++n)
        {
            double sum = 0.0;
            for (size_t k = 0; k < 700 && k <= n; ++k)
                sum += double(h[2 * k + size_t(c)]) * double(x[n - k]);
            ASSERT_NEAR(y[n], level * sum, 2e-5) << "channel " << c << " frame " << n;
        }
    }

    // The file is kept by name; reading it back chooses the same entry.
    XjString document;
    {
        ObjectArchive archive(&document);
        ArchiveElement element;
        ASSERT_TRUE(archive.openForWrite(element));
        element.writeStart("EFFMODULE");
        element.endStartTag();
        EXPECT_EQ(unit->archive(element, nullptr, 1), 1);
        element.writeEnd("EFFMODULE");
    }
    EXPECT_NE(std::string(document.getText()).find("File0=\"a\""), std::string::npos) << document.getText();
    auto restored = makeAmp(55);
    ObjectArchive archive(&document);
    ArchiveElement root, element;
    ASSERT_TRUE(archive.openForRead(root));
    ASSERT_TRUE(root.nextChild(element));
    restored->archive(element, nullptr, 0);
    EXPECT_EQ(restored->getParameter(10), intToParam(1));
}

TEST_F(AmplifierFiles, SwitchesUnderAPlayingSineStayWithinTheSteadyStep)
{
    // Each case plays a sine, changes one setting at block 40 and compares the largest step
    // of the 4096 frames after it with the largest steady step before and after the change.
    struct Case
    {
        const char* what;
        int type;
        int param;
        float from, to;
    };
    const Case cases[] = {
        {"Brit-Vox tone", 54, 10, 0.0f, 1.0f},    {"Dozuzozur bright", 58, 8, 0.0f, 1.0f},
        {"Rock Stack amp off", 55, 9, 1.0f, 0.0f}, {"Rock Stack cabinet a to b", 55, 10, intToParam(1), intToParam(2)},
        {"Rock Stack cabinet off", 55, 10, intToParam(2), 0.0f}, {"Thriftshop stomp", 52, 2, intToParam(0), intToParam(3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<EffModule> made(createEffectUnit(c.type));
        auto* unit = static_cast<GuitarRigUnit*>(made.get());
        unit->setSampleRate(kAmplifierRate);
        unit->setParameter(c.param, c.from);
        // Drive at 0 and a quiet sine: a nearly clean tone, whose steady steps are small.
        if (const AmpUnitTable* t = AmpUnit::tableFor(c.type)) unit->setParameter(unitParameterFor(*t, 0), 0.0f);
        if (c.type == 55 && c.param == 10)
        {
            // Both files loaded before the sine starts: the switch is the crossfade alone.
            unit->setParameter(10, c.to);
            waitForCabinet(*unit);
            unit->setParameter(10, c.from);
            waitForCabinet(*unit);
        }
        StereoSignal s = sine(128 * 120, 220.0, 0.02f);
        for (size_t b = 0; b * 128 < s.size(); ++b)
        {
            if (b == 40) unit->setParameter(c.param, c.to);
            float* ch[2] = {s.left.data() + b * 128, s.right.data() + b * 128};
            unit->process(ch, ch, 128);
        }
        const size_t at = 40 * 128;
        const float before = maxStep(s.left, at - 2048, at);
        const float after = maxStep(s.left, s.size() - 2048, s.size());
        const float during = maxStep(s.left, at, at + 4096);
        EXPECT_GT(before + after, 0.0f);
        EXPECT_LE(during, 1.1f * std::max(before, after)) << before << " " << after;
    }
}

TEST_F(AmplifierFiles, ReportedLatencyIsTheMeasuredOne)
{
    // Amp stage off, a cabinet of one tap: the unit is a delay, measured from an impulse.
    for (int block : {128, 37})
    {
        SCOPED_TRACE(block);
        auto unit = makeAmp(55);
        unit->setSampleRate(44100.0f);
        unit->setParameter(9, 0.0f);
        unit->setParameter(10, intToParam(2));
        waitForCabinet(*unit);
        StereoSignal settle(4096);
        runUnit(*unit, settle, block);
        StereoSignal s(2048);
        s.left[300] = s.right[300] = 1.0f;
        runUnit(*unit, s, block);
        const auto peak = std::max_element(s.left.begin(), s.left.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(int(peak - s.left.begin()) - 300, unit->getLatency());
    }

    // Amp stage on: the delay of the strongest correlation between a quiet noise and the output.
    for (int type : kAmpTypes)
        for (int block : {128, 37})
        {
            SCOPED_TRACE(std::to_string(type) + " in blocks of " + std::to_string(block));
            auto unit = makeAmp(type);
            const StereoSignal input = makeNoise(24000, 0.01f, 5);
            StereoSignal s = input;
            runUnit(*unit, s, block);
            int best = 0;
            double bestValue = 0.0;
            for (int lag = 0; lag < 200; ++lag)
            {
                double sum = 0.0;
                for (size_t n = 8000; n < s.size(); ++n)
                    sum += double(s.left[n]) * double(input.left[n - size_t(lag)]);
                if (std::fabs(sum) > bestValue) bestValue = std::fabs(sum), best = lag;
            }
            // The tone stack's and coupling filters' group delay moves the peak by up to 2 frames.
            EXPECT_GE(best, unit->getLatency());
            EXPECT_LE(best, unit->getLatency() + 2);
        }
}

TEST(AmplifierUnits, ThriftshopMixesDryAndWetAndIgnoresStompsPastItsMenu)
{
    registerBuiltEffectUnits();
    ThriftshopSpeaker unit;
    unit.setSampleRate(kAmplifierRate);
    unit.setParameter(4, 0.0f); // stereo
    unit.setParameter(2, intToParam(5));
    EXPECT_EQ(unit.getChosenModel(), 4);
    unit.setParameter(2, intToParam(12)); // past "FX69": the stage stays as it was
    EXPECT_EQ(unit.getChosenModel(), 4);
    unit.setParameter(2, intToParam(0));
    EXPECT_EQ(unit.getChosenModel(), -1);

    // Mix 0: the input unchanged. Mix 1 with no stomp and no cabinet: input level times gain.
    for (float mix : {0.0f, 1.0f})
    {
        unit.setParameter(0, mix);
        unit.setParameter(1, 1.0f);
        unit.setParameter(7, 0.25f);
        unit.reset();
        StereoSignal settle = makeNoise(4096, 0.3f, 3);
        runUnit(unit, settle);
        const StereoSignal input = makeNoise(4096, 0.3f, 4);
        StereoSignal s = input;
        runUnit(unit, s);
        const float gain = mix == 0.0f ? 1.0f : faderToGain(1.0f) * faderToGain(0.25f);
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_NEAR(s.left[i], gain * input.left[i], 1e-5f) << "mix " << mix << " at " << i;
    }
}
} // namespace amplifier_unit_tests
