#include "control/MidiLearnManager.h"
#include "foundation/ObjectArchive.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

// The search indexes are built on a thread of their own: an instance is created at once, look-ups
// find the library once the build is done, and instances may go while it runs.
namespace
{
namespace fs = std::filesystem;
constexpr int kVelSens = 2495;

/** Forwards to the library builder; the index build waits until the test opens the gate. */
class GatedBuilder : public ObjectIndexBuilder
{
public:
    explicit GatedBuilder(ObjectIndexBuilder& real) : library(real) {}
    void addLibrariesFromFolder(LibraryList& list, const char* root, const char* extension, bool factoryOnly,
                                const char* tags) override
    {
        library.addLibrariesFromFolder(list, root, extension, factoryOnly, tags);
    }
    ProjectObjectIndex* newProjectIndex(const LibraryList& list) override
    {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [this] { return open; });
        return library.newProjectIndex(list);
    }
    void openGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        opened.notify_all();
    }

private:
    ObjectIndexBuilder& library;
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

/** Opens the gate when it goes, whatever ended the test: an instance that goes waits for its build. */
struct GateOpener
{
    GatedBuilder& gate;
    ~GateOpener() { gate.openGate(); }
};

class MasterLibraryIndexBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshXdgFolders();
        ZuzavUvivurEngine::releaseSearchIndexes();
        // The patches are written by an instance without indexes; the library builder comes after.
        ObjectIndexBuilder::setInstance(nullptr);
        KestrinMasterEngine writer(nullptr);
        writer.initialize(nullptr);
        XjString data;
        writer.getDataFolder(data);
        library = fs::path(data.getText()) / "Settings Library/Patches/Lib";
        // The data folder is fixed when a process first asks for it, so the tests of this program share
        // it: the library starts empty, without what an earlier test saved there or its index file.
        fs::remove_all(library);
        part = static_cast<KestrinEngine*>(writer.getPart(0));
        for (int i = 0; i < kPatchCount; ++i)
            savePatch(i % 4 == 0 ? "Bass" : "Keys", "P" + std::to_string(i), 0.25f);
        part = nullptr;
        writer.cleanup();
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::installLibraryBuilder();
    }
    void TearDown() override
    {
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
    }

    /** Writes library/category/name.prt_nbr through the engine's own patch document. */
    void savePatch(const std::string& category, const std::string& name, float velSens)
    {
        fs::create_directories(library / category);
        part->setParameter(kVelSens, velSens);
        ASSERT_EQ(part->savePatchFile((library / category / (name + ".prt_nbr")).c_str(), "Lib"), 1) << name;
    }

    /** The patches of the library the patch index finds, by name. */
    static int countFound(int count)
    {
        ProjectObjectIndex* index = ZuzavUvivurEngine::getPatchIndex();
        int found = 0;
        XjString folder;
        for (int i = 0; index != nullptr && i < count; ++i)
            found += index->findEntryPath("Lib", ("P" + std::to_string(i)).c_str(), folder) ? 1 : 0;
        return found;
    }

    static std::string readIndexFile(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** How often the index file lists each entry name ("" for an entry without one). */
    static std::map<std::string, int> listedNames(const fs::path& file)
    {
        const std::string text = readIndexFile(file);
        std::map<std::string, int> names;
        for (size_t at = text.find("<ENTRY"); at != std::string::npos; at = text.find("<ENTRY", at + 1))
        {
            const std::string tag = text.substr(at, text.find('>', at) - at);
            const size_t name = tag.find(" NAME=\"");
            const size_t start = name == std::string::npos ? tag.size() : name + 7;
            ++names[tag.substr(start, tag.find('"', start) - start)];
        }
        return names;
    }

    /** The fixture's patches, each listed once. */
    static std::map<std::string, int> eachPatchOnce()
    {
        std::map<std::string, int> names;
        for (int i = 0; i < kPatchCount; ++i)
            names["P" + std::to_string(i)] = 1;
        return names;
    }

    /** Enough patches that a build is still running when an instance goes; few enough for seconds under ThreadSanitizer. */
    static constexpr int kPatchCount = 60;
    fs::path library;
    KestrinEngine* part = nullptr;
};
} // namespace

