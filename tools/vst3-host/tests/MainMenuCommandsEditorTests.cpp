// The main menu's part commands and its default multi, and the information and picture pages, in the
// real editor of an in-process instance on a private X display: the menu opened with a click and its
// entry taken with the keyboard, the parts heard before and after, and again through a state restore
// into a second instance. Screenshots go to the build folder. The file compiles alone: Xlib's macros
// would reach the sources after it in a batch.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "engine/part/SynthEngine.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/SplashPaneTwoModes.h"
#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace MainMenuCommandsEditor
{
class MainMenuCommandsEditorTest : public InProcessEditorTest
{
protected:
    /** The listening note's level on part (its MIDI channel) through instance. */
    static double partLevel(Vst3HostPlugin& instance, int part)
    {
        const std::vector<Vst3HostNote> notes = {{0, framesAt(0.4), 69, 0.8f, part}};
        const Vst3HostRenderResult audio = renderNotes(instance, notes, framesAt(0.5), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    }

    /**
        Opens the main menu with a click, as prepared for the shown part, and takes the entry of command with
        the arrow keys from the first entry (disabled entries and separators are passed over); whether the
        popup appeared and took the keys.
    */
    bool chooseFromMainMenu(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, int command)
    {
        KestrinMasterPane& pane = *editor.getMasterPane();
        GOHierMenu& menu = *pane.getMainMenu();
        int part = -1, layer = -1;
        pane.getCurrentPartAndLayer(part, layer);
        pane.getCommands()->prepareMenu(menu, part, float(CFrame::getMagnification()));
        CMenuItem* target = MainMenuCommands::findItem(menu, command);
        if (target == nullptr || !target->isEnabled()) return false;
        std::vector<PopupMenuUser::Key> keys;
        const std::vector<CMenuItem*>& items = menu.getItems();
        for (size_t i = 1; i < items.size(); ++i)
        {
            if (items[i]->isSelectable()) keys.push_back(PopupMenuUser::Key::down);
            if (items[i] == target) break;
        }
        keys.push_back(PopupMenuUser::Key::enter);
        menu.setCurrent(0);
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), keys);
        editor.getFrame()->injectMouseDown(inWindow(editor, menu.getViewSize()).getCenter(), kLButton);
        const bool done = user.finish();
        context->runFor(30);
        return done;
    }

    void clickPartTab(KestrinVST3_Editor& editor, int part)
    {
        const CPoint where = inWindow(editor, editor.getMasterPane()->getTabBar()->buttonRect(part)).getCenter();
        editor.getFrame()->injectMouseDown(where, kLButton);
        editor.getFrame()->injectMouseUp(where, kLButton);
        context->runFor(20);
    }

    static std::string screenshotPath(const std::string& name) { return std::string(NIMBRA_BUILD_DIR) + "/" + name + ".png"; }
};

TEST_F(MainMenuCommandsEditorTest, CopyPartThenPastePartMakesPart2PlayPart1sSound)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    ASSERT_LT(partLevel(*plugin, 1), loud * 0.01) << "part 2 starts empty";

    ASSERT_TRUE(chooseFromMainMenu(*editor, window, MainMenuCommands::kCopyPart));
    EXPECT_TRUE(std::filesystem::exists(MainMenuCommands::clipboardPath(MainMenuCommands::kPartClipboard)));
    clickPartTab(*editor, 1);
    ASSERT_EQ(editor->getMasterPane()->getCurrentTab(), 1);
    ASSERT_TRUE(chooseFromMainMenu(*editor, window, MainMenuCommands::kPastePart));
    EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-menu-pasted-part")));
    window.close();

    EXPECT_NEAR(toDecibels(partLevel(*plugin, 1) / loud), 0.0, 0.5) << "part 2 plays the sine of part 1";
    EXPECT_NEAR(toDecibels(partLevel(*plugin, 0) / loud), 0.0, 0.5) << "part 1 keeps it";
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(toDecibels(partLevel(restored, 1) / loud), 0.0, 0.5) << "the restored part 2 plays it too";
}

TEST_F(MainMenuCommandsEditorTest, RevertToSavedPatchBringsBackTheSavedSound)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    // Part 1's sine is saved as a user patch, then its layer A is turned down to silence.
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    const std::filesystem::path library = std::filesystem::path(makeTempFolder("nimbra-revert")) / "Keys";
    std::filesystem::create_directories(library);
    const std::string patch = (library / "Saved Sine.prt_nbr").string();
    ASSERT_EQ(part->savePatchFile(patch.c_str(), "My Sounds"), 1);
    // As the browser loads it: the part now has a named patch, which the menu can revert to.
    part->setPatchExtension("prt_nbr");
    part->loadPatchFromFile(patch.c_str(), "My Sounds", MainMenuCommands::kPasteMask);
    const int layerLevel = 7 + 1;
    part->setParameter(layerLevel, 0.0f);
    const double quiet = partLevel(*plugin, 0);
    ASSERT_LT(quiet, loud * 0.01);

    ASSERT_TRUE(chooseFromMainMenu(*editor, window, MainMenuCommands::kRevertPatch));
    EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "Caution: Revert the part?"), 1);
    for (const std::string& shown : dialogs.asked)
        EXPECT_EQ(shown.find("Cannot open Patch"), std::string::npos) << "the patch is found in its own folder";
    EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-menu-reverted-patch")));
    window.close();

    EXPECT_NEAR(toDecibels(partLevel(*plugin, 0) / loud), 0.0, 0.5) << "the saved sine plays again";
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(toDecibels(partLevel(restored, 0) / loud), 0.0, 0.5);
}
} // namespace MainMenuCommandsEditor

