/*
 * Checks the list of name and value pairs behind an entry: its text form, its adding and removing,
 * its lookups and its formatted output. Most tests build a group from text with parsed and compare
 * the whole list through pairsOf, so a wrong order or an extra pair fails as well. Exact and
 * case-blind comparison differ from method to method, and many of the inputs are chosen to tell
 * them apart.
 */
#include "content/index/AttributeValueGroup.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads by index until getAt reports that there is no such pair, which keeps order and duplicates
// visible to the comparison.
Pairs pairsOf(const AttributeValueGroup& group)
{
    Pairs pairs;
    XjString name, value;
    for (int i = 0; group.getAt(i, &name, &value); ++i)
        pairs.emplace_back(name.getText(), value.getText());
    return pairs;
}

std::string textOf(const AttributeValueGroup& group, bool withLocation)
{
    XjString text;
    group.toText(text, withLocation);
    // The length is tested first, so an empty result becomes an empty std::string without relying
    // on what getText returns for it.
    return text.getLength() > 0 ? text.getText() : "";
}

AttributeValueGroup parsed(const char* text)
{
    AttributeValueGroup group;
    group.fromText(text, true);
    return group;
}
} // namespace

TEST(AttributeValueGroup, ReservedCharactersAreEscapedAndReadBack)
{
    // In the text form "=" inside a name or value becomes "~" and ";" becomes "^", while a literal
    // "~" or "^" is doubled. So "x;y=z^" is written as "x^y~z^^".
    const struct
    {
        Pairs pairs;
        const char* text;
    } cases[] = {
        {{{"Category", "Bass"}, {"Notes", "a=b;c"}}, "Category=Bass;Notes=a~b^c;"},
        {{{"Notes", "x;y=z^"}}, "Notes=x^y~z^^;"},
        {{{"a~b", "c^;d"}}, "a~~b=c^^^d;"},
        {{{"size", "1234"}}, "size=1234;"},
    };
    for (const auto& c : cases)
    {
        AttributeValueGroup group;
        for (const auto& [name, value] : c.pairs)
            group.add(name.c_str(), value.c_str(), true);
        // Each case runs both ways: the pairs must give the text, and the text must give the same
        // pairs.
        EXPECT_EQ(textOf(group, true), c.text);
        EXPECT_EQ(pairsOf(parsed(c.text)), c.pairs) << c.text;
    }
}

