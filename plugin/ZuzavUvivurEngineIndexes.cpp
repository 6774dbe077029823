#include "plugin/ZuzavUvivurEngine.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngineXMLParser.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "plugin/MasterPartLink.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
/** The master's view of a project index over library folders. */
class LibraryProjectIndex : public ProjectObjectIndex
{
public:
    explicit LibraryProjectIndex(std::unique_ptr<SimpleProjectObjectIndex> i)
        : index(std::move(i)), inconsistent(index->getFailedLibraryName())
    {
    }
    bool findEntryPath(const char* library, const char* name, XjString& path) override
    {
        return index->findEntryPathInLibrary(library, name, path);
    }
    bool findLibrary(const char* library, XjString& folder) override
    {
        return index->findLibrary(library, &folder);
    }
    const char* getInconsistentLibrary() const override { return inconsistent.getText(); }

private:
    std::unique_ptr<SimpleProjectObjectIndex> index;
    XjString inconsistent;
};

/** Lists the library folders of a kind folder and indexes them; patch libraries read their files through the
 * patch parser. */
class LibraryIndexBuilder : public ObjectIndexBuilder
{
public:
    void addLibrariesFromFolder(LibraryList& list, const char* root, const char* extension, bool factoryOnly,
                                const char* supplementalFolder) override
    {
        XjString kindFolder(root);
        if (factoryOnly) appendPathComponent(kindFolder, "Factory");
        XjStringList folders;
        SimpleLibraryObjectIndex::listLibraryFolders(kindFolder.getText(), factoryOnly ? nullptr : "Factory",
                                                     folders);
        for (int i = 0; i < folders.count; ++i)
        {
            LibraryRecord record;
            getFileName(folders.at(i)->getText(), record.name);
            record.folder = *folders.at(i);
            record.indexName = extension;
            record.isUser = !factoryOnly;
            if (supplementalFolder != nullptr) record.supplementalFolder = supplementalFolder;
            list.push_back(record);
        }
    }

    ProjectObjectIndex* newProjectIndex(const LibraryList& list) override
    {
        SimpleProjectObjectIndex::LibraryList libraries;
        for (const LibraryRecord& record : list)
        {
            // A library needs a folder of its own: its index file lies there.
            if (record.folder.getLength() == 0) continue;
            LibraryIndexOptions options;
            options.libraryName = record.name.getText();
            if (std::strncmp(record.indexName.getText(), "prt_", 4) == 0)
                options.attributeSource = &SynthEngineXMLParser::getInstance();
            // Tags on read-only libraries go to the user's one supplemental index of the kind.
            XjString supplemental;
            if (record.supplementalFolder.getLength() > 0)
            {
                ensureFolderExists(record.supplementalFolder.getText());
                XjString fileName(record.indexName);
                fileName.append(".index");
                joinPathInto(record.supplementalFolder.getText(), supplemental, fileName.getText());
                options.supplementalIndexPath = supplemental.getText();
            }
            libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(
                record.folder.getText(), record.indexName.getText(), options));
        }
        return new LibraryProjectIndex(std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1));
    }
};

LibraryIndexBuilder libraryBuilder;
std::mutex installLock;

std::mutex indexLock;
bool indexesBuilt = false;
std::unique_ptr<ProjectObjectIndex> multiIndex;
std::unique_ptr<ProjectObjectIndex> patchIndex;
} // namespace

ProjectObjectIndex* ZuzavUvivurEngine::getMultiIndex()
{
    std::lock_guard<std::mutex> guard(indexLock);
    return multiIndex.get();
}

ProjectObjectIndex* ZuzavUvivurEngine::getPatchIndex()
{
    std::lock_guard<std::mutex> guard(indexLock);
    return patchIndex.get();
}

void ZuzavUvivurEngine::releaseSearchIndexes()
{
    std::lock_guard<std::mutex> guard(indexLock);
    multiIndex.reset();
    patchIndex.reset();
    indexesBuilt = false;
}

void ZuzavUvivurEngine::buildSearchIndexes()
{
    std::lock_guard<std::mutex> guard(indexLock);
    if (indexesBuilt) return;
    indexesBuilt = true;
    ObjectIndexBuilder* builder = ObjectIndexBuilder::getInstance();
    if (builder == nullptr) return;

    XjString data, tags, extension;
    getDataFolder(data);
    getUserTagsFolder(tags);
    getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
    if (extension.getLength() == 0) extension = "nbr";

    LibraryList list;
    logMessage("SME::buildSearchIndexes  Before open/load Multi index");
    XjString root(data);
    appendPathComponent(root, "Settings Library/Multis");
    XjString kind("mlt_");
    kind.append(extension);
    builder->addLibrariesFromFolder(list, root.getText(), kind.getText(), true, tags.getText());
    logMessage("SME::buildSearchIndexes  AFTER prepareListOfLibrariesBeforeConstructor 1");
    builder->addLibrariesFromFolder(list, root.getText(), kind.getText(), false, tags.getText());
    addLibraryIndexes(list, 1, data.getText());
    pruneLibraryList(list);
    multiIndex.reset(builder->newProjectIndex(list));
    if (multiIndex && multiIndex->getInconsistentLibrary()[0] != 0)
    {
        XjString text;
        text.appendFormat("%s library contains inconsistent index data.  Go to Multi browser and click the "
                          "refresh (reload) button",
                          multiIndex->getInconsistentLibrary());
        displayMessage(text.getText(), 1);
    }
    logMessage("After open/load Multi index");

    list.clear();
    root = data;
    appendPathComponent(root, "Settings Library/Patches");
    kind = "prt_";
    kind.append(extension);
    builder->addLibrariesFromFolder(list, root.getText(), kind.getText(), true, tags.getText());
    builder->addLibrariesFromFolder(list, root.getText(), kind.getText(), false, tags.getText());
    addLibraryIndexes(list, 0, data.getText());
    pruneLibraryList(list);
    patchIndex.reset(builder->newProjectIndex(list));
    if (patchIndex && patchIndex->getInconsistentLibrary()[0] != 0)
        logMessage(
            "%s library is corrupt or inconsistent.  Try using Patch browser and click the refresh (reload) "
            "button",
            patchIndex->getInconsistentLibrary());
    logMessage("After open/load Part index");
}

namespace
{
/** The lighter and the full edition of sibling products whose libraries may both be installed. */
constexpr const char* kSiblingEditions[][2] = {{"Nimbra Sketch", "Nimbra Studio"}};
} // namespace

void ZuzavUvivurEngine::pruneLibraryList(LibraryList& list)
{
    for (const auto& editions : kSiblingEditions)
    {
        const bool hasFull = std::any_of(list.begin(), list.end(), [&](const LibraryRecord& record)
                                         { return record.name.find(editions[1]) >= 0; });
        if (!hasFull) continue;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->name.find(editions[0]) >= 0)
            {
                list.erase(std::next(it).base());
                logMessage("DUL prune C");
                return;
            }
    }
}

void ObjectIndexBuilder::installLibraryBuilder()
{
    std::lock_guard<std::mutex> guard(installLock);
    if (getInstance() == nullptr) setInstance(&libraryBuilder);
}
