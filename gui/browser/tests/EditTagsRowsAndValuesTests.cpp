// The tag editor's rows and values: the required divider and the type labels dragged with the
// mouse set the library's required types (kept on disk), the value grid lays out, scrolls and sets
// values, and the highlight and group switches colour and order the values by where they are used.

#include "BrowserTestSupport.h"

#include <cstdio>

#include "gui/browser/EditTagsPane.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

using namespace browsertest;

namespace
{
class TagRowsAndValues : public BrowserPaneInFrame<SimpleBrowserPane>
{
protected:
    SiblingSimpleBrowserListener* browserOwner() override { return &owner; }
    void TearDown() override
    {
        EditTagsPane::colourValuesByKind() = true;
        EditTagsPane::groupValuesByKind() = true;
        browserShared().curationMode = false;
        BrowserPaneInFrame<SimpleBrowserPane>::TearDown();
    }
    /** The tag editor of the browser over entry name. */
    EditTagsPane& openOn(const char* name)
    {
        select(name);
        browser->openTagEditor();
        return *browser->getEditTagsPane();
    }
    /** Presses at from, moves in steps to to and releases there, as a mouse drag does. */
    void drag(CPoint from, CPoint to)
    {
        frame->injectMouseDown(from, kLButton);
        for (int step = 1; step <= 4; ++step)
            frame->injectMouseMoved(CPoint(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4),
                                    kLButton);
        frame->injectMouseUp(to, kLButton);
    }
    void click(CView* view)
    {
        const CPoint at = view->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
    }
    /** A switch turned by the user (the test has no images: bitmap buttons have no size to click). */
    void turn(GOOnOffButton* button, bool on)
    {
        button->setValue(on ? 1.0f : 0.0f);
        browser->getEditTagsPane()->valueChanged(nullptr, button);
    }
    Names labels(EditTagsPane& tags)
    {
        Names out;
        for (int row = 0; row < EditTagsPane::kRows; ++row)
            if (tags.getTypeLabel(row)->getTextPointer()[0] != 0) out.emplace_back(tags.getTypeLabel(row)->getTextPointer());
        return out;
    }
    Names requiredOnDisk()
    {
        auto reloaded = makeIndex();
        XjStringList names;
        reloaded->getLibraryAttributeNames("My Sounds", "Bass", names);
        Names out;
        for (int i = 0; i < names.count; ++i)
            out.emplace_back(names.at(i)->getText());
        return out;
    }
    /** The shown value buttons' texts in layout order ("" for the gap between groups). */
    Names shownValues(EditTagsPane& tags)
    {
        Names out;
        for (GOTextDisplayOnOff* button : tags.getValueButtons())
            if (button->getTextPointer()[0] != 0 || out.empty() || !out.back().empty())
                out.emplace_back(button->getTextPointer());
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }
    GOTextDisplayOnOff* valueButton(EditTagsPane& tags, const std::string& text)
    {
        for (GOTextDisplayOnOff* button : tags.getValueButtons())
            if (text == button->getTextPointer() && button->isVisible()) return button;
        return nullptr;
    }
    static CPoint rowCentre(int row) { return CPoint(56 + 80, 130 + 41 * row + 20); }

    SiblingSimpleBrowserListener owner;
    NoticeRecorder dialogs;
};
} // namespace

