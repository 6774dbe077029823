// MIDI learn, GUI links and hardware profiles in the real editor of an in-process instance on a private X
// display: a controller learned from a control's right-click menu moves the level that is heard, and the
// learn is still there after a state save and restore (a fresh instance too); a hardware profile chosen from
// the top pane's profile menu brings its multi and its learns, and its learned controller is heard; a GUI
// link trained on layer A's page brings that page back when its controller moves, and both parameters the
// controller drives are heard; links trained on either position of the Main page's switch bring that
// position back, also in a restored instance. Screenshots go to the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "foundation/XjString.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace LearnLinksTest
{
/** Layer A's level of part 1 (the level of the listening note) and part 1's level in the mixer. */
constexpr int kLinkLayerALevel = 662 + 7 + 1;
constexpr int kLinkPartOneLevel = 132;
/** The block the fixture sets up. */
constexpr int kLinkHostBlock = 512;

/** Sends controller cc at value on channel 1 through the host's MIDI controller parameter. */
void sendLinkController(Vst3HostPlugin& instance, int cc, int value)
{
    const int id = midiControllerParameter(instance, 0, cc);
    ASSERT_GE(id, 0);
    instance.getParameterChanges().set(id, 0, value / 127.0);
    ASSERT_EQ(instance.process(kLinkHostBlock), Steinberg::kResultOk);
}

void writeLinkScreenshot(KestrinVST3_Editor& editor, const char* name)
{
    auto image = editor.getFrame()->renderToImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/" + name));
}

/** Answers every question with yes and records what was shown. */
class ProfileTestDialogs : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    std::vector<std::string> shown;
};
} // namespace LearnLinksTest

using namespace LearnLinksTest;

class LearnLinksEditorTest : public InProcessEditorTest
{
protected:
    void SetUp() override
    {
        InProcessEditorTest::SetUp();
        // Reports and guide pages are not opened on the test machine.
        MasterLearnLinks::setDocumentOpener([this](const char* path) { opened.push_back(path); });
        DialogService::setCurrent(&dialogs);
    }
    void TearDown() override
    {
        MasterLearnLinks::setDocumentOpener(nullptr);
        DialogService::setCurrent(nullptr);
        InProcessEditorTest::TearDown();
    }

    /** Part 1's editor on its layer A page. */
    KestrinEnginePane* showLayerA(KestrinVST3_Editor& editor)
    {
        KestrinMasterPane* top = editor.getMasterPane();
        top->selectTab(0);
        auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
        if (pane == nullptr) return nullptr;
        pane->selectTab(SynthEnginePane::kLayerAPage, false);
        editor.refreshPaneControls(pane);
        editor.getFrame()->idle();
        return pane;
    }

    /** Part 1's editor on its Main page; the page, null when it is not there. */
    static PerPartMainPane* showMainPage(KestrinVST3_Editor& editor)
    {
        KestrinMasterPane* top = editor.getMasterPane();
        top->selectTab(0);
        auto* pane = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
        if (pane == nullptr) return nullptr;
        pane->selectTab(SynthEnginePane::kMainPage, false);
        editor.refreshPaneControls(pane);
        editor.getFrame()->idle();
        return dynamic_cast<PerPartMainPane*>(pane->getPage(SynthEnginePane::kMainPage));
    }
    /**
        With the Main page's switch clicked away from position and layer A's page and then the System tab on
        screen, controller cc moves on instance: its link brings part 1's Main page back at position.
    */
    static void expectLinkBringsBack(KestrinVST3_Editor& editor, Vst3HostPlugin& instance, PerPartMainPane& main,
                                     int cc, int value, int position)
    {
        const int other = position == PerPartMainPane::kInfoPosition ? PerPartMainPane::kLayerOverviewPosition
                                                                     : PerPartMainPane::kInfoPosition;
        clickMainPageSwitch(editor, main, other);
        ASSERT_EQ(main.getInfoOrLayersPosition(), other) << "the switch was clicked away";
        KestrinMasterPane* top = editor.getMasterPane();
        auto* pane = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
        ASSERT_NE(pane, nullptr);
        pane->selectTab(SynthEnginePane::kLayerAPage, false);
        top->selectTab(MasterPaneTab::kSystem);
        editor.editorTick();
        sendLinkController(instance, cc, value);
        editor.editorTick();
        EXPECT_EQ(top->getCurrentTab(), 0) << cc;
        EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kMainPage) << cc;
        EXPECT_EQ(main.getInfoOrLayersPosition(), position) << cc;
    }

    /** The listening note's level through instance relative to loud, in dB. */
    static double levelDb(Vst3HostPlugin& instance, double loud) { return toDecibels(listeningLevel(instance) / loud); }

    std::vector<std::string> opened;
    ProfileTestDialogs dialogs;
};

