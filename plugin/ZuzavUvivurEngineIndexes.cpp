#include "plugin/ZuzavUvivurEngine.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngineXMLParser.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "plugin/MasterPartLink.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** The master's view of a project index over library folders. */
class LibraryProjectIndex : public ProjectObjectIndex
{
public:
    explicit LibraryProjectIndex(std::shared_ptr<SimpleProjectObjectIndex> i)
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
    /** The index itself, shared with the editor's browsers (they keep it while they live). */
    std::shared_ptr<SimpleProjectObjectIndex> share() const { return index; }

private:
    std::shared_ptr<SimpleProjectObjectIndex> index;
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

    ProjectObjectIndex* newProjectIndex(const LibraryList& list) override;
};

LibraryIndexBuilder libraryBuilder;

/** The process-wide indexes and their background build. */
struct SearchIndexState
{
    std::mutex lock;
    /** Told when a build ends and when an instance stops waiting. */
    std::condition_variable changed;
    /** Both indexes are made (null ones when no builder is installed). */
    bool built = false;
    bool building = false;
    /** Set to stop a running build; the builder's library indexes watch it. */
    std::atomic<bool> cancelled{false};
    std::thread thread;
    /** The instances that take the indexes; the first is told of an inconsistent multi library. */
    std::vector<ZuzavUvivurEngine*> users;
    std::unique_ptr<ProjectObjectIndex> multiIndex;
    std::unique_ptr<ProjectObjectIndex> patchIndex;

    bool isUser(const ZuzavUvivurEngine* engine) const
    {
        return std::find(users.begin(), users.end(), engine) != users.end();
    }

    /** Stops a running build and waits for its thread; call without holding the lock. */
    void stopBuild()
    {
        std::thread finished;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (building) cancelled.store(true);
            changed.wait(guard, [this] { return !building; });
            finished = std::move(thread);
        }
        if (finished.joinable()) finished.join();
    }

    ~SearchIndexState() { stopBuild(); }
};

SearchIndexState searchIndexes;

ProjectObjectIndex* LibraryIndexBuilder::newProjectIndex(const LibraryList& list)
{
    SimpleProjectObjectIndex::LibraryList libraries;
    for (const LibraryRecord& record : list)
    {
        // A library needs a folder of its own: its index file lies there.
        if (record.folder.getLength() == 0) continue;
        LibraryIndexOptions options;
        options.libraryName = record.name.getText();
        options.cancel = &searchIndexes.cancelled;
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

std::mutex installLock;
} // namespace

ProjectObjectIndex* ZuzavUvivurEngine::getMultiIndex()
{
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    return searchIndexes.multiIndex.get();
}

ProjectObjectIndex* ZuzavUvivurEngine::getPatchIndex()
{
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    return searchIndexes.patchIndex.get();
}

std::shared_ptr<SimpleProjectObjectIndex> ZuzavUvivurEngine::getPatchBrowserIndex()
{
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    if (const auto* library = dynamic_cast<const LibraryProjectIndex*>(searchIndexes.patchIndex.get()))
        return library->share();
    return nullptr;
}

std::shared_ptr<SimpleProjectObjectIndex> ZuzavUvivurEngine::getMultiBrowserIndex()
{
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    if (const auto* library = dynamic_cast<const LibraryProjectIndex*>(searchIndexes.multiIndex.get()))
        return library->share();
    return nullptr;
}

void ZuzavUvivurEngine::releaseSearchIndexes()
{
    searchIndexes.stopBuild();
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    searchIndexes.multiIndex.reset();
    searchIndexes.patchIndex.reset();
    searchIndexes.built = false;
}

bool ZuzavUvivurEngine::waitForSearchIndexes()
{
    std::unique_lock<std::mutex> guard(searchIndexes.lock);
    searchIndexes.changed.wait(guard, [this]
                               { return !searchIndexes.building || !searchIndexes.isUser(this); });
    return searchIndexes.built;
}

void ZuzavUvivurEngine::leaveSearchIndexes()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(searchIndexes.lock);
        auto found = std::find(searchIndexes.users.begin(), searchIndexes.users.end(), this);
        if (found == searchIndexes.users.end()) return;
        searchIndexes.users.erase(found);
        last = searchIndexes.users.empty();
    }
    // Look-ups of this instance that wait for the build give up.
    searchIndexes.changed.notify_all();
    // Nobody is left to use a build in progress: it stops, and no thread outlives the instances.
    if (last) searchIndexes.stopBuild();
}

