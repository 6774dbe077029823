// The main menu's learn tools, learn templates, patch revert and the commands on the instance's defaults
// (default multi, factory reset), headless: MainMenuCommands over a master engine with a real learn table,
// a fake of the learn services that records what it is asked, and a dialog service that answers; and the
// details text of the layers' soundsource browser.

#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnOwner.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/panes/master/tests/LearnTableMaster.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/frame/DialogService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace MainMenuSetupTests
{
/** A part engine of the product's layout. */
class RevertingPart : public SynthEngine
{
public:
    RevertingPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}
};

// Stands in for both interfaces the menu commands talk to. The commands that change learns, files
// or the hardware profile add a line to calls, in the order they arrive, while the getters and the
// other stubs leave no trace. The learn table inside master is a real one, so a test can look at
// either the log or the table.
class SetupAccess : public MasterEngineAccess, public MasterLearnServices
{
public:
    SetupAccess()
    {
        // Eight parts, the same count that getPartCount and the master engine report;
        // getPartEngine indexes this vector by part number.
        for (int i = 0; i < 8; ++i)
            parts.push_back(std::make_unique<RevertingPart>());
    }
    XjEngine* getMasterEngine() override { return &master; }
    int getPartCount() override { return 8; }
    // A part outside 0 to 7 gives null instead of reading past the vector, which the revert test
    // uses with part 9.
    XjEngine* getPartEngine(int part) override { return part >= 0 && part < 8 ? parts[size_t(part)].get() : nullptr; }
    int getLinkState(int) override { return 0; }
    void getMultiName(XjString& name) override { name = "multi"; }
    void getPatchName(int, XjString& name) override { name = "Bright Keys"; }
    bool loadInitialMulti() override { return true; }
    bool clearMulti() override { return true; }
    bool resetPatch(int, bool) override { return true; }
    bool resetLayer(int, int, bool) override { return true; }
    bool saveMultiToFile(const char* path) override
    {
        calls.push_back(std::string("save ") + path);
        // The stream converts to true only if the file opened and took the text. An ofstream makes
        // no folders, so a true result also means that the parent folder was already there.
        return static_cast<bool>(std::ofstream(path) << "multi");
    }
    bool copyLayer(int, int, const char*) override { return false; }
    bool pasteLayer(int, int, const char*) override { return false; }

    int getGuiLinkMode() override { return 0; }
    void setGuiLinkMode(int) override {}
    bool areGuiLinksEnabled() override { return false; }
    void setGuiLinksEnabled(bool) override {}
    int getInputMapperMode() override { return 0; }
    void writeMidiLearnReport(XjString& html) override { html = ""; }
    std::string getHardwareProfileName() override { return {}; }
    int selectHardwareProfile(const char*, const char*, ProfileAttributes&) override { return 1; }
    void leaveHardwareProfile() override { calls.push_back("leave profile"); }
    bool loadMultiFile(const char* path, bool learnOnly) override
    {
        // The prefix tells whether only the learns were asked for or the whole multi. Just the
        // file name is kept, so loading "/x/Desk.midiLrn" for its learns logs "learns
        // Desk.midiLrn".
        calls.push_back(std::string(learnOnly ? "learns " : "multi ") + std::filesystem::path(path).filename().string());
        // Nothing is parsed; the load succeeds when the file is there, so a test has to save a
        // template before it loads one.
        return std::filesystem::exists(path);
    }
    bool writeMultiDocument(const char* path) override
    {
        calls.push_back(std::string("write ") + path);
        return static_cast<bool>(std::ofstream(path) << "<multi/>");
    }
    // Only logged: the learns in master.table stay, and tests that go on using the table count on
    // that.
    void clearLearnsAndCustomControls() override { calls.push_back("clear learns"); }
    void clonePart1Learns() override { calls.push_back("clone"); }

    LearnTableMaster master;
    std::vector<std::unique_ptr<RevertingPart>> parts;
    std::vector<std::string> calls;
};

