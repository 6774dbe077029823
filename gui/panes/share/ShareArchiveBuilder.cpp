/*
 * Packs the multis, patches and user soundsources of one project or library into a single package
 * file beside a target folder. build drives everything: it checks the target, gathers copy lists
 * and soundsource names into members, asks for confirmation, fills the folder, packs it to a ".db"
 * file and renames that to the package extension. Gathering comes before copying, so the dialog
 * can show counts while nothing has been copied yet. The member lists belong to one run and are
 * cleared at its start, and a process-wide mutex keeps runs apart.
 */
#include "gui/panes/share/ShareArchiveBuilder.h"

#include "content/groove/LibraryPacking.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
std::string textOf(const XjString& text)
{
    // A null text becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    return text.getText() != nullptr ? text.getText() : "";
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // With an empty folder the name stays relative; adding the slash would turn "Multis" into
    // "/Multis" at the file system root.
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

std::string lastComponent(const std::string& path)
{
    // Trailing separators go first, so "/a/Pad/" gives "Pad" and not an empty string.
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const size_t separator = trimmed.find_last_of("/\\");
    return separator == std::string::npos ? trimmed : trimmed.substr(separator + 1);
}

std::string formatText(const char* format, const std::string& a, const std::string& b = {},
                       const std::string& c = {})
{
    // Text beyond 2047 characters is cut off by snprintf. Formats passed here may use at most
    // three %s; arguments without a placeholder are ignored.
    char text[2048];
    std::snprintf(text, sizeof(text), format, a.c_str(), b.c_str(), c.c_str());
    return text;
}

/** The elements named "OSC" or starting with "MS_IM_" that play a "User" soundsource, depth first. */
void findUserSoundsources(const ArchiveElement& element, std::vector<std::string>& names, int depth)
{
    // Bounds the recursion, so a very deeply nested object file cannot exhaust the stack. The root
    // is scanned at depth 0, and elements nested too deep are silently left out.
    if (depth > 64) return;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const std::string tag = textOf(child.name);
        // rfind with position 0 can only match at the start, so this is a prefix test: "MS_IM_2"
        // passes and "X_MS_IM_2" does not.
        if (tag == "OSC" || tag.rfind("MS_IM_", 0) == 0)
        {
            XjString library, name;
            if (child.getAttribute("library", library) && textOf(library) == "User" && child.getAttribute("name", name)
                && name.getLength() > 0)
                names.push_back(textOf(name));
        }
        // Runs for matching elements too, so a soundsource nested inside another one is also
        // found. The same name may be added repeatedly; build removes the repeats later.
        findUserSoundsources(child, names, depth + 1);
    }
}

/** The first folder named name at most two levels below folder (breadth first). */
bool findFolderNamed(const fs::path& folder, const std::string& name, std::string& out)
{
    std::error_code error;
    const fs::path direct = folder / name;
    if (fs::is_directory(direct, error))
    {
        out = direct.string();
        return true;
    }
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        // is_directory follows links, so the separate is_symlink test is what keeps the search
        // from descending into linked folders.
        if (!it->is_directory(error) || it->is_symlink(error)) continue;
        const fs::path inner = it->path() / name;
        if (fs::is_directory(inner, error))
        {
            out = inner.string();
            return true;
        }
    }
    return false;
}

void writeEmptyFile(const std::string& path)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
}

/** True when folder is absent or an empty folder (not a link). */
bool isFreshFolder(const std::string& folder)
{
    // symlink_status looks at the path itself. With status, a link to an empty folder would pass
    // as a folder, and build would then write through it.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error || status.type() == fs::file_type::not_found) return true;
    if (status.type() != fs::file_type::directory) return false;
    return fs::is_empty(folder, error) && !error;
}
} // namespace

