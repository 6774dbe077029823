/*
 * Finds, loads and manages the loop suites stored as subfolders of one category folder. Lookups by
 * index go through a sorted name cache, which is rebuilt on demand after an operation here has
 * changed the folders. Loaded suites are matched by folder path and owned here, so callers receive
 * plain pointers. A suite that is reloaded or deleted moves to the retired list, keeping those
 * pointers valid until dropRetiredSuites finds it unused. categoryMutex guards both suite lists
 * and is not recursive, so methods that need findOrLoadSuite call it before taking the lock.
 */
#include "content/groove/GrooveCategory.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* kEditBuffer = "Edit Buffer";
constexpr size_t kMaxSuiteName = 31;
} // namespace

GrooveCategory::GrooveCategory(const char* folder) : categoryFolder(folder != nullptr ? folder : "") {}

void GrooveCategory::getCategoryName(XjString& out) const
{
    std::string folder(categoryFolder.getText());
    // Trailing separators would leave an empty last component: "/lib/Drums/" must give "Drums".
    // The size test keeps a lone root separator.
    while (folder.size() > 1 && isPathSeparator(folder.back()))
        folder.pop_back();
    out = findFileNamePart(folder.c_str(), true);
}

std::string GrooveCategory::suitePath(const char* name) const
{
    XjString path(categoryFolder.getText());
    appendPathComponent(path, name);
    return path.getText();
}

