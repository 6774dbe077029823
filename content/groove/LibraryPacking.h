#pragma once

#include "foundation/XjString.h"

class XjStringList;

/*
    Library packing: a folder tree becomes one packed archive X.db (a table of
    contents followed by the bytes of every file) that the foundation reads as
    the folder X, and an archive can be unpacked back into plain files.
*/

/** Where packFolder writes its archive. */
enum PackDestination
{
    kPackBesideSource = 2,   ///< the source's parent folder: A/B gives A/B.db
    kPackIntoFolder = 3      ///< a given destination folder, created when missing
};

/** The audio mode that stores audio files byte for byte (every editor command uses it). */
constexpr int kPackAudioAsIs = 30;

/**
    Packs the folder source into "<name>.db" at the destination (kind 2, 3, or
    any other value for the current folder). Audio files are stored as they are
    with audioMode 30; other modes re-encode them as FLAC with compress and are
    refused without it (such files are then stored as they are). Returns 0 on
    success and 1 on failure, with the message in errorText when given (a folder
    that lies inside an archive fails silently unless reportAlreadyPacked).
    Sizes and offsets are 64-bit; all-zero stretches are written as holes.
*/
int packFolder(const char* source, int audioMode, int destinationKind, const char* destinationFolder,
               bool compress, XjString* errorText, bool reportAlreadyPacked);

/** Chooses the files of a selection: path and index of each candidate; true takes it. */
class PackFileFilter
{
public:
    virtual ~PackFileFilter() = default;
    virtual bool accept(const char* path, int index) = 0;
};

/**
    Packs a chosen set of files: the candidates of folders (all files below each
    with recursive, else its direct entries) that the filter takes (all without
    one) are gathered in a work folder under the local application-data folder,
    which is packed into the output path's parent as "<last component>.db".
    Returns 0 on success, 1 when a file could not be gathered or packing failed.
*/
int packFileSelection(const XjStringList& folders, PackFileFilter* filter, const char* outputPath, int audioMode,
                      bool recursive, bool compress);

/** Asks whether to go on after a member could not be unpacked; true goes on. */
using UnpackQuestion = bool (*)(const char* title, const char* text);

/**
    Writes every member of the archive (X.db or the folder X inside it) as plain
    files below destination. The first member that fails to open as a sample
    file asks once through ask (no question: go on); later failures are skipped.
    Returns 1 when it finished or the user chose to go on, 0 when the source is
    no archive or the user stopped.
*/
int unpackArchive(const char* archivePath, const char* destination, bool topLevel, UnpackQuestion ask = nullptr);
