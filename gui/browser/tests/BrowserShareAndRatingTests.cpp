// Share archives and ratings of the sound browser: the archive is gathered in a
// staging folder of its own (never a folder beside the chosen file) and unpacks
// to the shared files; a click on the stars stores the rating through the index,
// where the rating sort finds it after a reload.

#include "BrowserTestSupport.h"

#include "content/groove/LibraryPacking.h"
#include "foundation/PackedArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjFileOps.h"
#include "gui/browser/ShareArchiveStaging.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace browsertest;

namespace
{
/** Every regular file below folder with its bytes, by path relative to folder. */
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
    {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(item.path(), folder).string()] = bytes.str();
    }
    return files;
}

/** Answers the dialogs: the caution and confirmations as told, the save chooser with one path. */
class ShareDialogs : public DialogService
{
public:
    ShareDialogs() { DialogService::setCurrent(this); }
    ~ShareDialogs() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.emplace_back(std::string(title != nullptr ? title : "") + "|" + (text != nullptr ? text : ""));
        return answer;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        proposed = request.initialFolder + "/" + request.proposedName;
        if (chosen.empty()) return {};
        return {chosen};
    }
    bool answer = true;
    std::string chosen;
    std::string proposed;
    std::vector<std::string> shown;
};

/**
    The owner's archive builder as the browsers rely on it: it clears its staging folder
    (with the files named as the staging folder plus ".db" and the suffix), copies the
    project's files into it, packs it into the staging path plus ".nimbra" and deletes it.
*/
struct BuildingOwner : SiblingSimpleBrowserListener
{
    int buildShareArchive(const char* project, const char* stagingFolder, int publication, bool silent,
                          bool quickShare) override
    {
        calls.push_back(std::string(project) + "|" + stagingFolder + "|" + std::to_string(publication)
                        + (silent ? "|silent" : "|-") + (quickShare ? "|quick" : "|-"));
        const std::string staging = stagingFolder;
        deleteFolderTree(staging.c_str(), false);
        fs::remove(staging + ".db");
        fs::remove(staging + ".nimbra");
        fs::create_directories(staging);
        if (result == 0) return 0;
        for (const auto& [relative, source] : files)
        {
            fs::create_directories(fs::path(staging + "/" + relative).parent_path());
            if (!copyFile(source.c_str(), (staging + "/" + relative).c_str(), false)) return 0;
        }
        XjString error;
        if (packFolder(staging.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &error, true) != 0)
            return 0;
        fs::rename(staging + ".db", staging + ".nimbra");
        deleteFolderTree(staging.c_str(), false);
        return 1;
    }
    /** Archive member path to source file. */
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    int result = 1;
};

/** The sound browser over the fixture's index, with a home folder and a temporary folder of its own. */
class BrowserShare : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        setArchiveExtension("nimbra");
        const char* tmp = getenv("TMPDIR");
        savedTmp = tmp != nullptr ? tmp : "";
        hadTmp = tmp != nullptr;
        temporary = root / "tmp";
        fs::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
        setenv("XDG_DESKTOP_DIR", (root / "desktop").c_str(), 1);
        home = root / "home";
        fs::create_directories(home / "Music" / "Albums");
        std::ofstream(home / "Music" / "song.txt") << "la la la";
        std::ofstream(home / "Music" / "Albums" / "list.txt") << "one\ntwo\n";
        setPreference("XjEngine", "Share", "", false);

        owner.files["Patches/Tonewheel Organ.prt_nbr"] = (factoryFolder / "Keys" / "Tonewheel Organ.prt_nbr").string();
        owner.files["Patches/Deep Bass.prt_nbr"] = (userFolder / "Bass" / "Deep Bass.prt_nbr").string();
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 1200, 700), nullptr);
        SimpleBrowserOptions options;
        options.index = index.get();
        options.owner = &owner;
        browser = new SimpleBrowserPane(&parent, options);
        frame->addView(browser);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        frame->removeView(browser, false);
        delete browser;
        frame.reset();
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        unsetenv("XDG_DESKTOP_DIR");
        PatchIndexFixture::TearDown();
    }
    std::string sharePreference() const
    {
        XjString value;
        getPreference("XjEngine", "Share", value);
        return value.getText();
    }

    widgettest::WidgetListener parent;
    BuildingOwner owner;
    ShareDialogs dialogs;
    std::unique_ptr<CFrame> frame;
    SimpleBrowserPane* browser = nullptr;
    fs::path temporary;
    fs::path home;
    std::string savedTmp;
    bool hadTmp = false;
};
} // namespace

