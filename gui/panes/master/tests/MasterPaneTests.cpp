// The top pane's tabs, engine values, idle messages and main menu commands, headless: a fake master engine
// service over real part engines, an offscreen frame, and a dialog service that answers for the user.

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/master/MasterModeLamp.h"
#include "gui/panes/master/MasterPaneRules.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/tests/PaneImages.h"

#include "engine/part/GuiMessageSlots.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** An engine with nothing but the flat parameter table and the message slots. */
class FlatEngine : public XjEngine
{
public:
    explicit FlatEngine(int count) : XjEngine(nullptr, 1, count) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
};

/** A part engine whose document is one parameter's value, and which records the mask it was read with. */
class DocumentPart : public SynthEngine
{
public:
    // The one parameter that stands for a part's whole state. Copy, paste and clone can be checked
    // by writing a value here in one part and reading the same id in another.
    static constexpr int kDocumentId = kLfoBase + 16 * 7 + 3;
    DocumentPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}
    int getChunk(XjString& text) override
    {
        // std::to_string writes six decimals, so 0.875 becomes "0.875000" and the returned length
        // is 8.
        text = std::to_string(getParameter(kDocumentId)).c_str();
        return int(text.getLength());
    }
    int setChunk(const char* text, int) override
    {
        // Read while the chunk is being loaded, so the test sees the mask in force at that moment
        // and not one that a caller may set afterwards.
        readMask = getLoadMask();
        setParameter(kDocumentId, std::strtof(text, nullptr));
        return 1;
    }
    int readMask = 0;
};

std::unique_ptr<DocumentPart> makePart()
{
    auto part = std::make_unique<DocumentPart>();
    // All bits set but bit 29. The literal does not fit a signed int, hence the cast, and the
    // paste test compares the mask as unsigned.
    part->setLoadMask(static_cast<int>(0xdfffffff));
    part->setSampleRate(48000.0f);
    return part;
}

/** The master engine's services over a flat master and real part engines; records the commands. */
class FakeMaster : public MasterEngineAccess
{
public:
    FakeMaster()
    {
        // The count has to agree with getPartCount, with the range check in getPartEngine and with
        // the eight entries of notes, which takeNotesStarted indexes unchecked.
        for (int i = 0; i < 8; ++i)
            parts.push_back(makePart());
    }
    // Hands out a pointer to a member, so the fake has to outlive the pane that is given it.
    XjEngine* getMasterEngine() override { return &master; }
    int getPartCount() override { return 8; }
    XjEngine* getPartEngine(int part) override
    {
        // Null for an index outside 0 to 7, such as the -1 that the pane reports when no part tab
        // is shown.
        return part >= 0 && part < 8 ? parts[size_t(part)].get() : nullptr;
    }
    int getLinkState(int) override { return linkState; }
    void getMultiName(XjString& name) override { name = multiName.c_str(); }
    void getPatchName(int, XjString& name) override { name = patchName.c_str(); }
    bool loadInitialMulti() override
    {
        // The call is recorded and the name changed whatever the result, so with initialExists
        // false the failure shows only in the returned value.
        calls.push_back("initialize multi");
        multiName = "initial";
        return initialExists;
    }
    bool clearMulti() override { calls.push_back("clear multi"); return true; }
    bool resetPatch(int part, bool clear) override
    {
        // The recorded number is the zero-based index: resetPatch(5, true) gives "clear patch 5",
        // which is the sixth part.
        calls.push_back((clear ? "clear patch " : "initialize patch ") + std::to_string(part));
        return true;
    }
    bool resetLayer(int part, int layer, bool clear) override
    {
        calls.push_back((clear ? "clear layer " : "initialize layer ") + std::to_string(part) + "/" +
                        std::to_string(layer));
        return true;
    }
    bool saveMultiToFile(const char* path) override
    {
        calls.push_back(std::string("save ") + path);
        return true;
    }
    // The comma operator makes the result true whatever the stream did. The stream is a temporary,
    // so the file is closed when the function returns. Nothing goes into calls, so a copied layer
    // leaves no trace there.
    bool copyLayer(int, int, const char* path) override { return std::ofstream(path) << "layer", true; }
    bool pasteLayer(int part, int layer, const char*) override
    {
        calls.push_back("paste layer " + std::to_string(part) + "/" + std::to_string(layer));
        return true;
    }
    UndoManager* getUndoManager() override { return &history; }
    // Reads and clears in one step: a note set once in notes is reported to one idle, and the next
    // one gets 0, which is what turns the lamp dark again.
    int takeNotesStarted(int part) override { return std::exchange(notes[size_t(part)], 0); }
    void auditionPart(int part, int state) override { auditions.push_back({part, state}); }
    bool writeDiagnostics(const char* path) override
    {
        // Mode "wx" creates the file and fails if the name exists, so a caller that offers a name
        // already in use gets false and the earlier file is kept.
        FILE* file = diagnosticsFail ? nullptr : std::fopen(path, "wx");
        if (file == nullptr) return false;
        std::fputs("host=test\n", file);
        return std::fclose(file) == 0;
    }

    // One table covers the master ids and every part's block: 662 + 8 * 2936 = 24150 ids, so the
    // last valid id is 24149.
    FlatEngine master{MasterPaneRules::kFirstPartId + 8 * MasterPaneRules::kPartStride};
    std::vector<std::unique_ptr<DocumentPart>> parts;
    UndoManager history;
    std::vector<std::string> calls;
    std::string multiName = "default";
    std::string patchName = "Bright Keys";
    int linkState = 0;
    bool initialExists = true;
    std::array<int, 8> notes{};
    std::vector<std::pair<int, int>> auditions;
    bool diagnosticsFail = false;
};

/** Answers message boxes with a set answer and file selectors with a set path; records what was shown. */
class AnsweringDialogs : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        // Recorded as "title: text" before the answer is given, so a refused question is in the
        // list too.
        shown.push_back(std::string(title) + ": " + text);
        return answer;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        requests.push_back(request);
        // An empty list is a cancelled selector, so a test that leaves chosen empty cancels each
        // one.
        return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
    }
    // True from the start, so a test that does not set it agrees to every question.
    bool answer = true;
    std::string chosen;
    std::vector<std::string> shown;
    std::vector<FileSelectorRequest> requests;
};

/** The editor's place: records the signals that reach the top of the chain. */
class SignalRecorder : public GOControlListener, public VSTGUIEditorInterface
{
public:
    // Only the tag is kept: the tests tell a full refresh, a part refresh and a rescale apart by
    // it, and check how many of them arrived.
    void valueChanged(CDrawContext*, CControl* control) override { tags.push_back(control->getTag()); }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
    std::vector<int> tags;
};

