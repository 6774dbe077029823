/*
 * Puts a five-column patch browser over an index of eleven entries and checks the rows, choices,
 * modes and marks that follow from what a user or the program does. A test changes a control,
 * hands it to valueChanged, which starts a query, and reads the list only after waitForQuery has
 * applied the result; the fixture's helpers wrap this cycle. Some calls, such as clearSearch and
 * showDirectory, start their query themselves and need just the wait. Two small subclasses change
 * what goes into a query, its reference or its sort order. The expected rows rest on the
 * attributes of the fixture's entries.
 */
#include "BrowserTestSupport.h"

#include "gui/browser/ObjectIndexBrowser.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CSwitch.h"

#include <deque>
#include <map>

using namespace browsertest;

namespace
{
/** A patch browser of five columns (column 0 the library menu) over the fixture's index. */
class BrowserPane : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        browser = std::make_unique<ObjectIndexBrowser>(&parent, -1, 5, 177);
        browser->buildControls("Patch", 0, 0, index.get(), nullptr, 1, nullptr, true);
        browser->setColumnAttribute(0, "Library");
        query();
    }
    void TearDown() override
    {
        // The browser works on the fixture's index through a plain pointer, so it is destroyed
        // before the base fixture is torn down.
        browser.reset();
        PatchIndexFixture::TearDown();
    }

    // Runs a query without any control's report, for changes made directly to the browser or the
    // index. A failed ASSERT in a helper like this leaves the helper only; the test itself runs
    // on.
    void query()
    {
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    /** Passes a control's report to the browser and applies the query it starts. */
    void report(CControl* control)
    {
        browser->valueChanged(nullptr, control);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    Names rows() const { return lineTexts(*browser->getCurrentList()->getList()); }
    // Reads a column's entries through the control and leaves out those that getEntryText refuses,
    // whereas rows() reads the lines of the result list.
    Names lines(GOListControl* control) const
    {
        Names names;
        XjString text;
        for (int i = 0; i < control->getEntryCount(); ++i)
            if (control->getEntryText(i, text, true)) names.emplace_back(text.getText());
        return names;
    }
    // A value column that filters nothing has its line "All" selected, so the tests expect {"All"}
    // for it and not an empty result.
    Names chosen(int column) const
    {
        XjStringList texts;
        browser->getValueWidget(column)->collectSelectedTexts(texts);
        Names names;
        for (int i = 0; i < texts.count; ++i)
            names.emplace_back(texts.at(i)->getText());
        return names;
    }
    /** Chooses the attribute of column's title menu as a user would. */
    void chooseAttribute(int column, const char* name)
    {
        // Choosing in the menu and telling the browser are two steps: report hands over the menu
        // and waits for the list that follows from it.
        ASSERT_TRUE(browser->getTitleMenu(column)->selectEntryByText(name, false)) << name;
        report(browser->getTitleMenu(column));
    }
    /** Clicks the line of text in column's value list with the buttons. */
    void clickValue(int column, const char* text, CButtonState buttons)
    {
        GOListControl* list = browser->getValueList(column);
        const int line = list->getList()->indexOfText(text);
        // A missing text gives a negative line, which would place the click above the list.
        ASSERT_GE(line, 0) << text;
        const CRect& box = list->getList()->getViewSize();
        CPoint where(box.left + 20, box.top + line * list->getList()->getLineHeight() + 5);
        browser->onMouseDown(where, buttons);
        browser->onMouseUp(where, buttons);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }

    /** Records the tags of the reports that reach the browser's parent. */
    struct TagListener : GOControlListener
    {
        // Keeps the tag and not the pointer, since a signal control lives only as long as the
        // call.
        void valueChanged(CDrawContext*, CControl* control) override { tags.push_back(control->getTag()); }
        std::vector<int32_t> tags;
    };
    // Declared before the browser, which holds its address, so that it is destroyed after it.
    TagListener parent;
    std::unique_ptr<ObjectIndexBrowser> browser;
};

// In ascending order, as the browser lists them by default; the shuffle test also compares its
// sorted rows with this. Row numbers in the tests follow from it, such as 1 for Deep Bass and 4
// for Pluck.
const Names kAll = {"Bright Lead", "Deep Bass", "FM Bell", "Noise Hit", "Pluck", "Round Bass",
                    "Sampled Pluck", "Soft Pad", "Tonewheel Organ", "Unison Strings", "Warm Pad 2"};
} // namespace

