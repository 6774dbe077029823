// The top pane's start-up checks and its information page's library lines, headless: the HOARD folder
// check and the default multi's upgrade of MainMenuCommands over a fake of the engine services, with a
// dialog service that answers each question as the test says and records what it was asked; the library
// lines of an engine with two libraries, in the real top pane's information page drawn into a PNG.

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/common/MasterPaneTab.h"

#include "foundation/LibraryProperties.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/panes/master/tests/LearnTableMaster.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/SplashPaneTwoModes.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace StartupChecksTests
{
namespace fs = std::filesystem;

/** One installed library as the engine lists it. */
struct Library
{
    // The pointers are not copied here, so the texts must outlive the table; the tests use string
    // literals. An empty soundsources means the library has no Soundsources line on the page.
    const char* name;
    const char* version;
    const char* soundsources;
};

/** A master engine with a data folder and a product name of the test's, and installed libraries. */
class ChecksMaster : public LearnTableMaster
{
public:
    // Assigns, replacing what the caller's string held, while getProductInfo below appends to it.
    void getDataFolder(XjString& path) override { path = dataFolder.c_str(); }
    // Appends to the strings it is given, so a caller must pass them empty to get the bare name
    // and version. Either may be null; the remaining outputs are left untouched.
    int getProductInfo(XjString* name, XjString* version, XjString*, XjString*, int*, XjString*, XjString*) override
    {
        if (name != nullptr) name->append(product.c_str());
        if (version != nullptr) version->append("2.8.7c");
        return 1;
    }
    // The list holds raw LibraryProperties records, so it is emptied and given the record's size
    // before the first append. The kind indexes the libraries array directly and must be 0, 1 or
    // 2.
    bool getInstalledContent(int kind, XjDynArray& records) override
    {
        records.removeAll();
        records.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
        for (const Library& library : libraries[kind])
        {
            LibraryProperties record;
            record.clear();
            // Each copy stops one byte short of its array, so the last byte stays as clear() left
            // it and a long text is cut to fit.
            std::strncpy(record.name, library.name, sizeof(record.name) - 1);
            std::strncpy(record.version, library.version, sizeof(record.version) - 1);
            std::strncpy(record.soundsourceVersion, library.soundsources, sizeof(record.soundsourceVersion) - 1);
            records.append(&record);
        }
        return true;
    }

    // This product name is not the fixture's member of the same name: tests that work in the HOARD
    // folder use theirs for paths, while the information page shows this one.
    std::string dataFolder, product = "Nimbra";
    // Indexed by library kind: on the information page, 0 is listed under INSTRUMENTS and 2 under
    // OSTRAND.
    std::vector<Library> libraries[3];
};

/** The engine services the checks use; every other call does nothing. */
class ChecksAccess : public MasterEngineAccess
{
public:
    XjEngine* getMasterEngine() override { return &master; }
    int getPartCount() override { return 8; }
    XjEngine* getPartEngine(int) override { return nullptr; }
    int getLinkState(int) override { return 0; }
    void getMultiName(XjString& name) override { name = "multi"; }
    void getPatchName(int, XjString& name) override { name = ""; }
    bool loadInitialMulti() override { return true; }
    bool clearMulti() override { return true; }
    bool resetPatch(int, bool) override { return true; }
    bool resetLayer(int, int, bool) override { return true; }
    bool saveMultiToFile(const char*) override { return false; }
    bool copyLayer(int, int, const char*) override { return false; }
    bool pasteLayer(int, int, const char*) override { return false; }

    bool isHoardWritable() override { return writable; }
    bool isPlayingDefaultMulti() override { return playingDefault; }
    // Returns what stands between the quotes after the first vers=", or an empty string if there
    // is none or the file cannot be opened. In a file starting with <ZuzavUvivur vers="3.0.0" the
    // match is at 13, the value starts at 19 and the closing quote is at 24, giving 24 - 13 - 6 =
    // 5 characters: 3.0.0.
    std::string readMultiVersion(const char* path) override
    {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("vers=\"");
        if (at == std::string::npos) return {};
        return text.substr(at + 6, text.find('"', at + 6) - at - 6);
    }
    // Records the mask whether or not the install is to succeed, and writes no file. A changed
    // user file after a check is therefore the work of the check itself.
    bool installDefaultMulti(int keepMask) override
    {
        installs.push_back(keepMask);
        return installWorks;
    }
    void setDefaultMultiVersion(const char* text) override { storedVersion = text; }

    ChecksMaster master;
    // The defaults describe the untroubled case; a test turns off just the one it is about.
    bool writable = true, playingDefault = true, installWorks = true;
    std::vector<int> installs;
    std::string storedVersion;
};

/** Answers each question by answer(text), hands out the chosen folders in turn, and keeps what it showed. */
class AnsweringDialogs : public DialogService
{
public:
    // Construction makes this the current dialog service, and destruction sets none rather than
    // bringing back an earlier one, so two of these must not overlap.
    AnsweringDialogs() { DialogService::setCurrent(this); }
    ~AnsweringDialogs() override { DialogService::setCurrent(nullptr); }
    // Title and text are joined as "Notice: ..." for comparison. A box with only an OK button is
    // recorded like the others but returns false without calling answer.
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons buttons) override
    {
        asked.push_back(std::string(title) + ": " + text);
        return buttons != DialogButtons::ok && answer(text);
    }
    // Each call uses up one folder from the front of the queue. An empty queue returns no path, as
    // if the user had chosen nothing, but the request's kind is still recorded.
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        kinds.push_back(request.kind);
        if (folders.empty()) return {};
        const std::string next = folders.front();
        folders.erase(folders.begin());
        return {next};
    }
    std::function<bool(const std::string&)> answer = [](const std::string&) { return true; };
    std::vector<std::string> folders;
    std::vector<std::string> asked;
    std::vector<FileSelectorRequest::Kind> kinds;
};