/** A page that records the engine values it is given. */
class RecordingPage : public GOPane
{
public:
    RecordingPage(GOControlListener* parent, int tagBase) : GOPane(parent, tagBase) {}
    void setParameterValue(int id, float value) override
    {
        ids.push_back(id);
        GOPane::setParameterValue(id, value);
    }
    std::vector<int> ids;
};
} // namespace

//==============================================================================
TEST(MasterPaneRules, SlicedPartRefreshFollowsTheFigures)
{
    using MasterPaneRules::partSlice;
    // counter is the place in the part where the slice begins, or -1 for no slicing. next is what
    // to hand in on the following call, -1 once the part is finished.
    struct Case
    {
        int part;
        bool full;
        int counter;
        int first, count, next;
    };
    // Part index 2 begins at 662 + 2 * 2936 = 6534. When not full, its first slice starts six ids
    // later but still counts 400, so it ends at 6939; the next starts at 6934 and sends six ids
    // again. From counter 2800 the slice starts at 9334, and 9469 - 9334 + 1 = 136 ids remain.
    const Case cases[] = {
        {2, false, 0, 6540, 400, 400},   // the first slice leaves out the part's first six ids
        {2, false, 400, 6934, 400, 800}, // later slices run from the part's first id + the counter
        {2, false, 2400, 8934, 400, 2800},
        {2, false, 2800, 9334, 136, -1}, // the slice with the part's last id (9469) ends the refresh
        {2, true, 0, 6534, 400, 400},
        {0, true, -1, 662, 2936, -1},    // no counter: the whole part
        {0, false, -1, 668, 2930, -1},
    };
    for (const Case& c : cases)
    {
        const auto slice = partSlice(c.part, c.full, MasterPaneRules::kPartStride, c.counter);
        EXPECT_EQ(slice.first, c.first) << c.counter;
        EXPECT_EQ(slice.count, c.count) << c.counter;
        EXPECT_EQ(slice.nextCounter, c.next) << c.counter;
    }
    EXPECT_EQ(9469, 6534 + MasterPaneRules::kPartStride - 1);
}

TEST(MasterPaneRules, MultiNamesAndLinkTexts)
{
    EXPECT_EQ(MasterPaneRules::multiNameForDisplay(""), "(empty)");
    EXPECT_EQ(MasterPaneRules::multiNameForDisplay(nullptr), "(empty)");
    // The match ignores case, keeps the spelling it was given and needs the whole name, so
    // "Defaults" gets no suffix.
    EXPECT_EQ(MasterPaneRules::multiNameForDisplay("Default"), "Default Multi");
    EXPECT_EQ(MasterPaneRules::multiNameForDisplay("DEFAULT"), "DEFAULT Multi");
    EXPECT_EQ(MasterPaneRules::multiNameForDisplay("Defaults"), "Defaults");
    // The state is a bit mask: 1 is A, 2 is B, 4 is C and 8 is D, so 5 = 1 + 4 gives "A,C". Zero
    // adds nothing. -1 has to be told apart before the bits are looked at, since all of its bits
    // are set.
    const std::pair<int, const char*> links[] = {
        {-1, "Cutoff Shared"}, {5, "Cutoff Link A,C"}, {0, "Cutoff"}, {15, "Cutoff Link A,B,C,D"}, {8, "Cutoff Link D"}};
    for (const auto& [state, expected] : links)
    {
        std::string text = "Cutoff";
        MasterPaneRules::appendLinkText(text, state);
        EXPECT_EQ(text, expected) << state;
    }
}

TEST(MasterPaneRules, ProgressTexts)
{
    struct Case
    {
        const char* text;
        int percent;
        const char* caption;
        uint32_t fill;
        int countdown;
    };
    // The leading digits give the percentage, and a text without any gives 0. From 100 up the
    // caption is "Complete" and a countdown of 40 is set; below that it is -1, meaning none. 120
    // is passed on as it is, not cut to 100.
    const Case cases[] = {{"37", 37, "Please Wait", 0xff3243d2, -1},
                          {"100R", 100, "Complete", 0xff2e9734, 40}, // the 100 wins over the R
                          {"55R", 55, "Preview Ready", 0xff31aee0, -1},
                          {"busy", 0, "Please Wait", 0xff3243d2, -1},
                          {"120", 120, "Complete", 0xff2e9734, 40}};
    for (const Case& c : cases)
    {
        const auto report = MasterPaneRules::parseProgressText(c.text);
        EXPECT_EQ(report.percent, c.percent) << c.text;
        EXPECT_EQ(report.caption, c.caption) << c.text;
        EXPECT_EQ(report.fill, c.fill) << c.text;
        EXPECT_EQ(report.track, 0xffc0c0c0u) << c.text;
        EXPECT_EQ(report.countdown, c.countdown) << c.text;
    }
}