TEST_F(BrowserPane, TheFirstQueryListsEveryEntryWithItsLibraryAndFolder)
{
    EXPECT_EQ(rows(), kAll);
    ASSERT_EQ(browser->getRowLibraries().count, 11);
    ASSERT_EQ(browser->getRowPaths().count, 11);
    // Libraries and folders are kept in lists parallel to the rows, so index 1 belongs to the
    // second row, Deep Bass.
    EXPECT_STREQ(browser->getRowLibraries().at(1)->getText(), "My Sounds");
    EXPECT_EQ(fs::path(browser->getRowPaths().at(1)->getText()), userFolder / "Bass");
    XjString shown;
    browser->getTitleMenu(1)->getCurrentText(shown);
    EXPECT_EQ(browser->getTitleMenu(1)->getEntryCount(), 5) << "2ndary, Genre, Mood, Osc Type, Type";
    // The library menu: All, All Halcyra, the factory library, Sharing and a submenu of user directories.
    XjString library;
    ASSERT_TRUE(browser->getValueWidget(0)->getEntryText(3, library, true));
    EXPECT_STREQ(library.getText(), "Core Library");
}

TEST_F(BrowserPane, TypingAQueryListsTheMatchesAndTheIndicatorFollowsTheText)
{
    // Setting the text only fills the field; the report of the field is what starts the search.
    // The match ignores case: "pad" finds "Soft Pad".
    browser->setSearchText("pad");
    report(browser->getSearchField());
    EXPECT_EQ(rows(), (Names{"Soft Pad", "Warm Pad 2"}));
    EXPECT_EQ(browser->getSearchIndicator()->getValue(), 1.0f);
    EXPECT_NE(std::find(parent.tags.begin(), parent.tags.end(), -7), parent.tags.end()) << "the redraw signal travels up";

    // An emptied field takes the placeholder "Search" back, and that text counts as no search at
    // all.
    browser->setSearchText("");
    report(browser->getSearchField());
    EXPECT_EQ(browser->getSearchText(), "Search");
    EXPECT_EQ(browser->getSearchIndicator()->getValue(), 0.0f);
    EXPECT_EQ(rows(), kAll);

    // The placeholder is recognised in any case, so typing this word does not light the indicator.
    browser->setSearchText("sEaRcH");
    report(browser->getSearchField());
    EXPECT_EQ(browser->getSearchIndicator()->getValue(), 0.0f);

    browser->setSearchText("bell");
    report(browser->getSearchField());
    // Unlike the edits above, this starts its own query, so no report of the field follows.
    browser->clearSearch();
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(browser->getSearchText(), "Search");
    EXPECT_EQ(rows(), kAll);
}

TEST_F(BrowserPane, ClicksInAValueListFilterAndTheirButtonsSetTheMode)
{
    chooseAttribute(1, "Type");
    EXPECT_EQ(lines(browser->getValueList(1)), (Names{"All", "FM", "Noise", "Organ", "Sampled", "Synth"}));

    // With Alt the clicked value is excluded: seven of the eleven entries are Synth, which leaves
    // four.
    clickValue(1, "Synth", kLButton | kAlt);
    EXPECT_EQ(browser->getModeMenu(1)->getCurrentIndex(), kColumnNot);
    EXPECT_FLOAT_EQ(browser->getModeSwitch(1)->getValue(), 1.0f);
    EXPECT_EQ(rows(), (Names{"FM Bell", "Noise Hit", "Sampled Pluck", "Tonewheel Organ"}));

    // A plain click replaces both the mode and the selection: Not becomes Or, and Synth is no
    // longer chosen.
    clickValue(1, "FM", kLButton);
    EXPECT_EQ(browser->getModeMenu(1)->getCurrentIndex(), kColumnOr);
    EXPECT_EQ(rows(), (Names{"FM Bell"}));
    EXPECT_EQ(chosen(1), (Names{"FM"}));
}

