/*
 * Builds one address that lists the versions of the installed plug-ins and their libraries, has
 * curl fetch it and turns the answer into a status value. runAutomaticUpdateCheck drives the
 * sequence: build the address, try a connection to the service host, download into a file, read
 * that file back and search the text. The service settings are shared under serviceMutex, and
 * readers copy what they need so that no lookup or download runs while it is locked.
 */
#include "foundation/UpdateCheck.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/LibraryProperties.h"
#include "foundation/PluginKinds.h"
#include "foundation/SystemHelpers.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// The maker's service. The addresses are placeholders under a reserved domain until
// the real service exists; tests point them at the loopback interface.
std::mutex serviceMutex;
std::string serviceBase = "https://updates.halcyra.example/";
std::string serviceHost = "updates.halcyra.example";
int servicePort = 443;

constexpr int kConnectTimeoutMs = 3000;
const char* const kAnswerFileName = "XD35um.oar";
const char* const kUpdatesMark = "UPDATES-ARE-AVAILABLE";

void setStatus(void* status, int value)
{
    // The status word is a plain int that another thread may be reading, so it is written through
    // an atomic reference. A null status means that nobody wants the result.
    if (status != nullptr) std::atomic_ref<int>(*static_cast<int*>(status)).store(value);
}

// The record's items of the address.
void appendLibraryItems(const XjDynArray& records, XjString& url)
{
    for (int i = 0; i < records.count; ++i)
    {
        const auto* record = static_cast<const LibraryProperties*>(records.at(i));
        url.appendFormat("&Patches_%s Library=%s", record->name, record->version);
        // An empty soundsource version adds no item, so a record A with version 1.2 alone yields
        // just "&Patches_A Library=1.2".
        if (record->soundsourceVersion[0] != 0)
            url.appendFormat("&Soundsources_%s Library=%s", record->name, record->soundsourceVersion);
    }
}

// The address as curl takes it: blanks escaped, nothing else changed.
std::string downloadAddress(const XjString& url)
{
    std::string out;
    for (const char* p = url.getText(); *p != 0; ++p)
        if (*p == ' ')
            out += "%20";
        else
            out += *p;
    return out;
}

// Runs curl with an argument vector and waits for it; true when it exited with 0.
bool download(const std::string& address, const char* outputPath)
{
    const std::string output = toSystemPath(outputPath);
    // With --fail an HTTP error gives a non-zero exit, so an error page is not read as an answer.
    // --globoff keeps brackets and braces in the address literal, --max-time bounds the wait below
    // to about 30 seconds, and "--" ends the options before the address.
    const char* args[] = {"curl",    "--silent",    "--fail",       "--location", "--globoff",
                          "--proto", "=https,http", "--max-time",   "30",         "--max-filesize",
                          "1000000", "--output",    output.c_str(), "--",         address.c_str(),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(args), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt waitpid with EINTR. The wait is then resumed, as giving up would
    // leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // The exit code means something only after a normal exit, so a curl ended by a signal counts
    // as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

void setUpdateService(const char* baseAddress, const char* connectHost, int connectPort)
{
    std::lock_guard<std::mutex> lock(serviceMutex);
    serviceBase = baseAddress != nullptr ? baseAddress : "";
    serviceHost = connectHost != nullptr ? connectHost : "";
    servicePort = connectPort;
}

void buildUpdateCheckUrl(XjDynArray& records, bool automatic, XjString& url)
{
    {
        std::lock_guard<std::mutex> lock(serviceMutex);
        url = serviceBase.c_str();
    }
    url.append(automatic ? "autoCheckForUpdates.php?" : "checkForUpdates.php?");

    bool added = false;
    for (int k = 0; k < ListOfAllPluginKinds::kKindCount; ++k)
    {
        PluginKind kind;
        if (!ListOfAllPluginKinds::instance().getKind(k, kind)) continue;
        XjString pluginPath(nullptr), version(nullptr);
        getPluginFilePath(pluginPath, kind.name.getText());
        if (!readDllVersion(pluginPath.getText(), version))
        {
            logMessage("No version of plug-in %s", pluginPath.getText());
            continue;
        }
        // The separator depends on what was written, not on k: when kind 0 has no readable
        // version, kind 1 still follows the "?" without a leading "&".
        if (added) url.append("&");
        added = true;
        url.appendFormat("%s version=%s", kind.name.getText(), version.getText());

        collectLibraryProperties(records, kind, 0);
        // A kind without library records still reports a patch library, under its own name and
        // with version 0.0.
        if (records.count == 0) url.appendFormat("&Patches_%s Library=0.0", kind.name.getText());
        appendLibraryItems(records, url);
        // The kind at index 1 gets a second round of library items. An empty result here adds
        // nothing, unlike the 0.0 item above.
        if (k == 1)
        {
            collectLibraryProperties(records, kind, 2);
            appendLibraryItems(records, url);
        }
    }
    logMessage("URL Is %s\n", url.getText());
}

bool isInternetConnected()
{
    // Copied under the lock, so a slow name lookup or connect does not block setUpdateService.
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(serviceMutex);
        host = serviceHost;
        port = servicePort;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;

    bool connected = false;
    // Tries the resolved addresses, IPv4 or IPv6, in order until one accepts. The time-out applies
    // to each address, so two silent ones can take 6 seconds.
    for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next)
    {
        // Non-blocking, so that connect returns at once with EINPROGRESS and poll can limit the
        // wait; a blocking connect would last as long as the system's own time-out.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            connected = true;
        else if (errno == EINPROGRESS)
        {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            // A socket becomes ready both when the connect succeeds and when it fails, so
            // readiness alone proves nothing; SO_ERROR tells the two apart.
            connected = poll(&p, 1, kConnectTimeoutMs) == 1 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

void runAutomaticUpdateCheck(void* status)
{
    XjDynArray records(static_cast<int>(sizeof(LibraryProperties)));
    XjString url(nullptr);
    buildUpdateCheckUrl(records, true, url);

    if (!isInternetConnected())
    {
        logMessage("Not connected to Internet");
        setStatus(status, kUpdateCheckFailed);
        return;
    }

    // The answer of this run only: an answer left by an earlier run is removed first.
    XjString answerPath(nullptr);
    getLocalAppDataPath(answerPath, kAnswerFileName);
    deleteFileUtf8(answerPath.getText());

    std::string answer;
    const bool downloaded = download(downloadAddress(url), answerPath.getText()) &&
                            readWholeFile(toSystemPath(answerPath.getText()).c_str(), answer);
    // The text is in memory by now. Removing the file on both outcomes also clears a partial
    // download.
    deleteFileUtf8(answerPath.getText());
    if (!downloaded)
    {
        logMessage("AutoCheck %d: download failed", kUpdateCheckFailed);
        setStatus(status, kUpdateCheckFailed);
        return;
    }

    // The mark may stand anywhere in the answer; any other text, even an empty one, means no
    // updates.
    const int result =
        answer.find(kUpdatesMark) != std::string::npos ? kUpdateCheckUpdatesAvailable : kUpdateCheckNoUpdates;
    logMessage("AutoCheck %d: %s", result, answer.c_str());
    setStatus(status, result);
}
