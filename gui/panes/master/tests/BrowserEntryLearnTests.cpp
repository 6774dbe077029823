// MIDI learn of browser entries: the learn menu of a patch browser's result list
// arms a learn on the master's learn table, the next program change completes
// it, the rows show the learned mark, the menu names the learn, and playing the
// learned message asks the engine side to load the entry.

#include "control/tests/LearnTestSupport.h"
#include "gui/browser/tests/BrowserFrameFixture.h"

#include "gui/browser/BrowserLearnMenu.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <algorithm>

using namespace browsertest;

namespace
{
/** Part 2's patch browser (index 1) over the fixture's patches, owned by the master's browser owner. */
class BrowserEntryLearns : public BrowserInFrame<>
{
protected:
    void SetUp() override
    {
        BrowserInFrame::SetUp();
        SimpleBrowserOptions options;
        options.owner = &owner;
        openBrowser(options);
        owner.registerBrowser(browser, 1, -1);
    }
    void TearDown() override
    {
        owner.forgetBrowser(browser);
        BrowserInFrame::TearDown();
    }
    /** The centre of the row showing name, in the list's coordinates. */
    CPoint rowPoint(const char* name) const
    {
        GOTextList* list = browser->getList()->getList();
        const Names rows = lineTexts(*list);
        const int row = int(std::find(rows.begin(), rows.end(), name) - rows.begin());
        const CRect& box = list->getViewSize();
        return CPoint(box.left + 40, box.top + 2 + row * list->getLineHeight() + list->getLineHeight() / 2);
    }
    /** The Unlearn entry's text and whether it is enabled, as the menu would open over name's row. */
    std::pair<std::string, bool> unlearnEntry(const char* name)
    {
        GOContextualMenu* menu = browser->getLearnMenu()->getMenu();
        browser->getLearnMenu()->preprocessContextualMenu(menu, 0, rowPoint(name));
        XjString text;
        menu->getEntryText(BrowserLearnMenu::kUnlearnEntry, text, false);
        return {text.getText(), menu->getItem(BrowserLearnMenu::kUnlearnEntry)->isEnabled()};
    }
    void learnProgramChange(const char* name, int program)
    {
        browser->getLearnMenu()->chosen(0, rowPoint(name)); // "MIDI Program Change Learn"
        ASSERT_TRUE(table.capture(0, program, kLearnProgramChange, 0, false)) << "the next program change completes it";
        browser->idle();
    }

    FakeLearnOwner engine;
    MidiLearnManager table{engine};
    std::string status;
    MasterBrowserOwner owner{[this] { return &table; }, [this](const char* text) { status = text; }};
};
} // namespace

TEST_F(BrowserEntryLearns, AProgramChangeLearnedOnARowLoadsThatEntryAndMarksItsRow)
{
    EXPECT_EQ(unlearnEntry("Round Bass"), std::make_pair(std::string("Unlearn (Not learned)"), false));
    browser->getLearnMenu()->chosen(0, rowPoint("Round Bass"));
    EXPECT_EQ(status, "Touch HW control for Round Bass");
    ASSERT_TRUE(table.capture(0, 5, kLearnProgramChange, 0, false));
    browser->idle();

    MidiParamCtrlTableEntry learn;
    const LearnEntry roundBass{XjString("Round Bass"), XjString("Core Library")};
    ASSERT_GE(table.findLearn(BrowserLearnId::kPatch + 1, -1, -1, -1, kLearnProgramChange, &roundBass, 0, &learn), 0)
        << "the learn targets part 2's patch browser and carries the entry";
    EXPECT_EQ(browser->getLearnMenu()->getMarkedNames(), Names{"Round Bass"});
    EXPECT_EQ(browser->getLearnMenu()->getMarkedTexts(), Names{"PG 5"});
    EXPECT_EQ(unlearnEntry("Round Bass"), std::make_pair(std::string("Unlearn Program Change 5 : Ch 1"), true));
    EXPECT_EQ(unlearnEntry("Soft Pad"), std::make_pair(std::string("Unlearn (Not learned)"), false));

    // Playing the learned message asks the engine to load the entry the learn carries.
    engine.applied.clear();
    EXPECT_TRUE(table.applyControllerInput(0, 5, 0, kLearnProgramChange, false));
    ASSERT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(engine.applied[0].param, BrowserLearnId::kPatch + 1);
}

TEST_F(BrowserEntryLearns, UnlearnRemovesTheFirstLearnKeepsTheOthersAndTheMarksFollowAtOnce)
{
    learnProgramChange("Round Bass", 5);
    learnProgramChange("Round Bass", 6);
    learnProgramChange("Round Bass", 7);
    EXPECT_EQ(unlearnEntry("Round Bass").first,
              "Unlearn Program Change 5 : Ch 1 (Keep Program Change 6 : Ch 1, Program Change 7 : Ch 1)");
    EXPECT_EQ(browser->getLearnMenu()->getMarkedTexts(), Names{"PG 5, PG 6, PG 7"});

    const auto unlearn = [this]
    {
        browser->getLearnMenu()->chosen(BrowserLearnMenu::kUnlearnEntry, rowPoint("Round Bass"));
        browser->idle();
    };
    unlearn();
    EXPECT_EQ(unlearnEntry("Round Bass").first, "Unlearn Program Change 6 : Ch 1 (Keep Program Change 7 : Ch 1)");
    EXPECT_EQ(browser->getLearnMenu()->getMarkedTexts(), Names{"PG 6, PG 7"});
    unlearn();
    unlearn();
    EXPECT_TRUE(browser->getLearnMenu()->getMarkedNames().empty());
    EXPECT_EQ(unlearnEntry("Round Bass").second, false);
}

TEST_F(BrowserEntryLearns, ALearnFromAnotherPartsPatchBrowserIsMarkedButNotASoundsourceLearn)
{
    const LearnEntry pad{XjString("Soft Pad"), XjString("Core Library")};
    const LearnEntry bell{XjString("FM Bell"), XjString("Core Library")};
    table.addLearn(BrowserLearnId::kPatch + 5, kLearnNote, 60, 0, false, false, false, &pad, 0);
    table.addLearn(BrowserLearnId::of(1, 2), kLearnNote, 61, 0, false, false, false, &bell, 0);
    browser->idle();
    EXPECT_EQ(browser->getLearnMenu()->getMarkedNames(), Names{"Soft Pad"});
    // Sorted by ratings the marks give way to the stars.
    browser->setSortMode(kSortRatings);
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->onLearnsChanged();
    EXPECT_EQ(browser->getLearnMenu()->getMarkedNames(), Names{"Soft Pad"}) << "the learns are still known";
}

TEST(BrowserLearnIds, TitlesAndIdsNameTheBrowsers)
{
    struct Case
    {
        const char* title;
        int part, layer;
    };
    for (const Case& c : {Case{"Multi", -1, -1}, Case{"Patch", 0, -1}, Case{"Soundsource C", 0, 2},
                          Case{"Grooves", -1, -1}})
    {
        int part = 9, layer = 9;
        BrowserLearnMenu::kindOfTitle(c.title, part, layer);
        EXPECT_EQ(std::make_pair(part, layer), std::make_pair(c.part, c.layer)) << c.title;
    }
    EXPECT_EQ(BrowserLearnId::of(-1, -1), 888888887);
    EXPECT_EQ(BrowserLearnId::of(3, -1), 888888891);
    EXPECT_EQ(BrowserLearnId::of(3, 2), 888888938 + 3 * 128 + 2);
}
