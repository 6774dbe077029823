// Menus over folders: the folder tree menu (extensions, extra entries,
// excluded folders, links that leave the root, large folders), the preset
// menus (fixed entries, loading, saving, the wheel, stepping, factory and
// user folders) and the waveform display with its folder chooser.

#include "gui/toolkit/tests/SharedDataFolder.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOFileHierMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/controls/WaveformDisplay.h"
#include "platform/gui/CMenuPopup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

using namespace widgettest;
namespace fs = std::filesystem;

namespace
{
// Creates missing parent folders first, since opening the stream would fail without them. The
// stream is a temporary that closes at the end of its statement, so the file is complete on disk
// when this returns.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The index is flat: it runs through the leaves of the whole tree in menu order, submenus
// included. A null text becomes "", because a std::string must not be built from null.
std::string leafText(const GOHierMenu& menu, int index)
{
    XjString text;
    menu.getEntryText(index, text, false);
    return text.getText() != nullptr ? text.getText() : "";
}

std::string selectedPath(const GOFileHierMenu& menu)
{
    XjString path;
    menu.getSelectedPath(path);
    return path.getText() != nullptr ? path.getText() : "";
}

// Logs each call as "load path context;" or "save path context;" in one string, so a single
// comparison checks the kind, order, number and context of the calls. It writes and reads no
// files.
struct Handler : PresetMenuCallbackHandler
{
    void savePreset(const XjString& path, int context) override { log += "save " + std::string(path.getText()) + " " + std::to_string(context) + ";"; }
    void loadPreset(const XjString& path, int context) override { log += "load " + std::string(path.getText()) + " " + std::to_string(context) + ";"; }
    std::string log;
};

// Counts the reports it gets as a listener; the count is never reset, so tests compare it with the
// total since construction.
struct CountingPane : GOPane
{
    CountingPane() : GOPane(nullptr, -1) {}
    void valueChanged(CDrawContext*, CControl*) override { ++told; }
    int told = 0;
};

/** Answers save dialogs with the queued paths. */
class SaveAnswers : public DialogService
{
public:
    // Registers itself for the process and unregisters in the destructor, so an instance must live
    // for as long as a test may open a dialog.
    SaveAnswers() { DialogService::setCurrent(this); }
    ~SaveAnswers() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        boxes.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        // Recorded before the queue is looked at, so a cancelled dialog leaves its title here too.
        titles.push_back(request.title);
        // An empty queue stands for the user cancelling: no path comes back.
        if (answers.empty()) return {};
        std::string next = answers.front();
        answers.pop_front();
        return {next};
    }
    std::deque<std::string> answers;
    std::vector<std::string> titles;
    std::vector<std::string> boxes;
};

class FolderMenus : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        useSharedDataFolder();
        // Needs the base SetUp to have run, because folder is the test's temporary folder. It
        // moves the cache location below that folder, which is where the "TempPreset" file is
        // expected, so copying and pasting stay out of the user's own cache.
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    }
    // A subfolder rather than the temporary folder itself, so that a test can place files beside
    // it that lie outside the menu's root.
    fs::path root() const { return fs::path(folder) / "tree"; }
};
} // namespace

