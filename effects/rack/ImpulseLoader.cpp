/*
 * Lists the impulse files of a folder and moves a chosen one into a cabinet without making the
 * audio thread wait. A request stores the index and rate and queues a job; the job takes the
 * loader's busy flag, turns the index into a path, reads the file, hands interleaved stereo to the
 * cabinet and gives the flag back. Menus, parameters and saved names all refer to positions in one
 * cached list per folder, which a mutex guards. A loader must be closed before its cabinet goes
 * away, since a running job still uses it.
 */
#include "effects/rack/ImpulseLoader.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseFile.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PluginKinds.h"
#include "foundation/ThreadPool.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjPath.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{
/** Load jobs run on sub-pool 0 ("General Purpose") at this priority. */
constexpr int kJobPriority = 2;
constexpr int kJobSubPool = 0;
/** Subfolders below an impulse folder that the listing visits. */
constexpr int kMaxFolderDepth = 8;

// The folder name alone is the key, so loaders that share a folder need the same bypassAllowed:
// the first one to list it decides whether index 0 is the bypass entry.
struct FileListEntry
{
    std::string folderName;
    std::vector<std::string> files;
};

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Adding a list can move the others, so a pointer or reference into this vector holds only while
// the cache mutex is held.
std::vector<FileListEntry>& cache()
{
    static std::vector<FileListEntry> entries;
    return entries;
}

// The loader's address marks its jobs in the pool, which works because a loader can't be copied or
// moved.
uint64_t jobKey(const ImpulseLoader& loader)
{
    return reinterpret_cast<uintptr_t>(&loader);
}

bool hasExtension(const fs::path& path, const char* extension)
{
    // The extension comes with its dot, which is skipped: "Hall.WAV" matches "wav", but
    // "Hall.aiff" doesn't match "aif".
    const std::string ext = path.extension().string();
    return ext.size() > 1 && strcasecmp(ext.c_str() + 1, extension) == 0;
}

/** A folder's entries in the order the original platform lists them: by name, case-insensitively. */
std::vector<fs::path> sortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    // A missing or unreadable folder sets error instead of throwing and so yields no entries.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        const std::string na = a.filename().string(), nb = b.filename().string();
        const int order = strcasecmp(na.c_str(), nb.c_str());
        // Names that differ only in case fall back to a byte comparison, so the order, and with it
        // each file's index, doesn't depend on how the disk returns them.
        return order != 0 ? order < 0 : na < nb;
    });
    return entries;
}

/** Adds the files with the extension below folder: its own files first, then its subfolders'. */
void collectFiles(const fs::path& folder, const char* extension, std::vector<std::string>& out, int depth)
{
    const std::vector<fs::path> entries = sortedEntries(folder);
    std::error_code error;
    for (const fs::path& entry : entries)
        if (hasExtension(entry, extension) && fs::is_regular_file(entry, error) &&
            std::find(out.begin(), out.end(), entry.string()) == out.end())
            out.push_back(entry.string());
    // The top folder is depth 0, so folders down to depth 8 are listed. The limit also ends the
    // recursion when a linked folder leads back to one of its parents.
    if (depth >= kMaxFolderDepth) return;
    for (const fs::path& entry : entries)
        if (fs::is_directory(entry, error)) collectFiles(entry, extension, out, depth + 1);
}

std::string baseName(const std::string& path)
{
    return fs::path(path).stem().string();
}

const FileListEntry* findEntry(const char* folderName)
{
    for (const FileListEntry& entry : cache())
        if (entry.folderName == folderName) return &entry;
    return nullptr;
}
} // namespace

std::string getFactoryImpulseFolder()
{
    XjString path;
    getSharedDataPath(path, kMakerFolderName, true);
    XjString kind;
    getPluginKindName(kind, true);
    // The plug-in kind selects one of two trees. Below the kind's own folder, one continues with
    // Patches/Effects/Impulse Data, the other with Settings
    // Library/Presets/Factory/Effects/Impulse Data.
    const bool otherTree = std::strstr(kind.getText(), "DVQ") != nullptr;
    appendPathComponent(path, otherTree ? "TESSEL" : "HOARD");
    resolveShortcutInPlace(path);
    appendPathComponent(path, kind);
    if (otherTree)
        appendPathComponent(path, "Patches");
    else
        for (const char* part : {"Settings Library", "Presets", "Factory"})
            appendPathComponent(path, part);
    appendPathComponent(path, "Effects");
    appendPathComponent(path, "Impulse Data");
    return path.getText();
}

