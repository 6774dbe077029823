/*
 * Mirrors a folder tree as a hierarchical menu, with a sub menu for each admitted folder and an
 * entry for each file with the wanted ending. leafPaths runs parallel to the entries in the order
 * they are added, across all levels, so the menu's value read as an index finds the file. rebuild
 * fills both together, and adding to one without the other would shift every later choice. While
 * walking, canonicalRoot and walkChain keep links from leading outside the root or round in
 * circles.
 */
#include "gui/toolkit/menus/GOFileHierMenu.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
/** The path with every "\" turned into "/". */
std::string slashed(const char* path)
{
    std::string s = path != nullptr ? path : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// An empty result means the path could not be resolved, and isInsideRoot treats that as outside.
std::string canonicalOf(const std::string& path)
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    return error ? std::string() : resolved.string();
}
} // namespace

std::string GOFileHierMenu::nameWithoutExtension(const char* name)
{
    std::string s = name != nullptr ? name : "";
    const size_t dot = s.rfind('.');
    // Cuts at the last dot only, so "Pad.v2.fxp" becomes "Pad.v2". A name whose only dot comes
    // first, such as ".hidden", stays whole.
    if (dot != std::string::npos && dot > 0) s.resize(dot);
    return s;
}

GOFileHierMenu::GOFileHierMenu(int x, int y, CControlListener* outer, int32_t tagIn, const char* folder,
                               const char* extensionIn, const XjStringList* extras, bool buildNow,
                               int rebuildOnOpenIn, const char* excluded)
    : GOHierMenu(x, y, outer, tagIn, false, 1), extension(extensionIn != nullptr ? extensionIn : ""),
      rebuildOnOpen(rebuildOnOpenIn), excludedPrefix(excluded != nullptr ? excluded : "")
{
    // The extras must be in place before setFolder, because the rebuild it may start reads them.
    if (extras != nullptr) extraEntries.assign(*extras, true);
    setFolder(folder, buildNow);
}

void GOFileHierMenu::clearLeafPaths()
{
    leafPaths.removeAll();
    leafPaths.setGrowBy(32);
    leafPaths.setGrowFactor(2);
}

const char* GOFileHierMenu::leafPathAt(int index) const
{
    // Null means there is no such entry, while an empty text means an entry without a file, such
    // as an extra.
    const XjString* path = leafPaths.at(index);
    return path != nullptr ? (path->getText() != nullptr ? path->getText() : "") : nullptr;
}

bool GOFileHierMenu::getSelectedPath(XjString& out) const
{
    const char* path = leafPathAt(paramToInt(getValue()));
    out = path != nullptr ? path : "";
    // True says only that the value points at an entry. For an extra it is true with an empty
    // path.
    return path != nullptr;
}

bool GOFileHierMenu::selectPath(const char* path)
{
    if (path == nullptr) return false;
    // Both sides are compared with forward slashes, so a path stored with backslashes still finds
    // its entry.
    const std::string wanted = slashed(path);
    for (int i = 0; i < leafPaths.count; ++i)
        if (slashed(leafPathAt(i)) == wanted)
        {
            setCurrentIndex(i, 1);
            return true;
        }
    return false;
}

void GOFileHierMenu::setFolder(const char* folder, bool rebuildNow)
{
    rootFolder = folder != nullptr ? folder : "";
    rebuild(rebuildNow);
    clearChecks(nullptr);
}

void GOFileHierMenu::rebuild(bool doIt)
{
    if (!doIt) return;
    XjString remembered;
    // The selection is kept as a path, since its index may change when files come or go. It has to
    // be read before the lists are emptied.
    getSelectedPath(remembered);
    clearLeafPaths();
    removeAllEntry();
    for (int i = 0; i < extraEntries.count; ++i)
    {
        const XjString* extra = extraEntries.at(i);
        appendEntry(extra != nullptr && extra->getText() != nullptr ? extra->getText() : "");
        // Extras and the separator take a place in leafPaths too. With two extras they fill 0 and
        // 1, the separator 2, and the first file gets 3.
        addLeafPath("");
    }
    const bool hasRoot = rootFolder.getLength() > 0;
    if (extraEntries.count > 0 && hasRoot)
    {
        appendEntry("-");
        addLeafPath("-");
    }
    if (!hasRoot) return;
    walkFolder(this, rootFolder.getText());
    if (remembered.getLength() > 0) selectPath(remembered.getText());
}

bool GOFileHierMenu::isInsideRoot(const std::string& canonicalPath) const
{
    if (canonicalPath.empty() || canonicalRoot.empty()) return false;
    if (canonicalPath.compare(0, canonicalRoot.size(), canonicalRoot) != 0) return false;
    // A matching start is not enough: with the root "/a/Lib", "/a/Library/x" matches it but has
    // "r" where a slash must follow. The last test covers a root that itself ends in a slash.
    return canonicalPath.size() == canonicalRoot.size() || canonicalPath[canonicalRoot.size()] == '/' ||
           canonicalRoot.back() == '/';
}

