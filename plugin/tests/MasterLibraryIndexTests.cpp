/*
 * Checks the library indexes against documents the engine itself saves, and the rule for
 * installing their builder. The main test saves a patch and a multi into library folders, rebuilds
 * the indexes and looks the entries up through the static accessors that all master instances
 * share. It then reads the index file written beside the patches and loads the patch through a
 * learned controller. Indexes and builder outlive a single engine, so the tests reset them as they
 * begin or end.
 */
#include "control/MidiLearnManager.h"
#include "foundation/ObjectArchive.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A file that cannot be opened gives an empty string, so the searches in its text then fail
// instead of the read.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// The real library indexes: patches and multis saved by the engine are found by
// library and name, by every instance, and the patch index reads each patch's kind.
TEST(MasterLibraryIndexes, EngineDocumentsAreFoundInTheirLibraries)
{
    useFreshXdgFolders();
    ZuzavUvivurEngine::releaseSearchIndexes();
    // Installing keeps a builder that is already set, so the pointer is cleared first to be sure
    // of getting the library builder.
    ObjectIndexBuilder::setInstance(nullptr);
    ObjectIndexBuilder::installLibraryBuilder();

    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    XjString data;
    master.getDataFolder(data);
    // The folder below the library, Bass, becomes the patch's category; the multi is saved
    // directly in its library folder.
    const std::string patches = std::string(data.getText()) + "/Settings Library/Patches/Lib/Bass";
    const std::string multis = std::string(data.getText()) + "/Settings Library/Multis/Lib";
    std::filesystem::create_directories(patches);
    std::filesystem::create_directories(multis);
    constexpr int kVelSens = 2495;
    auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
    part.setParameter(kVelSens, 0.25f);
    ASSERT_EQ(part.savePatchFile((patches + "/Warm.prt_nbr").c_str(), "Lib"), 1);
    ASSERT_EQ(master.saveMultiToFile((multis + "/Big.mlt_nbr").c_str(), nullptr, false), 1);

    // Both files were saved after initialize, so indexes built earlier could lack them. Releasing
    // and building again makes the look-ups below see them.
    ZuzavUvivurEngine::releaseSearchIndexes();
    master.buildSearchIndexes();
    KestrinMasterEngine second(nullptr);
    second.initialize(nullptr);
    ASSERT_TRUE(second.waitForSearchIndexes());
    ProjectObjectIndex* patchIndex = ZuzavUvivurEngine::getPatchIndex();
    ProjectObjectIndex* multiIndex = ZuzavUvivurEngine::getMultiIndex();
    ASSERT_NE(patchIndex, nullptr);
    ASSERT_NE(multiIndex, nullptr);

    XjString folder;
    ASSERT_TRUE(patchIndex->findEntryPath("Lib", "Warm", folder));
    EXPECT_EQ(std::filesystem::path(folder.getText()), std::filesystem::path(patches));
    // Patches and multis are indexed apart: the multi's name is unknown to the patch index
    // although both libraries are called Lib.
    EXPECT_FALSE(patchIndex->findEntryPath("Lib", "Big", folder));
    ASSERT_TRUE(multiIndex->findEntryPath("Lib", "Big", folder));
    EXPECT_EQ(std::filesystem::path(folder.getText()), std::filesystem::path(multis));
    EXPECT_TRUE(multiIndex->findLibrary("Lib", folder));
    EXPECT_FALSE(multiIndex->findLibrary("Elsewhere", folder));
    EXPECT_STREQ(patchIndex->getInconsistentLibrary(), "");

    // The index file lies at the top of the library, not in the category folder, and is named
    // after the extension it covers.
    const std::string indexText =
        readText(std::string(data.getText()) + "/Settings Library/Patches/Lib/prt_nbr.index");
    EXPECT_NE(indexText.find("NAME=\"Osc Type\""), std::string::npos);
    EXPECT_NE(indexText.find("VALUE=\"Bass\""), std::string::npos) << "the folder gives the category";

    // A learned browser entry loads the indexed patch into part 2.
    XjString learns("<MIDIlearn Ch0=\"0\" Kind0=\"176\" ID0=\"20\" Patch0=\"CapLrn\" PN0=\"1\" "
                    "CapLrnCC0x0=\"0\" CapLrnNam0x0=\"Warm\" CapLrnLib0x0=\"Lib\" >\n</MIDIlearn>\n");
    ObjectArchive archive(&learns);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document) && document.nextChild(root));
    master.getMidiLearnManager()->readLearns(root);
    auto& target = *static_cast<KestrinEngine*>(master.getPart(1));
    // Starting from 0.75 makes the load visible, as the patch was saved with 0.25.
    target.setParameter(kVelSens, 0.75f);
    XjString startup;
    master.takeMessage(1, startup);
    EXPECT_TRUE(master.getMidiLearnManager()->applyControllerInput(0, 20, 5, kLearnController, false));
    // The load runs in the background, so both waits must end before the parameter and the message
    // are read.
    master.waitForBackgroundJobs();
    master.waitForEntryLoads();
    EXPECT_FLOAT_EQ(target.getParameter(kVelSens), 0.25f);
    XjString message;
    EXPECT_FALSE(master.takeMessage(1, message)) << message.getText();

    master.cleanup();
    second.cleanup();
    ObjectIndexBuilder::setInstance(nullptr);
    ZuzavUvivurEngine::releaseSearchIndexes();
}

TEST(MasterLibraryIndexes, InstallingKeepsABuilderAlreadyInstalled)
{
    // This builder adds no libraries and makes no index; the test needs only its address, to see
    // that installing leaves it in place.
    class NoBuilder : public ObjectIndexBuilder
    {
        void addLibrariesFromFolder(LibraryList&, const char*, const char*, bool, const char*) override {}
        ProjectObjectIndex* newProjectIndex(const LibraryList&) override { return nullptr; }
    } fake;
    ObjectIndexBuilder::setInstance(&fake);
    ObjectIndexBuilder::installLibraryBuilder();
    EXPECT_EQ(ObjectIndexBuilder::getInstance(), &fake);
    // The fake is a local object, so the shared pointer must not keep its address after the test.
    ObjectIndexBuilder::setInstance(nullptr);
}
