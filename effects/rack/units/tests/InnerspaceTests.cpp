#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <random>

namespace fs = std::filesystem;
// Its own namespace keeps the using directive below out of the other sources of a unity batch.
namespace innerspace_tests
{
using namespace impulse_test;

namespace
{
constexpr int kBlockFrames = 128;
/** The cabinets' level of -8 dB. */
const float kCabinetGain = std::pow(10.0f, -8.0f / 20.0f);

/** Stereo signal of two channels run through a unit in 128-frame blocks, in place. */
struct StereoBuffer
{
    std::vector<float> left, right;
    explicit StereoBuffer(size_t n, float value = 0.0f) : left(n, value), right(n, value) {}
};

void runBlocks(EffModule& unit, StereoBuffer& s)
{
    for (size_t i = 0; i + kBlockFrames <= s.left.size(); i += kBlockFrames)
    {
        float* channels[2] = {s.left.data() + i, s.right.data() + i};
        unit.process(channels, kBlockFrames);
    }
}

StereoBuffer noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    StereoBuffer s(n);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = distribution(generator);
        s.right[i] = distribution(generator);
    }
    return s;
}

/** The unit's element of a rack document, with what its archive operation writes inside. */
std::string writeUnitElement(EffModule& unit)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement element;
    if (!archive.openForWrite(element)) return {};
    element.writeStart("EFFMODULE");
    element.endStartTag();
    EXPECT_EQ(unit.archive(element, nullptr, 1), 1);
    element.writeEnd("EFFMODULE");
    archive.close();
    return text.getText();
}

/** Reads a unit's element back through its archive operation. */
void readUnitElement(const std::string& document, EffModule& unit)
{
    XjString copy(document.c_str());
    ObjectArchive archive(&copy);
    ArchiveElement root, element;
    ASSERT_TRUE(archive.openForRead(root));
    ASSERT_TRUE(root.nextChild(element));
    unit.archive(element, nullptr, 0);
}

/** The factory folder of the unit, holding hall.wav (stereo taps) and Room.wav (mono), listed afresh. */
class InnerspaceFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerBuiltEffectUnits();
        const std::string folder = getImpulseFolder("Innerspace");
        fs::remove_all(folder);
        std::vector<float> hall(2 * 400, 0.0f);
        hall[0] = 1.0f;             // left: the input...
        hall[2 * 300] = 0.5f;       // ...and an echo at 300 frames
        hall[2 * 7 + 1] = -1.0f;    // right: inverted, 7 frames late
        writeFloatWav(folder + "/hall.wav", hall, 2);
        writeFloatWav(folder + "/Room.wav", taps(100, {{20, 0.8f}}), 1);
        freeImpulseFileCache();
    }

    void TearDown() override
    {
        fs::remove_all(getImpulseFolder("Innerspace"));
        fs::remove_all(getImpulseFolder("SpeakerBox"));
        freeImpulseFileCache();
    }

    static void waitForLoads(Innerspace& unit)
    {
        for (int i = 0; i < 5000; ++i)
        {
            const bool idle = !unit.getLoader(0).isBusy() && !unit.getLoader(1).isBusy();
            const bool loaded = (!unit.isSlotOn(0) || unit.getCabinet(0).isLoaded()) &&
                                (!unit.isSlotOn(1) || unit.getCabinet(1).isLoaded());
            if (idle && loaded) return;
            usleep(1000);
        }
        FAIL() << "the impulse loads did not finish";
    }
};
} // namespace

TEST(Innerspace, RegistryAnswersAndNames)
{
    registerBuiltEffectUnits();
    for (int type : {46, 53})
    {
        std::unique_ptr<EffModule> unit(createEffectUnit(type));
        ASSERT_NE(unit, nullptr);
        char name[64];
        unit->getEffectName(name);
        EXPECT_STREQ(name, "Innerspace");
        EXPECT_EQ(getEffectParamKind(type, 2), 4);
        EXPECT_EQ(getEffectParamKind(type, 6), 8);
        EXPECT_EQ(getEffectParamDefault(type, 7), 0.75f);
        EXPECT_EQ(getEffectParamDefault(type, 4), 0.5f);
        EXPECT_EQ(getEffectParamDefault(type, 2), 0.0f); // "Bypass"
        unit->getParameterName(12, name);
        EXPECT_STREQ(name, "5Khz");
    }
    EXPECT_STREQ(getEffectTypeDisplayName(46), "Impulse Test");
}

TEST(Innerspace, StartsWithTheDryPathRampingUpAtOneThousandthPerSample)
{
    Innerspace unit;
    StereoBuffer s(1024, 1.0f);
    runBlocks(unit, s);
    // Mix 0.5 and unity output: the dry path settles at 1 - 0.5^2 after 750 samples, the slots are off.
    const float target = 0.75f * faderToGain(0.75f);
    EXPECT_NEAR(target, 0.75f, 1e-4f);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_NEAR(s.left[i], std::min(0.001f * float(i + 1), target), 2e-5f) << i;
        ASSERT_EQ(s.left[i], s.right[i]);
    }
}

