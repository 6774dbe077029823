// A sampled layer's "Reverse" switch and its "Timbre" control heard through the plug-in, each moved on a
// running instance as the editor moves it and heard again in a fresh instance that restored the state:
// a reversed layer plays its sample backwards at the key's pitch (a decaying tone rises); the timbre
// control in its first mode colours the layer through its timbre stage, and in its second mode picks the
// sample of another key's zone, played at the key's pitch.

#include "tools/vst3-host/tests/InProcessShell.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"
#include "tools/vst3-host/tests/SlotLearnTable.h"

#include "content/samples/testing/StackLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace
{
constexpr const char* kSuite = "SampledReverseTimbre";

/** A 441 Hz tone at root key 69 that decays linearly to silence over its one second, without a loop. */
const SineLibrary kDecay{"ReverseDecayTone", 441.0, 69};
/** The zone page's kind of sine: 441 Hz at root key 69, looped. */
const SineLibrary kSine{"TimbreSine", 441.0, 69};
/** Two zones, both 441 Hz at root key 69: a sine on keys 0..80, a square on keys 81..127. */
const SineLibrary kZones{"TimbreZones", 441.0, 69};

/** Writes the three libraries into the plug-in's soundsource folder before the first instance starts. */
class LibraryInstaller : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!suiteRuns(kSuite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const std::string root = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName +
                                 "/HOARD/" + KestrinEngine::kProductName + "/Soundsources";
        const std::string waves = root + "/waves-" + kSuite;
        std::filesystem::create_directories(waves);
        sinefixture::writeSoxWav(waves + "/decay.wav", "1 sine 441 fade t 0 1 1 vol 0.5", kDecay.rootKey, -1,
                                 -1);
        sampledpart::writeStackLibrary(root, kDecay.name, {{0, 127, waves + "/decay.wav"}}, kDecay.rootKey);
        sinefixture::writeSineLibrary(root, kSine.name, {{0, 127, kSine.hz}}, kSine.rootKey);
        // 441 Hz is 100 frames a cycle at 44.1 kHz: the loop holds whole cycles of both waves.
        sinefixture::writeSoxWav(waves + "/sine.wav", "2 sine 441 vol 0.5", kZones.rootKey, 4400, 88199);
        sinefixture::writeSoxWav(waves + "/square.wav", "2 square 441 vol 0.5", kZones.rootKey, 4400, 88199);
        sampledpart::writeZoneLibrary(root, kZones.name,
                                      {{0, 80, waves + "/sine.wav"}, {81, 127, waves + "/square.wav"}},
                                      kZones.rootKey);
    }
};
[[maybe_unused]] ::testing::Environment* const kLibraries =
    ::testing::AddGlobalTestEnvironment(new LibraryInstaller);

/** Part 1's first flat id; its sound-source block of layer A. */
constexpr int kPartOne = 662;
constexpr int kReverse = kPartOne + kMultisampleBase + 28;
constexpr int kTimbre = kPartOne + kMultisampleBase + 29;
constexpr int kTimbreMode = kPartOne + kMultisampleBase + 30;

/** The listening note: A4 held 1.2 s, heard for 1.3 s. */
Vst3HostRenderResult playA4(Vst3HostPlugin& instance)
{
    return renderNotes(instance, {{0, framesAt(1.2), 69, 0.8f, 0}}, framesAt(1.3), kListenBlock);
}

/** Level of the note's first and of its late stretch (0.05..0.2 s, 0.75..0.9 s). */
struct Course
{
    double early, late;
};
Course levelCourse(const std::vector<float>& audio)
{
    return {rmsLevel(audio, framesOf(0.05), framesOf(0.15)), rmsLevel(audio, framesOf(0.75), framesOf(0.15))};
}

/** Share of the steady note's energy (0.1..0.6 s) away from its fundamental (outside 400..480 Hz). */
double offFundamental(const std::vector<float>& audio)
{
    return 1.0 - bandEnergyShare(audio, framesOf(0.1), framesOf(0.5), 400.0, 480.0);
}

/** Plays A4 until heard holds (up to 20 s: a sound source loads in the background); the last render. */
::testing::AssertionResult playUntil(Vst3HostPlugin& instance,
                                     const std::function<bool(const Vst3HostRenderResult&)>& heard,
                                     Vst3HostRenderResult& audio)
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        audio = playA4(instance);
        if (heard(audio)) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "never heard as expected";
}

class SampledReverseTimbre : public InProcessShellTest
{
protected:
    /** Part 1's layer A plays library's multisample, loaded. */
    ::testing::AssertionResult playLibrary(const SineLibrary& library)
    {
        if (auto loaded =
                loadMulti(*plugin, [&](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), library); });
            !loaded)
            return loaded;
        return waitUntilSampledLayersPlay(*plugin, {&library});
    }
};

} // namespace

