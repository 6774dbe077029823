// The multi browser over a fixture index: loads of the chosen multi on a pool job (collapsing, refused
// jobs), the load caution of the compact layout, saving as the default multi, curated tags refused for
// a multi inside a packed archive, and the quick-share
// archive the standalone program asks for, which never touches a file outside its own folders.

#include "gui/panes/part/tests/BrowserPaneFixture.h"

#include "foundation/ThreadPool.h"
#include "foundation/XjFileOps.h"
#include "foundation/tests/PackedArchiveBuilder.h"
#include "foundation/WellKnownFolders.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/tests/LoadGate.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/NotesVsTagsPane.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOListControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace browsertest;

namespace
{
// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, just as
// an empty file does, so callers compare with text they expect to find.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/** Every regular file below folder with its bytes. */
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Keys are the full path strings as the iterator spells them, so a test that erases one must
    // build it from the same folder. Directories are not entered in the map, so comparing two
    // snapshots does not notice an added empty folder. The iterator does not descend into linked
    // directories, and it throws when the folder is missing.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[item.path().string()] = readBytes(item.path());
    return files;
}

/** The master engine as the multi browser sees it: loads are recorded and may be held at a gate. */
class FakeMultiServices : public MultiBrowserServices, public LoadGate
{
public:
    // Hands out the shared index, which may be null: one test resets it to see how the pane
    // behaves without any entries.
    std::shared_ptr<SimpleProjectObjectIndex> getMultiIndex() override { return index; }
    // Counts the calls, so a test can tell how many choices were made even when fewer loads
    // follow.
    void stopPartLoads() override { ++stops; }
    bool loadMulti(const char* path, const char* library) override
    {
        // The gate records the path and library and can hold the calling job here until release.
        // The method then reports success, so a failed load is not played through by these tests.
        pass(path, library);
        return true;
    }
    void auditionParts(int mode) override { auditions.push_back(mode); }
    void postNotice(const char* text) override { notices.emplace_back(text); }
    bool saveMulti(const char* path, const char* library, const char* attributes, bool storeSize,
                   SimpleEntryDescriptor* saved) override
    {
        // A null path selects the instance's own file. The extension is added when it is not there
        // yet: "mine/My Default" becomes "mine/My Default.mlt_nbr", while the default multi's path
        // already ends in it and stays as it is.
        std::string file = path != nullptr ? path : ownFile;
        if (fs::path(file).extension() != ".mlt_nbr") file += ".mlt_nbr";
        saves.push_back(file + "|" + (library != nullptr ? library : "-") + "|" + (attributes != nullptr ? attributes : "-")
                        + (storeSize ? "|size" : "|-"));
        // A real file is written, with its folders made on demand, so tests can check on disk what
        // the pane later removes or leaves.
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << "<ZuzavUvivur/>";
        // The caller may pass null when it does not want the descriptor. Otherwise the name loses
        // its extension and the folder ends in a slash, the form the folders in these tests have
        // as well.
        if (saved != nullptr)
        {
            saved->name = fs::path(file).stem().c_str();
            saved->library = library != nullptr ? library : "";
            saved->folderPath = (fs::path(file).parent_path().string() + "/").c_str();
        }
        return true;
    }
    void getCurrentMulti(SimpleEntryDescriptor& out) override
    {
        // Cleared first, so a descriptor that is used again carries nothing over. The folder alone
        // is filled in; it is what decides between a packed and a plain multi in the curated tags
        // test.
        out.clear();
        out.folderPath = currentFolder.c_str();
    }
    std::string getProductDataFolder() override { return dataFolder; }
    std::string getDefaultMultiPath() override { return dataFolder + "/Defaults/default.mlt_nbr"; }
    bool startJob(std::function<void()> work) override
    {
        // A refusal drops the work without running it, as a pool that takes no job would.
        // Otherwise the base class starts the job, so loads in these tests run the way its
        // startJob runs them.
        if (refuse) return false;
        return MultiBrowserServices::startJob(std::move(work));
    }
    /** The owner's builder: packs a copy of the saved multi into the staging folder's archive. */
    int buildShareArchive(const char* project, const char* stagingFolder, int publication, bool silent,
                          bool quickShare) override
    {
        // One string per build: project, publication number, then the two flags. The standalone
        // hand-off is expected to contain "|0|silent|quick".
        builds.push_back(std::string(project) + "|" + std::to_string(publication) + (silent ? "|silent" : "|-")
                         + (quickShare ? "|quick" : "|-"));
        stagingFolders.emplace_back(stagingFolder);
        // The archive is written beside the staging folder, under that folder's name plus
        // ".nimbra", and not inside it. Its text names the project, so a test can recognise it
        // after it has reached its final place.
        std::ofstream(std::string(stagingFolder) + ".nimbra", std::ios::binary) << "archive of " << project;
        return 1;
    }

