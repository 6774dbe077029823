// The top pane's GUI links, learn report and hardware-profile menu, headless: the page codes against the
// table of pages they name, training and navigation through the master engine's message slots, the
// learn report's file, and the profile menu over profile folders on disk (user tweaks, bounded files,
// failures), with a fake of the master engine's learn services and a dialog service that answers.

#include "gui/panes/master/GuiLinkCodes.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/master/MasterPaneRules.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnOwner.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/panes/master/tests/LearnTableMaster.h"
#include "gui/panes/part/tests/PartEnginesAccess.h"
#include "gui/panes/tests/PaneImages.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace LearnLinksTests
{
/** The master's services over real part engines; records the loads and the profile calls. */
class LinkTestAccess : public PartEnginesAccess, public MasterLearnServices
{
public:
    bool loadInitialMulti() override { return calls.push_back("initial multi"), true; }

    int getGuiLinkMode() override { return mode; }
    void setGuiLinkMode(int m) override { mode = m; }
    bool areGuiLinksEnabled() override { return linksOn; }
    void setGuiLinksEnabled(bool on) override { linksOn = on; }
    int getInputMapperMode() override { return mapperMode; }
    bool takeLearnsChanged() override { return std::exchange(learnsChanged, false); }
    void writeMidiLearnReport(XjString& html) override { html = "<HTML>learns</HTML>"; }
    std::string getHardwareProfileName() override { return profile; }
    int selectHardwareProfile(const char* name, const char*, ProfileAttributes& attributes) override
    {
        calls.push_back(std::string("select ") + name);
        profile = name;
        attributes.url = "https://example.invalid/guide";
        return portOpens ? 1 : 0;
    }
    void leaveHardwareProfile() override
    {
        calls.push_back("leave");
        profile.clear();
    }
    bool loadMultiFile(const char* path, bool learnOnly) override
    {
        calls.push_back(std::string(learnOnly ? "learns " : "multi ") + std::filesystem::path(path).filename().string());
        return true;
    }
    bool writeMultiDocument(const char* path) override
    {
        calls.push_back(std::string("write ") + std::filesystem::path(path).filename().string());
        return static_cast<bool>(std::ofstream(path) << "<ZuzavUvivur >\n</ZuzavUvivur>\n");
    }
    void clearLearnsAndCustomControls() override { calls.push_back("clear learns"); }

    std::vector<std::string> calls;
    int mode = 0;
    bool linksOn = true;
    int mapperMode = 0;
    bool portOpens = true;
    bool learnsChanged = false;
    std::string profile;
};

class LinkTestDialogs : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + ": " + text);
        return answer;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    bool answer = true;
    std::vector<std::string> shown;
};

class LinkTestEditorEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
};

/** Layer-local id 1 (the level) of layer l of part p. */
int linkTestLayerLevel(int part, int layer)
{
    return MasterPaneRules::kFirstPartId + MasterPaneRules::kPartStride * part + 7 + 422 * layer + 1;
}
} // namespace LearnLinksTests

using LearnLinksTests::LinkTestAccess;
using LearnLinksTests::LinkTestDialogs;
using LearnLinksTests::LinkTestEditorEnd;
using LearnLinksTests::linkTestLayerLevel;

