// Tabbed panes: page selection and its notifications, linked tabs, text
// headers and their colours, the radio-bar chooser and the toggled pane.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace widgettest
{
namespace
{
// Turns the listener calls into one string, "r" for a request and "s" for a selection, each
// followed by the tab index. One comparison then checks which calls came, in what order and how
// often. A plain change to tab 1 reads "r1s1", the request ahead of the selection.
class TabRecorder : public TabbedPaneCallbackHandler
{
public:
    void tabSelected(int index, TabbedPane*) override { events += "s" + std::to_string(index); }
    void tabRequested(int index, TabbedPane*) override { events += "r" + std::to_string(index); }
    std::string events;
};

/** A tabbed pane with count pages, each holding one control tagged 100 + its index. */
struct Pages
{
    // The pane is handed raw pointers while the pages and controls stay owned by the vectors here.
    // A Pages object is declared after its pane and so is destroyed first, which is why the tests
    // call removePane on pages before the scope ends.
    Pages(TabbedPane& pane, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto page = std::make_unique<GOPane>(&pane, -1);
            // Control i spans x from 10i to 10i + 8, so the pages have distinct bounds as well as
            // distinct tags. Page 2, for example, has tag 102 and covers 20 to 28.
            auto control = std::make_unique<CControl>(CRect(10 * i, 0, 10 * i + 8, 8), page.get(), 100 + i);
            page->addControlAndRegister(control.get());
            pane.addTab(page.get(), nullptr);
            pages.push_back(std::move(page));
            controls.push_back(std::move(control));
        }
    }
    std::vector<std::unique_ptr<GOPane>> pages;
    std::vector<std::unique_ptr<CControl>> controls;
};

// Asks the view tree rather than getCurrentIndex, so a test notices when the index changes but the
// page put into the pane does not.
bool shows(const TabbedPane& pane, const GOPane* page)
{
    return pane.isChild(page);
}

const CColor kTab(40, 40, 40, 255);
const CColor kSelected(200, 120, 0, 255);
} // namespace

// Going from page 0 to 1 gives "r1s1" in each case. The second selectTab(1) adds "r1" alone,
// unless the constructor flag or the force argument is true; then the selection is reported again
// as well.
TEST(TabbedPane, OnePageIsShownAndChoosingItAgainOnlyRequests)
{
    struct Case
    {
        bool notifyReselect;
        bool force;
        const char* expected;
    };
    const Case cases[] = {{false, false, "r1s1r1"}, {true, false, "r1s1r1s1"}, {false, true, "r1s1r1s1"}};
    for (const Case& c : cases)
    {
        WidgetListener parent;
        TabbedPane pane(&parent, -1, c.notifyReselect);
        Pages pages(pane, 3);
        TabRecorder recorder;
        // Set after the pages are added, so the expected strings hold only what the two selectTab
        // calls below cause.
        pane.setTabListener(&recorder);
        EXPECT_EQ(pane.getCurrentIndex(), 0);
        EXPECT_TRUE(shows(pane, pages.pages[0].get()));
        pane.selectTab(1, false);
        pane.selectTab(1, c.force);
        EXPECT_EQ(recorder.events, c.expected);
        EXPECT_TRUE(shows(pane, pages.pages[1].get()));
        EXPECT_FALSE(shows(pane, pages.pages[0].get()));
        // The values are the nearest ones outside 0 to 2, and force is true, so forcing does not
        // get around the range check.
        for (int outside : {-1, 3})
            pane.selectTab(outside, true);
        EXPECT_EQ(pane.getCurrentIndex(), 1) << "indices out of range are ignored";
        for (auto& page : pages.pages)
            pane.removePane(page.get(), true);
    }
}

