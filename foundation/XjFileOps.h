#pragma once

#include "foundation/XjString.h"

#include <cstdint>

class XjStringList;

/*
    Tests, listings and operations on files and folders. A folder stored as a
    packed archive file (Lib.db for the folder Lib) counts as the folder, and its
    members as files. Paths accept "/" and "\" as separators.
*/

//==============================================================================
/** True for a file or folder on disk, a folder stored as an archive file, or an archive member. Normalises
 * ".." in place first. */
bool fileExists(XjString& path);
bool fileExists(const char* path);
/** True for a folder on disk or a folder of a packed archive. */
bool isFolder(const char* path);
/** True for an existing ".db" file, or a path that resolves into an archive whose file has the extension
 * "db". */
bool isArchivePath(const char* path);
/** Whether a packed archive file of the folder exists. */
bool hasArchiveFile(const char* folder);
/** A new string with the path of the folder's packed archive file; null when none. */
XjString* archiveFileOf(const char* folder);

/** base joined with name (a copy of base for a null name); when it does not exist, base and then it are
 * created. */
XjString* joinPathAndCreateFolder(XjString& base, const char* name);
/** Creates the folder when missing (one level). */
void ensureFolderExists(const char* path);
/** Creates up to depth levels of the folders above path, the outermost first. */
void createParentFolders(const char* path, int depth);

//==============================================================================
/** Size in bytes of a file on disk; 0 when it cannot be read. */
uint64_t getFileSize(const char* path);
/** The size of an archive member, else getFileSize. */
uint64_t getFileSizeAny(const char* path);
/**
    Seconds since 1970 of the last write: of the archive file for archive paths;
    with recurse for a folder the latest of its entries (excluded skipped; with
    extension only subfolders and files ending with it count); 0 when unknown.
*/
int64_t getModificationTime(const char* path, bool recurse, const char* excluded, const char* extension);
/** Bytes available on the folder's volume; 999999999999 when the system cannot tell. */
uint64_t getFreeDiskSpace(const char* folder);
/** True when the listed files (folders counted with every file below them) fit in the free space of folder's
 * volume. */
bool enoughDiskSpaceFor(const char* folder, const XjStringList& files);
/** False inside a packed archive and for missing paths; else whether the folder or file can be written. */
bool isPathWritable(const char* path);
/** False when the name holds > < | * ? " : / or \; the warning is then appended to message when given. */
bool isValidFileName(const char* name, XjString* message);

//==============================================================================
/**
    Appends the entry names of the folder: first those of a packed archive of it,
    then those on disk (sorted ignoring case, as listings are everywhere in the
    system). Names beginning with "." and ending with ".toc" are left out; an
    archive file is listed without its extension as a folder.
*/
void listFolderEntries(const char* folder, XjStringList& names, bool foldersOnly);
/** Full paths of the files (and, with includeFolders, folders) below folder; only files with extension when
 * given. */
void collectFilesRecursive(const char* folder, XjStringList& paths, bool includeFolders,
                           const char* extension);
/** collectFilesRecursive without folders; returns the count. */
int findFilesRecursive(const char* folder, const char* extension, XjStringList& paths);
int countFilesWithExtension(const char* folder, const char* extension);
/** Files on disk below folder whose full path ends with suffix (every file for null), unless already listed.
 */
void findFilesEndingWith(const char* folder, const char* suffix, XjStringList& paths);
int countSubfolders(const char* folder);
int countFolderEntries(const char* folder);
/** Appends the names of the path's components that are folders, the outermost first. */
void collectFolderNames(const char* path, XjStringList& names);

/** Deepest folder nesting that the recursive operations walk (links on disk may form cycles). */
constexpr int kMaxFolderDepth = 64;

//==============================================================================
/**
    Copies source (a file on disk or an archive member; with followLinks through
    symbolic-link files) to destination, which is replaced only once the copy is
    complete. False when the paths are equal or either side fails.
*/
bool copyFile(const char* source, const char* destination, bool followLinks);
/** Copies a folder tree; a file named linkName becomes a symbolic-link file to the source file. */
bool copyFolderTree(const char* source, const char* destination, const char* linkName);
/**
    Deletes every file below folder, subfolders recursively, then the folder.
    Links on disk are removed, never followed. With deleteArchive and an archive
    file of the folder, only that file is deleted (false).
*/
bool deleteFolderTree(const char* folder, bool deleteArchive);
/** Deletes every file in folder; with removeSubfolders also subfolders (but "AudioFiles" only with
 * includingAudioFiles). */
bool emptyFolder(const char* folder, bool removeSubfolders, bool includingAudioFiles);
/** Moves an existing file to its path with "Backup" appended. */
bool moveToBackup(const char* path);
/**
    Copies file to backup/NAME.N beside it (N 0 to 29, the oldest reused when all
    exist); with replacement, then puts replacement in file's place.
*/
bool makeNumberedBackup(const char* file, const char* replacement);
/** Backups kept per file by makeNumberedBackup. */
constexpr int kNumberedBackups = 30;

bool renameFile(const char* from, const char* to);
/** Renames the file to its path with every find replaced; updates path on success. */
bool renameReplacing(XjString& path, const char* find, const char* replacement);
/** renameReplacing on every file below folder whose extension equals extension. */
void renameExtensionInTree(const char* folder, const char* extension, const char* replacement);

/** A new string with the file's whole text (through the input stream); null when missing or unreadable. */
XjString* newStringFromFile(const char* path);

/**
    Writes the folder tree as nested "menu" elements (a memory-mode document) into
    text: attribute "name" the folder's name, "a0" firstEntry at the top, then
    "a%d" for each file with extension (every file for null), subfolders not
    starting with excludedPrefix nested.
*/
void writeFolderMenuXml(const char* folder, const char* extension, XjString& text, const char* firstEntry,
                        bool withExtension, const char* excludedPrefix);

/** The version text of a plug-in file. Linux plug-in files carry no version resource: always false. */
bool readDllVersion(const char* path, XjString& version);
