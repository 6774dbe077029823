/*
 * Writes sine samples and SoundFonts to disk ahead of the tests, sets up layers that play the
 * samples, and waits until they are heard. The files are written in GoogleTest's global set-up,
 * which runs before the first test. A SineLibrary ties the steps together: its name is used both
 * to write the files and to load them, and its frequency and root key tell the wait what to play
 * and listen for.
 */
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/index/ThinningRule.h"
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
// Construction only stores the list; the files are written in SetUp, and only when the suite runs.
// The suite name is kept as a pointer, so it must outlive the environment, as a string literal
// does.
class SineLibraryInstaller : public ::testing::Environment
{
public:
    SineLibraryInstaller(const char* suite, std::vector<SineLibrary> libraries)
        : suite(suite), libraries(std::move(libraries))
    {
    }
    void SetUp() override
    {
        if (!suiteRuns(suite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        // Must follow sharedModule: building a std::string from the null that getenv returns for
        // an unset variable is undefined.
        const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName +
                                   "/HOARD/" + KestrinEngine::kProductName + "/Soundsources";
        for (const SineLibrary& library : libraries)
            sinefixture::writeSineLibrary(folder, library.name,
                                          library.loudHz > 0.0
                                              ? std::vector<sinefixture::SineStack>{{1, 63, library.hz},
                                                                                    {64, 127, library.loudHz}}
                                              : std::vector<sinefixture::SineStack>{{1, 127, library.hz}},
                                          library.rootKey);
    }

private:
    const char* suite;
    std::vector<SineLibrary> libraries;
};

// Leaves the choice of files to the callback, which can rely on the folder being there.
class SoundFontFolderInstaller : public ::testing::Environment
{
public:
    SoundFontFolderInstaller(const char* suite, std::function<void(const std::string&)> write)
        : suite(suite), write(std::move(write))
    {
    }
    void SetUp() override
    {
        if (!suiteRuns(suite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        XjString data;
        KestrinEngine::getProductDataFolder(data);
        const std::string folder = std::string(data.getText()) + "/SoundFonts";
        std::filesystem::create_directories(folder);
        write(folder);
    }

private:
    const char* suite;
    std::function<void(const std::string&)> write;
};
} // namespace

::testing::Environment* installSoundFontsFor(const char* suite, std::function<void(const std::string& folder)> write)
{
    // GoogleTest takes ownership of the environment, so callers must not delete the returned
    // pointer.
    return ::testing::AddGlobalTestEnvironment(new SoundFontFolderInstaller(suite, std::move(write)));
}

::testing::Environment* installSineLibrariesFor(const char* suite, std::vector<SineLibrary> libraries)
{
    return ::testing::AddGlobalTestEnvironment(new SineLibraryInstaller(suite, std::move(libraries)));
}

void makeSampledLayer(KestrinEngine& part, const SineLibrary& library)
{
    // Comes first because the settings below turn this sine patch into a sampled layer.
    makeListeningSine(part);
    part.setParameter(kLayerBase, intToParam(10000)); // layer A plays a soundsource
    part.setParameter(kMultisampleBase + 0, 0.75f);   // its sample layer 1 at unity gain
    part.setParameter(kMultisampleBase + 5, 1.0f);    // and switched on
    part.setParameter(kMultisampleBase + 29, 0.5f);   // "Timbre" centred: no timbre stage
    loadSineLibrarySlot(part, library, 0);
}

void loadSineLibrarySlot(KestrinEngine& part, const SineLibrary& library, int slot)
{
    SoundsourceEntry entry;
    // A library named "Low" is asked for its multisample "LowMS".
    entry.name = (std::string(library.name) + "MS").c_str();
    entry.library = library.name;
    SoundsourceLoadController* loader = part.getSoundsourceLoader();
    if (loader == nullptr)
    {
        // Marks the test as failed but does not stop it; the caller carries on without a loaded
        // slot.
        ADD_FAILURE() << "the part has no soundsource loader";
        return;
    }
    loader->loadSoundsource(0, entry, true, slot, ThinningRule(), nullptr);
}

::testing::AssertionResult waitUntilSampledLayersPlay(Vst3HostPlugin& plugin,
                                                      const std::vector<const SineLibrary*>& channels)
{
    std::vector<size_t> waiting;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i] != nullptr) waiting.push_back(i);
    // 2000 tries with 10 ms pauses make up the 20 s; rendering time comes on top. Only the front
    // channel is probed, so one that never loads holds up those behind it and is the one reported.
    for (int attempt = 0; attempt < 2000 && !waiting.empty(); ++attempt)
    {
        const size_t i = waiting.front();
        const SineLibrary& library = *channels[i];
        // The note is held for 4 of the 12 blocks; the other 8 let it fade, so that it does not
        // sound into the next probe.
        const Vst3HostRenderResult probe = renderNotes(
            plugin, {{0, kListenBlock * 4, library.rootKey, 1.0f, int(i)}}, kListenBlock * 12, kListenBlock);
        // Silence is ruled out before the pitch is judged. The pitch must be within 2 % of the
        // library's sine: for 440 Hz, between 431.2 and 448.8 Hz.
        if (rmsLevel(probe.left, kListenBlock, kListenBlock * 2) > 0.01 &&
            std::fabs(dominantFrequency(probe.left, 0, kListenBlock * 4) / library.hz - 1.0) < 0.02)
            waiting.erase(waiting.begin());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waiting.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "channel " << waiting.front() << " never played its soundsource";
}