TEST_F(LearnLinksEditorTest, AControllerLearnedFromTheMenuIsHeardAndSurvivesASaveAndRestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinEnginePane* pane = showLayerA(*editor);
    ASSERT_NE(pane, nullptr);
    GOHorizSliderWithMeter* level = pane->getLevelSlider(0);
    MidiLearnManager& learns = *master().getMidiLearnManager();

    // "MIDI CC Learn" on layer A's level, then controller 21 moves: the learn is made.
    ASSERT_TRUE(chooseParameterMenuEntry(*editor, window.getWindowId(), level, ParameterContextMenu::kEntryCc));
    EXPECT_TRUE(learns.isLearning());
    sendLinkController(*plugin, 21, 100);
    EXPECT_FALSE(learns.isLearning());
    ASSERT_EQ(learns.getLearnOfParam(0, kLinkLayerALevel), 21);

    // Controller 21 down to 10: the note is much quieter, and the slider follows on the next tick.
    sendLinkController(*plugin, 21, 10);
    const double low = levelDb(*plugin, loud);
    EXPECT_LT(low, -12.0);
    editor->editorTick();
    EXPECT_NEAR(level->getValue(), master().getParameter(kLinkLayerALevel), 1e-6f);
    sendLinkController(*plugin, 21, 127);
    const double high = levelDb(*plugin, loud);
    EXPECT_GT(high, low + 12.0);

    // The state carries the learn: the learn is taken away, the state restored, and the controller acts again.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    learns.removeLearnsForParam(kLinkLayerALevel);
    sendLinkController(*plugin, 21, 10);
    EXPECT_NEAR(levelDb(*plugin, loud), high, 0.5) << "no learn, no change";
    ASSERT_TRUE(plugin->setState(state));
    EXPECT_EQ(learns.getLearnOfParam(0, kLinkLayerALevel), 21);
    sendLinkController(*plugin, 21, 10);
    EXPECT_NEAR(levelDb(*plugin, loud), low, 0.5);
    writeLinkScreenshot(*editor, "learn-links-learned.png");
    window.close();

    // A fresh instance given the state hears the same controller.
    Vst3HostPlugin fresh(*context);
    std::string error;
    ASSERT_TRUE(fresh.create(factory, error)) << error;
    ASSERT_TRUE(fresh.setup(kRate, kBlock));
    ASSERT_TRUE(fresh.setState(state));
    sendLinkController(fresh, 21, 127);
    const double freshHigh = listeningLevel(fresh);
    sendLinkController(fresh, 21, 10);
    EXPECT_NEAR(toDecibels(listeningLevel(fresh) / freshHigh), low - high, 0.5);
}

