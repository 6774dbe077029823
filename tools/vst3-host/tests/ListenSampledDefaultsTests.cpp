// A soundsource loaded onto a layer of a part whose sound-source settings are as the part starts: it
// sounds at the level of its sample, and a release soundsource loaded beside it is heard after
// note-off at the level the release settings give; from the instance that loaded the multi and again
// after a state round trip.

#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/index/ThinningRule.h"
#include "content/samples/testing/StackLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinEngine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

// The main soundsource: a looped sine; the release soundsource: one second of a sine, not looped.
const SineLibrary kMain{"ListenDefaultsMain", 441.0, 69};
const SineLibrary kRelease{"ListenDefaultsRelease", 882.0, 69};
constexpr double kReleaseSeconds = 1.0;

constexpr int kKey = 69;
constexpr double kHeld = 0.5; // seconds each note is held
constexpr double kSpan = 2.0; // seconds of each case

constexpr const char* kSuite = "ListenSampledDefaults";

/** The plug-in's soundsource folder in this program's data folder. */
std::string soundsourceFolder()
{
    return std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName + "/HOARD/" +
           KestrinEngine::kProductName + "/Soundsources";
}

/** Installs the two libraries before the first instance starts, when a test of the suite runs. */
class DefaultsLibraries : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!suiteRuns(kSuite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const std::string root = soundsourceFolder();
        sinefixture::writeSineLibrary(root, kMain.name, {{1, 127, kMain.hz}}, kMain.rootKey);
        const std::string waves = root + "/" + kRelease.name + "/Waves";
        std::filesystem::create_directories(waves);
        sinefixture::writeSineWav(waves + "/release.wav", kRelease.hz, kReleaseSeconds, kRelease.rootKey, -1,
                                  0);
        sampledpart::writeStackLibrary(root, kRelease.name, {{1, 127, waves + "/release.wav"}},
                                       kRelease.rootKey);
    }
};

[[maybe_unused]] ::testing::Environment* const kLibraries =
    ::testing::AddGlobalTestEnvironment(new DefaultsLibraries());

/**
    Layer A, which plays a sine, is given the main soundsource, as the browser gives a layer a
    soundsource: its sound-source settings are left as the part starts.
*/
void freshSampledLayer(KestrinEngine& part)
{
    makeListeningSine(part);
    part.setParameter(kLayerBase, intToParam(10000));
    loadSineLibrarySlot(part, kMain, 0);
}

/**
    As freshSampledLayer, with the release soundsource too, and an amplitude envelope that releases over
    20 s, so that the release sample is heard whole.
*/
void freshReleaseLayer(KestrinEngine& part)
{
    freshSampledLayer(part);
    setLayerEnvelope(part, false, 0.0f, 0.0f, 1.0f, 1.0f);
    loadSineLibrarySlot(part, kRelease, 1);
}

constexpr int kMultisampleLevel1 = kMultisampleBase + 0, kMultisampleActive1 = kMultisampleBase + 5;
constexpr int kReleaseRule = kMultisampleBase + 24;

std::vector<ListenCase> defaultCases()
{
    const Vst3HostNote note{0, framesAt(kHeld), kKey, 1.0f, 0};
    return {
        {freshSampledLayer, {note}},
        // The reference: sample layer 1 set by hand to unity gain and switched on.
        {[](KestrinEngine& part)
         {
             freshSampledLayer(part);
             part.setParameter(kMultisampleLevel1, 0.75f);
             part.setParameter(kMultisampleActive1, 1.0f);
         },
         {note}},
        {freshReleaseLayer, {note}},
        // The reference of the release: the release rule set by hand to keep the release sample whole.
        {[](KestrinEngine& part)
         {
             freshReleaseLayer(part);
             part.setParameter(kReleaseRule, intToParam(0));
         },
         {note}},
        // The envelope's own course after note-off: the sine layer with the same long release.
        {[](KestrinEngine& part)
         {
             makeListeningSine(part);
             setLayerEnvelope(part, false, 0.0f, 0.0f, 1.0f, 1.0f);
         },
         {note}},
    };
}

/** Whether count frames from from sound (above 0.01) with hz as their strongest frequency. */
bool soundsAt(const std::vector<float>& audio, size_t from, size_t count, double hz)
{
    return rmsLevel(audio, from, count) > 0.01 &&
           std::fabs(dominantFrequency(audio, from, count) / hz - 1.0) < 0.02;
}