namespace MainMenuCommandsEditor
{
TEST_F(MainMenuCommandsEditorTest, TheInformationAndPicturePagesOpenAndGoBackToThePartPage)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane& pane = *editor->getMasterPane();
    clickPartTab(*editor, 2);
    ASSERT_EQ(pane.getCurrentTab(), 2);
    const auto click = [&](CControl* control)
    {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        const CPoint where = inWindow(*editor, control->getViewSize()).getCenter();
        editor->getFrame()->injectMouseDown(where, kLButton);
        editor->getFrame()->injectMouseUp(where, kLButton);
        context->runFor(20);
    };

    // A page asks for the information page: it opens with the product line, and its back button returns.
    SignalControl ask(MasterInfoPages::kShowInformationTag, 1.0f);
    pane.valueChanged(nullptr, &ask);
    context->runFor(20);
    ASSERT_EQ(pane.getCurrentTab(), MasterPaneTab::kInformation);
    MasterInfoPages& pages = *pane.getInfoPages();
    ASSERT_NE(pages.getInformationPage(), nullptr);
    MultiColumnTextScrollablePane* table = pages.getInformationPage()->getSplashTable();
    ASSERT_GE(table->getItemCount(), 2);
    EXPECT_STREQ(table->getItem(0)->getTextPointer(), "INSTRUMENTS");
    EXPECT_EQ(std::string(table->getItem(1)->getTextPointer()).rfind("Nimbra Software ", 0), 0u);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        EXPECT_GT(writeEditorPng(*editor, "information-page-" + std::to_string(int(scale * 10)) + ".png"), 0);
    }
    CFrame::setMagnification(1.2);
    click(pages.getBackButton());
    EXPECT_EQ(pane.getCurrentTab(), 2);

    // Information, then on to the picture; its small button leads back to the information page, and a
    // click anywhere else on the picture returns to the part.
    pane.valueChanged(nullptr, &ask);
    context->runFor(20);
    click(pages.getPictureButton());
    ASSERT_EQ(pane.getCurrentTab(), MasterPaneTab::kPicture);
    EXPECT_GT(writeEditorPng(*editor, "picture-page.png"), 0);
    click(pages.getSmallButton());
    EXPECT_EQ(pane.getCurrentTab(), MasterPaneTab::kInformation);
    click(pages.getPictureButton());
    ASSERT_EQ(pane.getCurrentTab(), MasterPaneTab::kPicture);
    const CPoint elsewhere = inWindow(*editor, CRect(600, 300, 602, 302)).getCenter();
    editor->getFrame()->injectMouseDown(elsewhere, kLButton);
    editor->getFrame()->injectMouseUp(elsewhere, kLButton);
    context->runFor(20);
    EXPECT_EQ(pane.getCurrentTab(), 2);

    // While a part's browser is on screen, the request is not taken.
    auto* part = dynamic_cast<SynthEnginePane*>(pane.getPartPane(2));
    ASSERT_NE(part, nullptr);
    part->selectTab(SynthEnginePane::kBrowserPage, false);
    pane.valueChanged(nullptr, &ask);
    EXPECT_EQ(pane.getCurrentTab(), 2);
    window.close();
}
} // namespace MainMenuCommandsEditor

namespace MainMenuCommandsEditor
{
TEST_F(MainMenuCommandsEditorTest, SaveAsDefaultMultiMakesTheNextInstanceStartWithTheSound)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    XjString path;
    master().getDefaultMultiPath(path, 0);
    std::filesystem::remove(path.getText());

    ASSERT_TRUE(chooseFromMainMenu(*editor, window, MainMenuCommands::kSaveAsDefaultMulti));
    window.close();
    ASSERT_TRUE(std::filesystem::exists(path.getText())) << "the user's default multi is written";

    // A new instance starts from it and plays the sine at its level.
    Vst3HostPlugin next(*context);
    ASSERT_TRUE(startWithDefaultMulti(next, path.getText()));
    EXPECT_NEAR(toDecibels(listeningLevel(next) / loud), 0.0, 0.5);
}
} // namespace MainMenuCommandsEditor