    std::shared_ptr<SimpleProjectObjectIndex> index;
    std::string dataFolder;
    std::string ownFile;
    /** The folder of the instance's multi. */
    std::string currentFolder;
    // Makes startJob refuse, to play a pool that takes no work.
    bool refuse = false;
    int stops = 0;
    std::vector<std::string> notices, saves, builds, stagingFolders;
    std::vector<int> auditions;
};

// Builds a browser pane over the fixture's index and the fake services, with its first list
// already filled. Each test gets a new pane and new records.
class MultiBrowser : public BrowserPaneFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the index, the folders and the pane below build on
        // it. The services are filled before the pane is constructed with them, so whatever it
        // asks for is there.
        BrowserPaneFixture::SetUp();
        services.index = std::shared_ptr<SimpleProjectObjectIndex>(makeIndex());
        services.dataFolder = (root / "data" / "Halcyra" / "Nimbra").string();
        services.ownFile = (root / "current.mlt_nbr").string();
        browser = std::make_unique<KestrinMultiBrowserPane>(&top, services, "");
        // Each query is waited for before the next step: the first has to finish before column 0
        // is set to All, and the second before a test reads rows by number. Both waits are
        // bounded, so a stuck query fails the set-up instead of hanging it.
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        browser->selectColumnValue(0, "All");
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        XjString local;
        // The hand-off tests put their takes below this folder; a path outside it is refused.
        getLocalAppDataPath(local, nullptr);
        localFolder = local.getText();
    }
    void TearDown() override
    {
        // An assertion that ends a test between hold and release would leave a load job standing
        // at the gate. It is let go before the pane is destroyed, and the pane goes before the
        // base takes down what it was built on.
        services.release();
        browser.reset();
        BrowserPaneFixture::TearDown();
    }
    std::string rowName(int n)
    {
        XjString name;
        browser->getEntryName(n, name);
        // An entry without text gives a null pointer, which must not reach the string constructor.
        return name.getText() != nullptr ? name.getText() : "";
    }
    void waitWhilePending()
    {
        // Polls up to 500 times with 10 ms between, about five seconds. The check after the loop
        // turns a load that stays pending into a failure rather than an endless wait.
        for (int i = 0; i < 500 && browser->isLoadPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(browser->isLoadPending());
    }
    /** Selects row n as a click on the list does, then loads it the way the list's click does. */
    void chooseRow(int n)
    {
        browser->getList()->setCurrentIndex(n, 1);
        browser->loadSelected(nullptr, 0);
    }

    // Declared before the pane, which works on these services. Members are destroyed in reverse
    // order, so the pane goes first.
    FakeMultiServices services;
    std::unique_ptr<KestrinMultiBrowserPane> browser;
    std::string localFolder;
};
} // namespace

