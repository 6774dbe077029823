/*
 * Stages output in a temporary file, with a non-null handle marking an open session: open starts
 * one, write records trouble in a flag, and commit or discard ends it.
 */
#include "content/samples/AtomicOutputFile.h"

#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"

#include <unistd.h>

AtomicOutputFile::~AtomicOutputFile()
{
    discard();
}

bool AtomicOutputFile::open(const char* destination)
{
    discard();
    if (destination == nullptr || *destination == 0) return false;
    finalPath = destination;
    handle = openTemporaryBeside(destination, tempPath);
    failed = false;
    return handle != nullptr;
}

bool AtomicOutputFile::write(const void* data, size_t count)
{
    if (handle == nullptr) return false;
    // The flag stays set until the next open, so a later good write cannot hide a gap.
    if (count > 0 && std::fwrite(data, 1, count, handle) != count) failed = true;
    return !failed;
}

bool AtomicOutputFile::commit()
{
    if (handle == nullptr) return false;
    if (failed)
    {
        discard();
        return false;
    }
    FILE* f = handle;
    // Cleared first, so that the destructor's discard does not close a stream that finishTemporary
    // has taken over.
    handle = nullptr;
    const bool ok = finishTemporary(f, tempPath.getText(), finalPath.getText());
    tempPath = "";
    return ok;
}

void AtomicOutputFile::discard()
{
    if (handle == nullptr) return;
    std::fclose(handle);
    handle = nullptr;
    ::unlink(toSystemPath(tempPath.getText()).c_str());
    tempPath = "";
}
