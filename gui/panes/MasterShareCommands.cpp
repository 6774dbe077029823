/*
 * Carries libraries in and out of the program as share packages. Dropped files are sorted by
 * extension and recognised ones go to an installer, which works through the host given to it;
 * MasterShareHost answers from the browser services and brings the matching index up to date.
 * Publishing asks for consent and a target, then lets the services build the archive from a new
 * working folder. Refusals and cancelled dialogs end these steps early with false.
 */
#include "gui/panes/MasterShareCommands.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PluginKinds.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "gui/panes/MultiBrowserServices.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/ShareArchiveBuilder.h"
#include "gui/toolkit/FileChooser.h"
#include "gui/toolkit/NotificationAlert.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

MasterShareHost::MasterShareHost(MultiBrowserServices& servicesIn) : services(servicesIn) {}

std::string MasterShareHost::getProductDataFolder()
{
    return services.getProductDataFolder();
}

void MasterShareHost::libraryInstalled(const char* kind, const char* library, const char* folder)
{
    std::shared_ptr<SimpleProjectObjectIndex> index;
    if (std::string(kind) == "Multis")
        index = services.getMultiIndex();
    else if (std::string(kind) == "Patches")
        index = SynthPartBrowserPane::findPatchIndex();
    // Kinds other than the two above have no index here, and a known kind may have none at the
    // moment; either way there is nothing to update.
    if (index == nullptr) return;
    // A shared package lies below the library "Sharing", a published one is a library of its own.
    const std::string libraryFolder = std::string(library) == "Sharing" ? fs::path(folder).parent_path().string() : folder;
    // For "Sharing", a folder "/a/Sharing/Pack" registers "/a/Sharing". The check avoids adding a
    // library twice, while the rebuild runs in both cases so that new files in a known library are
    // found.
    if (!index->findLibrary(library, nullptr)) index->addLibraryFolder(libraryFolder.c_str());
    index->rebuildLibraryIndex(library);
}

bool MasterShareHost::loadMultiFile(const char* path)
{
    return services.loadMulti(path, "User");
}

// The result says whether the drop was dealt with, not whether something was installed: only an
// empty list gives false, and a drop without a recognised file still gives true after the notice.
bool installDroppedPackages(const std::vector<std::string>& files, SharePackageHost& host)
{
    if (files.empty()) return false;
    bool installed = false;
    for (const std::string& file : files)
    {
        // With an error code, a path that cannot be examined does not throw; it counts as no
        // folder and goes on to the extension test.
        std::error_code error;
        if (fs::is_directory(file, error)) continue;
        // The extension includes its dot, so "" and "." are too short to name a kind and are
        // skipped.
        const std::string extension = fs::path(file).extension().string();
        if (extension.size() < 2) continue;
        const std::string ext = extension.substr(1);
        bool package = ext == ShareArchiveBuilder::kPackageExtension;
        PluginKind kind;
        // The plugin kinds are searched only if the package extension did not match, and the loop
        // stops at the first hit. Kinds without a name are passed over before the comparison,
        // which ignores case.
        for (int i = 0; !package && i < ListOfAllPluginKinds::kKindCount; ++i)
            package = ListOfAllPluginKinds::instance().getKind(i, kind) && kind.name.getText() != nullptr
                      && strcasecmp(kind.name.getText(), ext.c_str()) == 0;
        if (package)
        {
            SharePackageInstaller(host).install(file.c_str());
            installed = true;
        }
    }
    if (!installed)
        NotificationAlert(nullptr).notice("This location only supports dropping Nimbra files.   Audio files (WAF, "
                                          "AIF) may be dropped in the User Audio region of the Soundsource Browser.");
    return true;
}

bool publishLibrary(const char* library, MultiBrowserServices& services)
{
    // The name becomes part of a file path below, so it has to be a plain one before anything is
    // asked of the user.
    if (library == nullptr || !isPlainMemberName(library)) return false;
    if (!confirmCaution(kDialogKindOkCancel,
                        "Please respect all copyrights and publish only material that you are licensed to distribute. "))
        return false;
    XjString start;
    getPreference("XjEngine", "Share", start);
    // Without a remembered folder the dialog starts at the desktop.
    if (start.getLength() == 0) getDesktopFolder(start);
    const std::string suffix = ShareArchiveBuilder::kPackageExtension;
    const std::string proposed = std::string(start.getText()) + "/" + library + "." + suffix;
    createParentFolders(proposed.c_str(), 20);
    XjString chosen;
    if (!FileChooser(nullptr).chooseSaveFile(chosen, suffix.c_str(), proposed.c_str(),
                                             "Where do you want the published library stored?", false))
        return false;
    fs::path path = chosen.getText() != nullptr ? chosen.getText() : "";
    // "/s/Lib" plus the package extension becomes "/s/Lib", the working folder. Another ending, as
    // in "Lib.v2", belongs to the name and stays.
    if (path.extension() == "." + suffix) path.replace_extension();
    if (path.filename().empty() || !path.has_parent_path()) return false;
    // The folder is remembered before the checks below, so a refused name still lets the next
    // attempt start there.
    setPreference("XjEngine", "Share", path.parent_path().c_str(), true);
    std::error_code error;
    // The link itself is examined, not its target, so even a dangling link counts as taken.
    if (fs::exists(fs::symlink_status(path, error)))
    {
        NotificationAlert(nullptr).notice("Library file/folder already exists. Delete it or choose a new name.");
        return false;
    }
    // A folder of our own, made here and empty: the builder fills, packs and deletes only it.
    if (!fs::create_directory(path, error)) return false;
    const int built = services.buildShareArchive(library, path.c_str(), ShareArchiveBuilder::kPublishLibrary, false,
                                                 false);
    fs::remove(path, error); // only when the builder left it (empty)
    // Success depends on the builder alone; a failed removal only lands in error.
    return built != 0;
}