TEST_F(MultiBrowser, TheChosenMultiLoadsOnAPoolJobAndChoicesWhileItRunsGiveOneMoreLoadOfTheLast)
{
    // Rows 0, 1 and 2 are used below, so fewer than three lines would make the rest meaningless.
    ASSERT_GE(browser->getList()->getList()->getLineCount(), 3);
    // With the gate closed the load of row 0 is surely still running when rows 1 and 2 are chosen.
    // Row 2 replaces row 1 as the waiting choice, so after the release the loads are row 0 and row
    // 2.
    services.hold();
    browser->loadEntryAt(0);
    ASSERT_TRUE(services.waitForLoads(1));
    EXPECT_TRUE(browser->isLoadPending());
    browser->loadEntryAt(1);
    browser->loadEntryAt(2);
    services.release();
    waitWhilePending();
    // The cleared flag says that no load is pending, not that the job has ended. Waiting for the
    // pool makes sure that what the job does last, such as the audition, is recorded before the
    // lists are read.
    ThreadPool::waitUntilAllThreadsIdle(0x4d4c4f4144ull);
    EXPECT_EQ(services.loadedNames(), (std::vector<std::string>{rowName(0), rowName(2)}));
    EXPECT_EQ(services.stops, 3) << "every choice stops the parts' background loads first";

    // The file is the entry's folder, its name and the kind's extension; the library goes along.
    SimpleEntryDescriptor entry;
    // The entry comes with the extension of its kind, and both are needed to rebuild the path that
    // the last load should have received.
    XjString extension;
    ASSERT_TRUE(browser->getSelectedEntry(entry, &extension));
    XjString path;
    entry.getFilePath(extension.getText(), path);
    EXPECT_EQ(services.loads.back(), path.getText());
    EXPECT_EQ(services.libraries.back(), entry.library.getText());
    // Auto play (on by default) auditions every part once, after the last load only.
    EXPECT_EQ(services.auditions, std::vector<int>{0});
}

TEST_F(MultiBrowser, ARefusedLoadJobClearsThePendingFlagSoTheNextChoiceLoads)
{
    // Off, so the empty audition list at the end shows that a load alone plays nothing.
    browser->getSettingsPane()->getAutoPlaySwitch()->setValue(0.0f);
    // The job is refused after the choice was made. If the pending flag stayed set, the next
    // choice would count as one made during a running load and would wait for an end that does not
    // come.
    services.refuse = true;
    browser->loadEntryAt(0);
    EXPECT_FALSE(browser->isLoadPending());
    EXPECT_TRUE(services.loads.empty());

    services.refuse = false;
    browser->loadEntryAt(1);
    ASSERT_TRUE(services.waitForLoads(1));
    waitWhilePending();
    EXPECT_EQ(services.loadedNames(), (std::vector<std::string>{rowName(1)}));
    EXPECT_TRUE(services.auditions.empty()) << "auto play is off";
}

TEST_F(MultiBrowser, TheCompactLayoutAsksOncePerShowingBeforeALoad)
{
    // The question belongs to the compact layout and to one showing of the pane, so both are set
    // before the first choice.
    browser->setCompactLayout(true, nullptr);
    browser->paneShown(true);
    ScriptedDialogs dialogs;
    // Stays false for the whole test: a choice that asks loads nothing, and one that loads was not
    // asked about.
    dialogs.answer = false;
    chooseRow(0);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], std::string("Caution: ") + KestrinMultiBrowserPane::kLoadQuestion);
    EXPECT_TRUE(services.loads.empty()) << "Cancel loads nothing";

    // The first choice used up the question although it was answered with Cancel. Row 1 therefore
    // loads at once.
    chooseRow(1);
    EXPECT_EQ(dialogs.asked.size(), 1u) << "asked once per showing";
    ASSERT_TRUE(services.waitForLoads(1));
    waitWhilePending();

    // Hiding and showing starts a new showing. The question returns, the answer is still no, and
    // the number of loads stays at one.
    browser->paneShown(false);
    browser->paneShown(true);
    chooseRow(2);
    EXPECT_EQ(dialogs.asked.size(), 2u) << "showing the pane again asks again";
    EXPECT_EQ(services.loads.size(), 1u);

    // Outside the compact layout nothing is asked.
    browser->setCompactLayout(false, nullptr);
    // A new showing would bring the question back in the compact layout. Here the count of
    // questions stays at two and row 2 loads as the second load.
    browser->paneShown(true);
    chooseRow(2);
    EXPECT_EQ(dialogs.asked.size(), 2u);
    ASSERT_TRUE(services.waitForLoads(2));
    waitWhilePending();
}