//==============================================================================
TEST(GuiLinkCodes, EveryPageOnScreenHasTheCodeThatBringsItBack)
{
    struct Case
    {
        GuiLinkScreen screen;
        int layer, page;
    };
    const int part = MasterPaneTab::kFirstPart + 2;
    const Case cases[] = {
        {{MasterPaneTab::kMulti, -1, 0}, 255, 1},
        {{MasterPaneTab::kSystem, -1, 0}, 255, 9},
        {{MasterPaneTab::kMultiBrowser, -1, 0}, 255, 10},
        {{part, SynthEnginePane::kOrbPage, 0}, 255, 20},
        {{part, SynthEnginePane::kCustomPage, 0}, 255, 21},
        {{part, SynthEnginePane::kArpPage, 0}, 255, 22},
        {{part, SynthEnginePane::kMainPage, 0, 4, PerPartMainPane::kLayerOverviewPosition}, 255, 23},
        {{part, SynthEnginePane::kMainPage, 0, 4, PerPartMainPane::kInfoPosition}, 255, 31},
        {{part, SynthEnginePane::kEffectsPage, SynthEnginePane::kCommonRackPage}, 255, 24},
        {{part, SynthEnginePane::kEffectsPage, SynthEnginePane::kAuxRackPage}, 255, 25},
        {{part, SynthEnginePane::kEffectsPage, 3}, 2, 44},
        {{part, SynthEnginePane::kBrowserPage, 0}, 255, 26},
        {{part, SynthEnginePane::kVelPage, 0}, 255, 32},
        {{part, SynthEnginePane::kLayerAPage + 3, 0}, 3, 50},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GuiLinkCodes::encode(c.screen), std::make_pair(c.layer, c.page)) << c.page;
        GuiLinkScreen back;
        ASSERT_TRUE(GuiLinkCodes::decode(c.layer, c.page, back)) << c.page;
        EXPECT_EQ(back.partPage, MasterPaneTab::isPartTab(c.screen.topTab) ? c.screen.partPage : -1) << c.page;
        if (c.screen.partPage == SynthEnginePane::kEffectsPage)
        {
            EXPECT_EQ(back.effectsPage, c.screen.effectsPage);
        }
        // The Main page comes back with its switch where it was; other pages leave the switch alone.
        EXPECT_EQ(back.mainPosition, c.screen.mainPosition) << c.page;
    }
    // A Main page whose switch is not known gets the overview's code.
    EXPECT_EQ(GuiLinkCodes::encode(GuiLinkScreen{part, SynthEnginePane::kMainPage, 0}), std::make_pair(255, 23));
    // Pages that have no code, or a layer the part lacks, leave the cleared code.
    for (const GuiLinkScreen& none : {GuiLinkScreen{MasterPaneTab::kPicture, -1, 0},
                                      GuiLinkScreen{part, SynthEnginePane::kNoKeyPage, 0},
                                      GuiLinkScreen{part, SynthEnginePane::kLayerAPage + 2, 0, 2}})
        EXPECT_EQ(GuiLinkCodes::encode(none), std::make_pair(255, 0));
    // Codes only obeyed bring up their layer's tab; codes without a page or a layer bring up nothing.
    for (const int page : {40, 41, 27, 30, 42, 45, 46, 58, 60, 66, 80, 83})
    {
        GuiLinkScreen screen;
        ASSERT_TRUE(GuiLinkCodes::decode(1, page, screen)) << page;
        EXPECT_EQ(screen.partPage, SynthEnginePane::kLayerAPage + 1) << page;
    }
    GuiLinkScreen screen;
    EXPECT_FALSE(GuiLinkCodes::decode(255, 50, screen));
    EXPECT_FALSE(GuiLinkCodes::decode(255, 44, screen));
    EXPECT_FALSE(GuiLinkCodes::decode(0, 0, screen));
    EXPECT_FALSE(GuiLinkCodes::decode(0, 99, screen));
    EXPECT_FALSE(GuiLinkCodes::decode(0, 11, screen));
}

//==============================================================================
/** A top pane with real part editors in an offscreen frame over the fake master. */
class LearnLinksPaneTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        DialogService::setCurrent(&dialogs);
        MasterLearnLinks::setDocumentOpener([this](const char* path) { opened.push_back(path); });
        goFrame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
        ASSERT_NE(goFrame->openWindow(0), nullptr);
        pane = std::make_unique<KestrinMasterPane>(&editor, &fake.master, nullptr, goFrame.get());
        pane->setEngineAccess(&fake);
        goFrame->addPane(pane.get());
        ASSERT_NE(pane->getLearnLinks(), nullptr);
        ASSERT_NE(pane->getProfileMenu(), nullptr);
    }
    void TearDown() override
    {
        goFrame->closeWindow();
        pane.reset();
        goFrame.reset();
        MasterLearnLinks::setDocumentOpener(nullptr);
        DialogService::setCurrent(nullptr);
        TempFolderTest::TearDown();
    }
    SynthEnginePane* partEditor(int part) { return dynamic_cast<SynthEnginePane*>(pane->getPartPane(part)); }
    /** The master engine posts the touched control in slot; the pane's idle takes it. */
    void touch(int slot, MidiLearnEvent& event, int value)
    {
        fake.master.postRequest(&event, slot, value);
        pane->idle();
    }
    std::string statusText() const
    {
        const char* text = pane->getStatusDisplay()->getText();
        return text != nullptr ? text : "";
    }

    LinkTestAccess fake;
    LinkTestDialogs dialogs;
    LinkTestEditorEnd editor;
    std::vector<std::string> opened;
    std::unique_ptr<GOFrame> goFrame;
    std::unique_ptr<KestrinMasterPane> pane;
};