TEST_F(LearnLinksEditorTest, AHardwareProfileChosenFromItsMenuBringsItsMultiAndItsLearns)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    HardwareProfileMenu* profiles = editor->getMasterPane()->getProfileMenu();
    ASSERT_NE(profiles, nullptr);
    MidiLearnManager& learns = *master().getMidiLearnManager();

    // A profile: its multi is the listening multi, its template learns controller 30 to layer A's level.
    const std::filesystem::path folder = std::filesystem::path(profiles->profilesFolder()) / "Test Maker" / "Test Synth";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "attrib.txt") << "<HWP prefix=\"TS\" url=\"https://example.invalid/ts\" >\n</HWP>\n";
    XjString multi;
    master().getChunk(multi);
    std::ofstream(folder / "Test Synth.mlt_nbr") << multi.getText();
    ASSERT_GE(learns.addLearn(kLinkLayerALevel, kLearnController, 30, 0, false, false, false, nullptr, 0), 0);
    XjString withLearn;
    master().getChunk(withLearn);
    std::ofstream(folder / "Test Synth.midiLrn") << withLearn.getText();
    learns.clearLearns(false, false);
    // The multi on screen is something else until the profile comes.
    master().setParameter(kLinkLayerALevel, 0.0f);
    EXPECT_LT(listeningLevel(*plugin), loud * 0.01);

    // The profile menu lists the maker with its profile; Down, Right, End and Return choose it.
    profiles->prepare();
    ASSERT_GE(profiles->findEntry("Test Synth"), 1);
    {
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(),
                           {PopupMenuUser::Key::down, PopupMenuUser::Key::right, PopupMenuUser::Key::end,
                            PopupMenuUser::Key::enter});
        editor->getFrame()->injectMouseDown(inWindow(*editor, profiles->getMenu()->getViewSize()).getCenter(),
                                            kLButton);
        ASSERT_TRUE(user.finish()) << "the profile popup appeared";
    }
    EXPECT_STREQ(master().getHardwareProfileName().getText(), "Test Synth");
    EXPECT_TRUE(profiles->isSwitchOn());
    EXPECT_EQ(editor->getMasterPane()->getCurrentTab(), 0);
    // The profile's multi plays at its level; its template's learn acts.
    EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), 0.0, 0.5);
    ASSERT_EQ(learns.getLearnOfParam(0, kLinkLayerALevel), 30);
    sendLinkController(*plugin, 30, 5);
    EXPECT_LT(toDecibels(listeningLevel(*plugin) / loud), -20.0);
    sendLinkController(*plugin, 30, 127);
    EXPECT_GT(toDecibels(listeningLevel(*plugin) / loud), -3.0);
    writeLinkScreenshot(*editor, "learn-links-profile.png");

    // A user tweak is saved beside the factory files' names; the guide opens the profile's page.
    profiles->choose(profiles->getMenu()->getEntryCount() - 6);
    EXPECT_TRUE(std::filesystem::exists(profiles->userFolder() + "/Test Synth.midiLrn"));
    EXPECT_TRUE(std::filesystem::exists(profiles->userFolder() + "/Test Synth.mlt_nbr"));
    profiles->choose(profiles->getMenu()->getEntryCount() - 3);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://example.invalid/ts");

    // "None" leaves the profile.
    profiles->choose(0);
    EXPECT_STREQ(master().getHardwareProfileName().getText(), "");
    EXPECT_FALSE(profiles->isSwitchOn());
    EXPECT_EQ(learns.getLearnOfParam(0, kLinkLayerALevel), -1);
    window.close();
}

TEST_F(LearnLinksEditorTest, AGuiLinkBringsItsPageBackAndBothLearnedParametersAreHeard)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    ASSERT_NE(top->getLearnLinks(), nullptr);
    MidiLearnManager& learns = *master().getMidiLearnManager();

    // What each parameter alone does to the note at controller value 64.
    const float atHalf = 64 / 127.0f;
    const float layerLevel = master().getParameter(kLinkLayerALevel);
    master().setParameter(kLinkLayerALevel, atHalf);
    const double layerOnly = levelDb(*plugin, loud);
    master().setParameter(kLinkLayerALevel, layerLevel);
    const float partLevel = master().getParameter(kLinkPartOneLevel);
    master().setParameter(kLinkPartOneLevel, atHalf);
    const double partOnly = levelDb(*plugin, loud);
    master().setParameter(kLinkPartOneLevel, partLevel);
    ASSERT_LT(layerOnly, -1.0);
    ASSERT_LT(partOnly, -1.0);

    // Controller 40 learned to both levels; training shows layer A's page when the controller is touched.
    ASSERT_GE(learns.addLearn(kLinkLayerALevel, kLearnController, 40, 0, false, false, false, nullptr, 0), 0);
    ASSERT_GE(learns.addLearn(kLinkPartOneLevel, kLearnController, 40, 0, false, false, false, nullptr, 0), 0);
    top->runMenuCommand(MasterLearnLinks::kStartTraining);
    KestrinEnginePane* pane = showLayerA(*editor);
    ASSERT_NE(pane, nullptr);
    sendLinkController(*plugin, 40, 127);
    editor->editorTick();
    EXPECT_EQ(learns.getGuiLink(MidiLearnEvent{kLearnController, 0, 40, false}, 127), std::make_pair(0, 50));
    top->runMenuCommand(MasterLearnLinks::kPauseTraining);

    // Another page is on screen; the controller moves and brings layer A's page with its slider back.
    pane->selectTab(SynthEnginePane::kMainPage, false);
    top->selectTab(MasterPaneTab::kSystem);
    editor->editorTick();
    sendLinkController(*plugin, 40, 64);
    editor->editorTick();
    EXPECT_EQ(top->getCurrentTab(), 0);
    EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kLayerAPage);
    EXPECT_NEAR(master().getParameter(kLinkLayerALevel), atHalf, 0.01f);
    EXPECT_FLOAT_EQ(pane->getLevelSlider(0)->getValue(), master().getParameter(kLinkLayerALevel))
        << "the linked page's slider moved";
    // Both levels are heard: the drops add up.
    EXPECT_NEAR(levelDb(*plugin, loud), layerOnly + partOnly, 0.6);
    writeLinkScreenshot(*editor, "learn-links-navigated.png");

    // "Clear a single GUI-link", then the controller: its link is gone and the page stays.
    top->runMenuCommand(MasterLearnLinks::kClearOneLink);
    sendLinkController(*plugin, 40, 60);
    editor->editorTick();
    EXPECT_EQ(learns.getGuiLink(MidiLearnEvent{kLearnController, 0, 40, false}, 60).second, 0);
    EXPECT_EQ(master().getControllerMonitorMode(), 0);
    window.close();
}