TEST_F(MultiBrowser, ANameBeginningWithDefaultAsksToSaveAsTheDefaultMulti)
{
    ScriptedDialogs dialogs;
    SimpleEntryDescriptor descriptor;
    descriptor.attributes.add("Type", "Pad", false);
    const std::string folder = (root / "mine").string();
    // The match ignores case and looks at the beginning of the name: "DEFAULT" and "defaults and
    // more" ask, "My Default" does not. A yes saves to the default multi's path and not to the
    // folder that was passed in; a no saves nothing and returns false.
    const struct
    {
        const char* name;
        bool asks;
        bool answer;
        std::string savedTo; // empty: nothing saved
    } cases[] = {
        {"Default Pads", true, false, ""},
        {"DEFAULT", true, true, services.getDefaultMultiPath()},
        {"defaults and more", true, true, services.getDefaultMultiPath()},
        {"My Default", false, true, folder + "/My Default.mlt_nbr"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        services.saves.clear();
        dialogs.answer = c.answer;
        const bool written = browser->saveTaggedObject(descriptor, (folder + "/" + c.name).c_str());
        EXPECT_EQ(dialogs.asked.size(), c.asks ? 1u : 0u);
        if (c.asks)
        {
            EXPECT_EQ(dialogs.asked[0], "Caution: Name of multi begins with 'default' - save as default Multi?");
        }
        EXPECT_EQ(written, !c.savedTo.empty());
        if (c.savedTo.empty())
            EXPECT_TRUE(services.saves.empty());
        else
            EXPECT_EQ(services.saves, (std::vector<std::string>{c.savedTo + "|-|Type=Pad;|-"}));
    }
    // No path: the multi's own file.
    services.saves.clear();
    // A null path ends at the fake's own file, which has its extension already and so appears
    // unchanged in the record.
    EXPECT_TRUE(browser->saveTaggedObject(descriptor, nullptr));
    EXPECT_EQ(services.saves, (std::vector<std::string>{services.ownFile + "|-|Type=Pad;|-"}));
}

TEST_F(MultiBrowser, CuratedTagsOfAMultiInsideAPackedArchiveAreRefusedWithANotice)
{
    ScriptedDialogs dialogs;
    writeTestFile(root / "packing/Multis/Pads/Glass.mlt_nbr", "<ZuzavUvivur/>");
    // The tree below "packing" becomes Factory.db. Files inside are then addressed as if the
    // archive were a folder named "Factory", without the extension, and that is the path
    // isArchivePath has to recognise.
    PackedArchiveBuilder::pack(root / "packing", root / "Factory.db");
    const std::string packed = (root / "Factory/Multis/Pads/").string();
    const std::string plain = (root / "mine/").string();
    fs::create_directories(plain);
    ASSERT_TRUE(isArchivePath(packed.c_str()));
    const std::string notice = std::string("Notice: ") + KestrinMultiBrowserPane::kPackedNotice;
    SimpleEntryDescriptor tagged;
    tagged.name = "Glass";
    tagged.library = "Factory";
    tagged.attributes.add("Type", "Pad", false);

    // Saving the instance's multi with the tags: without a path it goes to the multi's own file.
    const struct
    {
        bool curating;
        std::string currentFolder;
        const char* path;
        bool refused;
    } cases[] = {
        {true, packed, nullptr, true},
        {true, packed, "", true},
        {false, packed, nullptr, false}, // only the curator is told
        {true, plain, nullptr, false},
        {true, packed, "elsewhere", false}, // a path of its own is no packed file
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.curating ? "curating, " : "") + c.currentFolder + " "
                     + (c.path != nullptr ? c.path : "(no path)"));
        browserShared().curationMode = c.curating;
        services.currentFolder = c.currentFolder;
        services.saves.clear();
        dialogs.asked.clear();
        // Keeps null and empty apart: an empty case path stays an empty string, null is passed as
        // null in the next call, and "elsewhere" becomes a file in the plain folder.
        const std::string path = c.path != nullptr && c.path[0] != 0 ? (root / "mine" / c.path).string() : "";
        const bool written = browser->saveTaggedObject(tagged, c.path == nullptr ? nullptr : path.c_str());
        EXPECT_EQ(written, !c.refused);
        EXPECT_EQ(services.saves.empty(), c.refused);
        EXPECT_EQ(dialogs.asked, c.refused ? std::vector<std::string>{notice} : std::vector<std::string>{});
    }

    // The tag editor's store writes into the entry's own file: refused for a packed one while curating.
    browserShared().curationMode = true;
    dialogs.asked.clear();
    // This call takes its folder from the entry itself and not from the instance's current multi,
    // so the packed folder is set on the descriptor.
    tagged.folderPath = packed.c_str();
    EXPECT_FALSE(browser->saveEntryAttributes(tagged));
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{notice});
    EXPECT_NE(readBytes(root / "Factory.db").find("<ZuzavUvivur/>"), std::string::npos) << "the archive stays";
    // Curation mode is held in the shared browser state, outside this test's own objects, so it is
    // switched off again.
    browserShared().curationMode = false;
}