TEST_F(LearnLinksPaneTest, TrainingLinksALearnedControlToThePageOnScreenAndRefusesAnUnlearnedOne)
{
    MidiLearnManager& learns = fake.master.table;
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(0, 1), kLearnController, 40, 0, false, false, false, nullptr, 0), 0);
    GOHierMenu& menu = *pane->getMainMenu();
    const auto enabled = [&](int command) { return MainMenuCommands::findItem(menu, command)->isEnabled(); };

    // Start: a notice the first time in the process only, training on, links switched on.
    fake.linksOn = false;
    pane->runMenuCommand(MasterLearnLinks::kStartTraining);
    ASSERT_LE(dialogs.shown.size(), 1u);
    for (const std::string& shown : dialogs.shown)
        EXPECT_EQ(shown.rfind("Notice: Display a pane, then touch all MIDI keyboard controls", 0), 0u);
    EXPECT_EQ(fake.mode, 1);
    EXPECT_TRUE(fake.linksOn);
    pane->getLearnLinks()->prepareMainMenu(menu);
    EXPECT_FALSE(enabled(MasterLearnLinks::kStartTraining));
    EXPECT_FALSE(enabled(MasterLearnLinks::kClearOneLink));
    EXPECT_TRUE(enabled(MasterLearnLinks::kPauseTraining));

    // Part 1's layer B page on screen: touching controller 40 links it there.
    partEditor(0)->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    MidiLearnEvent cc40{kLearnController, 0, 40, false};
    touch(MasterLearnLinks::kNewLinkSlot, cc40, 90);
    EXPECT_EQ(learns.getGuiLink(cc40, 90), std::make_pair(1, 50));
    EXPECT_EQ(statusText(), "New GUI link MIDI=40 (50)");

    // An unlearned controller is refused with a notice; the stored link stays.
    MidiLearnEvent cc41{kLearnController, 0, 41, false};
    touch(MasterLearnLinks::kNewLinkSlot, cc41, 90);
    EXPECT_EQ(dialogs.shown.back().rfind("Notice: The MIDI control you touched is not learned", 0), 0u);
    EXPECT_EQ(learns.getGuiLink(cc40, 90), std::make_pair(1, 50));

    // Paused, the menu turns back; started again, no second notice.
    pane->runMenuCommand(MasterLearnLinks::kPauseTraining);
    EXPECT_EQ(fake.mode, 0);
    pane->getLearnLinks()->prepareMainMenu(menu);
    EXPECT_TRUE(enabled(MasterLearnLinks::kStartTraining));
    EXPECT_FALSE(enabled(MasterLearnLinks::kPauseTraining));
    const size_t notices = dialogs.shown.size();
    pane->runMenuCommand(MasterLearnLinks::kStartTraining);
    EXPECT_EQ(dialogs.shown.size(), notices);
}

TEST_F(LearnLinksPaneTest, TouchingALinkedControlAgainMovesItsLinkToThePageNowOnScreen)
{
    MidiLearnManager& learns = fake.master.table;
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(0, 0), kLearnController, 50, 0, false, false, false, nullptr, 0), 0);
    fake.mode = 1;
    pane->selectTab(MasterPaneTab::kSystem);
    MidiLearnEvent cc50{kLearnController, 0, 50, false};
    touch(MasterLearnLinks::kNewLinkSlot, cc50, 10);
    EXPECT_EQ(learns.getGuiLink(cc50, 10), std::make_pair(255, 9));
    pane->selectTab(MasterPaneTab::kMulti);
    touch(MasterLearnLinks::kNewLinkSlot, cc50, 10);
    EXPECT_EQ(learns.getGuiLink(cc50, 10), std::make_pair(255, 1));
    // Outside training the slot stores nothing.
    fake.mode = 0;
    pane->selectTab(MasterPaneTab::kSystem);
    touch(MasterLearnLinks::kNewLinkSlot, cc50, 10);
    EXPECT_EQ(learns.getGuiLink(cc50, 10), std::make_pair(255, 1));
}

