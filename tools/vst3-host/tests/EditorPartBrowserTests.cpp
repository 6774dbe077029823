// The part editor's patch browser in the real editor of an in-process instance: part 1's Browser page
// opened, a search typed with X key events, a row clicked, and the chosen patch loaded into part 1 in
// the background and heard. The file compiles alone: Xlib's macros would reach the sources after it in
// a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextEdit.h"
#include "gui/toolkit/GOTextList.h"
#include "platform/gui/testing/X11TestInput.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

/** Keeps the patch index until the instance (and with it the editor's browsers) is gone. */
class PartBrowserEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        SynthPartBrowserPane::setPatchIndex(nullptr);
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

    SimpleProjectObjectIndex::LibraryList libraries;
    LibraryIndexOptions options;
    options.libraryName = "Core Library";
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(library.c_str(), "prt_nbr", options));
    index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
    SynthPartBrowserPane::setPatchIndex(index.get());

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getPage(SynthEnginePane::kBrowserPage));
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
    EXPECT_EQ(dynamic_cast<SynthPartBrowserPane*>(partEditor->getPage(SynthEnginePane::kBrowserPage)), nullptr)
        << "nothing to browse before the index is built";
    partEditor->selectTab(SynthEnginePane::kLayerAPage, false);

    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());
    partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getPage(SynthEnginePane::kBrowserPage));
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
