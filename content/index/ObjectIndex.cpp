/*
 * Answers searches over an index document held as a TinyXML tree: which entries pass, in what
 * order they are delivered, and which attribute names or values they carry. Listings and walks
 * share one path: collectPassing runs each entry of the first "INDEX" element through
 * IndexEntryText::passes and gathers raw element pointers. The document owns those elements, so a
 * callback must not drop or reparse it while entries are being delivered. query adds ordering on
 * top of the virtual walk.
 */
#include "content/index/ObjectIndex.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>

namespace
{
// TinyXML answers null for a missing attribute, and the C string functions need a real string. A
// missing attribute therefore compares like an empty one.
const char* textOr(const char* text)
{
    return text != nullptr ? text : "";
}

bool equalsNoCase(const char* a, const char* b)
{
    return strcasecmp(textOr(a), textOr(b)) == 0;
}

/** Whether some "ATTR" child has that name and one of the values (any case); an empty list never matches. */
bool meetsFilter(const TiXmlElement* entry, const char* name, const XjStringList& values)
{
    for (const TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
         attr = attr->NextSiblingElement("ATTR"))
    {
        // A name may occur on several pairs, so a wrong value only moves on to the next pair: with
        // Genre=Pad and Genre=Lead, the filter value "lead" passes on the second.
        if (!equalsNoCase(attr->Attribute("NAME"), name)) continue;
        const char* value = attr->Attribute("VALUE");
        for (int k = 0; k < values.count; ++k)
            if (equalsNoCase(value, values.at(k)->getText())) return true;
    }
    return false;
}

// The text must not be null. An empty one would match the first pair found, which is why passes
// calls this only for two characters or more.
bool anyValueContains(const TiXmlElement* entry, const char* text)
{
    for (const TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
         attr = attr->NextSiblingElement("ATTR"))
        if (strcasestr(textOr(attr->Attribute("VALUE")), text) != nullptr) return true;
    return false;
}

ArchiveElement cursorOn(TiXmlElement* element)
{
    ArchiveElement cursor;
    cursor.setNode(element);
    cursor.name = element->Value();
    return cursor;
}

/** Adds each passing entry's names, or the values of one attribute with their counters. */
class ValueListBuilder
{
public:
    ValueListBuilder(XjStringList& o, const char* a, const AttributeValueCounts& c)
        : out(o), attribute(a), counts(c)
    {
        // A counter without a condition name is switched off here, so add needs to test only the
        // pointer. This changes the builder's own copy of the struct; the vectors stay the
        // caller's.
        if (counts.counts1 == nullptr || textOr(counts.condition1Name)[0] == 0) counts.counts1 = nullptr;
        if (counts.counts2 == nullptr || textOr(counts.condition2Name)[0] == 0) counts.counts2 = nullptr;
    }

    void add(const TiXmlElement* entry)
    {
        // Conditions are judged once for the whole entry, since the pair that meets one may come
        // before or after the pair being listed.
        const bool holds1 =
            counts.counts1 != nullptr && hasPair(entry, counts.condition1Name, counts.condition1Value);
        const bool holds2 =
            counts.counts2 != nullptr && hasPair(entry, counts.condition2Name, counts.condition2Value);
        for (const TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
             attr = attr->NextSiblingElement("ATTR"))
        {
            const char* name = textOr(attr->Attribute("NAME"));
            if (attribute == nullptr)
            {
                // Without an attribute the list collects names, and the counters are not touched.
                out.addUniqueText(name, false);
                continue;
            }
            // The name must match in exact case here, unlike in the filters.
            if (std::strcmp(name, attribute) != 0) continue;
            const char* value = textOr(attr->Attribute("VALUE"));
            // A result of 0 is taken as "newly added". Each new value then gets its own zero
            // counter, so counter i belongs to out's item i. That holds only if out and the
            // vectors start out equally long, normally empty.
            const bool added = out.addUniqueText(value, false) == 0;
            if (counts.counts1 == nullptr) continue;
            if (added)
            {
                counts.counts1->push_back(0);
                if (counts.counts2 != nullptr) counts.counts2->push_back(0);
            }
            // The second counter lies behind the first condition: it counts entries that meet
            // both. With three entries of one value, two meeting condition 1 and one of these also
            // condition 2, the counters read 2 and 1.
            if (!holds1) continue;
            const int at = out.indexOfText(value, false);
            if (at < 0) continue;
            // The bounds test covers values that were in out beforehand and have no counter.
            if (at < static_cast<int>(counts.counts1->size())) ++(*counts.counts1)[at];
            if (holds2 && at < static_cast<int>(counts.counts2->size())) ++(*counts.counts2)[at];
        }
    }

private:
    // Name and value must sit on the same pair, both in exact case.
    static bool hasPair(const TiXmlElement* entry, const char* name, const char* value)
    {
        for (const TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
             attr = attr->NextSiblingElement("ATTR"))
            if (std::strcmp(textOr(attr->Attribute("NAME")), textOr(name)) == 0 &&
                std::strcmp(textOr(attr->Attribute("VALUE")), textOr(value)) == 0)
                return true;
        return false;
    }

