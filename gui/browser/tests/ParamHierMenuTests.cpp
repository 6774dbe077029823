// The parameter menu: leaves named by the engine from their ids, the id of the
// chosen leaf, choices made in the popup by script, and the closed menu drawn.

// X11's None macro, from the drag tests that share this unit in a unity build, would replace an enumerator.
#ifdef None
#undef None
#endif
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
/** An engine whose parameter names are "P<id>". */
class NamingEngine : public XjEngine
{
public:
    NamingEngine() : XjEngine(nullptr, 1, 8) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    // The name goes into the caller's text and the returned pointer comes from that same text, so
    // it is good only while text lives. Counting the calls lets a test prove that no name was
    // asked for.
    const char* getParameterName(int id, XjString& text) override
    {
        text = ("P" + std::to_string(id)).c_str();
        ++asked;
        return text.getText();
    }
    int asked = 0;
};

// A null text becomes an empty string here, because building a std::string from a null pointer is
// undefined.
std::string leafTitle(const GOParamHierMenu& menu, int i)
{
    XjString text;
    menu.getEntryText(i, text, false);
    return text.getText() != nullptr ? text.getText() : "";
}

// Leaves are counted depth first across the submenus: 2694 and 2695 are 0 and 1, the two of "More"
// are 2 and 3, the one of "Deeper" is 4.
constexpr const char* kArpMenu =
    "<Menu><Top a0=\"2694\" a1=\"2695\"><Sub name=\"More\" a0=\"2700\" a1=\"x12\">"
    "<Sub name=\"Deeper\" a0=\"2713abc\"/></Sub></Top></Menu>";
} // namespace

//==============================================================================
TEST(GOParamHierMenu, LeavesShowTheEngineNamesOfTheirIdsInFlatOrder)
{
    NamingEngine engine;
    GOParamHierMenu menu(0, 0, nullptr, kArpMenu, &engine);
    // Leading digits name the id; a text without them names parameter 0.
    const std::vector<int> ids = {2694, 2695, 2700, 0, 2713};
    // Asserted, not just expected, because the loop below uses this count to index both ids and
    // the menu.
    ASSERT_EQ(menu.getEntryCount(), int(ids.size()));
    ASSERT_EQ(menu.getParamIdCount(), int(ids.size()));
    for (int i = 0; i < int(ids.size()); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu.getParamIdAt(i), ids[size_t(i)]);
        EXPECT_EQ(leafTitle(menu, i), "P" + std::to_string(ids[size_t(i)]));
    }
    // getItem counts the rows of the top menu itself, where the submenu follows two leaves and so
    // is row 2. Flat leaf 2 is another thing, the first leaf inside "More".
    EXPECT_EQ(menu.getItem(2)->getTitle(), "More") << "submenu entries keep their names";
    EXPECT_TRUE(menu.containsParamId(2713));
    // Id 0 is offered only because "x12" has no leading digits and fell back to 0.
    EXPECT_TRUE(menu.containsParamId(0));
    EXPECT_FALSE(menu.containsParamId(2696));
}

TEST(GOParamHierMenu, APartEngineNamesTheArpeggiatorLeaves)
{
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    GOParamHierMenu menu(0, 0, nullptr, "<M><T a0=\"2694\" a1=\"2713\"/></M>", &part);
    for (int i = 0; i < 2; ++i)
    {
        XjString expected;
        part.getParameterName(menu.getParamIdAt(i), expected);
        // Without this check two empty names would compare equal and the test would pass with
        // nothing named.
        ASSERT_NE(expected.getLength(), 0) << "the part engine names its arpeggiator parameters";
        EXPECT_EQ(leafTitle(menu, i), expected.getText());
    }
    menu.selectParamId(2713);
    EXPECT_EQ(menu.getSelectedIndex(), 1);
    EXPECT_EQ(menu.getSelectedParamId(), 2713);
}

TEST(GOParamHierMenu, SelectingAnIdSelectsItsFirstLeafAndAnUnofferedIdClearsTheSelection)
{
    NamingEngine engine;
    GOParamHierMenu menu(0, 0, nullptr, "<M><T a0=\"5\" a1=\"2695\" a2=\"5\"/></M>", &engine);
    struct Case
    {
        int id;
        int leaf;
        int answer;
    };
    // Id 5 stands at leaves 0 and 2, and the first one wins. Id 2695 comes back after the
    // unoffered 2696 to show that a cleared selection can be set again.
    const Case cases[] = {{2695, 1, 2695}, {5, 0, 5}, {2696, -1, 0}, {2695, 1, 2695}, {-3, -1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        menu.selectParamId(c.id);
        if (c.leaf >= 0)
            EXPECT_EQ(menu.getSelectedIndex(), c.leaf);
        else
            EXPECT_GE(menu.getSelectedIndex(), menu.getEntryCount()) << "no leaf is selected";
        EXPECT_EQ(menu.getSelectedParamId(), c.answer);
        // Counting the ticks over every entry catches one left behind on the leaf chosen in the
        // round before.
        int checked = 0;
        for (int i = 0; i < menu.getNbEntries(); ++i)
            checked += menu.getItem(i)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, c.leaf >= 0 ? 1 : 0);
    }
}

