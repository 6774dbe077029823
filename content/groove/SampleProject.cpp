/*
 * Turns the folder tree of a groove library into an ordered list of category paths, and creates a
 * GrooveCategory for a path when it is first asked for. Construction reads each group folder's
 * order file, or its subfolders when there is none, and fills both the titled name lists and
 * categoryFolders. Lookups then go from a category name to an index in categoryFolders, from there
 * to the category, and on to its suite and loop. Loaded categories stay in the project until it is
 * destroyed, and projectMutex guards the list of them. Registered users report what they still
 * hold, so that a purge can spare those suites.
 */
#include "content/groove/SampleProject.h"

#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cstring>

namespace
{
// The ".." is folded after joining, so root "/a/Root" with "../TESSEL Libraries" gives "/a/TESSEL
// Libraries". The results serve as keys: categoryAtLocked compares them as plain text with a
// category's folder, so build category paths here.
std::string joined(const std::string& base, const std::string& name)
{
    XjString path(base.c_str());
    appendPathComponent(path, name.c_str());
    normalizeDotDot(path);
    return path.getText();
}

std::string lastComponent(const std::string& path)
{
    std::string p = path;
    // Trailing separators would leave an empty last component, so "Loops/House//" is cut to
    // "Loops/House" first. The size check keeps a path that is a lone separator whole.
    while (p.size() > 1 && isPathSeparator(p.back()))
        p.pop_back();
    return findFileNamePart(p.c_str(), true);
}

bool folderHoldsAnything(const std::string& folder)
{
    XjStringList names;
    listFolderEntries(folder.c_str(), names, false);
    return names.count > 0;
}

/**
    The entries of a group folder: the lines of its order file that are separators,
    the kit divider or names of its subfolders; without the file, its subfolders.
*/
std::vector<std::string> groupEntries(const std::string& folder, const char* orderFile)
{
    std::vector<std::string> entries;
    XjIFStream order(joined(folder, orderFile).c_str(), 0);
    if (!order.isOpen())
    {
        XjStringList names;
        listFolderEntries(folder.c_str(), names, true);
        for (int i = 0; i < names.count; ++i)
            entries.emplace_back(names.at(i)->getText());
        return entries;
    }
    char line[1024];
    while (order.readLine(line, sizeof(line)) > 0)
    {
        std::string entry(line);
        // Line ends are stripped because the entry must match a folder name and kKitDivider
        // exactly; a file with "\r\n" endings works as well.
        while (!entry.empty() && (entry.back() == '\r' || entry.back() == '\n'))
            entry.pop_back();
        if (entry.empty()) continue;
        // A line naming a folder that no longer exists is dropped here, so an outdated order file
        // does not bring dead names into the group.
        if (entry[0] == '-' || entry == SampleProject::kKitDivider || isFolder(joined(folder, entry).c_str()))
            entries.push_back(entry);
    }
    return entries;
}
} // namespace

SampleProject::SampleProject(const char* root) : projectRoot(root != nullptr ? root : "")
{
    const std::string core = joined(projectRoot, "Core Library");
    const std::string libraries = joined(projectRoot, "../TESSEL Libraries");
    const std::string expansions = joined(libraries, "EXP Libraries");
    const std::string user = joined(libraries, "User Libraries");
    const std::string favourites = joined(projectRoot, "User Favorites");
    // The order of these four calls fixes the group indexes used by the group getters: 0 core, 1
    // expansions, 2 user, 3 favourites.
    addGroup(core, "Core Library", groupEntries(core, "order.txt"), false);
    // The expansion libraries' own order file comes first; no built-in title order is kept, so
    // without it they list like the other groups.
    addGroup(expansions, "EXP Libraries", groupEntries(expansions, "devorder.txt"), false);
    // This is the one group that leaves out empty folders.
    addGroup(user, "User Libraries", groupEntries(user, "order.txt"), true);
    addGroup(favourites, "User Favorites", groupEntries(favourites, "order.txt"), false);
}

