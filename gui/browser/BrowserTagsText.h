#pragma once

#include <array>
#include <string>

class SimpleProjectObjectIndex;
class XjString;
struct SimpleEntryDescriptor;

/**
    Appends an entry's one-line tags text ("TAGS: " with its categories, its other
    visible tags and its last keyword) to text; nothing at all when it has no tags.
*/
void formatTagsText(const SimpleEntryDescriptor& entry, XjString& text);

/** The titles of filter columns 2 to 4 in the attribute tab, and whether each also becomes the column's attribute. */
struct PreferredColumnTitles
{
    std::array<std::string, 3> title;
    std::array<bool, 3> setsAttribute{};
};

/**
    The preferred attribute columns of a library for a category: the library's preferred names
    (a "SubCategory" name only as a title); where it has none, the default columns "Type", "Genre" and
    "Author", which filter as the library's own names do.
*/
PreferredColumnTitles preferredColumnTitles(SimpleProjectObjectIndex& index, const std::string& library,
                                            const std::string& category);