TEST_F(MultiBrowser, TheStandaloneHandOffPacksTheMultiBesideTheTakeAndLeavesNoTrace)
{
    // A folder of the user's at the take's base path: the archive goes beside it; the folder is kept whole.
    const fs::path takes = fs::path(localFolder) / "Takes";
    fs::create_directories(takes / "Take 3");
    std::ofstream(takes / "Take 3" / "notes.txt") << "keep me";
    // Taken before the hand-off, so that the one expected new file can be subtracted later and
    // everything else compared byte for byte.
    const auto before = snapshot(localFolder);

    EXPECT_TRUE(browser->saveTempMultiFromStandaloneHost((takes / "Take 3").c_str(), true));
    // A search from the end limited to position 0 is a test for a beginning. The fake wrote the
    // archive beside its staging folder, so finding that text here shows the pane brought it to
    // the take's path.
    EXPECT_EQ(readBytes(takes / "Take 3.nimbra").rfind("archive of ProjectTemp", 0), 0u);
    ASSERT_EQ(services.builds.size(), 1u);
    EXPECT_NE(services.builds[0].find("|0|silent|quick"), std::string::npos);
    EXPECT_NE(services.stagingFolders[0].rfind((takes / "Take 3").string(), 0), 0u)
        << "the staging folder is never the handed path";
    EXPECT_FALSE(fs::exists(services.stagingFolders[0]));

    // The temporary user multi was saved with its size, and is gone with its folder.
    const std::string temp = services.dataFolder + "/" + KestrinMultiBrowserPane::kTempFolder;
    ASSERT_EQ(services.saves.size(), 1u);
    // The temporary multi takes the last part of the handed path as its name: "Takes/Take 3" is
    // saved as "Take 3.mlt_nbr" in the library User, with the size flag set.
    EXPECT_EQ(services.saves[0], temp + "/Take 3.mlt_nbr|User|-|size");
    EXPECT_FALSE(fs::exists(temp));

    auto after = snapshot(localFolder);
    // The archive is the one addition allowed. A staging archive left anywhere below the local
    // folder would remain in the map and break the comparison.
    after.erase((takes / "Take 3.nimbra").string());
    EXPECT_EQ(after, before) << "every file that was there is kept byte for byte";

    // T stays when it holds files of its own; a multi there of the take's name is overwritten and removed.
    fs::create_directories(temp);
    std::ofstream(temp + "/Other.mlt_nbr") << "other";
    std::ofstream(temp + "/Take 4.mlt_nbr") << "old";
    EXPECT_TRUE(browser->saveTempMultiFromStandaloneHost((takes / "Take 4").c_str(), true));
    EXPECT_EQ(readBytes(temp + "/Other.mlt_nbr"), "other");
    EXPECT_FALSE(fs::exists(temp + "/Take 4.mlt_nbr"));
    EXPECT_EQ(services.saves.back(), temp + "/Take 4.mlt_nbr|User|-|size");
}

