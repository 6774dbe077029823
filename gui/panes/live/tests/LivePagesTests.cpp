// The live pages alone over a fake input mapper: the switch each row's part button edits, the page on/off
// buttons and tabs following "Live Mode", a part moved from the first row to the last by swaps of
// neighbouring rows with its controls following, the steppers and the panic button going up at once, and
// the Live page drawn at magnification 1.0 and 1.2 in its list, big-button and settings layouts, a part
// button dragged onto another, the behaviour settings of each block, and the shortcut labels that show the
// learns of the part switches; every control of both pages lies in the editor's page area in each layout,
// and the pages paint nothing of the left column. What the pages change in the sound is measured through the
// real editor.

#include "gui/panes/live/LivePages.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/live/InputMapperBehaviorPane.h"
#include "gui/panes/common/InputMapperServices.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/panes/master/tests/LearnTableMaster.h"
#include "gui/panes/tests/PageAreaBounds.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/effects/tests/RecordingChainEnd.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The pages lie where the top pane puts them: at the page area's left edge, from the tab area's top.
constexpr int kLivePagesLeft = MasterPaneTab::kPageAreaLeft, kLivePagesTop = 40;
// The part buttons' left edge in the page.
constexpr int kButtonLeft = kLivePagesLeft + 54;

/** Keeps the order of the parts of each live page as the input mapper does. */
class FakeLiveServices : public InputMapperServices
{
public:
    // Both pages start in identity order, so row and part number are equal until the first swap.
    // Tests that have not moved anything use one index for both.
    FakeLiveServices()
    {
        for (auto& page : order)
            std::iota (page.begin(), page.end(), 0);
    }
    // The stack calls get default zones and a plain success, because the hub builds a stack page
    // over the same services while these tests look at the live order.
    Zones getStackZones() override { return {}; }
    Zones getAlignedStackZones() override { return {}; }
    void setStackZones (const Zones&) override {}
    bool writeStackRamps (const char*) override { return true; }
    bool readStackRamps (const char*) override { return true; }
    // Page 0 is Live and 1 is Dual, position is a row from 0 to 7, and the answer is the part
    // shown there. The indexes go straight into the arrays, so callers must keep to those ranges.
    int livePartAt (int page, int position) override { return order[size_t (page)][size_t (position)]; }
    // Exchanges the parts of two rows on one page and logs the pair. The log does not record the
    // page, so its size counts the swaps of both pages together.
    void swapLiveRows (int page, int a, int b) override
    {
        std::swap (order[size_t (page)][size_t (a)], order[size_t (page)][size_t (b)]);
        swaps.emplace_back (a, b);
    }
    // Indexed by page, then row; the value is the part. After part 0 has moved from the first row
    // to the last, a page reads 1, 2, 3, 4, 5, 6, 7, 0.
    std::array<std::array<int, 8>, 2> order{};
    std::vector<std::pair<int, int>> swaps;
};

} // namespace

// Fixture that puts the live pages in a real window, with the fake services below them and a
// recorder above. Tests send values down through the hub, act on controls through window events or
// direct calls, and read what came up from top.changes.
class LivePage : public PaneDataFolderTest
{
protected:
    // The hub must exist before the frame can take its pages, and the window is opened before the
    // pane is added. A failed window assertion ends the setup and keeps the test body from
    // running.
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        // The null master means there are no MIDI learns here; the shortcut test at the end builds
        // its own hub with a master.
        hub = std::make_unique<InputMapperPane> (kLivePagesLeft, kLivePagesTop, &top, &services, nullptr);
        frame = std::make_unique<GOFrame> (CRect (0, 0, 1160, 670), &top);
        ASSERT_NE (frame->openWindow (0), nullptr);
        frame->addPane (hub->getLivePages());
    }
    // Takes things down in reverse: the window closes, the frame goes, and then the hub, which
    // owns the pages the frame was showing.
    void TearDown() override
    {
        frame->closeWindow();
        frame.reset();
        hub.reset();
        // The magnification is static and outlives the fixture, so a test that stopped at 1.2
        // would otherwise pass that scale on to the next one.
        CFrame::setMagnification (1.0);
        PaneDataFolderTest::TearDown();
    }
    // Dereferences the frame's window, so it may be called only while that window is open, between
    // setup and teardown.
    CFrame& window() { return *frame->getFrameWindow(); }
    // Presses and releases at the control's centre through the window, so the event has to find
    // the control by position. The control must therefore be on the tab that is showing.
    void click (CControl* control)
    {
        const CPoint at = control->getViewSize().getCenter();
        window().injectMouseDown (at, kLButton);
        window().injectMouseUp (at, kLButton);
    }
    LiveSingleOrLiveDualPane* live() { return hub->getLivePages()->getLivePage(); }
    LiveSingleOrLiveDualPane* dual() { return hub->getLivePages()->getDualPage(); }

    // The services and the recorder are declared before the hub and the frame, which hold pointers
    // to them, so they are destroyed after them.
    FakeLiveServices services;
    RecordingChainEnd top;
    std::unique_ptr<InputMapperPane> hub;
    std::unique_ptr<GOFrame> frame;
};