TEST_F(InnerspaceFiles, SlotsConvolveAndTheBalanceChoosesBetweenThem)
{
    Innerspace unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(0, 1.0f);  // all wet
    unit.setParameter(7, 0.75f); // unity output
    unit.setParameter(4, 0.0f);  // slot 0 only
    unit.setParameter(2, intToParam(1));
    unit.setParameter(5, intToParam(2));
    waitForLoads(unit);
    const float wet = 0.4f * faderToGain(0.75f) * kCabinetGain;

    StereoBuffer settle(2048);
    runBlocks(unit, settle);
    StereoBuffer x = noise(4096, 1);
    StereoBuffer y = x;
    runBlocks(unit, y);
    for (size_t t = 0; t < x.left.size(); ++t)
    {
        const float left = x.left[t] + (t >= 300 ? 0.5f * x.left[t - 300] : 0.0f);
        const float right = t >= 7 ? -x.right[t - 7] : 0.0f;
        ASSERT_NEAR(y.left[t], wet * left, 1e-5f) << t;
        ASSERT_NEAR(y.right[t], wet * right, 1e-5f) << t;
    }

    // Balance 1: slot 1's mono file alone, the same on both channels.
    unit.setParameter(4, 1.0f);
    runBlocks(unit, settle);
    StereoBuffer z(4096);
    z.left = z.right = noise(4096, 2).left;
    runBlocks(unit, z);
    const std::vector<float> source = noise(4096, 2).left;
    for (size_t t = 0; t < source.size(); ++t)
    {
        ASSERT_NEAR(z.left[t], wet * (t >= 20 ? 0.8f * source[t - 20] : 0.0f), 1e-5f) << t;
        ASSERT_EQ(z.left[t], z.right[t]);
    }

    // A slot that is off gives nothing, whatever the balance.
    unit.setParameter(5, 0.0f);
    runBlocks(unit, settle);
    StereoBuffer off = noise(1024, 3);
    runBlocks(unit, off);
    for (float v : off.left)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(InnerspaceFiles, ALoadingSlotPassesItsInputThenConvolves)
{
    Innerspace unit;
    unit.setParameter(0, 1.0f);
    unit.setParameter(7, 0.75f);
    unit.setParameter(4, 0.0f);
    unit.setParameter(5, intToParam(2)); // Room.wav: 20 frames late, 0.8
    unit.setParameter(4, 1.0f);
    waitForLoads(unit);
    StereoBuffer settle(2048);
    runBlocks(unit, settle);
    const float wet = 0.4f * faderToGain(0.75f);

    // While a job holds the slot its share of the mix is the input itself.
    ASSERT_TRUE(unit.getLoader(1).take());
    StereoBuffer held(256, 0.5f);
    runBlocks(unit, held);
    for (float v : held.left)
        ASSERT_NEAR(v, wet * 0.5f, 1e-6f);
    unit.getLoader(1).giveBack();

    // Then the convolved signal, with no ramp between.
    unit.reset();
    StereoBuffer after(256, 0.0f);
    after.left[0] = after.right[0] = 1.0f;
    runBlocks(unit, after);
    EXPECT_NEAR(after.left[20], wet * kCabinetGain * 0.8f, 1e-6f);
    EXPECT_NEAR(after.left[0], 0.0f, 1e-6f);
}

TEST_F(InnerspaceFiles, ArchiveKeepsTheFilesOfSlotsThatAreOn)
{
    Innerspace unit;
    unit.setParameter(2, intToParam(1));
    unit.setParameter(5, intToParam(2));
    waitForLoads(unit);
    unit.setParameter(5, 0.0f); // slot 1 off: not saved

    const std::string written = writeUnitElement(unit);
    EXPECT_NE(written.find("File0=\"hall\""), std::string::npos) << written;
    EXPECT_EQ(written.find("File1"), std::string::npos) << written;

    Innerspace restored;
    restored.EffModule::setParameter(5, 0.5f);
    readUnitElement(written, restored);
    EXPECT_EQ(restored.getParameter(2), intToParam(1));
    EXPECT_EQ(restored.getParameter(5), 0.0f);

    // Names match case-insensitively; a name no longer in the folder gives "Bypass".
    readUnitElement("<EFFMODULE><Impulses File0=\"ROOM\" File1=\"gone\"/></EFFMODULE>", restored);
    EXPECT_EQ(restored.getParameter(2), intToParam(2));
    EXPECT_EQ(restored.getParameter(5), 0.0f);
}

TEST_F(InnerspaceFiles, ImpulseTestUsesItsOwnFolderForFilesAndArchives)
{
    const std::string folder = getImpulseFolder("SpeakerBox");
    fs::remove_all(folder);
    writeFloatWav(folder + "/cab.wav", taps(64, {{3, 1.0f}}), 1);
    freeImpulseFileCache();

    std::unique_ptr<EffModule> unit(createEffectUnit(46));
    auto& speaker = static_cast<Innerspace&>(*unit);
    EXPECT_EQ(speaker.getLoader(0).folderName, "SpeakerBox");
    unit->setParameter(2, intToParam(1));
    waitForLoads(speaker);
    EXPECT_EQ(fs::path(speaker.getLoader(0).lastPath).filename(), "cab.wav");

    std::unique_ptr<EffModule> restored(createEffectUnit(46));
    readUnitElement(writeUnitElement(*unit), *restored);
    EXPECT_EQ(restored->getParameter(2), intToParam(1));
    EXPECT_EQ(findImpulseIndex(getEffectTypeDisplayName(46), "cab"), -1); // not a folder name

    // Its file menu shows the same folder.
    XjString menu;
    Innerspace::writeFileMenu(46, menu);
    const std::string text = menu.getText();
    EXPECT_LT(text.find("Bypass"), text.find("cab")) << text;
}
} // namespace innerspace_tests
