#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/MurkelVerb.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/rack/units/ToxicSmasher.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

namespace
{
using Verb = EffMurkelVerb;

// The room folder, written before any unit lists it: the listing is built once per program.
const std::vector<float> kTapsLower = impulse_test::taps(300, {{0, 1.0f}, {40, -0.5f}});
const std::vector<float> kTapsUpper = impulse_test::taps(600, {{0, 0.25f}, {17, 0.8f}, {511, -0.6f}});

bool writeRoomFolder()
{
    if (!impulse_test::kDataHomeSet) return false;
    const std::string folder = getImpulseFolder(Verb::kFolderName);
    // Case-insensitive order: "a.wav" (1) before "B.WAV" (2); a case-sensitive sort would swap them.
    impulse_test::writeFloatWav(folder + "/a.wav", kTapsLower, 1);
    impulse_test::writeFloatWav(folder + "/B.WAV", kTapsUpper, 1);
    impulse_test::writeFloatWav(folder + "/notes.txt", kTapsLower, 1);
    return true;
}
const bool kRoomFolderWritten = writeRoomFolder();

/** Frames of the first sample whose magnitude exceeds threshold, or the length. */
size_t onset(const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

/** Waits (bounded) until the loader's job has served the chosen index. */
bool waitForLoad(ImpulseLoader& loader)
{
    for (int tries = 0; tries < 10000; ++tries)
    {
        if (!loader.isBusy() && loader.finishedIndex.load() == loader.selectedIndex.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
} // namespace

TEST(MurkelVerb, RegisteredWithItsNameParametersAndTexts)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(94));
    ASSERT_NE(unit, nullptr);
    char text[256] = {};
    ASSERT_TRUE(unit->getEffectName(text));
    EXPECT_STREQ(text, "Murkel Verb");
    EXPECT_EQ(unit->getNumParams(), 14);
    getEffectMenuItemText(94, Verb::kMode, 3, text);
    EXPECT_STREQ(text, "Down");

    struct Case
    {
        int index;
        float value;
        const char* display;
        const char* label;
    };
    const Case cases[] = {
        {Verb::kWidth, 0.005f, "MONO", ""},       {Verb::kWidth, 0.5f, "50.0 % Stereo", ""},
        {Verb::kPredelay, 0.5f, "60.00", "ms"},    {Verb::kCrunch, 0.25f, "25.00", "%"},
        {Verb::kFlutter, 1.0f, "100.00", "%"},    {3, 0.3f, "0.30", ""},
    };
    for (const Case& c : cases)
    {
        unit->setParameter(c.index, c.value);
        unit->getParameterDisplay(c.index, text, c.value);
        EXPECT_STREQ(text, c.display) << c.index;
        unit->getParameterLabel(c.index, text);
        EXPECT_STREQ(text, c.label) << c.index;
    }
}

TEST(MurkelVerb, PredelayIsTheTimeInFramesHalvedToFitAndAtLeast32)
{
    struct Case
    {
        float seconds, rate;
        int frames;
    };
    const Case cases[] = {{0.0f, 48000.0f, 32},     {0.0005f, 48000.0f, 32},  {0.06f, 48000.0f, 2880},
                          {0.12f, 44100.0f, 5292},  {0.12f, 96000.0f, 11520}, {0.12f, 192000.0f, 11520},
                          {0.12f, 384000.0f, 11520}, {0.1f, 384000.0f, 19200}};
    for (const Case& c : cases)
    {
        LumoraBasicDelay line;
        line.setSampleRate(c.rate);
        line.setDelayTime(c.seconds);
        line.reset();
        EXPECT_EQ(line.getDelay(), c.frames) << c.seconds << " s at " << c.rate;
        // An impulse comes out exactly that many frames later, whatever the call lengths.
        std::vector<float> x = impulseAt(size_t(c.frames) + 200, 3);
        for (size_t at = 0, n = 1; at < x.size(); at += n, n = n % 45 + 7)
            line.processChannel(x.data() + at, x.data() + at, int(std::min(n, x.size() - at)));
        EXPECT_EQ(peakIndex(x), size_t(c.frames) + 3);
    }

    // In the unit both lines take "Predelay" x 0.12 s at the unit's rate, and keep the time across a
    // rate change; nothing of an impulse leaves the wet path before the predelay has passed.
    auto unit = preparedUnit<Verb>({{Verb::kMix, 1.0f}, {Verb::kFlutter, 0.0f}, {Verb::kPredelay, 0.5f}});
    EXPECT_EQ(unit->getPredelaySamples(), 2880);
    unit->setSampleRate(44100.0f);
    EXPECT_EQ(unit->getPredelaySamples(), 2646);
    unit->setParameter(Verb::kPredelay, 1.0f);
    EXPECT_EQ(unit->getPredelaySamples(), 5292);
    const std::vector<float> wet = render(*unit, impulseAt(8192)).left;
    EXPECT_GE(onset(wet, 1e-6f), size_t(5292));
    EXPECT_LT(onset(wet, 1e-6f), wet.size());
}

TEST(MurkelVerb, MixZeroPassesTheInputUndelayedAsTheLatencyReportSays)
{
    auto unit = preparedUnit<Verb>({{Verb::kMix, 0.0f}});
    EXPECT_EQ(unit->getLatency(), 0);
    const Stereo out = render(*unit, impulseAt(4096, 1000));
    EXPECT_EQ(peakIndex(out.left), size_t(1000) + size_t(unit->getLatency()));
    EXPECT_NEAR(out.left[1000], 1.0f, 1e-6f);
}

TEST(MurkelVerb, CrunchQuantisesInStepsOfTheCrushDepth)
{
    auto unit = preparedUnit<Verb>();
    ToxicSmasher& smasher = unit->getSmasher();
    // Crunch c gives 2^(2 + 14 (1 - c)^3) levels per unit; the crusher rounds to the nearest level,
    // so a slow ramp jumps where x = (k - 1/2) / levels. At c = 0 the levels are too fine to act.
    for (float crunch : {1.0f, 0.75f, 0.5f, 0.0f})
    {
        unit->setParameter(Verb::kCrunch, crunch);
        EXPECT_FLOAT_EQ(smasher.getParameter(0), float(1.0 - 0.08 * double(crunch)));
        EXPECT_FLOAT_EQ(smasher.getParameter(1), crunch);
        smasher.reset();

        const double c = 1.0 - double(crunch);
        const double levels = std::pow(2.0, 2.0 + 14.0 * c * c * c);
        const size_t n = 8192;
        std::vector<float> ramp(n);
        for (size_t i = 0; i < n; ++i)
            ramp[i] = -0.9f + 1.8f * float(i) / float(n);
        const Stereo out = render(smasher, ramp);
        std::vector<double> jumps;
        for (size_t i = 1; i < n; ++i)
            if (std::fabs(out.left[i] - out.left[i - 1]) > 0.02f) jumps.push_back(0.5 * double(ramp[i - 1] + ramp[i]));
        std::vector<double> expected;
        if (levels < 64000.0)
            for (double k = std::ceil(-0.9 * levels + 0.5); (k - 0.5) / levels < 0.9 - 1.8 / double(n); ++k)
                expected.push_back((k - 0.5) / levels);
        ASSERT_EQ(jumps.size(), expected.size()) << crunch;
        for (size_t j = 0; j < jumps.size(); ++j)
            EXPECT_NEAR(jumps[j], expected[j], 2.0 * 1.8 / double(n)) << crunch;
    }
}

TEST(MurkelVerb, ModeChoosesTheReverbAndTheOctaveOfTheWetSignal)
{
    struct Case
    {
        int mode;
        bool spring;
        double ratio;
    };
    const Case cases[] = {{0, false, 1.0}, {1, true, 1.0}, {2, false, 2.0}, {3, false, 0.5}, {25, false, 1.0}};
    for (const Case& c : cases)
    {
        auto unit = preparedUnit<Verb>({{Verb::kMix, 1.0f},
                                        {Verb::kFlutter, 0.0f},
                                        {Verb::kModulation, 0.0f},
                                        {Verb::kCrunch, 0.0f},
                                        {Verb::kMode, intToParam(c.mode)}});
        EXPECT_EQ(unit->isSpringSelected(), c.spring) << c.mode;
        const Stereo out = render(*unit, sine(440.0, 48000, 0.3));
        const double hz = peakFrequency(out.left, 24000, 16384);
        EXPECT_NEAR(hz / 440.0, c.ratio, 0.02) << c.mode;
    }
}

TEST(MurkelVerb, RoomFileIsChosenCaseInsensitivelyAndConvolvedLikeItsTaps)
{
    ASSERT_TRUE(kRoomFolderWritten);
    auto unit = preparedUnit<Verb>({}, 44100.0);
    const std::vector<std::string> files = listImpulseFiles(unit->getLoader());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], kBypassEntry);
    unit->setParameter(Verb::kVerbType, intToParam(2));
    EXPECT_TRUE(unit->isRoomEnabled());
    ASSERT_TRUE(waitForLoad(unit->getLoader()));
    EXPECT_NE(unit->getLoader().lastPath.find("B.WAV"), std::string::npos);

