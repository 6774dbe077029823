#include "content/index/AttributeValueGroup.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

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
        EXPECT_EQ(textOf(group, true), c.text);
        EXPECT_EQ(pairsOf(parsed(c.text)), c.pairs) << c.text;
    }
}

TEST(AttributeValueGroup, ParsingSkipsEmptyPiecesAndTrimsBlanks)
{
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
    group.add("CATEGORY", "lead", true);
    EXPECT_EQ(pairsOf(group), (Pairs{{"category", "Bass"}, {"Category", "Lead"}})) << "no equal pair twice";
    group.add("Category", "Pad", false);
    EXPECT_EQ(pairsOf(group), (Pairs{{"Category", "Pad"}}));
    group.add("Type", "", false);
    group.add(nullptr, "x", false);
    EXPECT_EQ(group.count(), 1);
}

TEST(AttributeValueGroup, LocationAttributesAreWrittenOnlyWhenAskedAndSurviveAPartialParse)
{
    AttributeValueGroup group = parsed("Library=Core;Directory=d;SubCategory=s;MyCategoryNotes=n;Type=Pad;");
    EXPECT_EQ(textOf(group, false), "Type=Pad;");
    EXPECT_EQ(textOf(group, true), "Library=Core;Directory=d;SubCategory=s;MyCategoryNotes=n;Type=Pad;");

    AttributeValueGroup kept;
    kept.add("Library", "Core Library", false);
    kept.add("Type", "Pad", false);
    kept.fromText("Type=Lead;Mood=Dark;", false);
    EXPECT_EQ(pairsOf(kept), (Pairs{{"Library", "Core Library"}, {"Type", "Lead"}, {"Mood", "Dark"}}));
}