TEST_F (LivePage, EachRowsButtonEditsItsSwitchAndTheOtherControlsTheirPartsParameters)
{
    for (int row = 0; row < 8; ++row)
    {
        EXPECT_EQ (live()->getPartButton (row)->getTag(), 27 + row);
        // The Dual page splits its switches over two blocks, so the ids jump in the middle: row 3
        // gives 52 + 3 = 55 and row 4 gives 77 + 4 = 81.
        EXPECT_EQ (dual()->getPartButton (row)->getTag(), row < 4 ? 52 + row : 77 + row);
        // Levels, latches and triggers are looked up by part and keep their part's id wherever
        // they are shown, unlike the selection buttons, whose id belongs to the row.
        EXPECT_EQ (live()->getLevelSlider (row)->getTag(), 132 + row);
        EXPECT_EQ (live()->getLatchButton (row)->getTag(), 141 + row);
        EXPECT_EQ (live()->getTriggerMenu (row)->getTag(), 150 + row);
    }
    EXPECT_EQ (live()->getOnOffButton()->getTag(), 1);
    EXPECT_EQ (dual()->getOnOffButton()->getTag(), 2);
    EXPECT_EQ (live()->getNextButton (0)->getTag(), 21);
    EXPECT_EQ (live()->getPreviousButton (0)->getTag(), 22);
    // Half 1 is the right-hand block. Its NEXT id lies 10 above the block's first id, 61 + 10 =
    // 71, just as the Live block's is 11 + 10 = 21.
    EXPECT_EQ (dual()->getNextButton (1)->getTag(), 71);

    // A click on part 3's button switches it off; the change goes up as the editor's edit.
    hub->getLivePages()->setParameterValue (29, 1.0f);
    // The switch was set to 1 just before, so the toggle has to report 0. Id 29 is 27 + 2, the
    // third row.
    click (live()->getPartButton (2));
    ASSERT_FALSE (top.changes.empty());
    EXPECT_EQ (top.changes.back(), std::make_pair (29, 0.0f));
    hub->setPartName (2, "Bright Keys");
    EXPECT_STREQ (live()->getPartButton (2)->getTextPointer(), "Bright Keys");
    hub->setPartName (2, "");
    // The name was set once on the hub; reading it from the Dual page shows that the hub passes
    // names to both pages, and that an empty one falls back to the default.
    EXPECT_STREQ (dual()->getPartButton (2)->getTextPointer(), "Unnamed");
}