    // The unit's cabinet against a direct convolution of the file's taps at the room level (-18.2 dB).
    ImpulseCabinet& cabinet = unit->getCabinet();
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> x(4096);
    for (float& v : x)
        v = noise(generator);
    std::vector<float> y(x.size());
    for (size_t at = 0; at < x.size(); at += 32)
    {
        const float* in[2] = {x.data() + at, x.data() + at};
        float right[32];
        float* out[2] = {y.data() + at, right};
        cabinet.process(out, in);
    }
    const double level = std::pow(10.0, -18.2 / 20.0);
    double worst = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        double expected = 0.0;
        for (size_t k = 0; k < kTapsUpper.size() && k <= n; ++k)
            expected += double(kTapsUpper[k]) * double(x[n - k]);
        worst = std::max(worst, std::fabs(expected * level - double(y[n])));
    }
    EXPECT_LT(worst, 1e-4);

    // The menu names the loader's entries in its order, "Flat" first.
    XjString menu;
    Verb::writeFileMenu(menu);
    const std::string text = menu.getText();
    const size_t flat = text.find("a0=\"Flat\""), lower = text.find("a1=\"a\""), upper = text.find("a2=\"B\"");
    ASSERT_NE(upper, std::string::npos) << text;
    EXPECT_LT(flat, lower);
    EXPECT_LT(lower, upper);

    // "Flat" switches the room off again.
    unit->setParameter(Verb::kVerbType, 0.0f);
    EXPECT_FALSE(unit->isRoomEnabled());
}

// A "Verb Type" that names no file there (a state saved where more rooms were listed) must not silence
// the unit: the room then passes its input, and all wet the unit is heard.
TEST(MurkelVerb, ARoomFileThatIsNotThereLeavesTheUnitSounding)
{
    ASSERT_TRUE(kRoomFolderWritten);
    auto unit = preparedUnit<Verb>({}, 44100.0);
    unit->setParameter(0, 1.0f);
    unit->setParameter(Verb::kVerbType, intToParam(3));
    // No file answers the request: wait (bounded) until no job runs.
    for (int tries = 0; tries < 2000 && unit->getLoader().isBusy(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(unit->getLoader().isBusy());
    std::vector<float> left(22050), right(22050);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = noise(generator);
    for (size_t at = 0; at < left.size(); at += 128)
    {
        float* channels[2] = {left.data() + at, right.data() + at};
        unit->process(channels, int(std::min<size_t>(128, left.size() - at)));
    }
    float peak = 0.0f;
    for (size_t i = left.size() / 2; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    EXPECT_GT(peak, 0.1f);
}
