#pragma once

#include "foundation/XjString.h"

#include <cstdint>

class ArchiveElement;
class ObjectArchive;
class XjStringList;

/*
    Packed archive file system. A folder Lib may be stored as the file Lib.db:
    an XML table of contents (FileSystem, DIR, FILE elements with name, offset
    and size attributes) ending with the line "</FileSystem>", followed by the
    members' bytes. Any path below Lib resolves to a member of that file; a
    "Lib.db2" file beside it is an overlay whose members take precedence.
*/

/** Results of a resolution. */
enum ArchiveResolution
{
    kArchiveNotFound = 0, ///< not inside an archive, or no such member
    kArchiveFound = 1,    ///< a member or folder of an archive
    kArchiveLeaves = 2    ///< the path leaves the archive through ".."
};

/**
    Finds the archive file on the path's way up and looks the rest of the path up
    in its table of contents. Every output may be null. On kArchiveFound:
    archivePath is the archive file, offset the member's absolute position in it,
    size its size (unchanged when the table gives none), isFolder 1 for folders;
    names receives the names below a folder (only folders with foldersOnly). On
    kArchiveLeaves, redirect receives the path to resolve instead.
    Members whose offset or size lie outside the file are not found.
*/
int resolveArchivePath(const char* path, XjString* redirect, XjString* archivePath, XjStringList* names,
                       bool foldersOnly, uint64_t* offset, uint64_t* size, int* isFolder);

/** The resolution result of path. */
int isArchiveMember(const char* path);
/** The resolution result; on kArchiveFound the archive file, the member's absolute offset and size. */
int findArchiveMember(const char* path, XjString* archivePath, uint64_t* offset, uint64_t* size);
/** The resolution result; isFolder is 1 for a folder (the archive's root included), 0 for a file. */
int isArchiveFolder(const char* path, int* isFolder);
/**
    Appends the names below the folder that path names (only folders with
    foldersOnly), in document order. With archivePath the search starts from that
    archive file instead of searching upward. Returns the resolution result.
*/
int listArchiveFolder(const char* path, XjStringList& names, bool foldersOnly,
                      const char* archivePath = nullptr);
/** Resolves path while it leaves an archive through "..", replacing it by the final form. */
void resolveArchiveDotDot(XjString& path);

/** Sets the second archive extension searched after "db" (non-null names only). */
void setArchiveExtension(const char* name);
/** The second archive extension, or the empty text. */
XjString getArchiveExtension();
/** True when ext is "db" or the second archive extension (ASCII case ignored). */
bool isArchiveExtension(const char* ext);

/** Destroys every cached table of contents that no lookup is using. */
void clearArchiveCache();

/**
    Walks memberPath ("/"-separated, ".." goes up) below a FileSystem element.
    Returns kArchiveFound with offset (relative to the data area), size, isFolder
    and names as for resolveArchivePath, kArchiveLeaves when ".." leaves element,
    kArchiveNotFound otherwise (also for an offset or size that is not a number).
*/
int findMember(const char* memberPath, const ArchiveElement& element, uint64_t* offset, uint64_t* size,
               XjStringList* names, bool foldersOnly, int* isFolder);

//==============================================================================
/** An archive held in memory (the editor's images). */
struct MemoryArchive
{
    XjString* name = nullptr;
    ObjectArchive* archive = nullptr;
    /** Cursor on the parsed document. */
    ArchiveElement* root = nullptr;
    /** Position of the data area in the memory block. */
    uint64_t dataStart = 0;
    /** Bytes from dataStart to the end of the block. */
    uint64_t dataSize = 0;

    MemoryArchive() = default;
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;
    ~MemoryArchive();

    /** findMember below the root; on kArchiveFound offset is absolute in the block and checked against its
     * size. */
    int findMember(const char* memberPath, uint64_t* offset, uint64_t* size, XjStringList* names = nullptr,
                   bool foldersOnly = false, int* isFolder = nullptr) const;
};

/**
    A new MemoryArchive over size bytes whose table of contents ends with
    "</FileSystem>"; null when there is no such line after the first byte or the
    table does not parse.
*/
MemoryArchive* openArchiveFromText(const char* data, uint64_t size, const char* name);
