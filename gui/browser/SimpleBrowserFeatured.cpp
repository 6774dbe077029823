// The sound browser's featured-order curation: featuring entries by a click, dragging them to new places,
// numbering the list again and interleaving the categories.

#include "gui/browser/SimpleBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/SystemHelpers.h"
#include "gui/browser/BrowserFeaturedOrder.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
/** Moves element from to place to in a string list. */
void moveListElement(XjStringList& list, int from, int to)
{
    // The target counts in the list as it stands after the move: with A, B, C, D, moving 0 to 2
    // gives B, C, A, D. An index outside the list changes nothing.
    if (from < 0 || from >= list.count || to < 0 || to >= list.count || from == to) return;
    // The texts are copied out first because removeAll empties the list before it is filled again.
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i)
        texts.emplace_back(list.at(i)->getText() != nullptr ? list.at(i)->getText() : "");
    std::string moved = texts[size_t(from)];
    texts.erase(texts.begin() + from);
    texts.insert(texts.begin() + to, std::move(moved));
    list.removeAll();
    for (const std::string& text : texts)
        list.add(text.c_str());
}

/** The entry's "Featured Order" as a number; -1 without one. */
double featuredValue(const SimpleEntryDescriptor& entry)
{
    XjString value;
    // A negative result means that the entry lacks the attribute. A text that is no number is read
    // as 0 by strtod, which differs from the -1 for a missing value.
    if (entry.attributes.getFirstValue(FeaturedOrder::kAttribute, value) < 0 || value.getText() == nullptr) return -1.0;
    return std::strtod(value.getText(), nullptr);
}

// Only the presence of the attribute counts, whatever its text is.
bool hasFeaturedValue(const SimpleEntryDescriptor& entry)
{
    XjString value;
    return entry.attributes.getFirstValue(FeaturedOrder::kAttribute, value) >= 0;
}
} // namespace

// Flips one row between featured and not featured. The change goes to the index and to the row's
// mark, but no query runs, so the row keeps its place in the list for now.
void SimpleBrowserPane::toggleFeatured(int row)
{
    SimpleEntryDescriptor entry;
    if (!loadRowEntry(row, entry)) return;
    const bool featured = !hasFeaturedValue(entry);
    if (featured)
    {
        char text[64];
        // The counter is raised before it is added, which the -1 makes up for: a counter at 0
        // gives kFirstFeatured itself, the next click kFirstFeatured + 1.
        std::snprintf(text, sizeof(text), "%f", FeaturedOrder::kFirstFeatured - 1.0 + ++featuredCounter);
        entry.attributes.add(FeaturedOrder::kAttribute, text, false);
    }
    else
    {
        entry.attributes.removeName(FeaturedOrder::kAttribute);
    }
    index->updateEntryAttributes(entry, true);
    currentList->getList()->setLineMark(row, featured ? 1 : 0);
}

