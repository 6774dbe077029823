// The multi browser's saving: a multi with its attributes, the default multi, and the
// quick-share archive the standalone program asks for after a recording.

#include "gui/panes/master/MultiBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PackedArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/browser/ShareArchiveStaging.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

// Resolves both paths first and then compares them part by part, so a link in either one cannot
// make an outside path look like an inside one. For the folder "/a/b" without links, "/a/b/x/../y"
// gives "/a/b/y", while "/a/b/../c" becomes "/a/c" and is refused.
std::string resolveInsideFolder(const std::string& path, const std::string& folder)
{
    // A relative path would be resolved against the process's current directory, so only absolute
    // ones are taken.
    if (path.empty() || folder.empty() || path.front() != '/') return {};
    std::error_code error;
    // weakly_canonical follows every link of the part that exists and folds "." and ".." in the rest.
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error) return {};
    const fs::path root = fs::weakly_canonical(fs::path(folder), error);
    if (error) return {};
    const fs::path relative = resolved.lexically_relative(root);
    // "." is the folder itself and a leading ".." lies outside it. Whole parts are compared:
    // "/a/bc" relative to "/a/b" is "../bc" and is refused, while a file named "..x" inside the
    // folder passes. The empty test must come first, because begin() is dereferenced after it.
    if (relative.empty() || relative == "." || *relative.begin() == "..") return {};
    return resolved.string();
}

bool KestrinMultiBrowserPane::saveTaggedObject(const SimpleEntryDescriptor& descriptor, const char* path)
{
    XjString attributes;
    descriptor.attributes.toText(attributes, false);
    if (path != nullptr && path[0] != 0)
    {
        const std::string name = fs::path(path).filename().string();
        std::string lower;
        // The cast is needed because std::tolower is undefined for negative char values other than
        // EOF. "Default Pad.mlt_nbr" gives "default" and leads to the question.
        for (char c : name.substr(0, 7)) lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "default")
        {
            // Yes drops the given path and writes to the default multi's path instead; No ends the
            // save with nothing written.
            if (!showConfirmation(kDialogKindYesNo, "Caution",
                                  "Name of multi begins with 'default' - save as default Multi?"))
                return false;
            const std::string defaultPath = services.getDefaultMultiPath();
            return services.saveMulti(defaultPath.c_str(), nullptr, attributes.getText(), false, nullptr);
        }
    }
    if (path == nullptr || path[0] == 0)
    {
        // Without a path the target is the current multi's own file, so its folder is the one to
        // test for a packed archive.
        SimpleEntryDescriptor current;
        services.getCurrentMulti(current);
        if (refusesPackedTags(current.folderPath.getText())) return false;
    }
    // An empty or null path is passed on as it is and stands for the multi's own file. The name on
    // the main pane is refreshed only after a successful save.
    const bool saved = services.saveMulti(path, nullptr, attributes.getText(), false, nullptr);
    // The main pane shows the multi's new name.
    if (KestrinMasterPane* top = saved ? findMasterPane(getParentListener()) : nullptr) top->refreshMultiName();
    return saved;
}

bool KestrinMultiBrowserPane::saveEntryAttributes(const SimpleEntryDescriptor& entry)
{
    // The tag editor writes into the entry's own file.
    if (refusesPackedTags(entry.folderPath.getText())) return false;
    return SimpleBrowserPane::saveEntryAttributes(entry);
}

bool KestrinMultiBrowserPane::refusesPackedTags(const char* folder)
{
    // An empty folder counts as not packed, so a multi without a file of its own is not refused
    // here.
    if (!browserShared().curationMode || folder == nullptr || folder[0] == 0 || !isArchivePath(folder)) return false;
    NotificationAlert(nullptr).alert("Notice", kPackedNotice);
    return true;
}

void MultiBrowserServices::getCurrentMulti(SimpleEntryDescriptor& out)
{
    // Reports no current multi: with the cleared entry, saveMultiAs starts at the user's multi
    // folder with the name "Untitled".
    out.clear();
}

