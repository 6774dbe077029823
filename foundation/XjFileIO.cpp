/*
 * Replaces files by writing a temporary sibling and renaming it over the target, and reads whole
 * files into memory. A writer opens the temporary, writes through the returned stream without
 * checking each call, and passes it to the finishing step, which checks the stream's error flag
 * once and then renames or deletes.
 */
#include "foundation/XjFileIO.h"

#include "foundation/XjPath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openTemporaryBeside(const char* path, XjString& tempPath)
{
    const std::string target = toSystemPath(path);
    if (target.empty() || target.back() == '/') return nullptr;
    // A sibling is on the target's file system, which rename needs; mkstemp overwrites the six X
    // in place, so pattern then holds the real name.
    std::string pattern = target + ".tmpXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    // Keep the permissions of the file being replaced; new files get the usual 0644.
    struct stat existing;
    ::fchmod(fd, ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
    {
        ::close(fd);
        ::unlink(pattern.c_str());
        return nullptr;
    }
    tempPath = pattern.c_str();
    return file;
}

bool finishTemporary(FILE* file, const char* tempPath, const char* path)
{
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    ok = ok && ::fsync(::fileno(file)) == 0;
    // fclose stands first so that the stream is closed even when ok is already false.
    ok = std::fclose(file) == 0 && ok;
    const std::string temp = toSystemPath(tempPath);
    if (ok) ok = std::rename(temp.c_str(), toSystemPath(path).c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool writeFileAtomically(const char* path, const void* bytes, size_t size)
{
    XjString tempPath("", XjString::kPathReserve);
    FILE* file = openTemporaryBeside(path, tempPath);
    if (file == nullptr) return false;
    if (size > 0) std::fwrite(bytes, 1, size, file);
    return finishTemporary(file, tempPath.getText(), path);
}

bool readWholeFile(const char* path, std::string& out)
{
    out.clear();
    FILE* file = std::fopen(toSystemPath(path).c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
