// The multi browser in the real editor of an in-process instance: a multi searched for and clicked is
// loaded into the instance and heard, also after a state save and restore; a controller learned on a row
// loads that multi; and the standalone program's command, sent to the processor as system-exclusive bytes,
// packages the multi only for a path inside the maker's local folder. The file compiles alone: Xlib's macros would reach the sources after it in a
// batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "foundation/WellKnownFolders.h"
#include "content/index/IndexFileRewrites.h"
#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "gui/browser/BrowserLearnMenu.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace
{
namespace fs = std::filesystem;

/** The distinct colours of the window's image inside rect (window pixels). */
int distinctColours(const CDrawContext& image, const CRect& rect)
{
    std::set<uint32_t> colours;
    for (int y = int(rect.top); y < int(rect.bottom); y += 2)
        for (int x = int(rect.left); x < int(rect.right); x += 2)
        {
            const CColor c = image.getPixel(x, y);
            colours.insert(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    return int(colours.size());
}

/** Every regular file below folder with its bytes. */
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
        {
            std::ifstream in(item.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[item.path().string()] = bytes.str();
        }
    return files;
}
} // namespace

class MultiBrowserEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        // Tests that follow in this process start without the indexes and the builder a test installed.
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
    }
    /**
        The instance's own multi library: the listening sine as "Sine Multi" and the default multi as "Other
        Multi", indexed; the default multi stays loaded.
    */
    void writeMultiLibrary()
    {
        ASSERT_TRUE(loadListeningSine());
        XjString data;
        KestrinEngine::getProductDataFolder(data);
        const fs::path library = fs::path(data.getText()) / "Settings Library" / "Multis" / "Factory" / "Core Library";
        fs::create_directories(library / "Keys");
        ASSERT_EQ(master().saveMultiToFile((library / "Keys" / "Sine Multi").c_str(), nullptr, false), 1);
        ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
        ASSERT_EQ(master().saveMultiToFile((library / "Keys" / "Other Multi").c_str(), nullptr, false), 1);
        ObjectIndexBuilder::installLibraryBuilder();
        ZuzavUvivurEngine::releaseSearchIndexes();
        master().buildSearchIndexes();
        ASSERT_TRUE(master().waitForSearchIndexes());
    }
    /** The multi browser page shown, its list filled; null when something failed (reported). */
    KestrinMultiBrowserPane* showMultiBrowser(KestrinVST3_Editor& editor)
    {
        KestrinMasterPane* pane = editor.getMasterPane();
        pane->selectTab(MasterPaneTab::kMultiBrowser);
        KestrinMultiBrowserPane* browser = pane->getMultiBrowser();
        if (browser == nullptr)
        {
            ADD_FAILURE() << "the multi browser page holds no multi browser";
            return nullptr;
        }
        // Auto play would sound over the measurements.
        browser->getSettingsPane()->getAutoPlaySwitch()->setValue(0.0f);
        editor.getFrame()->idle();
        browser->runQuery(0, true);
        EXPECT_TRUE(browser->waitForQuery(10000));
        editor.getFrame()->idle();
        return browser;
    }
    /** The editor opened in window (editor) on the multi browser page, its list filled; null when something failed. */
    KestrinMultiBrowserPane* openOnMultiBrowser(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor)
    {
        editor = openEditor(window);
        EXPECT_NE(editor, nullptr);
        return editor != nullptr ? showMultiBrowser(*editor) : nullptr;
    }
    /** Waits (at most 10 s) for the browser's load to end. */
    static void waitForLoad(KestrinMultiBrowserPane& browser)
    {
        for (int i = 0; i < 1000 && browser.isLoadPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(browser.isLoadPending());
    }
    /** The text of row of rows. */
    static std::string rowText(GOTextList& rows, int row)
    {
        char text[256] = {};
        rows.getLineText(row, text, sizeof(text));
        return std::string(text);
    }
    /** The multi's name as the engine keeps it. */
    std::string multiName() { return master().getMultiDescriptor().name.getText(); }
    /** What the default multi plays and its state. */
    struct DefaultMulti
    {
        Vst3HostRenderResult sound;
        std::vector<char> state;
    };
    /** The multi library written (writeMultiLibrary); what the default multi, still loaded, plays and its state. */
    DefaultMulti writeMultiLibraryAndListen()
    {
        writeMultiLibrary();
        if (HasFatalFailure()) return {};
        DefaultMulti before{renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock), {}};
        EXPECT_TRUE(plugin->getState(before.state));
        return before;
    }
    /**
        Part 1 of the loaded "Sine Multi" plays the sine at the key's pitch, unlike the default multi; saved and
        restored over the default multi, it sounds again.
    */
    void expectTheSineMultiHeardAlsoAfterARestore(const DefaultMulti& before)
    {
        expectTheSineAfterTheLoad(before.sound, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        ASSERT_TRUE(plugin->setState(before.state));
        EXPECT_NE(multiName(), "Sine Multi");
        ASSERT_TRUE(plugin->setState(state));
        EXPECT_EQ(multiName(), "Sine Multi");
        expectTheSineAfterTheLoad(before.sound, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
    }
    /** The user's multi folder of category (made). */
    static fs::path userMultiFolder(const char* category)
    {
        XjString data;
        KestrinEngine::getProductDataFolder(data);
        const fs::path folder = fs::path(data.getText()) / "Settings Library" / "Multis" / "User" / category;
        fs::create_directories(folder);
        return folder;
    }
    /** The indexes dropped and built again from the files, as a new session of the program builds them. */
    void rebuildIndexesAsAfterARestart()
    {
        ZuzavUvivurEngine::releaseSearchIndexes();
        master().buildSearchIndexes();
        ASSERT_TRUE(master().waitForSearchIndexes());
    }
    /** The names the browser lists. */
    static std::vector<std::string> listed(KestrinMultiBrowserPane& browser)
    {
        std::vector<std::string> names;
        GOTextList& rows = *browser.getList()->getList();
        for (int i = 0; i < rows.getLineCount(); ++i)
            names.push_back(rowText(rows, i));
        return names;
    }
    /**
        The Multi page is shown with the multi browser in its left column, drawn there: its search field and
        list lie in the column, the list shows rows, and the page area beside it shows the mixer.
    */
    void expectTheMultiPageWithItsBrowser(KestrinVST3_Editor& editor, KestrinMultiBrowserPane& browser)
    {
        KestrinMasterPane& top = *editor.getMasterPane();
        EXPECT_EQ(top.getCurrentTab(), MasterPaneTab::kMulti);
        EXPECT_TRUE(top.getMultiHolder()->isVisible());
        EXPECT_TRUE(top.getMultiHolder()->isChild(&browser));
        EXPECT_TRUE(browser.isCompact());
        for (const CRect& place : {browser.getSearchField()->getViewSize(), browser.getList()->asPane().getViewSize()})
        {
            EXPECT_TRUE(browser.getSearchField()->isVisible());
            EXPECT_GE(place.left, 0);
            EXPECT_LE(place.right, MasterPaneTab::kPageAreaLeft) << "in the left column";
        }
        editor.getFrame()->idle();
        auto image = editor.getFrame()->renderToImage();
        ASSERT_NE(image, nullptr);
        GOTextList& rows = *browser.getList()->getList();
        const CRect firstRows(rows.getViewSize().left, rows.getViewSize().top, rows.getViewSize().right,
                              rows.getViewSize().top + 2 * rows.getLineHeight());
        EXPECT_GT(distinctColours(*image, inWindow(editor, firstRows)), 3) << "the rows are drawn";
        const CRect pageArea(MasterPaneTab::kPageAreaLeft + 10, MasterPaneTab::kPageAreaTop + 10,
                             MasterPaneTab::kPageAreaRight - 10, MasterPaneTab::kPageAreaBottom - 10);
        EXPECT_GT(distinctColours(*image, inWindow(editor, pageArea)), 20) << "the Multi page is drawn beside it";
    }

    /** Sends the standalone program's command through the processor and lets the editor take it. */
    void sendStandaloneCommand(KestrinVST3_Editor& editor) { sendStandaloneShareCommand(*plugin, editor); }
};

TEST_F(MultiBrowserEditorTest, AMultiChosenInTheMultiBrowserIsHeardAndSurvivesAStateRestore)
{
    const DefaultMulti before = writeMultiLibraryAndListen();

    ScriptedDialogs dialogs; // the compact layout's caution, answered OK
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(editor->getMasterPane()->getMultiHolder()->isChild(browser));
    EXPECT_TRUE(editor->getMasterPane()->getMultiHolder()->isVisible());
    EXPECT_TRUE(browser->isCompact());
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 2);

    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*browser, "sine", "Sine Multi");
    waitForLoad(*browser);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], std::string("Caution: ") + KestrinMultiBrowserPane::kLoadQuestion);
    EXPECT_EQ(multiName(), "Sine Multi");
    // The parts' patches came with a multi from the browser (a user's copy of one then keeps off its Custom page).
    auto* first = dynamic_cast<XjSynthEngine*>(master().getPart(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->patchArrivedWithMulti());
    window.close();
    expectTheSineMultiHeardAlsoAfterARestore(before);
    EXPECT_FALSE(first->patchArrivedWithMulti()) << "a restore reads the patches anew";
}

