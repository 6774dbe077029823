/*
 * Gives the host tests one loaded plug-in bundle and small text, folder and shell helpers. The
 * global environment calls sharedModule() before the first test, which points the data and cache
 * variables at new folders and then loads the bundle. PluginTest builds an instance from that
 * module's factory for each test and drops it afterwards.
 */
#include "tools/vst3-host/tests/HostTestSupport.h"

#include "base/source/fstring.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace Steinberg;

std::string toUtf8(const Vst::TChar* text)
{
    char buffer[1024] = {};
    ConstString::wideStringToMultiByte(buffer, text, sizeof(buffer) - 1, kCP_Utf8);
    return buffer;
}

std::string makeTempFolder(const char* prefix)
{
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string of
    // its own.
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : std::string("/tmp");
}

bool suiteRuns(const char* suite)
{
    // googletest marks suites as running when it applies the filter, before environments are set
    // up; asked earlier, this answers false.
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        if (std::string(unit.GetTestSuite(i)->name()) == suite && unit.GetTestSuite(i)->should_run()) return true;
    return false;
}

Vst3HostModule& sharedModule()
{
    static Vst3HostModule* module = []
    {
        // The plug-in writes its log and preferences below these folders.
        static const std::string data = makeTempFolder("nimbra-vst3-data");
        static const std::string cache = makeTempFolder("nimbra-vst3-cache");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        // Registered after both strings are built, so at exit it runs before they are destroyed.
        std::atexit([]
        {
            std::error_code ignored;
            std::filesystem::remove_all(data, ignored);
            std::filesystem::remove_all(cache, ignored);
        });
        auto* loaded = new Vst3HostModule();
        std::string error;
        // A failed load is reported once and not retried; the module is still returned, and
        // PluginTest::SetUp stops on isLoaded().
        if (!loaded->load(NIMBRA_VST3_BUNDLE_PATH, error)) ADD_FAILURE() << error;
        return loaded;
    }();
    return *module;
}

namespace
{
/**
    Points the program at its own data folders before any test runs: tests that make an engine
    in-process before they load the bundle would otherwise read the user's data folder.
*/
struct OwnDataFolders : ::testing::Environment
{
    void SetUp() override { sharedModule(); }
};
[[maybe_unused]] ::testing::Environment* const ownDataFolders =
    ::testing::AddGlobalTestEnvironment(new OwnDataFolders());
} // namespace

void PluginTest::SetUp()
{
    ASSERT_TRUE(sharedModule().isLoaded());
    context = std::make_unique<Vst3HostContext>();
    plugin = std::make_unique<Vst3HostPlugin>(*context);
    std::string error;
    ASSERT_TRUE(plugin->create(sharedModule().getFactory(), error)) << error;
    ASSERT_NE(plugin->getController(), nullptr);
}

void PluginTest::TearDown()
{
    // The instance goes before the context it was given by reference.
    plugin.reset();
}

std::string PluginTest::titleOf(int i)
{
    Vst::ParameterInfo info{};
    controller()->getParameterInfo(i, info);
    return toUtf8(info.title);
}

std::string runAndRead(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    // A line longer than 255 characters arrives in several pieces, which the appending joins
    // again.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}
