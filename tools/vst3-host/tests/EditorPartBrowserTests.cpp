// The part editor's patch browser in the real editor of an in-process instance: part 1's Browser page
// opened, a search typed with X key events, a row clicked, and the chosen patch loaded into part 1 in
// the background and heard. The file compiles alone: Xlib's macros would reach the sources after it in
// a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "content/index/IndexFileRewrites.h"
#include "content/index/SimpleLibraryObjectIndex.h"
#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/testing/X11TestInput.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

/** Keeps the patch index until the instance (and with it the editor's browsers) is gone. */
class PartBrowserEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        releasePatchIndexes();
    }
    /** Hands the part editors an index of the one library folder. */
    void useLibraryIndex(const std::filesystem::path& library)
    {
        index = makeCorePatchIndex(library);
        SynthPartBrowserPane::setPatchIndex(index.get());
    }
    /** A fresh folder (answered) with the sine library of part 1's present sound, which the part editors browse. */
    std::filesystem::path useSineLibrary(const char* prefix)
    {
        const std::filesystem::path folder = makeTempFolder(prefix);
        useLibraryIndex(writeSineLibrary(*static_cast<KestrinEngine*>(master().getPart(0)), folder));
        return folder;
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(PartBrowserEditorTest, PartOnesBrowserPageLoadsTheChosenPatchAndPartOnePlaysIt)
{
    // A factory library of two patches: the listening sine and a second one that the search leaves out.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-part-browser-editor");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = writeSineLibrary(part, folder);

    // Before: the default multi, whose part 1 is not the sine.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);

    useLibraryIndex(library);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr) << "part 1's Browser page holds its patch browser";
    CFrame* frame = editor->getFrame();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());

    partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    frame->idle();
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    frame->idle();
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 2);

    // Type "sine" into the search field, press Return and choose the one row left.
    input.searchAndChoose(*browser, "sine", "Clean Sine Tone");
    partEditor->idle();
    for (int i = 0; i < 1000 && partEditor->getBusyIndicator()->isVisible(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        partEditor->idle();
    }
    EXPECT_FALSE(partEditor->getBusyIndicator()->isVisible());
    XjString loaded;
    part.getPatchIdentity(loaded, nullptr);
    EXPECT_STREQ(loaded.getText(), "Clean Sine Tone");

    window.close();

    // After: part 1 plays the sine at the key's pitch, and the sound is not what it was.
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
    fs::remove_all(folder);
}