TEST_F (LivePage, OnOffButtonsAndTabsFollowTheLiveMode)
{
    struct Case
    {
        int mode;
        bool liveOn, dualOn;
        // The tab expected after this mode. The order of the cases matters: 4 comes after 2 and
        // must leave tab 1 showing, and 3 comes after 1 and must leave tab 0.
        int tab;
    } cases[] = {{0, false, false, 0}, {2, false, true, 1}, {4, false, false, 1}, {1, true, false, 0}, {3, false, false, 0}};
    for (const Case& c : cases)
    {
        hub->setParameterValue (5, intToParam (c.mode));
        EXPECT_EQ (live()->getOnOffButton()->getValue() > 0.5f, c.liveOn) << c.mode;
        EXPECT_EQ (dual()->getOnOffButton()->getValue() > 0.5f, c.dualOn) << c.mode;
        // The stack page belongs to the same hub and hears the same mode, so its button has to
        // light for mode 3 alone.
        EXPECT_EQ (hub->getStackPage()->getOnOffButton()->getValue() > 0.5f, c.mode == 3) << c.mode;
        EXPECT_EQ (hub->getLivePages()->getCurrentIndex(), c.tab) << c.mode << ": 3 and 4 select no tab";
    }
    // The on/off button always ends on and asks for its mode.
    top.changes.clear();
    // The last case was mode 3, so this button is off before the click. It can be reached because
    // mode 1 had brought the Live tab back and mode 3 left it there.
    click (live()->getOnOffButton());
    EXPECT_EQ (live()->getOnOffButton()->getValue(), 1.0f);
    ASSERT_FALSE (top.changes.empty());
    // The request goes up under the button's own id 1, not under the live mode's id 5.
    EXPECT_EQ (top.changes.back(), std::make_pair (1, 1.0f));
}

TEST_F (LivePage, APartMovedFromTheFirstRowToTheLastTakesSevenSwapsAndItsControlsFollow)
{
    hub->setPartName (0, "Lead");
    // Taken before the move, because part 7's slider itself shifts up one row when part 0 takes
    // the last place.
    const CCoord lastRowY = live()->getLevelSlider (7)->getViewSize().top;
    live()->moveLivePart (0, 7);
    // One swap for each row passed, so the count is the distance: 7 - 0 = 7. Exchanging rows 0 and
    // 7 directly would put part 7 first instead of keeping the others in sequence.
    EXPECT_EQ (services.swaps.size(), 7u);
    EXPECT_EQ (services.order[0][7], 0);
    EXPECT_EQ (services.order[0][0], 1);
    // Buttons are looked up by row, so the name has to turn up on button 7, while the level slider
    // below is still looked up by its part, 0.
    EXPECT_STREQ (live()->getPartButton (7)->getTextPointer(), "Lead");
    EXPECT_EQ (live()->getLevelSlider (0)->getViewSize().top, lastRowY);
    EXPECT_EQ (live()->getMuteSolo().getMuteButton (0)->getViewSize().left, 766);
    // The mute button sits 2 pixels below the top of the level slider in the same row, and it has
    // to move with its part.
    EXPECT_EQ (live()->getMuteSolo().getMuteButton (0)->getViewSize().top, lastRowY + 2);
    EXPECT_EQ (top.changes.back().first, -6) << "the editor is asked to redraw";
    // A move onto its own row swaps nothing, but still redraws.
    top.changes.clear();
    live()->moveLivePart (3, 3);
    EXPECT_EQ (services.swaps.size(), 7u);
    // Exactly one change is expected, the redraw request with id -6, so a move that goes nowhere
    // sends no parameter edit.
    ASSERT_EQ (top.changes.size(), 1u);
    EXPECT_EQ (top.changes[0].first, -6);
}

TEST_F (LivePage, SteppersAndPanicGoUpAtOnce)
{
    click (live()->getNextButton (0));
    click (live()->getPreviousButton (0));
    click (hub->getLivePages()->getPanicButton());
    std::vector<int> tags;
    // Keeps just the presses; a change that takes a button back to 0 does not count as a step.
    for (const auto& [tag, value] : top.changes)
        if (value > 0.5f) tags.push_back (tag);
    // The ids must come in click order, NEXT, PREVIOUS, panic, with nothing else pressed in
    // between.
    EXPECT_EQ (tags, (std::vector<int>{21, 22, 119}));
}

