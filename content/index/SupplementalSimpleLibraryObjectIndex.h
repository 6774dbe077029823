#pragma once

#include "content/index/SimpleLibraryObjectIndex.h"

#include <functional>

/**
    The user's index of the pairs added to entries of read-only libraries of one kind
    ("<folder>/<kind>.index"). Its entries name their library by their "Library" pair and
    keep their "PATH" relative to that library's folder. It lives for one operation: opened,
    changed, saved and deleted.
*/
class SupplementalSimpleLibraryObjectIndex : public SimpleLibraryObjectIndex
{
public:
    /** An index of the file baseName.index in folder: writable, not recursive, no categories. */
    SupplementalSimpleLibraryObjectIndex(const char* folder, const char* baseName);

    /** Creates the folder of indexPath when missing and answers the loaded index of that file (caller deletes). */
    static SupplementalSimpleLibraryObjectIndex* open(const char* indexPath);

    /** Reads the file (any version) without converting paths; true. */
    bool load(int minVersion) override;
    /** A supplemental index has none of its own. */
    SupplementalSimpleLibraryObjectIndex* openSupplementalIndex() override { return nullptr; }
    void addSupplementalAttributes(const SimpleEntryDescriptor&) override {}
    /**
        Writes the descriptor (the pairs the user added) as an entry and saves the file with its
        "PATH" relative to mainFolder, the read-only library's folder; false when refused or not saved.
    */
    virtual bool storeDifference(const SimpleEntryDescriptor& entry, const char* mainFolder);

    /** Finds the library index of a library name; null when the project has none. */
    using LibraryFinder = std::function<SimpleLibraryObjectIndex*(const char* libraryName)>;
    /**
        Hands every entry's pairs to its library (by its "Library" pair) as the user's pairs. A
        stored absolute "PATH" is rewritten relative to its library's folder, and the file saved
        when one was.
    */
    void mergeInto(const LibraryFinder& libraryNamed);
};