//==============================================================================
TEST_F(FolderMenus, FilesWithTheExtensionAndSubfoldersMakeTheTree)
{
    touch(root() / "Curves" / "Soft.velcrv");
    // The wrong extension: it must add neither an entry nor a leaf, or the counts below would be
    // one too high.
    touch(root() / "Curves" / "notes.txt");
    touch(root() / "Hard.velcrv");
    GOFileHierMenu menu(0, 0, nullptr, -1, root().c_str(), "velcrv", nullptr, true, 0, nullptr);
    // Sorted ignoring case: "Curves" before "Hard.velcrv".
    ASSERT_EQ(menu.getNbEntries(), 2);
    ASSERT_EQ(menu.getSubMenuCount(), 1);
    EXPECT_EQ(menu.getItem(0)->getTitle(), "Curves");
    EXPECT_EQ(menu.getSubMenu(0)->getNbEntries(), 1);
    // Leaves are numbered depth first: "Soft" inside the first submenu is 0, and "Hard", which
    // follows the submenu at the top level, is 1. The folder itself takes no number.
    EXPECT_EQ(leafText(menu, 0), "Soft");
    EXPECT_EQ(leafText(menu, 1), "Hard");

    XjStringList extras;
    extras.add("Save ...");
    extras.add("Copy");
    GOFileHierMenu withExtras(0, 0, nullptr, -1, root().c_str(), "velcrv", &extras, true, 0, nullptr);
    // Two extras, one separator and two files make 5; the separator counts as a leaf, so the files
    // start at index 3.
    EXPECT_EQ(withExtras.getEntryCount(), 5);
    EXPECT_EQ(leafText(withExtras, 2), "-");
    EXPECT_EQ(leafText(withExtras, 3), "Soft");
    withExtras.setCurrentIndex(1, 1);
    EXPECT_EQ(selectedPath(withExtras), "");
    EXPECT_EQ(withExtras.getDisplayText(), nullptr) << "an extra entry shows no file name";

    // A path given with backslashes selects the leaf; the display shows the file's name.
    std::string backslashed = (root() / "Curves" / "Soft.velcrv").string();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_TRUE(withExtras.selectPath(backslashed.c_str()));
    EXPECT_EQ(withExtras.getSelectedIndex(), 3);
    ASSERT_NE(withExtras.getDisplayText(), nullptr);
    EXPECT_STREQ(withExtras.getDisplayText(), "Soft");
    EXPECT_FALSE(withExtras.getItem(0)->isChecked());

    // A new file appears after a rebuild, and the selection stays on its file.
    touch(root() / "Curves" / "Alpha.velcrv");
    withExtras.rebuild(true);
    EXPECT_EQ(selectedPath(withExtras), (root() / "Curves" / "Soft.velcrv").string());
    EXPECT_EQ(withExtras.getSelectedIndex(), 4);
}

// Sets up one case for each rule: an excluded name, a folder link and a file link that leave the
// root, a link back to an ancestor, and a link to a sibling, which is allowed.
TEST_F(FolderMenus, ExcludedFoldersLinksOutOfTheRootAndLinkLoopsAreNotListed)
{
    touch(root() / "Keep" / "a.pre");
    touch(root() / "_Hidden" / "b.pre");
    touch(fs::path(folder) / "outside" / "secret.pre");
    fs::create_directory_symlink(fs::path(folder) / "outside", root() / "LinkOut");
    fs::create_symlink(fs::path(folder) / "outside" / "secret.pre", root() / "fileOut.pre");
    // Following this link would enter the root again through its own subfolder and never end.
    fs::create_directory_symlink(root(), root() / "Keep" / "LoopBack");
    fs::create_directory_symlink(root() / "Keep", root() / "LinkIn");
    GOFileHierMenu menu(0, 0, nullptr, -1, root().c_str(), "pre", nullptr, true, 0, "_");

    std::vector<std::string> paths;
    for (int i = 0; i < menu.getLeafPaths().count; ++i) paths.push_back(menu.getLeafPaths().at(i)->getText());
    for (const std::string& p : paths) EXPECT_EQ(p.find("secret"), std::string::npos) << p;
    for (const std::string& p : paths) EXPECT_EQ(p.find("_Hidden"), std::string::npos) << p;
    // "Keep" and the link to it inside the root; the loop back to the root is not entered.
    EXPECT_EQ(paths.size(), 2u);
    // The titles are checked as well as the paths, because a refused folder that still showed up
    // as an empty submenu would have no leaf and would go unnoticed above.
    std::vector<std::string> titles;
    for (const CMenuItem* item : menu.getItems()) titles.push_back(item->getTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"Keep", "LinkIn"}));
}

// The tree holds 40 folders of 75 files, which is 3000, and 500 files at the top, so 3500 leaves
// in all. The top level of the popup has 540 entries, enough to fill many columns.
TEST_F(FolderMenus, ThousandsOfEntriesBuildInColumnsOfThirty)
{
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < 75; ++i)
            touch(root() / ("Folder" + std::to_string(f)) / ("p" + std::to_string(i) + ".pre"));
    for (int i = 0; i < 500; ++i) touch(root() / ("top" + std::to_string(i) + ".pre"));
    GOFileHierMenu menu(0, 0, nullptr, -1, root().c_str(), "pre", nullptr, true, 0, nullptr);
    EXPECT_EQ(menu.getEntryCount(), 3500);
    EXPECT_EQ(menu.getLeafPaths().count, 3500);
    ASSERT_TRUE(menu.selectPath((root() / "top99.pre").c_str()));
    EXPECT_EQ(leafText(menu, menu.getSelectedIndex()), "top99");

    // Stands in for the popup's display: it measures two entries and cancels, so onMouseDown
    // returns without a choice being made. It is registered for the process until layout goes out
    // of scope.
    struct Layout : CMenuPopup::Presenter
    {
        Layout() { CMenuPopup::setPresenter(this); }
        ~Layout() override { CMenuPopup::setPresenter(nullptr); }
        void present(CMenuPopup& popup, CFrame*, const CPoint&) override
        {
            // Entries count from 0, so the first column holds 0 to 29 and entry 30 is the top of
            // the next one.
            second = popup.getEntryRect(30);
            first = popup.getEntryRect(0);
            popup.cancel();
        }
        CRect first, second;
    } layout;
    CPoint where(1, 1);
    menu.onMouseDown(where, kLButton);
    EXPECT_EQ(layout.second.top, layout.first.top) << "entry 30 starts the second column";
    EXPECT_GT(layout.second.left, layout.first.left);
}

