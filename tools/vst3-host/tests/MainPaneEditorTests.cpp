// The main pane in the real editor of an in-process instance on a private X display: its part tabs clicked
// with X button events, its main menu opened and a multi loaded from it (heard before and after), and the
// editor opened and worked while eight busy parts render in 128-frame blocks on a thread of their own.
// Screenshots of each go to the build folder. The file compiles alone: Xlib's macros would reach the
// sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/testing/X11TestInput.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
/** Confirms every question and records what was asked. */
class ConfirmingDialogs : public DialogService
{
public:
    ConfirmingDialogs() { DialogService::setCurrent(this); }
    ~ConfirmingDialogs() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    std::vector<std::string> shown;
};

std::string screenshotPath(const std::string& name)
{
    return std::string(NIMBRA_BUILD_DIR) + "/" + name + ".png";
}
} // namespace

class MainPaneEditorTest : public InProcessEditorTest
{
protected:
    /** Opens the editor in window; its master pane (editor set), null when something failed (reported). */
    KestrinMasterPane* openMasterPane(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor)
    {
        editor = openEditor(window);
        KestrinMasterPane* pane = editor != nullptr ? editor->getMasterPane() : nullptr;
        EXPECT_NE(pane, nullptr) << "the editor opened with its master pane";
        return pane;
    }
    void TearDown() override
    {
        if (display != nullptr) XCloseDisplay(display);
        InProcessEditorTest::TearDown();
    }
    /**
        Sends X button events of button (Button1 the left, Button3 the right) at p (window pixels) to editor's
        window, each type in turn (ButtonPress, ButtonRelease), and lets the frame handle them.
    */
    void sendButtons(KestrinVST3_Editor& editor, const CPoint& p, std::initializer_list<int> types,
                     unsigned int button = Button1)
    {
        if (display == nullptr) display = XOpenDisplay(sharedDisplay().getName().c_str());
        ASSERT_NE(display, nullptr);
        CFrame* frame = editor.getFrame();
        for (int type : types)
        {
            const unsigned int held = type == ButtonRelease && button == Button3 ? Button3Mask : 0;
            x11test::sendButton(display, frame->getWindow(), type, int(p.x), int(p.y), held, button);
        }
        XSync(display, False);
        frame->handleEvents();
    }
    /** A left click at p of editor's window. */
    void click(KestrinVST3_Editor& editor, const CPoint& p) { sendButtons(editor, p, {ButtonPress, ButtonRelease}); }

    Display* display = nullptr;
    ConfirmingDialogs dialogs;
};

TEST_F(MainPaneEditorTest, ClickingThePartTabsSwitchesBetweenTheEightParts)
{
    // The engine's start-up notices are answered by the fixture's dialogs instead of covering the editor.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMasterPane* pane = openMasterPane(window, editor);
    ASSERT_NE(pane, nullptr);
    const auto click = [&](const CPoint& p) { MainPaneEditorTest::click(*editor, p); };

    // Part 1 opens; the other parts' pages are built on their first click.
    EXPECT_EQ(pane->getCurrentTab(), 0);
    EXPECT_EQ(pane->getPartPanesBuilt(), 1);
    for (int part : {3, 0, 7, 1, 2, 4, 5, 6})
    {
        click(inWindow(*editor, pane->getTabBar()->buttonRect(part)).getCenter());
        EXPECT_EQ(pane->getCurrentTab(), part);
        EXPECT_EQ(pane->getTabBar()->getSelected(), part);
        int shownPart = -1, layer = -1;
        pane->getCurrentPartAndLayer(shownPart, layer);
        EXPECT_EQ(shownPart, part);
        ASSERT_NE(pane->getPartPane(part), nullptr);
        EXPECT_EQ(pane->getTabs()->getPage(part), pane->getPartPane(part));
        context->runFor(20);
        EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-pane-part-" + std::to_string(part + 1))));
    }
    EXPECT_EQ(pane->getPartPanesBuilt(), 8);
    // The Multi and System buttons leave the parts.
    click(inWindow(*editor, pane->getTabBar()->buttonRect(MasterPaneTab::kSystem)).getCenter());
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kSystem);
    click(inWindow(*editor, pane->getTabBar()->buttonRect(2)).getCenter());
    EXPECT_EQ(pane->getCurrentTab(), 2);
    window.close();
}

