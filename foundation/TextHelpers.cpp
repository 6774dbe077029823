/*
 * Turns numbers into text and back, and opens pages in the user's browser. Grouped numbers land in
 * per-thread buffers, so callers free nothing. openFileUrl only adds a scheme and calls openUrl,
 * which writes a small redirect page and starts xdg-open on that file.
 */
#include "foundation/TextHelpers.h"

#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr int kRotatingBuffers = 4;
constexpr int kBufferSize = 128;

// Four rotating buffers per thread: log lines format numbers on many threads at once.
char* nextBuffer()
{
    thread_local char buffers[kRotatingBuffers][kBufferSize];
    thread_local int next = 0;
    char* buffer = buffers[next];
    next = (next + 1) % kRotatingBuffers;
    return buffer;
}

// Writes sign and value in blocks of three digits into buffer.
void writeGrouped(char* buffer, const char* sign, uint64_t value)
{
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%" PRIu64, value);
    int length = 0;
    while (digits[length] != 0)
        ++length;

    int out = std::snprintf(buffer, kBufferSize, "%s", sign);
    for (int i = 0; i < length; ++i)
    {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 has
        // seven, so before i = 1 and i = 4.
        if (i > 0 && (length - i) % 3 == 0) buffer[out++] = ',';
        buffer[out++] = digits[i];
    }
    buffer[out] = 0;
}
} // namespace

const char* formatThousands(uint64_t value)
{
    char* buffer = nextBuffer();
    writeGrouped(buffer, "", value);
    return buffer;
}

const char* formatThousandsSigned(int32_t value, bool showPlus)
{
    char* buffer = nextBuffer();
    const int64_t wide = value;
    const char* sign = wide < 0 ? "-" : (showPlus ? "+" : "");
    // Negated in 64 bits, since 2147483648, the magnitude of the lowest int32_t, does not fit in
    // 32.
    writeGrouped(buffer, sign, static_cast<uint64_t>(wide < 0 ? -wide : wide));
    return buffer;
}

void u64ToDecimal(uint64_t value, char* out)
{
    // 20 digits for the largest value plus the terminator.
    if (out != nullptr) std::snprintf(out, 21, "%" PRIu64, value);
}

uint64_t parseDecimalU64(const char* text)
{
    // "907" runs through 9, 90 and 907; a number too large for 64 bits wraps around.
    uint64_t value = 0;
    if (text == nullptr) return 0;
    for (const char* p = text; *p != 0; ++p)
        value = value * 10 + static_cast<uint64_t>(static_cast<int64_t>(*p - '0'));
    return value;
}

//==============================================================================
namespace
{
// The URL as the value of an HTML attribute: the page is data, never markup.
void appendHtmlAttributeText(XjString& out, const char* text)
{
    for (const char* p = text; *p != 0; ++p)
        switch (*p)
        {
        case '&':
            out.append("&amp;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            out.appendChar(*p);
        }
}

// Starts xdg-open on the file with an argument vector (no shell) and reaps it in the background.
void startBrowserOn(const char* filePath)
{
    // argv points into this string, so it must live until posix_spawnp has returned.
    const std::string path = toSystemPath(filePath);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return;
    // An exited child stays a zombie until someone waits for it; a thread of its own does so
    // without holding up the caller.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}
} // namespace

int openUrl(const char* url)
{
    if (url == nullptr || url[0] == 0) return 0;

    XjString target(nullptr);
    if (std::strstr(url, "://") == nullptr) target = "http://";
    target.appendN(url, static_cast<int>(1023 - target.getLength()));

    XjString page(nullptr);
    page.append("<head>\n<meta http-equiv=\"refresh\" content=\"0; Url=");
    appendHtmlAttributeText(page, target.getText());
    page.append("\">\n</head>\n");

    XjString file(nullptr);
    getLocalAppDataPath(file, "xjurltemp.html");
    // The browser starts only once the page is written, so a failed write opens nothing.
    if (writeFileAtomically(file.getText(), page.getText(), page.getLength())) startBrowserOn(file.getText());
    return 0;
}

int openFileUrl(const char* path)
{
    XjString url("file://");
    url.append(path);
    return openUrl(url.getText());
}