TEST_F (LivePage, DrawsItsRowsAtBothMagnifications)
{
    hub->setParameterValue (5, intToParam (1));
    hub->setPartName (0, "Lead");
    // Selects the first row and leaves the second alone, which gives the pixel comparison below
    // one lit and one unlit button.
    hub->getLivePages()->setParameterValue (27, 1.0f);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification (scale);
        // The window has to grow with the magnification to hold the whole page: at 1.2 it is 1392
        // by 804.
        window().setSize (std::lround (1160 * scale), std::lround (670 * scale));
        auto image = window().renderToImage();
        ASSERT_NE (image, nullptr);
        ASSERT_TRUE (image->savePng (std::string (NIMBRA_BUILD_DIR) + "/live-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png"));
        // A selected part's button is lit; an unselected one is not.
        const CRect on = live()->getPartButton (0)->getViewSize(), off = live()->getPartButton (1)->getViewSize();
        // View rectangles are in unscaled page units while the image is in window pixels, so the
        // points are converted first. Both lie at the same offset inside their button.
        const CPoint a = window().contentToWindow (CPoint (on.left + 10, on.top + 10));
        const CPoint b = window().contentToWindow (CPoint (off.left + 10, off.top + 10));
        EXPECT_NE (image->getPixel (int (a.x), int (a.y)), image->getPixel (int (b.x), int (b.y))) << scale;
    }
}

TEST_F (LivePage, TheLayoutBarAndSettingsToggleArrangeBothPagesAndDrawAtBothMagnifications)
{
    LiveSingleVsDualTabbedPane* pages = hub->getLivePages();
    hub->setParameterValue (5, intToParam (1));
    // Id 32 is the switch of row 5, whose button is the one measured and tested for light below.
    hub->getLivePages()->setParameterValue (27 + 5, 1.0f);
    struct Case
    {
        // The bar's position and the settings toggle are set separately, and the toggle wins: with
        // it on, the layout is 2 for either bar position. The third case moves the bar while the
        // settings are showing, and the fourth shows that the new position is used once they
        // close.
        int bar;
        bool settings;
        int layout;
        const char* name;
    } cases[] = {{1, false, 1, "big"}, {1, true, 2, "settings"}, {0, true, 2, "settings"}, {0, false, 0, "list"}};
    for (const Case& c : cases)
    {
        pages->getLayoutBar()->setValue (intToParam (c.bar));
        // Stands in for the click: the value is set on the control first, then the pane is told
        // about it and applies the layout to both pages.
        pages->valueChanged (nullptr, pages->getLayoutBar());
        pages->getSettingsToggle()->setValue (c.settings ? 1.0f : 0.0f);
        pages->valueChanged (nullptr, pages->getSettingsToggle());
        SCOPED_TRACE (c.name);
        ASSERT_EQ (live()->getLayout(), c.layout);
        ASSERT_EQ (dual()->getLayout(), c.layout);
        EXPECT_EQ (live()->getPartButton (5)->isVisible(), c.layout != 2);
        EXPECT_EQ (live()->getLevelSlider (5)->isVisible(), c.layout == 0) << "details stand beside the list only";
        EXPECT_EQ (live()->getBehaviourPane (0)->isVisible(), c.layout == 2);
        EXPECT_EQ (dual()->getBehaviourPane (1) != nullptr, true);
        EXPECT_EQ (live()->getBehaviourPane (1), nullptr) << "the Live page has one block";
        // Read after the layout has been applied, because the same button has a different
        // rectangle in the list and among the big buttons.
        const CRect button = live()->getPartButton (5)->getViewSize();
        // Big buttons: row 5 in the second column, second row, 417 and 92 pixels apart; the list: 52 pixels a row.
        if (c.layout == 1)
        {
            // Row 5 is the second button of the second column, so it is one column step of 417 to
            // the right and one row step of 92 down. At 361 by 85 a button leaves gaps of 56 and 7
            // pixels to its neighbours.
            EXPECT_EQ (button, CRect (kButtonLeft + 417, kLivePagesTop + 130 + 92, kButtonLeft + 417 + 361,
                                      kLivePagesTop + 130 + 92 + 85));
        }
        if (c.layout == 0)
        {
            // Five rows of 52 put the top at 130 + 260 = 390 below the page's top. The button is
            // 48 high, which leaves 4 pixels between rows.
            EXPECT_EQ (button, CRect (kButtonLeft, kLivePagesTop + 130 + 52 * 5, kButtonLeft + 288,
                                      kLivePagesTop + 130 + 52 * 5 + 48));
        }
        for (double scale : {1.0, 1.2})
        {
            CFrame::setMagnification (scale);
            window().setSize (std::lround (1160 * scale), std::lround (670 * scale));
            auto image = window().renderToImage();
            ASSERT_NE (image, nullptr);
            ASSERT_TRUE (image->savePng (std::string (NIMBRA_BUILD_DIR) + "/live-page-" + c.name + "-" +
                                         (scale == 1.0 ? "1.0" : "1.2") + ".png"));
            // The settings layout hides the part buttons, so there is no lit face to compare; the
            // image is still written.
            if (c.layout == 2)
                continue;
            // The selected part's button is lit over its whole face, in either layout.
            const CPoint lit = window().contentToWindow (CPoint (button.right - 6, button.bottom - 6));
            // Row 4 was never selected, so its centre gives the unlit colour to compare with.
            const CPoint dark = window().contentToWindow (live()->getPartButton (4)->getViewSize().getCenter());
            EXPECT_NE (image->getPixel (int (lit.x), int (lit.y)), image->getPixel (int (dark.x), int (dark.y))) << scale;
        }
        // Scale and window size go back together, so that the next case applies its layout under
        // the starting conditions.
        CFrame::setMagnification (1.0);
        window().setSize (1160, 670);
    }
}