SampleProject::SampleProject(const char* root, const std::vector<std::string>& folders,
                             const std::vector<std::string>& titles)
    : projectRoot(root != nullptr ? root : "")
{
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const std::string folder = joined(projectRoot, folders[i]);
        addGroup(folder, i < titles.size() ? titles[i] : std::string(), groupEntries(folder, "order.txt"), false);
    }
}

SampleProject::~SampleProject() = default;

// Splits entries at the kit divider. Entries "A", divider, "B" put A in the loop list and B in the
// kit list, while the paths of both go to categoryFolders in that order.
void SampleProject::addGroup(const std::string& folder, const std::string& title,
                             const std::vector<std::string>& entries, bool onlyFilled)
{
    CategoryGroup loops{title, {}};
    CategoryGroup kits{title, {}};
    bool kitSide = false;
    for (const std::string& entry : entries)
    {
        if (entry.compare(0, std::strlen(kKitDivider), kKitDivider) == 0)
        {
            kitSide = true;
            continue;
        }
        const std::string path = joined(folder, entry);
        if (onlyFilled && !folderHoldsAnything(path)) continue;
        (kitSide ? kits : loops).names.push_back(entry);
        categoryFolders.push_back(path);
    }
    // Both lists get an element even when one side has no names, so one index means the same group
    // in both and getGroupCount can count either.
    loopCategoryGroups.push_back(std::move(loops));
    kitCategoryGroups.push_back(std::move(kits));
}

// A null or empty name, or a kind outside 0 to 2, does nothing. Folders are created from the
// outside in, each parent before its child, and the mutex is taken just for the append.
void SampleProject::addCategoryFolder(int kind, const char* name)
{
    if (name == nullptr || *name == 0) return;
    std::string group;
    if (kind == 0)
        group = joined(projectRoot, "Core Library");
    else if (kind == 1)
        group = joined(projectRoot, "User Favorites");
    else if (kind == 2)
    {
        const std::string libraries = joined(projectRoot, "../TESSEL Libraries");
        ensureFolderExists(libraries.c_str());
        group = joined(libraries, "User Libraries");
    }
    else
        return;
    ensureFolderExists(group.c_str());
    const std::string path = joined(group, name);
    ensureFolderExists(path.c_str());
    std::lock_guard<std::mutex> lock(projectMutex);
    categoryFolders.push_back(path);
}

// Pass lock as false only when the calling thread already holds projectMutex: std::mutex is not
// recursive, so locking it again here would be undefined behaviour.
GrooveCategory* SampleProject::getGrooveCategory(const char* name, bool lock)
{
    if (name == nullptr) return nullptr;
    std::unique_lock<std::mutex> guard(projectMutex, std::defer_lock);
    if (lock) guard.lock();
    for (const auto& category : categories)
    {
        XjString loaded;
        category->getCategoryName(loaded);
        if (std::strcmp(loaded.getText(), name) == 0) return category.get();
    }
    // Every folder of that name gets its category; the last one made is answered.
    GrooveCategory* made = nullptr;
    for (const std::string& folder : categoryFolders)
    {
        if (lastComponent(folder) != name) continue;
        categories.push_back(std::make_unique<GrooveCategory>(folder.c_str()));
        made = categories.back().get();
    }
    return made;
}

// The caller must hold projectMutex. Matching is by full path, not name, so categories of the same
// name in different groups stay separate. The returned pointer survives growth of the vector,
// which moves the unique_ptr and not the category.
GrooveCategory* SampleProject::categoryAtLocked(int index)
{
    if (index < 0 || index >= static_cast<int>(categoryFolders.size())) return nullptr;
    const std::string& folder = categoryFolders[static_cast<size_t>(index)];
    for (const auto& category : categories)
        if (category->getFolder() == folder) return category.get();
    categories.push_back(std::make_unique<GrooveCategory>(folder.c_str()));
    return categories.back().get();
}

GrooveCategory* SampleProject::getCategoryAt(int index)
{
    std::lock_guard<std::mutex> lock(projectMutex);
    return categoryAtLocked(index);
}

// The comparison is case-sensitive. The -1 can go straight to getCategoryAt, which answers it with
// null.
int SampleProject::indexOfCategoryFolder(const char* name) const
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < categoryFolders.size(); ++i)
        if (lastComponent(categoryFolders[i]) == name) return static_cast<int>(i);
    return -1;
}