// Shared ground for the check tests: it points the data folders into a temporary folder, installs
// the answering dialogs and runs MainMenuCommands over the fake services. Two places matter:
// hoardPlace, where the HOARD folder is expected, and the .lnk path beside it, where a link to
// another one is made.
class StartupChecks : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Set before getSharedDataPath is first called, so that the common folder it settles on
        // lies in a temporary folder and not in the user's real data.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        // A folder apart from hoardPlace: most tests hand their path to checkHoardFolder directly,
        // and this one counts when the pane runs the checks itself.
        access.master.dataFolder = folder + "/product";
        // The common data folder is kept for the process: each test has a product name of its own in it, and
        // the HOARD link a test may make is taken away again.
        XjString place;
        getSharedDataPath(place, kMakerFolderName, true);
        hoardPlace = fs::path(place.getText()) / "HOARD";
        fs::create_directories(hoardPlace);
        // Removes the link itself, not the folder it points to, and does nothing if there is none.
        // A link left behind would lead the next test's HOARD search to another place.
        fs::remove(linkPath());
        // For example, the test AMissingHoardFolderIsLocatedAndLinked works with the product
        // ChecksAMissingHoardFolderIsLocatedAndLinked, so folders made by one test do not count as
        // content for another.
        product = std::string("Checks") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        commands = std::make_unique<MainMenuCommands>(access, nullptr);
    }
    void TearDown() override
    {
        fs::remove(linkPath());
        commands.reset();
        TempFolderTest::TearDown();
    }
    // The suffix is added to the whole path, so the link stands beside the folder: .../HOARD gives
    // .../HOARD.lnk.
    fs::path linkPath() const { return hoardPlace.string() + ".lnk"; }
    // Binary mode keeps the bytes as they are, so files can be compared exactly. A file that
    // cannot be opened reads as an empty string.
    static std::string readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void writeBytes(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a check reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The tests use kind 0 for the user's default multi and kind 2 for the factory's.
    std::string defaultMultiPath(int kind)
    {
        XjString path;
        access.master.getDefaultMultiPath(path, kind);
        return path.getText();
    }

    // Declared before commands, which is built on it and is released first, in TearDown.
    ChecksAccess access;
    AnsweringDialogs dialogs;
    std::unique_ptr<MainMenuCommands> commands;
    fs::path hoardPlace;
    std::string product;
};

