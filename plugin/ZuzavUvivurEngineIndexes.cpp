#include "plugin/ZuzavUvivurEngine.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/XjPath.h"
#include "plugin/MasterPartLink.h"

#include <memory>
#include <mutex>

namespace
{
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