class HandOffFile : public TempFolderTest
{
protected:
    std::string write(const std::string& text)
    {
        // Each call replaces the former text under the same name. The stream is closed at the end
        // of its statement, so the file is complete before it is read, and binary mode keeps line
        // ends and zero bytes as given.
        const std::string path = folder + "/hcy_temp_path.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(HandOffFile, IsReadToItsFirst1023BytesAndUsedOnlyAsAPlainAbsolutePath)
{
    // Shared by all the calls below, so the first refusal also has to empty what the last success
    // left in it.
    std::string out;
    // 2000 bytes: only the first 1023 are read.
    const std::string longPath = "/home/user/" + std::string(1989, 'r');
    // The prefix has 11 characters, and 11 + 1989 = 2000. The shortened path is still accepted:
    // too much text is cut, not refused.
    ASSERT_EQ(longPath.size(), 2000u);
    ASSERT_TRUE(MasterPaneRules::readHandOffPath(write(longPath).c_str(), out));
    EXPECT_EQ(out, longPath.substr(0, 1023));

    ASSERT_TRUE(MasterPaneRules::readHandOffPath(write("/home/user/Recording 1\r\n").c_str(), out));
    EXPECT_EQ(out, "/home/user/Recording 1");
    // The text ends at a zero byte.
    ASSERT_TRUE(MasterPaneRules::readHandOffPath(write(std::string("/tmp/take\0/../../etc", 20)).c_str(), out));
    // The length 20 is passed by hand because a string made from the bare literal would stop at
    // the zero: 9 characters, the zero, then 10 more. The ".." after the zero is dropped before
    // the path is judged, so it does not cause a refusal.
    EXPECT_EQ(out, "/tmp/take");

    // One ground for refusal each: no text, a relative path, a "..", a ".", a control character, a
    // trailing slash, and a text that is empty once its newline is dropped.
    const std::string refused[] = {"", "relative/take", "/tmp/../etc/passwd", "/tmp/./take", "/tmp/take\x01",
                                   "/tmp/folder/", "\n"};
    for (const std::string& text : refused)
    {
        EXPECT_FALSE(MasterPaneRules::readHandOffPath(write(text).c_str(), out)) << text;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(MasterPaneRules::readHandOffPath((folder + "/missing.txt").c_str(), out));
}

//==============================================================================
/** A top pane in an offscreen frame, over the fake master, with its own data folders. */
class MasterPaneTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // These change the environment of the whole process and stay set after the test, until the
        // next SetUp points them at its own folder. They have to be set before the pane is built.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        DialogService::setCurrent(&dialogs);
        // The factory has to be in place before the pane is built, because part 1's page is made
        // along with it. The lambda holds this, so TearDown must replace it before the fixture
        // goes.
        KestrinMasterPane::setPageFactory(
            [this](int tab, int tagBase, KestrinMasterPane& owner) -> GOPane*
            {
                made.push_back(tab);
                auto* page = new RecordingPage(owner.getTabs(), tagBase);
                // The array has room for the eight part tabs only; the Multi and System pages are
                // seen through made alone.
                if (MasterPaneTab::isPartTab(tab)) pages[size_t(tab)] = page;
                return page;
            });
        goFrame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
        ASSERT_NE(goFrame->openWindow(0), nullptr);
        pane = std::make_unique<KestrinMasterPane>(&editor, &fake.master, nullptr, goFrame.get());
        pane->setEngineAccess(&fake);
        goFrame->addPane(pane.get());
    }
    void TearDown() override
    {
        // The window closes while the pane still exists, and the pane goes before the frame it was
        // given. The factory and the dialog service are cleared last, as both lead into this
        // fixture. A test may have closed the window and reset the pane itself, so these steps
        // have to bear repeating.
        goFrame->closeWindow();
        pane.reset();
        goFrame.reset();
        KestrinMasterPane::setPageFactory({});
        DialogService::setCurrent(nullptr);
        TempFolderTest::TearDown();
    }
    CFrame& window() { return *goFrame->getFrameWindow(); }
    void clickTab(int i)
    {
        // Press and release go through the window, so hit testing and mouse handling take part,
        // unlike selectTab, which switches the pane directly.
        CPoint where = pane->getTabBar()->buttonRect(i).getCenter();
        window().injectMouseDown(where, kLButton);
        window().injectMouseUp(where, kLButton);
    }
    /** Chooses the main menu's entry of command as the user does: the menu reports the leaf. */
    void choose(int command)
    {
        GOHierMenu& menu = *pane->getMainMenu();
        for (int i = 0; i < menu.getEntryCount(); ++i)
            if (MainMenuCommands::commandForEntry(menu, i) == command)
            {
                // The index has to be set first: valueChanged is handed only the menu and must
                // learn the chosen entry from it.
                menu.setCurrentIndex(i, 0);
                pane->valueChanged(nullptr, &menu);
                return;
            }
        // Without this failure, a command that has no entry would let the checks that expect
        // nothing to happen pass for the wrong reason.
        ADD_FAILURE() << "no entry for command " << command;
    }

    // The fake, the dialogs and the editor are declared before the frame and the pane that point
    // to them, so they are destroyed after them.
    FakeMaster fake;
    AnsweringDialogs dialogs;
    SignalRecorder editor;
    std::vector<int> made;
    // Borrowed pointers, null until the part's page is first built and not to be used once the
    // pane is gone.
    std::array<RecordingPage*, 8> pages{};
    std::unique_ptr<GOFrame> goFrame;
    std::unique_ptr<KestrinMasterPane> pane;
};

TEST_F(MasterPaneTest, ATabsFirstSelectionBuildsItsPageOnce)
{
    // Part 1's page is built with the pane; the others wait for their tab.
    EXPECT_EQ(made, std::vector<int>{0});
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kFirstPart);
    EXPECT_EQ(pane->getPartPane(5), nullptr);
    // Shown means attached to the tab container, not merely built.
    const auto shown = [&](GOPane* page)
    {
        const auto& children = pane->getTabs()->getChildren();
        return std::find(children.begin(), children.end(), page) != children.end();
    };
    // The pane opens on part 1's page, the page itself shown.
    ASSERT_NE(pane->getPartPane(0), nullptr);
    EXPECT_TRUE(shown(pane->getPartPane(0)));
    for (int i = 0; i < 8; ++i)
    {
        clickTab(i);
        EXPECT_TRUE(shown(pane->getPartPane(i))) << i;
        EXPECT_EQ(int(pane->getTabs()->getChildren().size()), 1) << "one page at a time";
    }
    clickTab(5);
    clickTab(0);
    // The order of first visits. The clicks back to 5 and 0 added nothing, so a page once built is
    // kept and shown again.
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pane->getPartPanesBuilt(), 8);
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE(pane->getPartPane(i), nullptr);
        EXPECT_EQ(pane->getTabs()->getPage(i), pane->getPartPane(i));
        // The tag base is the part's first parameter id: 662 for part 1, and 662 + 7 * 2936 =
        // 21214 for part 8.
        EXPECT_EQ(pane->getPartPane(i)->getTagBase(), 662 + 2936 * i);
    }
    clickTab(MasterPaneTab::kSystem);
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kSystem);
    EXPECT_EQ(pane->getTabBar()->getSelected(), MasterPaneTab::kSystem);
    // Both start at 0, which is a valid part, so the -1 can only have been written by the call.
    int part = 0, layer = 0;
    pane->getCurrentPartAndLayer(part, layer);
    EXPECT_EQ(part, -1);
    clickTab(MasterPaneTab::kMulti);
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 8}));
    // Out of range: nothing.
    pane->selectTab(13);
    pane->createPartPane(8, true);
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kMulti);
}

TEST_F(MasterPaneTest, EngineValuesOfAPartReachOnlyThatPartsPane)
{
    // Id 6634, inside the third part's block of 6534 to 9469. That part has no page yet, so the
    // value must neither land on page 0 nor fail for want of a page.
    const int partThree = 662 + 2 * 2936 + 100;
    pane->setParameterValue(partThree, 0.5f);
    ASSERT_NE(pages[0], nullptr);
    EXPECT_TRUE(pages[0]->ids.empty() || pages[0]->ids.back() != partThree);
    pane->selectTab(2);
    ASSERT_NE(pages[2], nullptr);
    // The new pane was given its part's values when it was built.
    EXPECT_EQ(pages[2]->ids.front(), 662 + 2 * 2936);
    // The new page gets the whole block, including the first six ids that a refresh which is not
    // full leaves out.
    EXPECT_EQ(pages[2]->ids.back(), 662 + 3 * 2936 - 1);
    pages[2]->ids.clear();
    pages[0]->ids.clear();
    pane->setParameterValue(partThree, 0.25f);
    EXPECT_EQ(pages[2]->ids, std::vector<int>{partThree});
    EXPECT_TRUE(pages[0]->ids.empty());
    // A master id reaches the master controls.
    pane->setParameterValue(115, 0.3f);
    EXPECT_FLOAT_EQ(pane->getMasterGain()->getValue(), 0.3f);
    // Id 115 lies below 662, where the first part begins, so the part page's list has not grown.
    EXPECT_EQ(pages[2]->ids, std::vector<int>{partThree});
}