// The commands work on access through a reference or pointer, so access is declared before them
// and outlives them.
class MainMenuSetupTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the paths below are built from its folder.
        TempFolderTest::SetUp();
        // Both variables are set before the commands exist and before a path is asked for, so that
        // lookups following them land in the temporary folder. The factory reset test deletes a
        // whole Defaults folder there.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        commands = std::make_unique<MainMenuCommands>(access, nullptr);
        commands->setLearnServices(&access);
        // The opener is shared by the whole program, not held by this fixture. It records the path
        // instead of opening a document.
        MasterLearnLinks::setDocumentOpener([this](const char* path) { opened.push_back(path); });
    }
    void TearDown() override
    {
        // The opener captured this fixture, so it has to go before the fixture does; otherwise a
        // later call would write to a destroyed vector.
        MasterLearnLinks::setDocumentOpener({});
        commands.reset();
        TempFolderTest::TearDown();
    }
    std::string dataPath(const char* relative)
    {
        XjString data;
        // The folder comes from the engine rather than from the test's own idea of it, so expected
        // paths follow the same rule as the engine's.
        access.master.getDataFolder(data);
        return (std::filesystem::path(data.getText()) / relative).string();
    }
    static void writeText(const std::string& path, const char* text)
    {
        // Needed because opening an ofstream fails silently when the folder is missing.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    static std::string readText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    SetupAccess access;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenuCommands> commands;
    std::vector<std::string> opened;
};

TEST_F(MainMenuSetupTest, LearnToolsAskFirstAndActOnTheLearnTable)
{
    MidiLearnManager& table = access.master.table;
    const int levelId = 132;
    // Controller 7 on channel 0. A result of 0 or more means the learn was added.
    ASSERT_GE(table.addLearn(levelId, kLearnController, 7, 0, false, false, false, nullptr, 0), 0);
    MidiParamCtrlTableEntry learn;

    // A declined question changes nothing.
    dialogs.answer = false;
    EXPECT_EQ(commands->runCommand(MainMenuCommands::kMakeLearnsOmni, -1, -1), MainMenuCommands::kRefreshNone);
    // The lookup returns the controller number, or -1 when the parameter has no learn, and fills
    // in learn for the channel check.
    ASSERT_EQ(table.getLearnOfParam(0, levelId, &learn), 7);
    EXPECT_EQ(learn.channel, 0);
    commands->runCommand(MainMenuCommands::kClonePart1Learns, -1, -1);
    commands->runCommand(MainMenuCommands::kClearAllLearns, -1, -1);
    EXPECT_TRUE(access.calls.empty());

    dialogs.answer = true;
    // Drops the questions declined above, so the count of four below covers just the four accepted
    // commands.
    dialogs.asked.clear();
    commands->runCommand(MainMenuCommands::kMakeLearnsOmni, -1, -1);
    ASSERT_EQ(table.getLearnOfParam(0, levelId, &learn), 7);
    EXPECT_LT(learn.channel, 0) << "the learn answers any channel";
    commands->runCommand(MainMenuCommands::kClonePart1Learns, -1, -1);
    commands->runCommand(MainMenuCommands::kClonePart1LearnsOmni, -1, -1);
    commands->runCommand(MainMenuCommands::kClearAllLearns, -1, -1);
    // Both clone commands reach the same service call, so the log cannot tell them apart. The omni
    // command is missing here because it works on the table directly.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"clone", "clone", "clear learns"}));
    ASSERT_EQ(dialogs.asked.size(), 4u);
    // rfind with position 0 can only match at the start, which makes this a test for the beginning
    // of the question.
    EXPECT_EQ(dialogs.asked[0].rfind("Caution: This command will make all non-cloned MIDI learn settings omni", 0), 0u);
    EXPECT_EQ(dialogs.asked[3], "Caution: Clear All MIDI Learns?");

    // The browser learns go; the parameter learn stays.
    ASSERT_GE(table.addLearn(kLearnPatchTarget, kLearnProgramChange, 3, 0, false, false, false, nullptr, 0), 0);
    commands->runCommand(MainMenuCommands::kClearBrowserLearns, -1, -1);
    EXPECT_EQ(table.getLearnOfParam(0, kLearnPatchTarget, &learn), -1);
    EXPECT_EQ(table.getLearnOfParam(0, levelId, &learn), 7);
    EXPECT_EQ(dialogs.asked.back(), "Caution: Clear All Browser MIDI Learns?  This will only clear browser learns; "
                                    "this will not clear parameter learns.");

    // Unlearn next parameter: the next parameter touched loses its learns.
    commands->runCommand(MainMenuCommands::kUnlearnNextParameter, -1, -1);
    // The command by itself only arms the table; this touch is what removes the learn.
    table.learnParameter(levelId);
    EXPECT_EQ(table.getLearnOfParam(0, levelId, &learn), -1);
}