TEST_F(MultiBrowserEditorTest, AControllerLearnedToTheEntryStepLoadsTheNextMultiWhileTheMultiBrowserShows)
{
    writeMultiLibrary();
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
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
        waitForLoad(*browser);
    };
    const auto rowName = [&]
    {
        char text[256] = {};
        rows->getLineText(rows->getSelectedIndex(), text, sizeof(text));
        return std::string(text);
    };
    send(40); // the first message only sets where the controller stands
    send(60);
    ASSERT_GE(rows->getSelectedIndex(), 0);
    EXPECT_EQ(multiName(), rowName()) << "turned up: a row is chosen and its multi loaded";
    const int up = rows->getSelectedIndex();
    send(80);
    EXPECT_EQ(rows->getSelectedIndex(), (up + 1) % 2);
    EXPECT_EQ(multiName(), rowName());
    window.close();
}

TEST_F(MultiBrowserEditorTest, APageShownBeforeTheMultiIndexExistsBrowsesItOnceItIsBuilt)
{
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(MasterPaneTab::kMultiBrowser);
    KestrinMultiBrowserPane* early = pane->getMultiBrowser();
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->getIndex(), nullptr) << "nothing to browse yet";

    writeMultiLibrary();
    pane->selectTab(MasterPaneTab::kMulti);
    KestrinMultiBrowserPane* browser = showMultiBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    EXPECT_NE(browser->getIndex(), nullptr);
    EXPECT_TRUE(pane->getMultiHolder()->isChild(browser)) << "the browser made again takes the column";
    EXPECT_EQ(browser->getList()->getList()->getLineCount(), 2);
    window.close();
}

