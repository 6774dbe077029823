/*
 * Checks two things the browser displays: the tags line that formatTagsText adds to a text already
 * begun, and the three column titles that preferredColumnTitles picks for a library and category.
 * The first needs only a parsed entry, the second the fixture's index, built afresh for each test.
 */
#include "BrowserTestSupport.h"

#include "gui/browser/BrowserTagsText.h"

using namespace browsertest;

TEST(BrowserTagsText, CategoriesThenVisibleTagsThenTheLastKeyword)
{
    struct Case
    {
        const char* attributes;
        const char* expected;
    };
    // In the first case Category and SubCategory lead although Type is written first, the two
    // Genre values come together, k2 stands without k1, and author and Rtng are left out.
    const Case cases[] = {
        {"Type=Synth;Category=Bass;Genre=Funk;SubCategory=Sub;author=Ann;Rtng=5;Keywords=k1;Keywords=k2;Genre=Pop;",
         "AUTHOR: Ann\nTAGS: Bass, Sub, Synth, Funk, Pop, k2"},
        // Without a keyword the last comma becomes a blank.
        {"Category=Pad;Patch Author=Bo;Soundsources=Air;Mood=Calm;", "AUTHOR: Ann\nTAGS: Pad, Calm  "},
        {"Osc Type=Saw;", "AUTHOR: Ann\nTAGS: Saw  "},
        // Only hidden tags: the text stays as it was.
        {"Rtng=3;_SoundMatch=4;Library=Core;Featured Order=2;author=Ann;", "AUTHOR: Ann\n"},
    };
    for (const Case& c : cases)
    {
        SimpleEntryDescriptor entry;
        entry.attributes.fromText(c.attributes, true);
        // Starting with a line already present shows that tags are appended, never replacing it.
        XjString text("AUTHOR: Ann\n");
        formatTagsText(entry, text);
        EXPECT_STREQ(text.getText(), c.expected) << c.attributes;
    }
}

using BrowserPreferredColumns = PatchIndexFixture;

TEST_F(BrowserPreferredColumns, TheLibrarysNamesForTheCategoryElseTypeGenreAuthor)
{
    PreferredColumnTitles titles = preferredColumnTitles(*index, "My Sounds", "Bass");
    EXPECT_EQ(titles.title, (std::array<std::string, 3>{"Type", "Genre", "Author"}));
    EXPECT_EQ(titles.setsAttribute, (std::array<bool, 3>{true, true, true})) << "the default columns filter";

    XjStringList names;
    names.add("Mood");
    names.add("SubCategory");
    // Two names for three columns: the third keeps its default, "Author".
    index->setLibraryAttributeNames("My Sounds", "Bass", names);
    titles = preferredColumnTitles(*index, "My Sounds", "Bass");
    EXPECT_EQ(titles.title, (std::array<std::string, 3>{"Mood", "SubCategory", "Author"}));
    // "SubCategory" is accepted as a title, but its column sets no attribute.
    EXPECT_EQ(titles.setsAttribute, (std::array<bool, 3>{true, false, true}));
    // Another category of the same library has no names of its own.
    EXPECT_EQ(preferredColumnTitles(*index, "My Sounds", "Pad").title[0], "Type");
}