//==============================================================================
TEST_F(FolderMenus, PresetMenuFixedEntriesLoadingCopyPasteAndTheWheel)
{
    touch(root() / "Gentle.vc");
    touch(root() / "Steep.vc");
    Handler handler;
    CountingPane pane;
    // The handler and the pane are separate objects here, so the test can tell the load
    // (handler.log) from the report to the listener (pane.told). The 7 is the context, which must
    // come back in each logged call.
    PresetMenu menu(0, 0, &handler, &pane, root().c_str(), "vc", true, true, true, "Velocity Curve", 1, 7, 100, true,
                    nullptr, 0);
    menu.rebuild(true);
    EXPECT_EQ(menu.getKindName().getText(), std::string("Velocity Curve Preset"));
    EXPECT_EQ(leafText(menu, 0), "Save Velocity Curve Preset ...");
    EXPECT_EQ(leafText(menu, 1), "Copy Velocity Curve Preset");
    EXPECT_EQ(leafText(menu, 2), "Paste Velocity Curve Preset");
    EXPECT_EQ(leafText(menu, 3), "-");
    // Save, Copy and Paste take 0 to 2 and the separator takes 3.
    EXPECT_EQ(menu.firstFileLeaf(), 4);
    EXPECT_EQ(leafText(menu, 4), "Gentle");

    // The kind name already ends in "Preset", so asking for the word to be appended must not
    // double it.
    PresetMenu named(0, 0, &handler, nullptr, root().c_str(), "vc", false, false, false, "Harmonia Preset", 1, 0, 10,
                     true, nullptr, 0);
    EXPECT_EQ(named.getKindName().getText(), std::string("Harmonia Preset"));

    // The wheel on "Save" jumps to the first file and loads it; the pane is told.
    menu.setCurrentIndex(0, 1);
    menu.onWheel(CPoint(), -1.0f, 0);
    EXPECT_EQ(menu.getSelectedIndex(), 4);
    EXPECT_EQ(handler.log, "load " + (root() / "Gentle.vc").string() + " 7;");
    EXPECT_EQ(pane.told, 1);
    EXPECT_EQ(menu.getCurrentPreset().getText(), (root() / "Gentle.vc").string());
    // Once a preset is current, the "Save" entry carries its name in brackets, so the fixed
    // entries change after a load.
    EXPECT_EQ(leafText(menu, 0), "Save Velocity Curve Preset (Gentle) ...");

    // Copy and Paste go through the temporary preset in the local folder.
    handler.log.clear();
    XjString temp;
    menu.tempPresetPath(temp);
    EXPECT_EQ(std::string(temp.getText()), folder + "/cache/Halcyra/TempPreset.vc");
    EXPECT_TRUE(menu.isTempPresetPath(temp.getText()));
    // Chooses an entry as a user would, by moving, pressing and releasing at its centre. The index
    // counts entries of the top-level popup; it equals the flat leaf index in this test because
    // the tree has no subfolders.
    struct Pick : CMenuPopup::Presenter
    {
        explicit Pick(int i) : index(i) { CMenuPopup::setPresenter(this); }
        ~Pick() override { CMenuPopup::setPresenter(nullptr); }
        void present(CMenuPopup& popup, CFrame*, const CPoint&) override
        {
            const CPoint at = popup.getEntryRect(index).getCenter();
            popup.onMouseMoved(at);
            popup.onMouseDown(at);
            popup.onMouseUp(at);
        }
        int index;
    };
    // Entry 1 is "Copy" and entry 2 is "Paste", so the log must show a save and then a load of the
    // same temporary path. Each pass makes its own Pick, which unregisters itself before the next
    // one registers.
    for (int index : {1, 2})
    {
        Pick pick(index);
        CPoint where(1, 1);
        menu.onMouseDown(where, kLButton);
    }
    EXPECT_EQ(handler.log, "save " + std::string(temp.getText()) + " 7;load " + std::string(temp.getText()) + " 7;");
    EXPECT_EQ(menu.getSelectedIndex(), 4) << "the shown preset stays selected";

    // A file removed after the menu was read is not loaded.
    handler.log.clear();
    // "Steep" was leaf 5, right after "Gentle" at 4, and choosing that place must no longer reach
    // the handler.
    fs::remove(root() / "Steep.vc");
    {
        Pick pick(5);
        CPoint where(1, 1);
        menu.onMouseDown(where, kLButton);
    }
    EXPECT_EQ(handler.log, "");
}

