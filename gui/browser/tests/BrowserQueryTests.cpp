/*
 * Runs BrowserQuery over the fixture's patches and compares the answers with hand-written lists. A
 * test fills a BrowserQueryInput with column attributes, chosen values, modes and search text; run
 * returns the rows together with the menus and the selections as the query left them. Row names
 * are compared in order, except where a test sorts them first, so the expected lists pin down the
 * sorting too.
 */
#include "BrowserTestSupport.h"

#include <algorithm>
#include <map>

using namespace browsertest;

namespace
{
// One column's part of a case; column is the index into the input's columnName, selected and mode
// arrays.
struct ColumnChoice
{
    int column;
    const char* attribute;
    std::vector<std::string> values;
    int mode;
};

struct FilterCase
{
    const char* what;
    std::vector<ColumnChoice> columns;
    const char* search;
    Names expected;
};

// Turns a table row into a query input. Columns the case does not mention keep the defaults of
// BrowserQueryInput.
BrowserQueryInput inputOf(const FilterCase& c)
{
    BrowserQueryInput input;
    // Set before the loop so that a case with its own choice for column 0 can overwrite it.
    input.columnName[0] = "Library";
    for (const ColumnChoice& choice : c.columns)
    {
        input.columnName[size_t(choice.column)] = choice.attribute;
        input.selected[size_t(choice.column)] = choice.values;
        input.mode[size_t(choice.column)] = choice.mode;
    }
    input.searchText = c.search;
    return input;
}
} // namespace

using BrowserQueryTest = PatchIndexFixture;

TEST_F(BrowserQueryTest, AttributeFiltersTextAndCombinedQueriesListTheRightEntries)
{
    const Names all = {"Bright Lead", "Deep Bass", "FM Bell", "Noise Hit", "Pluck", "Round Bass",
                       "Sampled Pluck", "Soft Pad", "Tonewheel Organ", "Unison Strings", "Warm Pad 2"};
    // Several cases prove more by what they leave out. "All Halcyra" gives 9 of the 11 names,
    // without the two from My Sounds. "warm AND pad" finds Soft Pad although its name lacks
    // "warm", because its Mood value supplies that word, while the phrase "warm pad" needs both
    // together in one place. A lone "s" matches the start of the name only, so the Synth patches
    // do not all appear. "pluck" with Not Synth drops Pluck and keeps Sampled Pluck.
    const FilterCase cases[] = {
        {"no filter", {}, "Search", all},
        {"Or, one value", {{1, "Type", {"FM"}, kColumnOr}}, "", {"FM Bell"}},
        {"Or, two values", {{1, "Genre", {"Pop", "Funk"}, kColumnOr}}, "",
         {"Bright Lead", "Pluck", "Round Bass", "Sampled Pluck"}},
        {"And", {{1, "Genre", {"Ambient", "Cinematic"}, kColumnAnd}}, "", {"Soft Pad"}},
        {"Not", {{1, "Type", {"Synth"}, kColumnNot}}, "", {"FM Bell", "Noise Hit", "Sampled Pluck", "Tonewheel Organ"}},
        {"values ignore case", {{1, "Type", {"synth"}, kColumnOr}}, "",
         {"Bright Lead", "Deep Bass", "Pluck", "Round Bass", "Soft Pad", "Unison Strings", "Warm Pad 2"}},
        {"All among other values is All", {{1, "Type", {"FM", "All"}, kColumnOr}}, "", all},
        {"library then type", {{0, "Library", {"My Sounds"}, kColumnOr}, {1, "Type", {"Synth"}, kColumnOr}}, "",
         {"Deep Bass", "Warm Pad 2"}},
        {"All Halcyra lists the installed libraries", {{0, "Library", {"All Halcyra"}, kColumnOr}}, "",
         {"Bright Lead", "FM Bell", "Noise Hit", "Pluck", "Round Bass", "Sampled Pluck", "Soft Pad",
          "Tonewheel Organ", "Unison Strings"}},
        {"cascade of two columns", {{1, "Type", {"Synth"}, kColumnOr}, {2, "Mood", {"Bright"}, kColumnOr}}, "",
         {"Bright Lead", "Pluck"}},
        {"one word in name or value", {}, "pad", {"Soft Pad", "Warm Pad 2"}},
        {"two words are one phrase", {}, "warm pad", {"Warm Pad 2"}},
        {"AND needs both anywhere", {}, "warm AND pad", {"Soft Pad", "Warm Pad 2"}},
        {"OR", {}, "bass OR bell", {"Deep Bass", "FM Bell", "Round Bass"}},
        {"NOT", {}, "NOT synth", {"FM Bell", "Noise Hit", "Sampled Pluck", "Tonewheel Organ"}},
        {"one character browses by initial", {}, "s", {"Sampled Pluck", "Soft Pad"}},
        {"the placeholder in any case filters nothing", {}, "sEARCH", all},
        {"quotes are blanks", {}, "'soft'", {"Soft Pad"}},
        {"keywords are values", {}, "chime", {"FM Bell"}},
        {"attribute names are not searched", {}, "genre", {}},
        {"filter and text", {{1, "Mood", {"Warm"}, kColumnOr}}, "pad", {"Soft Pad", "Warm Pad 2"}},
        {"Not filter and text", {{1, "Type", {"Synth"}, kColumnNot}}, "pluck", {"Sampled Pluck"}},
    };
    for (const FilterCase& c : cases)
    {
        const BrowserQueryResult result = BrowserQuery::run(entries, inputOf(c));
        EXPECT_EQ(rowNames(result), c.expected) << c.what;
        // Holds for the case with no rows as well: finding nothing is not a parse error.
        EXPECT_TRUE(result.searchNotice.empty()) << c.what;
    }
}