void ZuzavUvivurEngine::handPatchIndexToParts(ProjectObjectIndex* index)
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i].link != nullptr) parts[i].link->setPatchIndex(index);
}

void ZuzavUvivurEngine::buildSearchIndexes()
{
    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    if (!searchIndexes.isUser(this)) searchIndexes.users.push_back(this);
    if (searchIndexes.built)
    {
        handPatchIndexToParts(searchIndexes.patchIndex.get());
        return;
    }
    if (searchIndexes.building) return;
    ObjectIndexBuilder* builder = ObjectIndexBuilder::getInstance();
    if (builder == nullptr)
    {
        searchIndexes.built = true;
        return;
    }

    // The libraries are listed here (the product adds its own); reading and building their indexes,
    // which opens every object file of a library without an index, runs on the build thread.
    XjString data, tags, extension;
    getDataFolder(data);
    getUserTagsFolder(tags);
    getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
    if (extension.getLength() == 0) extension = "nbr";

    LibraryList multis;
    logMessage("SME::buildSearchIndexes  Before open/load Multi index");
    XjString root(data);
    appendPathComponent(root, "Settings Library/Multis");
    XjString kind("mlt_");
    kind.append(extension);
    builder->addLibrariesFromFolder(multis, root.getText(), kind.getText(), true, tags.getText());
    logMessage("SME::buildSearchIndexes  AFTER prepareListOfLibrariesBeforeConstructor 1");
    builder->addLibrariesFromFolder(multis, root.getText(), kind.getText(), false, tags.getText());
    addLibraryIndexes(multis, 1, data.getText());
    pruneLibraryList(multis);

    LibraryList patches;
    root = data;
    appendPathComponent(root, "Settings Library/Patches");
    kind = "prt_";
    kind.append(extension);
    builder->addLibrariesFromFolder(patches, root.getText(), kind.getText(), true, tags.getText());
    builder->addLibrariesFromFolder(patches, root.getText(), kind.getText(), false, tags.getText());
    addLibraryIndexes(patches, 0, data.getText());
    pruneLibraryList(patches);

    // A build that ended earlier has left its thread behind; it has finished.
    if (searchIndexes.thread.joinable()) searchIndexes.thread.join();
    searchIndexes.building = true;
    searchIndexes.cancelled.store(false);
    searchIndexes.thread = std::thread(&ZuzavUvivurEngine::runSearchIndexBuild, builder, std::move(multis),
                                       std::move(patches));
}

void ZuzavUvivurEngine::runSearchIndexBuild(ObjectIndexBuilder* builder, LibraryList multis,
                                            LibraryList patches)
{
    std::unique_ptr<ProjectObjectIndex> multiIndex(builder->newProjectIndex(multis));
    logMessage("After open/load Multi index");
    std::unique_ptr<ProjectObjectIndex> patchIndex;
    if (!searchIndexes.cancelled.load())
    {
        patchIndex.reset(builder->newProjectIndex(patches));
        if (patchIndex && patchIndex->getInconsistentLibrary()[0] != 0)
            logMessage("%s library is corrupt or inconsistent.  Try using Patch browser and click the "
                       "refresh (reload) button",
                       patchIndex->getInconsistentLibrary());
        logMessage("After open/load Part index");
    }

    std::lock_guard<std::mutex> guard(searchIndexes.lock);
    searchIndexes.building = false;
    if (!searchIndexes.cancelled.load())
    {
        searchIndexes.multiIndex = std::move(multiIndex);
        searchIndexes.patchIndex = std::move(patchIndex);
        searchIndexes.built = true;
        if (searchIndexes.multiIndex && searchIndexes.multiIndex->getInconsistentLibrary()[0] != 0
            && !searchIndexes.users.empty())
        {
            XjString text;
            text.appendFormat("%s library contains inconsistent index data.  Go to Multi browser and click "
                              "the refresh (reload) button",
                              searchIndexes.multiIndex->getInconsistentLibrary());
            searchIndexes.users.front()->displayMessage(text.getText(), 1);
        }
        for (ZuzavUvivurEngine* user : searchIndexes.users)
            user->handPatchIndexToParts(searchIndexes.patchIndex.get());
    }
    else
        logMessage("The search index build stopped");
    searchIndexes.changed.notify_all();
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