TEST_F(FolderMenus, PresetStepsWrapAndSavingGoesThroughTheDialog)
{
    for (const char* name : {"A.hx", "B.hx", "C.hx"}) touch(root() / name);
    Handler handler;
    PresetMenu menu(0, 0, &handler, nullptr, root().c_str(), "hx", true, false, false, "Harmony", 0, 3, 100, false,
                    nullptr, 0);
    // Leaves: Save, separator, A, B, C.
    menu.selectFirstPreset();
    EXPECT_EQ(menu.getSelectedIndex(), 2);
    menu.selectPreviousPreset();
    EXPECT_EQ(menu.getSelectedIndex(), 4) << "back from the first file goes to the last";
    menu.selectNextPreset();
    EXPECT_EQ(menu.getSelectedIndex(), 2) << "past the last file goes to the first";
    menu.selectNextPreset();
    EXPECT_EQ(menu.getSelectedIndex(), 3);
    EXPECT_EQ(handler.log, "load " + (root() / "A.hx").string() + " 3;load " + (root() / "C.hx").string() +
                               " 3;load " + (root() / "A.hx").string() + " 3;load " + (root() / "B.hx").string() + " 3;");

    SaveAnswers dialogs;
    handler.log.clear();
    dialogs.answers.push_back((root() / "New.hx").string());
    // Leaf 0 is the "Save" entry, so loading it opens the save dialog, which takes the queued
    // path.
    menu.loadLeaf(0);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Save Harmony");
    EXPECT_EQ(handler.log, "save " + (root() / "New.hx").string() + " 3;");
    EXPECT_EQ(menu.getCurrentPreset().getText(), (root() / "New.hx").string());

    // Cancelled: nothing is saved.
    handler.log.clear();
    // The one queued answer has been used up, so this dialog returns no path.
    menu.loadLeaf(0);
    EXPECT_EQ(handler.log, "");
}

// The three menus share one handler but have the contexts 1, 2 and 3, so the number at the end of
// a logged load tells which menu asked for it.
TEST_F(FolderMenus, LinkedMenusFollowLoadsAndForgetMenusThatAreGone)
{
    for (const char* name : {"A.hx", "B.hx"}) touch(root() / name);
    Handler handler;
    PresetMenu first(0, 0, &handler, nullptr, root().c_str(), "hx", false, false, false, "Harmony", 0, 1, 100, false,
                     nullptr, 0);
    // These two are made on the heap so that they can be deleted while first is still in use.
    auto* second = new PresetMenu(0, 0, &handler, nullptr, root().c_str(), "hx", false, false, false, "Harmony", 0, 2,
                                  100, false, nullptr, 0);
    auto* third = new PresetMenu(0, 0, &handler, nullptr, root().c_str(), "hx", false, false, false, "Harmony", 0, 3,
                                 100, false, nullptr, 0);
    // The links cover both directions: first tells second and second tells first, while third
    // tells first but first does not tell third.
    first.linkWith(second, true);
    third->linkWith(&first, false);
    first.loadLeaf(1);
    EXPECT_EQ(second->getCurrentPreset().getText(), (root() / "B.hx").string());
    EXPECT_EQ(second->getSelectedIndex(), 1);
    EXPECT_EQ(handler.log, "load " + (root() / "B.hx").string() + " 1;") << "a follower shows the preset, loads nothing";
    // Deleting second must take it out of first's list, or the next load would call into freed
    // memory. Deleting third must remove the back link that first holds to it, which first would
    // otherwise still hold when it is destroyed itself.
    delete second;
    delete third;
    first.loadLeaf(0); // no linked menu is left to tell
    EXPECT_EQ(first.getCurrentPreset().getText(), (root() / "A.hx").string());
}

