// The load locks menu of a part's patch browser and the refresh button's index
// rebuild on a worker of the thread pool.

#include "BrowserFrameFixture.h"

#include "foundation/ChoiceValues.h"
#include "gui/browser/BrowserIndexRefresh.h"
#include "gui/browser/BrowserLoadLocks.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace browsertest;

namespace
{
/** Records the tag and value of what goes up (signals live only for the call). */
class TagRecorder : public widgettest::WidgetListener
{
public:
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        sent.emplace_back(control != nullptr ? control->getTag() : -9999, control != nullptr ? control->getValue() : 0.0f);
        WidgetListener::valueChanged(context, control);
    }
    std::vector<std::pair<int, float>> sent;
};

/** A part's patch browser with the locks menu over the fixture's index, the master tags from 297. */
class LockedBrowser : public BrowserInFrame<TagRecorder>
{
protected:
    void SetUp() override
    {
        BrowserInFrame::SetUp();
        browserShared().browserTagBase = 297;
        SimpleBrowserOptions options;
        options.lockButtonBitmap = 6014;
        options.locksMenu = true;
        options.lockMenuButtonBitmap = 6317;
        openBrowser(options);
        browser->setLockMask(&mask);
    }
    /** Chooses the locks menu's entry at position (separators counted) by clicking it. */
    void chooseLock(int position)
    {
        widgettest::MenuClickPresenter presenter({position});
        const CPoint at = browser->getLoadLocks()->getMenu()->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
    }
    /** The value of the last control with tag that went up to the parent; -1 when none did. */
    float lastSent(int tag) const
    {
        for (size_t i = parent.sent.size(); i-- > 0;)
            if (parent.sent[i].first == tag) return parent.sent[i].second;
        return -1.0f;
    }
    bool lit() const { return browser->getLoadLocks()->getButton()->getValue() > 0.5f; }

    uint32_t mask = BrowserLoadLocks::kResetMask;
};

/** The refresh tests run the pool's worker against the editor thread. */
class BrowserRefreshThreads : public LockedBrowser
{
};

constexpr uint32_t kLockBits = 0x7FFE;
constexpr int kEffectsPosition = 12;
constexpr int kThinningPosition = 16;
constexpr int kSearchTextPosition = 18;
} // namespace

TEST_F(LockedBrowser, LockAllThenClearAllLeavesEveryLockOpenAndTheIndicatorsDark)
{
    EXPECT_FALSE(lit()) << "a fresh mask locks nothing";
    chooseLock(kSearchTextPosition);
    chooseLock(0);
    EXPECT_EQ(mask, BrowserLoadLocks::kResetMask & ~kLockBits) << "Lock All clears the fourteen lock bits";
    EXPECT_TRUE(lit());
    chooseLock(1);
    EXPECT_EQ(mask, BrowserLoadLocks::kResetMask);
    EXPECT_EQ(lastSent(297 + 11), 0.0f) << "Clear All also switches the search lock off";
    EXPECT_FALSE(browser->getSearchTextLockButton()->getValue() > 0.5f);
    EXPECT_FALSE(lit());
}

TEST_F(LockedBrowser, EachLockEntryTogglesItsOwnBitAndTheMenuTicksTheLockedOnes)
{
    // Entry positions count the separator after "Clear All": position p is lock p - 2, bit 1 << (p - 2).
    for (int position = 3; position <= kThinningPosition; ++position)
    {
        SCOPED_TRACE(position);
        const uint32_t bit = 1u << (position - 2);
        chooseLock(position);
        EXPECT_EQ(mask, BrowserLoadLocks::kResetMask & ~bit);
        EXPECT_TRUE(lit());
        GOPopupMenu* menu = browser->getLoadLocks()->getMenu();
        browser->getLoadLocks()->mouseClicked(menu, 0, 0, CPoint()); // the menu opens again
        EXPECT_TRUE(menu->getItem(position)->isChecked()) << "the locked entry is ticked";
        EXPECT_EQ(std::count_if(menu->getItems().begin(), menu->getItems().end(),
                                [](const auto& item) { return item->isChecked(); }),
                  1);
        chooseLock(position);
        EXPECT_EQ(mask, BrowserLoadLocks::kResetMask) << "a second choice restores the mask";
        EXPECT_FALSE(lit());
    }
    EXPECT_EQ(1u << (kEffectsPosition - 2), 0x400u) << "\"Effects\" is bit 0x400";
}

TEST_F(LockedBrowser, TheSampleThinningLockIsMirroredIntoItsMasterParameter)
{
    chooseLock(kThinningPosition);
    EXPECT_EQ(lastSent(297 + 12), 1.0f) << "locked";
    chooseLock(kThinningPosition);
    EXPECT_EQ(lastSent(297 + 12), 0.0f) << "unlocked";
}

TEST_F(LockedBrowser, SearchTextTogglesTheSearchLockWhichKeepsTheSearchWhenThePaneHides)
{
    chooseLock(kSearchTextPosition);
    EXPECT_EQ(lastSent(297 + 11), 1.0f);
    EXPECT_TRUE(lit()) << "the search lock lights the indicators";
    GOPopupMenu* menu = browser->getLoadLocks()->getMenu();
    EXPECT_TRUE(menu->getItem(menu->getNbEntries() - 1)->isChecked());
    browser->setSearchText("Pad");
    browser->paneShown(false);
    EXPECT_EQ(browser->getSearchText(), "Pad");
    chooseLock(kSearchTextPosition);
    EXPECT_EQ(lastSent(297 + 11), 0.0f);
    EXPECT_FALSE(menu->getItem(menu->getNbEntries() - 1)->isChecked());
    browser->paneShown(false);
    EXPECT_EQ(browser->getSearchText(), ObjectIndexBrowser::kSearchPlaceholder);
}

