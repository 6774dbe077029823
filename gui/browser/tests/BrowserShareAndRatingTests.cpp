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
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

using namespace browsertest;

namespace
{
/** The bytes of a file. */
std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/** Every regular file below folder with its bytes, by path relative to folder. */
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[fs::relative(item.path(), folder).string()] = fileBytes(item.path());
    return files;
}

/** Answers the dialogs: the caution and confirmations as told, the save chooser with one path. */
class ShareDialogs : public NoticeRecorder
{
public:
    bool showMessageBox(GOFrame* owner, const char* title, const char* text, DialogButtons buttons) override
    {
        NoticeRecorder::showMessageBox(owner, title, text, buttons);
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
};

/** A sound browser (no subclass) in a 1200 x 700 window-less frame. */
class BrowserInFrame : public PatchIndexFixture
{
protected:
    void openBrowser(SimpleProjectObjectIndex* over, SiblingSimpleBrowserListener* owner)
    {
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 1200, 700), nullptr);
        SimpleBrowserOptions options;
        options.index = over;
        options.owner = owner;
        browser = new SimpleBrowserPane(&parent, options);
        frame->addView(browser);
    }
    void closeBrowser()
    {
        frame->removeView(browser, false);
        delete browser;
        frame.reset();
    }

    widgettest::WidgetListener parent;
    std::unique_ptr<CFrame> frame;
    SimpleBrowserPane* browser = nullptr;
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
        if (beforeBuild) beforeBuild(project);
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
    /** Looks at the index as the builder finds it. */
    std::function<void(const std::string&)> beforeBuild;
};

/** The sound browser over the fixture's index, with a home folder and a temporary folder of its own. */
class BrowserShare : public BrowserInFrame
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
        openBrowser(index.get(), &owner);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        closeBrowser();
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

    BuildingOwner owner;
    ShareDialogs dialogs;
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
        expected[relative] = fileBytes(source);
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

namespace
{
/** The sound browser over the fixture's index, sorted by rating, rated by clicks on its stars. */
class BrowserRating : public BrowserInFrame
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        // The star strip comes from the editor's images (a store that has missed it once is emptied first).
        savedImages = GuiBitmapCache::instance().getLoader().getArchivePath();
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        rated = ratedIndex();
        openBrowser(rated.get(), &owner);
        browser->setSortMode(kSortRatings);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        closeBrowser();
        rated.reset();
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(savedImages);
        PatchIndexFixture::TearDown();
    }
    /** Both libraries read from disk; the factory library keeps the user's pairs in a supplemental index. */
    std::unique_ptr<SimpleProjectObjectIndex> ratedIndex() const
    {
        const std::string supplemental = (root / "User" / "Supplemental" / "prt_nbr.index").string();
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions factory;
        factory.libraryName = "Core Library";
        factory.supplementalIndexPath = supplemental.c_str();
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(factoryFolder.c_str(), "prt_nbr", factory));
        LibraryIndexOptions user;
        user.libraryName = "My Sounds";
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(userFolder.c_str(), "prt_nbr", user));
        auto loaded = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
        loaded->mergeSupplementalIndex();
        return loaded;
    }
    GOTextList& list() const { return *browser->getList()->getList(); }
    int rowOf(const std::string& name) const
    {
        const Names names = lineTexts(list());
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : int(at - names.begin());
    }
    /** Clicks the star area of row offset pixels from its left (as the list measures it). */
    void clickStars(int row, int offset, CButtonState buttons = kLButton)
    {
        widgettest::renderInPlace(*browser); // the list learns where its stars start when drawn
        const CRect& box = list().getViewSize();
        const CCoord y = box.top + row * list().getLineHeight() + list().getLineHeight() / 2 + 1;
        if (starsLeft < 0)
        {
            const CPoint probe(box.right - 14, y);
            frame->injectMouseDown(probe, kLButton);
            frame->injectMouseUp(probe, kLButton);
            ASSERT_GE(list().getMarkClickOffset(), 0);
            starsLeft = int(probe.x) - list().getMarkClickOffset();
        }
        const CPoint at(starsLeft + offset, y);
        frame->injectMouseDown(at, buttons);
        frame->injectMouseUp(at, buttons);
        ASSERT_EQ(list().getMarkClickOffset(), offset);
    }
    /** The "Rtng" values in an object file's attribute text. */
    static std::vector<std::string> ratingsInFile(const fs::path& file)
    {
        std::vector<std::string> values;
        const std::string text = fileBytes(file);
        for (size_t at = text.find("Rtng="); at != std::string::npos; at = text.find("Rtng=", at + 1))
            values.push_back(text.substr(at + 5, text.find(';', at) - at - 5));
        return values;
    }
    /** The rows of a fresh index read from disk, sorted by rating, with column 1 filtering on Rtng. */
    Names reloadedRows(const std::vector<std::string>& ratings) const
    {
        auto reloaded = ratedIndex();
        auto set = std::make_shared<BrowserEntrySet>();
        set->load(*reloaded);
        BrowserQueryInput input = plainInput();
        input.columnName[1] = "Rtng";
        input.selected[1] = ratings;
        input.sortSettings.mode = kSortRatings;
        return rowNames(BrowserQuery::run(set, std::move(input)));
    }

    SiblingSimpleBrowserListener owner;
    NoticeRecorder notices;
    std::unique_ptr<SimpleProjectObjectIndex> rated;
    std::string savedImages;
    int starsLeft = -1;
};
} // namespace

