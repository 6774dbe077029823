// libFuzzer target: a share package, as a user installs it from a file. The input is the package file
// (a packed archive read as a folder); the install answers yes to every question and copies into a
// product data folder of its own, inside a private temporary folder several levels deep. Every file
// that appears lies in the install's own locations: a package never writes beside or above them.

#include "foundation/PackedArchive.h"
#include "foundation/PreferencesStore.h"
#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/panes/share/SharePackageInstaller.h"
#include "gui/toolkit/frame/DialogService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** Answers yes to every question and chooses no file. */
class YesDialogs : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char*, const char*, DialogButtons) override { return true; }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
};

class FolderHost : public SharePackageHost
{
public:
    std::string getProductDataFolder() override { return product.string(); }
    fs::path product;
};

YesDialogs dialogs;
FolderHost host;
/** The private folder (mkdtemp); the work happens levels below it, so a climb of a few levels stays in sight. */
fs::path top;
fs::path packages;

/** Whether path lies in one of the folders a package named Pkg may install into (or leads there), or is the
    package itself, or belongs to the run's preferences and diagnostics log. */
bool allowed(const fs::path& path)
{
    const std::string text = path.string();
    const std::string product = host.product.string();
    for (const std::string& place :
         {product + "/Settings Library/Multis/Sharing/Pkg", product + "/Settings Library/Patches/Sharing/Pkg",
          product + "/Settings Library/Multis/Pkg", product + "/Settings Library/Patches/Pkg",
          product + "/Soundsources/User/Pkg", packages.string(), (top / "xdg").string()})
    {
        if (text.rfind(place + "/", 0) == 0) return true;
        if ((place + "/").rfind(text + "/", 0) == 0 && fs::is_directory(path)) return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory when it can: the install syncs every file it writes.
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/nimbra-fuzz-share-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    top = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    });
    const fs::path work = top / "1" / "2" / "3" / "4";
    host.product = work / "product";
    packages = work / "packages";
    fs::create_directories(packages);
    fs::create_directories(top / "xdg" / "data");
    fs::create_directories(top / "xdg" / "cache");
    setenv("XDG_DATA_HOME", (top / "xdg" / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (top / "xdg" / "cache").c_str(), 1);
    loadPreferences((top / "xdg" / "prefs.xml").c_str());
    DialogService::setCurrent(&dialogs);
    setArchiveExtension(ShareArchiveBuilder::kPackageExtension);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code error;
    fs::remove_all(host.product, error);
    const fs::path package = packages / (std::string("Pkg.") + ShareArchiveBuilder::kPackageExtension);
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    clearArchiveCache();

    SharePackageInstaller installer(host);
    installer.install(package.c_str());

    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (!allowed(it->path())) std::abort();
    return 0;
}