// Values travel by control tag, not through the page on show. The tag index is therefore rebuilt
// after the pages are added and again after one is replaced, each time before a value is sent.
TEST(TabbedPane, HiddenPagesReceiveParameterValuesAndReplacedPagesLeave)
{
    WidgetListener parent;
    TabbedPane pane(&parent, -1, false);
    Pages pages(pane, 3);
    pane.rebuildTagIndex(true);
    pane.setParameterValue(102, 0.75f);
    EXPECT_FLOAT_EQ(pages.controls[2]->getValue(), 0.75f) << "page 2 is hidden but registered";

    // Index 3 is one past the last page, so nothing is replaced and null comes back. A valid index
    // returns the page that was taken out, which the caller still owns.
    EXPECT_EQ(pane.replaceTab(3, pages.pages[0].get()), nullptr);
    GOPane replacement(&pane, -1);
    EXPECT_EQ(pane.replaceTab(0, &replacement), pages.pages[0].get());
    EXPECT_FALSE(shows(pane, pages.pages[0].get()));
    EXPECT_FALSE(shows(pane, &replacement)) << "the caller selects the new page";
    EXPECT_EQ(pane.getPage(0), &replacement);
    pane.rebuildTagIndex(true);
    // Starts the old control at 0, so that the 1.0 sent to its tag 100 would be noticed if it
    // still arrived.
    pages.controls[0]->setValue(0);
    pane.setParameterValue(100, 1.0f);
    EXPECT_FLOAT_EQ(pages.controls[0]->getValue(), 0.0f) << "the old page no longer gets values";

    // Page 1 covers x 10 to 18 and page 2 covers 20 to 28, which gives 10 to 28. The replacement
    // has no controls and adds nothing, and the old page 0, which began at x 0, no longer counts.
    CRect bounds;
    pane.getBounds(bounds);
    EXPECT_EQ(bounds, CRect(10, 0, 28, 8)) << "the union of the pages' bounds";
    for (int i = 1; i < 3; ++i)
        pane.removePane(pages.pages[size_t(i)].get(), true);
}

// A pane's position in a link set is its tab index less its first linked tab. A pane follows only
// while its own current tab lies in its linked range, but a choice made outside that range can
// still move the other pane.
TEST(TabbedPane, LinkedPanesFollowWithinTheirRange)
{
    TabbedPaneSyncManager manager;
    WidgetListener parent;
    TabbedPane first(&parent, -1, false);
    TabbedPane second(&parent, -1, false);
    TabbedPane unlinked(&parent, -1, false);
    Pages a(first, 4), b(second, 5), c(unlinked, 5);
    // The third argument is the last linked tab and the fourth the first one. The second pane is
    // linked from tab 1 to 3, the first from tab 0 with -1 in place of a last tab.
    manager.addPane(&first, 444, -1, 0);
    manager.addPane(&second, 444, 3, 1);
    manager.addPane(&second, 444, 3, 1);
    manager.addPane(&unlinked, -1, -1, 0);
    EXPECT_EQ(manager.getEntries().size(), 2u) << "equal entries and negative link ids are not added";

    first.selectTab(2, false);
    EXPECT_EQ(second.getCurrentIndex(), 0) << "linking is off";

    manager.setLinkingEnabled(true);
    first.selectTab(1, false);
    EXPECT_EQ(second.getCurrentIndex(), 0) << "the second's tab 0 lies below its linked range";
    second.selectTab(1, false);
    EXPECT_EQ(first.getCurrentIndex(), 0) << "position 0 of the set";
    // Position 2 - 0 = 2 in the set becomes tab 2 + 1 = 3 in the second pane, which follows
    // because it now stands on tab 1, inside its range.
    first.selectTab(2, false);
    EXPECT_EQ(second.getCurrentIndex(), 3);
    // Tab 4 is past the second's last linked tab, yet it still drives the first pane to 4 - 1 = 3.
    second.selectTab(4, false);
    EXPECT_EQ(first.getCurrentIndex(), 3);
    first.selectTab(0, false);
    EXPECT_EQ(second.getCurrentIndex(), 4) << "the second's tab 4 lies beyond its last linked tab";

    // Re-synchronising copies the other pane's raw index.
    second.selectTab(2, false);
    // An ordinary selection is translated, 2 - 1 = 1. The resynchronising below must give 2
    // instead, which tells the two routes apart.
    EXPECT_EQ(first.getCurrentIndex(), 1);
    // With linking off the panes can drift apart, the first on 0 and the second on 2, so the
    // broadcast has a difference to settle.
    manager.setLinkingEnabled(false);
    first.selectTab(0, false);
    manager.setLinkingEnabled(true);
    first.broadcast(GOPane::kBroadcastResyncLinkedTabs);
    EXPECT_EQ(first.getCurrentIndex(), 2);

    manager.removePane(&second);
    EXPECT_EQ(manager.getEntries().size(), 1u);
    {
        TabbedPane shortLived(&parent, -1, false);
        // Raises the count to two for the length of this block. The manager was given a plain
        // pointer, so the entry has to go when the pane does.
        manager.addPane(&shortLived, 444, -1, 0);
    }
    EXPECT_EQ(manager.getEntries().size(), 1u) << "a destroyed pane leaves its link sets";
    // Every pane is asked to remove every page, so removePane also meets pages that the pane does
    // not hold.
    for (auto* set : {&a, &b, &c})
        for (auto& page : set->pages)
            for (TabbedPane* pane : {&first, &second, &unlinked})
                pane->removePane(page.get(), true);
}

