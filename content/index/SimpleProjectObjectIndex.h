#pragma once

#include "content/index/SimpleLibraryObjectIndex.h"

#include <memory>
#include <mutex>
#include <vector>

/**
    The index over all libraries of one kind (all patch libraries, all multi
    libraries): owns its library indexes, loads them together, routes lookups
    and changes to the library an entry belongs to, and tells listeners about
    changes. One lock guards the members: loading, changes, lookups and queries
    all take it, so queries may run while a loader thread adds entries. Query
    callbacks run under it (they may call back into this index on their thread).
*/
class SimpleProjectObjectIndex : public ObjectIndex
{
public:
    using LibraryList = std::vector<std::unique_ptr<SimpleLibraryObjectIndex>>;

    /** Takes the libraries and loads them (minVersion -1: any); failedLibraryName tells of an inconsistent
     * one. */
    SimpleProjectObjectIndex(LibraryList libraries, int minVersion);
    ~SimpleProjectObjectIndex() override;

    /** Loads every library; false when one failed (its name then in getFailedLibraryName). */
    bool getAllIndexesIntoMemory(int minVersion);
    /**
        Adds the pairs of the user's supplemental index to the entries of the read-only libraries
        (when the first library names a supplemental index); true.
    */
    bool mergeSupplementalIndex();
    /** Builds the index file of every library from its object files; false when one could not be written. */
    bool buildDiskIndexesFromLibraryData();
    /** Saves every library's document; false when one could not be written. */
    bool writeMemoryIndexToDisk();
    /** Rebuilds one library's index file from its object files (replacing the old one) and reloads it. */
    bool rebuildLibraryIndex(const char* libraryName);

    void addListener(IndexDataChangeListener* listener);
    void removeListener(IndexDataChangeListener* listener);

    //==============================================================================
    /** The first library of that name (exact); its folder to folderOut when given. */
    bool findLibrary(const char* libraryName, XjString* folderOut);
    /** The name and folder of library i (in order); false out of range. */
    bool getLibraryAt(int i, XjString& name, XjString& folder) const;
    /** Asks the libraries in order; a descriptor without library is asked with each library's name. */
    bool findEntry(SimpleEntryDescriptor& entry, bool substring, XjString* libraryNameOut);
    /** The folder of the entry name in library (exact names). */
    bool findEntryPathInLibrary(const char* library, const char* name, XjString& folder);
    /** Fills the descriptor's pairs and folder from its entry, then the values of attribute into out. */
    bool getEntryAttributeValues(SimpleEntryDescriptor& entry, const char* attribute, XjStringList& out);
    /** Adds or replaces the entry in its library (refused when no library has its name); listeners are told.
     */
    bool addEntry(const SimpleEntryDescriptor& entry);
    /**
        Stores a browser's change of an entry's pairs: for a read-only library through addEntry (into
        the supplemental index); otherwise into the object file's attribute text (and, with alsoIndex,
        the index too). False when the object file is missing or cannot be written (nothing changed), or
        when the index or the supplemental index could not be written.
    */
    bool updateEntryAttributes(const SimpleEntryDescriptor& entry, bool alsoIndex);
    /**
        Adds a library of the folder (named after its last component) with the first library's kind,
        categories and supplemental index; it is loaded by the next getAllIndexesIntoMemory.
    */
    void addLibraryFolder(const char* folder);
    /** Adds a library index built by the caller (not loaded here); answers it, owned by this index. */
    SimpleLibraryObjectIndex* addLibraryIndex(std::unique_ptr<SimpleLibraryObjectIndex> library);
    /** Adds the "NAME" of every entry of the first library of that name (any case) to out, each once. */
    void getEntryNamesOfLibrary(const char* libraryName, XjStringList& out);
    /** out = the library's folder joined with subFolder, created when missing; false without that library. */
    bool makeFolderInLibrary(const char* subFolder, const char* libraryName, XjString& out);
    /**
        rewriteAttributeLines of an index file under the lock; the first such change since construction
        backs the file up first. False without libraries.
    */
    bool rewriteAttributeInFile(const char* indexPath, const char* attribute, const XjStringList& oldValues,
                                const char* newValue);
    /** Every library's walk without filters, read-only ones only with includeReadOnly. Takes no lock. */
    void walkAllEntries(ObjectIndexCallback& callback, bool includeReadOnly);
    /** The smallest index version of the libraries; 1 without libraries. */
    int lowestIndexVersion();
    /** Gives every library the source of object-file attributes (null for none). */
    void setAttributeSourceOfMembers(IndexAttributeSourceCallback* source);
    /** Appends the strings of the first lists (one per library) to out, each once. */
    void appendMemberLists(const std::vector<XjStringList*>& lists, XjStringList& out) const;
    /** A new, loaded supplemental index of the path with the first library's kind; null without a folder. */
    virtual SupplementalSimpleLibraryObjectIndex* createSupplementalIndex(const char* path);
    /**
        Writes which patches use which soundsources of library: the soundsource index's entries of
        that library against the patches of this (patch) index of the same kind of folder.
    */
    static void writeSoundsourceUsageReport(SimpleProjectObjectIndex& soundsources, const char* libraryName,
                                            SimpleProjectObjectIndex& patches, const char* reportPath,
                                            const char* folderFilter);
    /**
        Writes the tag report of the entries (below folderFilter when given): missing, rare and
        summed tags per category. False when a filtered entry carries a forbidden tag ("Project", "Rtng").
    */
    bool writeTagReport(const char* reportPath, const char* folderFilter);
    /** Removes the entry from its library, saving with save. */
    bool removeEntry(const SimpleEntryDescriptor& entry, bool save);
    /** The extension (kind) of the first library; "" without libraries. */
    const char* getExtension() const;
    /** How the library of that name (exact) is installed. */
    enum LibraryKind
    {
        kUnknownLibrary = 0,
        kFactoryLibrary = 1,
        kOstrandLibrary = 2,
        kOtherLibrary = 3
    };
    /** The LibraryKind of the first library of that name (exact). */
    int getLibraryKind(const char* libraryName) const;

