/*
 * Reads bytes from a plain file or from one member of an archive file through a single FILE
 * handle, and writes files directly or by way of a temporary. Opening an input stream settles the
 * kind of source and fills the path and member fields; reading, seeking and sizing then branch on
 * inArchive and translate between member and file positions. Closing drops just the handle, so
 * reopen() can use the remaining fields to return to the start of the same source. On the output
 * side the open mode picks the target, and a non-empty tempPath tells close() that a temporary has
 * to be finished.
 */
#include "foundation/XjIFStream.h"

#include "foundation/PackedArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"
#include "foundation/XjSymlink.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

void XjIFStreamAPI::getArchivePath(XjString&, uint64_t&) {}

namespace
{
/** Opens a regular file for reading; folders and missing files give null. */
FILE* openRegularFile(const char* path)
{
    FILE* f = std::fopen(toSystemPath(path).c_str(), "rb");
    if (f == nullptr) return nullptr;
    struct stat info;
    // On POSIX systems fopen can succeed for a folder in read mode, so the open handle itself is
    // checked and closed again if it is one.
    if (::fstat(::fileno(f), &info) != 0 || S_ISDIR(info.st_mode))
    {
        std::fclose(f);
        return nullptr;
    }
    return f;
}
} // namespace

//==============================================================================
XjIFStream::XjIFStream(const char* p) : XjIFStream(p, kResolveLinks) {}

XjIFStream::XjIFStream(const char* p, int kind) : path("", XjString::kPathReserve)
{
    if (p == nullptr || *p == 0) return;
    if (kind == kResolveLinks)
    {
        XjString resolved("", XjString::kPathReserve);
        resolveSymlinks(p, resolved);
        open(resolved.getText());
    }
    else
    {
        open(p);
    }
}

XjIFStream::~XjIFStream()
{
    close();
}

void XjIFStream::open(const char* p)
{
    // Member fields are reset before the lookup because the plain-file case leaves them alone, and
    // reopen() seeks to memberOffset whatever the source is.
    close();
    lastCount = 0;
    memberOffset = 0;
    memberSize = 0;
    inArchive = 0;
    if (p == nullptr || *p == 0) return;

    XjString archivePath("", XjString::kPathReserve);
    uint64_t offset = 0;
    uint64_t size = 0;
    int folder = 0;
    if (resolveArchivePath(p, nullptr, &archivePath, nullptr, false, &offset, &size, &folder) ==
        kArchiveFound)
    {
        if (folder != 0) return; // a folder of an archive is no stream, as a folder on disk is none

        file = openRegularFile(archivePath.getText());
        path = archivePath;
        if (file != nullptr)
        {
            inArchive = 1;
            memberOffset = offset;
            memberSize = size;
            // A stream that cannot reach its member is closed, so isOpen() reports the failure
            // instead of reads starting at the archive's first byte.
            if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) close();
        }
        return;
    }
    // ".." is taken lexically, as the original platform does, so a path that
    // steps out of a folder stored as an archive still names the file beside it.
    path = p;
    normalizeDotDot(path);
    // The path is kept even when this fails, so a later reopen() tries the same file again.
    file = openRegularFile(path.getText());
}

uint64_t XjIFStream::absolutePosition() const
{
    const off_t position = ::ftello(file);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

uint64_t XjIFStream::bytesLeftInMember() const
{
    // With memberOffset 100 and memberSize 50, position 120 leaves 30 bytes, while 150 and 90
    // leave 0. The first test keeps the unsigned subtraction from wrapping, the second refuses
    // bytes before the member.
    const uint64_t position = absolutePosition();
    const uint64_t end = memberOffset + memberSize;
    return position >= end || position < memberOffset ? 0 : end - position;
}

int64_t XjIFStream::read(void* buffer, int64_t n)
{
    lastCount = 0;
    if (file == nullptr || buffer == nullptr || n <= 0) return 0;
    uint64_t wanted = static_cast<uint64_t>(n);
    // A request across the member's end is cut short: with 30 bytes left, asking for 100 delivers
    // at most 30, and at the end 0.
    if (inArchive != 0) wanted = std::min(wanted, bytesLeftInMember());
    lastCount = static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(wanted), file));
    return lastCount;
}