TEST_F(MasterPaneTest, ASlicedRefreshPushesFourHundredIdsACall)
{
    pane->selectTab(2);
    RecordingPage& page = *pages[2];
    fake.master.setParameter(6540, 0.125f);
    // Selecting the tab filled the list with the whole part; it is emptied so that only the slice
    // is counted.
    page.ids.clear();
    int counter = 0;
    // The counter is both input and result: the call sends the slice that starts there, then
    // stores the start of the next one, or -1 after the last.
    pane->updatePartControls(2, false, 2936, &counter);
    ASSERT_EQ(page.ids.size(), 400u);
    EXPECT_EQ(page.ids.front(), 6540);
    EXPECT_EQ(page.ids.back(), 6939);
    EXPECT_EQ(counter, 400);
    page.ids.clear();
    pane->updatePartControls(2, false, 2936, &counter);
    EXPECT_EQ(page.ids.front(), 6934);
    EXPECT_EQ(page.ids.back(), 7333);
    EXPECT_EQ(counter, 800);
    int calls = 2;
    // Two slices are done, and the six from counter 800 to 2800 bring the calls to 8. The limit of
    // 20 ends the loop if the counter never reaches -1.
    while (counter != -1 && calls < 20)
    {
        page.ids.clear();
        pane->updatePartControls(2, false, 2936, &counter);
        ++calls;
    }
    EXPECT_EQ(page.ids.back(), 9469);
    EXPECT_EQ(calls, 8);

    // While a load holds the part's state lock, a slice waits for the next call.
    std::atomic<bool> held{false}, release{false};
    std::thread loader([&]
                       {
                           // The lock is recursive, so holding it on the test's own thread would
                           // not keep the refresh out; the holder has to be another thread.
                           std::lock_guard<std::recursive_mutex> lock(fake.parts[2]->getStateLock());
                           held = true;
                           while (!release) std::this_thread::yield();
                       });
    while (!held) std::this_thread::yield();
    // The loader is known to hold the lock by now. A skipped slice leaves the counter at 400,
    // where one that was sent would make it 800, so the slice is retried and no ids are lost.
    counter = 400;
    page.ids.clear();
    pane->updatePartControls(2, false, 2936, &counter);
    // EXPECT lets the test go on after a failure and still release and join the loader; a
    // std::thread destroyed while joinable terminates the process.
    EXPECT_EQ(counter, 400);
    EXPECT_TRUE(page.ids.empty());
    release = true;
    // Joined before the retry, so the lock is certain to be free.
    loader.join();
    pane->updatePartControls(2, false, 2936, &counter);
    EXPECT_EQ(counter, 800);
}

TEST_F(MasterPaneTest, ParameterTextsCarryTheLinkState)
{
    CTextLabel& status = *pane->getStatusDisplay();
    // The link state is asked for anew with each text, so a change here shows in the next call. Id
    // 700 lies in part 1's block, 662 to 3597.
    fake.linkState = 5;
    pane->showParameterText(700, "Cutoff 40%", true);
    EXPECT_STREQ(status.getText(), "Cutoff 40% Link A,C");
    fake.linkState = -1;
    pane->showParameterText(700, "Cutoff 40%", true);
    EXPECT_STREQ(status.getText(), "Cutoff 40% Shared");
    fake.linkState = 0;
    pane->showParameterText(700, "Cutoff 40%", true);
    EXPECT_STREQ(status.getText(), "Cutoff 40%");
    // The editor's value hints carry it too.
    fake.linkState = 5;
    XjString hint("-2.50 dB");
    pane->hintSuffix(700, hint, 0);
    EXPECT_STREQ(status.getText(), "-2.50 dB Link A,C");
}

TEST_F(MasterPaneTest, TheIdleShowsTheEnginesMessagesAndProgress)
{
    CTextLabel& status = *pane->getStatusDisplay();
    // Two texts in one slot between ticks: the second is shown.
    fake.master.displayMessage("Enabling GUI-links", 0);
    fake.master.displayMessage("Learn done", 0);
    fake.master.displayMessage("Must load a multi before trying to save it", 1);
    // A part's slot 1 opens a notice just as the master's does, but its slot 0 is not shown, so
    // "ignored" must appear nowhere. One idle handles both notices, the master's first.
    fake.parts[3]->displayMessage("Error loading tuning file.", 1);
    fake.parts[3]->displayMessage("ignored", 0);
    pane->idle();
    EXPECT_STREQ(status.getText(), "Learn done");
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Notice: Must load a multi before trying to save it",
                                                        "Notice: Error loading tuning file."}));
    // An empty text is a message too: in slot 2 it wipes "Learn done" from the status text.
    fake.master.displayMessage("", 2);
    pane->idle();
    EXPECT_STREQ(status.getText(), "");

    // The area is 164 by 24, 3936 pixels in all. The check below wants more than 1640 of them
    // changed, so a bar that is only flagged as shown but not painted fails.
    const CRect bar(KestrinMasterPane::kTabBarX, KestrinMasterPane::kPagesTop, KestrinMasterPane::kTabBarX + 164,
                    KestrinMasterPane::kPagesTop + 24);
    // Taken before any progress text arrives: the picture the shown bar has to differ from and the
    // one that must come back when it goes.
    auto hidden = window().renderToImage();
    fake.master.displayMessage("37", 3);
    pane->idle();
    ASSERT_TRUE(pane->isProgressShown());
    // The bar is drawn where it lies.
    EXPECT_GT(differingPixels(*hidden, *window().renderToImage(), bar), 164 * 10);
    EXPECT_EQ(pane->getProgressBar()->getPercent(), 37);
    EXPECT_STREQ(pane->getProgressBar()->getCaption()->getTextPointer(), "Please Wait");
    fake.master.displayMessage("100R", 3);
    pane->idle();
    EXPECT_STREQ(pane->getProgressBar()->getCaption()->getTextPointer(), "Complete");
    // The countdown of 40 is lowered on each of the next ticks; the bar goes when it drops below 0.
    for (int tick = 1; tick <= KestrinMasterPane::kProgressLingerTicks; ++tick)
        pane->idle();
    // After these ticks the countdown stands at 0, which still keeps the bar; the next idle takes
    // it to -1.
    EXPECT_TRUE(pane->isProgressShown());
    pane->idle();
    EXPECT_FALSE(pane->isProgressShown());
    // No pixel may differ, so hiding the bar also has to repaint what lay under it.
    EXPECT_EQ(differingPixels(*hidden, *window().renderToImage(), bar), 0);

    // A part lamp is lit for the tick after a note started, the next tick it is dark again.
    fake.notes[4] = 1;
    pane->idle();
    EXPECT_TRUE(pane->isPartLampLit(4));
    EXPECT_FALSE(pane->isPartLampLit(3));
    pane->idle();
    EXPECT_FALSE(pane->isPartLampLit(4));
}