TEST_F(MultiBrowserEditorTest, TheStandaloneCommandSavesTheMultiOnlyForAPathInsideTheLocalFolder)
{
    ASSERT_TRUE(loadListeningSine());
    XjString local, data;
    getLocalAppDataPath(local, nullptr);
    KestrinEngine::getProductDataFolder(data);
    const fs::path handOff = fs::path(local.getText()) / KestrinMasterPane::kHandOffFile;
    const fs::path temp = fs::path(data.getText()) / KestrinMultiBrowserPane::kTempFolder;
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);

    // A hostile path file: a folder of the user's files outside the local folder. Nothing is saved,
    // deleted or written there.
    const fs::path home = makeTempFolder("nimbra-handoff-home");
    fs::create_directories(home / "Music" / "Album");
    std::ofstream(home / "Music" / "Album" / "track.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
    std::ofstream(home / "Music" / "list.txt") << "one\ntwo\n";
    const auto kept = filesBelow(home);
    const std::string multiBefore = multiName();
    std::ofstream(handOff, std::ios::binary) << (home / "Music").string();
    sendStandaloneCommand(*editor);
    EXPECT_EQ(filesBelow(home), kept) << "every file is kept byte for byte";
    EXPECT_FALSE(fs::exists(home / "Music.nimbra"));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(multiName(), multiBefore) << "nothing was saved";

    // A take inside the local folder: the multi is saved there as a temporary user multi named after the
    // take, and the temporary file and folder are gone afterwards.
    const fs::path take = fs::path(local.getText()) / "Take 7";
    std::ofstream(handOff, std::ios::binary) << take.string();
    sendStandaloneCommand(*editor);
    EXPECT_EQ(multiName(), "Take 7");
    EXPECT_STREQ(master().getMultiDescriptor().library.getText(), "User");
    EXPECT_FALSE(fs::exists(temp)) << "the temporary multi leaves no trace";
    EXPECT_EQ(filesBelow(home), kept);
    window.close();
    fs::remove_all(home);
}

