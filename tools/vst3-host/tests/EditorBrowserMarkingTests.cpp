// Marking and the multi save in the real editor of an in-process instance: a range of part 1's patch browser
// marked with shift-clicks goes into a project, where the project filter finds exactly it, and through
// the marked-items button (or the main menu's "Share Sounds") into a share archive that unpacks to exactly
// those patches; "Save Multi" saves the
// instance's multi with its tags into a category folder, where the multi browser finds it by name, and a
// fresh instance that loads it plays part 1's sine, also after a state save and restore. The file compiles
// alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/AddedFilesRemover.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/groove/LibraryPacking.h"
#include "content/index/IndexFileRewrites.h"
#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PackedArchive.h"
#include "foundation/PreferencesStore.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/BrowserSortModes.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/vst3/Vst3Processor.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace
{
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

ZuzavUvivurEngine& engineOf(Vst3HostPlugin& instance)
{
    return *dynamic_cast<ZuzavUvivurEngine*>(dynamic_cast<VST3_Processor*>(instance.getComponent())->getEngine());
}

Names lines(const GOTextList& list)
{
    Names out;
    char text[256];
    for (int i = 0; i < list.getLineCount(); ++i)
    {
        list.getLineText(i, text, sizeof(text));
        out.emplace_back(text);
    }
    return out;
}

/** A left click with Shift held on row of list, sent to the editor's window as X events. */
void shiftClickRow(KestrinVST3_Editor& editor, GOTextList& list, int row)
{
    Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(display, nullptr);
    const CRect& box = list.getViewSize();
    const int top = int(box.top) + (row - list.getFirstVisible()) * list.getLineHeight();
    const CPoint p = inWindow(editor, CRect(box.left + 10, top + 2, box.left + 120, top + list.getLineHeight()))
                         .getCenter();
    CFrame* frame = editor.getFrame();
    x11test::sendButton(display, frame->getWindow(), ButtonPress, int(p.x), int(p.y), ShiftMask);
    x11test::sendButton(display, frame->getWindow(), ButtonRelease, int(p.x), int(p.y), ShiftMask);
    XSync(display, False);
    frame->handleEvents();
    XCloseDisplay(display);
}

/** The file names below folder (marker files left out). */
std::set<std::string> fileNamesBelow(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file() && item.path().extension() != ".dat") names.insert(item.path().filename().string());
    return names;
}
} // namespace

class BrowserMarkingEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
        ProjectNameList::clear();
        // The product's data folder lives as long as the program: what this test wrote there (libraries and
        // their index files) goes, so that later tests index only their own libraries.
        added.forget();
    }
    /** Remembers what lies below root now; TearDown removes whatever is added there. */
    void keepOnly(const fs::path& root) { added.watch(root); }
    /** The part editors browse the factory library and the user's library "My Sounds" at user. */
    void useLibraries(const fs::path& factory, const fs::path& user)
    {
        index = makeCoreAndUserPatchIndex(factory, user);
        SynthPartBrowserPane::setPatchIndex(index.get());
    }
    /** Waits for the browser's query and lets the frame draw (the list then knows its geometry). */
    static void settle(KestrinVST3_Editor& editor, SimpleBrowserPane& browser)
    {
        ASSERT_TRUE(browser.waitForQuery(10000));
        browser.idle();
        editor.getFrame()->renderToImage();
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
    AddedFilesRemover added;
};