TEST_F(TagRowsAndValues, DraggingTheDividerAndTheLabelsSetsTheRequiredTypesOfTheCategory)
{
    EditTagsPane& tags = openOn("Deep Bass");
    ASSERT_TRUE(tags.isShown());
    EXPECT_EQ(labels(tags), (Names{"Genre", "Mood", "Type"}));
    EXPECT_EQ(tags.getRequiredCount(), 0);

    // The divider dropped under the second row: the first two types become required.
    drag(tags.getDivider()->getViewSize().getCenter(), CPoint(20, 129 + 41 * 2));
    EXPECT_EQ(tags.getRequiredCount(), 2);
    EXPECT_EQ(requiredOnDisk(), (Names{"Genre", "Mood"})) << "a fresh index reads the required list";
    EXPECT_NEAR(tags.getDivider()->getViewSize().getCenter().y, 129 + 41 * 2, 1) << "the divider sits under row 2";
    EXPECT_EQ(tags.getBracket()->outline.pointAt(0)->y, 129 + 41 * 2) << "the bracket spans the required rows";

    // "Type" dragged to the top: it leads the required list; its label returns to its own row place.
    drag(rowCentre(2), CPoint(136, 120));
    EXPECT_EQ(labels(tags), (Names{"Type", "Genre", "Mood"}));
    EXPECT_EQ(requiredOnDisk(), (Names{"Type", "Genre"}));
    EXPECT_EQ(tags.getTypeLabel(2)->getViewSize().top, 130 + 41 * 2);
    EXPECT_EQ(dynamic_cast<CViewContainer*>(tags.getBracket()->getParentView())->getChildren().back(),
              static_cast<CView*>(tags.getBracket()))
        << "the bracket lies over the labels a drag brought forward";

    // A required type dropped below the last row goes to the end and leaves the required rows.
    drag(rowCentre(0), CPoint(136, 130 + 41 * 8 + 30));
    EXPECT_EQ(labels(tags), (Names{"Genre", "Mood", "Type"}));
    EXPECT_EQ(requiredOnDisk(), (Names{"Genre", "Mood"}));

    // A click on a label selects its type and reorders nothing.
    click(tags.getTypeLabel(1));
    EXPECT_STREQ(tags.getSelectedType().getText(), "Mood");
    EXPECT_EQ(requiredOnDisk(), (Names{"Genre", "Mood"}));

    // Required types must have a value: without "Genre" the tags cannot be stored.
    tags.selectType("Genre");
    tags.setValueOfSelectedType("Techno", false);
    AttributeValueGroup gathered;
    EXPECT_FALSE(tags.gatherTags(gathered, nullptr, nullptr, nullptr));
    // The divider at the top: nothing is required any more.
    drag(tags.getDivider()->getViewSize().getCenter(), CPoint(20, 100));
    EXPECT_EQ(tags.getRequiredCount(), 0);
    EXPECT_TRUE(requiredOnDisk().empty());
    EXPECT_TRUE(tags.gatherTags(gathered, nullptr, nullptr, nullptr));
}

TEST_F(TagRowsAndValues, TheValueGridShowsTheValuesOverTheRowsAndSetsThem)
{
    EditTagsPane& tags = openOn("Deep Bass");
    tags.selectType("Genre");
    EditTagsPane::groupValuesByKind() = false;
    turn(tags.getPageSwitch(), true);
    ASSERT_TRUE(tags.isValueGridShown());
    EXPECT_EQ(tags.getRowsTabs()->getCurrentIndex(), 1);
    EXPECT_FALSE(tags.getValueRow(0)->isAttached()) << "the grid page shows in place of the rows page";
    GOTextDisplayOnOff* pop = valueButton(tags, "Pop");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->getViewSize().left, 225);
    click(pop);
    EXPECT_TRUE(tags.getUserTags().contains("Genre", "Pop"));
    EXPECT_TRUE(tags.getUserTags().contains("Genre", "Techno"));
    for (double scale : {1.0, 1.2})
    {
        auto image = widgettest::renderInPlace(tags, scale);
        ASSERT_NE(image, nullptr);
        widgettest::savePicture(*image, scale > 1.0 ? "tag-editor-value-grid-1.2" : "tag-editor-value-grid");
    }

    // Columns of 22; a column is as wide as its longest text at 8, 7 or 6 pixels a letter by the number
    // of values, at least 100, and the next starts 6 pixels further.
    struct Case
    {
        int values;
        int letterWidth;
    };
    for (const Case& c : {Case{40, 8}, Case{75, 7}, Case{95, 6}})
    {
        tags.addType("Colour");
        tags.selectType("Colour");
        for (int i = 0; i < c.values; ++i)
        {
            char value[32];
            std::snprintf(value, sizeof value, "Shade number %03d", i);
            tags.setValueOfSelectedType(value, true);
        }
        tags.selectType("Genre");
        tags.selectType("Colour");
        const int width = std::max(100, 16 * c.letterWidth);
        GOTextDisplayOnOff* first = valueButton(tags, "Shade number 000");
        GOTextDisplayOnOff* below = valueButton(tags, "Shade number 021");
        GOTextDisplayOnOff* next = valueButton(tags, "Shade number 022");
        ASSERT_TRUE(first != nullptr && below != nullptr && next != nullptr) << c.values;
        EXPECT_EQ(first->getViewSize().getWidth(), width) << c.values;
        EXPECT_EQ(below->getViewSize().top, 132 + 14 * 21) << c.values;
        EXPECT_EQ(next->getViewSize().left, 225 + width + 6) << c.values;
        EXPECT_EQ(next->getViewSize().top, 132) << c.values;
        // The next case starts without values of the type.
        tags.selectType("Colour");
        for (int i = 0; i < c.values; ++i)
        {
            char value[32];
            std::snprintf(value, sizeof value, "Shade number %03d", i);
            tags.setValueOfSelectedType(value, false);
        }
    }

    // Back to the column: the rows show again and the values stand in one column beside them.
    turn(tags.getPageSwitch(), false);
    tags.selectType("Genre");
    EXPECT_TRUE(tags.getValueRow(0)->isAttached());
    ASSERT_NE(valueButton(tags, "Pop"), nullptr);
    EXPECT_EQ(valueButton(tags, "Pop")->getViewSize().left, 943);
}