TEST_F(LearnLinksPaneTest, ALinkedControlBringsUpItsPartAndPageUnlessSomethingHoldsTheScreen)
{
    MidiLearnManager& learns = fake.master.table;
    // Controller 60 drives layer C's level; its link names layer C's page, the part comes from the channel.
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(2, 2), kLearnController, 60, -1, false, false, false, nullptr, 0), 0);
    fake.mode = 1;
    pane->createPartPane(2, true);
    partEditor(2)->selectTab(SynthEnginePane::kLayerAPage + 2, false);
    MidiLearnEvent cc60{kLearnController, 2, 60, false};
    touch(MasterLearnLinks::kNewLinkSlot, cc60, 64);
    fake.mode = 0;

    // Elsewhere on screen, the control moves on part 3's channel: part 3's layer C page comes up.
    partEditor(2)->selectTab(SynthEnginePane::kMainPage, false);
    pane->selectTab(MasterPaneTab::kSystem);
    touch(MasterLearnLinks::kNavigateSlot, cc60, 70);
    EXPECT_EQ(pane->getCurrentTab(), 2);
    EXPECT_EQ(partEditor(2)->getCurrentIndex(), SynthEnginePane::kLayerAPage + 2);

    // On the second channel the same code brings up part 2, whose editor is built for it.
    ASSERT_EQ(partEditor(1), nullptr);
    MidiLearnEvent onPartTwo{kLearnController, 1, 60, false};
    touch(MasterLearnLinks::kNavigateSlot, onPartTwo, 70);
    ASSERT_NE(partEditor(1), nullptr);
    EXPECT_EQ(pane->getCurrentTab(), 1);
    EXPECT_EQ(partEditor(1)->getCurrentIndex(), SynthEnginePane::kLayerAPage + 2);

    // Nothing moves while links are off, while the input mapper runs, or while a part shows its browser.
    pane->selectTab(MasterPaneTab::kSystem);
    fake.linksOn = false;
    touch(MasterLearnLinks::kNavigateSlot, cc60, 71);
    fake.linksOn = true;
    fake.mapperMode = 1;
    touch(MasterLearnLinks::kNavigateSlot, cc60, 72);
    fake.mapperMode = 0;
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kSystem);
    pane->selectTab(2);
    partEditor(2)->selectTab(SynthEnginePane::kBrowserPage, false);
    touch(MasterLearnLinks::kNavigateSlot, cc60, 73);
    EXPECT_EQ(partEditor(2)->getCurrentIndex(), SynthEnginePane::kBrowserPage);
}

TEST_F(LearnLinksPaneTest, ALinkMadeOnTheMainPageBringsBackItsSwitchPosition)
{
    MidiLearnManager& learns = fake.master.table;
    // Controller 80 is linked with the patch information shown, controller 81 with the layer overview.
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(0, 0), kLearnController, 80, 0, false, false, false, nullptr, 0), 0);
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(0, 1), kLearnController, 81, 0, false, false, false, nullptr, 0), 0);
    MidiLearnEvent cc80{kLearnController, 0, 80, false};
    MidiLearnEvent cc81{kLearnController, 0, 81, false};
    pane->selectTab(0);
    SynthEnginePane* editor = partEditor(0);
    ASSERT_NE(editor, nullptr);
    auto* main = dynamic_cast<PerPartMainPane*>(editor->getPage(SynthEnginePane::kMainPage));
    ASSERT_NE(main, nullptr);
    editor->selectTab(SynthEnginePane::kMainPage, false);
    fake.mode = 1;
    main->showInfoOrLayers(PerPartMainPane::kInfoPosition);
    touch(MasterLearnLinks::kNewLinkSlot, cc80, 64);
    EXPECT_EQ(learns.getGuiLink(cc80, 64), std::make_pair(255, 31));
    EXPECT_EQ(statusText(), "New GUI link MIDI=80 (31)");
    main->showInfoOrLayers(PerPartMainPane::kLayerOverviewPosition);
    touch(MasterLearnLinks::kNewLinkSlot, cc81, 64);
    EXPECT_EQ(learns.getGuiLink(cc81, 64), std::make_pair(255, 23));
    fake.mode = 0;

    // Each controller brings the Main page back with its own position, whatever was on screen before.
    struct Case
    {
        MidiLearnEvent* event;
        int pageBefore, positionBefore, position;
    };
    const Case cases[] = {
        {&cc80, SynthEnginePane::kMainPage, PerPartMainPane::kLayerOverviewPosition, PerPartMainPane::kInfoPosition},
        {&cc81, SynthEnginePane::kMainPage, PerPartMainPane::kInfoPosition, PerPartMainPane::kLayerOverviewPosition},
        {&cc80, SynthEnginePane::kArpPage, PerPartMainPane::kLayerOverviewPosition, PerPartMainPane::kInfoPosition},
        {&cc81, SynthEnginePane::kLayerAPage, PerPartMainPane::kInfoPosition, PerPartMainPane::kLayerOverviewPosition},
    };
    for (const Case& c : cases)
    {
        editor->selectTab(c.pageBefore, false);
        main->showInfoOrLayers(c.positionBefore);
        pane->selectTab(MasterPaneTab::kSystem);
        touch(MasterLearnLinks::kNavigateSlot, *c.event, 70);
        EXPECT_EQ(pane->getCurrentTab(), 0) << c.event->number;
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage) << c.event->number;
        EXPECT_EQ(main->getInfoOrLayersPosition(), c.position) << c.event->number << " from page " << c.pageBefore;
        // Trained again where it brought the screen, the link keeps its code.
        EXPECT_EQ(GuiLinkCodes::encode(pane->getLearnLinks()->currentScreen()), learns.getGuiLink(*c.event, 70));
    }
}