TEST_F(MasterPaneTest, TheStandaloneHandOffReadsItsFileOnlyForValueZero)
{
    std::vector<std::string> handed;
    pane->onStandaloneHandOff = [&](const std::string& path) { handed.push_back(path); };
    // The folder lies under the cache path that SetUp gave this test, and folder and file name
    // have to match what the pane looks for.
    std::filesystem::create_directories(folder + "/cache/Halcyra");
    std::ofstream(folder + "/cache/Halcyra/hcy_temp_path.txt") << "/home/user/Take 3\n";
    // The file is already there with a usable path, so an empty list can only be due to the value
    // 1.
    fake.master.postRequest(nullptr, 6, 1);
    pane->idle();
    EXPECT_TRUE(handed.empty());
    fake.master.postRequest(nullptr, 6, 0);
    pane->idle();
    EXPECT_EQ(handed, std::vector<std::string>{"/home/user/Take 3"});
    // A path that climbs out of its folder is never handed on.
    std::ofstream(folder + "/cache/Halcyra/hcy_temp_path.txt") << "/home/user/../../etc/Take\n";
    fake.master.postRequest(nullptr, 6, 0);
    pane->idle();
    // Still the one entry from before. The refused path is dropped silently, without a message
    // box.
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(MasterPaneMessages, TextsPostedFromOtherThreadsArriveWholeWhileTheIdleTakesThem)
{
    GuiMessageSlots slots;
    std::atomic<bool> stop{false};
    // Each text is one letter repeated a length that the letter fixes, so a torn copy shows.
    const auto textOf = [](int n) { return std::string(size_t(10 + (n % 26) * 37), char('a' + n % 26)); };
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&, t]
                             {
                                 // Thread 0 counts the even numbers and posts to slot 0, thread 1
                                 // counts the odd ones and posts to slot 3, so each slot has one
                                 // writer, with the test's thread as its reader.
                                 for (int n = t; !stop; n += 2)
                                     slots.post(n % 2 == 0 ? 0 : 3, textOf(n).c_str());
                             });
    int taken = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until)
        for (int slot : {0, 3})
        {
            XjString text;
            // An empty slot is normal here, as the reader may be faster than the posters.
            if (!slots.take(slot, text)) continue;
            const std::string s = text.getText();
            ASSERT_FALSE(s.empty());
            const int letter = s[0] - 'a';
            // The first letter is enough to rebuild the expected text: 10 characters for a, 47 for
            // b, 10 + 25 * 37 = 935 for z. A mix of two texts fails on a letter or on the length,
            // and the reader needs no record of what was posted.
            ASSERT_EQ(s, std::string(size_t(10 + letter * 37), s[0]));
            ++taken;
        }
    stop = true;
    for (auto& t : posters)
        t.join();
    // Guards against a run in which nothing was taken and the checks in the loop never ran.
    EXPECT_GT(taken, 10);
    // A text longer than a slot keeps its first bytes.
    slots.post(1, std::string(3000, 'x').c_str());
    XjString text;
    ASSERT_TRUE(slots.take(1, text));
    // One byte of the capacity goes to the terminating zero. Taking a text empties its slot, so
    // the second take fails.
    EXPECT_EQ(std::string(text.getText()), std::string(GuiMessageSlots::kTextCapacity - 1, 'x'));
    EXPECT_FALSE(slots.take(1, text));
    EXPECT_FALSE(slots.post(7, "out of range"));
}

//==============================================================================
TEST_F(MasterPaneTest, TheMenuFindsEveryCommandByItsText)
{
    GOHierMenu& menu = *pane->getMainMenu();
    std::vector<int> found;
    for (int i = 0; i < menu.getEntryCount(); ++i)
        if (const int command = MainMenuCommands::commandForEntry(menu, i); command >= 0) found.push_back(command);
    // The numbers have gaps: 9, 12 and 46, among others, have no entry in this menu. 46 is still
    // recognised by its text, as the check on "Video Tutorials" shows.
    const std::vector<int> expected = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 13, 14, 15, 16, 18, 19, 21, 22, 23, 25,
                                       26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 39, 40, 41, 43, 44, 45, 47, 48, 49, 50,
                                       51, 52, 53, 54, 55};
    EXPECT_EQ(found, expected);
    // The undo and redo titles carry a changing description, so their beginning decides. A bare
    // "Paste" does not say which paste command is meant and gives -1.
    EXPECT_EQ(MainMenuCommands::commandForText("Undo knob turn (part 2)"), 18);
    EXPECT_EQ(MainMenuCommands::commandForText("Redo last edit"), 19);
    EXPECT_EQ(MainMenuCommands::commandForText("Video Tutorials"), 46);
    EXPECT_EQ(MainMenuCommands::commandForText("Paste"), -1);

    // The result is the place among the magnify commands 47 to 55, so 1.5 gives 6 and with it
    // command 53. A scale without an entry, such as 1.4, gives -1 and not the nearest one.
    const std::pair<float, int> magnified[] = {{1.4f, -1}, {1.5f, 6}, {1.25f, 5}, {0.8f, 0}, {2.0f, 8}};
    for (const auto& [scale, entry] : magnified)
        EXPECT_EQ(MainMenuCommands::magnifyEntryFor(scale), entry) << scale;

    // On the Multi tab the part and layer commands are disabled; on a part with a "Default" patch all but
    // the revert are enabled.
    MainMenuCommands& commands = *pane->getCommands();
    commands.prepareMenu(menu, -1, 1.5f);
    for (int c = 25; c <= 37; ++c)
    {
        CMenuItem* item = MainMenuCommands::findItem(menu, c);
        // Command 33 has no entry in the menu, so there is no item to look at.
        if (item == nullptr) continue;
        EXPECT_FALSE(item->isEnabled()) << c;
    }
    EXPECT_TRUE(MainMenuCommands::findItem(menu, 53)->isChecked());
    EXPECT_FALSE(MainMenuCommands::findItem(menu, 52)->isChecked());
    fake.patchName = "Default";
    // Command 29 is the revert. The scale of 1.4 matches no entry, so the check mark that the call
    // before put on 53 has to be taken off again.
    commands.prepareMenu(menu, 2, 1.4f);
    for (int c = 25; c <= 37; ++c)
    {
        CMenuItem* item = MainMenuCommands::findItem(menu, c);
        if (item == nullptr) continue;
        EXPECT_EQ(item->isEnabled(), c != 29) << c;
    }
    for (int c = 47; c <= 55; ++c)
        EXPECT_FALSE(MainMenuCommands::findItem(menu, c)->isChecked()) << c;
    // Without an undo history there is nothing to undo or redo.
    EXPECT_FALSE(MainMenuCommands::findItem(menu, MainMenuCommands::kUndo)->isEnabled());
    EXPECT_FALSE(MainMenuCommands::findItem(menu, MainMenuCommands::kRedo)->isEnabled());
}