TEST_F(TagRowsAndValues, TheValueGridScrollsSidewaysToValuesPastItsFirstScreen)
{
    // 200 shades known to the index: ten columns of 100 pixels, wider than the grid's 914.
    SimpleEntryDescriptor palette;
    palette.name = "Palette";
    palette.library = "My Sounds";
    palette.folderPath = (userFolder / "Bass/").c_str();
    palette.attributes.add("Category", "Bass", false);
    for (int i = 0; i < 200; ++i)
    {
        char value[32];
        std::snprintf(value, sizeof value, "Shade number %03d", i);
        palette.attributes.add("Colour", value, true);
    }
    ASSERT_TRUE(index->addEntry(palette));
    EditTagsPane& tags = openOn("Deep Bass");
    EditTagsPane::groupValuesByKind() = false;
    tags.addType("Colour");
    click(tags.getTypeLabel(0)); // "Colour" sorts first
    ASSERT_STREQ(tags.getSelectedType().getText(), "Colour");
    turn(tags.getPageSwitch(), true);
    GOScrollablePane* grid = tags.getValueGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isAttached());
    EXPECT_EQ(grid->getViewSize(), CRect(223, 129, 223 + 914, 129 + 332));
    EXPECT_EQ(valueButton(tags, "Shade number 199"), nullptr) << "the last column lies past the grid's edge";
    ASSERT_NE(valueButton(tags, "Shade number 000"), nullptr);

    // The wheel over the grid moves the columns left until the last one shows whole.
    const CPoint overGrid(223 + 400, 129 + 100);
    int turns = 0;
    while (valueButton(tags, "Shade number 199") == nullptr && turns < 20)
    {
        frame->injectWheel(overGrid, -1.0f);
        ++turns;
    }
    GOTextDisplayOnOff* last = valueButton(tags, "Shade number 199");
    ASSERT_NE(last, nullptr) << "after " << turns << " turns";
    // A turn moves one narrowest column and its gap (106), the second only up to the content's end.
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(last->getViewSize().right, 223 + 914) << "the last column ends at the grid's edge";
    frame->injectWheel(overGrid, -1.0f);
    EXPECT_EQ(last->getViewSize().right, 223 + 914) << "no further";
    EXPECT_EQ(valueButton(tags, "Shade number 000"), nullptr) << "the first column went out on the left";
    for (double scale : {1.0, 1.2})
    {
        auto image = widgettest::renderInPlace(tags, scale);
        ASSERT_NE(image, nullptr);
        widgettest::savePicture(*image, scale > 1.0 ? "tag-editor-value-grid-scrolled-1.2" : "tag-editor-value-grid-scrolled");
    }

    // A click picks the value; the buttons stay where the grid was scrolled to.
    const CRect lastPlace = last->getViewSize();
    click(last);
    EXPECT_TRUE(tags.getUserTags().contains("Colour", "Shade number 199"));
    EXPECT_TRUE(last->isOn());
    EXPECT_EQ(valueButton(tags, "Shade number 199")->getViewSize(), lastPlace);
    AttributeValueGroup gathered;
    ASSERT_TRUE(tags.gatherTags(gathered, nullptr, nullptr, nullptr));
    EXPECT_TRUE(gathered.contains("Colour", "Shade number 199"));

    // Back to the column: its buttons stand beside the rows again, the grid page is hidden.
    turn(tags.getPageSwitch(), false);
    EXPECT_FALSE(grid->isAttached());
    ASSERT_NE(valueButton(tags, "Shade number 000"), nullptr);
    EXPECT_EQ(valueButton(tags, "Shade number 000")->getViewSize().left, 943);
    // Shown again, the grid starts unscrolled.
    turn(tags.getPageSwitch(), true);
    EXPECT_EQ(grid->getScrollX(), 0);
    ASSERT_NE(valueButton(tags, "Shade number 000"), nullptr);
    EXPECT_EQ(valueButton(tags, "Shade number 000")->getViewSize().left, 225);
}

