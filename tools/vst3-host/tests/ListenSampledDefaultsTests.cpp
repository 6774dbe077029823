// A soundsource loaded onto a fresh part's layer, as the browser loads one, with nothing else set: it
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

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        bool wanted = false;
        for (int i = 0; i < unit.total_test_suite_count(); ++i)
            wanted |=
                std::strcmp(unit.GetTestSuite(i)->name(), kSuite) == 0 && unit.GetTestSuite(i)->should_run();
        if (!wanted) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const std::string root = soundsourceFolder();
        sinefixture::writeSineLibrary(root, kMain.name, {{1, 127, kMain.hz}}, kMain.rootKey);
        const std::string waves = root + "/" + kRelease.name + "/Waves";
        std::filesystem::create_directories(waves);
        sinefixture::writeSineWav(waves + "/release.wav", kRelease.hz, kReleaseSeconds, kRelease.rootKey, -1, 0);
        sampledpart::writeStackLibrary(root, kRelease.name, {{1, 127, waves + "/release.wav"}}, kRelease.rootKey);
    }
};

[[maybe_unused]] ::testing::Environment* const kLibraries =
    ::testing::AddGlobalTestEnvironment(new DefaultsLibraries());

/** Loads library's multisample into a slot of layer A (0 main, 1 release) at once. */
void loadSlot(KestrinEngine& part, const SineLibrary& library, int slot)
{
    SoundsourceEntry entry;
    entry.name = (std::string(library.name) + "MS").c_str();
    entry.library = library.name;
    SoundsourceLoadController* loader = part.getSoundsourceLoader();
    if (loader == nullptr)
    {
        ADD_FAILURE() << "the part has no soundsource loader";
        return;
    }
    loader->loadSoundsource(0, entry, true, slot, ThinningRule(), nullptr);
}

/** Layer A of a fresh part plays the main soundsource (and the release one): nothing else is set. */
void freshSampledLayer(KestrinEngine& part, bool withRelease)
{
    part.setParameter(kLayerBase, intToParam(10000));
    loadSlot(part, kMain, 0);
    if (withRelease) loadSlot(part, kRelease, 1);
}

/** The same layer with its sample layer 1 set by hand to unity gain and switched on: the reference. */
void setSampledLayer(KestrinEngine& part)
{
    freshSampledLayer(part, false);
    part.setParameter(kMultisampleBase + 0, 0.75f);
    part.setParameter(kMultisampleBase + 5, 1.0f);
}


std::vector<ListenCase> defaultCases()
{
    const Vst3HostNote note{0, framesAt(kHeld), kKey, 1.0f, 0};
    return {
        {[](KestrinEngine& part) { freshSampledLayer(part, false); }, {note}},
        {[](KestrinEngine& part) { setSampledLayer(part); }, {note}},
        {[](KestrinEngine& part) { freshSampledLayer(part, true); }, {note}},
    };
}

/**
    Waits until every case's part plays its main soundsource and the third its release soundsource
    too (loads run in the background after the multi or state arrives), then lets the probes' release
    samples end.
*/
::testing::AssertionResult waitUntilLoaded(Vst3HostPlugin& plugin)
{
    const ::testing::AssertionResult main = waitUntilSampledLayersPlay(plugin, {&kMain, &kMain, &kMain});
    if (!main) return main;
    bool released = false;
    for (int attempt = 0; attempt < 200 && !released; ++attempt)
    {
        const Vst3HostRenderResult probe =
            renderNotes(plugin, {{0, kListenBlock * 4, kKey, 1.0f, 2}}, kListenBlock * 16, kListenBlock);
        released = rmsLevel(probe.left, kListenBlock * 10, kListenBlock * 4) > 0.01 &&
                   std::fabs(dominantFrequency(probe.left, kListenBlock * 10, kListenBlock * 4) / kRelease.hz - 1.0) <
                       0.02;
    }
    renderNotes(plugin, {}, framesAt(kReleaseSeconds + 0.5), kListenBlock);
    if (released) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the release soundsource never played after note-off";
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
            EXPECT_NEAR(dominantFrequency(h.audio.left, framesOf(0.1), framesOf(0.3)), kMain.hz, kMain.hz * 0.002);
        }
}

TEST(ListenSampledDefaults, AFreshLayerPlaysItsReleaseSampleAfterNoteOff)
{
    // The release sample starts at note-off, at the level of the sustained sample times the release
    // rule's (1 - t / 8)^3 for a note held t seconds, while the sustained one fades within 0.3 s.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(defaults.hear(heard));
    const double expectedDb = toDecibels(std::pow(1.0 - kHeld / 8.0, 3.0));
    for (const HeardRender& h : bothRenders((*heard)[2]))
    {
        SCOPED_TRACE(h.name);
        const double held = levelOf(h.audio.left, 0.1, 0.4);
        ASSERT_GT(held, 0.01) << "silent while held";
        const Spectrum before(h.audio.left, framesOf(0.1), framesOf(0.3));
        EXPECT_LT(before.peakAt(kRelease.hz), before.peakAt(kMain.hz) * 0.01) << "release sample before note-off";
        EXPECT_NEAR(toDecibels(levelOf(h.audio.left, kHeld + 0.3, kHeld + 0.8) / held), expectedDb, 0.3);
        EXPECT_NEAR(dominantFrequency(h.audio.left, framesOf(kHeld + 0.3), framesOf(0.5)), kRelease.hz,
                    kRelease.hz * 0.002);
        // The release sample ends with its file; nothing sounds after it.
        EXPECT_LT(levelOf(h.audio.left, kHeld + kReleaseSeconds + 0.1, kHeld + kReleaseSeconds + 0.3), 1e-4);
    }
    // Without a release soundsource the note ends at note-off.
    EXPECT_LT(levelOf((*heard)[0].before.left, kHeld + 0.3, kHeld + 0.8), 1e-4);
}