TEST_F(MasterPaneTest, MultiCommandsAskFirstAndRefreshEverything)
{
    dialogs.answer = false;
    choose(MainMenuCommands::kInitializeMulti);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(editor.tags.empty());
    dialogs.answer = true;
    choose(MainMenuCommands::kInitializeMulti);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"initialize multi"});
    EXPECT_EQ(editor.tags, std::vector<int>{kSignalTagRefreshAll});
    // The fake changed its name to "initial" during the load, so this shows that the pane asked
    // for the name again afterwards.
    EXPECT_STREQ(pane->getMultiNameDisplay()->getTextPointer(), "initial");
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Caution: Initialize Multi?", "Caution: Initialize Multi?"}));

    // A missing initial multi is reported, and nothing is refreshed.
    fake.initialExists = false;
    editor.tags.clear();
    choose(MainMenuCommands::kInitializeMulti);
    // The question was agreed to, as the answer is still true; the notice follows from the load
    // returning false.
    EXPECT_EQ(dialogs.shown.back(), "Notice: Cannot find the initial multi.");
    EXPECT_TRUE(editor.tags.empty());

    choose(MainMenuCommands::kClearMulti);
    EXPECT_EQ(fake.calls.back(), "clear multi");

    // Save Multi asks for a file and saves there with the multi extension.
    dialogs.chosen = folder + "/My Multi";
    choose(MainMenuCommands::kSaveMulti);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, FileSelectorRequest::Kind::saveFile);
    // The proposal is built from the current multi name, which the earlier loads set to "initial".
    // The chosen path had no extension, and the command added it.
    EXPECT_EQ(dialogs.requests[0].proposedName, "initial.mlt_nbr");
    EXPECT_EQ(fake.calls.back(), "save " + folder + "/My Multi.mlt_nbr");
    // A cancelled selector gives no path, so the engine must not be asked to save.
    dialogs.chosen.clear();
    const size_t before = fake.calls.size();
    choose(MainMenuCommands::kSaveMulti);
    EXPECT_EQ(fake.calls.size(), before);
}

TEST_F(MasterPaneTest, PartCommandsCopyPasteAndCloneThroughTheClipboardFile)
{
    const int id = DocumentPart::kDocumentId;
    // Two different values, so that after a paste or a clone it is clear which part the state came
    // from.
    fake.parts[0]->setParameter(id, 0.375f);
    fake.parts[1]->setParameter(id, 0.875f);
    // Part 2 copied, pasted into part 3 (tab 2).
    pane->selectTab(1);
    choose(MainMenuCommands::kCopyPart);
    EXPECT_TRUE(std::filesystem::exists(folder + "/cache/Halcyra/PartCopyPaste.dat"));
    pane->selectTab(2);
    editor.tags.clear();
    choose(MainMenuCommands::kPastePart);
    EXPECT_FLOAT_EQ(fake.parts[2]->getParameter(id), 0.875f);
    // Everything but the part's MIDI learns is pasted.
    EXPECT_EQ(unsigned(fake.parts[2]->readMask), 0xdfffffffu);
    // Pasting a part refreshes everything, while the patch and layer commands further down ask
    // only for the part.
    EXPECT_EQ(editor.tags, std::vector<int>{kSignalTagRefreshAll});

    // Clone Part 1 gives every part part 1's state and leaves it in the clipboard file.
    choose(MainMenuCommands::kClonePart1);
    for (int p = 1; p < 8; ++p)
        EXPECT_FLOAT_EQ(fake.parts[size_t(p)]->getParameter(id), 0.375f) << p;
    // A value that neither source had, so the 0.375 after the paste must come from the clipboard
    // file, where part 1's state has replaced part 2's 0.875.
    fake.parts[5]->setParameter(id, 0.5f);
    pane->selectTab(5);
    choose(MainMenuCommands::kPastePart);
    EXPECT_FLOAT_EQ(fake.parts[5]->getParameter(id), 0.375f);

    // Patch and layer commands act on the selected part and ask for its part refresh.
    fake.parts[5]->setModified(1);
    editor.tags.clear();
    choose(MainMenuCommands::kClearPatch);
    choose(MainMenuCommands::kInitializeLayer);
    choose(MainMenuCommands::kCopyLayer);
    choose(MainMenuCommands::kPasteLayer);
    // Four commands give three calls and three refreshes: the fake does not record the layer copy,
    // and copying asks for no refresh. "5/0" is part index 5, layer 0.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"clear patch 5", "initialize layer 5/0", "paste layer 5/0"}));
    EXPECT_EQ(editor.tags, std::vector<int>(3, kSignalTagRefreshPart));

    // Without a part tab the part commands do nothing.
    pane->selectTab(MasterPaneTab::kMulti);
    fake.calls.clear();
    choose(MainMenuCommands::kInitializePatch);
    choose(MainMenuCommands::kClearLayer);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(MasterPaneTest, MagnifyEntriesAskTheEditorForTheirScale)
{
    // By the table in the menu test, place 6 is the entry for a scale of 1.5. The command only
    // sends the rescale signal up the chain to the editor.
    choose(MainMenuCommands::kFirstMagnify + 6);
    ASSERT_EQ(editor.tags, std::vector<int>{kSignalTagRescale});
}

TEST_F(MasterPaneTest, UndoAndRedoStepThroughTheHistoryAndCtrlZAsksFirst)
{
    const int id = 115;
    const auto edit = [&](float before, float after)
    {
        // The value is set in the engine and the step recorded separately: an undo has to bring
        // back before, a redo has to bring back after.
        fake.master.setParameter(id, after);
        auto* record = new UndoRecord;
        record->id = id;
        record->oldValue = before;
        record->newValue = after;
        fake.history.pushParameterRecord(record, false);
    };
    fake.master.setParameter(id, 0.1f);
    // Two steps, 0.1 to 0.2 to 0.3, so the value reached tells which step an undo or redo took.
    edit(0.1f, 0.2f);
    edit(0.2f, 0.3f);
    GOHierMenu& menu = *pane->getMainMenu();
    MainMenuCommands& commands = *pane->getCommands();
    // Titles and enabled states are brought up to date here, so the call is repeated before Redo
    // is checked again. The item pointers stay in use across both calls.
    commands.prepareMenu(menu, 0, 1.0f);
    CMenuItem* undo = MainMenuCommands::findItem(menu, MainMenuCommands::kUndo);
    CMenuItem* redo = MainMenuCommands::findItem(menu, MainMenuCommands::kRedo);
    EXPECT_TRUE(undo->isEnabled());
    // rfind from position 0 can match only at the start, so this checks that the title begins with
    // "Undo ", whatever description follows.
    EXPECT_EQ(undo->getTitle().rfind("Undo ", 0), 0u) << undo->getTitle();
    EXPECT_FALSE(redo->isEnabled());

    // The menu's Undo does not ask; twice back, twice forward returns to the state before the first undo.
    choose(MainMenuCommands::kUndo);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.2f);
    choose(MainMenuCommands::kUndo);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.1f);
    commands.prepareMenu(menu, 0, 1.0f);
    EXPECT_TRUE(redo->isEnabled());
    choose(MainMenuCommands::kRedo);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.2f);
    choose(MainMenuCommands::kRedo);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.3f);
    EXPECT_TRUE(dialogs.shown.empty());

    // Ctrl+Z asks; cancelled, nothing changes; confirmed, the step is undone.
    dialogs.answer = false;
    VstKeyCode key;
    key.character = 'z';
    key.modifier = MODIFIER_CONTROL;
    // The key counts as handled even when the user refuses the step.
    EXPECT_EQ(pane->onKeyDown(key), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].rfind("Caution: Undo ", 0), 0u) << dialogs.shown[0];
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.3f);
    dialogs.answer = true;
    pane->onKeyDown(key);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.2f);
    // Shift+Z redoes without asking.
    key.modifier = MODIFIER_SHIFT;
    pane->onKeyDown(key);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.3f);
    EXPECT_EQ(dialogs.shown.size(), 2u);

    // A redo right after a new edit does nothing.
    choose(MainMenuCommands::kUndo);
    // The undo went from 0.3 back to 0.2 and left a step to redo. The new edit has to drop it: a
    // redo that still worked would put 0.3 in place of 0.5.
    edit(0.2f, 0.5f);
    choose(MainMenuCommands::kRedo);
    EXPECT_FLOAT_EQ(fake.master.getParameter(id), 0.5f);
}