TEST_F(PartBrowserEditorTest, TheSidePanelsBrowserOnTheMainPageLoadsTheChosenPatchAtBothSizesAndAfterARestore)
{
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-part-side-browser");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = writeSineLibrary(part, folder);
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    useLibraryIndex(library);

    // Opens the editor on part 1's Main page; its browser, listed and drawn in the left column.
    const auto onMainPage = [&](Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, SynthEnginePane*& partEditor,
                                SynthPartBrowserPane*& browser)
    {
        editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        KestrinMasterPane* pane = editor->getMasterPane();
        pane->selectTab(0);
        partEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        browser = partEditor->getPartBrowser();
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(partEditor->getSidePage(), SynthEnginePane::kSideBrowser) << "the part browser shows by default";
        EXPECT_TRUE(partEditor->getSidePanel()->isChild(browser));
        EXPECT_TRUE(browser->isCompact());
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        editor->refreshPaneControls(partEditor);
        editor->getFrame()->idle();
        ASSERT_GE(browser->getList()->getList()->getLineCount(), 1);
        // The column holds it: nothing of it reaches into the page area, where the master pane's own widgets lie.
        const CRect column = partEditor->getSidePanel()->getViewSize();
        EXPECT_LE(column.right, MasterPaneTab::kPageAreaLeft);
        CRect list = browser->getList()->getList()->getViewSize();
        list.bound(column);
        EXPECT_EQ(list, browser->getList()->getList()->getViewSize()) << "the list shows whole in the column";
    };

    for (const char* scale : {"1.00", "1.20"})
    {
        SCOPED_TRACE(std::string("magnification ") + scale);
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        SynthEnginePane* partEditor = nullptr;
        SynthPartBrowserPane* browser = nullptr;
        onMainPage(window, editor, partEditor, browser);
        ASSERT_NE(browser, nullptr);

        // The list's rows are drawn on screen: the column differs from the one the blank side page leaves.
        const CRect rows = inWindow(*editor, browser->getList()->getList()->getViewSize());
        auto shown = editor->getFrame()->renderToImage();
        writeEditorPng(*editor, (std::string("side-browser-") + scale + ".png").c_str());
        partEditor->showSidePage(SynthEnginePane::kSideBlank);
        auto blank = editor->getFrame()->renderToImage();
        int differing = 0;
        for (int y = int(rows.top); y < int(rows.top) + 30; ++y)
            for (int x = int(rows.left); x < int(rows.right); ++x)
                if (!(shown->getPixel(x, y) == blank->getPixel(x, y))) ++differing;
        EXPECT_GT(differing, 20) << "the browser's rows are drawn in the left column";
        partEditor->showSidePage(SynthEnginePane::kSideBrowser);
        editor->getFrame()->idle();

        if (std::string(scale) == "1.00")
        {
            EditorSearchInput input(*editor);
            ASSERT_TRUE(input.isOpen());
            input.searchAndChoose(*browser, "sine", "Clean Sine Tone");
            waitForPartLoads(*partEditor);
            XjString loaded;
            part.getPatchIdentity(loaded, nullptr);
            EXPECT_STREQ(loaded.getText(), "Clean Sine Tone");
        }
        window.close();
    }
    setPreference("General", "Scale", "1.00", false);
    expectTheSineAfterTheLoad(before, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));

    // After a save and restore the column's browser still lists and loads.
    saveDisturbRestore({});
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        SynthEnginePane* partEditor = nullptr;
        SynthPartBrowserPane* browser = nullptr;
        onMainPage(window, editor, partEditor, browser);
        ASSERT_NE(browser, nullptr);
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        input.searchAndChoose(*browser, "other", "Other Keys");
        waitForPartLoads(*partEditor);
        XjString loaded;
        part.getPatchIdentity(loaded, nullptr);
        EXPECT_STREQ(loaded.getText(), "Other Keys");
        window.close();
    }
    expectTheSineAfterTheLoad(before, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
    fs::remove_all(folder);
}

TEST_F(PartBrowserEditorTest, TheBrowserPageBrowsesTheInstancesOwnPatchIndexOnceItIsBuilt)
{
    // No index handed in: the editor browses what the instance indexed in its data folder. The editor opens
    // while no index is built; part 1's Browser page gets its browser when asked for after the build.
    namespace fs = std::filesystem;
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    writeSineLibrary(part, fs::path(data.getText()) / "Settings Library");
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    // As the plug-in's factory does: the instances index their libraries through the library builder.
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    EXPECT_EQ(dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage)), nullptr)
        << "nothing to browse before the index is built";
    partEditor->selectTab(SynthEnginePane::kLayerAPage, false);

    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());
    partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr) << "the Browser page holds its patch browser once the index is built";
    CFrame* frame = editor->getFrame();
    frame->idle();
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    frame->idle();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*browser, "sine", "Clean Sine Tone");
    partEditor->idle();
    for (int i = 0; i < 1000 && partEditor->getBusyIndicator()->isVisible(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        partEditor->idle();
    }
    XjString loaded;
    part.getPatchIdentity(loaded, nullptr);
    EXPECT_STREQ(loaded.getText(), "Clean Sine Tone");

    // The index outlives a release while the browser holds it: closing the editor after one is safe.
    ZuzavUvivurEngine::releaseSearchIndexes();
    window.close();
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
}