TEST_F(MultiBrowserEditorTest, AControllerLearnedOnAMultiRowLoadsThatMultiAlsoAfterAStateRestore)
{
    writeMultiLibrary();
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    int row = -1;
    char text[256];
    for (int i = 0; i < rows->getLineCount(); ++i)
    {
        rows->getLineText(i, text, sizeof(text));
        if (std::string(text) == "Sine Multi") row = i;
    }
    ASSERT_GE(row, 0);

    // "MIDI CC Learn" chosen over the row arms a learn of the multi browser; the next controller completes it.
    const CRect& box = rows->getViewSize();
    browser->getLearnMenu()->chosen(1, CPoint(box.left + 40, box.top + 2 + (row - rows->getFirstVisible()) *
                                                                         rows->getLineHeight() + 4));
    const int controller = 24;
    plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, controller), 0, 100 / 127.0);
    ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
    editor->editorTick();
    MidiLearnManager& learns = *master().getMidiLearnManager();
    const LearnEntry sine{XjString("Sine Multi"), XjString("Core Library")};
    MidiParamCtrlTableEntry learned;
    ASSERT_GE(learns.findLearn(BrowserLearnId::kMulti, -1, -1, -1, kLearnController, &sine, 0, &learned), 0)
        << "the multi browser learned the controller for the row's multi";
    EXPECT_EQ(learned.controller, controller);
    browser->idle();
    EXPECT_EQ(browser->getLearnMenu()->getMarkedNames(), std::vector<std::string>{"Sine Multi"});
    window.close();

    // Kept in the state; after a restore the controller, pressed fully, loads the multi: part 1's sine.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    learns.clearLearns(false, true);
    ASSERT_TRUE(plugin->setState(state));
    ASSERT_GE(learns.findLearn(BrowserLearnId::kMulti, -1, -1, -1, kLearnController, &sine, 0), 0);
    EXPECT_NE(multiName(), "Sine Multi");
    plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, controller), 0, 1.0);
    ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
    for (int i = 0; i < 500 && multiName() != "Sine Multi"; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
        master().waitForEntryLoads();
    }
    EXPECT_EQ(multiName(), "Sine Multi");
    settleAfterLoad(*plugin);
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
}

TEST_F(MultiBrowserEditorTest, TheHeadersMultiArrowsDoNothingWhenNoMultiIsListed)
{
    // Indexes built over a library without multis: only the default multi is loaded.
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());
    const std::string before = multiName();

    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 0);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    editor->getFrame()->idle();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    for (const bool next : {true, false})
    {
        input.click(pane->getMultiArrow(next)->getViewSize());
        waitForLoad(*browser);
        editor->editorTick();
        editor->getFrame()->idle();
        EXPECT_TRUE(dialogs.asked.empty()) << (next ? "next: " : "previous: ") << dialogs.asked.front();
        EXPECT_EQ(multiName(), before);
        EXPECT_EQ(pane->getCurrentTab(), 0);
    }
    window.close();
}

TEST_F(MultiBrowserEditorTest, TheHeadersMultiArrowsStepOverAListedMultiWhoseFileIsGone)
{
    // Three listed multis, one of whose files went after the index was built.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path keys = fs::path(data.getText()) / "Settings Library" / "Multis" / "Factory" / "Core Library" / "Keys";
    fs::create_directories(keys);
    ASSERT_EQ(master().saveMultiToFile((keys / "Gone Multi").c_str(), nullptr, false), 1);
    writeMultiLibrary();
    const fs::path gone = keys / "Gone Multi.mlt_nbr";
    ASSERT_TRUE(fs::remove(gone)) << gone;

    ScriptedDialogs dialogs; // the compact layout's caution, answered OK
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    ASSERT_EQ(rows->getLineCount(), 3);
    const auto rowName = [rows](int row) { return rowText(*rows, row); };
    int goneRow = -1;
    for (int row = 0; row < 3; ++row)
        if (rowName(row) == "Gone Multi") goneRow = row;
    ASSERT_GE(goneRow, 0);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    editor->getFrame()->idle();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());

    // From the row before the gone one, each arrow lands on the multi after it (the list wraps around).
    for (const bool next : {true, false})
    {
        SCOPED_TRACE(next ? "next" : "previous");
        const int before = (goneRow + (next ? 2 : 1)) % 3;
        const int after = (goneRow + (next ? 1 : 2)) % 3;
        browser->getList()->setCurrentIndex(before, 1);
        dialogs.asked.clear();
        input.click(pane->getMultiArrow(next)->getViewSize());
        waitForLoad(*browser);
        editor->editorTick();
        editor->getFrame()->idle();
        EXPECT_EQ(rows->getSelectedIndex(), after);
        EXPECT_EQ(multiName(), rowName(after));
        for (const std::string& asked : dialogs.asked)
        {
            EXPECT_EQ(asked.find("Cannot find this Multi"), std::string::npos) << asked;
            EXPECT_EQ(asked.find("Gone Multi"), std::string::npos) << asked;
        }
    }
    window.close();
}

