/*
 * Drives a patch browser through the loader slot it is registered in, as keys, MIDI and
 * controllers would. A call on the slot reaches the browser, which selects a row and loads it; the
 * recording subclass only notes the name and whether dialogs were allowed. Steps made on another
 * thread wait until the browser's idle call, while those on the editor's thread take effect at
 * once. The last test opens and closes browsers while a second thread keeps calling the slot.
 */
#include "BrowserTestSupport.h"

#include "content/index/ObjectLoader.h"
#include "gui/browser/ObjectIndexBrowser.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"

#include <atomic>
#include <thread>

using namespace browsertest;

namespace
{
/** A browser that records what it is asked to load. */
class LoadingBrowser : public ObjectIndexBrowser
{
public:
    using ObjectIndexBrowser::ObjectIndexBrowser;
    void loadSelection(CDrawContext*, int) override
    {
        XjString name;
        // Row -1 stands for the selected row, so the selection has to be set before the load is
        // asked for.
        getRowName(-1, name);
        loaded.emplace_back(name.getText());
        // Noted during the load, because loadEntryAt switches dialogs on again before it returns.
        dialogsDuringLoad.push_back(areDialogsAllowed());
    }
    Names loaded;
    std::vector<bool> dialogsDuringLoad;
};

/** A part's patch browser registered in the part's loader slot, over the fixture's index. */
class PartBrowserLoading : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        browser = std::make_unique<LoadingBrowser>(nullptr, -1, 5, 177);
        browser->buildControls("Patch", 0, 0, index.get(), nullptr, 1, nullptr, true);
        browser->setColumnAttribute(0, "Library");
        browser->registerLoader(&slot);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        // The browser was given a plain pointer to the fixture's index, so it goes first.
        browser.reset();
        PatchIndexFixture::TearDown();
    }
    int selectedRow() const { return browser->getCurrentList()->getSelectedIndex(); }

    // Declared before the browser, so that it outlives the browser registered in it.
    ObjectLoaderSlot slot;
    std::unique_ptr<LoadingBrowser> browser;
};
} // namespace

TEST_F(PartBrowserLoading, ALoadByKeySelectsTheRowAndLoadsItWithDialogsOff)
{
    setDialogsAllowed(true);
    EXPECT_TRUE(slot.loadEntryAt(2));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(browser->loaded, (Names{"FM Bell"}));
    EXPECT_EQ(browser->dialogsDuringLoad, (std::vector<bool>{false}));
    EXPECT_TRUE(areDialogsAllowed()) << "switched on again";

    // The eleven rows are numbered 0 to 10, so all three miss the list; the result is still true
    // and does not tell whether a row was loaded.
    for (int outside : {-1, 11, 1000})
        EXPECT_TRUE(slot.loadEntryAt(outside));
    EXPECT_EQ(browser->loaded.size(), 1u) << "rows that are not there load nothing";
    XjString name;
    EXPECT_TRUE(slot.getEntryName(10, name));
    EXPECT_STREQ(name.getText(), "Warm Pad 2");
    EXPECT_TRUE(slot.getEntryName(11, name));
    EXPECT_STREQ(name.getText(), "");
}

TEST_F(PartBrowserLoading, MidiStepsFromAnotherThreadLoadAtTheNextIdleAndWrapAround)
{
    // Starting on the last row makes the first step wrap: 10 to 0 (Bright Lead), then 0 to 1 (Deep
    // Bass).
    slot.loadEntryAt(10);
    std::thread midi([this]
                     {
                         slot.stepAndLoad(true);
                         slot.stepAndLoad(true);
                     });
    midi.join();
    EXPECT_EQ(browser->loaded.size(), 1u) << "nothing happens off the editor's thread";
    // One idle call carries out both waiting steps, in order.
    EXPECT_EQ(browser->idle(), 1);
    EXPECT_EQ(browser->loaded, (Names{"Warm Pad 2", "Bright Lead", "Deep Bass"})) << "the last row steps to the first";

    slot.loadEntryAt(0);
    slot.stepAndLoad(false);
    EXPECT_EQ(selectedRow(), 10) << "the first row steps back to the last";
    EXPECT_EQ(browser->loaded.back(), "Warm Pad 2");
}

TEST_F(PartBrowserLoading, AControllerStepsAFilterColumnAndTheListFollows)
{
    ASSERT_TRUE(browser->getTitleMenu(1)->selectEntryByText("Type", false));
    browser->valueChanged(nullptr, browser->getTitleMenu(1));
    // The query fills column 1 with the types, so it has to end before a value is stepped to.
    ASSERT_TRUE(browser->waitForQuery(10000));
    slot.stepColumnChoice(true, 1, 0.5f); // All -> FM
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(browser->getCurrentList()->getList()->getLineCount(), 1);
    slot.stepColumnChoice(true, 1, 1.0f); // the last value: Synth
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(browser->getCurrentList()->getList()->getLineCount(), 7);
    slot.stepColumnChoice(false, 9, 0.0f); // no such column
}

TEST(BrowserLoaderThreads, AClosedEditorsBrowserIsNeverCalled)
{
    ObjectLoaderSlot slot;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread midi([&]
                     {
                         XjString name;
                         while (!stop.load())
                         {
                             slot.stepAndLoad(true);
                             if (slot.getEntryName(0, name)) ++answered;
                         }
                     });
    // Editors open and close while MIDI steps through the part's browser.
    for (int round = 0; round < 20; ++round)
    {
        auto browser = std::make_unique<LoadingBrowser>(nullptr, -1, 5, 177);
        browser->buildControls("Patch", 0, 0, nullptr, nullptr, 1, nullptr, true);
        browser->registerLoader(&slot);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        browser->idle();
        // Destroying the browser takes it out of the slot, even while the other thread is calling.
        browser.reset();
        EXPECT_FALSE(slot.isSet());
    }
    stop = true;
    midi.join();
    EXPECT_FALSE(slot.stepAndLoad(true));
    // At least one call must have met an open browser, or the rounds would have tested nothing.
    EXPECT_GT(answered.load(), 0);
}