    /**
        The attribute names a library offers as filter columns for a scope (a category): the values
        "ATTR0", "ATTR1", ... of scope in the library folder's "Preferences.xml". A library without
        them falls back to "Core Library", then to the core library; "Sharing" answers "Author",
        "Type", "Genre". Empty, "All" and "All Halcyra" name the factory library. False when none has
        names (out then unchanged).
    */
    bool getLibraryAttributeNames(const char* library, const char* scope, XjStringList& out);
    /** Replaces the scope's "ATTR%d" values in the library's "Preferences.xml"; nothing for an unknown library. */
    void setLibraryAttributeNames(const char* library, const char* scope, const XjStringList& names);

    /** The process-wide name of the factory folder ("Factory" until set). */
    static XjString getFactoryFolderName();
    static void setFactoryFolderName(const char* name);
    /** The process-wide name of the core library ("Core Library" until set). */
    static XjString getCoreLibraryName();
    static void setCoreLibraryName(const char* name);

    /** One new descriptor per entry of every library, kept when its folder begins with folderFilter. */
    void collectEntries(std::vector<std::unique_ptr<SimpleEntryDescriptor>>& out, XjStringList* names,
                        const char* folderFilter);

    //==============================================================================
    using ObjectIndex::getAttributeNames;
    /** Replaces out with the distinct union of the libraries' names. */
    void getAttributeNames(XjStringList& out, const XjStringList* filterNames,
                           const XjStringList* filterValues) override;
    /** Accumulates every library's values and counts into out. */
    void getAttributeValues(const char* attribute, XjStringList& out, const XjStringList* filterNames,
                            const XjStringList* filterValues, const AttributeValueCounts& counts) override;
    /** Collects the passing entries of all libraries, then delivers them in the order of mode. */
    void query(const XjStringList* filterNames, const XjStringList* filterValues,
               ObjectIndexCallback& callback, const char* text, int mode) override;
    /** Every library's walk in library order. */
    void walk(const XjStringList* filterNames, const XjStringList* filterValues,
              ObjectIndexCallback& callback, const char* text) override;
    /** The read-only flag of the descriptor's library; false for none. */
    bool isReadOnly(const SimpleEntryDescriptor* entry) override;
    bool isPathSensitive() override;

    /** The last library whose load failed, empty when none. */
    XjString getFailedLibraryName() const;
    int getChangeCount() const;
    int getLibraryCount() const;

private:
    SimpleLibraryObjectIndex* memberNamed(const char* libraryName, bool ignoreCase) const;
    void notifyListeners();

    LibraryList members;
    mutable std::recursive_mutex lock;
    std::vector<IndexDataChangeListener*> listeners;
    XjString failedLibraryName;
    int changeCount = 0;
    /** The first change to a read-only library since construction has backed up the supplemental file. */
    bool backupDone = false;
};