TEST_F (LivePage, BothPagesLieInThePageAreaInEveryLayoutAtBothMagnifications)
{
    LiveSingleVsDualTabbedPane* pages = hub->getLivePages();
    hub->setParameterValue (5, intToParam (2));
    for (int tab : {0, 1})
        for (int layout : {0, 1, 2})
        {
            SCOPED_TRACE (std::string (tab == 0 ? "Live" : "Dual") + " page, layout " + std::to_string (layout));
            // Brings up the page being measured, since the bounds check is given the whole tabbed
            // pane.
            pages->selectTab (tab, false);
            // Sets the layout on the pages directly, without the bar and the toggle, so those two
            // controls keep their state throughout.
            live()->setLayout (layout);
            dual()->setLayout (layout);
            LiveSingleOrLiveDualPane* page = tab == 0 ? live() : dual();
            // Confirms that the layout took effect before the bounds are measured; otherwise the
            // same arrangement could pass three times.
            ASSERT_EQ (page->getPartButton (7)->isVisible(), layout != 2);
            ASSERT_EQ (page->getBehaviourPane (0)->isVisible(), layout == 2);
            expectInsidePageAreaAtBothMagnifications (window(), *pages);
        }
}

TEST_F (LivePage, TheBehaviourSettingsEditTheirBlocksParameters)
{
    struct Case
    {
        LiveSingleOrLiveDualPane* page;
        // half picks the pane on its page, and block is the first id of its parameters; a
        // control's id is block plus offset. The blocks lie 25 apart: 11, 36, 61.
        int half, block;
    } cases[] = {{live(), 0, 11}, {dual(), 0, 36}, {dual(), 1, 61}};
    for (const Case& c : cases)
    {
        // Switches and menus are both looked up by their offset in the block, so one set of
        // numbers serves all three panes.
        InputMapperLiveZoomPane* pane = c.page->getBehaviourPane (c.half);
        ASSERT_NE (pane, nullptr);
        for (int offset : {2, 3, 4, 5})
        {
            ASSERT_NE (pane->getSwitch (offset), nullptr) << offset;
            EXPECT_EQ (pane->getSwitch (offset)->getTag(), c.block + offset);
        }
        EXPECT_EQ (pane->getMenu (6)->getEntryCount(), 2) << "the mouse has Latch and Touch only";
        EXPECT_EQ (pane->getMenu (7)->getEntryCount(), 4);
        EXPECT_EQ (pane->getMenu (9)->getEntryCount(), 4);
        EXPECT_EQ (pane->getMenu (8), nullptr) << "program change mode has no control";
        EXPECT_EQ (pane->getMenu (14)->getEntryCount(), 17);
        EXPECT_EQ (pane->getMenu (12)->getEntryCount(), 2);
        EXPECT_EQ (pane->getMenu (13)->getEntryCount(), 3);
        // A setting goes up as its parameter, and an engine value comes back to it.
        top.changes.clear();
        pane->getSwitch (4)->setValue (1.0f);
        pane->valueChanged (nullptr, pane->getSwitch (4));
        ASSERT_FALSE (top.changes.empty());
        // Switch 4 reports 15 on the Live page, 40 in the left Dual block and 65 in the right one,
        // so a pane wired to the wrong block would fail here.
        EXPECT_EQ (top.changes.back(), std::make_pair (c.block + 4, 1.0f));
        hub->setParameterValue (c.block + 2, 1.0f);
        // The opposite direction: the value enters at the hub and has to reach the pane of the
        // block its id belongs to.
        EXPECT_EQ (pane->getSwitch (2)->getValue(), 1.0f);
    }
}