TEST_F(LearnLinksPaneTest, ClearingLinksAsksFirstAndTheSwitchSaysWhatItDid)
{
    MidiLearnManager& learns = fake.master.table;
    ASSERT_GE(learns.addLearn(linkTestLayerLevel(0, 0), kLearnController, 70, 0, false, false, false, nullptr, 0), 0);
    MidiLearnEvent cc70{kLearnController, 0, 70, false};
    ASSERT_GE(learns.storeGuiLink(cc70, -1, 255, 22), 0);

    dialogs.answer = false;
    pane->runMenuCommand(MasterLearnLinks::kClearAllLinks);
    EXPECT_EQ(dialogs.shown.back(), "Caution: Clear all GUI-link data?");
    EXPECT_EQ(learns.getGuiLink(cc70, -1).second, 22);
    pane->runMenuCommand(MasterLearnLinks::kClearOneLink);
    EXPECT_EQ(fake.mode, 0);
    dialogs.answer = true;
    pane->runMenuCommand(MasterLearnLinks::kClearOneLink);
    EXPECT_EQ(fake.mode, 2);
    fake.mode = 1;
    pane->runMenuCommand(MasterLearnLinks::kClearAllLinks);
    EXPECT_EQ(fake.mode, 0);
    EXPECT_EQ(learns.getGuiLink(cc70, -1), std::make_pair(255, 0));

    pane->runMenuCommand(MasterLearnLinks::kToggleLinks);
    EXPECT_FALSE(fake.linksOn);
    EXPECT_EQ(statusText(), "Disabling GUI-links");
    pane->runMenuCommand(MasterLearnLinks::kToggleLinks);
    EXPECT_EQ(statusText(), "Enabling GUI-links");
}

TEST_F(LearnLinksPaneTest, TheLearnReportIsWrittenWithItsNewlineAndOpenedFromBothMenus)
{
    pane->runMenuCommand(MasterLearnLinks::kShowAssignments);
    const std::string path = MasterLearnLinks::reportPath();
    EXPECT_EQ(path, folder + "/cache/Halcyra/MidiLearnReport.html");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "<HTML>learns</HTML>\n");
    ASSERT_EQ(opened, std::vector<std::string>{path});
    // The parameter menu's "Show Full MIDI Learn Report" reaches the same report.
    pane->getMenuServices()->showLearnReport();
    EXPECT_EQ(opened.size(), 2u);
}

//==============================================================================
/** The profile menu over a profiles folder of one maker with two profiles. */
class ProfileMenuTest : public LearnLinksPaneTest
{
protected:
    void SetUp() override
    {
        LearnLinksPaneTest::SetUp();
        menu = pane->getProfileMenu();
        root = menu->profilesFolder();
        // The product's data folder is found once per process: each test starts from no profiles and no tweaks.
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(menu->userFolder());
        for (const char* profile : {"Alpha", "Beta"})
        {
            const std::filesystem::path at = std::filesystem::path(root) / "Maker" / profile;
            std::filesystem::create_directories(at / "files");
            std::ofstream(at / "attrib.txt") << "<HWP >\n</HWP>\n";
            std::ofstream(at / "files" / (std::string(profile) + ".mlt_nbr")) << "<ZuzavUvivur >\n</ZuzavUvivur>\n";
            std::ofstream(at / (std::string(profile) + ".midiLrn")) << "<ZuzavUvivur >\n</ZuzavUvivur>\n";
        }
        std::filesystem::create_directories(std::filesystem::path(root) / ".hidden" / "Gamma");
        menu->prepare();
    }
    bool entryEnabled(const char* text)
    {
        for (CMenuItem* item : menu->getMenu()->getItems())
            if (item != nullptr && item->getTitle() == text) return item->isEnabled();
        ADD_FAILURE() << "no entry " << text;
        return false;
    }

