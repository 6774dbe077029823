/*
 * Picks the release soundsources out of a project index by reading its entries without a filter
 * and testing the attributes of each.
 */
#include "content/index/ReleaseSoundsources.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"

#include <memory>

std::vector<ReleaseSoundsource> findReleaseSoundsources (SimpleProjectObjectIndex& index)
{
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    index.collectEntries (entries, nullptr, nullptr);
    std::vector<ReleaseSoundsource> found;
    for (const auto& entry : entries)
    {
        XjString library;
        // getFirstValue also fills library, so the order of the tests matters to the lines below.
        if (! entry->attributes.contains ("Cluster", "Release") || ! entry->attributes.getFirstValue ("Library", library))
            continue;
        ReleaseSoundsource source;
        // A std::string must not be built from null, so null text becomes empty and the entry is
        // dropped below.
        source.name = entry->name.getText() != nullptr ? entry->name.getText() : "";
        source.library = library.getText() != nullptr ? library.getText() : "";
        if (! source.name.empty() && ! source.library.empty())
            found.push_back (std::move (source));
    }
    return found;
}