TEST_F(MultiBrowser, AHandOffPathOutsideTheMakersLocalFolderIsRefusedAndTouchesNothing)
{
    // The path file may name any folder: a folder of the user's documents, reached directly, through
    // "..", or through a link inside the local folder.
    const fs::path documents = root / "home" / "Documents";
    fs::create_directories(documents / "Music");
    // The length is given because the text holds two zero bytes: 4 + 2 + 4 = 10. Without it the
    // string would end after "RIFF".
    std::ofstream(documents / "Music" / "song.wav", std::ios::binary) << std::string("RIFF\0\0data", 10);
    std::ofstream(documents / "letter.txt") << "dear";
    fs::create_directories(localFolder);
    fs::create_directory_symlink(documents, fs::path(localFolder) / "link");
    const auto before = snapshot(root / "home");

    // Besides the three ways into the documents, the local folder itself, a relative path and an
    // empty one are refused too. A valid path has to be absolute and lie below the local folder.
    const std::string hostile[] = {
        (documents / "Music").string(),
        localFolder + "/../../home/Documents/Music",
        localFolder + "/link/Music",
        localFolder,
        "relative/Music",
        "",
    };
    for (const std::string& path : hostile)
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(browser->saveTempMultiFromStandaloneHost(path.c_str(), true));
    }
    // The refusal comes before any work: neither the temporary multi nor the archive has been
    // started, so there is nothing to clean up.
    EXPECT_TRUE(services.saves.empty());
    EXPECT_TRUE(services.builds.empty());
    EXPECT_EQ(snapshot(root / "home"), before);
    EXPECT_FALSE(fs::exists(documents / "Music.nimbra"));
}

TEST(MultiBrowserPaths, APathCountsAsInsideOnlyOnceLinksAndDotsAreResolved)
{
    // The process number in the name keeps test programs that run at the same time out of each
    // other's folders.
    const fs::path base = fs::temp_directory_path() / ("nimbra-inside-" + std::to_string(::getpid()));
    fs::create_directories(base / "local" / "sub");
    fs::create_directories(base / "outside");
    fs::create_directory_symlink(base / "outside", base / "local" / "away");
    const std::string local = (base / "local").string();
    // An empty result means not inside. Parts that do not exist yet are accepted, as in
    // "sub/new/take", and dots are folded, so "sub/../take" gives "take". The folder itself does
    // not count as inside. "localx/take" begins with the same characters as "local", so comparing
    // strings without regard to the separator would wrongly accept it.
    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {local + "/take", local + "/take"},
        {local + "/sub/../take", local + "/take"},
        {local + "/sub/new/take", local + "/sub/new/take"},
        {local + "/away/take", ""},
        {local + "/../outside/take", ""},
        {local, ""},
        {local + "/.", ""},
        {(base / "localx" / "take").string(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveInsideFolder(c.path, local), c.expected) << c.path;
    fs::remove_all(base);
}

TEST_F(MultiBrowser, WithoutAChosenEntryTheEngineShowsCannotFindThisMulti)
{
    // A second pane is built without an index, so it has no entry to choose. The choice then ends
    // in a notice through the services, and the pending flag must not be left set.
    services.index.reset();
    KestrinMultiBrowserPane empty(&top, services, "");
    empty.loadSelection(nullptr, 0);
    EXPECT_EQ(services.notices, std::vector<std::string>{"Cannot find this Multi"});
    EXPECT_TRUE(services.loads.empty());
    EXPECT_FALSE(empty.isLoadPending());
}

TEST_F(MultiBrowser, TheTagsTextOpensWithTheMultisAuthor)
{
    SimpleEntryDescriptor entry;
    entry.name = "Evening";
    // Two values under the same key are both kept, and the heading joins them in their order with
    // a comma.
    entry.attributes.fromText("author=Ann Lee;author=Bo;Category=Pads;", true);
    browser->getNotesPane()->showNotes(entry);
    const Names lines = lineTexts(*browser->getNotesPane()->getTagsText());
    ASSERT_FALSE(lines.empty());
    // Cuts trailing line breaks before comparing. If the line held nothing else, the search would
    // give npos, and npos + 1 wraps to 0, which leaves an empty string instead of an error.
    EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of("\n") + 1), "AUTHOR: Ann Lee, Bo");
    std::string rest;
    // Starts at the second line, so the author heading cannot satisfy the search for the category.
    for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + " ";
    EXPECT_NE(rest.find("Pads"), std::string::npos) << "the tags text follows: " << rest;
}