TEST_F(PartBrowserEditorTest, TheLeftColumnsBrowserListsItsPatchesAtFirstOpenAndOneLetterBrowsesByInitial)
{
    // As at a plug-in's start: the instance indexes the libraries of its data folder, then the editor opens.
    namespace fs = std::filesystem;
    ASSERT_TRUE(loadListeningSine());
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    writeSineLibrary(*static_cast<KestrinEngine*>(master().getPart(0)), fs::path(data.getText()) / "Settings Library");
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    SynthPartBrowserPane* browser = partEditor->getPartBrowser();
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    // Nothing but the editor's own ticks: no search, no sort change.
    for (int i = 0; i < 300 && rows->getLineCount() < 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        editor->editorTick();
        editor->getFrame()->idle();
    }
    EXPECT_EQ(rows->getLineCount(), 2) << "both patches listed at first open";

    // One letter lists the names that begin with it; longer text finds names that contain it.
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    struct Search
    {
        const char* text;
        std::vector<std::string> names;
    };
    const Search searches[] = {{"o", {"Other Keys"}}, {"c", {"Clean Sine Tone"}}, {"e", {}}, {"ne", {"Clean Sine Tone"}}};
    for (const Search& search : searches)
    {
        browser->getSearchField()->setText("");
        input.click(browser->getSearchField()->getViewSize());
        input.typeAndReturn(search.text);
        ASSERT_TRUE(browser->waitForQuery(10000));
        std::vector<std::string> names;
        for (int row = 0; row < rows->getLineCount(); ++row)
        {
            char name[256] = {};
            rows->getLineText(row, name, sizeof(name));
            names.emplace_back(name);
        }
        EXPECT_EQ(names, search.names) << "search \"" << search.text << "\"";
    }
    window.close();
}

TEST_F(PartBrowserEditorTest, AControllerLearnedToTheEntryStepLoadsTheNeighbouringPatchesOfTheShownBrowser)
{
    // A controller learned to the master's entry step: turned up it loads the next row of the shown part's
    // browser, turned down the previous one, through the processor, the learn and the editor's tick.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-part-browser-step");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = writeSineLibrary(part, folder);
    useLibraryIndex(library);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    editor->getFrame()->idle();
    GOTextList* rows = browser->getList()->getList();
    ASSERT_EQ(rows->getLineCount(), 2);

    MidiLearnManager& learns = *master().getMidiLearnManager();
    ASSERT_GE(learns.addLearn(KestrinMasterPane::kObjectStepId, kLearnController, 23, -1, false, false, false,
                              nullptr, 0),
              0);
    const auto send = [&](int value)
    {
        plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, 23), 0, value / 127.0);
        ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
        editor->editorTick();
        partEditor->idle();
        for (int i = 0; i < 1000 && partEditor->getBusyIndicator()->isVisible(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            partEditor->idle();
        }
    };
    const auto loadedName = [&]
    {
        XjString loaded;
        part.getPatchIdentity(loaded, nullptr);
        return std::string(loaded.getText() != nullptr ? loaded.getText() : "");
    };
    const auto rowName = [&]
    {
        char text[256] = {};
        rows->getLineText(rows->getSelectedIndex(), text, sizeof(text));
        return std::string(text);
    };

    const std::string first = loadedName();
    send(40); // the first message only sets where the controller stands
    EXPECT_EQ(loadedName(), first);
    send(60);
    const int up = rows->getSelectedIndex();
    ASSERT_GE(up, 0);
    EXPECT_EQ(loadedName(), rowName()) << "turned up: the next row is loaded";
    send(80);
    EXPECT_EQ(rows->getSelectedIndex(), (up + 1) % 2) << "on up: the row after, wrapping";
    EXPECT_EQ(loadedName(), rowName());
    send(50);
    EXPECT_EQ(rows->getSelectedIndex(), up) << "turned down: the row before";
    EXPECT_EQ(loadedName(), rowName());
    EXPECT_LT(master().getParameter(KestrinMasterPane::kObjectStepId), 0.0f) << "the step rests until the next message";
    window.close();
    fs::remove_all(folder);
}