TEST_F(BrowserMarkingEditorTest, AShiftClickedRangeIsFoundInItsProjectAndIsWhatTheMarkedItemsButtonShares)
{
    const fs::path folder = makeTempFolder("nimbra-browser-marking");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path factory = writeSineLibrary(part, folder);
    const fs::path user = folder / "Patches" / "User" / "My Sounds";
    fs::create_directories(user / "Keys");
    for (const char* name : {"Sine A", "Sine B", "Sine C", "Sine D"})
        ASSERT_EQ(part.savePatchFile((user / "Keys" / (std::string(name) + ".prt_nbr")).c_str(), "My Sounds"), 1);
    useLibraries(factory, user);
    ProjectNameList::add("Gig");
    setenv("XDG_DESKTOP_DIR", (folder / "desktop").c_str(), 1);
    setPreference("XjEngine", "Share", "", false);
    XjString patchBefore;
    part.getPatchIdentity(patchBefore, nullptr);

    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    browser->setSortMode(kSortAToZ);
    settle(*editor, *browser);
    GOTextList& rows = *browser->getList()->getList();
    ASSERT_EQ(lines(rows), (Names{"Clean Sine Tone", "Other Keys", "Sine A", "Sine B", "Sine C", "Sine D"}));

    // Shift-clicks on "Sine B" and "Sine D" mark the range between them and load nothing.
    shiftClickRow(*editor, rows, 3);
    shiftClickRow(*editor, rows, 5);
    EXPECT_EQ(rows.getMarkedTexts(), (Names{"Sine B", "Sine C", "Sine D"}));
    XjString patchNow;
    part.getPatchIdentity(patchNow, nullptr);
    EXPECT_STREQ(patchNow.getText(), patchBefore.getText()) << "marking loads nothing";

    // The project menu's "Add all marked items to project" > "Gig", as its popups report it.
    browser->mouseClicked(browser->getProjectMenu(), 0, 0, CPoint());
    GOPopupMenu* addMarked = browser->getProjectSubmenu(SimpleBrowserPane::kAddMarkedSubmenu);
    addMarked->setCurrentIndex(0, 1);
    browser->valueChanged(nullptr, addMarked);
    browser->mouseClicked(browser->getProjectMenu(), 0, 1, CPoint());
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back(), "Caution: There are 3 items marked.  Add them into Gig project?  ");
    EXPECT_TRUE(rows.getMarkedTexts().empty());

    // The project filter finds exactly the range.
    browser->setColumnAttribute(1, "Project");
    browser->runQuery(0, true);
    settle(*editor, *browser);
    browser->selectColumnValue(1, "Gig");
    settle(*editor, *browser);
    EXPECT_EQ(lines(rows), (Names{"Sine B", "Sine C", "Sine D"}));

    // All rows again; "Other Keys" to "Sine A" marked, then shared through the marked-items button.
    browser->selectColumnValue(1, "All");
    settle(*editor, *browser);
    ASSERT_EQ(rows.getLineCount(), 6);
    shiftClickRow(*editor, rows, 1);
    shiftClickRow(*editor, rows, 2);
    EXPECT_EQ(rows.getMarkedTexts(), (Names{"Other Keys", "Sine A"}));
    const fs::path archive = folder / "Shared.nimbra";
    dialogs.chosen = archive.string();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.click(browser->getMarkedItemsButton()->getViewSize());
    const auto sharedFiles = [&folder](const fs::path& shared, const char* check)
    {
        fs::create_directories(folder / check);
        fs::copy_file(shared, folder / check / "Shared.db");
        EXPECT_EQ(unpackArchive((folder / check / "Shared.db").c_str(), (folder / check / "files").c_str(), true), 1);
        return fileNamesBelow(folder / check / "files");
    };
    ASSERT_TRUE(fs::is_regular_file(archive)) << (dialogs.asked.empty() ? "" : dialogs.asked.back());
    EXPECT_EQ(sharedFiles(archive, "button"), (std::set<std::string>{"Other Keys.prt_nbr", "Sine A.prt_nbr"}));

    // The main menu's "Share Sounds" shares the marked entries of the shown part's patch browser the same way.
    shiftClickRow(*editor, rows, 0);
    const fs::path second = folder / "Menu.nimbra";
    dialogs.chosen = second.string();
    editor->getMasterPane()->runMenuCommand(MainMenuCommands::kShareSounds);
    window.close();
    ASSERT_TRUE(fs::is_regular_file(second));
    EXPECT_EQ(sharedFiles(second, "menu"), (std::set<std::string>{"Clean Sine Tone.prt_nbr"}));
    // The temporary project is gone again: only "Gig" is a project of the library.
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    index->collectEntries(entries, nullptr, nullptr);
    for (const auto& entry : entries)
    {
        XjStringList projects;
        entry->attributes.getValues("Project", projects);
        for (int i = 0; i < projects.count; ++i)
            EXPECT_STREQ(projects.at(i)->getText(), "Gig") << entry->name.getText();
    }
    unsetenv("XDG_DESKTOP_DIR");
    fs::remove_all(folder);
}