TEST_F(BrowserPane, AnEmptiedColumnShowsAllAgainAndAnAndColumnStaysEmpty)
{
    chooseAttribute(1, "Type");
    chooseAttribute(2, "Mood");
    clickValue(2, "Warm", kLButton);
    // No entry is both Warm and FM. Column 2 is in Or mode after its plain click, so it gives up
    // Warm and goes back to "All" instead of emptying the list.
    clickValue(1, "FM", kLButton);
    EXPECT_EQ(rows(), (Names{"FM Bell"}));
    EXPECT_EQ(chosen(2), (Names{"All"}));

    clickValue(2, "Bright", kLButton | kApple); // Apple (or the right button) gives And
    EXPECT_EQ(browser->getModeMenu(2)->getCurrentIndex(), kColumnAnd);
    EXPECT_FLOAT_EQ(browser->getModeSwitch(2)->getValue(), 0.5f);
    // FM Bell is Bright but Tonewheel Organ is not. Column 2 now holds Bright in And mode and
    // keeps it, so nothing is left to list.
    clickValue(1, "Organ", kLButton);
    EXPECT_TRUE(rows().empty()) << "an And column is never relaxed";
    EXPECT_EQ(browser->getModeMenu(2)->getCurrentIndex(), kColumnAnd);
}

TEST_F(BrowserPane, ChoosingAndInTheModeMenuKeepsOnlyTheSelectedLine)
{
    chooseAttribute(1, "Genre");
    clickValue(1, "Pop", kLButton);
    // Control adds to the selection where a plain click would replace it, so three genres are
    // chosen in the end.
    clickValue(1, "Ambient", kLButton | kControl);
    clickValue(1, "Funk", kLButton | kControl);
    EXPECT_EQ(chosen(1).size(), 3u);
    GOPopupMenu* mode = browser->getModeMenu(1);
    // An And column keeps a single value here: of Pop, Ambient and Funk, the one clicked last
    // remains.
    mode->setCurrentIndex(kColumnAnd, 1);
    // The mode menu is reported by its inner menu control, whereas the title menus above are
    // handed over themselves.
    report(mode->getMenuControl());
    EXPECT_EQ(chosen(1), (Names{"Funk"}));
    EXPECT_EQ(rows(), (Names{"Round Bass"}));
}

TEST_F(BrowserPane, ChoosingAnAttributeShownByALaterColumnMovesThatColumnOn)
{
    chooseAttribute(1, "Genre");
    chooseAttribute(3, "Type");
    // Column 1 takes Type away from column 3, which must not go on showing the same attribute. It
    // falls back to the start of the menu, whose order is 2ndary, Genre, Mood, Osc Type, Type.
    chooseAttribute(1, "Type");
    XjString third;
    browser->getTitleMenu(3)->getCurrentText(third);
    EXPECT_STRNE(third.getText(), "Type");
    EXPECT_STREQ(third.getText(), "2ndary") << "the first selectable name of the menu";
}

TEST_F(BrowserPane, ASearchTheParserRejectsIsNoticedAndListsNothing)
{
    // Has to exist before the query runs, so that the notice is recorded instead of shown.
    NoticeRecorder notices;
    browser->setSearchText("(pad");
    report(browser->getSearchField());
    ASSERT_EQ(notices.shown.size(), 1u);
    // Only the beginning is compared, since the parser's own words follow it.
    EXPECT_EQ(notices.shown[0].rfind("Notice|Cannot parse search string: ", 0), 0u) << notices.shown[0];
    EXPECT_TRUE(rows().empty());
}