TEST_F(PartBrowserEditorTest, APatchChosenAfterPickingPartTwoInThePartSelectorPlaysOnPartTwoAndNotOnPartOne)
{
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-part-selector-editor");
    ASSERT_TRUE(loadListeningSine());
    auto& partOne = *static_cast<KestrinEngine*>(master().getPart(0));
    auto& partTwo = *static_cast<KestrinEngine*>(master().getPart(1));
    const fs::path library = writeSineLibrary(partOne, folder);

    // Before: the default multi; part 1 listens on MIDI channel 1, part 2 on channel 2.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const std::vector<Vst3HostNote> onChannelTwo{{0, framesAt(0.4), 69, 0.8f, 1}};
    const Vst3HostRenderResult oneBefore = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    const Vst3HostRenderResult twoBefore = renderNotes(*plugin, onChannelTwo, framesAt(0.5), kListenBlock);
    XjString partOneBefore;
    partOne.getPatchIdentity(partOneBefore, nullptr);
    useLibraryIndex(library);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    auto* firstEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
    ASSERT_NE(firstEditor, nullptr);
    firstEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* firstBrowser = dynamic_cast<SynthPartBrowserPane*>(firstEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(firstBrowser, nullptr);
    editor->getFrame()->idle();
    GOPopupMenu* selector = firstBrowser->getPartSelector();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_GT(writeEditorPng(*editor, "part-browser-part-selector.png"), 0);

    // "Part 2" chosen with the mouse and the keys in the popup: part 2's tab shows its patch browser.
    {
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(),
                           {PopupMenuUser::Key::down, PopupMenuUser::Key::enter});
        const CPoint at = inWindow(*editor, selector->getViewSize()).getCenter();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        ASSERT_TRUE(user.finish());
    }
    editor->getFrame()->idle();
    ASSERT_EQ(pane->getCurrentTab(), 1);
    auto* secondEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(1));
    ASSERT_NE(secondEditor, nullptr);
    EXPECT_EQ(secondEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    auto* secondBrowser = dynamic_cast<SynthPartBrowserPane*>(secondEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(secondBrowser, nullptr);
    XjString shown;
    secondBrowser->getPartSelector()->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "Part 2");

    secondBrowser->runQuery(0, true);
    ASSERT_TRUE(secondBrowser->waitForQuery(10000));
    editor->getFrame()->idle();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*secondBrowser, "sine", "Clean Sine Tone");
    waitForPartLoads(*secondEditor);
    XjString loaded, partOneAfter;
    partTwo.getPatchIdentity(loaded, nullptr);
    EXPECT_STREQ(loaded.getText(), "Clean Sine Tone");
    partOne.getPatchIdentity(partOneAfter, nullptr);
    EXPECT_STREQ(partOneAfter.getText(), partOneBefore.getText());
    window.close();

    // Channel 2 now plays the sine; channel 1 (part 1) sounds as before.
    const auto partOneUnchanged = [&](const Vst3HostRenderResult& one)
    {
        const double was = rmsLevel(oneBefore.left, framesOf(0.15), framesOf(0.2));
        EXPECT_NEAR(rmsLevel(one.left, framesOf(0.15), framesOf(0.2)), was, 0.1 * was + 1e-6);
    };
    expectTheSineAfterTheLoad(twoBefore, renderNotes(*plugin, onChannelTwo, framesAt(0.5), kListenBlock));
    partOneUnchanged(renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));

    // The same after the state is saved and restored over the default multi.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    ASSERT_TRUE(plugin->setState(state));
    expectTheSineAfterTheLoad(twoBefore, renderNotes(*plugin, onChannelTwo, framesAt(0.5), kListenBlock));
    partOneUnchanged(renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
    fs::remove_all(folder);
}

namespace
{
/** Whether c lies within tolerance of expected in every channel. */
bool nearColour(const CColor& c, const CColor& expected, int tolerance)
{
    return std::abs(int(c.red) - int(expected.red)) <= tolerance && std::abs(int(c.green) - int(expected.green)) <= tolerance &&
           std::abs(int(c.blue) - int(expected.blue)) <= tolerance;
}
} // namespace

