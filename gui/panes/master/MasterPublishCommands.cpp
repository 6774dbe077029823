/*
 * Offers the user's libraries in a submenu, maps a pick in the menu back to a library, and runs
 * the dialogs and the packaging for it. The submenu is filled from a sorted name list; chosenEntry
 * turns the menu's flat index into a position in such a list, and publishEntry builds the list
 * again from the current indexes to look that position up. No state is kept between these steps,
 * so a position is valid only while the indexes still yield the same names.
 */
#include "gui/panes/master/MasterPublishCommands.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace MasterPublishCommands
{
namespace
{
namespace fs = std::filesystem;

constexpr const char* kLastMagnifyText = "Magnify Window 2x";

// Appends to out without clearing it, so one vector can collect several indexes; repeated names
// stay in until the caller removes them.
void addLibraries(SimpleProjectObjectIndex* index, std::vector<std::string>& out)
{
    if (index == nullptr) return;
    XjString name, folder;
    for (int i = 0; index->getLibraryAt(i, name, folder); ++i)
    {
        const std::string path = folder.getText() != nullptr ? folder.getText() : "";
        // The slashes are part of the match: "/Data/Factory/Bass" is skipped, while "/Data/Factory
        // Extras/Bass" is kept.
        if (name.getLength() == 0 || path.find("/Factory/") != std::string::npos ||
            path.find("/Ostrand/") != std::string::npos)
            continue;
        out.emplace_back(name.getText());
    }
}

std::string textOf(const XjString& text)
{
    return text.getText() != nullptr ? text.getText() : "";
}
} // namespace

std::vector<std::string> publishableLibraries(SimpleProjectObjectIndex* multis, SimpleProjectObjectIndex* patches)
{
    std::vector<std::string> names;
    addLibraries(multis, names);
    addLibraries(patches, names);
    // std::unique drops only neighbouring equals, so the sort must come first: B, A from the
    // multis and A from the patches become A, A, B and then A, B.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void prepareMenu(GOHierMenu& menu, bool alt, const std::vector<std::string>& libraries)
{
    // Counts down because removing a submenu shifts the ones after it.
    for (int i = menu.getSubMenuCount() - 1; i >= 0; --i)
    {
        GOHierMenu* sub = menu.getSubMenu(i);
        // A submenu's title is held by the menu item that opens it, so the item is searched for
        // here; the loop ends after a removal because the entries have changed.
        for (int k = 0; k < menu.getNbEntries(); ++k)
            if (menu.getItem(k)->getSubmenu() == sub && menu.getItem(k)->getTitle() == kSubMenuTitle)
            {
                menu.removeSubMenu(sub);
                break;
            }
    }
    if (!alt) return;
    GOHierMenu* sub = menu.addSubMenu(kSubMenuTitle);
    // Getting the menu itself back means there is no submenu to fill; going on would put the
    // libraries among the main menu's own entries.
    if (sub == &menu) return;
    for (const std::string& library : libraries)
        sub->addEntry(library.c_str());
}

int chosenEntry(GOHierMenu& menu, int flatIndex)
{
    XjString text;
    constexpr int kMostEntries = 200;
    // With the marker text at index 10, flat index 11 gives 0 and 12 gives 1, while 10 and below
    // give -1. The bound ends the scan even if entry texts keep coming.
    for (int i = 0; i < kMostEntries && menu.getEntryText(i, text, false); ++i)
        if (text.getText() != nullptr && textOf(text) == kLastMagnifyText)
            return flatIndex > i ? flatIndex - (i + 1) : -1;
    return -1;
}

bool publish(const std::string& library, MultiBrowserServices& services)
{
    if (!confirmCaution(kDialogKindOkCancel,
                        "Please respect all copyrights and publish only material that you are licensed to distribute. "))
        return false;
    XjString start;
    getPreference("XjEngine", "Share", start);
    if (start.getLength() == 0) getDesktopFolder(start);
    std::error_code error;
    fs::create_directories(textOf(start), error);
    const std::string suggested =
        (fs::path(textOf(start)) / (library + "." + ShareArchiveBuilder::kPackageExtension)).string();
    XjString chosen;
    if (!FileChooser(nullptr).chooseSaveFile(chosen, ShareArchiveBuilder::kPackageExtension, suggested.c_str(),
                                             "Where do you want the published library stored?", true))
        return false;
    fs::path package(textOf(chosen));
    // The extension from the path includes its dot, and += appends without replacing anything:
    // "Pads.v2" keeps its ".v2", which then also stays in the stem that names the folder.
    if (package.extension() != std::string(".") + ShareArchiveBuilder::kPackageExtension)
        package += std::string(".") + ShareArchiveBuilder::kPackageExtension;
    // Stored before the checks below, so the chosen folder is remembered even when the build is
    // refused or fails.
    setPreference("XjEngine", "Share", package.parent_path().c_str(), true);
    // The package is built in a fresh folder named as the chosen file without its extension.
    const fs::path staging = package.parent_path() / package.stem();
    if (fs::exists(staging, error))
    {
        NotificationAlert(nullptr).notice("Library file/folder already exists. Delete it or choose a new name.");
        return false;
    }
    // Also false when the folder has appeared since the test above, so the build starts only in a
    // folder made here.
    if (!fs::create_directory(staging, error)) return false;
    if (services.buildShareArchive(library.c_str(), staging.c_str(), ShareArchiveBuilder::kPublishLibrary, false,
                                   false) == 0)
    {
        fs::remove(staging, error); // only when the builder left it empty
        return false;
    }
    // The file on disk decides the result: a nonzero return from the builder is not enough if no
    // package lies at the chosen path.
    return fs::is_regular_file(package, error);
}

bool publishEntry(int entry, MultiBrowserServices& services)
{
    // The index pointers are held by temporaries that end with this statement; the names are
    // copies and stay valid after it.
    const std::vector<std::string> libraries =
        publishableLibraries(services.getMultiIndex().get(), SynthPartBrowserPane::findPatchIndex().get());
    // Stops the -1 of chosenEntry, and a position beyond a list that has become shorter.
    if (entry < 0 || entry >= int(libraries.size())) return false;
    return publish(libraries[size_t(entry)], services);
}
} // namespace MasterPublishCommands
