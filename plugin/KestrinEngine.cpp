/*
 * Gives one part its product side: folders, product information, factory patch lookup, the save
 * folder, reset and small adapters for the master. buildProductDataFolder assembles the data
 * folder path, and getProductDataFolder creates the folder and caches the path, from which the
 * soundsource list and the default save folder are derived. The cached path and the list are
 * shared by all parts of the process, whereas entryDescriptor and productBlock belong to one part.
 */
#include "plugin/KestrinEngine.h"

#include "engine/part/SoundsourceLoadController.h"

#include "engine/part/ModRoutingHelpers.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SoundsourceLoadController.h"
#include "foundation/LibraryProperties.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "plugin/KestrinEngineParamBlock.h"

#include <cstring>
#include <mutex>

namespace
{
/** The product data folder without the existence check. */
void buildProductDataFolder(XjString& path)
{
    // The shortcut is resolved between the two appends, so when HOARD is a link the product's
    // folder lies inside the link's target, not beside the link.
    getSharedDataPath(path, kMakerFolderName, true);
    appendPathComponent(path, "HOARD");
    resolveShortcutInPlace(path);
    appendPathComponent(path, KestrinEngine::kProductName);
}

/** The product's row of the plug-in kind table. */
PluginKind productKind()
{
    PluginKind kind;
    ListOfAllPluginKinds::instance().getKind(KestrinEngine::kProductKind, kind);
    return kind;
}

/** A relative path that stays below its folder: no "..", no leading separator. */
bool isContainedRelativePath(const char* path)
{
    if (path == nullptr || path[0] == 0 || isPathSeparator(path[0])) return false;
    for (const char* c = path; *c != 0; ++c)
    {
        // Two dots count just when they form a whole component: "A/../B" is refused, while "A..B"
        // and "..x/B" pass. The tests run left to right and stop at the terminator, so nothing
        // beyond it is read.
        const bool atComponent = c == path || isPathSeparator(c[-1]);
        if (atComponent && c[0] == '.' && c[1] == '.' && (c[2] == 0 || isPathSeparator(c[2]))) return false;
    }
    return true;
}
} // namespace

KestrinEngine::KestrinEngine(void* shell, int index)
    : ZadizEriru(shell, true, false, 4), productBlock(std::make_unique<KestrinEngineParamBlock>())
{
    partIndex = index;
    productBlock->setBaseIndex(0);
}

KestrinEngine::~KestrinEngine()
{
    // A load finishing on its worker calls back into the part: end the loads while the whole
    // part still exists, before any of its classes is torn down.
    if (SoundsourceLoadController* loader = getSoundsourceLoader()) loader->cancelLoads(true);
    // Likewise a note growth at work: it calls the part's own functions, which change as each class goes.
    stopVoiceGrowth();
}

//==============================================================================
void KestrinEngine::getProductDataFolder(XjString& path)
{
    // Built once per process; callers get a copy.
    static const XjString folder = []
    {
        XjString text;
        buildProductDataFolder(text);
        // A HOARD folder of our own is made when missing, so that the product's folder and its user
        // folders can be; a link's missing target (a detached drive, say) is never made.
        XjString hoard, target;
        getSharedDataPath(hoard, kMakerFolderName, true);
        appendPathComponent(hoard, "HOARD");
        if (resolveShortcut(hoard.getText(), target) == nullptr) ensureFolderExists(hoard.getText());
        ensureFolderExists(text.getText());
        return text;
    }();
    path = folder;
}

XjStringList& KestrinEngine::getSoundsourceFolders()
{
    static XjStringList folders;
    static std::once_flag built;
    // The first caller fills the list while concurrent callers wait for it to be complete. The
    // product's own folder goes in first, then the installed libraries in record order; no path is
    // tested for existence here.
    std::call_once(built,
                   []
                   {
                       XjString path;
                       getProductDataFolder(path);
                       appendPathComponent(path, "Soundsources");
                       folders.add(path.getText());
                       XjDynArray records(sizeof(LibraryProperties));
                       isLibraryContentInstalled(records, 3);
                       for (int i = 0; i < records.count; ++i)
                       {
                           const auto* record = static_cast<const LibraryProperties*>(records.at(i));
                           XjString library(record->path);
                           appendPathComponent(library, "Soundsources");
                           folders.add(library.getText());
                       }
                   });
    return folders;
}