    HardwareProfileMenu* menu = nullptr;
    std::string root;
};

TEST_F(ProfileMenuTest, TheMenuListsTheProfilesOnDiskAndGreysWhatNeedsAProfile)
{
    EXPECT_EQ(menu->findEntry("None"), 0);
    EXPECT_GE(menu->findEntry("Alpha"), 1);
    EXPECT_GE(menu->findEntry("Beta"), 1);
    EXPECT_EQ(menu->findEntry("Gamma"), -1) << "hidden folders are no makers";
    EXPECT_FALSE(entryEnabled("Save User Tweaks"));
    EXPECT_FALSE(entryEnabled("Clear User Tweaks (Restore Factory Defaults)"));
    EXPECT_FALSE(entryEnabled("Save as Default Multi"));
    EXPECT_TRUE(entryEnabled("Open Hardware Profile Guide"));

    // Without a profile, saving tweaks only warns.
    menu->choose(menu->getMenu()->getEntryCount() - 6);
    EXPECT_EQ(dialogs.shown.back(), "Notice: Select a HW profile before saving user tweaks");
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                            [](const std::string& c) { return c.rfind("write", 0) == 0; }),
              0);
}

TEST_F(ProfileMenuTest, AProfileLoadsItsMultiAndTemplateAndAUserTweakWinsAndSaysSo)
{
    XjString preference;
    ASSERT_TRUE(menu->selectProfile("Maker", "Alpha"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"select Alpha", "multi Alpha.mlt_nbr", "learns Alpha.midiLrn"}));
    EXPECT_TRUE(menu->isSwitchOn());
    getPreference("HW Profiles", "HW Alpha", preference);
    EXPECT_STREQ(preference.getText(), "yes");
    EXPECT_EQ(pane->getCurrentTab(), 0);

    // Saved tweaks go to the user folder under both file names; the next choice loads them.
    menu->prepare();
    EXPECT_TRUE(entryEnabled("Save User Tweaks"));
    menu->choose(menu->getMenu()->getEntryCount() - 6);
    ASSERT_TRUE(std::filesystem::exists(menu->userFolder() + "/Alpha.midiLrn"));
    ASSERT_TRUE(std::filesystem::exists(menu->userFolder() + "/Alpha.mlt_nbr"));
    menu->prepare();
    EXPECT_TRUE(entryEnabled("Clear User Tweaks (Restore Factory Defaults)"));
    fake.calls.clear();
    ASSERT_TRUE(menu->selectProfile("Maker", "Alpha"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"select Alpha", "multi Alpha.mlt_nbr", "learns Alpha.midiLrn"}));
    EXPECT_EQ(statusText(), "Found a User tweaks profile for this synth. Using it.");

    // Clearing the tweaks deletes them and reloads the factory files.
    fake.calls.clear();
    menu->choose(menu->getMenu()->getEntryCount() - 5);
    EXPECT_EQ(dialogs.shown.back(), "Caution: Clear user tweaks and restore factory default profile?");
    EXPECT_FALSE(std::filesystem::exists(menu->userFolder() + "/Alpha.midiLrn"));
    EXPECT_FALSE(std::filesystem::exists(menu->userFolder() + "/Alpha.mlt_nbr"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"learns Alpha.midiLrn", "multi Alpha.mlt_nbr"}));
    EXPECT_EQ(statusText(), "User tweaks cleared.");

    // The guide opens the profile's own page; "None" clears the learns, loads the initial multi and leaves.
    menu->choose(menu->getMenu()->getEntryCount() - 3);
    EXPECT_EQ(opened.back(), "https://example.invalid/guide");
    fake.calls.clear();
    menu->choose(0);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"clear learns", "initial multi", "leave"}));
    EXPECT_FALSE(menu->isSwitchOn());
    menu->choose(menu->getMenu()->getEntryCount() - 3);
    EXPECT_EQ(opened.back(), HardwareProfileMenu::kGuideUrl);
}

