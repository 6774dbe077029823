/*
 * Checks how the browser query orders its rows and scores a sound match. The fixture tests fill a
 * fresh query input with a sort mode and its settings, run it over the fixture's shared entries
 * and compare the resulting names or scores with lists written out by hand. Because those lists
 * rest on the fixture's entry names, tags and libraries, a change to the fixture data has to be
 * carried over here. The name-word and weighting test builds its own small entry set instead and
 * calls the scoring functions directly.
 */
#include "BrowserTestSupport.h"

#include "gui/browser/BrowserSortModes.h"

#include <algorithm>
#include <map>
#include <set>

#include <utime.h>

using namespace browsertest;

namespace
{
// One row of the sort table: the settings put into the query and the names that must lead its
// result.
struct SortCase
{
    int mode;
    // Goes into featuredInstalledOnly. The two kSortFeatured rows differ only in this flag: with
    // it set, Deep Bass loses its first place and falls back among the entries sorted by name.
    bool installedOnly;
    /** The expected head of the list (the whole list where the order is fully defined). */
    Names expected;
};
} // namespace

using BrowserSortTest = PatchIndexFixture;

TEST_F(BrowserSortTest, EachSortModeOrdersTheFixtureAsItsKeysSay)
{
    // File dates for the newest-first order: one second apart, in this order from the newest.
    const Names byDate = {"Pluck", "Warm Pad 2", "Noise Hit", "Bright Lead", "Soft Pad", "Deep Bass",
                          "FM Bell", "Round Bass", "Sampled Pluck", "Unison Strings", "Tonewheel Organ"};
    // Each name is searched in both folders, since the list does not say which library a file
    // belongs to. The extension check keeps other files with the same stem from being dated.
    for (size_t i = 0; i < byDate.size(); ++i)
        for (const fs::path& folder : {factoryFolder, userFolder})
            for (const auto& file : fs::recursive_directory_iterator(folder))
                if (file.path().stem() == byDate[i] && file.path().extension() == ".prt_nbr")
                {
                    utimbuf times{};
                    // A larger time is newer: Pluck (i = 0) gets 2000000000 and Tonewheel Organ (i
                    // = 10) gets 1999999990. Whole-second steps keep the dates distinct even where
                    // a file system stores no fractions.
                    times.actime = times.modtime = time_t(2000000000 - long(i));
                    ASSERT_EQ(utime(file.path().c_str(), &times), 0);
                }

    const Names aToZ = {"Bright Lead", "Deep Bass", "FM Bell", "Noise Hit", "Pluck", "Round Bass",
                        "Sampled Pluck", "Soft Pad", "Tonewheel Organ", "Unison Strings", "Warm Pad 2"};
    Names zToA(aToZ.rbegin(), aToZ.rend());
    // Entries that tie on a mode's own key are expected in name order, which is why most lists end
    // in an alphabetical run: after Noise Hit and Pluck, kSortMarkedFirst lists the other nine
    // from A to Z. kSortCategoryFeatured names only three entries, so just those positions are
    // checked.
    const SortCase cases[] = {
        {kSortAToZ, false, aToZ},
        {kSortUnused, false, aToZ},
        {kSortZToA, false, zToA},
        {kSortRatings, false,
         {"Round Bass", "Soft Pad", "Sampled Pluck", "Tonewheel Organ", "Bright Lead", "Unison Strings", "Deep Bass",
          "FM Bell", "Noise Hit", "Pluck", "Warm Pad 2"}},
        {kSortFeatured, false,
         {"Deep Bass", "Round Bass", "Tonewheel Organ", "Bright Lead", "FM Bell", "Noise Hit", "Pluck",
          "Sampled Pluck", "Soft Pad", "Unison Strings", "Warm Pad 2"}},
        // The concrete browsers count a featured order only in the installed libraries.
        {kSortFeatured, true,
         {"Round Bass", "Tonewheel Organ", "Bright Lead", "Deep Bass", "FM Bell", "Noise Hit", "Pluck",
          "Sampled Pluck", "Soft Pad", "Unison Strings", "Warm Pad 2"}},
        {kSortCategoryFeatured, false, {"Deep Bass", "Round Bass", "Tonewheel Organ"}},
        {kSortMarkedFirst, false,
         {"Noise Hit", "Pluck", "Bright Lead", "Deep Bass", "FM Bell", "Round Bass", "Sampled Pluck", "Soft Pad",
          "Tonewheel Organ", "Unison Strings", "Warm Pad 2"}},
        {kSortLearnedFirst, false,
         {"Pluck", "Deep Bass", "FM Bell", "Bright Lead", "Noise Hit", "Round Bass", "Sampled Pluck", "Soft Pad",
          "Tonewheel Organ", "Unison Strings", "Warm Pad 2"}},
        {kSortNewestFirst, false, byDate},
    };
    for (const SortCase& c : cases)
    {
        // A fresh input for each case keeps the settings of one mode from leaking into the next.
        BrowserQueryInput input = plainInput();
        input.sortSettings.mode = c.mode;
        input.sortSettings.featuredInstalledOnly = c.installedOnly;
        // An entry counts as learned only when library and name both match. The expected order
        // follows the two numbers, ascending: Pluck (144, 60), then Deep Bass (176, 2), then FM
        // Bell (176, 5).
        input.sortSettings.learns = {{"Core Library", "FM Bell", 176, 5},
                                     {"Core Library", "Pluck", 144, 60},
                                     {"My Sounds", "Deep Bass", 176, 2},
                                     {"My Sounds", "Soft Pad", 144, 1}}; // another library's entry of that name
        const Names names = rowNames(BrowserQuery::run(entries, input));
        // Must stop the test here, because the next line would otherwise step past the end of a
        // result that is too short.
        ASSERT_GE(names.size(), c.expected.size()) << "mode " << c.mode;
        EXPECT_EQ(Names(names.begin(), names.begin() + long(c.expected.size())), c.expected) << "mode " << c.mode;
    }
}