    XjStringList& out;
    const char* attribute;
    AttributeValueCounts counts;
};
} // namespace

//==============================================================================
const char* IndexEntryText::attributeAmongFirst(const TiXmlElement* element, const char* attribute,
                                                int maxAttributes)
{
    const TiXmlAttribute* a = element != nullptr ? element->FirstAttribute() : nullptr;
    // Counts attributes in document order: with a limit of 2, a match in third place still answers
    // null.
    for (int i = 0; a != nullptr && i < maxAttributes; ++i, a = a->Next())
        if (std::strcmp(a->Name(), attribute) == 0) return a->Value();
    return nullptr;
}

bool IndexEntryText::passes(const TiXmlElement* entry, const XjStringList* filterNames,
                            const XjStringList* filterValues, const char* text)
{
    const bool hasText = text != nullptr && text[0] != 0;
    // One character is compared with the first letter of the name: "p" finds "Piano" but not
    // "Grand Piano", while "pi" finds both.
    const bool singleChar = hasText && text[1] == 0;
    bool nameMatched = false;
    if (filterNames != nullptr)
    {
        const char* name = textOr(entry->Attribute("NAME"));
        if (name[0] != 0 && hasText)
            nameMatched = singleChar ? std::toupper(static_cast<unsigned char>(name[0])) ==
                                           std::toupper(static_cast<unsigned char>(text[0]))
                                     : strcasestr(name, text) != nullptr;
        // Filters are joined by "and", and filterValues is an array parallel to filterNames. It
        // may be null only when there are no filters, because the loop then never reads it.
        const int filters = std::min(filterNames->count, ObjectIndex::kMaxFilters);
        for (int i = 0; i < filters; ++i)
            if (filterValues == nullptr ||
                !meetsFilter(entry, filterNames->at(i)->getText(), filterValues[i]))
                return false;
    }
    if (!hasText || nameMatched) return true;
    // Reached when the name did not match. A single character stops here, as it would occur in
    // nearly any value.
    return !singleChar && anyValueContains(entry, text);
}

//==============================================================================
void ObjectIndex::getAttributeNames(XjStringList& out)
{
    // An empty list runs no filter, so the null values array is never read.
    XjStringList noFilter;
    getAttributeNames(out, &noFilter, nullptr);
}

void ObjectIndex::query(const XjStringList* filterNames, const XjStringList* filterValues,
                        ObjectIndexCallback& callback, const char* text, int mode)
{
    // Streaming hands the callback straight to walk; the other modes gather the entries first.
    if (mode == kSortStreamed)
    {
        walk(filterNames, filterValues, callback, text);
        return;
    }
    class Collector : public ObjectIndexCallback
    {
    public:
        void entryFound(ArchiveElement& entry) override
        {
            // Keeps the element, not the cursor, because the cursor is valid only during this
            // call.
            found.push_back(static_cast<TiXmlElement*>(entry.node));
        }
        std::vector<TiXmlElement*> found;
    } collector;
    walk(filterNames, filterValues, collector, text);
    deliverSorted(collector.found, callback, mode);
}