TEST_F(BrowserPane, TheCurrentEntrysRowIsFoundByNameThenLibrary)
{
    // A second "Pluck" in the user library; the index tells the browser, whose next query reads it.
    writeObject("Pluck/Pluck.prt_nbr", "Type=Synth;", userFolder);
    // A new file is unknown to the browser until the index has read it, so the rebuild comes
    // before the query.
    ASSERT_TRUE(index->rebuildLibraryIndex("My Sounds"));
    query();
    const Names listed = rows();
    // Sorted by name, the two entries are neighbours: rows 4 and 5.
    const int first = int(std::find(listed.begin(), listed.end(), "Pluck") - listed.begin());
    ASSERT_EQ(listed[size_t(first) + 1], "Pluck");

    // A reference to the browser's own entry, so the assignments below change what
    // selectCurrentEntry looks for.
    SimpleEntryDescriptor& current = browser->getCurrentEntry();
    browser->getEntryNameDisplay()->setText("Pluck");
    current.name = "Pluck";
    for (const char* library : {"Core Library", "My Sounds"})
    {
        // The name fits both rows, so the library alone decides which of them is selected.
        current.library = library;
        browser->selectCurrentEntry(-1);
        const int row = browser->getCurrentList()->getSelectedIndex();
        ASSERT_GE(row, 0);
        EXPECT_STREQ(browser->getRowLibraries().at(row)->getText(), library);
        SimpleEntryDescriptor selected;
        XjString extension;
        ASSERT_TRUE(browser->getSelectedEntry(selected, &extension));
        EXPECT_STREQ(selected.library.getText(), library);
        // The extension comes without its dot.
        EXPECT_STREQ(extension.getText(), "prt_nbr");
    }
    current.library = "Elsewhere"; // no row of that library: the last row of the name
    browser->selectCurrentEntry(-1);
    EXPECT_EQ(browser->getCurrentList()->getSelectedIndex(), first + 1);
}

TEST_F(BrowserPane, TheListLayoutShowsTheInformationPageAboveAShorterList)
{
    browser->setListLayout(0);
    // Copied and not bound to a reference as in clickValue, because the next layout change gives
    // the list another size.
    const CRect tall = browser->getCurrentList()->asPane().getViewSize();
    browser->setListLayout(1);
    const CRect shorter = browser->getCurrentList()->asPane().getViewSize();
    EXPECT_GT(tall.getHeight(), shorter.getHeight());
    EXPECT_EQ(rows(), kAll) << "the rows stay";

    auto image = widgettest::renderInPlace(*browser);
    browser->getCurrentList()->setCurrentIndex(0, 1);
    auto selected = widgettest::renderInPlace(*browser);
    // Covers the start of the first row. Pixels of the selection colour are counted before and
    // after selecting it, so the check does not depend on where the letters fall.
    const CRect row(shorter.left + 2, shorter.top + 2, shorter.left + 300, shorter.top + 14);
    EXPECT_GT(widgettest::countPixels(*selected, row, kListSelectionColour), widgettest::countPixels(*image, row, kListSelectionColour));
}

TEST_F(BrowserPane, RowsCarryTheirRatingAsMark)
{
    GOTextList* list = browser->getCurrentList()->getList();
    const Names listed = rows();
    // Looked up by name, so the test does not depend on row numbers. The ratings include 0, which
    // has to arrive as mark 0.
    const std::map<std::string, int> ratings = {{"Round Bass", 5}, {"Unison Strings", 2}, {"Deep Bass", 0}};
    for (const auto& [name, rating] : ratings)
    {
        const auto at = std::find(listed.begin(), listed.end(), name);
        ASSERT_NE(at, listed.end());
        EXPECT_EQ(list->getLineMark(int(at - listed.begin())), rating) << name;
    }
}

namespace
{
/** A browser whose query runs for the SoundMatch tab against a fixed reference. */
class SoundMatchBrowser : public ObjectIndexBrowser
{
public:
    using ObjectIndexBrowser::ObjectIndexBrowser;
    // Set before runQuery, because prepareQuery copies it into the input of each query.
    SoundMatchReference reference;

protected:
    void prepareQuery(BrowserQueryInput& input) override
    {
        // The base class fills the input first; the two fields set afterwards are then sure to
        // hold this test's values.
        ObjectIndexBrowser::prepareQuery(input);
        input.soundMatchTab = true;
        input.reference = reference;
    }
};
} // namespace

