// The product master: its texts and folders, the remote-control switch and
// the installation of add-on effect files.

#include "foundation/WellKnownFolders.h"
#include "plugin/KestrinMasterEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

/** Counts the starts and stops of the remote-control service. */
class CountingMaster : public KestrinMasterEngine
{
public:
    CountingMaster() : KestrinMasterEngine(nullptr) {}
    int starts = 0;
    int stops = 0;

protected:
    bool startRemoteControl() override
    {
        ++starts;
        return true;
    }
    void stopRemoteControl() override { ++stops; }
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(MultiProductMaster, ProductTextsAndFolders)
{
    KestrinMasterEngine master(nullptr);
    XjString name, version, extension, folder, multiWord, library;
    int kind = 0;
    EXPECT_EQ(master.getProductInfo(&name, &version, &extension, &folder, &kind, &multiWord, &library), 1);
    EXPECT_STREQ(name.getText(), "Nimbra");
    EXPECT_STREQ(version.getText(), "2.8.7c");
    EXPECT_STREQ(extension.getText(), "nbr");
    EXPECT_STREQ(multiWord.getText(), " multi");
    EXPECT_STREQ(library.getText(), "Nimbra");
    EXPECT_EQ(kind, 1);

    XjString shared;
    getSharedDataPath(shared, "Halcyra", false);
    EXPECT_EQ(fs::path(folder.getText()), fs::path(shared.getText()) / "HOARD" / "Nimbra");
    XjString path;
    master.getDefaultMultiPath(path, 0);
    EXPECT_EQ(fs::path(path.getText()), fs::path(folder.getText()) / "Defaults" / "default multi.mlt_nbr");
    EXPECT_EQ(master.toFlatId(7, 0), 21214);
    EXPECT_EQ(master.toFlatId(7, 2935), 24149);
}

TEST(MultiProductMaster, RemoteControlFollowsThePersistedSetting)
{
    CountingMaster master;
    // Changes that are not persisted do not switch the service.
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 1.0f, 0, 0);
    EXPECT_EQ(master.starts, 0);
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.005f, 0, 1);
    EXPECT_EQ(master.starts, 0);
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.5f, 0, 1);
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 1.0f, 0, 1);
    EXPECT_EQ(master.starts, 1);
    EXPECT_TRUE(master.isRemoteControlRunning());
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 1);
    EXPECT_EQ(master.stops, 1);
    EXPECT_FALSE(master.isRemoteControlRunning());
    master.setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 0);
    EXPECT_EQ(master.stops, 1);
}

TEST(MultiProductMaster, InstallFileIfNewer)
{
    const fs::path folder = fs::temp_directory_path() / "nimbra-install-test";
    fs::remove_all(folder);
    const fs::path source = folder / "source" / "Chorus.db";
    const fs::path destination =
        folder / "Settings Library" / "Presets" / "Factory" / "Effects" / "Chorus.db";
    fs::create_directories(source.parent_path());
    std::ofstream(source) << "new content";

    // Missing: copied, folders created.
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");

    // Newer destination: left alone.
    std::ofstream(destination) << "user's newer copy";
    fs::last_write_time(destination, fs::last_write_time(source) + std::chrono::hours(1));
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "user's newer copy");

    // Older destination: replaced.
    fs::last_write_time(destination, fs::last_write_time(source) - std::chrono::hours(1));
    EXPECT_TRUE(KestrinMasterEngine::installFileIfNewer(source.c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");

    // A missing source changes nothing.
    EXPECT_FALSE(KestrinMasterEngine::installFileIfNewer((folder / "none.db").c_str(), destination.c_str()));
    EXPECT_EQ(readFile(destination), "new content");
    fs::remove_all(folder);
}

namespace
{
/** The text with the content of every part element left out (the master's own share of the multi). */
std::string withoutPartContents(std::string text)
{
    for (size_t at = text.find("<SynthSubEngine"); at != std::string::npos;
         at = text.find("<SynthSubEngine", at + 1))
    {
        const size_t end = text.find("</SynthSubEngine>", at);
        if (end == std::string::npos) break;
        text.erase(at + 15, end - at - 15);
    }
    return text;
}

/** What a fresh master saves after reading saved. */
std::string savedAfterRestoring(const XjString& saved)
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    EXPECT_EQ(master.setChunk(saved.getText(), static_cast<int>(saved.getLength())), 1);
    XjString again;
    master.getChunk(again);
    return again.getText();
}
} // namespace

TEST(MultiProductMaster, RestoredMultiSavesTheSameMasterBytes)
{
    KestrinMasterEngine first(nullptr);
    first.initialize(nullptr);
    first.setParameter(115, 0.3f);
    first.setParameter(ZuzavUvivurEngine::kChannelId + 3, 0.02f * 9);
    XjString saved;
    first.getChunk(saved);
    const std::string again = savedAfterRestoring(saved);
    EXPECT_EQ(withoutPartContents(again), withoutPartContents(saved.getText()));
    // Every part writes its patch into its element.
    EXPECT_GT(again.size(), withoutPartContents(again).size() + 8 * 1000);
}

TEST(MultiProductMaster, RestoredMultiSavesTheSameBytes)
{
    KestrinMasterEngine first(nullptr);
    first.initialize(nullptr);
    XjString saved;
    first.getChunk(saved);
    EXPECT_EQ(savedAfterRestoring(saved), saved.getText());
}