TEST_F(BrowserSortTest, SoundMatchScoresByWeightedSharedValuesAndNameWords)
{
    const SimpleEntryDescriptor* softPad = nullptr;
    for (const BrowserEntry& entry : entries->getEntries())
        if (entry.name == "Soft Pad") softPad = entry.descriptor;
    // The descriptor is dereferenced below, so a fixture without this entry has to end the test
    // here.
    ASSERT_NE(softPad, nullptr);
    StandardSoundMatchWeighter weighter;

    BrowserQueryInput input = plainInput();
    input.soundMatchTab = true;
    input.reference = makeSoundMatchReference(*softPad, &weighter);
    input.sortSettings.mode = kSortAToZ; // the tab orders by score whatever the menu says
    const BrowserQueryResult best = BrowserQuery::run(entries, input);

    // Category 16, Type 8, Genre and Mood 2 each, name words 3, the same name 1; hidden names nothing.
    const std::map<std::string, int> expected = {
        {"Soft Pad", 16 + 8 + 2 + 2 + 2 + 3 + 3 + 1}, {"Warm Pad 2", 16 + 8 + 2 + 2 + 3}, {"Unison Strings", 8 + 2 + 2},
        {"Round Bass", 8 + 2}, {"Bright Lead", 8}, {"Pluck", 8}, {"Deep Bass", 8}, {"Tonewheel Organ", 2},
        {"FM Bell", 2}, {"Sampled Pluck", 0}, {"Noise Hit", 0}};
    // Keyed by name, which works because the fixture's names are unique. The row's index refers to
    // the entry set held by the result, so the name is looked up there.
    std::map<std::string, int> scores;
    for (const BrowserResultRow& row : best.rows)
        scores[best.entries->getEntries()[size_t(row.entry)].name] = row.score;
    // Comparing whole maps also catches a missing or additional row, including those that score 0.
    EXPECT_EQ(scores, expected);
    // The best possible score is that of the reference against itself: 16 + 8 + 3 * 2 + 2 * 3 + 1
    // = 37.
    EXPECT_EQ(best.soundMatchMax, 37);
    // The strict comparison accepts equal neighbours, so the order among the entries scoring 8 is
    // left open.
    EXPECT_TRUE(std::is_sorted(best.rows.begin(), best.rows.end(),
                               [](const BrowserResultRow& a, const BrowserResultRow& b) { return a.score > b.score; }));

    input.sortSettings.mode = kSortSoundMatchWorstFirst; // kept even in the tab
    const BrowserQueryResult worst = BrowserQuery::run(entries, input);
    EXPECT_TRUE(std::is_sorted(worst.rows.begin(), worst.rows.end(),
                               [](const BrowserResultRow& a, const BrowserResultRow& b) { return a.score < b.score; }));

    input.soundMatchTab = false; // back in the attribute tab: by name again
    input.sortSettings.mode = kSortAToZ;
    EXPECT_EQ(rowNames(BrowserQuery::run(entries, input)).front(), "Bright Lead");
}