// These texts are compared whole, with the title and ": " that AnsweringDialogs puts in front, so
// even the double space in the next one counts.
constexpr const char* kNotFound = "Caution: HOARD Folder not found. Would you like to locate it?";
constexpr const char* kNoWriting = "Notice: The HOARD folder does not have write permission.  Try running as administrator.";
constexpr const char* kLinked =
    "Notice: Link successfully created. Restart your host application to begin using this HOARD folder.";

TEST_F(StartupChecks, AHoardFolderInPlaceAsksNothingUnlessItCannotBeWritten)
{
    // A product folder the engine could not make: nothing to locate.
    commands->checkHoardFolder((hoardPlace / product).c_str());
    EXPECT_TRUE(dialogs.asked.empty());

    // The Soundsources subfolder is what makes a product folder count as having content; the next
    // test leaves it out and gets the question.
    fs::create_directories(hoardPlace / product / "Soundsources");
    commands->checkHoardFolder((hoardPlace / product).c_str());
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(dialogs.kinds.empty());

    // The folder is still found, so there is no question about locating it, just the notice about
    // writing.
    access.writable = false;
    commands->checkHoardFolder((hoardPlace / product).c_str());
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{kNoWriting});
    EXPECT_FALSE(fs::is_symlink(linkPath()));
}

TEST_F(StartupChecks, AMissingHoardFolderIsLocatedAndLinked)
{
    // The product's folder stands without its content.
    fs::create_directories(hoardPlace / product);
    // Declined: nothing is chosen and nothing is linked.
    dialogs.answer = [](const std::string&) { return false; };
    commands->checkHoardFolder((hoardPlace / product).c_str());
    // A refusal ends the check at once: the folder selector is never opened.
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{kNotFound});
    EXPECT_TRUE(dialogs.kinds.empty());
    EXPECT_FALSE(fs::is_symlink(linkPath()));

    // Accepted: the folder chosen holds the HOARD folder, to which a link is made in the HOARD folder's place.
    const fs::path elsewhere = fs::path(folder) / "external drive";
    // The user picks the folder that contains HOARD, not HOARD itself. The choice is valid because
    // HOARD there holds this product with its Soundsources.
    fs::create_directories(elsewhere / "HOARD" / product / "Soundsources");
    dialogs.asked.clear();
    dialogs.answer = [](const std::string&) { return true; };
    dialogs.folders = {elsewhere.string()};
    commands->checkHoardFolder((hoardPlace / product).c_str());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{kNotFound, kLinked}));
    ASSERT_EQ(dialogs.kinds, std::vector<FileSelectorRequest::Kind>{FileSelectorRequest::Kind::selectFolder});
    // Stops the test here if there is no link, since read_symlink below throws on a path that is
    // not one.
    ASSERT_TRUE(fs::is_symlink(linkPath()));
    EXPECT_EQ(fs::read_symlink(linkPath()), elsewhere / "HOARD");
    XjString hoard;
    getHoardFolder(hoard);
    EXPECT_EQ(fs::path(hoard.getText()), elsewhere / "HOARD") << "the HOARD folder is looked for through the link";

    // Found through the link, where the product's folder now lies: the next check asks nothing.
    dialogs.asked.clear();
    commands->checkHoardFolder((fs::path(hoard.getText()) / product).c_str());
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(StartupChecks, InvalidChoicesAreRefusedThreeTimesMoreThenLeftAlone)
{
    fs::create_directories(hoardPlace / product);
    const fs::path wrong = fs::path(folder) / "not it";
    // The chosen folder does hold a HOARD folder with content, but for another product, which is
    // not enough.
    fs::create_directories(wrong / "HOARD" / "Other Product" / "Soundsources");
    // Six folders are queued though four get used, so the check stops at its own limit and not
    // because the choices ran out.
    dialogs.folders = std::vector<std::string>(6, wrong.string());
    commands->checkHoardFolder((hoardPlace / product).c_str());
    const std::string refused = "Error: " + wrong.string() + " is not a valid HOARD folder";
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{kNotFound, refused, refused, refused, refused}))
        << "one question, then the first choice and three retries";
    EXPECT_EQ(dialogs.kinds.size(), 4u);
    EXPECT_FALSE(fs::exists(linkPath()));
    // Needed beside the check above: exists follows a link and would miss one whose target is
    // gone.
    EXPECT_FALSE(fs::is_symlink(linkPath()));

    // A folder that cannot be written is reported once, after the last retry.
    dialogs.asked.clear();
    dialogs.folders = std::vector<std::string>(6, wrong.string());
    access.writable = false;
    commands->checkHoardFolder((hoardPlace / product).c_str());
    EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), kNoWriting), 1);
}