TEST_F(MainMenuSetupTest, TemplatesAreWholeMultiDocumentsOfWhichLoadingTakesTheLearns)
{
    const std::string templates = dataPath("Settings Library/Presets/MIDI Learn");
    // Chosen without an extension, to show that saving adds it: "Desk" is written as
    // "Desk.midiLrn".
    dialogs.chosen = templates + "/Desk";
    commands->runCommand(MainMenuCommands::kSaveTemplate, -1, -1);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, FileSelectorRequest::Kind::saveFile);
    EXPECT_EQ(dialogs.requests[0].initialFolder, templates);
    EXPECT_EQ(dialogs.requests[0].proposedName, "Untitled.midiLrn");
    EXPECT_TRUE(std::filesystem::is_directory(templates)) << "the folder is made when missing";
    EXPECT_EQ(access.calls, std::vector<std::string>{"write " + templates + "/Desk.midiLrn"});
    EXPECT_EQ(readText(templates + "/Desk.midiLrn"), "<multi/>");

    access.calls.clear();
    dialogs.chosen = templates + "/Desk.midiLrn";
    commands->runCommand(MainMenuCommands::kLoadTemplate, -1, -1);
    EXPECT_EQ(dialogs.requests.back().kind, FileSelectorRequest::Kind::openFile);
    // The order matters: the old learns are cleared before the template's are read, since clearing
    // afterwards would remove the new ones too.
    EXPECT_EQ(access.calls, (std::vector<std::string>{"clear learns", "learns Desk.midiLrn", "leave profile"}));

    // A cancelled dialog does nothing.
    access.calls.clear();
    dialogs.chosen.clear();
    commands->runCommand(MainMenuCommands::kLoadTemplate, -1, -1);
    commands->runCommand(MainMenuCommands::kSaveTemplate, -1, -1);
    EXPECT_TRUE(access.calls.empty());
}

TEST_F(MainMenuSetupTest, RevertAsksAndAlwaysRefreshes)
{
    dialogs.answer = false;
    // Even a declined revert asks for a full refresh, unlike the declined learn command, which
    // returns kRefreshNone.
    EXPECT_EQ(commands->runCommand(MainMenuCommands::kRevertPatch, 2, 0), MainMenuCommands::kRefreshAll);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"Caution: Revert the part?"});
    // A part without a saved patch has nothing to reload.
    dialogs.answer = true;
    EXPECT_FALSE(commands->revertPatch(2));
    // Part 9 has no engine, so this covers the null result of getPartEngine.
    EXPECT_FALSE(commands->revertPatch(9));
}

TEST_F(MainMenuSetupTest, SaveAsDefaultMultiWritesTheUsersDefaultMultiFile)
{
    XjString path;
    // Kind 0 is the user's own default multi; the factory reset test reads the factory one with
    // kind 2.
    access.master.getDefaultMultiPath(path, 0);
    EXPECT_EQ(commands->runCommand(MainMenuCommands::kSaveAsDefaultMulti, -1, -1), MainMenuCommands::kRefreshNone);
    EXPECT_EQ(access.calls, std::vector<std::string>{std::string("save ") + path.getText()});
    EXPECT_TRUE(std::filesystem::exists(path.getText()));
    EXPECT_TRUE(dialogs.asked.empty()) << "it asks nothing";

    commands->runCommand(MainMenuCommands::kReferenceGuide, -1, -1);
    EXPECT_EQ(opened, std::vector<std::string>{MainMenuCommands::kReferenceGuideUrl});
}