bool isPlainMemberName(const std::string& name)
{
    // Names that pass can be joined to a folder and stay directly inside it. Both separators are
    // refused on every platform, so "..\\Pad" fails even where a backslash is legal in a file
    // name.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

ShareArchiveBuilder::ShareArchiveBuilder(ShareSources sourcesIn) : sources(std::move(sourcesIn)) {}

std::recursive_mutex& ShareArchiveBuilder::sharingMutex()
{
    // One mutex serves all builders, because separate builders could otherwise work on the same
    // target folder. Being recursive, it lets a thread that already holds it call build again.
    static std::recursive_mutex mutex;
    return mutex;
}

void ShareArchiveBuilder::notice(const std::string& text)
{
    NotificationAlert(nullptr).notice(text.c_str());
}

// Multis are named only when there are some, while patches and soundsources always appear. For 2,
// 1 and 1 in share mode: "The sound data contains 2 multis, 1 patch and 1 user soundsource.  Click
// 'Okay' to proceed with sharing."
std::string ShareArchiveBuilder::describeCounts(int mode, int multis, int patches, int soundsourceCount)
{
    char text[512];
    std::string out = "The ";
    out += mode == kPublishLibrary ? "library" : "sound data";
    out += " contains ";
    if (multis > 0)
    {
        std::snprintf(text, sizeof(text), "%d multi%s, ", multis, multis >= 2 ? "s" : "");
        out += text;
    }
    std::snprintf(text, sizeof(text), "%d patch%s", patches, patches >= 2 ? "es" : "");
    out += text;
    std::snprintf(text, sizeof(text), " and %d user soundsource%s", soundsourceCount, soundsourceCount == 1 ? "" : "s");
    out += text;
    out += ".  Click 'Okay' to proceed with ";
    out += mode == kPublishLibrary ? "publication." : "sharing.";
    return out;
}

// Selects the index entries that belong to name: by library when publishing, by the "Project"
// attribute otherwise. Only share mode adds to copies; publishing uses the scan just to find
// soundsources, as build copies its library folders whole.
void ShareArchiveBuilder::collect(SimpleProjectObjectIndex* index, const char* category, const std::string& target,
                                  std::vector<Copy>& copies, const std::string& name, int mode)
{
    if (index == nullptr) return;
    const std::string destination = joinPath(target, category);
    std::error_code error;
    fs::create_directories(destination, error);
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    index->collectEntries(entries, nullptr, nullptr);
    const std::string extension = index->getExtension() != nullptr ? index->getExtension() : "";
    for (const auto& entry : entries)
    {
        XjString library;
        entry->attributes.getFirstValue("Library", library);
        // The attribute wins over the entry's own library field, which serves only when the
        // attribute is missing or empty.
        if (library.getLength() == 0) library = entry->library;
        bool keep = false;
        if (mode == kPublishLibrary)
            keep = textOf(library) == name;
        else
            keep = entry->attributes.contains("Project", name.c_str());
        if (!keep) continue;
        const std::string fileName = textOf(entry->name) + "." + extension;
        const std::string objectFile = joinPath(textOf(entry->folderPath), fileName);
        if (mode == kShareProject)
        {
            // The name comes from an index file: it names a file of the package only when it is a plain name.
            if (!isPlainMemberName(fileName))
            {
                logMessage("Share: skipped entry with an unusable name %s", fileName.c_str());
                continue;
            }
            // Only recorded here; the copying waits until the user has confirmed.
            copies.push_back({objectFile, joinPath(destination, fileName)});
        }
        // Reached in both modes, but not for an entry skipped above: a file left out of the
        // package does not pull in its soundsources.
        collectUserSoundsourcesOf(objectFile);
    }
}

// Reads one multi or patch file and appends the user soundsources it plays. A file that cannot be
// opened adds nothing and does not stop the build.
void ShareArchiveBuilder::collectUserSoundsourcesOf(const std::string& objectFile)
{
    ObjectFileArchive archive(objectFile.c_str());
    ArchiveElement root;
    if (!archive.openForRead(root)) return;
    std::vector<std::string> names;
    findUserSoundsources(root, names, 0);
    archive.close();
    for (const std::string& soundsource : names)
    {
        logMessage("Share: found user SS %s %s", soundsource.c_str(), "User");
        soundsources.emplace_back(soundsource, "User");
    }
}

// Adds user soundsources tagged with the project themselves, so they are shared even if no
// collected multi or patch plays them. Publishing takes only those found in object files.
void ShareArchiveBuilder::collectSoundsources(const std::string& name, int mode)
{
    if (mode != kShareProject || sources.soundsources == nullptr) return;
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    sources.soundsources->collectEntries(entries, nullptr, nullptr);
    for (const auto& entry : entries)
    {
        XjString library;
        entry->attributes.getFirstValue("Library", library);
        if (library.getLength() == 0) library = entry->library;
        if (textOf(library) == "User" && entry->attributes.contains("Project", name.c_str()))
            soundsources.emplace_back(textOf(entry->name), "User");
    }
}

bool ShareArchiveBuilder::findSoundsourceFolder(const std::string& name, const std::string& library,
                                                std::string& folder)
{
    // When there is an index its answer is final: a miss returns false without searching the disk.
    // The folder search below is only for running without an index.
    if (sources.soundsources != nullptr)
    {
        XjString found;
        if (!sources.soundsources->findEntryPathInLibrary(library.c_str(), name.c_str(), found)) return false;
        // Trailing separators are trimmed as in build, but a lone "/" is kept.
        folder = textOf(found);
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        return true;
    }
    const fs::path userFolder = fs::path(sources.productDataFolder) / "Soundsources" / library;
    return findFolderNamed(userFolder, name, folder);
}

// Handles each soundsource on its own: one that is missing, misnamed or fails to copy is reported
// with a notice, and the loop goes on. Such a failure does not make build return 0.
void ShareArchiveBuilder::copySoundsources(const std::string& target)
{
    const std::string destinationRoot = joinPath(target, "Soundsources");
    int count = 0;
    for (const auto& [name, library] : soundsources)
    {
        ++count;
        std::string folder;
        // The name test comes first because the name becomes a folder name under destinationRoot.
        // If it fails, the lookup is skipped and folder stays empty in the log line.
        const bool found = isPlainMemberName(name) && findSoundsourceFolder(name, library, folder);
        logMessage("SMP:copyFilesToShareArchive count=%d name=%s lib=%s foundEntryInIndex=%d path=%s", count,
                   name.c_str(), library.c_str(), found ? 1 : 0, folder.c_str());
        // Built ahead of the checks because two of them, not found and not a folder, show the same
        // text.
        const std::string missing = formatText("Cannnot find soundsource %s in library %s.  Refresh Soundsource "
                                               "browser; or re-import this user soundsource and try again after "
                                               "re-importing.",
                                               name, library);
        if (!found)
        {
            notice(missing);
            continue;
        }
        // The package folder is named after the soundsource, so the source folder must bear the
        // same name: "Pad" found at ".../User/Pad_old" is refused.
        if (lastComponent(folder) != name)
        {
            logMessage("SMP:copyFilesToShareArchive Error 3: SS name doesnt match SS folder name: source=%s  ",
                       folder.c_str());
            notice(formatText("Soundsource %s in library %s is not formatted correctly.  Re-import this user "
                              "soundsource and try to share after re-importing.",
                              name, library));
            continue;
        }
        if (!isFolder(folder.c_str()))
        {
            logMessage("SMP:copyFilesToShareArchive Error 2 source doesnt exist: source=%s  ", folder.c_str());
            notice(missing);
            continue;
        }
        const std::string destination = joinPath(destinationRoot, name);
        logMessage("SMP:copyFilesToShareArchive copying from source=%s to destination=%s", folder.c_str(),
                   destination.c_str());
        std::error_code error;
        fs::create_directories(destination, error);
        if (!copyFolderTree(folder.c_str(), destination.c_str(), nullptr))
            notice(formatText("Cannot copy soundsource %s to the package.", name));
    }
}

// Returns 1 once the package has its final name and 0 otherwise, including when the user cancels.
// quiet drops the confirmation and the closing success notice; failure notices still appear.
int ShareArchiveBuilder::build(const char* nameIn, const char* targetIn, int mode, bool quiet, bool quickShare)
{
    logMessage("buildShareArchiveStatic  enter");
    if (nameIn == nullptr || targetIn == nullptr || targetIn[0] == 0) return 0;
    // Held until build returns, dialogs included, since the member lists and the target folder are
    // in use throughout.
    std::lock_guard<std::recursive_mutex> hold(sharingMutex());
    const WaitCursorScope busy;
    const std::string name = nameIn;
    // Without the trim, "/tmp/Pack/" would give "/tmp/Pack/.db", inside the folder being packed,
    // instead of "/tmp/Pack.db" beside it.
    std::string target = targetIn;
    while (target.size() > 1 && (target.back() == '/' || target.back() == '\\')) target.pop_back();
    quietJob = quiet;

    // Only a fresh folder is filled and deleted afterwards: a folder holding anything may be the user's.
    if (!isFreshFolder(target))
    {
        notice("Cannot build the package in " + target + ": the folder is not empty.");
        return 0;
    }
    std::error_code error;
    // Leftovers of an earlier run under the same target name are cleared, so a ".db" found after
    // packing comes from this run.
    fs::remove(target + ".db", error);
    fs::remove(target + "." + kPackageExtension, error);
    fs::create_directories(target, error);
    if (!isFolder(target.c_str()))
    {
        notice("Cannot create the folder " + target + ".");
        return 0;
    }
    // Deletes the working folder on every return from here on, success included, as only the
    // package beside it is kept. It is declared after the lock, so it is destroyed first and the
    // deletion still happens under the mutex.
    struct RemoveTarget
    {
        std::string folder;
        ~RemoveTarget() { deleteFolderTree(folder.c_str(), false); }
    } removeTarget{target};

    multiCopies.clear();
    patchCopies.clear();
    soundsources.clear();
    // When publishing, name becomes a folder under the settings library; an empty name or ".."
    // would select a different folder. In share mode it is only compared with attributes, so it
    // needs no such test.
    if (mode == kPublishLibrary && !isPlainMemberName(name)) return 0;
    collect(sources.multis, "Multis", target, multiCopies, name, mode);
    collect(sources.patches, "Patches", target, patchCopies, name, mode);
    collectSoundsources(name, mode);

    // Each user soundsource once, in the order first met.
    logMessage("SMP:BSAS  before dupl elim: count=%d", static_cast<int>(soundsources.size()));
    // Walks from the end and erases an item if an equal one stands earlier: A, B, A loses the item
    // at index 2 and leaves A, B. Going downwards, an erase never shifts the items still to be
    // visited.
    for (size_t i = soundsources.size(); i-- > 0;)
        for (size_t j = 0; j < i; ++j)
            if (soundsources[j] == soundsources[i])
            {
                soundsources.erase(soundsources.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    logMessage("SMP:BSAS  after dupl elim (before copy SS): count=%d", static_cast<int>(soundsources.size()));

    int multis = static_cast<int>(multiCopies.size());
    int patches = static_cast<int>(patchCopies.size());
    const std::string librarySettings = joinPath(sources.productDataFolder, "Settings Library");
    if (mode == kPublishLibrary)
    {
        // The copy lists are empty when publishing, so the counts come from the folders that will
        // be copied.
        multis = countFilesWithExtension(joinPath(joinPath(librarySettings, "Multis"), name).c_str(), "mlt_nbr");
        patches = countFilesWithExtension(joinPath(joinPath(librarySettings, "Patches"), name).c_str(), "prt_nbr");
    }
    else if (multis == 0 && patches == 0 && soundsources.empty())
    {
        notice("There are no patches or sounds available for sharing.  Only user-audio soundsources can be shared "
               "(Halcyra soundsources cannot be shared).");
        return 0;
    }
    if (!quiet
        && !showConfirmation(kDialogKindOkCancel, "Notice",
                             describeCounts(mode, multis, patches, static_cast<int>(soundsources.size())).c_str()))
        return 0;

    if (mode == kPublishLibrary)
    {
        for (const char* category : {"Multis", "Patches"})
        {
            const std::string source = joinPath(joinPath(librarySettings, category), name);
            // A category folder that is missing or empty is passed over, so a library may consist
            // of patches alone.
            if (isFolder(source.c_str()) && countFolderEntries(source.c_str()) > 0)
                copyFolderTree(source.c_str(), joinPath(target, category).c_str(), nullptr);
        }
    }
    else
    {
        for (const auto& copy : multiCopies) copyFile(copy.source.c_str(), copy.destination.c_str(), false);
        for (const auto& copy : patchCopies) copyFile(copy.source.c_str(), copy.destination.c_str(), false);
    }
    copySoundsources(target);

    // The markers are empty files whose presence is the information. They must be written before
    // packFolder runs to end up in the package.
    if (mode == kPublishLibrary) writeEmptyFile(joinPath(target, "library.dat"));
    if (quickShare) writeEmptyFile(joinPath(target, "containsQuickShareData.dat"));

    XjString packError;
    // A nonzero result means failure. Any partial ".db" is then removed, and the packer's own
    // message is preferred over the general one.
    if (packFolder(target.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &packError, true) != 0)
    {
        fs::remove(target + ".db", error);
        notice(packError.getLength() > 0 ? textOf(packError) : "Cannot pack " + target + ".");
        return 0;
    }
    const std::string package = target + "." + kPackageExtension;
    // The package gets its final name only after packing has succeeded, so a half-written file
    // never carries the package extension.
    fs::rename(target + ".db", package, error);
    if (error)
    {
        fs::remove(target + ".db", error);
        notice("Cannot write " + package + ".");
        return 0;
    }
    if (!quiet) notice(mode == kPublishLibrary ? "Library has been published." : "Sound data is ready to share.");
    return 1;
}