TEST_F(FolderMenus, FactoryPresetsListTheUserFolderBelowASeparator)
{
    // The two paths differ in one component only, "Factory" against "User", which is the
    // replacement that yields the user folder.
    const fs::path factory = fs::path(folder) / "Presets" / "Factory" / "Curves";
    const fs::path user = fs::path(folder) / "Presets" / "User" / "Curves";
    touch(factory / "Stock.vc");
    touch(user / "Mine.vc");
    Handler handler;
    PresetMenuForFactoryAndUserFolders menu(0, 0, &handler, nullptr, factory.c_str(), "vc", true, false, false,
                                            "Velocity Curve", 0, 0, 100);
    ASSERT_NE(menu.getUserFolder(), nullptr);
    EXPECT_EQ(std::string(menu.getUserFolder()->getText()), user.string());
    std::vector<std::string> leaves;
    for (int i = 0; i < menu.getEntryCount(); ++i) leaves.push_back(leafText(menu, i));
    // The first separator closes the fixed entries and the second divides factory files from user
    // files; both take a leaf index, so "Mine" is leaf 4.
    EXPECT_EQ(leaves, (std::vector<std::string>{"Save Velocity Curve Preset ...", "-", "Stock", "-", "Mine"}));
    XjString suggested;
    menu.getSuggestedSavePath(suggested);
    // The save dialog starts in the user folder although the menu was made for the factory one.
    // With no preset chosen yet, the file is called "untitled" with the menu's extension.
    EXPECT_EQ(std::string(suggested.getText()), user.string() + "/untitled.vc");
}

//==============================================================================
namespace
{
// Gives the root three subfolders with one wave file each. The display's menu lists folders rather
// than files, so they become its leaves 0 to 2 in alphabetical order.
class WaveformFolders : public FolderMenus
{
protected:
    void SetUp() override
    {
        FolderMenus::SetUp();
        for (const char* name : {"Bright", "Dark", "Hollow"}) touch(root() / name / "wave.wav");
    }
    // Returns an object the caller must release with forget(). The handler is kept by pointer, so
    // it has to outlive the display.
    WaveformDisplay* make(Handler& handler, GOPane* pane = nullptr, int height = 60, float fraction = 0.8f)
    {
        return new WaveformDisplay(10, 10, pane, &handler, root().c_str(), 42, fraction, 100, 5, height, 1.0f, nullptr,
                                   nullptr, nullptr, CColor{0, 255, 0, 255}, CColor{0, 0, 0, 255}, 2, 1);
    }
};
} // namespace

TEST_F(WaveformFolders, TheLineFollowsTheSamplesAndPeak)
{
    Handler handler;
    WaveformDisplay* display = make(handler);
    EXPECT_EQ(display->getViewSize(), CRect(10, 10, 120, 70));
    EXPECT_EQ(display->getTag(), 42);
    EXPECT_EQ(display->getContextualMenuKind(), 6);
    ASSERT_NE(display->getMenu(), nullptr);
    // A fraction of 0.8 leaves 12 of the 60 pixels below the wave, less than the minimum, so the
    // menu starts at 70 - 18 = 52.
    EXPECT_EQ(display->getMenu()->getViewSize(), CRect(10, 52, 120, 70)) << "at least 18 pixels high";

    // t = 60 x 0.8 / 2 = 24: zeros lie on top + 24 + 2; a value equal to m lies 0.9 x 24 higher.
    EXPECT_NEAR(display->lineY(0.0f, 0.0f), 10 + 24 + 2, 1e-4);
    // This gives 10 + 24 - 21.6 + 2 = 14.4, against 36 for a zero.
    EXPECT_NEAR(display->lineY(0.5f, 0.5f), 10 + 24 - 0.9 * 24 + 2, 1e-4);

    // The second scale is fractional, so lines fall between device pixels; the expected pixel
    // counts grow with the scale.
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        for (size_t i = 0; i < display->samples.size(); ++i) display->samples[i] = 0.0f;
        auto flat = renderInPlace(*display, scale);
        const CColor green{0, 255, 0, 255};
        // A silent wave has a peak of 0 and must still be drawn, as a line at y = 36. The strip is
        // 90 units wide, and more than 70 of them have to be green.
        EXPECT_GT(countPixels(*flat, CRect(20, 35, 110, 37), green, scale, 90), int(70 * scale));
        EXPECT_EQ(countPixels(*flat, CRect(20, 14, 110, 30), green, scale, 90), 0);

        // A sine cycle with peak -1: the line reaches 90 % of the half height both ways.
        for (size_t i = 0; i < display->samples.size(); ++i)
            display->samples[i] = float(std::sin(2.0 * M_PI * double(i) / double(display->samples.size())));
        // The crests lie 21.6 on either side of 36, at 14.4 and 57.6, so one falls into each strip
        // below. The strip from 8 to 11 has to stay empty.
        auto sine = renderInPlace(*display, scale);
        EXPECT_GT(countPixels(*sine, CRect(15, 12, 115, 16), green, scale, 90), 0);
        EXPECT_GT(countPixels(*sine, CRect(15, 55, 115, 59), green, scale, 90), 0);
        EXPECT_EQ(countPixels(*sine, CRect(15, 8, 115, 11), green, scale, 90), 0);
        if (scale > 1.0) savePicture(*sine, "waveform-display-1.2");
    }
    display->forget();
}