TEST_F(TagRowsAndValues, TheRowsPageIsATabPageWhoseValueColumnScrollsToValuesPastItsFirstScreen)
{
    EditTagsPane& tags = openOn("Deep Bass");
    EditTagsPane::groupValuesByKind() = false;
    // The rows page is page 0 beside the value grid; the value rows and the value column lie on it.
    TabbedPane* tabs = tags.getRowsTabs();
    GORectangularPane* rows = tags.getRowsPage();
    GOScrollablePane* column = tags.getValueColumn();
    ASSERT_TRUE(tabs != nullptr && rows != nullptr && column != nullptr);
    ASSERT_EQ(tabs->getPageCount(), 2);
    EXPECT_EQ(tabs->getPage(0), rows);
    EXPECT_EQ(tabs->getPage(1), tags.getValueGrid());
    EXPECT_EQ(tabs->getCurrentIndex(), 0);
    EXPECT_EQ(rows->getViewSize(), CRect(223, 129, 223 + 915, 129 + 332));
    EXPECT_EQ(column->getViewSize(), CRect(941, 129, 941 + 197, 129 + 332));
    for (int row = 0; row < EditTagsPane::kRows; ++row)
        EXPECT_EQ(tags.getValueRow(row)->getParentView(), rows) << row;
    EXPECT_EQ(column->getParentView(), rows);
    // Without its image the page is drawn plain, coloured as the grid page; the column is white.
    {
        auto image = widgettest::renderInPlace(tags);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(widgettest::pixelAt(*image, 900, 452), CColor(214, 214, 221, 255));
        EXPECT_EQ(widgettest::pixelAt(*image, 1000, 458), CColor(255, 255, 255, 255));
    }

    // n values of a type known to the index: the column shows 23 of them; the wheel over it brings the
    // last one in after the turns it takes at 14 pixels a turn, and no further.
    struct Case
    {
        int values;
        int turns;
    };
    for (const Case& c : {Case{23, 0}, Case{24, 1}, Case{60, 37}})
    {
        SCOPED_TRACE(c.values);
        const std::string type = "Colour " + std::to_string(c.values);
        const auto value = [](int i)
        {
            char text[32];
            std::snprintf(text, sizeof text, "Shade number %03d", i);
            return std::string(text);
        };
        SimpleEntryDescriptor palette;
        palette.name = ("Palette " + std::to_string(c.values)).c_str();
        palette.library = "My Sounds";
        palette.folderPath = (userFolder / "Bass/").c_str();
        palette.attributes.add("Category", "Bass", false);
        for (int i = 0; i < c.values; ++i)
            palette.attributes.add(type.c_str(), value(i).c_str(), true);
        ASSERT_TRUE(index->addEntry(palette));
        tags.addType(type.c_str());
        tags.selectType(type.c_str());
        const std::string last = value(c.values - 1);
        ASSERT_NE(valueButton(tags, value(0)), nullptr);
        EXPECT_EQ(valueButton(tags, value(0))->getViewSize(), CRect(943, 131, 943 + 180, 131 + 14));
        ASSERT_NE(valueButton(tags, value(22)), nullptr);
        EXPECT_EQ(valueButton(tags, value(23)), nullptr) << "past the column's first screen";

        const CPoint overColumn(1030, 129 + 200);
        int turns = 0;
        while (valueButton(tags, last) == nullptr && turns < 60)
        {
            frame->injectWheel(overColumn, -1.0f);
            ++turns;
        }
        GOTextDisplayOnOff* shown = valueButton(tags, last);
        ASSERT_NE(shown, nullptr) << "after " << turns << " turns";
        EXPECT_EQ(turns, c.turns);
        EXPECT_LE(shown->getViewSize().bottom, 129 + 332);
        const CRect place = shown->getViewSize();
        frame->injectWheel(overColumn, -1.0f);
        EXPECT_EQ(valueButton(tags, last)->getViewSize(), place) << "no further";
        if (c.turns > 0)
        {
            EXPECT_EQ(valueButton(tags, value(0)), nullptr) << "the first value went out at the top";
        }

        // A click picks the value; the column stays where it was scrolled to.
        click(shown);
        EXPECT_TRUE(shown->isOn());
        EXPECT_EQ(shown->getViewSize(), place);
        AttributeValueGroup gathered;
        ASSERT_TRUE(tags.gatherTags(gathered, nullptr, nullptr, nullptr));
        EXPECT_TRUE(gathered.contains(type.c_str(), last.c_str()));
        if (c.values == 60)
            for (double scale : {1.0, 1.2})
            {
                auto image = widgettest::renderInPlace(tags, scale);
                ASSERT_NE(image, nullptr);
                widgettest::savePicture(*image, scale > 1.0 ? "tag-editor-value-column-scrolled-1.2"
                                                            : "tag-editor-value-column-scrolled");
            }
    }

    // The grid page and back: the rows page shows again with its column unscrolled.
    turn(tags.getPageSwitch(), true);
    EXPECT_FALSE(rows->isAttached());
    turn(tags.getPageSwitch(), false);
    EXPECT_TRUE(rows->isAttached());
    EXPECT_EQ(column->getScrollY(), 0);
    ASSERT_NE(valueButton(tags, "Shade number 000"), nullptr);
    EXPECT_EQ(valueButton(tags, "Shade number 000")->getViewSize().top, 131);
}

