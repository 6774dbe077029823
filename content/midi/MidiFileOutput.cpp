/*
 * Replaces a file in one step: the bytes go to a temporary file, which takes the target's name
 * only once all writes and the close have succeeded, and is deleted otherwise.
 */
#include "content/midi/MidiFileOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace MidiFileOutput
{
Result replaceFile(const std::string& path, const void* data, size_t size)
{
    std::string temp = path + ".tmpXXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return Result::cannotCreate;
    // mkstemp makes the file private to its owner, and the rename would carry that mode over to
    // the target.
    fchmod(fd, 0644);

    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size)
    {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            ok = false;
            break;
        }
        done += (size_t)n;
    }
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok)
    {
        ::unlink(name.data());
        return Result::writeFailed;
    }
    return Result::ok;
}
} // namespace MidiFileOutput