TEST_F(PartBrowserEditorTest, TheBrowserPagesColumnsShowTheirTitlesAndAUserLibraryWithoutAnAttributeListGetsTheDefaultColumns)
{
    // A user library without an attribute list, whose patches carry types and a genre of their own.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-browser-columns");
    const fs::path library = folder / "Patches" / "User" / "My Sounds";
    fs::create_directories(library / "Keys");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    struct Patch
    {
        const char* name;
        const char* tags;
    };
    for (const Patch& patch : {Patch{"Alpha Keys", "Type=Bass;"}, Patch{"Beta Keys", "Type=Lead;Genre=Jazz;"},
                               Patch{"Gamma Keys", ""}})
    {
        const fs::path file = library / "Keys" / (std::string(patch.name) + ".prt_nbr");
        ASSERT_EQ(part.savePatchFile(file.c_str(), "My Sounds"), 1);
        XjString text;
        int start = 0, end = 0;
        ASSERT_TRUE(readAttributeTextFromFile(file.c_str(), text, start, end));
        ASSERT_TRUE(replaceAttributeTextInFile(file.c_str(), (std::string(text.getText()) + patch.tags).c_str()));
    }
    index = makePatchIndex(library, "My Sounds");
    SynthPartBrowserPane::setPatchIndex(index.get());

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "browser-page-columns.png"), 1392);

    // Each column shows its title in the title menu's place, where a click opens the attribute menu.
    const char* const titles[] = {"", "Category", "Type", "Genre", "Author"};
    auto image = editor->getFrame()->renderToImage();
    ASSERT_NE(image, nullptr);
    for (int c = 1; c <= 4; ++c)
    {
        SCOPED_TRACE(titles[c]);
        GOPopupMenu* title = browser->getTitleMenu(c);
        EXPECT_TRUE(title->isVisible());
        XjString shown;
        title->getCurrentText(shown);
        EXPECT_STREQ(shown.getText(), titles[c]);
        const CRect place = inWindow(*editor, title->getViewSize());
        int lit = 0;
        for (int y = int(place.top); y < int(place.bottom); ++y)
            for (int x = int(place.left); x < int(place.right); ++x)
                if (nearColour(image->getPixel(x, y), CColor(255, 255, 255), 40)) ++lit;
        EXPECT_GT(lit, 20) << "the title is drawn";
        EXPECT_TRUE(title->getMouseableArea().pointInside(title->getViewSize().getCenter()));
    }
    // The default columns filter by their attributes: their lists offer the library's values.
    const auto lines = [](GOListControl* list)
    {
        std::vector<std::string> texts;
        char text[256];
        for (int i = 0; i < list->getList()->getLineCount(); ++i)
        {
            list->getList()->getLineText(i, text, sizeof(text));
            texts.emplace_back(text);
        }
        return texts;
    };
    EXPECT_EQ(lines(browser->getValueList(1)), (std::vector<std::string>{"All", "Keys"}));
    EXPECT_EQ(lines(browser->getValueList(2)), (std::vector<std::string>{"All", "Bass", "Lead"}));
    EXPECT_EQ(lines(browser->getValueList(3)), (std::vector<std::string>{"All", "Jazz"}));

    // A click on "Lead" in the Type column lists the one patch of that type.
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    GOTextList* types = browser->getValueList(2)->getList();
    const CRect& box = types->getViewSize();
    const CCoord y = box.top + 2 * types->getLineHeight() + types->getLineHeight() / 2;
    input.click(CRect(box.left + 10, y - 1, box.left + 60, y + 1));
    // The editor's own idle may apply the query's result while the click is handled: wait for the list.
    const std::vector<std::string> expected{"Beta Keys"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines(browser->getList()) != expected && std::chrono::steady_clock::now() < deadline)
    {
        browser->waitForQuery(50);
        editor->getFrame()->idle();
    }
    EXPECT_EQ(lines(browser->getList()), expected);
    window.close();
    fs::remove_all(folder);
}

