// Points the well-known folders at a fresh temporary folder for the whole test program,
// so that nothing here reads or writes the user's own (the diagnostics log looks there).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

class WellKnownFolders : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/nimbra-voice-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/data");
        std::filesystem::create_directories(root + "/cache");
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

private:
    std::string root;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WellKnownFolders);

} // namespace