void SampleProject::listCategoryNames(std::vector<std::string>& out) const
{
    for (const std::string& folder : categoryFolders)
        out.push_back(lastComponent(folder));
}

// Looks at loaded categories alone and loads nothing, so a category whose folder exists but has
// not been opened yet gives false.
bool SampleProject::hasGrooveCategory(const char* name)
{
    if (name == nullptr) return false;
    std::lock_guard<std::mutex> lock(projectMutex);
    for (const auto& category : categories)
    {
        XjString loaded;
        category->getCategoryName(loaded);
        if (std::strcmp(loaded.getText(), name) == 0) return true;
    }
    return false;
}

// The title is replaced but the names are appended, so a caller can gather several groups in one
// vector. An index outside the groups leaves names untouched.
void SampleProject::getLoopCategoryGroup(int index, std::string& title, std::vector<std::string>& names) const
{
    title.clear();
    if (index < 0 || index >= static_cast<int>(loopCategoryGroups.size())) return;
    title = loopCategoryGroups[static_cast<size_t>(index)].title;
    const auto& list = loopCategoryGroups[static_cast<size_t>(index)].names;
    names.insert(names.end(), list.begin(), list.end());
}

void SampleProject::getKitCategoryGroup(int index, std::string& title, std::vector<std::string>& names) const
{
    title.clear();
    if (index < 0 || index >= static_cast<int>(kitCategoryGroups.size())) return;
    title = kitCategoryGroups[static_cast<size_t>(index)].title;
    const auto& list = kitCategoryGroups[static_cast<size_t>(index)].names;
    names.insert(names.end(), list.begin(), list.end());
}

// May load the category as a side effect. The mutex is released once getCategoryAt returns, so the
// suite lookup runs without it.
LoopSuite* SampleProject::findSuite(const char* category, const char* suite)
{
    GrooveCategory* found = getCategoryAt(indexOfCategoryFolder(category));
    if (found == nullptr || suite == nullptr) return nullptr;
    return found->getSuite(found->indexOfSuiteName(suite));
}

Loop* SampleProject::findLoop(const char* category, const char* suite, const char* loop)
{
    LoopSuite* found = findSuite(category, suite);
    if (found == nullptr || loop == nullptr) return nullptr;
    return found->getLoop(found->indexOfLoopName(loop));
}

int SampleProject::memorySize()
{
    std::lock_guard<std::mutex> lock(projectMutex);
    int total = 0;
    for (const auto& category : categories)
        total += category->memorySize();
    return total;
}

// The project keeps a plain pointer and does not own the user. A user must be removed before it is
// destroyed, since purgeRetiredSuites calls every registered one. Null and repeated registrations
// are ignored.
void SampleProject::addProjectUser(SampleProjectUser* user)
{
    std::lock_guard<std::mutex> lock(projectMutex);
    if (user != nullptr && std::find(projectUsers.begin(), projectUsers.end(), user) == projectUsers.end())
        projectUsers.push_back(user);
}

void SampleProject::removeProjectUser(SampleProjectUser* user)
{
    std::lock_guard<std::mutex> lock(projectMutex);
    projectUsers.erase(std::remove(projectUsers.begin(), projectUsers.end(), user), projectUsers.end());
}

// All users report before any category drops a suite, because a suite may be held by any one of
// them. The reports run under projectMutex, so reportObjectsInUse must not call back into methods
// that lock it, such as getCategoryAt or memorySize.
void SampleProject::purgeRetiredSuites()
{
    std::lock_guard<std::mutex> lock(projectMutex);
    std::vector<const void*> inUse;
    for (SampleProjectUser* user : projectUsers)
        user->reportObjectsInUse(inUse);
    for (const auto& category : categories)
        category->dropRetiredSuites(inUse);
}

// Meant for a clip the caller owns. A clip still held by a LoopSuite belongs to that suite's
// unique_ptr and would be deleted twice.
void SampleProject::releaseClip(AudioClip* clip)
{
    delete clip;
}