TEST_F(MainPaneEditorTest, TheMainMenuLoadsTheInitialMultiAndThePartPlaysItsPatch)
{
    // The initial multi holds the listening sine in part 1, written by the engine's own code.
    ASSERT_TRUE(loadListeningSine());
    const double loud = listeningLevel(*plugin);
    ASSERT_GT(loud, 1e-3);
    XjString initial;
    master().getInitialMultiPath(initial);
    std::filesystem::create_directories(std::filesystem::path(initial.getText()).parent_path());
    ASSERT_EQ(master().saveMultiToFile(initial.getText(), nullptr, false), 1);
    ASSERT_TRUE(std::filesystem::exists(initial.getText()));
    // Then an empty multi: part 1 is silent.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const double before = listeningLevel(*plugin);
    EXPECT_LT(before, loud * 0.01);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMasterPane* pane = openMasterPane(window, editor);
    ASSERT_NE(pane, nullptr);
    GOHierMenu& menu = *pane->getMainMenu();
    // The user opens the menu (its first entry current), steps down once (Undo and Redo are disabled) to
    // "Initialize Multi" and takes it.
    menu.setCurrent(0);
    using Key = PopupMenuUser::Key;
    PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), {Key::down, Key::enter});
    editor->getFrame()->injectMouseDown(inWindow(*editor, menu.getViewSize()).getCenter(), kLButton);
    ASSERT_TRUE(user.finish()) << "the popup window appeared";
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(), "Caution: Initialize Multi?"), 1);
    EXPECT_FALSE(MainMenuCommands::findItem(menu, MainMenuCommands::kUndo)->isEnabled());
    context->runFor(50);
    EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-pane-menu-loaded-multi")));
    window.close();

    // The loaded multi plays the sine again, at its level.
    const double after = listeningLevel(*plugin);
    EXPECT_NEAR(toDecibels(after / loud), 0.0, 0.5);
}

TEST_F(MainPaneEditorTest, ARightPressOnAPartTabPlaysThatPartsPatchUntilTheButtonIsReleased)
{
    // Part 2 holds the listening sine; part 1 is empty.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(1))); }));
    const auto level = [&](double seconds, double from, double count)
    {
        const Vst3HostRenderResult audio = renderNotes(*plugin, {}, framesAt(seconds), kListenBlock);
        return rmsLevel(audio.left, framesOf(from), framesOf(count));
    };
    ASSERT_LT(level(0.3, 0.0, 0.3), 1e-4) << "silent at rest";

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMasterPane* pane = openMasterPane(window, editor);
    ASSERT_NE(pane, nullptr);
    const auto button = [&](int part, int type)
    { sendButtons(*editor, inWindow(*editor, pane->getTabBar()->buttonRect(part)).getCenter(), {type}, Button3); };

    // Held on part 2's tab: part 2's sine at the audition key (60), still sounding past the 4 s that a
    // fixed audition lasts.
    button(1, ButtonPress);
    EXPECT_EQ(pane->getCurrentTab(), 0) << "the right press selects no tab";
    const Vst3HostRenderResult held = renderNotes(*plugin, {}, framesAt(5.0), kListenBlock);
    const double start = rmsLevel(held.left, framesOf(0.2), framesOf(0.2));
    EXPECT_GT(start, 1e-3);
    EXPECT_NEAR(dominantFrequency(held.left, framesOf(0.2), framesOf(0.5)), 261.63, 3.0);
    EXPECT_NEAR(toDecibels(rmsLevel(held.left, framesOf(4.6), framesOf(0.2)) / start), 0.0, 1.0);
    EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-pane-part-audition")));
    // The release stops it (the sine's release is short).
    button(1, ButtonRelease);
    EXPECT_LT(level(0.5, 0.2, 0.3), 1e-4);
    // Part 1's tab auditions part 1, which is empty: nothing sounds.
    button(0, ButtonPress);
    EXPECT_LT(level(0.5, 0.1, 0.4), 1e-4);
    button(0, ButtonRelease);
    window.close();
}

