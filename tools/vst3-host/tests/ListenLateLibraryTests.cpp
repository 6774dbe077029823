// A sample library installed in the plug-in's soundsource folder while the host runs (after the
// process's sample database has scanned that folder) plays in an instance created afterwards whose
// multi names it.

#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinEngine.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
const SineLibrary kLate{"ListenLateSines", 661.5, 57};
} // namespace

TEST(ListenLateLibrary, ALibraryInstalledWhileTheHostRunsPlaysInANewInstance)
{
    Vst3HostContext context;
    // The first instance registers with the process's one sample database, which scans the folder now.
    Vst3HostPlugin first(context);
    ASSERT_TRUE(startWithParts(first, {}));
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName +
                               "/HOARD/" + KestrinEngine::kProductName + "/Soundsources";
    ASSERT_FALSE(std::filesystem::exists(folder + "/" + kLate.name));
    sinefixture::writeSineLibrary(folder, kLate.name, {{1, 127, kLate.hz}}, kLate.rootKey);

    Vst3HostPlugin second(context);
    ASSERT_TRUE(startWithParts(second, {[](KestrinEngine& part) { makeSampledLayer(part, kLate); }}));
    ASSERT_TRUE(waitUntilSampledLayersPlay(second, {&kLate}));
    const int key = kLate.rootKey + 7;
    const Vst3HostRenderResult audio =
        renderNotes(second, {{0, framesAt(0.5), key, 1.0f, 0}}, framesAt(0.6), kListenBlock);
    EXPECT_GT(rmsLevel(audio.left, framesOf(0.1), framesOf(0.3)), 0.01);
    const double expected = sinefixture::transposed(kLate.hz, kLate.rootKey, key);
    EXPECT_NEAR(dominantFrequency(audio.left, framesOf(0.1), framesOf(0.3)), expected, expected * 0.002);
}
