// The part editor's patch browser over a fixture index: its place on the Browser page, loads of the
// chosen entry into the part (through the part's loader slot, as MIDI and remote control reach it),
// the remembered library choice, and choices made while a load runs collapsing into one more load.

#include "gui/panes/part/tests/BrowserPaneFixture.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"
#include "gui/browser/BrowserLoadLocks.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/LoadGate.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace browsertest;

namespace
{
/** A part engine that records the patch files it is asked to load; a load may be held at the gate. */
class RecordingPartEngine : public SynthEngine, public LoadGate
{
public:
    RecordingPartEngine() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}

    int loadPatchFromFile(const char* path, const char* library, int mask) override
    {
        masks.push_back(mask);
        pass(path, library != nullptr ? library : "");
        setPatchIdentityFromPath(path);
        return 1;
    }

    std::vector<int> masks;
};

class PartBrowser : public BrowserPaneFixture
{
protected:
    void SetUp() override
    {
        BrowserPaneFixture::SetUp();
        SynthPartBrowserPane::setPatchIndex(index.get());
        editor = std::make_unique<KestrinEnginePane>(kPart, &part, &top, nullptr);
        browser = dynamic_cast<SynthPartBrowserPane*>(editor->getBuiltPage(SynthEnginePane::kBrowserPage));
    }
    void TearDown() override
    {
        part.release(); // a load held at the gate ends
        editor.reset();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        BrowserPaneFixture::TearDown();
    }

    /** Shows one library (or "All") and waits for the list. */
    void showLibrary(const char* library)
    {
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        browser->selectColumnValue(0, library);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    /** The name of row n of the list, as the part's slot gives it. */
    std::string rowName(int n)
    {
        XjString name;
        EXPECT_TRUE(part.getBrowserLoaderSlot().getEntryName(n, name));
        return name.getText() != nullptr ? name.getText() : "";
    }
    /** Waits (at most 5 s) until the editor's idle sees its jobs end, as its busy indicator shows it. */
    void waitForLoads()
    {
        editor->idle();
        for (int i = 0; i < 500 && editor->getBusyIndicator()->isVisible(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            editor->idle();
        }
        ThreadPool::waitUntilAllThreadsIdle(SynthEnginePane::kJobKey);
    }
    std::string patchName()
    {
        XjString name;
        part.getPatchIdentity(name, nullptr);
        return name.getText() != nullptr ? name.getText() : "";
    }

    static constexpr int kPart = 2;
    RecordingPartEngine part;
    std::unique_ptr<KestrinEnginePane> editor;
    SynthPartBrowserPane* browser = nullptr;
};
} // namespace

TEST_F(PartBrowser, AnEntryChosenOnTheBrowserPageLoadsIntoThePart)
{
    ASSERT_NE(browser, nullptr) << "the Browser page holds the part's patch browser";
    editor->selectTab(SynthEnginePane::kBrowserPage, false);
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    EXPECT_TRUE(part.getBrowserLoaderSlot().isSet());

    showLibrary("My Sounds");
    const std::string chosen = rowName(1);
    EXPECT_TRUE(chosen == "Deep Bass" || chosen == "Warm Pad 2") << chosen;
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(1));
    waitForLoads();
    EXPECT_FALSE(editor->getBusyIndicator()->isVisible());

    EXPECT_EQ(patchName(), chosen);
    ASSERT_EQ(part.loads.size(), 1u);
    EXPECT_EQ(part.loads[0], (userFolder / (chosen == "Deep Bass" ? "Bass" : "Pad") / (chosen + ".prt_nbr")).string());
    EXPECT_EQ(part.libraries[0], "My Sounds");
    // A patch loaded from the browser never brings its MIDI learns.
    EXPECT_EQ(part.masks[0] & (1 << 29), 0);
    EXPECT_EQ(part.masks[0] | (1 << 29), -1);
    EXPECT_STREQ(part.getPatchExtension().getText(), "prt_nbr");

    // The library choice is remembered under the part's index; "All" stays "All".
    XjString remembered;
    getPreference("General", "BrDir2", remembered);
    EXPECT_STREQ(remembered.getText(), "My Sounds");
    showLibrary("All");
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(0));
    waitForLoads();
    getPreference("General", "BrDir2", remembered);
    EXPECT_STREQ(remembered.getText(), "All");

    // A closed editor leaves the part's slot.
    editor.reset();
    EXPECT_FALSE(part.getBrowserLoaderSlot().isSet());
}

TEST_F(PartBrowser, ChoicesMadeWhileALoadRunsGiveOneMoreLoadOfTheLast)
{
    ASSERT_NE(browser, nullptr);
    showLibrary("All");
    part.hold();
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(0));
    ASSERT_TRUE(part.waitForLoads(1));
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(1));
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(2));
    editor->idle();
    EXPECT_TRUE(editor->getBusyIndicator()->isVisible());
    part.release();
    waitForLoads();
    EXPECT_EQ(part.loadedNames(), (std::vector<std::string>{rowName(0), rowName(2)}));
    EXPECT_EQ(patchName(), rowName(2));
    EXPECT_FALSE(editor->getBusyIndicator()->isVisible());
}

TEST_F(PartBrowser, WithoutAPatchIndexTheBrowserPageStaysAPlainPage)
{
    editor.reset();
    SynthPartBrowserPane::setPatchIndex(nullptr);
    editor = std::make_unique<KestrinEnginePane>(kPart, &part, &top, nullptr);
    EXPECT_EQ(dynamic_cast<SynthPartBrowserPane*>(editor->getBuiltPage(SynthEnginePane::kBrowserPage)), nullptr);
    EXPECT_FALSE(part.getBrowserLoaderSlot().isSet());
}

TEST_F(PartBrowser, ALockedPartOfThePatchIsLeftOutOfTheNextLoadUntilThePatchIsCleared)
{
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->getLoadLocks(), nullptr) << "a part's patch browser has the locks menu";
    showLibrary("All");
    // "Effects" and "Arpeggiator" locked: the load keeps the part's own effects and arpeggiator.
    browser->getLoadLocks()->choose(BrowserLoadLocks::kFirstLockEntry + 9); // "Effects"
    browser->getLoadLocks()->choose(BrowserLoadLocks::kFirstLockEntry); // "Arpeggiator"
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(0));
    waitForLoads();
    ASSERT_EQ(part.masks.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(part.masks[0]), 0xDFFFFFFFu & ~0x400u & ~0x2u);
    // Clearing the patch loads everything again.
    browser->broadcast(2);
    ASSERT_TRUE(part.getBrowserLoaderSlot().loadEntryAt(1));
    waitForLoads();
    ASSERT_EQ(part.masks.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(part.masks[1]), 0xDFFFFFFFu);
}
