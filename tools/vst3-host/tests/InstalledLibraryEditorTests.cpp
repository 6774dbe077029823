// A library installed from a package dropped on the real editor of an in-process instance is shown where the
// user looks for it: the part on screen (part 1 from the Multi page) switches to its patch browser, whose
// library menu has the installed library chosen and lists its patch. That patch, clicked in the list, plays
// as it did in the instance that published it (level and pitch), also after a state restore into a fresh
// instance. A shared package (marked patches shared with "Share Sounds") is shown the same way in the library
// "Sharing", with the package's folder chosen in the category column.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/IndexedEditorTest.h"
#include "tools/vst3-host/tests/PublishedLibraryEditorTest.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PackedArchive.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterPublishCommands.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDragContainer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace InstalledLibraryEditor
{
namespace fs = std::filesystem;

class InstalledLibraryEditorTest : public PublishedLibraryEditorTest
{
protected:
    /** The browser's answers applied until none has come for 200 ms, after at least a second (at most 5 s).
     */
    static void settle(KestrinVST3_Editor& editor, SynthPartBrowserPane& browser)
    {
        for (int i = 0; i < 25; ++i)
        {
            if (!browser.waitForQuery(200) && i >= 5) break;
            editor.getFrame()->idle();
        }
    }
    /** Clicks the first row of browser's list and waits (at most 10 s) until the part editor's load is done. */
    static void clickFirstRow(KestrinVST3_Editor& editor, SynthEnginePane& partEditor, SynthPartBrowserPane& browser)
    {
        editor.getFrame()->renderToImage();
        GOTextList* rows = browser.getList()->getList();
        const CRect& box = rows->getViewSize();
        const CPoint at =
            inWindow(editor, CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()))
                .getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        partEditor.idle();
        for (int i = 0; i < 1000 && partEditor.getBusyIndicator()->isVisible(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            partEditor.idle();
        }
    }
    static std::vector<std::string> rowNames(SynthPartBrowserPane& browser)
    {
        std::vector<std::string> names;
        GOTextList* rows = browser.getList()->getList();
        char text[256];
        for (int i = 0; i < rows->getLineCount(); ++i)
        {
            rows->getLineText(i, text, sizeof(text));
            names.emplace_back(text);
        }
        return names;
    }
};

TEST_F(InstalledLibraryEditorTest, AnInstalledLibraryIsShownInThePatchBrowserOfThePartOnScreen)
{
    ScriptedDialogs dialogs;
    std::vector<char> defaultState;
    ASSERT_TRUE(plugin->getState(defaultState));
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const Vst3HostRenderResult published = listen(*plugin, 0);

    // Part 1's sine saved into the user library "Yonder Sounds", indexed and published into a package.
    const fs::path library = savePartOneInUserLibrary("Yonder");
    ASSERT_FALSE(library.empty());
    auto* services = dynamic_cast<MultiBrowserServices*>(editor->getMasterPane()->getEngineAccess());
    ASSERT_NE(services, nullptr);
    const fs::path shelf = makeTempFolder("nimbra-installed-library");
    const fs::path package = shelf / "Yonder Sounds.nimbra";
    dialogs.chosen = package.string();
    ASSERT_TRUE(MasterPublishCommands::publish("Yonder Sounds", *services));
    ASSERT_TRUE(fs::is_regular_file(package));
    window.close();

    // An instance without that library (its default multi, indexes without it) shows part 2's Main page.
    fs::remove_all(library);
    clearArchiveCache();
    ASSERT_TRUE(plugin->setState(defaultState));
    buildIndexes();
    ASSERT_FALSE(SynthPartBrowserPane::findPatchIndex()->findLibrary("Yonder Sounds", nullptr));
    Vst3HostEditorWindow otherWindow(*context);
    KestrinVST3_Editor* otherEditor = openEditor(otherWindow);
    ASSERT_NE(otherEditor, nullptr);
    KestrinMasterPane* top = otherEditor->getMasterPane();
    top->selectTab(1);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(1));
    ASSERT_NE(partEditor, nullptr);
    EXPECT_NE(partEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);

    // The package dropped on the editor installs; part 2 then shows the library in its patch browser.
    dialogs.asked.clear();
    CDragContainer drop;
    drop.addFile(package.string());
    EXPECT_TRUE(top->onDrop(&drop, CPoint(600, 400)));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0],
              "Install?: This package (Yonder Sounds) contains 1 patch.  Do you wish to install these?");
    ASSERT_TRUE(fs::is_regular_file(library / "Leads" / "Yonder Sine.prt_nbr"));
    EXPECT_EQ(top->getCurrentTab(), 1) << "the part on screen stays";
    EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr);
    settle(*otherEditor, *browser);
    XjString chosen;
    browser->getValueWidget(0)->getCurrentText(chosen);
    EXPECT_STREQ(chosen.getText(), "Yonder Sounds") << "the library menu has the installed library chosen";
    ASSERT_EQ(rowNames(*browser), std::vector<std::string>{"Yonder Sine"});

    // Clicked in the list, the patch loads into part 2, which plays as part 1 played when it was published.
    clickFirstRow(*otherEditor, *partEditor, *browser);

    // Installed again from the Multi page: part 1 comes on screen and shows the library.
    // Dropped above the mixer's strips: a part's name area takes a drop for itself.
    top->selectTab(MasterPaneTab::kMulti);
    EXPECT_TRUE(top->onDrop(&drop, CPoint(600, 100)));
    EXPECT_EQ(top->getCurrentTab(), 0);
    auto* firstEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(firstEditor, nullptr);
    EXPECT_EQ(firstEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    auto* firstBrowser =
        dynamic_cast<SynthPartBrowserPane*>(firstEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(firstBrowser, nullptr);
    settle(*otherEditor, *firstBrowser);
    firstBrowser->getValueWidget(0)->getCurrentText(chosen);
    EXPECT_STREQ(chosen.getText(), "Yonder Sounds") << "from the Multi page";
    otherWindow.close();
    SynthEngine* second = partOf(*plugin, 1);
    ASSERT_NE(second, nullptr);
    XjString loaded;
    second->getPatchIdentity(loaded, nullptr);
    EXPECT_STREQ(loaded.getText(), "Yonder Sine");
    expectPlaysAs(published, *plugin, 1, "the installed patch");

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    expectPlaysAs(published, restored, 1, "after a restore");
    fs::remove_all(shelf);
}
TEST_F(InstalledLibraryEditorTest, AnInstalledSharedPackageIsShownInItsFolderOfTheLibrarySharing)
{
    ScriptedDialogs dialogs;
    std::vector<char> defaultState;
    ASSERT_TRUE(plugin->getState(defaultState));
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const Vst3HostRenderResult shared = listen(*plugin, 0);

    // Part 1's sine saved into the user library "Tour Sounds", marked in part 1's patch browser and shared
    // with the main menu's "Share Sounds" as the package "Tour Pack".
    const fs::path library = savePartOneInUserLibrary("Tour");
    ASSERT_FALSE(library.empty());
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* firstEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(firstEditor, nullptr);
    firstEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* firstBrowser = dynamic_cast<SynthPartBrowserPane*>(firstEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(firstBrowser, nullptr);
    firstBrowser->showDirectory("Tour Sounds", nullptr);
    settle(*editor, *firstBrowser);
    ASSERT_EQ(rowNames(*firstBrowser), std::vector<std::string>{"Tour Sine"});
    XjStringList marked;
    marked.add("Tour Sine");
    ASSERT_TRUE(firstBrowser->getList()->getList()->setMarkedTexts(marked));
    const fs::path shelf = makeTempFolder("nimbra-shared-package");
    setenv("XDG_DESKTOP_DIR", shelf.c_str(), 1);
    const fs::path package = shelf / "Tour Pack.nimbra";
    dialogs.chosen = package.string();
    top->runMenuCommand(MainMenuCommands::kShareSounds);
    unsetenv("XDG_DESKTOP_DIR");
    ASSERT_TRUE(fs::is_regular_file(package)) << (dialogs.asked.empty() ? "" : dialogs.asked.back());
    window.close();

    // An instance without that library shows part 2's Main page; the package dropped on its editor installs
    // into "Sharing", and part 2's patch browser shows the package's folder there.
    fs::remove_all(library);
    clearArchiveCache();
    ASSERT_TRUE(plugin->setState(defaultState));
    buildIndexes();
    Vst3HostEditorWindow otherWindow(*context);
    KestrinVST3_Editor* otherEditor = openEditor(otherWindow);
    ASSERT_NE(otherEditor, nullptr);
    top = otherEditor->getMasterPane();
    top->selectTab(1);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(1));
    ASSERT_NE(partEditor, nullptr);
    CDragContainer drop;
    drop.addFile(package.string());
    dialogs.asked.clear();
    EXPECT_TRUE(top->onDrop(&drop, CPoint(600, 400)));
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path folder = fs::path(data.getText()) / "Settings Library" / "Patches" / "Sharing" / "Tour Pack";
    ASSERT_TRUE(fs::is_regular_file(folder / "Tour Sine.prt_nbr"))
        << (dialogs.asked.empty() ? "" : dialogs.asked.back());
    EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr);
    settle(*otherEditor, *browser);
    XjString text;
    browser->getValueWidget(0)->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "Sharing");
    browser->getTitleMenu(1)->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "Category");
    XjStringList chosen;
    browser->getValueWidget(1)->collectSelectedTexts(chosen);
    ASSERT_EQ(chosen.count, 1);
    EXPECT_STREQ(chosen.at(0)->getText(), "Tour Pack") << "the package's folder is chosen";
    ASSERT_EQ(rowNames(*browser), std::vector<std::string>{"Tour Sine"});

    // Clicked there, the patch plays in part 2 as part 1 played it when it was shared, also restored.
    clickFirstRow(*otherEditor, *partEditor, *browser);
    otherWindow.close();
    XjString loaded;
    SynthEngine* second = partOf(*plugin, 1);
    ASSERT_NE(second, nullptr);
    second->getPatchIdentity(loaded, nullptr);
    EXPECT_STREQ(loaded.getText(), "Tour Sine");
    expectPlaysAs(shared, *plugin, 1, "the shared patch");

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    expectPlaysAs(shared, restored, 1, "after a restore");
    fs::remove_all(folder);
    fs::remove_all(shelf);
}
} // namespace InstalledLibraryEditor
