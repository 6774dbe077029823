#pragma once

#include "content/index/SimpleEntryDescriptor.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class SimpleProjectObjectIndex;

/** One entry of a BrowserEntrySet in the form the query passes read: names interned, texts folded once. */
struct BrowserEntry
{
    /** The descriptor of the index entry; owned by the set. */
    SimpleEntryDescriptor* descriptor = nullptr;
    std::string name;
    std::string library;
    std::string folderPath;
    /** The name and every attribute value, upper-cased and joined by line feeds (for the search terms). */
    std::string searchText;
    /** (attribute name id, value id) per pair, in the entry's pair order. */
    std::vector<std::pair<int, int>> pairs;
    /** The folder lies below a "/Factory/" or "/Ostrand/" folder. */
    bool underInstalledLibrary = false;
};

/**
    Every entry of an object index, read once and then kept for all queries of a
    browser (until the index data change). Attribute names and values are
    interned: a query compares ids, not texts. Immutable once loaded, so that a
    query thread may read it while the editor thread holds results into it.
*/
class BrowserEntrySet
{
public:
    /** Reads every entry of the index (under its lock) and the kind of every library met. */
    void load(SimpleProjectObjectIndex& index);
    /** Adds one entry (used by load, and by tests that build a set without an index). */
    void addEntry(std::unique_ptr<SimpleEntryDescriptor> descriptor);

    /** The id of an attribute name (exact), -1 when no entry has it. */
    int findName(const std::string& name) const;
    /** The id of a value's case-folded form, -1 when no entry has it. */
    int findFoldedValue(const std::string& value) const;
    /** The case-folded id of a value id. */
    int foldedOf(int valueId) const { return foldedIds[static_cast<size_t>(valueId)]; }

    const std::vector<BrowserEntry>& getEntries() const { return entries; }
    const std::string& nameText(int id) const { return names[static_cast<size_t>(id)]; }
    const std::string& valueText(int id) const { return values[static_cast<size_t>(id)]; }
    int getNameCount() const { return static_cast<int>(names.size()); }
    int getValueCount() const { return static_cast<int>(values.size()); }
    /** The LibraryKind (SimpleProjectObjectIndex) of a library name; unknown when the index had none. */
    int libraryKind(const std::string& library) const;
    /** The extension of the index's object files ("" when unknown). */
    const std::string& getExtension() const { return extension; }
    /** Whether rows of the same name are told apart by their folder (the index's answer). */
    bool pathsDistinguishEntries() const { return pathSensitive; }

    /** Sets the kind of a library (load does it from the index). */
    void setLibraryKind(const std::string& library, int kind) { libraryKinds[library] = kind; }

private:
    int internName(const std::string& name);
    int internValue(const std::string& value);

    std::vector<std::unique_ptr<SimpleEntryDescriptor>> descriptors;
    std::vector<BrowserEntry> entries;
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<int> foldedIds;
    std::unordered_map<std::string, int> nameIds;
    std::unordered_map<std::string, int> valueIds;
    std::unordered_map<std::string, int> foldedValueIds;
    std::unordered_map<std::string, int> libraryKinds;
    std::string extension;
    bool pathSensitive = true;
};

/** ASCII upper-casing of a text (the search compares texts this way). */
std::string browserUpperCase(const std::string& text);
/** ASCII lower-casing of a text (attribute values compare this way). */
std::string browserLowerCase(const std::string& text);
