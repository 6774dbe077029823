#pragma once

#include "foundation/ObjectArchive.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

#include <memory>
#include <vector>

class AttributeValueGroup;
class ObjectIndex;
class TiXmlDocument;
class TiXmlElement;
struct SimpleEntryDescriptor;

/** Receives the entries a query selects: a cursor on one "ENTRY" element, valid during the call. */
class ObjectIndexCallback
{
public:
    virtual ~ObjectIndexCallback() = default;
    virtual void entryFound(ArchiveElement& entry) = 0;
};

/** Told after the data of a project index changed (outside its lock). */
class IndexDataChangeListener
{
public:
    virtual ~IndexDataChangeListener() = default;
    virtual void indexDataChanged(ObjectIndex* index) = 0;
};

/** Supplies an object's attributes from its file's whole text instead of its stored attribute text. */
class IndexAttributeSourceCallback
{
public:
    virtual ~IndexAttributeSourceCallback() = default;
    /** Adds the object's pairs to out; 1 when the object's stored attributes were found. */
    virtual int getAttributes(const char* fileText, AttributeValueGroup& out) = 0;
};

/** The value-list request of getAttributeValues: optional counters of entries meeting two conditions. */
struct AttributeValueCounts
{
    const char* condition1Name = nullptr;
    const char* condition1Value = nullptr;
    std::vector<int>* counts1 = nullptr;
    const char* condition2Name = nullptr;
    const char* condition2Value = nullptr;
    std::vector<int>* counts2 = nullptr;
};

/**
    The searchable index of browsable objects. Filters: up to five attribute
    names, each with a list of accepted values (filterValues[i] for filterNames[i]);
    an entry passes filter i when one of its pairs has that name and one of those
    values (any case). A search text matches the entry's name (its first letter
    for a one-character text) or, for longer texts, any attribute value.
*/
class ObjectIndex
{
public:
    /** Delivery orders of query. */
    enum SortMode
    {
        kSortByName = 1,
        kSortByNameDescending = 2,
        kSortShuffled = 3,
        kSortUnordered = 4,
        kSortStreamed = 7
    };
    /** Filters beyond this count are ignored. */
    static constexpr int kMaxFilters = 5;

    virtual ~ObjectIndex() = default;

    /** The distinct attribute names of every entry, appended to out. */
    virtual void getAttributeNames(XjStringList& out);
    /** The distinct attribute names of the entries that pass the filters. */
    virtual void getAttributeNames(XjStringList& out, const XjStringList* filterNames,
                                   const XjStringList* filterValues) = 0;
    /** The distinct values of attribute over the passing entries, with the optional counters of counts. */
    virtual void getAttributeValues(const char* attribute, XjStringList& out, const XjStringList* filterNames,
                                    const XjStringList* filterValues, const AttributeValueCounts& counts) = 0;
    /** Delivers every passing entry to callback in the order of mode. */
    virtual void query(const XjStringList* filterNames, const XjStringList* filterValues,
                       ObjectIndexCallback& callback, const char* text, int mode);
    /** Delivers every passing entry in document order. */
    virtual void walk(const XjStringList* filterNames, const XjStringList* filterValues,
                      ObjectIndexCallback& callback, const char* text) = 0;
    /** The entry's "NAME"; false when absent. */
    virtual bool getEntryName(const ArchiveElement& entry, XjString& name);
    virtual bool isReadOnly(const SimpleEntryDescriptor* entry);
    virtual bool isPathSensitive() { return true; }
    virtual bool isSingleLibrary() { return false; }
    virtual const char* getLibraryName() { return nullptr; }

protected:
    /** Collects the passing entries and delivers them sorted by mode. */
    void deliverSorted(std::vector<TiXmlElement*>& entries, ObjectIndexCallback& callback, int mode);
};

/** An index over one parsed index document ("INDEX" with "ENTRY" children). */
class ObjectIndexImp : public ObjectIndex
{
public:
    ObjectIndexImp();
    ~ObjectIndexImp() override;

    void getAttributeNames(XjStringList& out) override { ObjectIndex::getAttributeNames(out); }
    void getAttributeNames(XjStringList& out, const XjStringList* filterNames,
                           const XjStringList* filterValues) override;
    void getAttributeValues(const char* attribute, XjStringList& out, const XjStringList* filterNames,
                            const XjStringList* filterValues, const AttributeValueCounts& counts) override;
    void walk(const XjStringList* filterNames, const XjStringList* filterValues,
              ObjectIndexCallback& callback, const char* text) override;

    /** Appends the passing entries of the first "INDEX" element in document order. */
    void collectPassing(const XjStringList* filterNames, const XjStringList* filterValues, const char* text,
                        std::vector<TiXmlElement*>& out) const;

    /**
        Replaces the document by the parse of text; false (document dropped, error
        text in error) when it is no index document: not XML, or its root is not "INDEX".
    */
    bool parseDocument(const char* text, size_t length, XjString& error);
    void dropDocument();
    bool hasDocument() const { return document != nullptr; }
    /** The "VERSION" of the root "INDEX", 1 when absent or not loaded. */
    int indexVersion() const;
    /** The "INDEX" elements of the document (only the first is queried). */
    TiXmlElement* firstIndexElement() const;

protected:
    std::unique_ptr<TiXmlDocument> document;
};

/** Entry attribute helpers on a parsed entry. */
namespace IndexEntryText
{
/** The value of attribute among the element's first maxAttributes attributes; null when absent. */
const char* attributeAmongFirst(const TiXmlElement* element, const char* attribute, int maxAttributes);
/** Whether the entry passes the filters and the search text. */
bool passes(const TiXmlElement* entry, const XjStringList* filterNames, const XjStringList* filterValues,
            const char* text);
} // namespace IndexEntryText