TEST_F(BrowserRating, AClickOnTheStarsStoresTheRatingWhereTheRatingSortFindsItAfterAReload)
{
    const int width = int(getBitmap(6300)->getWidth());
    ASSERT_GT(width, 12);
    const fs::path deepBass = userFolder / "Bass" / "Deep Bass.prt_nbr";
    const fs::path bell = factoryFolder / "Bell" / "FM Bell.prt_nbr";

    // Three stars: x * 6 / width = 3.
    clickStars(rowOf("Deep Bass"), width / 2 + 1);
    EXPECT_EQ(list().getLineMark(rowOf("Deep Bass")), 3);
    EXPECT_EQ(ratingsInFile(deepBass), (std::vector<std::string>{"3"}));
    EXPECT_EQ(reloadedRows({"3"}), (Names{"Bright Lead", "Deep Bass"}));

    // The very right end of the star area gives 6 before clamping: stored as 5, the only "Rtng" pair.
    // The factory library is read-only: its file stays, the rating goes to the supplemental index.
    clickStars(rowOf("FM Bell"), width);
    EXPECT_EQ(list().getLineMark(rowOf("FM Bell")), 5);
    EXPECT_TRUE(ratingsInFile(bell).empty());
    EXPECT_EQ(reloadedRows({"5"}), (Names{"FM Bell", "Round Bass", "Soft Pad"}));

    // Ctrl with the left button removes the rating altogether.
    clickStars(rowOf("Deep Bass"), width / 2 + 1, kLButton | kControl);
    EXPECT_EQ(list().getLineMark(rowOf("Deep Bass")), 0);
    EXPECT_TRUE(ratingsInFile(deepBass).empty());
    // Only exactly Ctrl with the left button clears: with a further modifier the position counts.
    clickStars(rowOf("Deep Bass"), width / 2 + 1, kLButton | kControl | kAlt);
    EXPECT_EQ(ratingsInFile(deepBass), (std::vector<std::string>{"3"}));
    clickStars(rowOf("Deep Bass"), width / 2 + 1, kLButton | kControl);
    EXPECT_TRUE(notices.shown.empty());

    // The whole rating order after a reload.
    EXPECT_EQ(reloadedRows({}).front(), "FM Bell");
    EXPECT_EQ(reloadedRows({"3"}), (Names{"Bright Lead"}));
}