std::string getImpulseFolder(const char* folderName)
{
    return (fs::path(getFactoryImpulseFolder()) / (folderName != nullptr ? folderName : "")).string();
}

//==============================================================================
ImpulseLoader::~ImpulseLoader()
{
    close();
}

bool ImpulseLoader::tryTake()
{
    bool expected = false;
    // The acquire pairs with the release in giveBack, so whoever gets the flag sees everything the
    // previous holder did to the cabinet.
    return busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

bool ImpulseLoader::take(bool forJob)
{
    while (!tryTake())
    {
        // Only a job gives up here. close() calls take() after setting closing and must still get
        // the flag.
        if (forJob && closing.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ImpulseLoader::close()
{
    // A second call, such as the destructor's after an explicit close, must return here: it would
    // otherwise wait forever for the flag that the first call keeps. Setting closing before
    // touching the pool lets a job that waits for the flag end, so the wait below can finish.
    if (closing.exchange(true)) return;
    if (jobsQueued.load())
    {
        cancelImpulseLoadJobs(*this);
        // A job that already runs either finishes or, waiting for the slot, sees the loader closing.
        ThreadPool::waitUntilAllThreadsIdle(jobKey(*this));
    }
    // The flag is kept for good, so later tryTake calls fail and the audio thread stays away from
    // the cabinet.
    take();
}

// Reads and writes lastPath, a plain string, so the load job calls it while holding the busy flag.
std::string ImpulseLoader::resolveSelectedFile()
{
    const std::vector<std::string> files = listImpulseFiles(*this);
    const int index = selectedIndex.load();
    if (index < 0 || index >= static_cast<int>(files.size())) return {};
    // The "Bypass" entry names no file: it is never opened.
    if (bypassAllowed && index == 0) return {};
    if (files[static_cast<size_t>(index)] == lastPath) return {};
    lastPath = files[static_cast<size_t>(index)];
    return lastPath;
}

//==============================================================================
namespace
{
/** The cached list of the loader's folder, built when missing; call with the cache mutex held. */
const FileListEntry& entryFor(const ImpulseLoader& loader)
{
    if (const FileListEntry* entry = findEntry(loader.folderName.c_str())) return *entry;
    FileListEntry entry;
    entry.folderName = loader.folderName;
    // Comes first so that it owns index 0 and the files start at 1.
    if (loader.bypassAllowed) entry.files.push_back(kBypassEntry);
    const fs::path folder = getImpulseFolder(loader.folderName.c_str());
    collectFiles(folder, "wav", entry.files, 0);
    collectFiles(folder, "aif", entry.files, 0);
    // A folder without files is cached as well, so it isn't scanned again until the cache is
    // freed.
    cache().push_back(std::move(entry));
    return cache().back();
}
} // namespace

std::vector<std::string> listImpulseFiles(const ImpulseLoader& loader)
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Returns a copy, made before the lock is released, so the caller's list survives changes to
    // the cache.
    return entryFor(loader).files;
}

int countImpulseFiles(const ImpulseLoader& loader)
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    return static_cast<int>(entryFor(loader).files.size());
}

int findImpulseIndex(const char* folderName, const char* fileName)
{
    if (folderName == nullptr || fileName == nullptr) return -1;
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Doesn't build a missing list, unlike the listing functions: a folder that nobody has listed
    // yet gives -1.
    const FileListEntry* entry = findEntry(folderName);
    if (entry == nullptr) return -1;
    for (size_t i = 0; i < entry->files.size(); ++i)
    {
        const bool bypass = i == 0 && entry->files[0] == kBypassEntry;
        if (bypass ? std::strcmp(fileName, kBypassEntry) == 0 : baseName(entry->files[i]) == fileName)
            return static_cast<int>(i);
    }
    return -1;
}

namespace
{
/** One folder of a file menu: its own entries, then its subfolders in the order they first hold a file. */
struct FileMenuNode
{
    std::string name;
    std::vector<std::string> entries;
    std::vector<std::unique_ptr<FileMenuNode>> folders;

    FileMenuNode& folder(const std::string& folderName)
    {
        for (const auto& child : folders)
            if (child->name == folderName) return *child;
        folders.push_back(std::make_unique<FileMenuNode>());
        folders.back()->name = folderName;
        return *folders.back();
    }

    // Attributes belong to the start tag, so the node's own entries are written before endStartTag
    // and the submenus after it.
    void write(ArchiveElement& out) const
    {
        out.writeStart("menu");
        out.writeAttribute("name", name.c_str());
        for (size_t i = 0; i < entries.size(); ++i)
            out.writeAttribute(("a" + std::to_string(i)).c_str(), entries[i].c_str());
        out.endStartTag();
        for (const auto& child : folders)
            child->write(out);
        out.writeEnd("menu");
    }
};
} // namespace

void writeImpulseFileMenu(const ImpulseLoader& loader, const char* firstItem, const char* extension, XjString& text)
{
    const std::vector<std::string> files = listImpulseFiles(loader);
    const fs::path root = getImpulseFolder(loader.folderName.c_str());
    FileMenuNode top;
    top.name = root.filename().string();
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (i == 0 && loader.bypassAllowed && files[0] == kBypassEntry)
        {
            top.entries.push_back(firstItem != nullptr ? firstItem : kBypassEntry);
            continue;
        }
        const fs::path path(files[i]);
        // Skipped before any node is made, which is what keeps folders without a matching file out
        // of the menu.
        if (extension != nullptr && !hasExtension(path, extension)) continue;
        // The list's files lie below the root: each folder between is one submenu.
        FileMenuNode* node = &top;
        // A file at Rooms/Small/a.wav below the root walks through the nodes "Rooms" and "Small";
        // one directly in the root has an empty parent path and stays in the top menu.
        for (const fs::path& part : path.lexically_relative(root).parent_path())
            if (!part.empty() && part != ".") node = &node->folder(part.string());
        node->entries.push_back(path.stem().string());
    }
    ObjectArchive archive(&text);
    ArchiveElement out;
    archive.openForWrite(out);
    top.write(out);
    archive.close();
}

void freeImpulseFileCache()
{
    std::lock_guard<std::mutex> lock(cacheMutex());
    // The next listing scans the disk again, so an index kept from before may then name another
    // file.
    cache().clear();
}

//==============================================================================
void loadCabinetImpulseJob(void* argument)
{
    auto* loader = static_cast<ImpulseLoader*>(argument);
    // False means the loader is closing and the flag was not taken, so there is nothing to give
    // back.
    if (!loader->take(true)) return;
    // Read before the path is resolved: if the choice changes in between, finishedIndex reports
    // the older index, not one chosen after this job began.
    const int index = loader->selectedIndex.load();
    const std::string path = loader->resolveSelectedFile();
    ImpulseCabinet* model = loader->model;
    ImpulseFileData data;
    if (!path.empty() && model != nullptr && readImpulseFile(path.c_str(), data, ImpulseCabinet::kMaxFrames))
    {
        // Interleaved stereo; a mono file gives each sample to both channels.
        const std::vector<float>& right = data.channels == 2 ? data.right : data.left;
        // Frame i goes to positions 2i and 2i + 1, so three frames fill six floats.
        std::vector<float> frames(static_cast<size_t>(data.frames) * 2);
        for (size_t i = 0; i < size_t(data.frames); ++i)
        {
            frames[2 * i] = data.left[i];
            frames[2 * i + 1] = right[i];
        }
        model->loadImpulse(0, frames.data(), data.frames);
    }
    // Runs even when no file was loaded, for example when the same path is chosen again: old tails
    // are cleared and the cabinet still gets the requested rate.
    if (model != nullptr)
    {
        model->reset();
        model->setSampleRate(loader->sampleRate.load(), 2, 2);
    }
    // Marks the index as served, not as loaded: a file that can't be read ends here too. Stored
    // before the flag is released, so the next holder sees it.
    loader->finishedIndex.store(index);
    loader->giveBack();
}

void requestImpulseLoad(ImpulseLoader& loader, int index, float sampleRate)
{
    if (index == loader.selectedIndex.load()) return;
    // Index and rate are stored before the job is queued, because the job reads them when it runs.
    // It therefore serves the latest choice, and dropping an older queued job loses nothing.
    loader.selectedIndex.store(index);
    loader.sampleRate.store(sampleRate);
    // "Bypass" and indexes past the list name no file: nothing to queue (and nothing allocated).
    if (index < 0 || index >= countImpulseFiles(loader) || (loader.bypassAllowed && index == 0)) return;
    if (loader.isClosing()) return;
    ThreadPool::removeJobs(loadCabinetImpulseJob, &loader, jobKey(loader));
    // Set before the job is added; from then on cancelling and closing turn to the pool instead of
    // skipping it.
    loader.jobsQueued.store(true);
    ThreadPool::addJob(&loader, loadCabinetImpulseJob, kJobPriority, kJobSubPool, false, true, jobKey(loader));
}

void cancelImpulseLoadJobs(ImpulseLoader& loader)
{
    if (loader.jobsQueued.load()) ThreadPool::removeJobs(loadCabinetImpulseJob, &loader, jobKey(loader));
}

//==============================================================================
int archiveImpulseFiles(ArchiveElement& element, int storing, int count, ImpulseLoader* loaders, const int* slotOn,
                        EffModule& unit, const int* params, const char* folderName)
{
    // At most three slots are stored or read; a negative count becomes 0.
    count = std::clamp(count, 0, 3);
    char attribute[16];
    if (storing != 0)
    {
        element.writeStart("Impulses");
        for (int i = 0; i < count; ++i)
        {
            const std::string name = baseName(loaders[i].lastPath);
            std::snprintf(attribute, sizeof(attribute), "File%d", i);
            // Choosing "Bypass" leaves lastPath at the previous file, so slotOn has to keep that
            // name out. A slot that never took a file has an empty name and is left out as well.
            if (slotOn[i] != 0 && !name.empty()) element.writeAttribute(attribute, name.c_str());
        }
        element.endStartTag();
        element.writeEnd("Impulses");
        return 1;
    }

    ArchiveElement child;
    bool found = false;
    while (!found && element.nextChild(child))
        found = std::strcmp(child.name.getText(), "Impulses") == 0;
    // Without the element the parameters keep their values; with it, each slot is first set to 0.
    if (!found) return 0;
    for (int i = 0; i < count; ++i)
    {
        // The qualified call runs the base class's version and passes by any override. The 0
        // stands when the attribute is missing or its name isn't in the list.
        unit.EffModule::setParameter(params[i], 0.0f);
        std::snprintf(attribute, sizeof(attribute), "File%d", i);
        XjString saved;
        if (!child.getAttribute(attribute, saved) || saved.getText()[0] == 0) continue;
        // Serves only to carry the folder name and bypass setting to the list. It queues no job,
        // so its destructor doesn't wait for the pool.
        ImpulseLoader lookup;
        lookup.bypassAllowed = loaders[0].bypassAllowed;
        lookup.folderName = folderName != nullptr ? folderName : "";
        const std::vector<std::string> files = listImpulseFiles(lookup);
        // Starts past the bypass entry, so a saved name can match only a file. The first match
        // wins: with "Bypass", hall.wav and Hall.aif in the list, a saved "Hall" gives index 1.
        for (size_t j = lookup.bypassAllowed ? 1 : 0; j < files.size(); ++j)
            if (strcasecmp(baseName(files[j]).c_str(), saved.getText()) == 0)
            {
                unit.EffModule::setParameter(params[i], intToParam(static_cast<int>(j)));
                break;
            }
    }
    return 0;
}
