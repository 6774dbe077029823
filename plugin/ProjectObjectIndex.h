#pragma once

#include "foundation/XjString.h"

#include <vector>

/** One library of patches or multis: its shown name and its folder. */
struct LibraryRecord
{
    XjString name;
    XjString folder;
    /** The index file's name (its extension kind, e.g. "prt_nbr"). */
    XjString indexName;
    bool isUser = false;
    /** The folder of the user's supplemental indexes (the pairs added to read-only libraries); empty for none. */
    XjString supplementalFolder;
};

using LibraryList = std::vector<LibraryRecord>;

/**
    The searchable index of patches or multis over a list of libraries, shared
    by every instance of the process. Its lookups take its own lock, so several
    instances may use it at once.
*/
class ProjectObjectIndex
{
public:
    virtual ~ProjectObjectIndex() = default;
    /** The stored folder path of entry name in library; false when either is not there. */
    virtual bool findEntryPath(const char* library, const char* name, XjString& path) = 0;
    /** Whether a member library of that name exists, and its folder. */
    virtual bool findLibrary(const char* library, XjString& folder) = 0;
    /** The name of a member library whose index data is inconsistent; empty when none. */
    virtual const char* getInconsistentLibrary() const { return ""; }
};

/**
    Makes library lists and indexes: the library-index side installs one for
    the process. Without it the master builds no index.
*/
class ObjectIndexBuilder
{
public:
    virtual ~ObjectIndexBuilder() = default;

    static ObjectIndexBuilder* getInstance();
    /** Installs (null removes) the process-wide builder; not owned. */
    static void setInstance(ObjectIndexBuilder* builder);
    /** Installs the builder of the library indexes unless another builder is installed (the module's
     * start-up). */
    static void installLibraryBuilder();

    /**
        Appends the libraries found below root: only each library's "Factory"
        folder (factoryOnly) or the rest, indexed under extension.
    */
    virtual void addLibrariesFromFolder(LibraryList& list, const char* root, const char* extension,
                                        bool factoryOnly, const char* userTagsFolder) = 0;
    /** A new index over the libraries of list; the caller deletes it. */
    virtual ProjectObjectIndex* newProjectIndex(const LibraryList& list) = 0;
};
