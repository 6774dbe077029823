// The tabbed pane chosen with a popup menu: entries follow the pages, a menu
// choice shows its page and travels on, and the label under the menu.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPaneWithMenu.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace widgettest
{
namespace
{
/** Chooses the popup entry at a fixed position with the pointer whenever a menu opens. */
class MenuEntryPicker : public CMenuPopup::Presenter
{
public:
    // The presenter is one static setting shared by all popups, so a picker works only during its
    // own lifetime and the tests should keep just one alive.
    explicit MenuEntryPicker(int position) : position(position) { CMenuPopup::setPresenter(this); }
    ~MenuEntryPicker() override { CMenuPopup::setPresenter(nullptr); }
    void present(CMenuPopup& popup, CFrame*, const CPoint&) override
    {
        // Moving, pressing and releasing at the entry's centre sends the choice through the
        // popup's own mouse handling instead of setting a result. The position must be that of an
        // existing entry.
        const CPoint at = popup.getEntryRect(position).getCenter();
        popup.onMouseMoved(at);
        popup.onMouseDown(at);
        popup.onMouseUp(at);
    }
    int position;
};

// Records selections but not requests, so "s2" means exactly one selection, whatever was requested
// before it.
class MenuTabRecorder : public TabbedPaneCallbackHandler
{
public:
    void tabSelected(int index, TabbedPane*) override { events += "s" + std::to_string(index); }
    std::string events;
};

struct MenuPaneFixture
{
    // The pane takes the address of parent, which is declared first and is therefore already
    // built. The pages come after the pane in the struct and are destroyed before it.
    MenuPaneFixture() : pane(20, 10, &parent, -1, 80, 6, 0, CColor(200, 40, 40, 255))
    {
        for (const char* name : {"Alpha", "Beta", "Gamma"})
        {
            pages.push_back(std::make_unique<GOPane>(&pane, -1));
            pane.addTab(pages.back().get(), name);
        }
        // Set last, so adding the three pages leaves no events behind.
        pane.setTabListener(&recorder);
    }
    WidgetListener parent;
    TabbedPaneWithMenu pane;
    std::vector<std::unique_ptr<GOPane>> pages;
    MenuTabRecorder recorder;
};
} // namespace

TEST(TabbedPaneWithMenu, TheMenuListsThePagesAndAChoiceShowsItsPage)
{
    MenuPaneFixture fixture;
    GOPopupMenu* menu = fixture.pane.getMenu();
    ASSERT_EQ(menu->getEntryCount(), 3);
    XjString text;
    menu->getEntryText(2, text, false);
    EXPECT_STREQ(text.getText(), "Gamma");
    EXPECT_EQ(fixture.pane.getCurrentIndex(), 0);
    EXPECT_TRUE(fixture.pane.isChild(fixture.pages[0].get()));

    CFrame frame(CRect(0, 0, 300, 200), nullptr);
    frame.addView(&fixture.pane);
    fixture.pane.remember(); // the fixture owns the pane, not the frame
    {
        // The picker must exist before the click, since the menu opens and the choice is made
        // inside injectMouseDown. The point (30, 15) lies in the menu, whose corner is at (20,
        // 10).
        MenuEntryPicker picker(2);
        frame.injectMouseDown(CPoint(30, 15), kLButton);
    }
    EXPECT_EQ(fixture.pane.getCurrentIndex(), 2);
    EXPECT_TRUE(fixture.pane.isChild(fixture.pages[2].get()));
    EXPECT_FALSE(fixture.pane.isChild(fixture.pages[0].get()));
    EXPECT_EQ(fixture.recorder.events, "s2");
    ASSERT_FALSE(fixture.parent.controls.empty()) << "the menu's change travels on to the parent";
    EXPECT_EQ(fixture.parent.controls.back(), menu);
    // A page shown from the menu goes in front of the menu.
    EXPECT_EQ(fixture.pane.getView(fixture.pane.getNbViews() - 1), fixture.pages[2].get());
    // The frame is declared after the fixture and so is destroyed first; the pane is taken out
    // while both still exist.
    frame.removeView(&fixture.pane, false);
}

// Selection in code runs opposite to a menu choice: the page changes and the menu is brought into
// line. The single "s1" shows that updating the menu does not cause a second selection.
TEST(TabbedPaneWithMenu, SelectingATabShowsItInTheMenu)
{
    MenuPaneFixture fixture;
    fixture.pane.selectTab(1, false);
    EXPECT_EQ(fixture.pane.getMenu()->getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ(fixture.pane.getMenu()->getValue(), intToParam(1));
    EXPECT_EQ(fixture.pane.getCurrentIndex(), 1);
    EXPECT_EQ(fixture.recorder.events, "s1");

    // Out of range: neither the menu nor the page changes.
    for (int outside : {-1, 3})
    {
        fixture.pane.selectTab(outside, false);
        EXPECT_EQ(fixture.pane.getCurrentIndex(), 1);
        EXPECT_EQ(fixture.pane.getMenu()->getSelectedIndex(), 1);
    }
}

TEST(TabbedPaneWithMenu, DrawsItsLabelUnderTheMenuOnlyWhenItHasAWidth)
{
    MenuPaneFixture fixture;
    ASSERT_NE(fixture.pane.getLabel(), nullptr);
    // The label starts at the pane's x of 20, is 80 wide and 6 high, and its top lies 25 below the
    // pane's y of 10. The pixel sampled below, (60, 38), is its centre.
    EXPECT_EQ(fixture.pane.getLabel()->getViewSize(), CRect(20, 35, 100, 41));
    auto image = renderInPlace(fixture.pane);
    EXPECT_TRUE(near(pixelAt(*image, 60, 38), CColor(200, 40, 40, 255), 6)) << describe(pixelAt(*image, 60, 38));
    savePicture(*image, "tabbed-pane-with-menu");

    WidgetListener parent;
    // The label width is 0 here, so no label is created and getLabel gives null.
    TabbedPaneWithMenu bare(0, 0, &parent, -1, 0, 10, 0, CColor(200, 40, 40, 255));
    EXPECT_EQ(bare.getLabel(), nullptr);
}
} // namespace widgettest