TEST(TabbedPaneWithTabs, HeadersFlowAlongARowAndWrapAfterTheEdge)
{
    WidgetListener parent;
    // Eight slots of 40 by 20 start at (1000, 10). Header 2 ends at x 1120, and header 3 does not
    // start there but returns to x 1000, one header height lower.
    TabbedPaneWithTabs row(8, 1000, 10, 40, 20, 0, 0, &parent, -1, 0, 0, false, kTab, kSelected,
                           CFontDesc("ArialMT", 12), false, false, -1, false);
    Pages pages(row, 5);
    const CRect expected[] = {CRect(1000, 10, 1040, 30), CRect(1040, 10, 1080, 30), CRect(1080, 10, 1120, 30),
                              CRect(1000, 30, 1040, 50), CRect(1040, 30, 1080, 50)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row.getHeader(i)->getViewSize(), expected[i]) << "header " << i;

    // A width of -1 lets each header take its own width: 30 for "Amp" and 100 for a page without a
    // title. There are three slots for four pages, so the last page is counted but gets no header.
    TabbedPaneWithTabs sized(3, 0, 0, -1, 20, 0, 0, &parent, -1, 0, 0, false, kTab, kSelected,
                             CFontDesc("ArialMT", 12), false, true, -1, false);
    GOPane p1(&sized, -1), p2(&sized, -1), p3(&sized, -1), p4(&sized, -1);
    sized.addTab(&p1, "Amp");
    sized.addTab(&p2, nullptr);
    sized.addTab(&p3, nullptr);
    sized.addTab(&p4, "Four");
    EXPECT_EQ(sized.getHeader(0)->getWidth(), 30);
    EXPECT_EQ(sized.getHeader(1)->getWidth(), 100);
    EXPECT_STREQ(sized.getHeader(2)->getTextPointer(), "Tab 3");
    // Two headers of height 20 lie above the third, so its top is at 40.
    EXPECT_EQ(sized.getHeader(2)->getViewSize().top, 40) << "vertical headers go downwards";
    EXPECT_EQ(sized.getPageCount(), 4);
    EXPECT_EQ(sized.getHeader(3), nullptr) << "no header beyond the slots";
    for (GOPane* page : {&p1, &p2, &p3, &p4})
        sized.removePane(page, true);
    for (auto& page : pages.pages)
        row.removePane(page.get(), true);
}

TEST(TabbedPaneWithTabs, ClickedHeadersSelectAndColourThemselves)
{
    for (double scale : {1.0, 1.2})
    {
        WidgetListener parent;
        TabbedPaneWithTabs tabs(4, 0, 0, 50, 20, 0, 0, &parent, -1, 0, 0, false, kTab, kSelected,
                                CFontDesc("ArialMT", 12), false, false, -1, false);
        Pages pages(tabs, 3);
        // Headers are 50 wide, so x 125 falls in the third one, which spans 100 to 150.
        CPoint onThird(125, 2);
        tabs.onMouseDown(onThird, kLButton);
        EXPECT_EQ(tabs.getCurrentIndex(), 2);
        // Stops the test here when nothing was reported, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(parent.controls.empty());
        EXPECT_EQ(parent.controls.back(), tabs.getHeader(2)) << "the click goes on to the parent";
        auto image = renderInPlace(tabs, scale);
        // The sample points are given in unscaled coordinates together with the scale. x 125 lies
        // in the chosen header and x 25 in the first, which must keep the plain colour.
        EXPECT_TRUE(near(pixelAt(*image, 125, 15, scale), kSelected)) << scale;
        EXPECT_TRUE(near(pixelAt(*image, 25, 15, scale), kTab)) << scale;
        savePicture(*image, "tab-headers-" + std::to_string(int(scale * 10)));
        for (auto& page : pages.pages)
            tabs.removePane(page.get(), true);
    }
}

