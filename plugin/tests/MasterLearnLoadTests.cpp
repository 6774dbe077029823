/*
 * Loads patches and a multi through learned MIDI controllers and checks which settings arrive.
 * FolderBuilder is installed as the index builder, so the indexes the master builds are
 * FolderIndex objects that look straight at files in one folder. The test writes its patches and
 * multi there, reads a learn table from XML text, and feeds controller values to that table. Each
 * value leads to an entry name, an index look-up and a background load, which has to be waited for
 * before a parameter is read.
 */
#include "control/MidiLearnManager.h"
#include "foundation/ObjectArchive.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
/** One library "Lib" in one folder: an entry is found when its file is there. */
class FolderIndex : public ProjectObjectIndex
{
public:
    FolderIndex(std::string f, const char* extension) : folder(std::move(f)), suffix(extension) {}
    bool findEntryPath(const char* library, const char* name, XjString& path) override
    {
        // The name is joined as it stands, so "../Cold" asks for a file beside the folder, where
        // the test writes none, and the look-up fails. On success the path is the folder alone,
        // without the file name.
        if (std::string(library) != "Lib" || !std::filesystem::exists(folder + "/" + name + "." + suffix)) return false;
        path = folder.c_str();
        return true;
    }
    bool findLibrary(const char* library, XjString& path) override
    {
        // The path is set before the library name is compared, so it changes even when the result
        // is false.
        path = folder.c_str();
        return std::string(library) == "Lib";
    }
    std::string folder, suffix;
};

class FolderBuilder : public ObjectIndexBuilder
{
public:
    explicit FolderBuilder(std::string f) : folder(std::move(f)) {}
    void addLibrariesFromFolder(LibraryList& list, const char*, const char* extension, bool, const char*) override
    {
        // The extension travels as the record's name: newProjectIndex takes it back from the first
        // record, which is how the patch index and the multi index come to look for different
        // files.
        kinds.push_back(extension);
        LibraryRecord r;
        r.name = extension;
        list.push_back(r);
    }
    ProjectObjectIndex* newProjectIndex(const LibraryList& list) override
    {
        return new FolderIndex(folder, list.empty() ? "" : list[0].name.getText());
    }
    std::string folder;
    std::vector<std::string> kinds;
};

constexpr int kVelSens = 2495;
} // namespace

TEST(MasterLearnLoads, CapturedEntriesLoadTheirPatchIntoThePart)
{
    // This has to come first, since the folder below is built from XDG_DATA_HOME and a std::string
    // cannot be made from a null getenv result.
    useFreshXdgFolders();
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/learned";
    std::filesystem::create_directories(folder);
    FolderBuilder builder(folder);
    ZuzavUvivurEngine::releaseSearchIndexes();
    ObjectIndexBuilder::setInstance(&builder);

    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    master.buildSearchIndexes();
    // Two patches that differ in one setting, written by part 1.
    auto& writer = *static_cast<KestrinEngine*>(master.getPart(0));
    // The two values tell the patches apart later: 0.25 in part 2 means Warm was loaded, 0.75
    // means Cold.
    for (const auto& [name, value] : {std::pair{"Warm", 0.25f}, std::pair{"Cold", 0.75f}})
    {
        writer.setParameter(kVelSens, value);
        ASSERT_EQ(writer.savePatchFile((folder + "/" + name + ".prt_nbr").c_str(), "Lib"), 1);
    }

    // The multi is saved with 0.3 and the level is then moved to 0.9, so a final 0.3 can only come
    // from loading the multi.
    master.setParameter(ZuzavUvivurEngine::kLevelId + 3, 0.3f);
    ASSERT_EQ(master.saveMultiToFile((folder + "/Big.mlt_nbr").c_str(), nullptr, false), 1);
    master.setParameter(ZuzavUvivurEngine::kLevelId + 3, 0.9f);

    // Controller 20 on channel 1 loads into part 2: Warm from 0, Cold from 10, a missing patch from 20.
    const std::string learns = "<MIDIlearn Ch0=\"0\" Kind0=\"176\" ID0=\"20\" Patch0=\"CapLrn\" PN0=\"1\" "
                               "CapLrnCC0x0=\"0\" CapLrnNam0x0=\"Warm\" CapLrnLib0x0=\"Lib\" "
                               "CapLrnCC0x1=\"10\" CapLrnNam0x1=\"Cold\" CapLrnLib0x1=\"Lib\" "
                               "CapLrnCC0x2=\"20\" CapLrnNam0x2=\"../Cold\" CapLrnLib0x2=\"Lib\" "
                               "Ch1=\"0\" Kind1=\"176\" ID1=\"21\" Multi1=\"Big\" Lib1=\"Lib\" >\n</MIDIlearn>\n";
    XjString memory(learns.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document) && document.nextChild(root));
    MidiLearnManager& table = *master.getMidiLearnManager();
    table.readLearns(root);

    KestrinEngine& part = *static_cast<KestrinEngine*>(master.getPart(1));
    XjString startup;
    master.takeMessage(1, startup); // a fresh data folder has no default multi
    // Value 15 lies between the bounds 10 and 20 and picks Cold, 5 picks Warm. Value 30 picks the
    // missing entry, so the part keeps the 0.25 of the case before it; the order of the cases
    // matters.
    struct Case
    {
        int value;
        float velSens;
        const char* message;
    } cases[] = {{15, 0.75f, ""}, {5, 0.25f, ""}, {30, 0.25f, "Cannot find Patch or Multi named ../Cold"}};
    for (const Case& c : cases)
    {
        // The learn acts on the audio thread; the load runs in the background.
        EXPECT_TRUE(table.applyControllerInput(0, 20, c.value, kLearnController, false)) << c.value;
        master.waitForBackgroundJobs();
        master.waitForEntryLoads();
        EXPECT_FLOAT_EQ(part.getParameter(kVelSens), c.velSens) << c.value;
        XjString text;
        EXPECT_STREQ(master.takeMessage(1, text) ? text.getText() : "", c.message) << c.value;
    }
    // Controller 21 at full value loads the multi.
    EXPECT_TRUE(table.applyControllerInput(0, 21, 127, kLearnController, false));
    master.waitForBackgroundJobs();
    master.waitForEntryLoads();
    EXPECT_FLOAT_EQ(master.getParameter(ZuzavUvivurEngine::kLevelId + 3), 0.3f);
    master.cleanup();
    // The builder is a local of this test, so the shared pointer to it must be cleared before it
    // goes out of scope.
    ObjectIndexBuilder::setInstance(nullptr);
    ZuzavUvivurEngine::releaseSearchIndexes();
}
