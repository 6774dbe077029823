/*
 * Collects a share archive in a private temporary folder and brings the packed file to its final
 * place. The constructor goes step by step and sets the ready flag last, so a failure at any step
 * leaves an object that moveArchiveTo refuses to use. Between the two, some other code has to
 * write the archive at the packed path. The destructor clears the temporary folder whichever way
 * things went.
 */
#include "gui/browser/ShareArchiveStaging.h"

#include "foundation/XjFileOps.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

ShareArchiveStaging::ShareArchiveStaging(const char* baseName, const char* suffix)
{
    // The base name has to be a single path component: a slash, "." or ".." would put the staging
    // folder somewhere other than directly inside the temporary folder.
    if (baseName == nullptr || baseName[0] == 0 || std::strchr(baseName, '/') != nullptr
        || std::strcmp(baseName, ".") == 0 || std::strcmp(baseName, "..") == 0)
        return;
    std::error_code error;
    const fs::path tempRoot = fs::temp_directory_path(error);
    if (error) return;
    // mkdtemp overwrites the six X's in place, so it needs the string's own buffer, and pattern
    // holds the real path afterwards.
    std::string pattern = (tempRoot / "nimbra-share-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    // Stored before the staging folder is made, so the destructor also cleans up when the next
    // step fails.
    temporaryFolder = pattern.c_str();
    const std::string staging = pattern + "/" + baseName;
    if (!fs::create_directory(staging, error) || error) return;
    folder = staging.c_str();
    packedPath = (staging + "." + (suffix != nullptr ? suffix : "")).c_str();
    ready = true;
}

ShareArchiveStaging::~ShareArchiveStaging()
{
    if (temporaryFolder.getLength() > 0) deleteFolderTree(temporaryFolder.getText(), false);
}

bool ShareArchiveStaging::moveArchiveTo(const char* archivePath) const
{
    if (!ready || archivePath == nullptr || archivePath[0] == 0) return false;
    std::error_code error;
    if (!fs::is_regular_file(packedPath.getText(), error)) return false;
    // An existing folder of the archive's name is never replaced.
    if (fs::is_directory(archivePath, error)) return false;
    if (renameFile(packedPath.getText(), archivePath)) return true;
    // Another file system: copyFile replaces the destination only once the copy is complete.
    return copyFile(packedPath.getText(), archivePath, false);
}

bool hasShareArchiveSuffix(const char* path, const char* suffix)
{
    if (path == nullptr || suffix == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // A dot in a folder name does not count: in "a.b/c" the slash lies after the dot, so the path
    // has no suffix.
    if ((slash != nullptr && slash > dot) || (backslash != nullptr && backslash > dot)) return false;
    return std::strcmp(dot + 1, suffix) == 0;
}