int XjIFStream::readLine(char* buffer, int size)
{
    lastCount = 0;
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    // With size 1 there is room for the terminator alone, so no byte is taken from the file.
    if (file == nullptr || size == 1) return 0;
    uint64_t limit = static_cast<uint64_t>(size - 1);
    if (inArchive != 0) limit = std::min(limit, bytesLeftInMember());
    int n = 0;
    while (static_cast<uint64_t>(n) < limit)
    {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    lastCount = n;
    // The line feed leaves the text but stays in the count: "ab\n" returns 3, and an empty line
    // returns 1, which tells it from the 0 at the end.
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = 0;
    return n;
}

uint64_t XjIFStream::getSize()
{
    if (file == nullptr) return 0;
    if (inArchive != 0) return memberSize;
    struct stat info;
    return ::fstat(::fileno(file), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool XjIFStream::readAllBytes(std::string& out)
{
    out.clear();
    if (file == nullptr || seek(0, 0) != 0) return false;
    char chunk[65536];
    int64_t n;
    while ((n = read(chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<size_t>(n));
    // read() gives 0 both at the end and on an error; the handle's error flag tells them apart.
    return std::ferror(file) == 0;
}

bool XjIFStream::readAll(XjString& text)
{
    std::string content;
    // A closed stream also has size 0. On failure text keeps its old content, since it is assigned
    // last.
    if (getSize() == 0 || !readAllBytes(content)) return false;
    text = content.c_str();
    return true;
}

uint64_t XjIFStream::tell()
{
    if (file == nullptr) return 0;
    const uint64_t position = absolutePosition();
    return inArchive != 0 ? (position > memberOffset ? position - memberOffset : 0) : position;
}

int XjIFStream::seek(int64_t offset, int whence)
{
    if (file == nullptr) return -1;
    if (inArchive == 0)
    {
        const int mode = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
        return ::fseeko(file, static_cast<off_t>(offset), mode) == 0 ? 0 : -1;
    }
    // Inside an archive a position outside the member is refused: reads must
    // never deliver bytes of the table of contents or of another member.
    int64_t base = 0;
    if (whence == 1)
        base = static_cast<int64_t>(tell());
    else if (whence == 2)
        base = static_cast<int64_t>(memberSize);
    else if (whence != 0)
        return -1;
    const int64_t target = base + offset;
    // The end itself is a valid target. With memberSize 50, seek(-10, 2) goes to 40, while seek(1,
    // 2) would be 51 and is refused with the position unchanged.
    if (target < 0 || static_cast<uint64_t>(target) > memberSize) return -1;
    return ::fseeko(file, static_cast<off_t>(memberOffset + static_cast<uint64_t>(target)), SEEK_SET) == 0
               ? 0
               : -1;
}

bool XjIFStream::isOpen() const
{
    return file != nullptr;
}

void XjIFStream::close()
{
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

bool XjIFStream::reopen()
{
    // An open stream keeps its current position; a closed one starts again at its first byte.
    if (file == nullptr && path.getLength() > 0)
    {
        file = openRegularFile(path.getText());
        if (file != nullptr && ::fseeko(file, static_cast<off_t>(memberOffset), SEEK_SET) != 0) close();
    }
    return isOpen();
}

void XjIFStream::getArchivePath(XjString& archivePath, uint64_t& offset)
{
    archivePath = path;
    offset = memberOffset;
}

int64_t XjIFStream::gcount() const
{
    return file != nullptr ? lastCount : 0;
}

//==============================================================================
XjOFStream::XjOFStream(const char* p) : tempPath("", XjString::kPathReserve)
{
    if (p != nullptr) std::snprintf(path, sizeof path, "%s", p);
}

XjOFStream::~XjOFStream()
{
    close();
}

FILE* XjOFStream::open(const char* mode)
{
    close();
    if (mode == nullptr) return nullptr;
    if (mode[0] == 'w' && std::strchr(mode, '+') == nullptr)
        file = openTemporaryBeside(path, tempPath);
    else
        file = std::fopen(toSystemPath(path).c_str(), mode);
    return file;
}

bool XjOFStream::close()
{
    if (file == nullptr) return true;
    FILE* f = file;
    // Cleared first, so a second close(), such as the destructor's, finds nothing to do and
    // returns true.
    file = nullptr;
    if (tempPath.getLength() > 0)
    {
        const bool ok = finishTemporary(f, tempPath.getText(), path);
        // Emptied so that a later open in another mode is not finished as a temporary.
        tempPath = "";
        return ok;
    }
    return std::fclose(f) == 0;
}
