#pragma once

#include "content/index/LibraryEntryIndex.h"
#include "content/index/ObjectIndex.h"

#include <atomic>
#include <memory>
#include <vector>

/** How a library index is set up; the defaults are those of a user library of patches or multis. */
struct LibraryIndexOptions
{
    /** The library's name as entries name it; "noNickname" when null. */
    const char* libraryName = nullptr;
    /** Keep the index in a temporary file that is never saved back. */
    bool forceTempIndex = false;
    /** Index objects at any depth below the library folder. */
    bool recursive = true;
    /** Refuse entries whose descriptor names another library. */
    bool checkLibrary = true;
    /** Identify entries by name and folder, not by name alone. */
    bool pathSensitive = false;
    /** Add Category, SubCategory ... pairs from the folder levels. */
    bool categoriesFromFolders = true;
    /** Supplies the attributes from the object file's text (not owned). */
    IndexAttributeSourceCallback* attributeSource = nullptr;
    /** Every entry belongs to this library; its "Library" pairs are not consulted. */
    bool singleLibrary = false;
    /** False makes the library read-only. */
    bool writable = true;
    /**
        The user's supplemental index file ("<folder>/<kind>.index") that keeps the pairs a user
        adds to entries of this library while it is read-only; null for none.
    */
    const char* supplementalIndexPath = nullptr;
    /** When it turns true, building the index file stops and writes nothing (not owned; null: never). */
    const std::atomic<bool>* cancel = nullptr;
};

class SupplementalSimpleLibraryObjectIndex;

/**
    The index of one library folder's objects of one kind (such as patches,
    "prt_nbr"), kept in the file "<extension>.index" in the library folder and
    held in memory as its parsed document, with absolute "PATH"s while loaded.
    No lock of its own: its project index guards it.
*/
class SimpleLibraryObjectIndex : public ObjectIndexImp, public LibraryEntryIndex
{
public:
    /** Sets up the paths and flags and creates the library folder when missing; reads nothing. */
    SimpleLibraryObjectIndex(const char* libraryFolder, const char* extension,
                             const LibraryIndexOptions& options);
    ~SimpleLibraryObjectIndex() override;

    /** Writes the index file from the library's object files unless an existing one is to be kept. */
    bool buildIndexFile();
    /** Writes the index file anew from the object files (read-only libraries: false, nothing written). */
    bool rebuildIndexFile();
    /**
        Reads the index file into memory, building it when missing and rebuilding it
        when older than minVersion (-1 any). A damaged file is reported to the log
        and rebuilt from the object files; false when no good document results.
    */
    bool readIndexFile(int minVersion);
    /**
        readIndexFile, absolute paths, the object files the index does not list yet (added since it
        was written) added and saved, and the library check; false when reading or the check fails.
    */
    virtual bool load(int minVersion);
    /**
        Adds an entry for every object file of the library that the loaded document does not list;
        read-only and temporary indexes are left alone. Answers how many were added.
    */
    int addUnlistedObjectFiles();
    /**
        Writes the document back (relative paths) through a temporary file renamed
        into place; true without writing for read-only and temporary indexes, false
        when the file could not be written.
    */
    bool saveIndexFile(const char* baseFolder);
    /** Rewrites every entry's "PATH" between the relative and the absolute form against base (or the
     * library). */
    void convertPaths(bool toAbsolute, const char* baseFolder);
    /** Whether the first "Library" pair of the document names this library (always for a single library). */
    bool checkLibraryAttribute() const;