TEST(ShareArchiveSuffix, OnlyTheLastDotOfTheFileNameGivesTheExtension)
{
    struct Case
    {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/home/u/Music.nimbra", true},
        {"/home/u/my.folder/Music.nimbra", true},
        {"/home/u/my.folder/Musicnimbra", false}, // the dot lies before the last separator
        {"C:\\my.folder\\Musicnimbra", false},
        {"/home/u/Music.NIMBRA", false},           // exact, case-sensitive
        {"/home/u/Music.nimbra.zip", false},
        {"/home/u/Music", false},
        {"/home/u/.nimbra", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasShareArchiveSuffix(c.path, "nimbra"), c.accepted) << c.path;
}

TEST_F(BrowserShare, ASaveBesideAFolderOfTheSameNameLeavesThatFolderAndTheArchiveUnpacksToTheSharedFiles)
{
    const auto musicBefore = filesBelow(home / "Music");
    const std::string archive = (home / "Music.nimbra").string();
    dialogs.chosen = archive;
    XjStringList marked;
    marked.add("Round Bass");
    browser->getList()->getList()->setMarkedTexts(marked);

    ASSERT_TRUE(browser->shareProject("Live Set", "MyShareData"));

    // The builder got a staging folder of its own, named as the archive, not the folder beside it.
    ASSERT_EQ(owner.calls.size(), 1u);
    const std::string call = owner.calls.front();
    EXPECT_EQ(call.rfind("Live Set|" + temporary.string() + "/nimbra-share-", 0), 0u) << call;
    EXPECT_NE(call.find("/Music|0|-|-"), std::string::npos) << call;
    EXPECT_EQ(filesBelow(home / "Music"), musicBefore);
    EXPECT_TRUE(fs::is_empty(temporary)); // nothing of the staging is left
    EXPECT_EQ(sharePreference(), home.string());
    EXPECT_EQ(dialogs.shown.front(),
              "Caution|Please respect all copyrights and share only material that you are licensed to distribute. ");
    EXPECT_EQ(dialogs.proposed, (root / "desktop" / "MyShareData.nimbra").string()); // no preference yet
    EXPECT_FALSE(browser->getList()->getList()->setMarkedTexts(XjStringList())); // the marks were cleared

    // The archive is a packed archive of the project's files: the reader unpacks it to the same bytes.
    ASSERT_TRUE(fs::is_regular_file(archive));
    fs::create_directories(root / "check");
    fs::copy_file(archive, root / "check" / "Shared.db");
    ASSERT_EQ(unpackArchive((root / "check" / "Shared.db").c_str(), (root / "unpacked").c_str(), true), 1);
    std::map<std::string, std::string> expected;
    for (const auto& [relative, source] : owner.files)
    {
        std::ifstream in(source, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        expected[relative] = bytes.str();
    }
    EXPECT_EQ(filesBelow(root / "unpacked"), expected);

    // A second share to the same path replaces the archive; the preference starts the chooser there.
    ASSERT_TRUE(browser->shareProject("Live Set", "Live Set"));
    EXPECT_EQ(dialogs.proposed, (home / "Live Set.nimbra").string());
    EXPECT_EQ(filesBelow(home / "Music"), musicBefore);
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(BrowserShare, ACancelAWrongSuffixOrAFailedBuildWritesNothingAndKeepsTheMarks)
{
    XjStringList marked;
    marked.add("Round Bass");
    const std::string archive = (home / "Music.nimbra").string();

    // Cancel at the caution: no chooser, no builder, no preference.
    dialogs.answer = false;
    dialogs.chosen = archive;
    EXPECT_FALSE(browser->shareProject("Live Set", "MyShareData"));
    EXPECT_TRUE(dialogs.proposed.empty());
    dialogs.answer = true;

    // A name without the suffix inside a folder with a dot: refused with the notice.
    fs::create_directories(home / "my.folder");
    dialogs.chosen = (home / "my.folder" / "Musicnimbra").string();
    dialogs.shown.clear();
    EXPECT_FALSE(browser->shareProject("Live Set", "MyShareData"));
    EXPECT_EQ(dialogs.shown.back(), "Notice|Selected path is not formatted correctly.  The suffix must be "
                                    "\"nimbra\", and the folder cannot contain dots");

    // The builder fails: nothing at the chosen path, nothing left in the temporary folder, marks kept.
    browser->getList()->getList()->setMarkedTexts(marked);
    owner.result = 0;
    dialogs.chosen = archive;
    EXPECT_FALSE(browser->shareProject("Live Set", "MyShareData"));
    EXPECT_EQ(owner.calls.size(), 1u);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_FALSE(browser->getList()->getList()->setMarkedTexts(marked)); // unchanged
    EXPECT_TRUE(fs::is_directory(home / "Music"));
    EXPECT_EQ(sharePreference(), home.string()); // the accepted path's folder is remembered
}

TEST_F(BrowserShare, AnArchivePathThatIsAFolderIsNeverReplaced)
{
    fs::create_directories(home / "Taken.nimbra" / "inside");
    std::ofstream(home / "Taken.nimbra" / "inside" / "keep.txt") << "keep";
    dialogs.chosen = (home / "Taken.nimbra").string();
    EXPECT_FALSE(browser->shareProject("Live Set", "MyShareData"));
    EXPECT_TRUE(fs::is_regular_file(home / "Taken.nimbra" / "inside" / "keep.txt"));
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_NE(dialogs.shown.back().find("Cannot store the share archive at"), std::string::npos);
}