TEST_F(MultiBrowserEditorTest, TheHeadersNextMultiArrowLoadsTheNextMultiOfTheListAndItIsHeard)
{
    const DefaultMulti before = writeMultiLibraryAndListen();

    ScriptedDialogs dialogs; // the compact layout's caution, answered OK
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    ASSERT_EQ(rows->getLineCount(), 2);
    const auto rowName = [rows](int row) { return rowText(*rows, row); };
    // The row before "Sine Multi" is chosen without loading it; then the arrow is pressed on part 1's page.
    const int sineRow = rowName(0) == "Sine Multi" ? 0 : 1;
    browser->getList()->setCurrentIndex(1 - sineRow, 1);
    KestrinMasterPane* pane = editor->getMasterPane();
    pane->selectTab(0);
    editor->getFrame()->idle();
    EXPECT_GT(writeEditorPng(*editor, "main-pane-multi-arrows.png"), 0);
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());

    // While the step lock is set the arrow loads nothing.
    pane->getBrowserOwner()->setStepLock(1);
    input.click(pane->getMultiArrow(true)->getViewSize());
    waitForLoad(*browser);
    EXPECT_NE(multiName(), "Sine Multi");
    pane->getBrowserOwner()->setStepLock(0);
    auto* first = dynamic_cast<XjSynthEngine*>(master().getPart(0));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->patchArrivedWithMulti());

    input.click(pane->getMultiArrow(true)->getViewSize());
    waitForLoad(*browser);
    EXPECT_EQ(rows->getSelectedIndex(), sineRow);
    EXPECT_EQ(multiName(), "Sine Multi");
    // A multi the arrow loads came from the multi browser as a chosen one does.
    EXPECT_TRUE(first->patchArrivedWithMulti());
    EXPECT_EQ(pane->getCurrentTab(), 0) << "the arrows leave the page shown";
    editor->editorTick();
    EXPECT_STREQ(pane->getMultiNameDisplay()->getTextPointer(), "Sine Multi");
    window.close();
    expectTheSineMultiHeardAlsoAfterARestore(before);
}