TEST_F(BrowserMarkingEditorTest, AMultiSavedThroughTheDialogIsFoundByNameAndAFreshInstanceLoadingItPlaysIt)
{
    ASSERT_TRUE(loadListeningSine());
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path multis = fs::path(data.getText()) / "Settings Library" / "Multis";
    fs::create_directories(multis);
    keepOnly(multis);
    fs::create_directories(multis / "User" / "Keys");
    fs::create_directories(multis / "Factory" / "Core Library" / "Keys");
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());
    const fs::path saved = multis / "User" / "Keys" / "Saved Sine Multi.mlt_nbr";

    ScriptedDialogs dialogs;
    dialogs.chosen = saved.string();
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        KestrinMasterPane* top = editor->getMasterPane();
        top->runMenuCommand(MainMenuCommands::kSaveMulti);
        KestrinMultiBrowserPane* browser = top->getMultiBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(top->getMultiHolder()->isChild(browser) && top->getMultiHolder()->isVisible());
        browser->getSettingsPane()->getAutoPlaySwitch()->setValue(0.0f);
        SaveWithAttributesPane& save = *browser->getSavePane();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].title, "Save Multi - Select Category Folder");
        ASSERT_TRUE(save.isShown()) << "the multi's tags show for the save";
        EXPECT_STREQ(save.getCategoryLabel()->getTextPointer(), "Keys");
        EXPECT_STREQ(save.getNameField()->getTextPointer(), "Saved Sine Multi");
        save.addType("Mood");
        save.setValueOfSelectedType("Bright", true);
        editor->getFrame()->renderToImage();
        input.click(save.getSaveArea()->getViewSize());
        EXPECT_FALSE(save.isShown());
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
        EXPECT_NE(std::string(top->getMultiNameDisplay()->getTextPointer()).find("Saved Sine Multi"), std::string::npos)
            << top->getMultiNameDisplay()->getTextPointer();

        // The multi browser finds it by its name.
        browser->runQuery(0, true);
        settle(*editor, *browser);
        input.searchAndChoose(*browser, "saved", "Saved Sine Multi");
        for (int i = 0; i < 1000 && browser->isLoadPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window.close();
    }
    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_NE(attributeTextOf(saved).find("Mood=Bright;"), std::string::npos) << attributeTextOf(saved);

    // A fresh instance plays its default multi, then the saved one: part 1's sine at the key's pitch.
    Vst3HostPlugin fresh(*context);
    std::string error;
    ASSERT_TRUE(fresh.create(factory, error)) << error;
    ASSERT_TRUE(fresh.setup(kRate, kBlock));
    const Vst3HostRenderResult before = renderNotes(fresh, listeningNote(), framesAt(0.5), kListenBlock);
    ASSERT_EQ(engineOf(fresh).loadMultiFromFile(saved.c_str(), "User", 0), 1);
    settleAfterLoad(fresh);
    EXPECT_STREQ(engineOf(fresh).getMultiDescriptor().name.getText(), "Saved Sine Multi");
    const Vst3HostRenderResult after = renderNotes(fresh, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
    const Vst3HostRenderResult original = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    EXPECT_NEAR(toDecibels(rmsLevel(after.left, framesOf(0.15), framesOf(0.2))
                           / rmsLevel(original.left, framesOf(0.15), framesOf(0.2))),
                0.0, 0.5)
        << "the saved multi plays at the level of the multi it was saved from";

    // Its state restored into another fresh instance plays the same.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restored.create(factory, error)) << error;
    ASSERT_TRUE(restoreInto(fresh, restored));
    const Vst3HostRenderResult again = renderNotes(restored, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, again);
    EXPECT_NEAR(toDecibels(rmsLevel(again.left, framesOf(0.15), framesOf(0.2))
                           / rmsLevel(after.left, framesOf(0.15), framesOf(0.2))),
                0.0, 0.5);
}
