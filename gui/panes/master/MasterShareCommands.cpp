/*
 * Connects package installation to the master pane. installDroppedPackages picks the installable
 * files out of a drop and gives each to an installer together with a host; MasterShareHost is such
 * a host, passing questions and multi loads to the browser services, library changes to the
 * matching index, and new patches to the part editor's browser. It keeps references to the
 * services and the pane without owning them, so both must outlive it.
 */
#include "gui/panes/master/MasterShareCommands.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PluginKinds.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

MasterShareHost::MasterShareHost(MultiBrowserServices& servicesIn, KestrinMasterPane* topIn)
    : services(servicesIn), top(topIn)
{
}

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
    // Covers an index that is not there as well as a kind other than the two above.
    if (index == nullptr) return;
    // A shared package lies below the library "Sharing", a published one is a library of its own.
    const std::string libraryFolder = std::string(library) == "Sharing" ? fs::path(folder).parent_path().string() : folder;
    // For "Sharing", a folder ".../Sharing/Pad" registers its parent ".../Sharing", so later
    // packages find the library known. The rebuild runs for known libraries too, since their files
    // may just have changed.
    if (!index->findLibrary(library, nullptr)) index->addLibraryFolder(libraryFolder.c_str());
    index->rebuildLibraryIndex(library);
}

void MasterShareHost::patchesInstalled(const char* library, const char* packageName)
{
    if (top == nullptr || library == nullptr) return;
    // Preset to -1 so that a part left unset, like a negative one, falls back to index 0, the
    // first part.
    int part = -1, layer = -1;
    top->getCurrentPartAndLayer(part, layer);
    if (part < 0) part = 0;
    top->selectTab(part);
    auto* editor = dynamic_cast<SynthEnginePane*>(top->getPartPane(part));
    if (editor == nullptr) return;
    // The browser page is selected before it is fetched as an already built page. If the fetch
    // gives no patch browser, the tab changes remain and nothing more is shown.
    editor->selectTab(SynthEnginePane::kBrowserPage, false);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(editor->getBuiltPage(SynthEnginePane::kBrowserPage));
    if (browser == nullptr) return;
    // A shared package's patches lie in a folder of its name inside the library "Sharing".
    if (std::string(library) == "Sharing" && packageName != nullptr)
        browser->showFolder(library, packageName);
    else
        browser->showDirectory(library, packageName);
}

bool MasterShareHost::loadMultiFile(const char* path)
{
    return services.loadMulti(path, "User");
}

bool installDroppedPackages(const std::vector<std::string>& files, SharePackageHost& host)
{
    if (files.empty()) return false;
    bool installed = false;
    for (const std::string& file : files)
    {
        std::error_code error;
        // With an error code the test gives false instead of throwing, so a path that cannot be
        // examined goes on to the extension test.
        if (fs::is_directory(file, error)) continue;
        const std::string extension = fs::path(file).extension().string();
        // The extension includes its dot: "a.nimbra" gives ".nimbra", "a." gives "." and "a" gives
        // nothing. The last two stop here, and substr(1) would throw on the empty one.
        if (extension.size() < 2) continue;
        const std::string ext = extension.substr(1);
        bool package = ext == ShareArchiveBuilder::kPackageExtension;
        PluginKind kind;
        // Skipped when the exact comparison has matched, and left at the first kind that matches.
        // The kind's name is read only after getKind has succeeded.
        for (int i = 0; !package && i < ListOfAllPluginKinds::kKindCount; ++i)
            package = ListOfAllPluginKinds::instance().getKind(i, kind) && kind.name.getText() != nullptr
                      && strcasecmp(kind.name.getText(), ext.c_str()) == 0;
        if (package)
        {
            SharePackageInstaller(host).install(file.c_str());
            // Set whatever the installation's outcome, so the notice below appears only when no
            // file qualified.
            installed = true;
        }
    }
    if (!installed)
        NotificationAlert(nullptr).notice("This location only supports dropping Nimbra files.   Audio files (WAF, "
                                          "AIF) may be dropped in the User Audio region of the Soundsource Browser.");
    return true;
}