TEST_F(MasterPaneTest, LoadingLearnsWithTheMultiIsAPreferenceTheMenuChecks)
{
    GOHierMenu& menu = *pane->getMainMenu();
    CMenuItem* item = MainMenuCommands::findItem(menu, MainMenuCommands::kLoadLearnsWithMulti);
    ASSERT_NE(item, nullptr);
    // The default "1": learns stay as they are when a multi loads.
    setPreference("General", "LoadNoMIDILearn", "1", false);
    // The preference was written past the menu, so the check has to be brought up to date by hand;
    // choosing the command does that itself.
    MainMenuCommands::updateLoadLearnsCheck(menu);
    EXPECT_FALSE(item->isChecked());
    choose(MainMenuCommands::kLoadLearnsWithMulti);
    XjString value;
    getPreference("General", "LoadNoMIDILearn", value, "1");
    // The stored value is the opposite of the check mark: "0" goes with a checked entry, "1" with
    // an unchecked one, and each choice flips both.
    EXPECT_STREQ(value.getText(), "0");
    EXPECT_TRUE(item->isChecked());
    choose(MainMenuCommands::kLoadLearnsWithMulti);
    getPreference("General", "LoadNoMIDILearn", value, "1");
    EXPECT_STREQ(value.getText(), "1");
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MasterPaneTest, ARightPressOnAPartTabAuditionsThatPartUntilTheRelease)
{
    using Calls = std::vector<std::pair<int, int>>;
    // Returns the point so that the release can be sent to the same place.
    const auto press = [&](int button, CButtonState buttons)
    {
        CPoint where = pane->getTabBar()->buttonRect(button).getCenter();
        window().injectMouseDown(where, buttons);
        return where;
    };
    // Held on part 3: the part starts its note, and the release stops the note on every part.
    CPoint where = press(2, kRButton);
    EXPECT_EQ(fake.auditions, (Calls{{2, 1}}));
    EXPECT_TRUE(pane->getTabBar()->isAuditioning());
    EXPECT_EQ(pane->getCurrentTab(), 0) << "the right press selects no tab";
    window().injectMouseUp(where, kRButton);
    // The release names no part: -1 with state 2 is the stop for all of them.
    EXPECT_EQ(fake.auditions, (Calls{{2, 1}, {-1, 2}}));
    EXPECT_FALSE(pane->getTabBar()->isAuditioning());
    // The Multi and System buttons audition nothing; a left click still selects.
    fake.auditions.clear();
    where = press(MasterPaneTab::kMulti, kRButton);
    window().injectMouseUp(where, kRButton);
    where = press(5, kLButton);
    window().injectMouseUp(where, kLButton);
    EXPECT_TRUE(fake.auditions.empty());
    EXPECT_EQ(pane->getCurrentTab(), 5);
    // An editor closed while the button is down stops the note it started.
    press(7, kRButton);
    // The fake outlives both, so the stop sent while they go can still be recorded. TearDown then
    // meets a closed window and an empty pane pointer.
    goFrame->closeWindow();
    pane.reset();
    EXPECT_EQ(fake.auditions, (Calls{{7, 1}, {-1, 2}}));
}

using DataFileName = TempFolderTest;

TEST_F(DataFileName, TakesTheFirstFreeNumberAndNeverAnExistingFile)
{
    // 5, 6 and 8 are taken and 7 is a gap: counting from 5 finds 7, counting from 8 finds 9, and a
    // negative start is raised to 0.
    for (int n : {5, 6, 8})
        std::ofstream(folder + "/Data_" + std::to_string(n) + ".txt") << "kept";
    EXPECT_EQ(MasterPaneRules::freeDataFilePath(folder, 5), folder + "/Data_7.txt");
    EXPECT_EQ(MasterPaneRules::freeDataFilePath(folder, 8), folder + "/Data_9.txt");
    EXPECT_EQ(MasterPaneRules::freeDataFilePath(folder, -4), folder + "/Data_0.txt");
    // A dangling link holds its name too.
    std::filesystem::create_symlink(folder + "/nowhere", folder + "/Data_7.txt");
    // A check that follows links would call Data_7 free, since its target does not exist. With 5
    // to 8 all taken, 9 is the first free number.
    EXPECT_EQ(MasterPaneRules::freeDataFilePath(folder, 5), folder + "/Data_9.txt");
    // A missing folder has no names in use, so the start number comes back unchanged and nothing
    // is thrown.
    EXPECT_EQ(MasterPaneRules::freeDataFilePath(folder + "/missing", 3), folder + "/missing/Data_3.txt");
}