TEST_F(MainPaneEditorTest, TheLogoOpensTheInformationPageAndTheBackButtonReturnsToThePart)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMasterPane* pane = openMasterPane(window, editor);
    ASSERT_NE(pane, nullptr);
    // Part 2's page, then the logo's press area there.
    click(*editor, inWindow(*editor, pane->getTabBar()->buttonRect(1)).getCenter());
    ASSERT_EQ(pane->getCurrentTab(), 1);
    click(*editor, inWindow(*editor, pane->getLogoButton()->getViewSize()).getCenter());
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kInformation);
    context->runFor(20);
    EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-pane-information-from-logo")));
    ASSERT_NE(pane->getInfoPages()->getBackButton(), nullptr);
    click(*editor, inWindow(*editor, pane->getInfoPages()->getBackButton()->getViewSize()).getCenter());
    EXPECT_EQ(pane->getCurrentTab(), 1);
    window.close();
}

TEST_F(MainPaneEditorTest, OpeningTheEditorBesideEightBusyPartsLeavesEveryBlockSounding)
{
    // Every part plays the listening sine; the host renders 128-frame blocks on a thread of its own.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          {
                              for (int p = 0; p < 8; ++p)
                                  makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(p)));
                          }));
    plugin->stop();
    ASSERT_TRUE(plugin->setup(kRate, 128));
    // Half-second phrases, one after another, until the editor's work is done.
    const int frames = int(framesOf(0.5));
    std::vector<Vst3HostNote> notes;
    for (int channel = 0; channel < 8; ++channel)
        notes.push_back({0, frames, 57 + channel, 0.6f, channel});
    std::atomic<bool> editorDone{false};
    std::atomic<int> phrases{0}, silentBlocks{0};
    std::thread host([&]
                     {
                         // At least one phrase, and at most a bounded number.
                         for (int n = 0; n < 200 && (n == 0 || !editorDone); ++n)
                         {
                             const Vst3HostRenderResult audio = renderNotes(*plugin, notes, frames, 128);
                             for (size_t start = framesOf(0.05); start + 128 <= framesOf(0.45); start += 128)
                                 silentBlocks += rmsLevel(audio.left, start, 128) < 1e-3 ? 1 : 0;
                             ++phrases;
                         }
                     });

    // Meanwhile the editor opens, ticks, switches through every tab and refreshes each part in slices.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMasterPane* pane = openMasterPane(window, editor);
    const int phrasesBefore = phrases;
    for (int round = 0; pane != nullptr && round < 3 * MasterPaneTab::kCount; ++round)
    {
        pane->selectTab(round % MasterPaneTab::kCount);
        int counter = 0;
        while (counter >= 0)
            pane->updatePartControls(round % 8, false, 2936, &counter);
        editor->editorTick();
        context->runFor(5);
    }
    const int phrasesBeside = phrases - phrasesBefore;
    if (pane != nullptr)
    {
        EXPECT_TRUE(window.saveScreenshot(screenshotPath("main-pane-busy-parts")));
    }
    editorDone = true;
    host.join();
    window.close();
    // The host kept rendering while the editor worked, and no block fell silent once a phrase had started.
    EXPECT_GT(phrasesBeside, 0);
    EXPECT_EQ(silentBlocks, 0) << "of " << phrases << " phrases";
}