TEST_F(BrowserQueryTest, AnUnclosedParenthesisIsReportedAndListsNothing)
{
    BrowserQueryInput input = plainInput();
    input.searchText = "(pad";
    const BrowserQueryResult result = BrowserQuery::run(entries, input);
    // rfind with position 0 tests for the prefix only; the next check then demands that some
    // reason follows it.
    EXPECT_EQ(result.searchNotice.rfind("Cannot parse search string: ", 0), 0u) << result.searchNotice;
    EXPECT_GT(result.searchNotice.size(), std::string("Cannot parse search string: ").size());
    EXPECT_TRUE(result.rows.empty());
}

// FM Bell is the only FM patch and its Mood is not Warm, so column 2 would leave no rows. The
// query then sets that column back to All and keeps FM Bell, and the result's selection shows the
// change. Column 1 keeps its choice.
TEST_F(BrowserQueryTest, AColumnLeftEmptyIsRelaxedToAllUnlessItIsAnAndColumn)
{
    BrowserQueryInput input = plainInput();
    input.columnName[1] = "Type";
    input.selected[1] = {"FM"};
    input.columnName[2] = "Mood";
    input.selected[2] = {"Warm"};
    const BrowserQueryResult relaxed = BrowserQuery::run(entries, input);
    EXPECT_EQ(rowNames(relaxed), (Names{"FM Bell"}));
    EXPECT_EQ(relaxed.selected[2], (Names{"All"}));
    EXPECT_EQ(relaxed.selected[1], (Names{"FM"}));

    // With And the same empty column stays strict: the choice remains Warm, the pass count is 0
    // and the list is empty.
    input.mode[2] = kColumnAnd;
    const BrowserQueryResult strict = BrowserQuery::run(entries, input);
    EXPECT_TRUE(strict.rows.empty());
    EXPECT_EQ(strict.selected[2], (Names{"Warm"}));
    EXPECT_EQ(strict.passCount[2], 0);
}

// Both patches of My Sounds are Synth, so a working FM filter in column 1 would remove them. Their
// presence shows that column 1 is ignored here, while columns 0 and 5 still filter.
TEST_F(BrowserQueryTest, InTheSoundMatchTabOnlyTheLibraryAndExtraColumnsFilter)
{
    BrowserQueryInput input = plainInput();
    input.soundMatchTab = true;
    input.columnName[0] = "Library";
    input.selected[0] = {"My Sounds"};
    input.columnName[1] = "Type";
    input.selected[1] = {"FM"};
    Names names = namesOf(input); // the tab orders by match score: compare as sets
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"Deep Bass", "Warm Pad 2"}));
    input.columnName[5] = "Mood";
    input.selected[5] = {"Dark"};
    input.mode[5] = kColumnNot;
    // Not Dark removes Deep Bass. The single row left needs no sorting before the comparison.
    EXPECT_EQ(namesOf(input), (Names{"Warm Pad 2"}));
}

TEST_F(BrowserQueryTest, ColumnMenusAreRebuiltFromWhatReachedEachColumn)
{
    BrowserQueryInput input = plainInput();
    input.columnName[1] = "Type";
    input.selected[1] = {"Synth"};
    input.columnName[2] = "Genre";
    // A fixed attribute keeps its title menu from being rebuilt, so column 3 must report no
    // rebuild and an empty title list.
    input.attributeFixed[3] = true;
    const BrowserQueryResult result = BrowserQuery::run(entries, input);

    EXPECT_EQ(result.titleEntries[1], (Names{"2ndary", "Genre", "Mood", "Osc Type", "Type"}));
    // Column 2 greys the attribute column 1 already shows.
    EXPECT_EQ(result.titleEntries[2], (Names{"2ndary", "Genre", "Mood", "Osc Type", "-GType"}));
    EXPECT_EQ(result.titleDisplay[2], "Genre");
    EXPECT_FALSE(result.titleRebuilt[3]);
    EXPECT_TRUE(result.titleEntries[3].empty());
    // The value lists hold the values of the entries that reached each column.
    EXPECT_EQ(result.valueEntries[2], (Names{"All", "Ambient", "Cinematic", "Funk", "Pop", "Techno"}));
    // Column 1 still offers FM, Noise and the others despite its Synth choice: a column's own
    // selection narrows the columns after it, not its own list.
    EXPECT_EQ(result.valueEntries[1], (Names{"All", "FM", "Noise", "Organ", "Sampled", "Synth"}));

    EXPECT_EQ(result.libraryMenu.top, (Names{"All", "All Halcyra", "-", "Core Library", "-", "Sharing"}));
    // Counted from zero, position 5 in top is "Sharing", just after the second separator.
    EXPECT_EQ(result.libraryMenu.userSectionStart, 5);
    EXPECT_EQ(result.libraryMenu.user, (Names{"My Sounds"}));
    EXPECT_TRUE(result.libraryMenu.ostrand.empty());
}

// An "all" behind another value, in any case, replaces the whole selection, as does an empty one.
// With All in first place the list stays as given, so {"All", "Pop"} is unchanged.
TEST(BrowserQuerySelection, AllAfterTheFirstPlaceOrNoChoiceMeansAll)
{
    const std::pair<Names, Names> cases[] = {
        {{}, {"All"}}, {{"Pop", "all"}, {"All"}}, {{"Pop", "Funk"}, {"Pop", "Funk"}}, {{"All", "Pop"}, {"All", "Pop"}}};
    // Bound by value because normaliseSelection edits its argument in place and the table is
    // const.
    for (auto [given, expected] : cases)
    {
        BrowserQuery::normaliseSelection(given);
        EXPECT_EQ(given, expected);
    }
}