TEST_F(MasterPaneTest, AShiftClickOnTheStatusTextWritesANewDataFileAndSaysWhere)
{
    // The maker's shared folder, as the process found it first.
    XjString sharedFolder;
    getSharedDataPath(sharedFolder, kMakerFolderName, true);
    const std::filesystem::path shared = sharedFolder.getText();
    std::filesystem::create_directories(shared);
    const auto dataFiles = [&]
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(shared))
            if (entry.path().filename().string().rfind("Data_", 0) == 0) found.push_back(entry.path());
        // Directory order is unspecified, so the list is sorted to let two listings be compared.
        std::sort(found.begin(), found.end());
        return found;
    };
    // The folder may already hold data files, so the test looks only at what was added to this
    // list.
    const std::vector<std::filesystem::path> before = dataFiles();
    const auto clickStatus = [&](CButtonState modifiers)
    {
        CPoint where = pane->getStatusButton()->getViewSize().getCenter();
        window().injectMouseDown(where, kLButton | modifiers);
        window().injectMouseUp(where, kLButton | modifiers);
    };
    clickStatus(0);
    EXPECT_EQ(dataFiles(), before) << "a plain click writes nothing";
    EXPECT_TRUE(dialogs.shown.empty());
    clickStatus(kShift);
    clickStatus(kShift);
    std::vector<std::filesystem::path> written;
    for (const std::filesystem::path& path : dataFiles())
        if (std::find(before.begin(), before.end(), path) == before.end()) written.push_back(path);
    ASSERT_EQ(written.size(), 2u) << "the second file did not replace the first";
    std::vector<std::string> notices;
    for (const auto& path : written)
    {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "host=test\n");
        notices.push_back("Notice: Data file created at " + path.string());
    }
    // Both lists are sorted because name order need not be the order of writing: Data_10.txt sorts
    // before Data_9.txt.
    std::sort(notices.begin(), notices.end());
    std::sort(dialogs.shown.begin(), dialogs.shown.end());
    EXPECT_EQ(dialogs.shown, notices);
    // A file that cannot be written is reported, never announced as made.
    dialogs.shown.clear();
    // The fake now returns false without creating a file, so the count stays at the two written
    // before.
    fake.diagnosticsFail = true;
    clickStatus(kShift);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "Notice: The data file could not be written in " + shared.string());
    EXPECT_EQ(dataFiles().size(), before.size() + 2);
    // Only files that were not there at the start are removed.
    for (const auto& path : written)
        std::filesystem::remove(path);
}

TEST_F(MasterPaneTest, TheLogoOpensTheInformationPageFromWhereItLiesOnTheShownTab)
{
    using Area = MasterPaneRules::Area;
    EXPECT_EQ(MasterPaneRules::logoButtonArea(-1), (Area{969, 96, 1089, 200}));
    const auto placed = [&]
    {
        const CRect r = pane->getLogoButton()->getViewSize();
        return Area{int(r.left), int(r.top), int(r.right), int(r.bottom)};
    };
    // Built, the area stays until the first tab change.
    EXPECT_EQ(placed(), MasterPaneRules::logoButtonArea(-1));
    // The two areas do not meet in height, 147 to 200 against 96 to 144, so clicks at 180 and 120
    // tell them apart.
    const Area partPages{976, 147, 1089, 200}, otherPages{984, 96, 1079, 144};
    // The pane already stands on tab 0, so the list begins with 7 and reaches 0 by a real change.
    // The last case leaves part index 3 shown for the clicks.
    const struct
    {
        int tab;
        Area area;
    } cases[] = {{7, partPages}, {0, partPages}, {MasterPaneTab::kMulti, otherPages},
                 {MasterPaneTab::kSystem, otherPages}, {3, partPages}};
    for (const auto& c : cases)
    {
        pane->selectTab(c.tab);
        EXPECT_EQ(placed(), c.area) << c.tab;
    }
    const auto clickAt = [&](CPoint where)
    {
        window().injectMouseDown(where, kLButton);
        window().injectMouseUp(where, kLButton);
    };
    // On part 4's page the upper half of the built area is no longer the logo's.
    clickAt(CPoint(1000, 120));
    EXPECT_EQ(pane->getCurrentTab(), 3);
    clickAt(CPoint(1000, 180));
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kInformation);
    // The return tab is the one shown when the logo was clicked, and it is set anew at each
    // opening: 3 here, the System tab below.
    EXPECT_EQ(pane->getInfoPages()->getReturnTab(), 3);
    EXPECT_EQ(placed(), otherPages);
    // From the System page the lower area is not the logo's any more, the upper one is.
    pane->selectTab(MasterPaneTab::kSystem);
    clickAt(CPoint(1000, 180));
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kSystem);
    clickAt(CPoint(1000, 120));
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kInformation);
    EXPECT_EQ(pane->getInfoPages()->getReturnTab(), MasterPaneTab::kSystem);
}

TEST_F(MasterPaneTest, TheModeLampShowsTheLiveOrStackModeAndLeadsToTheMultiTab)
{
    using Lamp = MasterPaneRules::ModeLamp;
    MasterModeLamp& lamp = *pane->getModeLamp();
    // Mode 3 gives stack, 1, 2 and 4 give live, and 0 gives none. The lamp is visible exactly when
    // it is lit. Mode 0 comes last and leaves it dark for the next check.
    const struct
    {
        int mode;
        Lamp lamp;
    } modes[] = {{1, Lamp::live}, {3, Lamp::stack}, {2, Lamp::live}, {4, Lamp::live}, {0, Lamp::none}};
    for (const auto& m : modes)
    {
        pane->setParameterValue(KestrinMasterPane::kMapModeId, intToParam(m.mode));
        EXPECT_EQ(lamp.getLamp(), m.lamp) << m.mode;
        EXPECT_EQ(lamp.isVisible(), m.lamp != Lamp::none) << m.mode;
    }
    // A live switch makes the lamp read the mode from the engine.
    fake.master.setParameter(KestrinMasterPane::kMapModeId, intToParam(3));
    // Only the engine was told of mode 3, and the lamp was dark before, so Lamp::stack can only
    // come from reading the engine when id 2 changes.
    pane->setParameterValue(2, 1.0f);
    EXPECT_EQ(lamp.getLamp(), Lamp::stack);
    // A click on the lit lamp shows the Multi tab; an unlit lamp takes no click.
    const CPoint where = lamp.getViewSize().getCenter();
    window().injectMouseDown(where, kLButton);
    window().injectMouseUp(where, kLButton);
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kMulti);
    // Back to a part tab first: with the Multi tab still shown, a click that wrongly selected it
    // would go unnoticed.
    pane->selectTab(0);
    pane->setParameterValue(KestrinMasterPane::kMapModeId, 0.0f);
    // The same point as before, so the only difference between the two clicks is whether the lamp
    // is lit.
    window().injectMouseDown(where, kLButton);
    window().injectMouseUp(where, kLButton);
    EXPECT_EQ(pane->getCurrentTab(), 0);
}