TEST_F(BrowserRating, AFailedWriteShowsTheNoticeAndChangesNothing)
{
    const int width = int(getBitmap(6300)->getWidth());
    const int row = rowOf("Warm Pad 2");
    ASSERT_GE(row, 0);
    clickStars(rowOf("Deep Bass"), 1); // finds the star area (ends with a zero rating of an unrated entry)
    notices.shown.clear();
    fs::remove(userFolder / "Pad" / "Warm Pad 2.prt_nbr"); // the object file cannot be written
    const int changes = rated->getChangeCount();

    clickStars(row, width);
    EXPECT_EQ(notices.shown, (Names{"Notice|Cannot rate this object because it is write-protected"}));
    EXPECT_EQ(list().getLineMark(row), 0);
    EXPECT_EQ(rated->getChangeCount(), changes);
    EXPECT_EQ(reloadedRows({"5"}), (Names{"Round Bass", "Soft Pad"}));

    // The index cannot be saved (its file is now a folder): reported, and the row keeps its stars.
    const fs::path indexFile = userFolder / "prt_nbr.index";
    ASSERT_TRUE(fs::is_regular_file(indexFile));
    fs::remove(indexFile);
    fs::create_directories(indexFile / "taken");
    notices.shown.clear();
    clickStars(rowOf("Deep Bass"), width);
    EXPECT_EQ(notices.shown, (Names{"Notice|Cannot rate this object because it is write-protected"}));
    EXPECT_EQ(list().getLineMark(rowOf("Deep Bass")), 0);
    fs::remove_all(indexFile);
    notices.shown.clear();

    // Rows that are not listed are ignored.
    browser->setRating(-1, 3);
    browser->setRating(int(lineTexts(list()).size()), 3);
    EXPECT_TRUE(notices.shown.empty());
}

TEST_F(BrowserShare, TheMarkedItemsButtonSharesTheMarkedEntriesThroughATemporaryProject)
{
    const auto press = [this]
    {
        GOKickButton* button = browser->getMarkedItemsButton();
        button->setValue(1.0f);
        browser->valueChanged(nullptr, button);
        EXPECT_EQ(button->getValue(), 0.0f);
    };
    /** The entries carrying a project whose name begins with "ProjectTemp", with that project. */
    const auto temporarilyTagged = [this]
    {
        std::vector<std::unique_ptr<SimpleEntryDescriptor>> all;
        index->collectEntries(all, nullptr, nullptr);
        std::vector<std::string> tagged;
        for (const auto& entry : all)
        {
            XjStringList projects;
            entry->attributes.getValues("Project", projects);
            for (int i = 0; i < projects.count; ++i)
                if (std::string(projects.at(i)->getText()).rfind("ProjectTemp", 0) == 0)
                    tagged.push_back(std::string(entry->name.getText()) + "|" + projects.at(i)->getText());
        }
        std::sort(tagged.begin(), tagged.end());
        return tagged;
    };

    press(); // nothing marked
    EXPECT_EQ(dialogs.shown.back(), "Notice|Shift-click on patches, soundsources, or multis to mark them.  After "
                                    "marking, then you can share marked items or add them into a project.");
    EXPECT_TRUE(owner.calls.empty());

    XjStringList marked;
    marked.add("Round Bass");
    marked.add("Deep Bass");
    browser->getList()->getList()->setMarkedTexts(marked);
    std::vector<std::string> atBuild;
    owner.beforeBuild = [&](const std::string&) { atBuild = temporarilyTagged(); };
    const std::string archive = (home / "Marked.nimbra").string();
    dialogs.chosen = archive;
    const std::string deepBassFile = fileBytes(userFolder / "Bass" / "Deep Bass.prt_nbr");
    press();
    ASSERT_EQ(owner.calls.size(), 1u);
    const std::string project = owner.calls[0].substr(0, owner.calls[0].find('|'));
    EXPECT_EQ(project.rfind("ProjectTemp", 0), 0u) << project;
    EXPECT_EQ(atBuild, (std::vector<std::string>{"Deep Bass|" + project, "Round Bass|" + project}))
        << "the builder finds exactly the marked entries in the temporary project";
    EXPECT_EQ(dialogs.proposed, (root / "desktop" / "MyShareData.nimbra").string());
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_TRUE(browser->getList()->getList()->getMarkedTexts().empty()) << "a stored share clears the marks";
    EXPECT_TRUE(temporarilyTagged().empty()) << "the temporary project leaves the entries";
    EXPECT_EQ(fileBytes(userFolder / "Bass" / "Deep Bass.prt_nbr").find("ProjectTemp"), std::string::npos);
    EXPECT_EQ(fileBytes(userFolder / "Bass" / "Deep Bass.prt_nbr"), deepBassFile);

    // Cancelled at the caution: nothing is built, the marks stay, the temporary project goes again.
    browser->getList()->getList()->setMarkedTexts(marked);
    dialogs.answer = false;
    press();
    EXPECT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(browser->getList()->getList()->getMarkedTexts().size(), 2u);
    EXPECT_TRUE(temporarilyTagged().empty());
}