TEST(GOParamHierMenu, ALeafChosenInThePopupNamesItsIdToTheListener)
{
    NamingEngine engine;
    WidgetListener outer;
    GOParamHierMenu menu(10, 10, &outer, kArpMenu, &engine);
    // The script has to be in place before the press, since the popup is answered while
    // onMouseDown runs. Each number is a row of the menu open at that moment, so the submenus
    // count too.
    MenuClickPresenter presenter({2, 2, 0}); // "More", then "Deeper", then its only leaf
    CPoint where(20, 15);
    menu.onMouseDown(where, kLButton);
    ASSERT_EQ(outer.controls.size(), 1u);
    EXPECT_EQ(outer.controls[0], &menu);
    // Two leaves of the top menu and two of "More" come before it, so the only leaf of "Deeper"
    // has flat index 4.
    EXPECT_EQ(menu.getSelectedIndex(), 4);
    EXPECT_EQ(menu.getSelectedParamId(), 2713);
    XjString current;
    menu.getCurrentText(current);
    EXPECT_STREQ(current.getText(), "P2713");
}

TEST(GOParamHierMenu, RenamingPastTheKnownIdsMarksTheLeafInvalid)
{
    NamingEngine engine;
    GOParamHierMenu menu(0, 0, nullptr, "<M><T a0=\"7\"/></M>", &engine);
    menu.addEntry("added later", -1, 0); // an entry that did not come through the description has no id
    menu.renameLeaves();
    EXPECT_EQ(leafTitle(menu, 0), "P7");
    // Leaf 1 has no id to go with it, as only one id is known, so its title carries its index and
    // a line break in place of an engine name.
    EXPECT_EQ(leafTitle(menu, 1), "invalid 1\n");
    EXPECT_EQ(menu.getParamIdCount(), 1);
}

TEST(GOParamHierMenu, UnreadableOrMissingDescriptionsGiveAnEmptyMenu)
{
    NamingEngine engine;
    // The cast gives all three list elements the type const char*; a bare nullptr would have a
    // type of its own and the list would not compile.
    for (const char* description : {static_cast<const char*>(nullptr), "<M><T", ""})
    {
        GOParamHierMenu menu(0, 0, nullptr, description, &engine);
        EXPECT_EQ(menu.getEntryCount(), 0);
        EXPECT_EQ(menu.getSelectedParamId(), 0);
        EXPECT_FALSE(menu.containsParamId(0));
        // Selecting 0 in an empty menu must find no leaf. The answer 0 below then means "nothing
        // selected", the same value a leaf of id 0 would give.
        menu.selectParamId(0);
        EXPECT_EQ(menu.getSelectedParamId(), 0);
    }
    EXPECT_EQ(engine.asked, 0);
}

TEST(GOParamHierMenu, HugeIdsAreClampedNotWrapped)
{
    // Twenty digits do not fit an int and stop at its largest value, the sign of "-12" is kept,
    // and the blanks around 42 are skipped for the id though they stay in the title.
    GOParamHierMenu menu(0, 0, nullptr, "<M><T a0=\"99999999999999999999\" a1=\"-12\" a2=\" 42 \"/></M>",
                         nullptr);
    EXPECT_EQ(menu.getParamIdAt(0), 2147483647);
    EXPECT_EQ(menu.getParamIdAt(1), -12);
    EXPECT_EQ(menu.getParamIdAt(2), 42);
    EXPECT_EQ(leafTitle(menu, 2), " 42 ") << "without an engine a leaf keeps its text";
}

TEST(GOParamHierMenu, TheClosedMenuDrawsTheChosenParameterAtBothScales)
{
    NamingEngine engine;
    GOParamHierMenu menu(0, 0, nullptr, "<M><T a0=\"1\" a1=\"2\"/></M>", &engine);
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        // Neither leaf has id 0, so this clears the selection and the first picture shows the menu
        // without a name.
        menu.selectParamId(0);
        auto blank = renderInPlace(menu, scale);
        menu.selectParamId(2);
        auto chosen = renderInPlace(menu, scale);
        const CRect area = menu.getViewSize();
        int differing = 0;
        // The menu sits at (0, 0), so its right and bottom edges times the scale are the picture's
        // size in pixels: an edge at 100 ends at pixel 120 for scale 1.2.
        for (int y = 0; y < int(area.bottom * scale); ++y)
            for (int x = 0; x < int(area.right * scale); ++x)
                if (!near(blank->getPixel(x, y), chosen->getPixel(x, y))) ++differing;
        EXPECT_GT(differing, 10) << "the chosen parameter's name is drawn";
        if (scale > 1.0) savePicture(*chosen, "param-hier-menu");
    }
}