TEST_F(SampledReverseTimbre, ReverseSwitchedOnPlaysTheSampleBackwardsAtTheKeysPitch)
{
    ASSERT_TRUE(playLibrary(kDecay));
    const auto decays = [](const Vst3HostRenderResult& a)
    {
        const Course c = levelCourse(a.left);
        return c.early > 0.05 && c.early > 3.0 * c.late;
    };
    const auto rises = [](const Vst3HostRenderResult& a)
    {
        const Course c = levelCourse(a.left);
        return c.late > 0.05 && c.late > 3.0 * c.early;
    };
    Vst3HostRenderResult audio = playA4(*plugin);
    EXPECT_TRUE(decays(audio)) << "forward, the tone decays";

    // The sampled tab's button: the layer loads its sample again with a reversed copy and plays it backwards.
    master().setParameter(kReverse, 1.0f);
    ASSERT_TRUE(playUntil(*plugin, rises, audio)) << "reversed, the tone rises";
    EXPECT_NEAR(dominantFrequency(audio.left, framesOf(0.6), framesOf(0.3)), 441.0, 2.0)
        << "at the key's pitch";

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    Vst3HostRenderResult again;
    ASSERT_TRUE(playUntil(restored, rises, again)) << "the restored layer plays reversed";
    EXPECT_NEAR(dominantFrequency(again.left, framesOf(0.6), framesOf(0.3)), 441.0, 2.0);

    // Switched off again: forward once more.
    master().setParameter(kReverse, 0.0f);
    ASSERT_TRUE(playUntil(*plugin, decays, audio)) << "forward again";

    // The host automates the switch: the audio thread hands the reload to a background job.
    SlotLearnTable slots(std::map<int, int>{{3, kReverse}});
    master().setMidiLearnTable(&slots);
    plugin->getParameterChanges().set(3, 0, 1.0);
    ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
    master().setMidiLearnTable(nullptr);
    EXPECT_GT(master().getParameter(kReverse), 0.5f);
    EXPECT_TRUE(playUntil(*plugin, rises, audio)) << "reversed by the host";
}

TEST_F(SampledReverseTimbre, TimbreColoursTheLayerAsItsModeSays)
{
    // Mode "Tbr" (0): the timbre stage quantizes and filters the layer away from the centre.
    ASSERT_TRUE(playLibrary(kSine));
    const double plain = offFundamental(playA4(*plugin).left);
    EXPECT_LT(plain, 1e-4) << "the centred control leaves the sine alone";
    // Mode "Frm" (1, the default) picks the zone of a shifted key: this library's one zone is every key's.
    master().setParameter(kTimbre, 0.0f);
    EXPECT_LT(largestDifference(playA4(*plugin).left, playA4(*plugin).left), 1e-6);
    EXPECT_LT(offFundamental(playA4(*plugin).left), 1e-4) << "one zone: nothing else to pick";
    master().setParameter(kTimbreMode, intToParam(0));
    for (float t : {0.0f, 1.0f})
    {
        master().setParameter(kTimbre, t);
        EXPECT_GT(offFundamental(playA4(*plugin).left), 0.01)
            << "timbre " << t << ": the stage adds partials";
    }
    master().setParameter(kTimbre, 0.0f);
    const double coloured = offFundamental(playA4(*plugin).left);
    {
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        Vst3HostRenderResult audio;
        ASSERT_TRUE(playUntil(
            restored,
            [](const Vst3HostRenderResult& a)
            { return rmsLevel(a.left, framesOf(0.1), framesOf(0.5)) > 0.01; },
            audio));
        EXPECT_NEAR(offFundamental(audio.left), coloured, 0.05 * coloured) << "restored";
    }

    // Mode "Frm": timbre 0 moves the zone key some 28 semitones up, to the square's zone, played at A4.
    ASSERT_TRUE(playLibrary(kZones));
    EXPECT_LT(offFundamental(playA4(*plugin).left), 1e-4) << "A4's own zone: the sine";
    master().setParameter(kTimbre, 0.0f);
    Vst3HostRenderResult square = playA4(*plugin);
    EXPECT_GT(offFundamental(square.left), 0.1) << "the square's partials";
    EXPECT_NEAR(dominantFrequency(square.left, framesOf(0.1), framesOf(0.5)), 441.0, 2.0);
    master().setParameter(kTimbre, 1.0f);
    EXPECT_LT(offFundamental(playA4(*plugin).left), 1e-4) << "two octaves down: the sine's zone";
    master().setParameter(kTimbre, 0.0f);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    Vst3HostRenderResult audio;
    ASSERT_TRUE(playUntil(
        restored, [](const Vst3HostRenderResult& a) { return offFundamental(a.left) > 0.1; }, audio))
        << "the restored layer plays the square's zone";
    EXPECT_NEAR(dominantFrequency(audio.left, framesOf(0.1), framesOf(0.5)), 441.0, 2.0);
}