TEST_F(ProfileMenuTest, AnEditorOpenedOnARestoredProfileTakesItUp)
{
    fake.profile = "Beta";
    goFrame->removePane(pane.get());
    pane = std::make_unique<KestrinMasterPane>(&editor, &fake.master, nullptr, goFrame.get());
    pane->setEngineAccess(&fake);
    goFrame->addPane(pane.get());
    HardwareProfileMenu* reopened = pane->getProfileMenu();
    EXPECT_TRUE(reopened->isSwitchOn());
    EXPECT_EQ(std::filesystem::path(reopened->getFactoryMulti()).filename(), "Beta.mlt_nbr");
    EXPECT_EQ(std::filesystem::path(reopened->getFactoryTemplate()).filename(), "Beta.midiLrn");
    XjString shown;
    reopened->getMenu()->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "Beta");
    // Its tweaks can be saved at once.
    reopened->choose(reopened->getMenu()->getEntryCount() - 6);
    EXPECT_TRUE(std::filesystem::exists(reopened->userFolder() + "/Beta.midiLrn"));
}

TEST_F(ProfileMenuTest, TheMenuShowsTheCurrentProfileAtBothMagnifications)
{
    ASSERT_TRUE(menu->selectProfile("Maker", "Alpha"));
    XjString shown;
    menu->getMenu()->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "Alpha");
    for (const double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        CFrame& window = *goFrame->getFrameWindow();
        window.setSize(int(1160 * scale + 0.5), int(670 * scale + 0.5));
        const CRect area = window.contentToWindow(menu->getMenu()->getViewSize());
        menu->getMenu()->setVisible(false);
        auto without = window.renderToImage();
        menu->getMenu()->setVisible(true);
        auto with = window.renderToImage();
        CFrame::setMagnification(1.0);
        ASSERT_NE(with, nullptr);
        EXPECT_GT(differingPixels(*without, *with, area), 40) << "the profile's name is drawn at " << scale;
        const std::string name = scale == 1.0 ? "/hardware-profile-menu-1.0.png" : "/hardware-profile-menu-1.2.png";
        EXPECT_TRUE(with->savePng(std::string(NIMBRA_BUILD_DIR) + name));
    }
}

TEST_F(ProfileMenuTest, BrokenProfilesAreReportedAndOversizedFilesAreNotRead)
{
    // A profile whose port does not open is used all the same, with the notice.
    fake.portOpens = false;
    ASSERT_TRUE(menu->selectProfile("Maker", "Beta"));
    EXPECT_EQ(dialogs.shown.front(),
              "Notice: Failed to open SysEx port for HW synth Beta.  Synth may still be usable");
    fake.portOpens = true;

    // Names that would leave the profiles folder, and missing folders, find no data.
    fake.calls.clear();
    for (const char* name : {"..", "../Maker/Alpha", "Nowhere"})
    {
        EXPECT_FALSE(menu->selectProfile("Maker", name)) << name;
        EXPECT_EQ(dialogs.shown.back(), std::string("Notice: Unable to find data for ") + name);
    }
    EXPECT_TRUE(fake.calls.empty());

    // No multi and an oversized template: both say so and neither is read.
    const std::filesystem::path beta = std::filesystem::path(root) / "Maker" / "Beta";
    std::filesystem::remove(beta / "files" / "Beta.mlt_nbr");
    std::filesystem::resize_file(beta / "Beta.midiLrn", HardwareProfileMenu::kMaxFileBytes + 1);
    dialogs.shown.clear();
    ASSERT_TRUE(menu->selectProfile("Maker", "Beta"));
    EXPECT_EQ(fake.calls, std::vector<std::string>{"select Beta"});
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0], "Notice: Cannot find HW synth multi file");
    EXPECT_EQ(dialogs.shown[1], "Notice: The profile file Beta.midiLrn is too large to be read.");
}