TEST_F(LearnLinksEditorTest, LinksTrainedOnEitherPositionOfTheMainPagesSwitchBringThatPositionBackAlsoAfterARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    MidiLearnManager& learns = *master().getMidiLearnManager();
    ASSERT_GE(learns.addLearn(kLinkLayerALevel, kLearnController, 50, 0, false, false, false, nullptr, 0), 0);
    ASSERT_GE(learns.addLearn(kLinkPartOneLevel, kLearnController, 51, 0, false, false, false, nullptr, 0), 0);
    const MidiLearnEvent cc50{kLearnController, 0, 50, false};
    const MidiLearnEvent cc51{kLearnController, 0, 51, false};

    // Training: controller 50 is touched with the patch information shown, 51 with the layer overview.
    PerPartMainPane* main = showMainPage(*editor);
    ASSERT_NE(main, nullptr);
    top->runMenuCommand(MasterLearnLinks::kStartTraining);
    clickMainPageSwitch(*editor, *main, PerPartMainPane::kInfoPosition);
    ASSERT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition);
    sendLinkController(*plugin, 50, 127);
    editor->editorTick();
    EXPECT_EQ(learns.getGuiLink(cc50, 127), std::make_pair(255, 31));
    clickMainPageSwitch(*editor, *main, PerPartMainPane::kLayerOverviewPosition);
    ASSERT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kLayerOverviewPosition);
    sendLinkController(*plugin, 51, 127);
    editor->editorTick();
    EXPECT_EQ(learns.getGuiLink(cc51, 127), std::make_pair(255, 23));
    top->runMenuCommand(MasterLearnLinks::kPauseTraining);

    // Each controller brings back the position it was trained on; the learned level follows it.
    expectLinkBringsBack(*editor, *plugin, *main, 50, 64, PerPartMainPane::kInfoPosition);
    EXPECT_NEAR(master().getParameter(kLinkLayerALevel), 64 / 127.0f, 0.01f);
    expectLinkBringsBack(*editor, *plugin, *main, 51, 100, PerPartMainPane::kLayerOverviewPosition);
    EXPECT_NEAR(master().getParameter(kLinkPartOneLevel), 100 / 127.0f, 0.01f);
    window.close();

    // A fresh instance restored from the state keeps both links: its editor opens on the panel, and each
    // controller brings back its own position there too.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    Vst3HostEditorWindow restoredWindow(*context);
    std::string error;
    ASSERT_TRUE(restoredWindow.open(restored.getController(), error)) << error;
    auto* restoredEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(restoredEditor, nullptr);
    PerPartMainPane* restoredMain = showMainPage(*restoredEditor);
    ASSERT_NE(restoredMain, nullptr);
    expectLinkBringsBack(*restoredEditor, restored, *restoredMain, 51, 90, PerPartMainPane::kLayerOverviewPosition);
    expectLinkBringsBack(*restoredEditor, restored, *restoredMain, 50, 80, PerPartMainPane::kInfoPosition);
    writeLinkScreenshot(*restoredEditor, "learn-links-main-switch.png");
    restoredWindow.close();
}