TEST_F(PartBrowserEditorTest, TheResultListsScrollBarShowsTheVisibleShareOnATrackAndItsThumbDragsAt9And5000Rows)
{
    namespace fs = std::filesystem;
    const fs::path folder = useSineLibrary("nimbra-browser-scroll");
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    const CColor track(22, 24, 30), thumbBody(66, 74, 90);

    // The left column's list on the Main page, then the Browser page's.
    for (const bool page : {false, true})
    {
        SCOPED_TRACE(page ? "Browser page" : "left column");
        SynthPartBrowserPane* browser = nullptr;
        if (page)
        {
            browser = showPartOneBrowser(*editor);
        }
        else
        {
            partEditor->selectTab(SynthEnginePane::kMainPage, false);
            partEditor->showSidePage(SynthEnginePane::kSideBrowser);
            browser = partEditor->getPartBrowser();
        }
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(browser->isCompact(), !page);
        GOListControl* list = browser->getList();
        GOTextList* rows = list->getList();
        GOScroll* bar = list->getScrollBar();
        for (const int count : {9, 5000})
        {
            SCOPED_TRACE(count);
            list->removeAllEntry();
            for (int i = 0; i < count; ++i)
                list->addEntry(("Row " + std::to_string(i)).c_str());
            list->scrollListToLine(0);
            frame->idle();

            // The thumb is as long as the visible share of the rows (at least 10 pixels), 1 pixel inside the bar.
            const CRect barPlace = bar->getViewSize();
            const CRect thumb = bar->getThumbRect();
            const double share = std::min(1.0, rows->getViewSize().getHeight() / (double(count) * rows->getLineHeight()));
            const double expected = std::min(barPlace.getHeight() - 2, std::max(10.0, std::round(share * barPlace.getHeight())));
            EXPECT_NEAR(thumb.getHeight(), expected, 1.5);
            EXPECT_NEAR(barPlace.getHeight(), rows->getViewSize().getHeight(), 2) << "the bar runs along the list";

            // Drawn: the thumb's body along its whole length, the track beyond it.
            auto image = frame->renderToImage();
            ASSERT_NE(image, nullptr);
            const CRect shownThumb = inWindow(*editor, thumb);
            const int x = int(shownThumb.getCenter().x);
            int body = 0, samples = 0;
            for (int y = int(shownThumb.top) + 3; y < int(shownThumb.bottom) - 3; ++y, ++samples)
                if (nearColour(image->getPixel(x, y), thumbBody, 24)) ++body;
            EXPECT_GE(body, samples * 9 / 10) << body << " of " << samples << " pixels of the thumb drawn";
            if (count == 5000)
            {
                const CRect shownBar = inWindow(*editor, barPlace);
                EXPECT_TRUE(nearColour(image->getPixel(x, int(shownBar.getCenter().y)), track, 8)) << "the track";
                writeEditorPng(*editor, page ? "browser-page-5000-rows.png" : "left-column-5000-rows.png");

                // The thumb dragged to the bar's end shows the last rows, dragged back the first.
                const CPoint grip = shownThumb.getCenter();
                frame->injectMouseDown(grip, kLButton);
                frame->injectMouseMoved(CPoint(grip.x, shownBar.bottom + 40), kLButton);
                frame->injectMouseUp(CPoint(grip.x, shownBar.bottom + 40), kLButton);
                frame->idle();
                EXPECT_EQ(rows->getFirstVisible(), count - rows->getVisibleRows());
                EXPECT_NEAR(bar->getThumbRect().bottom, barPlace.bottom - 1, 1.5);
                const CPoint end = inWindow(*editor, bar->getThumbRect()).getCenter();
                frame->injectMouseDown(end, kLButton);
                frame->injectMouseMoved(CPoint(end.x, shownBar.getCenter().y), kLButton);
                frame->injectMouseUp(CPoint(end.x, shownBar.getCenter().y), kLButton);
                frame->idle();
                EXPECT_NEAR(rows->getFirstVisible(), (count - rows->getVisibleRows()) / 2.0, count / 50.0) << "half way";
                frame->injectMouseDown(shownBar.getCenter(), kLButton);
                frame->injectMouseMoved(CPoint(shownBar.getCenter().x, shownBar.top - 40), kLButton);
                frame->injectMouseUp(CPoint(shownBar.getCenter().x, shownBar.top - 40), kLButton);
                frame->idle();
                EXPECT_EQ(rows->getFirstVisible(), 0);

                // The wheel over the rows: three rows a notch, a page a notch with Shift or Control held.
                EditorSearchInput input(*editor);
                ASSERT_TRUE(input.isOpen());
                const CRect over = rows->getViewSize();
                const int page = rows->getVisibleRows() - 1;
                struct Notch
                {
                    bool down;
                    unsigned int state;
                    int first;
                };
                for (const Notch& n : {Notch{true, 0, 3}, Notch{true, 0, 6}, Notch{true, ShiftMask, 6 + page},
                                       Notch{true, ControlMask, 6 + 2 * page}, Notch{false, 0, 3 + 2 * page},
                                       Notch{false, ShiftMask, 3 + page}, Notch{false, ShiftMask, 3},
                                       Notch{false, 0, 0}, Notch{false, 0, 0}})
                {
                    input.wheel(over, n.down, n.state);
                    EXPECT_EQ(rows->getFirstVisible(), n.first) << (n.down ? "down" : "up") << " " << n.state;
                }
                EXPECT_NEAR(bar->getThumbRect().top, barPlace.top + 1, 1.5) << "the bar follows the wheel";
            }
        }
    }
    window.close();
    fs::remove_all(folder);
}