// Each number gets two decimal places below the one before it: first * 10000 + second * 100 +
// third. Thus 2.8.7c is 20000 + 800 + 7 = 20807, and versions compare as plain integers.
TEST(StartupVersionNumbers, TheFirstThreeNumbersFromTheFirstDigit)
{
    const struct
    {
        const char* text;
        int number;
    } cases[] = {{"2.8.7c", 20807}, {"3", 30000}, {"1.2", 10200},    {"v10.20.30.40", 102030},
                 {"2.x.5", 20000},  {"abc", 0},  {"", 0},           {"99999999999.1.1", 999990101}};
    for (const auto& c : cases)
        EXPECT_EQ(MainMenuCommands::versionNumber(c.text), c.number) << c.text;
    EXPECT_EQ(MainMenuCommands::versionNumber(nullptr), 0);
}

// The user's file is version 2.0.0 (20000) and the factory's 3.0.0 (30000), so an upgrade is due
// in each round. What differs is which questions are asked and answered with yes, and so whether
// the factory file is copied or an install keeps parts of the old one.
TEST_F(StartupChecks, AnOlderDefaultMultiIsUpgradedAsTheAnswersSay)
{
    const std::string user = defaultMultiPath(0), factory = defaultMultiPath(2);
    const std::string factoryBytes = "<ZuzavUvivur vers=\"3.0.0\"><factory/></ZuzavUvivur>";
    const struct
    {
        // Words separated by '|': a question is answered yes if its text contains one of them.
        const char* yesTo;
        bool askAll;
        int questions;
        // Bit 0 is set as soon as anything is kept, with one more bit for each yes: Velocity and
        // Tuning give 1 + 16 + 4 = 21.
        int mask; // 0: copied
    } cases[] = {
        {"", true, 6, 0},
        {"MIDI learnings|Envelopes", true, 6, 1 | 1 << 29 | 1 << 12},
        {"Velocity|Tuning", false, 3, 1 | 1 << 4 | 1 << 2},
        {"Mod Matrix|Arpeggiator", true, 6, 1 | 1 << 9 | 1 << 1},
        {"Mod Matrix", false, 3, 0}, // not asked without askAll: nothing kept
    };
    for (const auto& c : cases)
    {
        // Both files are written anew each round, because a round that keeps nothing leaves the
        // factory's bytes, and its equal version, in the user's file.
        writeBytes(user, "<ZuzavUvivur vers=\"2.0.0\"><user/></ZuzavUvivur>");
        writeBytes(factory, factoryBytes);
        dialogs.asked.clear();
        access.installs.clear();
        access.storedVersion.clear();
        const std::string yes = c.yesTo;
        // The function refers to this round's yes, so a new answer must be set before the next
        // question once the round is over; the next round and the part after the loop both do so.
        dialogs.answer = [&yes](const std::string& text)
        {
            // Takes "Velocity|Tuning" apart as follows: the bar at 8 gives Velocity and moves on
            // to 9, then no bar is found, Tuning is taken and the loop ends. An empty list never
            // enters the loop, so everything is declined.
            for (size_t at = 0; at < yes.size();)
            {
                const size_t bar = yes.find('|', at);
                const std::string word = yes.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                // The empty word is skipped because find would report it in every text.
                if (!word.empty() && text.find(word) != std::string::npos) return true;
                at = bar == std::string::npos ? yes.size() : bar + 1;
            }
            return false;
        };
        EXPECT_TRUE(commands->checkDefaultMultiUpgrade(c.askAll)) << c.yesTo;
        // Must stop the test on a mismatch, as front and back below need at least one entry.
        ASSERT_EQ(int(dialogs.asked.size()), c.questions) << c.yesTo;
        EXPECT_EQ(dialogs.asked.front(), "Notice: New version of default multi detected.  Installing it.  Keep your "
                                         "original Automation enablings and MIDI learnings?");
        // The order of questions is fixed: the short round stops after Velocity Curves, the full
        // one goes on to end with Envelopes.
        EXPECT_EQ(dialogs.asked.back(), c.askAll ? "Notice: Keep your original Envelopes?"
                                                 : "Notice: Keep your original Velocity Curves?");
        if (c.mask == 0)
        {
            // With no part kept there is nothing to merge, so installDefaultMulti is not called at
            // all.
            EXPECT_TRUE(access.installs.empty()) << c.yesTo;
            EXPECT_EQ(readBytes(user), factoryBytes) << "nothing kept: the factory file is copied";
        }
        else
            EXPECT_EQ(access.installs, std::vector<int>{c.mask}) << c.yesTo;
        // The stored version is the factory file's, whichever way the upgrade went.
        EXPECT_EQ(access.storedVersion, "3.0.0");
    }

    // An install that fails says so, and the version is stored all the same.
    writeBytes(user, "<ZuzavUvivur vers=\"2.0.0\"><user/></ZuzavUvivur>");
    dialogs.asked.clear();
    dialogs.answer = [](const std::string&) { return true; };
    access.installWorks = false;
    EXPECT_TRUE(commands->checkDefaultMultiUpgrade(true));
    EXPECT_EQ(dialogs.asked.back(), "Notice: The new default multi could not be installed.  Your default multi is unchanged.");
    // The fake install writes nothing, so this shows that the check does not fall back to copying
    // the factory file when the install fails.
    EXPECT_EQ(readBytes(user), "<ZuzavUvivur vers=\"2.0.0\"><user/></ZuzavUvivur>");
}

