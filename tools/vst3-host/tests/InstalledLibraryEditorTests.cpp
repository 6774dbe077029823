// A library installed from a package dropped on the real editor of an in-process instance is shown where the
// user looks for it: the part on screen (part 1 from the Multi page) switches to its patch browser, whose
// library menu has the installed library chosen and lists its patch. That patch, clicked in the list, plays
// as it did in the instance that published it (level and pitch), also after a state restore into a fresh
// instance.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/IndexedEditorTest.h"
#include "tools/vst3-host/tests/PublishedLibraryEditorTest.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PackedArchive.h"
#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/MasterPaneTab.h"
#include "gui/panes/MasterPublishCommands.h"
#include "gui/panes/MultiBrowserServices.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextList.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDragContainer.h"

#include <chrono>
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
    otherEditor->getFrame()->renderToImage();
    GOTextList* rows = browser->getList()->getList();
    const CRect& box = rows->getViewSize();
    const CPoint at = inWindow(*otherEditor, CRect(box.left + 10, box.top + 2, box.left + 120,
                                                   box.top + rows->getLineHeight()))
                          .getCenter();
    otherEditor->getFrame()->injectMouseDown(at, kLButton);
    otherEditor->getFrame()->injectMouseUp(at, kLButton);
    partEditor->idle();
    for (int i = 0; i < 1000 && partEditor->getBusyIndicator()->isVisible(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        partEditor->idle();
    }

    // Installed again from the Multi page: part 1 comes on screen and shows the library.
    top->selectTab(MasterPaneTab::kMulti);
    EXPECT_TRUE(top->onDrop(&drop, CPoint(600, 400)));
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
} // namespace InstalledLibraryEditor
