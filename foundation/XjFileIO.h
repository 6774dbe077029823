#pragma once

#include "foundation/XjString.h"

#include <cstdio>
#include <string>

/*
    Low-level file helpers shared by every writer and reader of the library.

    Every file the system rewrites is written to a temporary file in the same
    folder and renamed into place only once all of it reached the disk, so a
    failed write never destroys the old file.
*/

/**
    Creates a temporary file in the folder of path (binary, empty) and returns it
    open for writing; its name goes to tempPath. Null when it cannot be created.
*/
FILE* openTemporaryBeside(const char* path, XjString& tempPath);

/**
    Closes a file from openTemporaryBeside and renames it to path when every
    write succeeded; otherwise deletes it and leaves path as it was.
*/
bool finishTemporary(FILE* file, const char* tempPath, const char* path);

/** Writes size bytes to path through a temporary file and a rename. */
bool writeFileAtomically(const char* path, const void* bytes, size_t size);

/** Reads the whole file on disk (no link or archive resolution) into out. */
bool readWholeFile(const char* path, std::string& out);