TEST_F(BrowserPane, InTheSoundMatchTabTheMarkIsTheScoreAgainstTheBest)
{
    // A second browser over the same index, without a listener, so the fixture's own browser keeps
    // its list.
    SoundMatchBrowser matching(nullptr, -1, 5, 177);
    matching.buildControls("Patch", 0, 0, index.get(), nullptr, 1, nullptr, true);
    // Soft Pad's own attributes, each worth 1: Category, Type, Mood and Genre give FM Bell one shared value.
    SimpleEntryDescriptor softPad;
    softPad.name = "Soft Pad";
    // Genre is given twice, so the reference carries two genres and an entry can match either one.
    softPad.attributes.fromText("Type=Synth;Genre=Ambient;Genre=Cinematic;Mood=Warm;Category=Pad;", true);
    matching.reference = makeSoundMatchReference(softPad, nullptr);
    matching.runQuery(0, true);
    ASSERT_TRUE(matching.waitForQuery(10000));
    GOTextList* list = matching.getCurrentList()->getList();
    char text[256];
    // Collected by name, so the checks hold whatever order the scores give the rows.
    std::map<std::string, int> marks;
    for (int i = 0; i < list->getLineCount(); ++i)
    {
        list->getLineText(i, text, sizeof(text));
        marks[text] = list->getLineMark(i);
    }
    // Soft Pad scores 5 + 2 name words x 3 + 1 = 12, the best: 20; Unison Strings 3 (Synth, Cinematic, Warm): 5.
    EXPECT_EQ(matching.getLastResult().soundMatchMax, 12);
    EXPECT_EQ(marks["Soft Pad"], 20);
    // A mark is the score scaled so that the best one becomes 20: 3 x 20 / 12 gives 5, and Noise
    // Hit, which shares nothing, stays at 0.
    EXPECT_EQ(marks["Unison Strings"], 3 * 20 / 12);
    EXPECT_EQ(marks["Noise Hit"], 0);
}

TEST_F(BrowserPane, TheAttributeColumnsFollowTheLibrarysPreferredNamesForTheCategory)
{
    XjStringList preferred;
    preferred.add("Mood");
    preferred.add("SubCategory");
    // Preferred names are kept for a library and a category together, so the test must choose both
    // My Sounds and Synth before they apply.
    browser->setLibraryAttributeNames("My Sounds", "Synth", preferred);
    chooseAttribute(1, "Type");
    ASSERT_TRUE(browser->getValueWidget(0)->selectEntryByText("My Sounds", false));
    browser->getValueList(1)->setCurrentIndex(browser->getValueList(1)->getList()->indexOfText("Synth"), 1);

    // Goes through the columns after column 1 in the order of the names: Mood to 2, SubCategory to
    // 3, and the default Author to 4, where the names have run out. It also starts the query, so
    // no report is needed.
    browser->setupExtraAttributeColumns();
    ASSERT_TRUE(browser->waitForQuery(10000));
    const auto shown = [this](int column)
    {
        XjString text;
        browser->getTitleMenu(column)->getCurrentText(text);
        return std::string(text.getText());
    };
    EXPECT_EQ(shown(2), "Mood");
    EXPECT_EQ(browser->getColumnState(2), ObjectIndexBrowser::kColumnAttributeFixed);
    // "SubCategory" is a title only: the column stays free, and the query that follows rebuilds its menu from
    // the attributes the entries carry. The default "Author" where the list ends filters as a named one does.
    EXPECT_EQ(browser->getColumnState(3), ObjectIndexBrowser::kColumnFree);
    EXPECT_EQ(browser->getColumnState(4), ObjectIndexBrowser::kColumnAttributeFixed);
    EXPECT_EQ(shown(4), "Author");
    // Both entries of My Sounds are Synth, and neither Mood nor Author has a value chosen, so the
    // new columns filter nothing out.
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Warm Pad 2"}));

    // Nothing was stored for My Sounds with FM, so the names given for Synth must not be left
    // standing.
    browser->getValueList(1)->setCurrentIndex(browser->getValueList(1)->getList()->indexOfText("FM"), 1);
    browser->setupExtraAttributeColumns();
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(shown(2), "Type") << "no preferred names for this category: the default columns";
    EXPECT_EQ(browser->getColumnState(2), ObjectIndexBrowser::kColumnAttributeFixed);
}

namespace
{
/** A browser in the random order (its shuffle button pressed). */
class ShuffledBrowser : public ObjectIndexBrowser
{
public:
    using ObjectIndexBrowser::ObjectIndexBrowser;
    // Overriding the sort mode is enough, as the query asks the browser for it; no button is built
    // or pressed.
    int getSortMode() override { return kSortRandom; }
};
} // namespace

