/*
 * Works out the folders for shared data, cached data, the desktop and the plug-in itself, and
 * emulates shortcuts with symbolic links named ".lnk". The data folders start from an XDG variable
 * or the home folder, and more specific paths are built by appending components to them. The
 * plug-in's own location comes from the dynamic loader. Results go into the caller's XjString.
 */
#include "foundation/WellKnownFolders.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/PluginKinds.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string homeFolder()
{
    // An unset or empty HOME falls through to the user database, and /tmp is the last resort, so
    // callers get a non-null base in each case.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/tmp";
}

/** $variable when set to an absolute path, else the home folder joined with fallback. */
std::string xdgFolder(const char* variable, const char* fallback)
{
    // A relative value is ignored: XDG_CACHE_HOME set to "cache" still gives the home folder plus
    // "/.cache".
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    return homeFolder() + "/" + fallback;
}
} // namespace

void getCommonAppDataFolder(XjString& out)
{
    // Computed on the first call and kept, so later changes to the environment have no effect
    // here, whereas getLocalAppDataPath reads its variable on each call.
    static const std::string folder = xdgFolder("XDG_DATA_HOME", ".local/share") + "/";
    out = folder.c_str();
}

void getSharedDataPath(XjString& out, const char* name, bool create)
{
    XjString base("", XjString::kPathReserve);
    getCommonAppDataFolder(base);
    if (!create)
    {
        joinPathInto(base.getText(), out, name);
        return;
    }
    // The joined path comes back as a heap object that the caller owns; the unique_ptr frees it
    // after the copy.
    std::unique_ptr<XjString> created(joinPathAndCreateFolder(base, name));
    out = *created;
}

void getLocalAppDataPath(XjString& out, const char* name)
{
    XjString base(xdgFolder("XDG_CACHE_HOME", ".cache").c_str(), XjString::kPathReserve);
    std::unique_ptr<XjString> maker(joinPathAndCreateFolder(base, kMakerFolderName));
    out = *maker;
    if (name != nullptr) appendPathComponent(out, name);
}

void getDesktopFolder(XjString& out)
{
    out = xdgFolder("XDG_DESKTOP_DIR", "Desktop").c_str();
}

void getHoardFolder(XjString& out)
{
    // Stays true when the kind index is negative or the kind is not found, so an unknown kind uses
    // HOARD.
    bool usesHoard = true;
    PluginKind kind;
    if (getPluginKindIndex() >= 0 && ListOfAllPluginKinds::instance().getKind(getPluginKindIndex(), kind))
        usesHoard = kind.usesHoardFolder != 0;
    getSharedDataPath(out, kMakerFolderName, true);
    appendPathComponent(out, usesHoard ? "HOARD" : "TESSEL");
    // Lets the folder live elsewhere: if a link with this path plus ".lnk" exists, its target
    // replaces the path.
    resolveShortcutInPlace(out);
}

void getAddOnFolder(XjString& out)
{
    getHoardFolder(out);
    appendPathComponent(out, "Ostrand");
}

void getMakerResourcesFolder(XjString& out)
{
    getSharedDataPath(out, kMakerFolderName, true);
    appendPathComponent(out, "Resources");
    XjString kindName("", XjString::kSmallReserve);
    getPluginKindName(kindName, false);
    appendPathComponent(out, kindName);
}

//==============================================================================
int resolveShellLink(void*, const char* linkPath, XjString& target)
{
    target = "";
    if (linkPath == nullptr) return 0;
    const std::string link = toSystemPath(linkPath);
    struct stat info;
    // lstat examines the link itself, where stat would follow it and report the target. Plain
    // files and missing paths return 0 with an empty target.
    if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return 0;
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::string resolved(buffer, static_cast<size_t>(n));
    // A relative target counts from the link's own folder, not from the working directory:
    // /a/b.lnk pointing to c/d gives /a/c/d.
    if (resolved[0] != '/')
    {
        const size_t slash = link.rfind('/');
        resolved = (slash == std::string::npos ? std::string(".") : link.substr(0, slash)) + "/" + resolved;
    }
    target = resolved.c_str();
    return 1;
}

XjString* resolveShortcut(const char* path, XjString& target)
{
    if (path == nullptr || *path == 0) return nullptr;
    std::string link = path;
    if (link.find(".lnk") == std::string::npos)
    {
        // Trailing separators go first, so "/x/dir/" becomes "/x/dir.lnk" and not "/x/dir/.lnk".
        // The size test keeps a lone "/".
        while (link.size() > 1 && isPathSeparator(link.back()))
            link.pop_back();
        link += ".lnk";
    }
    return resolveShellLink(nullptr, link.c_str(), target) == 1 ? &target : nullptr;
}

void resolveShortcutInPlace(XjString& path)
{
    XjString target("", XjString::kPathReserve);
    // Without a link the path stays as it was, so callers can use this on ordinary folders too.
    if (resolveShortcut(path.getText(), target) != nullptr) path = target;
}

bool createShortcut(const char* target, const char* linkPath)
{
    if (target == nullptr || linkPath == nullptr) return false;
    // Adds the same suffix that resolveShortcut looks for, so a link made for "/x/dir" is found
    // again by that plain path.
    const std::string link = toSystemPath(linkPath) + ".lnk";
    // A new link under a temporary name renamed over the old one, so a failure keeps it.
    const std::string temp = link + ".tmp" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(toSystemPath(target).c_str(), temp.c_str()) != 0) return false;
    // rename replaces an existing link in one step, so readers see either the old or the new one.
    if (std::rename(temp.c_str(), link.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

//==============================================================================
bool getCurrentPluginPath(XjString& out)
{
    Dl_info info{};
    // Asks the loader which module contains this very function, which gives the library's file
    // even though the host is the running program.
    if (::dladdr(reinterpret_cast<void*>(&getCurrentPluginPath), &info) == 0 || info.dli_fname == nullptr)
    {
        logMessage("setToCurrentPluginDLLpath Failed ret=%d", errno);
        return false;
    }
    char resolved[PATH_MAX];
    // Resolves symbolic links and relative parts; if that fails, the name the loader reported is
    // used unchanged.
    out = ::realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    logMessage("Current Plugin DLL path %s", out.getText());
    return true;
}

bool getPluginFolder(XjString& out)
{
    XjString file("", XjString::kPathReserve);
    if (!getCurrentPluginPath(file)) return false;
    std::unique_ptr<XjString> parent(newParentFolder(file.getText()));
    if (parent == nullptr) return false;
    out = *parent;
    return true;
}

void getPluginFilePath(XjString& out, const char* kindName)
{
    getPluginFolder(out);
    XjString name(kindName != nullptr ? kindName : "", XjString::kSmallReserve);
    // A null kindName means the kind of the running plug-in. For a kind named K the result is the
    // plug-in folder joined with "K.so".
    if (kindName == nullptr) getPluginKindName(name, false);
    appendPathComponent(out, name);
    out.append(".so");
}