int KestrinEngine::isLibraryContentInstalled(XjDynArray& records, int scope)
{
    return collectLibraryProperties(records, productKind(), scope);
}

// A null pointer means that the caller does not want that answer. The name, version, extension and
// libraryName texts are appended to, so they should arrive empty, whereas multiWord is
// overwritten.
int KestrinEngine::getProductInfo(XjString* name, XjString* version, XjString* extension, XjString* folder,
                                  int* kind, XjString* multiWord, XjString* libraryName)
{
    if (name != nullptr) name->append(kProductName);
    if (version != nullptr) version->append(kVersionText);
    if (extension != nullptr) extension->append(kExtensionSuffix);
    if (libraryName != nullptr) libraryName->append(kProductName);
    if (folder != nullptr) buildProductDataFolder(*folder);
    if (kind != nullptr) *kind = kProductKind;
    if (multiWord != nullptr) *multiWord = " multi";
    return 1;
}

int KestrinEngine::getFactoryPatchPath(const char* relativePath, LibraryProperties& record)
{
    if (!isContainedRelativePath(relativePath)) return 0;
    XjDynArray titles(sizeof(LibraryProperties));
    isLibraryContentInstalled(titles, 2);
    for (int i = 0; i < titles.count; ++i)
    {
        // record is overwritten before the file test, and the loop ends at the first hit, so the
        // order of the titles decides when two of them hold the same patch.
        std::memcpy(&record, titles.at(i), sizeof(LibraryProperties));
        XjString path(record.path);
        path.append("/Settings Library/Patches/Factory/");
        path.append(relativePath);
        if (fileExists(path)) return 1;
    }
    return 0;
}

XjString* KestrinEngine::getPatchSavePath()
{
    // This is a reference, so a default chosen below is stored in entryDescriptor and found again
    // by the next call. A folder of zero or one character counts as unset.
    XjString& folder = entryDescriptor.folder;
    if (folder.getLength() < 2)
    {
        getProductDataFolder(folder);
        for (const char* name : {"Settings Library", "Patches", "User"})
            appendPathComponent(folder, name);
    }
    // The replacement touches just the caller's copy: a folder such as "/X/Multis/User" is
    // answered as "/X/Patches/User", while entryDescriptor keeps the former.
    auto* answer = new XjString(folder);
    answer->replaceAll("/Multis/", "/Patches/");
    return answer;
}

void KestrinEngine::resetPart()
{
    // Notes stop and loads are cancelled before the streams are released, because a sounding note
    // or a running load could still hold a stream in use.
    SynthEngine::stopNotes(2);
    if (SoundsourceLoadController* loader = getSoundsourceLoader()) loader->cancelLoads(true);
    releaseIdleStreams();
    productBlock->applyDefaults(*this);
}

void KestrinEngine::refreshFilterCurves(int id)
{
    // An id matches when it is a layer's base plus a listed offset. Most trims are neutral at 0,
    // but 193 and 297 are neutral at 1: id kLayerBaseId(1) + 297 is set to 1 in the pass for layer
    // 1. The trims are written before the engine's refresh, so that it sees the neutral values.
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        for (int offset : {294, 295, 296, 298, 190, 191, 192, 194, 147})
            if (id == b + offset) setParameter(id, 0.0f);
        if (id == b + 193 || id == b + 297) setParameter(id, 1.0f);
    }
    for (int k = 0; k < 6; ++k)
        if (id == ModRoutingHelpers::modEnvBase(k) + 7) setParameter(id, 1.0f);
    SynthEngine::refreshFilterCurves(id);
}

//==============================================================================
void KestrinEngine::setMidiChannel(int channel)
{
    // Channels outside 0..15, such as 16, are passed on as -1; processEvent takes a receiveChannel
    // of -1 as no channel filter.
    SynthEngine::setMidiChannel(channel >= 0 && channel <= 15 ? channel : -1);
}

void KestrinEngine::getNoteStates(const int*& mappedKeys, const int*& sounding)
{
    mappedKeys = getNoteMappedKeys();
    sounding = getMappedKeysSounding();
}

void KestrinEngine::queueAuditionNote(int note, int mode, int velocity)
{
    queueNote(note, mode, -1, velocity);
}