TEST_F(StartupChecks, ANewerUnreadableOrForeignDefaultMultiIsLeftAsItIs)
{
    const std::string user = defaultMultiPath(0), factory = defaultMultiPath(2);
    writeBytes(factory, "<ZuzavUvivur vers=\"3.0.0\"/>");
    const struct
    {
        // A std::string, not a pointer, as one case holds a zero byte. Its length of 9 is given
        // explicitly because the text would otherwise end at that first byte.
        std::string userBytes;
        bool playingDefault;
        const char* why;
    } cases[] = {
        {"<ZuzavUvivur vers=\"3.1.0\"><mine/></ZuzavUvivur>", true, "newer"},
        {"<ZuzavUvivur vers=\"3.0.0\"><mine/></ZuzavUvivur>", true, "the same version"},
        {std::string("\x00\x01garbage", 9), true, "no version"},
        {"<ZuzavUvivur vers=\"0.0\"/>", true, "version 0"},
        {"<ZuzavUvivur vers=\"2.0.0\"><mine/></ZuzavUvivur>", false, "another multi plays"},
    };
    for (const auto& c : cases)
    {
        writeBytes(user, c.userBytes);
        access.playingDefault = c.playingDefault;
        EXPECT_FALSE(commands->checkDefaultMultiUpgrade(true)) << c.why;
        EXPECT_EQ(readBytes(user), c.userBytes) << c.why << ": byte for byte";
        // The record is not cleared between rounds, so a question from any earlier case would show
        // up here too.
        EXPECT_TRUE(dialogs.asked.empty()) << c.why;
        EXPECT_TRUE(access.installs.empty()) << c.why;
        EXPECT_TRUE(access.storedVersion.empty()) << c.why;
    }
    // Without a factory file there is nothing to upgrade to.
    fs::remove(factory);
    writeBytes(user, "<ZuzavUvivur vers=\"2.0.0\"/>");
    // The last case left this false, which alone would prevent the upgrade; with it true and an
    // older user file, the missing factory file decides.
    access.playingDefault = true;
    EXPECT_FALSE(commands->checkDefaultMultiUpgrade(true));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST(MasterInfoLibraryLines, EachLibraryGivesItsPatchAndSoundsourceLines)
{
    ChecksMaster master;
    // The second entry shows two special cases: the version Beta is joined to the name without
    // "Patches v", and the empty soundsource version gives no line of its own.
    master.libraries[0] = {{"Core Library", "2.1", "1.4"}, {"Keys Expansion", "Beta", ""}};
    master.libraries[1] = {{"Strings Pendant", "1.0.2", ""}};
    EXPECT_EQ(MasterInfoPages::libraryLines(&master, 0),
              (std::vector<std::string>{"Core Library Patches v2.1", "Core Library Soundsources v1.4", "Keys Expansion Beta"}));
    EXPECT_EQ(MasterInfoPages::libraryLines(&master, 1), std::vector<std::string>{"Strings Pendant Patches v1.0.2"});
    EXPECT_TRUE(MasterInfoPages::libraryLines(&master, 2).empty());
    // Without an engine the result is an empty list, not a failure.
    EXPECT_TRUE(MasterInfoPages::libraryLines(nullptr, 0).empty());

    // A record's texts fill their whole arrays: a line takes no more than the array holds.
    class FullRecord : public ChecksMaster
    {
    public:
        bool getInstalledContent(int, XjDynArray& list) override
        {
            list.removeAll();
            list.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
            LibraryProperties record;
            record.clear();
            // Fills the three arrays to the last byte with no terminating zero, so a line is right
            // only if reading stops at the array's end. Each is 32 characters long, as the
            // expected lines show.
            std::memset(record.name, 'N', sizeof(record.name));
            std::memset(record.version, '7', sizeof(record.version));
            std::memset(record.soundsourceVersion, '8', sizeof(record.soundsourceVersion));
            list.append(&record);
            return true;
        }
    } full;
    const std::vector<std::string> lines = MasterInfoPages::libraryLines(&full, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(32, 'N') + " Patches v" + std::string(32, '7'));
    EXPECT_EQ(lines[1], std::string(32, 'N') + " Soundsources v" + std::string(32, '8'));
}

/** The real top pane over the engine with two instrument libraries, in an offscreen frame. */
class InformationPage : public StartupChecks
{
protected:
    // One object with empty callbacks serves as the editor for both the frame and the pane, which
    // need one but send it nothing these tests look at.
    class Editor : public GOControlListener, public VSTGUIEditorInterface
    {
    public:
        void valueChanged(CDrawContext*, CControl*) override {}
        void beginEdit(int32_t) override {}
        void endEdit(int32_t) override {}
    };
    void SetUp() override
    {
        StartupChecks::SetUp();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        // Kind 1 stays empty on purpose, so the page has a gap between the kinds it lists.
        access.master.libraries[0] = {{"Core Library", "2.1", "1.4"}, {"Keys Expansion", "Beta", ""}};
        access.master.libraries[2] = {{"Ostrand Winds", "1.0", "1.0"}};
        goFrame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
        // If no window opens, the pane is never made and the test body is skipped, but TearDown
        // still runs and copes with the null pane.
        ASSERT_NE(goFrame->openWindow(0), nullptr);
        pane = std::make_unique<KestrinMasterPane>(&editor, &access.master, nullptr, goFrame.get());
        pane->setEngineAccess(&access);
        goFrame->addPane(pane.get());
    }
    void TearDown() override
    {
        // The window closes first, then the pane goes before the frame, whose raw pointer it was
        // given. The base class comes last, as it removes the folders and commands set up first.
        if (goFrame != nullptr) goFrame->closeWindow();
        pane.reset();
        goFrame.reset();
        StartupChecks::TearDown();
    }

    // Declared before the frame and the pane, which are given its address, so it is destroyed
    // after them.
    Editor editor;
    std::unique_ptr<GOFrame> goFrame;
    std::unique_ptr<KestrinMasterPane> pane;
};

TEST_F(InformationPage, ListsTheInstalledLibrariesUnderTheirKindsHeadings)
{
    // Stands in for a click on the control that opens the page: the pane goes by its tag and
    // value. No drawing context is needed for that.
    SignalControl ask(MasterInfoPages::kShowInformationTag, 1.0f);
    pane->valueChanged(nullptr, &ask);
    ASSERT_EQ(pane->getCurrentTab(), MasterPaneTab::kInformation);
    ASSERT_NE(pane->getInfoPages()->getInformationPage(), nullptr);
    MultiColumnTextScrollablePane* table = pane->getInfoPages()->getInformationPage()->getSplashTable();
    std::vector<std::string> texts;
    for (int i = 0; i < table->getItemCount(); ++i)
        texts.push_back(table->getItem(i)->getTextPointer());
    // Items come column by column: a heading, then its lines. The product's own line leads the
    // instruments, and the page adds the asterisk, since the engine reports just 2.8.7c.
    EXPECT_EQ(texts, (std::vector<std::string>{"INSTRUMENTS", "Nimbra Software 2.8.7c*", "Core Library Patches v2.1",
                                               "Core Library Soundsources v1.4", "Keys Expansion Beta", "OSTRAND",
                                               "Ostrand Winds Patches v1.0", "Ostrand Winds Soundsources v1.0"}))
        << "no PENDANTS heading without a library of that kind";
    // The OSTRAND column stands in the third place, right of the instruments.
    const CRect instruments = table->getItem(0)->getViewSize();
    // Item 5 is the OSTRAND heading, after INSTRUMENTS at 0 and its four lines at 1 to 4.
    const CRect ostrand = table->getItem(5)->getViewSize();
    EXPECT_EQ(ostrand.top, instruments.top);
    // The empty middle column keeps its width. With a heading at 50 that is 200 wide, OSTRAND
    // would have to start right of 50 + 400 - 10 = 440; the 10 allows for small differences in
    // layout.
    EXPECT_GT(ostrand.left, instruments.left + 2 * instruments.getWidth() - 10);

    auto image = goFrame->getFrameWindow()->renderToImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/information-page-libraries.png"));
}

TEST_F(InformationPage, StartupChecksTellTheUserOfAHoardFolderThatCannotBeWritten)
{
    // The product's folder is in place, but the folder cannot be written: both notices, nothing else.
    fs::create_directories(fs::path(access.master.dataFolder) / "Soundsources");
    access.writable = false;
    // Keeps the upgrade of the default multi, and its questions, out of the record.
    access.playingDefault = false;
    pane->runStartupChecks();
    // The order counts: the folder check's own notice comes first, then the pane's.
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{kNoWriting, "Notice: HOARD folder is not writable."}));
}
} // namespace StartupChecksTests