TEST_F(BrowserPane, EveryQueryInTheRandomOrderShufflesAnew)
{
    ShuffledBrowser shuffled(nullptr, -1, 5, 177);
    shuffled.buildControls("Patch", 0, 0, index.get(), nullptr, 1, nullptr, true);
    std::vector<Names> orders;
    for (int i = 0; i < 3; ++i)
    {
        shuffled.runQuery(0, true);
        ASSERT_TRUE(shuffled.waitForQuery(10000));
        Names order;
        XjString name;
        for (int row = 0; row < shuffled.getCurrentList()->getList()->getLineCount(); ++row)
        {
            shuffled.getRowName(row, name);
            order.emplace_back(name.getText());
        }
        // Sorting a copy keeps the shuffled order for the comparison at the end, while a lost or
        // doubled entry would show against kAll.
        Names sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, kAll) << "a permutation of every entry";
        orders.push_back(order);
    }
    // Two equal orders in a row would still pass. Eleven entries have 39,916,800 orders, so three
    // equal ones are next to impossible if each query shuffles anew.
    EXPECT_TRUE(orders[0] != orders[1] || orders[1] != orders[2]);
}

TEST_F(BrowserPane, TheExtraColumnFiltersByItsOwnAttributeAndMode)
{
    XjStringList values;
    values.add("Warm");
    values.add("Dark");
    // The extra column comes after the five visible ones, so the checks below address it as column
    // 5.
    browser->setExtraFilter(0, "Mood", values, kColumnNot);
    browser->setExtraFilter(1, "Type", values, kColumnOr); // only column 0 is accepted
    EXPECT_EQ(browser->getColumnState(5), ObjectIndexBrowser::kColumnAttributeFixed);
    EXPECT_EQ(chosen(5), (Names{"Warm", "Dark"}));
    // The filter shows in the list with the next query. Not mode drops every entry that is Warm or
    // Dark, six of the eleven.
    query();
    EXPECT_EQ(rows(), (Names{"Bright Lead", "FM Bell", "Noise Hit", "Pluck", "Sampled Pluck"}));
}

TEST_F(BrowserPane, ShowingADirectoryClearsTheSearchAndTheOtherColumns)
{
    chooseAttribute(1, "Type");
    clickValue(1, "FM", kLButton);
    browser->setSearchText("bell");
    report(browser->getSearchField());
    // Any filter left over would show: My Sounds has no FM entry and none named "bell", so its two
    // rows appear only when both the column and the search are cleared.
    browser->showDirectory("My Sounds", "Deep Bass");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Warm Pad 2"}));
    EXPECT_EQ(browser->getSearchIndicator()->getValue(), 0.0f);
    EXPECT_EQ(chosen(1), (Names{"All"}));

    // Column 1 still offers the types, although its choice was cleared. Both entries are Synth, so
    // choosing it keeps the two rows.
    browser->selectColumnValue(1, "Synth");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Warm Pad 2"}));
}

TEST_F(BrowserPane, ShowingALibraryTheIndexLearnedOfLaterListsAndChoosesIt)
{
    // Installed after the library menu was filled: a library of its own folder, registered and indexed.
    const auto installed = userFolder.parent_path() / "Installed Keys";
    writeObject("Keys/Glass Keys.prt_nbr", "Type=Synth;", installed);
    // Proves that the menu still lacks the library, so showDirectory has to bring the menu up to
    // date before it can choose it.
    ASSERT_FALSE(browser->getValueWidget(0)->selectEntryByText("Installed Keys", false));
    // The library is named after its folder. It is registered first and then indexed under that
    // name.
    index->addLibraryFolder(installed.c_str());
    index->rebuildLibraryIndex("Installed Keys");

    browser->showDirectory("Installed Keys", "Installed Keys");
    ASSERT_TRUE(browser->waitForQuery(10000));
    XjString library;
    browser->getValueWidget(0)->getCurrentText(library);
    EXPECT_STREQ(library.getText(), "Installed Keys");
    EXPECT_EQ(rows(), (Names{"Glass Keys"}));

    // A library the index does not know opens the first entry of the menu, as before.
    browser->showDirectory("Nowhere", nullptr);
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The whole index is listed again, now with Glass Keys: 11 + 1 = 12 rows.
    EXPECT_EQ(rows().size(), kAll.size() + 1);
}