void GrooveCategory::buildNameCache()
{
    if (namesCached) return;
    XjStringList names;
    listFolderEntries(categoryFolder.getText(), names, true);
    suiteNames.clear();
    for (int i = 0; i < names.count; ++i)
        suiteNames.emplace_back(names.at(i)->getText());
    std::stable_sort(suiteNames.begin(), suiteNames.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    namesCached = true;
}

int GrooveCategory::countSuites()
{
    buildNameCache();
    return static_cast<int>(suiteNames.size());
}

// The pointer refers into the name cache and is valid only until the cache is next rebuilt, so it
// should not be kept across a create, rename, copy or delete.
const std::string* GrooveCategory::getSuiteName(int index)
{
    buildNameCache();
    return index >= 0 && index < static_cast<int>(suiteNames.size()) ? &suiteNames[static_cast<size_t>(index)]
                                                                      : nullptr;
}

// Matching is exact, including case, although the list is sorted ignoring case. A null name gives
// -1.
int GrooveCategory::indexOfSuiteName(const char* name)
{
    buildNameCache();
    for (size_t i = 0; name != nullptr && i < suiteNames.size(); ++i)
        if (suiteNames[i] == name) return static_cast<int>(i);
    return -1;
}

LoopSuite* GrooveCategory::getSuite(int index)
{
    const std::string* name = getSuiteName(index);
    return name != nullptr ? findOrLoadSuite(name->c_str(), false) : nullptr;
}

LoopSuite* GrooveCategory::findOrLoadSuite(const char* name, bool reload)
{
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(categoryMutex);
    const std::string path = suitePath(name);
    // Asking to reload any other suite just returns the one already loaded.
    const bool reloading = reload && std::string(name) == kEditBuffer;
    auto loaded = std::find_if(loadedSuites.begin(), loadedSuites.end(), [&](const auto& s)
                               { return pathsDiffer(s->suiteFolder.getText(), path.c_str()) == 0; });
    if (!reloading && loaded != loadedSuites.end()) return loaded->get();

    ObjectFileArchive archive((path + "/data.xml").c_str());
    ArchiveElement root;
    // The failure returns come before the lists are touched, so a reload that cannot be read gives
    // null but leaves the old suite loaded.
    if (!archive.openForRead(root)) return nullptr;
    std::unique_ptr<LoopSuite> suite;
    ArchiveElement child;
    // The first "LOOPSUITE" that can be read ends the search; other elements are skipped.
    while (suite == nullptr && root.nextChild(child))
        if (child.name.compare("LOOPSUITE") == 0) suite = LoopSuite::read(child, path.c_str());
    if (suite == nullptr) return nullptr;
    LoopSuite* result = suite.get();
    // The iterator is still valid because nothing has been added to loadedSuites since the search.
    // The new suite takes over the old one's position.
    if (loaded != loadedSuites.end())
    {
        retiredSuites.push_back(std::move(*loaded));
        *loaded = std::move(suite);
    }
    else
        loadedSuites.push_back(std::move(suite));
    return result;
}

void GrooveCategory::createSuiteFolder(const char* name)
{
    if (name == nullptr) return;
    const std::string path = suitePath(name);
    ensureFolderExists(path.c_str());
    const std::string document = path + "/data.xml";
    // An existing document is left untouched, so calling this for a suite that is already there
    // does no harm to its content.
    if (FILE* existing = std::fopen(document.c_str(), "rb"))
    {
        std::fclose(existing);
        return;
    }
    // The stub is written to a temporary file beside the target and put in place by
    // finishTemporary, rather than being written under its final name.
    XjString tempPath("", XjString::kPathReserve);
    if (FILE* out = openTemporaryBeside(document.c_str(), tempPath))
    {
        std::fputs("<?xml version=\"1.0\" standalone=\"no\"?>\n", out);
        std::fputs("<!DOCTYPE s1 SYSTEM \"sbk:/style/dtd/document.dtd\">\n", out);
        std::fprintf(out, "<LOOPSUITE  ID=\"%s\"  TEMPO=\"140.000000\" >\n", name);
        std::fputs("</LOOPSUITE>\n", out);
        finishTemporary(out, tempPath.getText(), document.c_str());
    }
    namesCached = false;
}

bool GrooveCategory::makeUniqueSuiteName(const char* base, XjString& out)
{
    if (base == nullptr || std::strlen(base) >= 200) return false;
    for (int i = 1; i <= 999; ++i)
    {
        XjString name("");
        name.appendFormat("%s %d", base, i);
        // A name is free when no suite can be found or read under it, so each probe of a taken
        // name also loads that suite. With "Kit 1" and "Kit 2" present, base "Kit" gives "Kit 3".
        if (findOrLoadSuite(name.getText(), false) == nullptr)
        {
            out = name.getText();
            return true;
        }
    }
    return false;
}

int GrooveCategory::renameSuite(LoopSuite* suite, XjString& name)
{
    if (suite == nullptr) return 0;
    std::string cleaned(name.getText());
    // The cut comes before the cleaning and both count bytes, so a two-byte UTF-8 letter turns
    // into two blanks.
    if (cleaned.size() > kMaxSuiteName) cleaned.resize(kMaxSuiteName);
    for (size_t i = 0; i < cleaned.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(cleaned[i]);
        // "7/8 Beat!" becomes "7 8 Beat " and "/Beat" becomes "_Beat". The test for c < 128 keeps
        // the result for higher bytes independent of the C locale.
        if (c != '-' && c != '_' && !(c < 128 && std::isalnum(c))) cleaned[i] = i == 0 ? '_' : ' ';
    }
    // The cleaned name is written back before the checks, so the caller sees it even when the
    // rename is refused.
    name = cleaned.c_str();

    XjString current;
    suite->getSuiteName(current);
    if (current.compare(cleaned.c_str()) == 0) return 1;
    if (findOrLoadSuite(cleaned.c_str(), false) != nullptr) return 0;
    if (indexOfSuiteName(current.getText()) < 0) return 0;

    // The lock is taken only now because findOrLoadSuite above takes the same mutex; holding it
    // earlier would block this thread on itself.
    std::lock_guard<std::mutex> lock(categoryMutex);
    const bool ours = std::any_of(loadedSuites.begin(), loadedSuites.end(),
                                  [suite](const auto& s) { return s.get() == suite; });
    const std::string to = suitePath(cleaned.c_str());
    // A rename that did not happen is reported: the suite keeps its folder.
    if (!ours || fileExists(to.c_str()) || !renameFile(suite->suiteFolder.getText(), to.c_str())) return 0;
    // Loaded suites are found by folder path, so the suite must learn its new folder or the next
    // lookup would load a second copy.
    suite->setSuiteFolder(to.c_str());
    namesCached = false;
    return 1;
}

int GrooveCategory::deleteSuite(LoopSuite* suite)
{
    if (suite == nullptr) return 0;
    XjString name;
    suite->getSuiteName(name);
    // The lookup must return this very object; a suite of the same name owned elsewhere is
    // refused.
    if (findOrLoadSuite(name.getText(), false) != suite) return 0;
    std::lock_guard<std::mutex> lock(categoryMutex);
    auto it = std::find_if(loadedSuites.begin(), loadedSuites.end(), [suite](const auto& s) { return s.get() == suite; });
    deleteFolderTree(suite->suiteFolder.getText(), true);
    // Moving leaves an empty pointer in the list, which lookups would dereference, so the entry is
    // erased under the same lock.
    retiredSuites.push_back(std::move(*it));
    loadedSuites.erase(it);
    namesCached = false;
    return 1;
}

bool GrooveCategory::copySuiteFolder(const LoopSuite* suite, const char* newName)
{
    if (suite == nullptr || newName == nullptr || *newName == 0) return false;
    const bool copied = copyFolderTree(suite->suiteFolder.getText(), suitePath(newName).c_str(), nullptr);
    namesCached = false;
    return copied;
}

// inUse may hold addresses of suites, loops or clips. A single loop or clip still in use keeps its
// whole suite alive, since the suite gives access to both. Loaded suites are never dropped here.
void GrooveCategory::dropRetiredSuites(const std::vector<const void*>& inUse)
{
    auto used = [&inUse](const void* p) { return std::find(inUse.begin(), inUse.end(), p) != inUse.end(); };
    std::lock_guard<std::mutex> lock(categoryMutex);
    std::erase_if(retiredSuites,
                  [&](const std::unique_ptr<LoopSuite>& suite)
                  {
                      if (used(suite.get())) return false;
                      for (int i = 0; i < suite->getLoopCount(); ++i)
                          if (used(suite->getLoop(i))) return false;
                      for (int i = 0; i < suite->getClipCount(); ++i)
                          if (used(suite->getClip(i))) return false;
                      return true;
                  });
}

int GrooveCategory::memorySize()
{
    std::lock_guard<std::mutex> lock(categoryMutex);
    int total = 0;
    // Retired suites are not counted, although they still occupy memory until they are dropped.
    for (const auto& suite : loadedSuites)
        total += suite->memorySize();
    return total;
}
