/*
 * Builds the one-line tag text of an entry and picks the titles of three filter columns. The line
 * is appended piece by piece under the entry's lock: categories first, then the other visible
 * names, keywords last, after which the trailing separator goes. The titles come from the index
 * place by place, with defaults filling what is left.
 */
#include "gui/browser/BrowserTagsText.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"

#include <mutex>
#include <strings.h>

void formatTagsText(const SimpleEntryDescriptor& entry, XjString& text)
{
    // Held for the whole method, since attributes is a reference into the entry and not a copy.
    std::lock_guard<std::recursive_mutex> guard(entry.lock);
    const AttributeValueGroup& attributes = entry.attributes;
    text.append("TAGS: ");
    const uint32_t afterLabel = text.getLength();
    attributes.formatValues("Category", nullptr, text, false, 0, false);
    attributes.formatValues("SubCategory", nullptr, text, false, 0, false);

    XjStringList names;
    attributes.getNames(names);
    for (int i = 0; i < names.count; ++i)
    {
        const char* name = names.at(i)->getText();
        if (AttributeValueGroup::isHiddenAttributeName(name, false)) continue;
        if (strcasecmp(name, "author") == 0 || strcasecmp(name, "patch author") == 0 ||
            strcasecmp(name, "soundsources") == 0)
            continue;
        attributes.formatValues(name, nullptr, text, false, 0, false);
    }
    attributes.formatValues("Keywords", nullptr, text, false, 2, true);

    if (text.endsWith(", "))
    {
        const std::string kept(text.getText(), text.getLength() - 2);
        text = (kept + "  ").c_str();
    }
    // The separator was swapped for two spaces, so the length still equals afterLabel only when no
    // value was written.
    if (text.getLength() == afterLabel) text.replaceAll("TAGS: ", "");
}

PreferredColumnTitles preferredColumnTitles(SimpleProjectObjectIndex& index, const std::string& library,
                                            const std::string& category)
{
    PreferredColumnTitles titles;
    XjStringList names;
    if (!library.empty() && !category.empty())
        index.getLibraryAttributeNames(library.c_str(), category.c_str(), names);
    static const char* const kDefaults[3] = {"Type", "Genre", "Author"};
    for (int c = 0; c < 3; ++c)
    {
        // Defaults fill by position: a library with the single name Mood gives Mood, Genre,
        // Author.
        if (c < names.count)
        {
            titles.title[c] = names.at(c)->getText();
            titles.setsAttribute[c] = titles.title[c] != "SubCategory";
        }
        else
        {
            // A free column whose name the entries lack would lose its title at the next query.
            titles.title[c] = kDefaults[c];
            titles.setsAttribute[c] = true;
        }
    }
    return titles;
}