TEST_F(MasterLibraryIndexBuild, InstanceIsCreatedBeforeItsIndexAndALearnWaitsForIt)
{
    GatedBuilder gated(*ObjectIndexBuilder::getInstance());
    ObjectIndexBuilder::setInstance(&gated);
    KestrinMasterEngine master(nullptr);
    GateOpener opener{gated};
    ASSERT_EQ(master.initialize(nullptr), 1);
    // The build cannot have ended: initialize returned without it.
    EXPECT_EQ(ZuzavUvivurEngine::getPatchIndex(), nullptr);
    EXPECT_EQ(ZuzavUvivurEngine::getMultiIndex(), nullptr);

    // A learned browser entry acts now; its load waits for the index on a pool thread.
    XjString learns("<MIDIlearn Ch0=\"0\" Kind0=\"176\" ID0=\"20\" Patch0=\"CapLrn\" PN0=\"1\" "
                    "CapLrnCC0x0=\"0\" CapLrnNam0x0=\"P7\" CapLrnLib0x0=\"Lib\" >\n</MIDIlearn>\n");
    ObjectArchive archive(&learns);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document) && document.nextChild(root));
    master.getMidiLearnManager()->readLearns(root);
    auto& target = *static_cast<KestrinEngine*>(master.getPart(1));
    target.setParameter(kVelSens, 0.75f);
    XjString startup;
    master.takeMessage(1, startup);
    EXPECT_TRUE(master.getMidiLearnManager()->applyControllerInput(0, 20, 5, kLearnController, false));

    gated.openGate();
    EXPECT_TRUE(master.waitForSearchIndexes());
    EXPECT_EQ(countFound(kPatchCount), kPatchCount);
    master.waitForBackgroundJobs();
    master.waitForEntryLoads();
    EXPECT_FLOAT_EQ(target.getParameter(kVelSens), 0.25f) << "the learned patch was loaded";
    XjString message;
    EXPECT_FALSE(master.takeMessage(1, message)) << message.getText();
    master.cleanup();
}

TEST_F(MasterLibraryIndexBuild, APatchAddedAfterTheIndexWasWrittenIsFoundAtTheNextStart)
{
    const fs::path indexFile = library / "prt_nbr.index";
    {
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        ASSERT_TRUE(master.waitForSearchIndexes());
        ASSERT_TRUE(fs::exists(indexFile));
        XjString folder;
        EXPECT_FALSE(ZuzavUvivurEngine::getPatchIndex()->findEntryPath("Lib", "Added", folder));
        part = static_cast<KestrinEngine*>(master.getPart(0));
        savePatch("Pads/Warm", "Added", 0.5f);
        part = nullptr;
        master.cleanup();
    }
    ZuzavUvivurEngine::releaseSearchIndexes();

    KestrinMasterEngine next(nullptr);
    next.initialize(nullptr);
    ASSERT_TRUE(next.waitForSearchIndexes());
    XjString folder;
    ASSERT_TRUE(ZuzavUvivurEngine::getPatchIndex()->findEntryPath("Lib", "Added", folder));
    EXPECT_EQ(fs::path(folder.getText()), library / "Pads/Warm");
    EXPECT_EQ(countFound(kPatchCount), kPatchCount);
    // The index file now lists it, with its categories, in the stored (relative) form.
    const std::string text = readIndexFile(indexFile);
    EXPECT_NE(text.find("NAME=\"Added\" PATH=\"Pads/Warm\""), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("NAME=\"SubCategory\" VALUE=\"Warm\""), std::string::npos);
    next.cleanup();
}

TEST_F(MasterLibraryIndexBuild, InstancesGoingWhileTheBuildRunsAreSafe)
{
    // One of two instances goes mid-build: the other still receives the indexes.
    {
        auto first = std::make_unique<KestrinMasterEngine>(nullptr);
        first->initialize(nullptr);
        KestrinMasterEngine second(nullptr);
        second.initialize(nullptr);
        first->cleanup();
        first.reset();
        ASSERT_TRUE(second.waitForSearchIndexes());
        EXPECT_EQ(countFound(kPatchCount), kPatchCount);
        second.cleanup();
    }
    // The only instance goes mid-build: the build stops, and a complete index results later.
    ZuzavUvivurEngine::releaseSearchIndexes();
    fs::remove(library / "prt_nbr.index");
    for (int round = 0; round < 3; ++round)
    {
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        master.cleanup();
    }
    // A stopped build writes no index file; one that finished wrote all of it, each patch once.
    if (fs::exists(library / "prt_nbr.index"))
    {
        EXPECT_EQ(listedNames(library / "prt_nbr.index"), eachPatchOnce());
    }
    KestrinMasterEngine last(nullptr);
    last.initialize(nullptr);
    ASSERT_TRUE(last.waitForSearchIndexes());
    EXPECT_EQ(countFound(kPatchCount), kPatchCount);
    // Whatever the stopped builds left, the finished one lists every patch once.
    EXPECT_EQ(listedNames(library / "prt_nbr.index"), eachPatchOnce());
    last.cleanup();
}