void KestrinMultiBrowserPane::saveMultiAs()
{
    if (savePane == nullptr) return;
    SimpleEntryDescriptor multi;
    services.getCurrentMulti(multi);
    // The multi's own folder, unless it has none, is gone, is the defaults' folder or lies in a packed archive.
    std::string folder = multi.folderPath.getText() != nullptr ? multi.folderPath.getText() : "";
    // Trims trailing slashes but keeps a lone "/", which would otherwise become an empty path.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code error;
    // "Defaults" is looked for anywhere in the path, so folders below such a folder fall back as
    // well.
    if (folder.empty() || !fs::is_directory(folder, error) || folder.find("Defaults") != std::string::npos
        || isArchivePath(folder.c_str()))
    {
        folder = services.getProductDataFolder() + "/Settings Library/Multis/User";
        fs::create_directories(folder, error);
    }
    // May point into the text of the local entry, which therefore has to live until the call below
    // has returned.
    const char* name = multi.name.getLength() > 0 ? multi.name.getText() : "Untitled";
    savePane->chooseFolderAndTag(folder.c_str(), multi.attributes, name, nullptr, "Multi", true);
}

// Saves the multi to a temporary file, lists it in the index under a made-up project name, and has
// the builder pack that project. From the first index entry on there is no early return: a failed
// build must still reach the removal of the entry and the file at the end.
bool KestrinMultiBrowserPane::saveTempMultiFromStandaloneHost(const char* basePath, bool quickShare)
{
    // Any MIDI device can send the command: the path is taken only inside the maker's own local folder.
    XjString local;
    getLocalAppDataPath(local, nullptr);
    const std::string base = resolveInsideFolder(basePath != nullptr ? basePath : "",
                                                local.getText() != nullptr ? local.getText() : "");
    if (base.empty()) return false;
    const std::string name = fs::path(base).filename().string();
    // The name becomes part of the temporary file's path, so it has to be a real file name.
    if (name.empty() || name == "." || name == "..") return false;

    const std::string tempFolder = services.getProductDataFolder() + "/" + kTempFolder;
    std::error_code error;
    fs::create_directories(tempFolder, error);
    const std::string tempFile = tempFolder + "/" + name + "." + kMultiExtension;

    SimpleEntryDescriptor saved;
    // Nothing has been added to the index yet, so only the folder made above needs removing.
    if (!services.saveMulti(tempFile.c_str(), "User", nullptr, true, &saved))
    {
        fs::remove(tempFolder, error); // only when empty
        return false;
    }
    SimpleProjectObjectIndex* index = multiIndex.get();
    if (index != nullptr) index->addEntry(saved);

    // The random number sets this project apart from others, for example "ProjectTemp42"; the same
    // string tags the entry and is handed to the builder.
    const std::string project = "ProjectTemp" + std::to_string(std::rand());
    SimpleEntryDescriptor tagged = saved;
    tagged.attributes.add("Project", project.c_str(), true);
    if (index != nullptr) index->addEntry(tagged);

    // The builder clears and deletes its staging folder: it gets a fresh one of its own, never the
    // handed path (which may name a folder of the user's).
    XjString suffix = getArchiveExtension();
    // The same suffix serves the staging folder and the final name, so a base of "/x/Take" ends as
    // "/x/Take.nimbra" with this fallback.
    if (suffix.getLength() == 0) suffix = "nimbra";
    bool stored = false;
    {
        // The block ends the staging object's life before the cleanup below, so the archive has to
        // be moved out inside it.
        ShareArchiveStaging staging(name.c_str(), suffix.getText());
        // Nothing is built unless the staging folder is ready, and nothing is moved when the
        // builder returns 0; in both cases stored stays false.
        if (staging.isReady()
            && services.buildShareArchive(project.c_str(), staging.getFolder().getText(), 0, true, quickShare) != 0)
            stored = staging.moveArchiveTo((base + "." + suffix.getText()).c_str());
    }

    // Runs whether or not the archive was stored, so the temporary project does not stay listed.
    if (index != nullptr) index->removeEntry(tagged, true);
    fs::remove(tempFile, error);
    fs::remove(tempFolder, error); // only when empty
    return stored;
}

int MultiBrowserServices::buildShareArchive(const char* project, const char* stagingFolder, int publication,
                                           bool silent, bool quickShare)
{
    // The sources take raw pointers, so these two locals keep the indexes alive until the build
    // has returned. An index that does not exist is passed on as null.
    const std::shared_ptr<SimpleProjectObjectIndex> multis = getMultiIndex();
    const std::shared_ptr<SimpleProjectObjectIndex> patches = SynthPartBrowserPane::findPatchIndex();
    ShareSources sources;
    sources.multis = multis.get();
    sources.patches = patches.get();
    sources.productDataFolder = getProductDataFolder();
    return ShareArchiveBuilder(sources).build(project, stagingFolder, publication, silent, quickShare);
}
