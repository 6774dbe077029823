// The sound browser in the real editor of an in-process instance: placed in the master pane as a pane
// places its own, a search typed with X key events, a row clicked, and the chosen patch loaded into
// part 1 and heard. The file compiles alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/KestrinMasterPane.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextEdit.h"
#include "gui/toolkit/GOTextList.h"
#include "platform/gui/testing/X11TestInput.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <filesystem>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace
{
constexpr int kWholePatch = static_cast<int>(0xdfffffff);

/** A part's patch browser: loads the chosen entry's file into part 1 of the instance. */
class PartOneBrowser : public SimpleBrowserPane
{
public:
    PartOneBrowser(GOControlListener* parent, const SimpleBrowserOptions& options, Vst3HostPlugin& instance)
        : SimpleBrowserPane(parent, options), plugin(instance)
    {
    }
    void loadSelection(CDrawContext*, int) override
    {
        SimpleEntryDescriptor entry;
        XjString extension;
        if (!getSelectedEntry(entry, &extension)) return;
        XjString path;
        entry.getFilePath(extension.getText(), path);
        const std::string file = path.getText();
        loaded.push_back(entry.name.getText());
        loadsDone += loadMulti(plugin,
                               [file](KestrinMasterEngine& master) {
                                   static_cast<KestrinEngine*>(master.getPart(0))
                                       ->loadPatchFromFile(file.c_str(), "Nimbra", kWholePatch);
                               })
                         ? 1
                         : 0;
    }
    Vst3HostPlugin& plugin;
    std::vector<std::string> loaded;
    int loadsDone = 0;
};
} // namespace

TEST_F(InProcessEditorTest, TheSoundBrowserFindsAPatchByTextAndPartOnePlaysIt)
{
    // A factory library of two patches: the listening sine and a second one that the search leaves out.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-browser-editor");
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
    SimpleProjectObjectIndex index(std::move(libraries), -1);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    CFrame* frame = editor->getFrame();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());

    SimpleBrowserOptions browserOptions;
    browserOptions.index = &index;
    auto* browser = new PartOneBrowser(pane, browserOptions, *plugin);
    pane->addPane(browser);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    frame->idle();
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 2);

    // Type "sine" into the search field, press Return and choose the one row left.
    input.searchAndChoose(*browser, "sine", "Clean Sine Tone");
    EXPECT_EQ(browser->loaded, std::vector<std::string>{"Clean Sine Tone"});
    EXPECT_EQ(browser->loadsDone, 1);

    pane->removePane(browser, true);
    delete browser;
    window.close();

    // After: part 1 plays the sine at the key's pitch, and the sound is not what it was.
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
    fs::remove_all(folder);
}