TEST(TabbedPaneWithTabs, PianoColoursAndMultipleSelection)
{
    WidgetListener parent;
    TabbedPaneWithTabs piano(12, 0, 0, 20, 20, 0, 0, &parent, -1, 0, 0, false, kTab, kSelected,
                             CFontDesc("ArialMT", 12), true, false, 0, false);
    Pages pages(piano, 12);
    for (int i = 0; i < 12; ++i)
    {
        // These are the black keys of an octave that starts at C. The key colours take the place
        // of kTab, which the constructor also receives.
        const bool black = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;
        const CColor expected = black ? CColor(0, 0, 0, 255) : CColor(255, 255, 255, 255);
        EXPECT_EQ(piano.getHeader(i)->getBackColor(), expected) << "header " << i;
    }
    // Several tabs may be selected; the last chosen header turns bold.
    piano.selectTab(0, false);
    piano.selectTab(3, false);
    EXPECT_EQ(piano.getSelection(), (std::vector<int>{0, 3}));
    EXPECT_EQ(piano.getHeader(3)->getFont().getStyle() & kBoldFace, kBoldFace);
    // Header 0 is still selected although header 3 was chosen later, and it shows the piano's own
    // selection colour instead of kSelected.
    EXPECT_EQ(piano.getHeader(0)->getBackColor(), CColor(24, 45, 255, 255));
    // With headers 20 wide, x 85 lies between 80 and 100, which is index 4.
    CPoint onFifth(85, 5);
    piano.onMouseDown(onFifth, kLButton);
    EXPECT_EQ(piano.getSelection(), (std::vector<int>{4})) << "a click without Shift starts again";
    for (auto& page : pages.pages)
        piano.removePane(page.get(), true);
}

TEST(TabbedPaneWithRadioBar, TheBarChoosesThePageAndStaysInFront)
{
    const std::vector<CColor> colours = {CColor(255, 0, 0), CColor(0, 255, 0), CColor(0, 0, 255)};
    Strip strip(90, 20, colours);
    WidgetListener parent;
    TabbedPaneWithRadioBar pane(3, strip.get(), 0, 0, &parent, -1, nullptr);
    Pages pages(pane, 3);
    EXPECT_EQ(pane.getBar()->getContextualMenuKind(), 4);

    // Three buttons share the 90 pixels, 30 each, so x 80 falls in the last one, from 60 to 90.
    CPoint onThird(80, 10);
    pane.onMouseDown(onThird, kLButton);
    pane.onMouseUp(onThird, kLButton);
    EXPECT_EQ(pane.getCurrentIndex(), 2);
    // The last child is drawn on top. Showing a page adds it as a child, so the bar must come
    // after it again or the page could cover it.
    EXPECT_EQ(pane.getView(pane.getNbViews() - 1), pane.getBar()) << "the bar lies in front of the new page";

    // The reverse direction: a selection made in code has to move the bar too.
    pane.selectTab(1, false);
    EXPECT_EQ(pane.getBar()->getSelectedIndex(), 1);
    for (auto& page : pages.pages)
        pane.removePane(page.get(), true);

    Strip single(30, 20, {CColor(255, 0, 0)});
    TabbedPaneWithRadioBar lone(1, single.get(), 0, 0, &parent, -1, nullptr);
    GOPane only(&lone, -1);
    lone.addTab(&only, nullptr);
    const float before = lone.getBar()->getValue();
    // Tab 0 is already the current one, so force is needed for the call to go through as a
    // selection.
    lone.selectTab(0, true);
    EXPECT_EQ(lone.getBar()->getValue(), before) << "a bar of one button gets no value";
    lone.removePane(&only, true);
}

// The pane swaps two inner pages, an empty one and a content one. Controls added to the pane land
// on the content page even while it is hidden, so they appear and vanish with it.
TEST(GOToggledPane, ContentGoesOnTheContentPageWhichShowsWhenToggled)
{
    WidgetListener parent;
    GOToggledPane toggled(&parent, -1);
    EXPECT_FALSE(toggled.isShown());
    CControl control(CRect(0, 0, 5, 5), &toggled, 7);
    toggled.addControlAndRegister(&control);
    EXPECT_TRUE(toggled.getContentPage()->isChild(&control));
    EXPECT_FALSE(toggled.isChild(toggled.getContentPage()));
    toggled.toggle(true);
    EXPECT_TRUE(toggled.isShown());
    EXPECT_TRUE(toggled.isChild(toggled.getContentPage()));
    EXPECT_FALSE(toggled.isChild(toggled.getEmptyPage()));
    toggled.toggle(false);
    EXPECT_TRUE(toggled.isChild(toggled.getEmptyPage()));
    // The control is a local declared after the pane and is destroyed before it, so it is taken
    // out first.
    toggled.removeControl(&control, false);
}
} // namespace widgettest