TEST(BrowserSoundMatch, NameWordsDropShortWordsStopWordsAndNumbers)
{
    EXPECT_EQ(soundMatchNameWords("Warm Pad 2"), (Names{"Warm", "Pad"}));
    // Space, comma, semicolon and full stop all separate words. "x7y" stays because it is not
    // purely a number, and "Pad" shows that three letters are enough.
    EXPECT_EQ(soundMatchNameWords("The Pad,with;Strings.and 120 x7y under"), (Names{"Pad", "Strings", "x7y"}));

    auto set = std::make_shared<BrowserEntrySet>();
    const auto add = [&set](const char* name, const char* attributes)
    {
        auto descriptor = std::make_unique<SimpleEntryDescriptor>();
        descriptor->name = name;
        descriptor->attributes.fromText(attributes, true);
        // The set takes over the descriptor. Entries are read back below by position, so the order
        // of the add calls matters.
        set->addEntry(std::move(descriptor));
    };
    add("Warm Pad Soft", "Category=Pads;Genre=Chill;_SoundMatch=7;Osc Type=Saw;");
    add("Other", "Category=Pads;");
    SimpleEntryDescriptor reference;
    reference.name = "Warm Pad 2";
    reference.attributes.fromText("Category=Pads;Genre=Chill;_SoundMatch=7;Osc Type=Saw;", true);
    StandardSoundMatchWeighter weighter;
    const SoundMatchReference weighted = makeSoundMatchReference(reference, &weighter);
    const auto words = soundMatchNameWords(weighted.name);
    // Category gives 16, Genre 2, and the shared words "Warm" and "Pad" 3 each, 24 in all. The
    // equal _SoundMatch and Osc Type values add nothing under this weighter, and the names differ,
    // so there is no point for the same name.
    EXPECT_EQ(scoreSoundMatch(*set, set->getEntries()[0], weighted, words), 16 + 2 + 2 * 3);
    EXPECT_EQ(scoreSoundMatch(*set, set->getEntries()[1], weighted, words), 16);
    // Without a weighter every shared value counts 1.
    const SoundMatchReference plain = makeSoundMatchReference(reference, nullptr);
    // Here all four shared pairs count, _SoundMatch and Osc Type included, while a name word is
    // still worth 3: 4 + 6 = 10.
    EXPECT_EQ(scoreSoundMatch(*set, set->getEntries()[0], plain, words), 4 + 2 * 3);
}

TEST_F(BrowserSortTest, TheRandomOrderIsOneShufflePerQuery)
{
    BrowserQueryInput input = plainInput();
    input.sortSettings.mode = kSortRandom;
    input.sortSettings.shuffleSeed = 17;
    const Names first = rowNames(BrowserQuery::run(entries, input));
    const Names again = rowNames(BrowserQuery::run(entries, input));
    // Only the seed changes between the second and the third run, so a different order can be put
    // down to it.
    input.sortSettings.shuffleSeed = 18;
    const Names other = rowNames(BrowserQuery::run(entries, input));

    // Sorting a copy removes the shuffle. What remains must equal the plain query's list, so no
    // entry was lost or repeated.
    Names sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, namesOf(plainInput())) << "a permutation of every entry";
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(first, again) << "the same query keeps its order";
    EXPECT_NE(first, other) << "another query shuffles anew";
}