std::vector<GOFileHierMenu::FolderEntry> GOFileHierMenu::listAdmitted(const char* folder) const
{
    std::vector<FolderEntry> entries;
    XjStringList names;
    listFolderEntries(folder, names, false);
    entries.reserve(size_t(names.count));
    for (int i = 0; i < names.count; ++i)
    {
        const XjString* name = names.at(i);
        if (name == nullptr || name->getText() == nullptr) continue;
        XjString path(folder);
        appendPathComponent(path, name->getText());
        const std::string systemPath = toSystemPath(path.getText());
        std::error_code error;
        const fs::file_status link = fs::symlink_status(systemPath, error);
        if (error) continue;
        // A link is admitted only if it resolves to somewhere inside the root.
        if (fs::is_symlink(link) && !isInsideRoot(canonicalOf(systemPath))) continue;
        const fs::file_status target = fs::status(systemPath, error);
        if (error) continue;
        FolderEntry entry{name->getText(), path.getText(), fs::is_directory(target)};
        if (entry.isFolder)
        {
            const std::string inner = canonicalOf(systemPath);
            // Leaves out a folder that is already open further up the walk, such as a link back to
            // its parent, which would otherwise recurse without end.
            if (std::find(walkChain.begin(), walkChain.end(), inner) != walkChain.end()) continue;
        }
        else if (!fs::is_regular_file(target))
            continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool GOFileHierMenu::enterFolder(const char* folder)
{
    const std::string here = canonicalOf(toSystemPath(folder));
    if (std::find(walkChain.begin(), walkChain.end(), here) != walkChain.end()) return false;
    walkChain.push_back(here);
    return true;
}

void GOFileHierMenu::leaveFolder()
{
    if (!walkChain.empty()) walkChain.pop_back();
}

void GOFileHierMenu::walkFolder(GOHierMenu* menu, const char* folder)
{
    // Set before the walk starts, because listAdmitted checks links against it.
    canonicalRoot = canonicalOf(toSystemPath(folder));
    walkChain.clear();
    buildFolder(menu, folder, extension.getText(), 0);
    walkChain.clear();
}

void GOFileHierMenu::buildFolder(GOHierMenu* menu, const char* folder, const char* ext, int depth)
{
    // enterFolder is tested last, so a folder joins walkChain only when the walk goes ahead, and
    // each successful entry is matched by the leaveFolder below.
    if (menu == nullptr || folder == nullptr || !enterFolder(folder)) return;
    XjString ending(ext != nullptr ? ext : "");
    for (const FolderEntry& entry : listAdmitted(folder))
    {
        if (entry.isFolder)
        {
            // The excluded prefix applies to folders only, and drops everything beneath them.
            if (excludedPrefix.getLength() > 0 && entry.name.starts_with(excludedPrefix.getText())) continue;
            // Recursing here gives the files of a sub folder their indices before the entries that
            // follow it.
            buildFolder(menu->addSubMenu(entry.name.c_str()), entry.path.c_str(), ext, depth + 1);
        }
        else if (entry.path.ends_with(ending.getText() != nullptr ? ending.getText() : ""))
        {
            menu->appendEntry(nameWithoutExtension(entry.name.c_str()).c_str());
            addLeafPath(entry.path.c_str());
        }
    }
    leaveFolder();
    menu->updateChecks(-1);
}

CMouseEventResult GOFileHierMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // The rebuild comes before the base class handles the click, so the menu opens with the
    // folder's present contents.
    if (rebuildOnOpen != 0) rebuild(true);
    return GOHierMenu::onMouseDown(where, buttons);
}

int GOFileHierMenu::getLearnChoiceCount(char* textOut)
{
    if (rebuildOnOpen != 0) rebuild(true);
    return GOHierMenu::getLearnChoiceCount(textOut);
}

void GOFileHierMenu::updateChecks(int flatIndex)
{
    const int index = isSubMenu() ? flatIndex : paramToInt(getValue());
    // When the value points at an extra, the top menu clears its check marks instead of marking a
    // file.
    if (!isSubMenu() && index >= 0 && index < extraEntries.count)
    {
        clearChecks(nullptr);
        return;
    }
    GOHierMenu::updateChecks(flatIndex);
}

void GOFileHierMenu::setCurrentFromValue(float v)
{
    // A menu created without building has no entries yet, so a nonzero value builds it first;
    // otherwise there would be no path to look up.
    if (getNbEntries() == 0 && v != 0.0f)
    {
        setDisplayText(nullptr);
        rebuild(true);
    }
    GOHierMenu::setCurrentFromValue(v);
    XjString path;
    getSelectedPath(path);
    // Extras have an empty path and the separator has "-", so neither sets a file name as the
    // display text.
    if (path.getLength() == 0 || std::strcmp(path.getText(), "-") == 0)
        setDisplayText(nullptr);
    else
    {
        std::string name = nameWithoutExtension(findFileNamePart(path.getText(), true));
        setDisplayText(name.c_str());
    }
}