// Gives a dragged entry a number that fits between those of its new neighbours, so that the order
// holds in later queries. Only the moved entry is rewritten, unless no number can be found for the
// place.
void SimpleBrowserPane::moveFeaturedEntry(int from, int to)
{
    if (!browserShared().curationMode || to == from || to < 0) return;
    // The two lists are parallel, one path and one library for each row. Both move before any row
    // is loaded, so that to and its neighbours mean the new order.
    moveListElement(rowPaths, from, to);
    moveListElement(rowLibraries, from, to);

    SimpleEntryDescriptor entry;
    if (!loadRowEntry(to, entry) || !hasFeaturedValue(entry)) return;
    SimpleEntryDescriptor neighbour;
    // -1 stands both for a missing neighbour at either end of the list and for a neighbour without
    // a featured number.
    const double prev = to > 0 && loadRowEntry(to - 1, neighbour) ? featuredValue(neighbour) : -1.0;
    const double next = to + 1 < rowLibraries.count && loadRowEntry(to + 1, neighbour) ? featuredValue(neighbour) : -1.0;
    std::optional<double> value = FeaturedOrder::movedValue(prev, next, to == 0);
    if (!value)
    {
        if (askConfirmation("Featured Order numbers need to be recalculated.  You can manually run the Featured Order "
                            "repair tool, or the software can do it automatically now.   Before proceeding, you may "
                            "want to backup the patch library via the Finder.   Proceed with automatic recalculation?",
                            kDialogKindOkCancel, "Caution"))
        {
            // The rows already stand in the dragged order, so numbering the whole list also places
            // the moved entry, and no single write is needed after it.
            recalculateListedAttribute(0);
            return;
        }
        value = 1.0;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%f", *value);
    entry.attributes.add(FeaturedOrder::kAttribute, text, false);
    index->updateEntryAttributes(entry, true);
}

int SimpleBrowserPane::recalculateListedAttribute(int mode)
{
    if (mode != 0 || index == nullptr) return 0;
    setWaitCursor();
    float value = 999999.0f;
    int rewritten = 0;
    for (int row = 0; row < rowLibraries.count; ++row)
    {
        SimpleEntryDescriptor entry;
        if (!loadRowEntry(row, entry) || !hasFeaturedValue(entry)) continue;
        char text[64];
        std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(value));
        entry.attributes.add(FeaturedOrder::kAttribute, text, false);
        index->updateEntryAttributes(entry, true);
        value -= 1.0f;
        ++rewritten;
    }
    refreshIndex(true, true); // the chosen library, here on the editor's thread
    setArrowCursor();
    return rewritten;
}

// Lists the entries by category and featured value, collects them with their categories, and
// writes the numbers that interleave the categories.
void SimpleBrowserPane::renumberFeaturedOrder()
{
    if (!browserShared().curationMode || index == nullptr) return;
    setWaitCursor();
    // Each filter that has entries is opened up to "All", or to its first entry where there is no
    // "All", so that no column choice hides entries from the numbering.
    for (int c = 0; c < kColumns; ++c)
        if (valueWidgets[size_t(c)] != nullptr && valueWidgets[size_t(c)]->getEntryCount() > 0)
        {
            if (!valueWidgets[size_t(c)]->selectEntryByText("All", false)) valueWidgets[size_t(c)]->setCurrentIndex(0, 1);
        }
    // The special order is needed for this one query only. The member is put back at once, and the
    // sort menu does not change.
    const int savedMode = sortMode;
    sortMode = kSortCategoryFeatured;
    runQuery(0, true);
    sortMode = savedMode;
    waitForQuery(30000); // the walk below needs the rows of that order

    // The walk stops at the first entry without a value: the sort lists them last.
    std::vector<SimpleEntryDescriptor> entries;
    // Runs parallel to entries: both grow by one in the same pass, so values[i] below belongs to
    // entries[i]. An entry without a category adds an empty text to keep them in step.
    std::vector<std::string> categories;
    for (int row = 0; row < rowLibraries.count; ++row)
    {
        SimpleEntryDescriptor entry;
        if (!loadRowEntry(row, entry)) continue;
            if (!hasFeaturedValue(entry)) break;
        XjString category;
        entry.attributes.getFirstValue("Category", category);
        categories.emplace_back(category.getText() != nullptr ? category.getText() : "");
        entries.push_back(entry);
    }
    const std::vector<std::string> values = FeaturedOrder::interleavedValues(categories);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        XjString stored;
        entries[i].attributes.getFirstValue(FeaturedOrder::kAttribute, stored);
        // Entries that already carry their number are not written to the index again.
        if (stored.compare(values[i].c_str()) == 0) continue;
        entries[i].attributes.add(FeaturedOrder::kAttribute, values[i].c_str(), false);
        index->updateEntryAttributes(entries[i], true);
    }
    // This also runs a new query, so the list appears in the order just written.
    setSortMode(kSortFeatured);
    setArrowCursor();
}