TEST_F(LockedBrowser, ClearingThePatchOrTheMultiLoadsEverythingAgain)
{
    for (int code : {1, 2})
    {
        SCOPED_TRACE(code);
        chooseLock(0);
        chooseLock(kSearchTextPosition);
        browser->broadcast(code);
        EXPECT_EQ(mask, BrowserLoadLocks::kResetMask);
        EXPECT_EQ(browser->getSearchTextLockButton()->getValue(), 0.0f);
        EXPECT_FALSE(lit());
    }
}

TEST_F(LockedBrowser, RefreshingOneLibraryWithAllChosenAsksForALibrary)
{
    NoticeRecorder notices;
    browser->getValueWidget(0)->selectEntryByText("All", true);
    browser->startIndexRefresh(true);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0], "Notice|Select a library in the DIRECTORY menu, then use opt-click to refresh it");
    EXPECT_FALSE(browser->isRefreshPending());
}

// The rebuild runs on a pool worker while the editor thread goes on using the pane: the worker touches the
// index only; the list, the filters and the modal state change on the editor's idle once it has ended.
TEST_F(BrowserRefreshThreads, RebuildRunsOnAWorkerWhileTheEditorReadsTheList)
{
    writeObject("Lead/Fresh Lead.prt_nbr", "Type=Synth;Genre=Pop;", userFolder);
    ASSERT_TRUE(browser->getValueWidget(0)->selectEntryByText("My Sounds", false));
    parent.sent.clear();
    browser->startIndexRefresh(true); // the button with Alt: the library of the library column
    EXPECT_EQ(lastSent(kSignalTagModal), 1.0f) << "the frame is modal while the index is rebuilt";
    EXPECT_EQ(browser->getRefreshButton()->getValue(), 1.0f);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (browser->isRefreshPending() && std::chrono::steady_clock::now() < until)
    {
        browser->idle();
        lineTexts(*browser->getList()->getList());
        SimpleEntryDescriptor entry;
        browser->getSelectedEntry(entry, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(browser->isRefreshPending()) << "the refresh ended in time";
    EXPECT_EQ(lastSent(kSignalTagModal), 0.0f) << "modal off again";
    EXPECT_EQ(browser->getRefreshButton()->getValue(), 0.0f);
    browser->waitForQuery(10000);
    const Names rows = lineTexts(*browser->getList()->getList());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Fresh Lead"), rows.end()) << "the rebuilt index is listed";
}

TEST_F(BrowserRefreshThreads, ClosingThePaneWaitsForTheRebuild)
{
    for (int i = 0; i < 40; ++i)
        writeObject("Gen/Item " + std::to_string(i) + ".prt_nbr", "Type=Synth;", factoryFolder);
    browser->valueChanged(nullptr, browser->getRefreshButton()); // every library
    EXPECT_TRUE(browser->isRefreshPending());
    closeBrowser(); // must wait for the worker, which reports index changes to the pane
    EXPECT_FALSE(BrowserIndexRefresh::isAnyRunning());
}

// The layout button switches between the layout with the information page (1) and the tall list (0): the
// master parameter takes the mode as a choice value, and the mirror brings it back to the browser.
TEST_F(LockedBrowser, TheListLayoutButtonSendsItsModeAsAChoiceOfTheLayoutParameter)
{
    GOOnOffButton* button = browser->getListLayoutButton();
    for (const float pressed : {0.0f, 1.0f})
    {
        SCOPED_TRACE(pressed);
        parent.sent.clear();
        button->setValue(pressed);
        browser->valueChanged(nullptr, button);
        const float sent = lastSent(297 + 7);
        EXPECT_EQ(paramToInt(sent), pressed > 0.5f ? 1 : 0);
        browser->setParameterValue(297 + 7, sent);
        EXPECT_EQ(browser->getInfoTabs()->getCurrentIndex(), pressed > 0.5f ? 1 : 0);
        EXPECT_EQ(button->getValue(), pressed);
    }
}

// A plain click on a category of column 1 gives columns 2 to 4 the attributes the library prefers for it;
// with Alt the click only excludes the category (the columns stay).
TEST_F(LockedBrowser, APlainClickOnACategorySetsUpThePreferredColumnsOfThatCategory)
{
    XjStringList preferred;
    for (const char* name : {"Mood", "Genre", "Type"})
        preferred.add(name);
    index->setLibraryAttributeNames("Core Library", "Bass", preferred);
    ASSERT_TRUE(browser->getValueWidget(0)->selectEntryByText("Core Library", false));
    browser->setColumnAttribute(1, "Category");
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    XjString title;
    browser->getTitleMenu(1)->getCurrentText(title);
    ASSERT_STREQ(title.getText(), "Category");

    GOTextList* categories = browser->getValueList(1)->getList();
    const int bass = categories->indexOfText("Bass");
    ASSERT_GE(bass, 0);
    categories->select(bass, true);
    browser->valueChanged(nullptr, browser->getValueWidget(1)->getMenuControl());
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->getTitleMenu(2)->getCurrentText(title);
    EXPECT_STREQ(title.getText(), "Mood");
    EXPECT_EQ(lineTexts(*browser->getList()->getList()), (Names{"Round Bass"}));
}
