// The sound browser in the real editor of an in-process instance: placed in the master pane as a pane
// places its own, a search typed with X key events, a row clicked, and the chosen patch loaded into
// part 1 and heard; a click on a row's stars rates the patch, found again by the rating sort and a
// filter of a fresh index read from disk. The file compiles alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserQuery.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/testing/X11TestInput.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

/** A user library of two patches of the part's present sound, indexed from disk. */
std::unique_ptr<SimpleProjectObjectIndex> userPatchIndex(const std::filesystem::path& library)
{
    SimpleProjectObjectIndex::LibraryList libraries;
    LibraryIndexOptions options;
    options.libraryName = "My Sounds";
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(library.c_str(), "prt_nbr", options));
    return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
}

/** The names of the index's entries with a rating of ratings (all: none given), best first. */
std::vector<std::string> ratedNames(SimpleProjectObjectIndex& index, std::vector<std::string> ratings)
{
    auto entries = std::make_shared<BrowserEntrySet>();
    entries->load(index);
    BrowserQueryInput input;
    input.columnName[0] = "Library";
    input.columnName[1] = "Rtng";
    input.selected[1] = std::move(ratings);
    input.sortSettings.mode = kSortRatings;
    const BrowserQueryResult result = BrowserQuery::run(entries, std::move(input));
    std::vector<std::string> names;
    for (const BrowserResultRow& row : result.rows)
        names.push_back(result.entries->getEntries()[size_t(row.entry)].name);
    return names;
}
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

TEST_F(InProcessEditorTest, AClickOnAPatchsStarsRatesItAndTheRatingSortFindsItAfterAReload)
{
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-rating-editor");
    const fs::path library = folder / "Patches" / "User" / "My Sounds";
    fs::create_directories(library / "Keys");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    ASSERT_EQ(part.savePatchFile((library / "Keys" / "Alpha Keys.prt_nbr").c_str(), "Nimbra"), 1);
    ASSERT_EQ(part.savePatchFile((library / "Keys" / "Beta Keys.prt_nbr").c_str(), "Nimbra"), 1);
    auto index = userPatchIndex(library);
    EXPECT_EQ(ratedNames(*index, {}), (std::vector<std::string>{"Alpha Keys", "Beta Keys"}));

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    CFrame* frame = editor->getFrame();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());

    SimpleBrowserOptions browserOptions;
    browserOptions.index = index.get();
    auto* browser = new SimpleBrowserPane(pane, browserOptions);
    pane->addPane(browser);
    browser->setSortMode(kSortAToZ);
    ASSERT_TRUE(browser->waitForQuery(10000));
    frame->idle();
    GOTextList* rows = browser->getList()->getList();
    ASSERT_EQ(rows->getLineCount(), 2);

    // Drawn, the list knows where its stars start; a click near the row's right end tells where.
    frame->renderToImage();
    const CRect& box = rows->getViewSize();
    const CCoord betaY = box.top + rows->getLineHeight() + rows->getLineHeight() / 2 + 1;
    const CCoord probeX = box.right - 14;
    input.click(CRect(probeX - 1, betaY - 1, probeX + 1, betaY + 1));
    ASSERT_GE(rows->getMarkClickOffset(), 0);
    const CCoord starsLeft = probeX - rows->getMarkClickOffset();

    // The very right end of the stars: five stars for "Beta Keys".
    const CCoord fiveX = starsLeft + getBitmap(6300)->getWidth();
    input.click(CRect(fiveX - 1, betaY - 1, fiveX + 1, betaY + 1));
    EXPECT_EQ(rows->getLineMark(1), 5);

    pane->removePane(browser, true);
    delete browser;
    window.close();
    index.reset();

    // A fresh index from disk finds the rating by the sort and by a filter on it.
    auto reloaded = userPatchIndex(library);
    EXPECT_EQ(ratedNames(*reloaded, {}), (std::vector<std::string>{"Beta Keys", "Alpha Keys"}));
    EXPECT_EQ(ratedNames(*reloaded, {"5"}), (std::vector<std::string>{"Beta Keys"}));
    fs::remove_all(folder);
}