TEST(AttributeValueGroup, ParsingSkipsEmptyPiecesAndTrimsBlanks)
{
    // Pieces without a name, a value or an equals sign yield no pair. Leading blanks of names and
    // values go, but a blank before "=" stays in the name, and of two blanks at the end of a value
    // one remains.
    const struct
    {
        const char* text;
        Pairs pairs;
    } cases[] = {
        {"a=b;;c=d;", {{"a", "b"}, {"c", "d"}}},
        {";=x;y=;", {}},
        {" Category = Bass ;", {{"Category ", "Bass"}}},
        {"\tType=\t Pad", {{"Type", "Pad"}}},
        {"Notes=two  ", {{"Notes", "two "}}},
        {"noequals;k=v\r", {{"k", "v"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairsOf(parsed(c.text)), c.pairs) << '"' << c.text << '"';
}

TEST(AttributeValueGroup, SingleValuedAddReplacesEveryCaseOfTheName)
{
    AttributeValueGroup group;
    group.add("category", "Bass", true);
    group.add("Category", "Lead", true);
    // "lead" equals the stored "Lead" when case is ignored, and so do the names, so this adds
    // nothing.
    group.add("CATEGORY", "lead", true);
    EXPECT_EQ(pairsOf(group), (Pairs{{"category", "Bass"}, {"Category", "Lead"}})) << "no equal pair twice";
    // With false the new pair replaces those under every spelling of the name, leaving one.
    group.add("Category", "Pad", false);
    EXPECT_EQ(pairsOf(group), (Pairs{{"Category", "Pad"}}));
    // An empty value and a null name are both refused, so the count stays at 1.
    group.add("Type", "", false);
    group.add(nullptr, "x", false);
    EXPECT_EQ(group.count(), 1);
}

TEST(AttributeValueGroup, LocationAttributesAreWrittenOnlyWhenAskedAndSurviveAPartialParse)
{
    AttributeValueGroup group = parsed("Library=Core;Directory=d;SubCategory=s;MyCategoryNotes=n;Type=Pad;");
    // Without the location flag the first four pairs are left out of the text; with it the text
    // equals the input again.
    EXPECT_EQ(textOf(group, false), "Type=Pad;");
    EXPECT_EQ(textOf(group, true), "Library=Core;Directory=d;SubCategory=s;MyCategoryNotes=n;Type=Pad;");

    AttributeValueGroup kept;
    kept.add("Library", "Core Library", false);
    kept.add("Type", "Pad", false);
    // Parsing with false keeps the location pair already in the group, while the old "Type" is
    // replaced by what the text holds.
    kept.fromText("Type=Lead;Mood=Dark;", false);
    EXPECT_EQ(pairsOf(kept), (Pairs{{"Library", "Core Library"}, {"Type", "Lead"}, {"Mood", "Dark"}}));
}

TEST(AttributeValueGroup, SortingByNameKeepsTheOrderOfEqualNames)
{
    // "b" and "B" are equal to the sort, so they must stay in the order of the text, 1 before 3.
    AttributeValueGroup group = parsed("b=1;a=2;B=3;c=4;");
    group.sortByName();
    EXPECT_EQ(pairsOf(group), (Pairs{{"a", "2"}, {"b", "1"}, {"B", "3"}, {"c", "4"}}));
}

TEST(AttributeValueGroup, LookupsAndRemovalsFollowTheirCaseRules)
{
    AttributeValueGroup group = parsed("Type=Pad;Mood=Dark;mood=Warm;Mood=dark;Type=Lead;");
    XjStringList values;
    group.getValues("MOOD", values);
    // "Dark", "Warm" and "dark" all belong to a spelling of "Mood" and differ exactly, so none is
    // merged.
    ASSERT_EQ(values.count, 3); // distinct by the plain list's exact test
    EXPECT_STREQ(values.at(1)->getText(), "Warm");
    XjString first;
    // The result is the position of the pair in the group: "Type" is at 0 and the first "Mood" at
    // 1.
    EXPECT_EQ(group.getFirstValue("mood", first), 1);
    EXPECT_STREQ(first.getText(), "Dark");
    // A failed lookup also empties the output, so the "Dark" from before must be gone.
    EXPECT_EQ(group.getFirstValue("Size", first), -1);
    EXPECT_STREQ(first.getText(), "");
    EXPECT_TRUE(group.contains("TYPE", "lead"));
    EXPECT_TRUE(group.contains("type", nullptr));
    EXPECT_FALSE(group.contains("Type", "Keys"));

    // With a value the first matching pair goes (any case); without, the exact name's pairs go.
    const XjString dark("DARK");
    // "DARK" matches both "Dark" and "dark" under "Mood", and the earlier one is removed.
    group.remove(XjString("Mood"), &dark);
    EXPECT_EQ(pairsOf(group), (Pairs{{"Type", "Pad"}, {"mood", "Warm"}, {"Mood", "dark"}, {"Type", "Lead"}}));
    // The pair named "mood" survives because the name is compared exactly here.
    group.remove(XjString("Mood"), nullptr);
    EXPECT_EQ(pairsOf(group), (Pairs{{"Type", "Pad"}, {"mood", "Warm"}, {"Type", "Lead"}}));
}

TEST(AttributeValueGroup, FormattedValueLines)
{
    const AttributeValueGroup group = parsed("Type=Pad;Type=Lead;Mood=Dark;");
    // The expected texts show that upper changes the label and not the values. Ending 1 closes
    // with a line break, 0 leaves the trailing separator and 2 adds nothing. lastOnly gives the
    // last value, and an attribute that is absent gives no text, not even the label.
    struct Case
    {
        const char* attribute;
        const char* label;
        bool upper;
        int ending;
        bool lastOnly;
        const char* expected;
    } cases[] = {{"Type", "Types", true, 1, false, "TYPES: Pad, Lead\n"},
                 {"type", "Types", false, 0, false, "Types: Pad, Lead, "},
                 {"Type", "", false, 2, true, "Lead"},
                 {"Notes", "Notes", true, 1, false, ""}};
    for (const Case& c : cases)
    {
        XjString out;
        group.formatValues(c.attribute, c.label, out, c.upper, c.ending, c.lastOnly);
        EXPECT_EQ(std::string(out.getLength() > 0 ? out.getText() : ""), c.expected) << c.attribute;
    }
}

TEST(AttributeValueGroup, HiddenNames)
{
    for (const char* name : {"Sublayer_1", "Sublayer_6", "_private", "SubCategory", "Library", "rtng", "Project",
                             "Featured Order", "image artist url", "Keywords"})
        EXPECT_TRUE(AttributeValueGroup::isHiddenAttributeName(name, false)) << name;
    // "Sublayer_7" lies just past the hidden numbers, and "Sublayer_10" begins like the hidden
    // "Sublayer_1", so a plain prefix test would fail here.
    for (const char* name : {"Sublayer_7", "Sublayer_10", "Type", "Mood", "Osc Type"})
        EXPECT_FALSE(AttributeValueGroup::isHiddenAttributeName(name, false)) << name;
    // The same name in other letter case is visible in the loop above, so it is the flag that
    // hides it.
    EXPECT_TRUE(AttributeValueGroup::isHiddenAttributeName("osc type", true));
}