TEST_F(WaveformFolders, ArrowsStepTheFoldersAndLoadThemAndAddOnWavetablesAreListed)
{
    XjString addOns;
    getAddOnFolder(addOns);
    XjString title;
    getAddOnLibraryName(0, title);
    // The shared data folder is fixed on its first use in the process: a test's temporary folder (of this test or
    // an earlier one) may take the add-on content; a user's own folder is never written.
    const bool ownAddOnFolder = std::string(addOns.getText()).starts_with("/tmp/nimbra-test-");
    const fs::path addOnTitle = fs::path(addOns.getText()) / title.getText();
    // Made before the display, so that its menu finds the content when it reads the folders. "Set"
    // has no subfolders and so becomes a leaf.
    if (ownAddOnFolder) touch(addOnTitle / "Wavetables" / title.getText() / "Set" / "w.wav");

    Handler handler;
    CountingPane pane;
    WaveformDisplay* display = make(handler, &pane);
    PresetMenu* menu = display->getPresetMenu();
    ASSERT_NE(menu, nullptr);
    menu->rebuild(true);
    EXPECT_EQ(leafText(*menu, 0), "Bright");
    menu->setCurrentIndex(0, 1);
    GOArrowPair* arrows = display->getArrows();
    ASSERT_NE(arrows, nullptr);

    // Calls the display directly as the arrows' listener; which control is passed decides the
    // direction.
    display->valueChanged(nullptr, arrows->getUpControl());
    EXPECT_EQ(menu->getSelectedIndex(), 0) << "the up arrow on the first folder does nothing";
    EXPECT_EQ(handler.log, "load " + (root() / "Bright").string() + " 2;");
    // Cleared so that the next comparison sees just what the down arrow causes.
    handler.log.clear();
    display->valueChanged(nullptr, arrows->getDownControl());
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(handler.log, "load " + (root() / "Dark").string() + " 2;");
    // Not cleared along with the log: this is the total since the pane was made, so both arrow
    // calls together have told it once.
    EXPECT_EQ(pane.told, 1);

    // The wheel acts as the arrows: towards the user is down.
    display->onWheel(CPoint(50, 60), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 2);

    if (ownAddOnFolder)
    {
        EXPECT_EQ(menu->getSubMenuCount(), 1);
        // The root's three folders take places 0 to 2, so the add-on submenu is item 3; its single
        // folder is also leaf 3, because a submenu takes no leaf number.
        EXPECT_EQ(menu->getItem(3)->getTitle(), "Ostrand");
        EXPECT_EQ(leafText(*menu, 3), "Set");
    }
    display->forget();
    if (ownAddOnFolder)
    {
        // An earlier test's folder, made again here, goes as a whole.
        const std::string earlier = std::string(addOns.getText()).substr(0, std::strlen("/tmp/nimbra-test-XXXXXX"));
        // When that folder is the process's shared data folder, just the add-on title is removed,
        // since other tests may still use the rest.
        fs::remove_all(earlier == sharedDataFolder() ? addOnTitle : fs::path(earlier));
    }
    // Stands last because GTEST_SKIP returns from the test; the arrow and wheel checks above have
    // run by then in either case.
    if (!ownAddOnFolder) GTEST_SKIP() << "the add-on folder was fixed by an earlier test: " << addOns.getText();
}