/**
    Waits until every case's part plays its main soundsource, and the last two their release
    soundsource after note-off (loads run in the background after the multi or state arrives). Each
    try lets its release sample end before the next.
*/
::testing::AssertionResult waitUntilLoaded(Vst3HostPlugin& plugin)
{
    const ::testing::AssertionResult main = waitUntilSampledLayersPlay(plugin, {&kMain, &kMain});
    if (!main) return main;
    for (int channel : {2, 3})
    {
        bool played = false;
        for (int attempt = 0; attempt < 200 && !played; ++attempt)
        {
            const Vst3HostRenderResult probe = renderNotes(
                plugin, {{0, kListenBlock * 4, kKey, 1.0f, channel}}, kListenBlock * 16, kListenBlock);
            played = soundsAt(probe.left, kListenBlock, kListenBlock * 3, kMain.hz) &&
                     soundsAt(probe.left, kListenBlock * 10, kListenBlock * 4, kRelease.hz);
            renderNotes(plugin, {}, framesAt(kReleaseSeconds + 0.2), kListenBlock);
            if (!played) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!played)
            return ::testing::AssertionFailure() << "channel " << channel << " never played its soundsources";
    }
    return ::testing::AssertionSuccess();
}

SharedListening defaults(defaultCases, framesAt(kSpan), waitUntilLoaded);

/** The level of [from, to) seconds of a render. */
double levelOf(const std::vector<float>& audio, double from, double to)
{
    return rmsLevel(audio, framesOf(from), framesOf(to - from));
}

} // namespace

TEST(ListenSampledDefaults, AFreshLayerPlaysItsSoundsourceAtTheLevelOfItsSample)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(defaults.hear(heard));
    const double reference = levelOf((*heard)[1].before.left, 0.1, 0.4);
    ASSERT_GT(reference, 0.01) << "the reference layer is silent";
    for (size_t c : {size_t(0), size_t(2)})
        for (const HeardRender& h : bothRenders((*heard)[c]))
        {
            SCOPED_TRACE(std::string("case ") + std::to_string(c) + ", " + h.name);
            // Sample layer 1 starts at unity gain and switched on: the level of the layer set by hand.
            EXPECT_NEAR(toDecibels(levelOf(h.audio.left, 0.1, 0.4) / reference), 0.0, 0.1);
            EXPECT_NEAR(dominantFrequency(h.audio.left, framesOf(0.1), framesOf(0.3)), kMain.hz,
                        kMain.hz * 0.002);
        }
}

TEST(ListenSampledDefaults, AFreshLayerPlaysItsReleaseSampleAfterNoteOff)
{
    // The release sample starts at note-off at the level of the sustained sample (release level at
    // unity), times the release rule's (1 - t / 8)^3 for a note held t seconds, while the sustained
    // sample fades out within 0.26 s; both under the amplitude envelope's release, measured on a sine.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(defaults.hear(heard));
    const double ruleDb = toDecibels(std::pow(1.0 - kHeld / 8.0, 3.0));
    for (size_t r = 0; r < 2; ++r)
    {
        const HeardRender fresh = bothRenders((*heard)[2])[r];
        const HeardRender whole = bothRenders((*heard)[3])[r];
        SCOPED_TRACE(fresh.name);
        const double held = levelOf(fresh.audio.left, 0.1, 0.4);
        ASSERT_GT(held, 0.01) << "silent while held";
        const Spectrum before(fresh.audio.left, framesOf(0.1), framesOf(0.3));
        EXPECT_LT(before.peakAt(kRelease.hz), before.peakAt(kMain.hz) * 0.01)
            << "release sample before note-off";

        const double release = levelOf(fresh.audio.left, kHeld + 0.27, kHeld + 0.6);
        const double unruled = levelOf(whole.audio.left, kHeld + 0.27, kHeld + 0.6);
        ASSERT_GT(release, 0.001) << "no release sample after note-off";
        EXPECT_NEAR(toDecibels(release / unruled), ruleDb, 0.2);
        const HeardRender sine = bothRenders((*heard)[4])[r];
        const double envelopeDb = toDecibels(levelOf(sine.audio.left, kHeld + 0.27, kHeld + 0.35) /
                                             levelOf(sine.audio.left, 0.1, 0.4));
        EXPECT_NEAR(toDecibels(levelOf(whole.audio.left, kHeld + 0.27, kHeld + 0.35) / held), envelopeDb,
                    0.3);
        EXPECT_NEAR(dominantFrequency(fresh.audio.left, framesOf(kHeld + 0.27), framesOf(0.33)), kRelease.hz,
                    kRelease.hz * 0.002);
        // The release sample ends with its file; nothing sounds after it.
        EXPECT_LT(levelOf(fresh.audio.left, kHeld + kReleaseSeconds + 0.1, kHeld + kReleaseSeconds + 0.3),
                  1e-4);
    }
    // Without a release soundsource the note ends with the envelope's short release.
    EXPECT_LT(levelOf((*heard)[0].before.left, kHeld + 0.27, kHeld + 0.6), 1e-4);
}