TEST_F (LivePage, APartButtonDraggedOntoAnotherMovesItsPartThere)
{
    hub->setPartName (0, "Lead");
    hub->setPartName (3, "Pad");
    // Presses at the start, moves in four equal steps and releases at the target, so the control
    // sees a held pointer travelling instead of one jump.
    auto drag = [this] (CPoint from, CPoint to)
    {
        window().injectMouseDown (from, kLButton);
        for (int i = 1; i <= 4; ++i)
            window().injectMouseMoved (CPoint (from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4), kLButton);
        window().injectMouseUp (to, kLButton);
    };
    // Copied before the drag, because it is needed afterwards both as the place to snap back to
    // and as the start of the next drag.
    const CRect firstRow = live()->getPartButton (0)->getViewSize();
    const CCoord fourthRowLevelY = live()->getLevelSlider (3)->getViewSize().top;
    drag (firstRow.getCenter(), live()->getPartButton (3)->getViewSize().getCenter());
    // From row 0 to row 3 takes three neighbouring swaps, which leave the order 1, 2, 3, 0, 4, 5,
    // 6, 7.
    EXPECT_EQ (services.swaps.size(), 3u);
    EXPECT_EQ (services.order[0][3], 0) << "part 1 now shows in row 4";
    EXPECT_STREQ (live()->getPartButton (3)->getTextPointer(), "Lead");
    // Part 3 was in the target row and has been pushed up by one, to row 2, taking its name along.
    EXPECT_STREQ (live()->getPartButton (2)->getTextPointer(), "Pad");
    EXPECT_EQ (live()->getPartButton (0)->getViewSize(), firstRow) << "the dragged button is back in its row";
    EXPECT_EQ (live()->getLevelSlider (0)->getViewSize().top, fourthRowLevelY) << "part 1's level follows it";
    EXPECT_EQ (top.changes.back().first, -6);

    // Dropped on empty ground: nothing moves, the button snaps back.
    drag (firstRow.getCenter(), CPoint (1000, 600));
    EXPECT_EQ (services.swaps.size(), 3u);
    EXPECT_EQ (live()->getPartButton (0)->getViewSize(), firstRow);
    // The redraw is requested even though no part moved, since the button has to be drawn at its
    // old place again.
    EXPECT_EQ (top.changes.back().first, -6);

    // In the big-button layout too: row 4 (first of the second column) onto row 0.
    live()->setLayout (LiveSingleOrLiveDualPane::kBigButtonLayout);
    drag (live()->getPartButton (4)->getViewSize().getCenter(), live()->getPartButton (0)->getViewSize().getCenter());
    // Four more swaps, for rows 4 to 0, on top of the three before. Part 4 was still in row 4, so
    // it is the one that arrives at the top.
    EXPECT_EQ (services.swaps.size(), 7u);
    EXPECT_EQ (services.order[0][0], 4);
}