//==============================================================================
TEST_F(LearnLinksPaneTest, CapturesOfAFileMenuTakeItsTextAndDeletingOneAsksFirst)
{
    ParameterContextMenu* menu = pane->getParameterMenu();
    ASSERT_NE(menu, nullptr);
    MidiLearnManager& learns = fake.master.table;
    const int tag = linkTestLayerLevel(0, 3);

    // A file menu is captured by its current entry's text.
    GOHierMenu files(0, 0, nullptr, tag, false, 0);
    files.addEntry("Bright.wav");
    files.addEntry("Dark.wav");
    files.setCurrentIndex(1, 0);
    menu->perform(&files, ParameterContextMenu::kCaptureLearn);
    EXPECT_TRUE(learns.isLearning());
    ASSERT_TRUE(learns.capture(0, 31, kLearnController, 5, false));
    learns.cancelCapture();
    MidiParamCtrlTableEntry record;
    ASSERT_GE(learns.findLearn(tag, -1, -1, -1, -1, nullptr, 0, &record), 0);
    EXPECT_EQ(record.choices, kTextCaptureChoices);
    ASSERT_EQ(record.captures.size(), 1u);
    EXPECT_STREQ(record.captures[0].text.getText(), "Dark.wav");
    learns.removeLearnsForParam(tag);

    // A target that takes no entry name refuses the capture: the user is told why, and no status asks for a
    // control.
    std::vector<std::string> statuses;
    pane->getMenuServices()->setTextDisplay([&](const char* text, bool) { statuses.push_back(text); });
    fake.master.refusesText = tag;
    menu->perform(&files, ParameterContextMenu::kCaptureLearn);
    EXPECT_FALSE(learns.isLearning());
    EXPECT_EQ(fake.master.refusals.size(), 1u);
    EXPECT_TRUE(statuses.empty()) << statuses.front();
    fake.master.refusesText = -1;
    menu->perform(&files, ParameterContextMenu::kCaptureLearn);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].rfind("Capture HW control for ", 0), 0u);
    learns.cancelCapture();
    learns.removeLearnsForParam(tag);

    // A knob's capture: value 10 of controller 30 sets the parameter's present value.
    CControl knob(CRect(0, 0, 10, 10), nullptr, tag);
    fake.master.setParameter(tag, 0.4f);
    menu->perform(&knob, ParameterContextMenu::kCaptureLearn);
    ASSERT_TRUE(learns.capture(0, 30, kLearnController, 10, false));
    learns.cancelCapture();
    ASSERT_GE(learns.findLearn(tag, -1, -1, -1, -1, nullptr, 0, &record), 0);
    ASSERT_EQ(record.captures.size(), 1u);

    // Deleting asks first; declined, the capture stays.
    dialogs.answer = false;
    menu->perform(&knob, ParameterContextMenu::kCaptureDelete);
    EXPECT_EQ(dialogs.shown.back().rfind("Caution: This will delete a single capture.", 0), 0u);
    ASSERT_GE(learns.findLearn(tag, -1, -1, -1, -1, nullptr, 0, &record), 0);
    EXPECT_EQ(record.captures.size(), 1u);
    // Confirmed, it goes; a second time there is none, and the user is told.
    dialogs.answer = true;
    menu->perform(&knob, ParameterContextMenu::kCaptureDelete);
    ASSERT_GE(learns.findLearn(tag, -1, -1, -1, -1, nullptr, 0, &record), 0);
    EXPECT_TRUE(record.captures.empty());
    menu->perform(&knob, ParameterContextMenu::kCaptureDelete);
    EXPECT_EQ(dialogs.shown.back(), "Notice: Unable to delete the capture-learn");
}

namespace LearnLinksTests
{
TEST_F(LearnLinksPaneTest, LearnsOfTheBrowserStepParametersListenOnEveryChannelOnceTheTableChanged)
{
    MidiLearnManager& table = fake.master.table;
    // Learns on channel 3 (index 2): the entry step, the last filter step, and their neighbours.
    for (int param : {265, 266, 269, 271, 272})
        ASSERT_GE(table.addLearn(param, kLearnController, 20 + param - 265, 2, false, false, false, nullptr, 0), 0);
    const auto channelOf = [&](int param)
    {
        MidiParamCtrlTableEntry learn;
        return table.getLearnOfParam(0, param, &learn) >= 0 ? learn.channel : -100;
    };
    // Nothing changes while the table reports no change.
    pane->idle();
    EXPECT_EQ(channelOf(266), 2);
    fake.learnsChanged = true;
    pane->idle();
    for (int param : {266, 269, 271})
        EXPECT_EQ(channelOf(param), -1) << param;
    EXPECT_EQ(channelOf(265), 2);
    EXPECT_EQ(channelOf(272), 2);
    // The step learn now answers a controller on any channel.
    fake.master.setParameter(269, 0.0f);
    EXPECT_TRUE(table.applyControllerInput(9, 24, 127, kLearnController, false));
    EXPECT_GT(fake.master.getParameter(269), 0.5f);
}
} // namespace LearnLinksTests