TEST_F(TagRowsAndValues, TheHighlightAndGroupSwitchesColourAndOrderTheValuesByUse)
{
    // An editor counting "Core Library" as the factory library: "Warm" is used by factory basses,
    // "Dark" only by the user's bass, "Bright" by no bass at all.
    auto* tags = new EditTagsPane(index.get(), 0, 0, browser, false, "Core Library");
    frame->addView(tags);
    tags->setShown(true, nullptr);
    select("Deep Bass");
    SimpleEntryDescriptor entry;
    ASSERT_TRUE(browser->getSelectedEntry(entry, nullptr));
    tags->loadTags(entry.attributes, "Deep Bass", true);
    tags->selectType("Mood");
    EXPECT_EQ(shownValues(*tags), (Names{"Warm", "", "Dark", "", "Bright"})) << "grouped: factory, category, rest";
    const CColor blue{64, 100, 193, 255}, brown{180, 57, 18, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(valueButton(*tags, "Warm")->getFontColor(), blue);
    EXPECT_EQ(valueButton(*tags, "Bright")->getFontColor(), black);
    EXPECT_TRUE(valueButton(*tags, "Dark")->isOn()) << "the entry's own value";

    tags->getGroupSwitch()->setValue(0.0f);
    tags->valueChanged(nullptr, tags->getGroupSwitch());
    EXPECT_FALSE(EditTagsPane::groupValuesByKind());
    EXPECT_EQ(shownValues(*tags), (Names{"Bright", "Dark", "Warm"})) << "ungrouped: sorted";
    tags->getHighlightSwitch()->setValue(0.0f);
    tags->valueChanged(nullptr, tags->getHighlightSwitch());
    EXPECT_FALSE(EditTagsPane::colourValuesByKind());
    for (const char* value : {"Bright", "Warm"}) // "Dark" is on: its text is the on colour
        EXPECT_EQ(valueButton(*tags, value)->getFontColor(), black) << value;

    // The switches are shared: the browser's editor shows them as set here.
    EditTagsPane& other = openOn("Deep Bass");
    EXPECT_LT(other.getGroupSwitch()->getValue(), 0.5f);
    EXPECT_LT(other.getHighlightSwitch()->getValue(), 0.5f);
    other.selectType("Mood");
    EXPECT_EQ(shownValues(other), (Names{"Bright", "Dark", "Warm"}));
    tags->getHighlightSwitch()->setValue(1.0f);
    tags->valueChanged(nullptr, tags->getHighlightSwitch());
    tags->setValueOfSelectedType("Dark", false);
    tags->selectType("Type");
    tags->selectType("Mood");
    EXPECT_EQ(valueButton(*tags, "Dark")->getFontColor(), brown) << "on again: a value of the category alone";
    frame->removeView(tags, false);
    delete tags;
}

TEST_F(TagRowsAndValues, CurationModeEditsRowsAsTextAndStepsThroughTheEntriesSavingEach)
{
    // Outside curation there are no step buttons and a row click only selects its type.
    EditTagsPane& tags = openOn("Deep Bass");
    EXPECT_FALSE(tags.getStepNextButton()->isVisible());
    click(tags.getValueRow(0));
    EXPECT_NE(frame->getFocusView(), tags.getTextEditor());
    browser->showTagEditor(false);

    browserShared().curationMode = true;
    openOn("Deep Bass");
    EXPECT_TRUE(tags.getStepNextButton()->isVisible());
    EXPECT_TRUE(tags.getStepPreviousButton()->isVisible());
    ASSERT_STREQ(tags.getTypeLabel(0)->getTextPointer(), "Genre");
    click(tags.getValueRow(0));
    EXPECT_EQ(frame->getFocusView(), tags.getTextEditor()) << "a row click edits the row as text";
    frame->setFocusView(nullptr);

    // Known values are taken; each unknown piece gets its notice, in text order.
    dialogs.shown.clear();
    tags.takeRowText(0, "Pop, Nonsense\nAmbient,\tGibberish");
    EXPECT_EQ(dialogs.shown, (Names{"Notice|Invalid assignment Nonsense ignored",
                                    "Notice|Invalid assignment Gibberish ignored"}));
    EXPECT_TRUE(tags.getUserTags().contains("Genre", "Pop"));
    EXPECT_TRUE(tags.getUserTags().contains("Genre", "Ambient"));
    EXPECT_FALSE(tags.getUserTags().contains("Genre", "Techno")) << "the row's text replaces its values";

    // "Save & Step Next" stores the tags and shows the next entry's.
    const int row = rowOf("Deep Bass");
    tags.getStepNextButton()->setValue(1.0f);
    browser->valueChanged(nullptr, tags.getStepNextButton());
    EXPECT_TRUE(tags.isShown());
    EXPECT_EQ(list().getSelectedIndex(), row + 1);
    EXPECT_STRNE(tags.getNameField()->getTextPointer(), "Deep Bass");
    auto reloaded = makeIndex();
    SimpleEntryDescriptor stored;
    stored.name = "Deep Bass";
    stored.library = "My Sounds";
    XjStringList genres;
    ASSERT_TRUE(reloaded->getEntryAttributeValues(stored, "Genre", genres));
    Names values;
    for (int i = 0; i < genres.count; ++i)
        values.emplace_back(genres.at(i)->getText());
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (Names{"Ambient", "Pop"}));
    browserShared().curationMode = false;
}