void ObjectIndex::deliverSorted(std::vector<TiXmlElement*>& entries, ObjectIndexCallback& callback, int mode)
{
    auto byName = [](const TiXmlElement* a, const TiXmlElement* b)
    { return strcasecmp(textOr(a->Attribute("NAME")), textOr(b->Attribute("NAME"))) < 0; };
    // Names compare without case and a missing name sorts as empty. Descending order swaps the
    // arguments; negating the result would make equal names each precede the other, which
    // std::sort forbids. Entries with equal names come in no fixed order. A mode not listed here
    // keeps the order of walk.
    if (mode == kSortByName)
        std::sort(entries.begin(), entries.end(), byName);
    else if (mode == kSortByNameDescending)
        std::sort(entries.begin(), entries.end(),
                  [&](const TiXmlElement* a, const TiXmlElement* b) { return byName(b, a); });
    else if (mode == kSortShuffled)
        // A comparator answering at random breaks the sort's contract; a shuffle gives the intended order.
        std::shuffle(entries.begin(), entries.end(), std::minstd_rand(static_cast<unsigned>(std::rand())));
    for (TiXmlElement* entry : entries)
    {
        // Each entry gets a fresh cursor, so a callback that moves its cursor does not disturb the
        // next delivery.
        ArchiveElement cursor = cursorOn(entry);
        callback.entryFound(cursor);
    }
}

bool ObjectIndex::getEntryName(const ArchiveElement& entry, XjString& name)
{
    return entry.getAttribute("NAME", name);
}

bool ObjectIndex::isReadOnly(const SimpleEntryDescriptor*)
{
    return true;
}

//==============================================================================
ObjectIndexImp::ObjectIndexImp() = default;
// Defined here because the header only forward-declares TiXmlDocument, and unique_ptr needs the
// full type to delete it.
ObjectIndexImp::~ObjectIndexImp() = default;

TiXmlElement* ObjectIndexImp::firstIndexElement() const
{
    return document != nullptr ? document->FirstChildElement("INDEX") : nullptr;
}

void ObjectIndexImp::collectPassing(const XjStringList* filterNames, const XjStringList* filterValues,
                                    const char* text, std::vector<TiXmlElement*>& out) const
{
    TiXmlElement* index = firstIndexElement();
    if (index == nullptr) return;
    for (TiXmlElement* entry = index->FirstChildElement("ENTRY"); entry != nullptr;
         entry = entry->NextSiblingElement("ENTRY"))
        if (IndexEntryText::passes(entry, filterNames, filterValues, text)) out.push_back(entry);
}

void ObjectIndexImp::walk(const XjStringList* filterNames, const XjStringList* filterValues,
                          ObjectIndexCallback& callback, const char* text)
{
    std::vector<TiXmlElement*> passing;
    // The selection is complete before the first callback runs.
    collectPassing(filterNames, filterValues, text, passing);
    for (TiXmlElement* entry : passing)
    {
        ArchiveElement cursor = cursorOn(entry);
        callback.entryFound(cursor);
    }
}

void ObjectIndexImp::getAttributeNames(XjStringList& out, const XjStringList* filterNames,
                                       const XjStringList* filterValues)
{
    std::vector<TiXmlElement*> passing;
    collectPassing(filterNames, filterValues, nullptr, passing);
    ValueListBuilder builder(out, nullptr, AttributeValueCounts());
    for (const TiXmlElement* entry : passing)
        builder.add(entry);
}

void ObjectIndexImp::getAttributeValues(const char* attribute, XjStringList& out,
                                        const XjStringList* filterNames, const XjStringList* filterValues,
                                        const AttributeValueCounts& counts)
{
    // The builder would read a null attribute as a request for names.
    if (attribute == nullptr) return;
    std::vector<TiXmlElement*> passing;
    collectPassing(filterNames, filterValues, nullptr, passing);
    ValueListBuilder builder(out, attribute, counts);
    for (const TiXmlElement* entry : passing)
        builder.add(entry);
}

bool ObjectIndexImp::parseDocument(const char* text, size_t length, XjString& error)
{
    // The old document is replaced even when parsing fails, so element pointers taken from it are
    // invalid after this call either way.
    document.reset(ObjectArchive::parseText(text, length, "index", error));
    if (document == nullptr) return false;
    // Looks for the first element, so a declaration or comment ahead of the root is skipped.
    const TiXmlElement* root = document->FirstChildElement();
    if (root == nullptr || std::strcmp(root->Value(), "INDEX") != 0)
    {
        error = "the document is not an index";
        document.reset();
        return false;
    }
    return true;
}

void ObjectIndexImp::dropDocument()
{
    document.reset();
}

int ObjectIndexImp::indexVersion() const
{
    const TiXmlElement* index = firstIndexElement();
    int version = 1;
    // A "VERSION" that is not a number also counts as 1.
    if (index == nullptr || index->QueryIntAttribute("VERSION", &version) != TIXML_SUCCESS) return 1;
    return version;
}