TEST_F(MainMenuSetupTest, FactoryResetCopiesEachFileOrSaysWhyNot)
{
    XjString factoryMulti, userMulti, learnDefault;
    access.master.getDefaultMultiPath(factoryMulti, 2);
    access.master.getDefaultMultiPath(userMulti, 0);
    access.master.getDefaultMidiLearnPath(learnDefault, true);
    const std::string factorySettings = dataPath("Defaults/Factory/User Settings Factory.xml");
    const std::string userSettings = dataPath("Defaults/User Settings.xml");
    const std::string success = "Notice: Your preferences and default data have been reset to factory defaults.  "
                                "This will take effect the next time you instantiate this plugin";
    struct Case
    {
        const char* name;
        bool factoryMultiExists, factorySettingsExist, settingsProtected;
        // The notices expected after the question, in the order they appear.
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"all present", true, true, false, {success}},
        {"protected preferences", true, true, true,
         {"Notice: Your user preference file is write-protected.  Cannot reset."}},
        {"no factory files", false, false, false,
         {"Notice: Cannot find factory default data at " + std::string(factoryMulti.getText()),
          "Notice: Cannot find factory user preference file at " + factorySettings}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty Defaults folder, so a factory file written for one row
        // cannot satisfy the next.
        std::filesystem::remove_all(dataPath("Defaults"));
        writeText(userMulti.getText(), "user multi");
        writeText(userSettings, "user settings");
        writeText(learnDefault.getText(), "learns");
        if (c.factoryMultiExists) writeText(factoryMulti.getText(), "factory multi");
        if (c.factorySettingsExist) writeText(factorySettings, "factory settings");
        if (c.settingsProtected) std::filesystem::permissions(userSettings, std::filesystem::perms::owner_read);

        // Declined: nothing changes.
        dialogs.answer = false;
        dialogs.asked.clear();
        commands->runCommand(MainMenuCommands::kResetToFactory, -1, -1);
        EXPECT_EQ(dialogs.asked.size(), 1u);
        // An accepted reset removes this file in every row, so finding it here shows that the
        // declined one did not run.
        EXPECT_TRUE(std::filesystem::exists(learnDefault.getText()));

        dialogs.answer = true;
        dialogs.asked.clear();
        commands->runCommand(MainMenuCommands::kResetToFactory, -1, -1);
        ASSERT_FALSE(dialogs.asked.empty());
        EXPECT_EQ(dialogs.asked.front(), "Caution: This will restore the factory settings. This will overwrite your "
                                         "default data and your user preferences. Proceed?");
        // The first entry is the question itself, checked above; the rest must match the row's
        // notices exactly.
        EXPECT_EQ(std::vector<std::string>(dialogs.asked.begin() + 1, dialogs.asked.end()), c.notices);
        // The two files are handled separately: with protected preferences the multi is still
        // replaced while the settings keep "user settings".
        EXPECT_EQ(readText(userMulti.getText()), c.factoryMultiExists ? "factory multi" : "user multi");
        EXPECT_EQ(readText(userSettings),
                  c.factorySettingsExist && !c.settingsProtected ? "factory settings" : "user settings");
        EXPECT_FALSE(std::filesystem::exists(learnDefault.getText())) << "the default learns go in any case";
        // Gives the owner write permission back, so that the protected row leaves an ordinary file
        // for the cleanup that follows.
        std::filesystem::permissions(userSettings, std::filesystem::perms::owner_all);
    }
}
} // namespace MainMenuSetupTests

namespace MainMenuSetupTests
{
TEST(SoundsourceBrowserDetails, AuthorAndSpecsLinesComeBeforeTheTagsLine)
{
    struct Case
    {
        const char* attributes;
        const char* expected;
    };
    // Repeated authors are joined with a comma, and Category and Keywords share the tags line. The
    // comparison is exact, so the two blanks after "Keys" count.
    const Case cases[] = {
        {"author=Ann;author=Bo;specs=24 bit;Category=Keys;", "AUTHOR: Ann, Bo\nSPECS: 24 bit\nTAGS: Keys  "},
        // Without author or specs only the tags line is written.
        {"Category=Pad;Keywords=air;", "TAGS: Pad, air"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SimpleEntryDescriptor entry;
        entry.attributes.fromText(c.attributes, true);
        XjString text;
        SoundsourceBrowserPane::writeDetailsText(entry, text);
        EXPECT_STREQ(text.getText(), c.expected) << c.attributes;
    }
}
} // namespace MainMenuSetupTests