TEST_F(BrowserPane, ShowingAFolderChoosesItInTheCategoryColumnOfItsLibrary)
{
    // The library "Sharing", registered after the menu was filled, with a folder per installed package.
    const auto sharing = userFolder.parent_path().parent_path() / "Sharing";
    writeObject("Gig/Beat.prt_nbr", "Type=Synth;", sharing);
    writeObject("Gig/Fill.prt_nbr", "Type=Noise;", sharing);
    writeObject("Tour/Anthem.prt_nbr", "Type=Synth;", sharing);
    // As with the installed library above, the menu was filled before this folder was registered,
    // so showFolder must find it by itself.
    index->addLibraryFolder(sharing.c_str());
    index->rebuildLibraryIndex("Sharing");
    // Column 1 left filtering another attribute in Not mode, and a search typed.
    chooseAttribute(1, "Type");
    clickValue(1, "FM", kLButton);
    // Not mode is set on purpose: if showFolder kept it, choosing Gig would list everything except
    // Gig.
    browser->setColumnMode(1, kColumnNot, false);
    browser->setSearchText("fill");
    report(browser->getSearchField());

    struct Case
    {
        const char* library;
        const char* folder;
        Names rows;
        const char* chosen;
    };
    const Case cases[] = {
        {"Sharing", "Gig", {"Beat", "Fill"}, "Gig"},
        {"Sharing", "Tour", {"Anthem"}, "Tour"},
        {"My Sounds", "Bass", {"Deep Bass"}, "Bass"},
        // A folder the library does not hold: the whole library.
        {"Sharing", "Nowhere", {"Anthem", "Beat", "Fill"}, "All"},
    };
    // The cases share one browser, so each one also has to replace the library and folder chosen
    // by the case before it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.library) + "/" + c.folder);
        browser->showFolder(c.library, c.folder);
        ASSERT_TRUE(browser->waitForQuery(10000));
        EXPECT_EQ(rows(), c.rows);
        XjString text;
        browser->getValueWidget(0)->getCurrentText(text);
        EXPECT_STREQ(text.getText(), c.library);
        browser->getTitleMenu(1)->getCurrentText(text);
        // Column 1 came in showing Type and is switched to Category, where the folder names are
        // the values.
        EXPECT_STREQ(text.getText(), "Category");
        EXPECT_EQ(chosen(1), (Names{c.chosen}));
        EXPECT_EQ(browser->getModeMenu(1)->getCurrentIndex(), kColumnOr);
    }

    // A column 1 the program fixed to another attribute keeps it; the library opens whole.
    browser->setColumnAttribute(1, "Type");
    browser->showFolder("Sharing", "Gig");
    ASSERT_TRUE(browser->waitForQuery(10000));
    // Gig is a category and not a type, so it cannot be chosen in this column, and the entries of
    // both folders are listed.
    EXPECT_EQ(rows(), (Names{"Anthem", "Beat", "Fill"}));
    XjString title;
    browser->getTitleMenu(1)->getCurrentText(title);
    EXPECT_STREQ(title.getText(), "Type");
}

TEST_F(BrowserPane, RefreshingOneLibraryNeedsOneChosenAndReadsItsNewObjects)
{
    NoticeRecorder notices;
    // Written before the first refresh, so the eleven rows counted after it show that the refused
    // call read nothing new.
    writeObject("Keys/Glass Keys.prt_nbr", "Type=Synth;", userFolder);
    browser->refreshIndex(true, true);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0], "Notice|Select a library in the DIRECTORY menu, then use opt-click to refresh it");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rows().size(), 11u) << "nothing was rebuilt";

    // With a library chosen the same call goes through, and the list, filtered to that library,
    // gains Glass Keys between its two older entries.
    ASSERT_TRUE(browser->getValueWidget(0)->selectEntryByText("My Sounds", false));
    browser->refreshIndex(true, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Glass Keys", "Warm Pad 2"}));
}