TEST (LiveShortcuts, LearnsOfThePartSwitchesShowAsNotesControllersOrProgramNumbers)
{
    // Declared first because the hub built further down keeps using this master's learn table and
    // has to be destroyed before it.
    LearnTableMaster master;
    MidiLearnManager& table = master.table;
    struct Learn
    {
        // The ids 29 to 33 are Live rows 2 to 6. The program numbers 63 and 64 lie on either side
        // of the end of the 11 to 88 display, which has room for 64 values.
        int tag, kind, number;
    } learns[] = {{29, kLearnNote, 60}, {30, kLearnController, 74}, {31, kLearnProgramChange, 63}, {32, kLearnProgramChange, 64},
                  {33, kLearnProgramChange, 5}};
    for (const Learn& l : learns)
    {
        ASSERT_GE (table.addLearn (l.tag, l.kind, l.number, 0, false, false, false, nullptr, 0), 0) << l.tag;
    }
    // The 11 to 88 display writes the number in base 8 with 1 added to each digit: 63 is 7 and 7,
    // shown as 88, and 5 is 0 and 5, shown as 16. 64 does not fit and is shown raw behind a
    // question mark. A learn of another kind, or none at all, gives empty text.
    struct Case
    {
        int kind, tag, noteDisplay, programDisplay;
        const char* shown;
    } cases[] = {
        {kLearnNote, 29, 1, 0, "C4"},          {kLearnNote, 29, 0, 0, "C3"},          {kLearnController, 30, 0, 0, "74"},
        {kLearnProgramChange, 31, 0, 0, "88"}, {kLearnProgramChange, 32, 0, 0, "?64"}, {kLearnProgramChange, 33, 1, 1, "5"},
        {kLearnProgramChange, 33, 0, 2, "6"},  {kLearnProgramChange, 33, 0, 0, "16"}, {kLearnController, 29, 0, 0, ""},
        {kLearnNote, 34, 0, 0, ""},            {-1, 29, 0, 0, "3"},
    };
    // The part is the id less 27, counted from 0, so for kind -1 the id 29 is part 2 and shows as
    // 3.
    for (const Case& c : cases)
        EXPECT_EQ (LiveSingleOrLiveDualPane::shortcutText (&table, c.kind, c.tag, c.tag - 27, c.noteDisplay, c.programDisplay), c.shown)
            << c.kind << " " << c.tag;

    // On a page: the shortcut display menu and the note display mode of the block choose what shows.
    RecordingChainEnd top;
    FakeLiveServices services;
    // No window is opened here; the labels' text is read straight from the page. The learns above
    // already exist when the hub is built, so they do not count as changes at its first idle.
    InputMapperPane hub (0, 0, &top, &services, &master);
    LiveSingleOrLiveDualPane* page = hub.getLivePages()->getLivePage();
    // Row 2 has switch id 29, which was given note 60 above.
    GOTextDisplay* label = page->getShortcutLabel (2);
    // Offset 15 of the Live block is the shortcut display menu. Entry 3 asks for part numbers, and
    // entry 0, set next, asks for notes.
    hub.setParameterValue (11 + 15, intToParam (3));
    EXPECT_STREQ (label->getTextPointer(), "3");
    hub.setParameterValue (11 + 15, intToParam (0));
    // Offset 12 is the note display mode, which names note 60 C4 at 1 and C3 at 0. The label has
    // to change at once, without an idle.
    hub.setParameterValue (11 + 12, intToParam (1));
    EXPECT_EQ (page->shortcutLearnKind(), kLearnNote);
    EXPECT_STREQ (label->getTextPointer(), "C4");
    hub.setParameterValue (11 + 12, intToParam (0));
    EXPECT_STREQ (label->getTextPointer(), "C3");

    // A learn made later shows on the next idle.
    EXPECT_EQ (hub.idle(), 0);
    // Row 7 has id 34, which has no learn yet, so its label is blank while the others already show
    // theirs.
    EXPECT_STREQ (page->getShortcutLabel (7)->getTextPointer(), "");
    ASSERT_GE (table.addLearn (34, kLearnNote, 62, 0, false, false, false, nullptr, 0), 0);
    // A learn may change on any thread, so the change is just noted at first and the labels are
    // brought up to date here. Idle answers 1 when it had such a change to show and 0 when it had
    // none.
    EXPECT_EQ (hub.idle(), 1);
    EXPECT_STREQ (page->getShortcutLabel (7)->getTextPointer(), "D3");
}
