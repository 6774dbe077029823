#pragma once

#include "foundation/XjString.h"

#include <cstdio>

/**
    An output file that replaces its destination only when complete: the data goes
    to a temporary file beside the destination (foundation's openTemporaryBeside),
    which commit renames into place. Without commit the temporary file is removed.
*/
class AtomicOutputFile
{
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    /** Creates the temporary file beside destination; false when it cannot be created. */
    bool open(const char* destination);
    /** The open temporary file, or null. */
    FILE* file() const { return handle; }
    /** Writes count bytes; false on a short write (commit then fails). */
    bool write(const void* data, size_t count);
    /** Closes and renames over the destination; false (and nothing replaced) on any failure. */
    bool commit();
    /** Closes and removes the temporary file. */
    void discard();

private:
    FILE* handle = nullptr;
    XjString tempPath{"", XjString::kPathReserve};
    XjString finalPath{"", XjString::kPathReserve};
    bool failed = false;
};