namespace
{
/** The text tesseract reads in the content rectangle area of the editor's window image (written to name):
    three times larger, in black on white (light or dark text alike); empty when it could not run. */
std::string readLineIn(KestrinVST3_Editor& editor, const CRect& area, const std::string& name)
{
    const std::string path = std::string(NIMBRA_BUILD_DIR) + "/" + name;
    if (writeEditorPng(editor, name) <= 0) return {};
    const CRect shown = inWindow(editor, area);
    constexpr int kZoom = 3;
    const int width = int(shown.getWidth()) * kZoom, height = int(shown.getHeight()) * kZoom;
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    cairo_surface_t* line = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(line);
    cairo_scale(cr, kZoom, kZoom);
    cairo_set_source_surface(cr, shot, -shown.left, -shown.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(line);
    // The pixels that differ most from the area's most common brightness are the text's.
    unsigned char* data = cairo_image_surface_get_data(line);
    const int stride = cairo_image_surface_get_stride(line);
    const auto brightness = [&](int x, int y)
    {
        const unsigned char* p = data + y * stride + x * 4;
        return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
    };
    int counts[256] = {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ++counts[brightness(x, y)];
    const int background = int(std::max_element(counts, counts + 256) - counts);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char v = std::abs(brightness(x, y) - background) > 40 ? 0 : 255;
            unsigned char* p = data + y * stride + x * 4;
            p[0] = p[1] = p[2] = v;
        }
    cairo_surface_mark_dirty(line);
    const std::string cropped = path + ".line.png";
    const bool written = cairo_surface_write_to_png(line, cropped.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(line);
    cairo_surface_destroy(shot);
    if (!written) return {};
    FILE* pipe = popen(("OMP_THREAD_LIMIT=1 tesseract '" + cropped + "' stdout --psm 7 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}
} // namespace

TEST_F(PartBrowserEditorTest, TheBrowserPagesTabButtonsNameThePagesTheyShow)
{
    ASSERT_EQ(std::system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract (tesseract-ocr) is needed";
    namespace fs = std::filesystem;
    const fs::path folder = useSineLibrary("nimbra-browser-tabs");
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);

    // The buttons read as the pages they show: the patches by their attributes, by their folders, and the
    // matches of a sound; no button offers multis, which are not what this browser lists.
    GORadioButtonBar* bar = browser->getTabs()->getBar();
    const CRect strip = bar->getViewSize();
    const CCoord third = strip.getWidth() / 3;
    const char* const names[] = {"Sounds", "Folders", "Match"};
    for (int button = 0; button < 3; ++button)
    {
        // Each button alone: its frame left out, the selected one's light face too.
        const CRect face(strip.left + button * third + 3, strip.top + 2, strip.left + (button + 1) * third - 3,
                         strip.bottom - 2);
        const std::string label = readLineIn(*editor, face, "browser-page-tab.png");
        EXPECT_NE(label.find(names[button]), std::string::npos) << "button " << button << " reads \"" << label << "\"";
        EXPECT_EQ(label.find("Multi"), std::string::npos) << label;
    }

    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    for (const int button : {1, 2, 0})
    {
        SCOPED_TRACE(button);
        input.click(CRect(strip.left + button * third + 4, strip.top + 2, strip.left + (button + 1) * third - 4,
                          strip.bottom - 2));
        EXPECT_EQ(browser->getActiveTab(), button == 0   ? SimpleBrowserPane::kTabAttr
                                           : button == 1 ? SimpleBrowserPane::kTabFolder
                                                         : SimpleBrowserPane::kTabSoundMatch);
    }
    window.close();
    fs::remove_all(folder);
}