    //==============================================================================
    /**
        Finds the entry of the descriptor: by name (or a name containing it with
        substring) and, for path-sensitive indexes, by folder; and by library. The
        cursors are left on the entry and its "INDEX". A name-identified lookup fills
        the descriptor's folder.
    */
    bool findEntry(SimpleEntryDescriptor& entry, ArchiveElement* entryOut, ArchiveElement* indexOut,
                   XjString* folderOut, bool substring, XjString* libraryNameOut);
    /**
        Replaces the descriptor's pairs by the entry's (without the user's supplemental pairs unless
        includeSupplemental); false when the entry is not found.
    */
    bool readEntry(SimpleEntryDescriptor& entry, bool includeSupplemental = true);
    /** Stores the descriptor as an entry (replacing one found); true when it existed. */
    bool writeEntry(SimpleEntryDescriptor& entry) { return writeEntry(entry, categoriesFromFolders, nullptr); }
    /**
        Stores the descriptor as an entry, with the folder's category pairs when categories; stored
        receives the descriptor without pairs plus, for a read-only library, the entry's own pairs.
        True when the entry existed.
    */
    bool writeEntry(SimpleEntryDescriptor& entry, bool categories, SimpleEntryDescriptor* stored);
    /**
        writeEntry and, for a writable library, the file saved; for a read-only library the pairs
        the user added go into the supplemental index (or stay in memory without one). False when
        refused or not saved.
    */
    bool addOrReplaceEntry(const SimpleEntryDescriptor& entry) override;
    /** The pairs of entry that are not among stored's, as difference's pairs (multi-valued). */
    static void attributeDifference(const SimpleEntryDescriptor& entry, const SimpleEntryDescriptor& stored,
                                    SimpleEntryDescriptor& difference);
    /** A new, loaded supplemental index of this library's kind (the caller deletes it); null without one. */
    virtual SupplementalSimpleLibraryObjectIndex* openSupplementalIndex();
    /** Appends the descriptor's pairs to its entry, marked as the user's ("SUPL"="yes"). */
    virtual void addSupplementalAttributes(const SimpleEntryDescriptor& entry);
    const XjString& getSupplementalIndexPath() const { return supplementalIndexPath; }
    bool hasCategoriesFromFolders() const { return categoriesFromFolders; }
    /** Who supplies the attributes of object files when the index is built (not owned; null for none). */
    void setAttributeSource(IndexAttributeSourceCallback* source) { attributeSource = source; }
    /** Removes the descriptor's entry (and saves with save); false when absent or not saved. */
    bool removeEntry(const SimpleEntryDescriptor& entry, bool save) override;

    //==============================================================================
    bool isReadOnly(const SimpleEntryDescriptor*) override { return readOnly; }
    bool isPathSensitive() override { return pathSensitive; }
    bool isSingleLibrary() override { return singleLibrary; }
    const char* getLibraryName() override { return libraryName.getText(); }
    const XjString& getLibraryFolder() const { return libraryFolder; }
    const XjString& getIndexFilePath() const { return indexFilePath; }
    const XjString& getExtension() const { return extension; }
    bool isTempIndex() const { return tempIndex; }
    /** Why the last read found the index file damaged; empty when it was sound. */
    const XjString& getDamageReport() const { return damageReport; }
    /** The library folder contains "/Factory/" and is no add-on library. */
    bool isFactoryLibrary() const;
    /** The library folder contains "/Ostrand/". */
    bool isOstrandLibrary() const;
    /** The name begins with "User". */
    bool isUserLibrary() const;

    /**
        The folder levels of path from firstLevel on: the values are the components,
        the names "Library", "Category", then "Sub" prefixed per level. Returns the count.
    */
    static int categoryAttributesFromPath(const char* path, int firstLevel, XjStringList& values,
                                          XjStringList& names);
    /**
        Appends the library folders of a kind folder (its sub-folders except the one
        named excluded) to folders as full paths; a library folder without
        sub-folders gets a "My Category" folder.
    */
    static void listLibraryFolders(const char* kindFolder, const char* excluded, XjStringList& folders);

    /** Attribute name of the library pair of entries. */
    static constexpr const char* kLibraryAttribute = "Library";

protected:
    bool checkLibrary;

private:
    bool writeIndexFromFiles();
    bool readAndParse(XjString& error);
    void collectAttributes(const char* path, AttributeValueGroup& out) const;
    /** The paths of the files that may be objects of the library (any extension). */
    void listCandidateFiles(XjStringList& candidates) const;
    /** The pairs the index keeps after an object's own: its library and, with categories, its folders. */
    void collectLocationPairs(const char* path, AttributeValueGroup& out) const;
    bool isCancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

    XjString extension;
    XjString libraryFolder;
    XjString libraryName;
    XjString indexFilePath;
    bool recursive;
    bool readOnly = false;
    bool tempIndex = false;
    bool pathSensitive;
    bool singleLibrary;
    bool categoriesFromFolders;
    IndexAttributeSourceCallback* attributeSource;
    XjString supplementalIndexPath;
    XjString damageReport;
    const std::atomic<bool>* cancel;
};