TEST_F(MultiBrowserEditorTest, TheMultiPagesLeftColumnListsFactoryAndUserMultisAfterARestartAndLoadsTheChosenOne)
{
    // The user library is indexed while its category folder is still empty.
    const fs::path pads = userMultiFolder("Pads");
    const DefaultMulti before = writeMultiLibraryAndListen();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path userIndex = pads.parent_path() / "mlt_nbr.index";
    EXPECT_TRUE(fs::is_regular_file(userIndex)) << "the user library's index is written";
    // A user's multi placed in the category folder by hand; the next session's index has it.
    ASSERT_EQ(master().saveMultiToFile((pads / "User Pad").c_str(), nullptr, false), 1);
    rebuildIndexesAsAfterARestart();
    std::ifstream indexFile(userIndex, std::ios::binary);
    const std::string indexText((std::istreambuf_iterator<char>(indexFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(indexText.find("User Pad"), std::string::npos) << "the user library's index is brought up to date";

    ScriptedDialogs dialogs; // the compact layout's caution, answered OK
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    EXPECT_FALSE(top->getMultiHolder()->isVisible()) << "part 1's page shows its own browser";
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.click(top->getTabBar()->buttonRect(MasterPaneTab::kMulti));
    KestrinMultiBrowserPane* browser = top->getMultiBrowser();
    ASSERT_NE(browser, nullptr);
    browser->getSettingsPane()->getAutoPlaySwitch()->setValue(0.0f);
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The installed libraries at first; "All" in the library menu adds the user's.
    EXPECT_EQ(listed(*browser), (std::vector<std::string>{"Other Multi", "Sine Multi"}));
    browser->selectColumnValue(0, "All");
    ASSERT_TRUE(browser->waitForQuery(10000));
    editor->getFrame()->idle();
    EXPECT_EQ(listed(*browser), (std::vector<std::string>{"Other Multi", "Sine Multi", "User Pad"}));
    expectTheMultiPageWithItsBrowser(*editor, *browser);
    writeEditorPng(*editor, "multi-page-left-column.png");

    // Searched for and clicked there, the multi loads into the parts and is heard.
    input.searchAndChoose(*browser, "sine", "Sine Multi");
    waitForLoad(*browser);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{std::string("Caution: ") + KestrinMultiBrowserPane::kLoadQuestion});
    EXPECT_EQ(multiName(), "Sine Multi");
    EXPECT_EQ(top->getCurrentTab(), MasterPaneTab::kMulti);
    // Other pages leave the column to the part's own browser.
    input.click(top->getTabBar()->buttonRect(MasterPaneTab::kFirstPart));
    EXPECT_FALSE(top->getMultiHolder()->isVisible());
    window.close();
    settleAfterLoad(*plugin);
    expectTheSineAfterTheLoad(before.sound, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
}

TEST_F(MultiBrowserEditorTest, SaveMultiWritesTheMultiWithItsTagsListsItAndKeepsTheEditorsPagesShown)
{
    writeMultiLibrary();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(loadListeningSine());
    const fs::path leads = userMultiFolder("Leads");
    rebuildIndexesAsAfterARestart();
    // The file selector answers as a user who opened the category folder, typed a name and pressed Return.
    const fs::path saved = leads / "My Lead.mlt_nbr";
    ScriptedDialogs dialogs;
    dialogs.chosen = (leads / "My Lead").string();
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        KestrinMasterPane* top = editor->getMasterPane();
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        top->runMenuCommand(MainMenuCommands::kSaveMulti);
        KestrinMultiBrowserPane* browser = top->getMultiBrowser();
        ASSERT_NE(browser, nullptr);
        browser->getSettingsPane()->getAutoPlaySwitch()->setValue(0.0f);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        SaveWithAttributesPane& save = *browser->getSavePane();
        ASSERT_TRUE(save.isShown()) << "the multi's tags show for the save";
        EXPECT_STREQ(save.getCategoryLabel()->getTextPointer(), "Leads");
        EXPECT_STREQ(save.getNameField()->getTextPointer(), "My Lead");
        // The tags pane is drawn whole over the window, its Save area too.
        editor->getFrame()->idle();
        auto shown = editor->getFrame()->renderToImage();
        ASSERT_NE(shown, nullptr);
        EXPECT_GT(distinctColours(*shown, inWindow(*editor, save.getSaveArea()->getViewSize())), 2);
        EXPECT_GT(distinctColours(*shown, inWindow(*editor, save.getNameField()->getViewSize())), 2);
        writeEditorPng(*editor, "save-multi-tags.png");
        save.addType("Mood");
        save.setValueOfSelectedType("Bright", true);
        input.click(save.getSaveArea()->getViewSize());
        EXPECT_FALSE(save.isShown());
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();

        // Listed at once beside the Multi page, which stays drawn with the header.
        // (The queries the save asked for end in turn; the last one lists it.)
        std::vector<std::string> names;
        for (int i = 0; i < 50 && std::find(names.begin(), names.end(), "My Lead") == names.end(); ++i)
        {
            browser->waitForQuery(200);
            names = listed(*browser);
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "My Lead"), names.end());
        EXPECT_TRUE(top->getHeaderPane()->isVisible());
        expectTheMultiPageWithItsBrowser(*editor, *browser);
        writeEditorPng(*editor, "save-multi-after.png");
        window.close();
    }
    ASSERT_TRUE(fs::is_regular_file(saved));
    EXPECT_NE(attributeTextOf(saved).find("Mood=Bright;"), std::string::npos) << attributeTextOf(saved);

    // The next session lists it too; chosen there, it plays part 1's sine.
    rebuildIndexesAsAfterARestart();
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult other = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    ScriptedDialogs answers;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    KestrinMultiBrowserPane* browser = openOnMultiBrowser(window, editor);
    ASSERT_NE(browser, nullptr);
    browser->selectColumnValue(0, "All");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*browser, "lead", "My Lead");
    waitForLoad(*browser);
    EXPECT_EQ(multiName(), "My Lead");
    window.close();
    settleAfterLoad(*plugin);
    expectTheSineAfterTheLoad(other, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
}
