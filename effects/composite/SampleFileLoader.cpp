#include "effects/composite/SampleFileLoader.h"

#include "content/groove/AudioClip.h"
#include "effects/composite/LumoraSampleFileLooper.h"
#include "foundation/ObjectArchive.h"
#include "foundation/ThreadPool.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int kJobPriority = 2;
constexpr int kJobSubPool = 0;

uint64_t jobKey(const ImpulseLoader& record)
{
    // The record's own key, so that closing it waits for this loader's jobs too.
    return reinterpret_cast<uintptr_t>(&record);
}

/** The clip of a file with all its channels read, or null when it cannot be read or holds no frames. */
std::unique_ptr<AudioClip> readClip(const std::string& path)
{
    int result = 0;
    auto clip = std::make_unique<AudioClip>(XjString(path.c_str()), XjString(""), &result);
    if (result != 0 || !clip->load(path.c_str(), true, &result) || result != 0) return nullptr;
    clip->loadAllChannels();
    float* data = nullptr;
    if (clip->getChannelFrames(0, &data) <= 0 || data == nullptr) return nullptr;
    return clip;
}
} // namespace

SampleFileLoader::SampleFileLoader(const char* folderName, LumoraSampleFileLooper& looper) : target(looper)
{
    record.folderName = folderName;
    // The folder's list is built now, so that choosing a file later only looks it up.
    countImpulseFiles(record);
}

SampleFileLoader::~SampleFileLoader()
{
    if (record.jobsQueued.load()) ThreadPool::removeJobs(loadJob, this, jobKey(record));
    record.close();
}

void SampleFileLoader::request(int index, float sampleRate)
{
    if (index == record.selectedIndex.load()) return;
    record.selectedIndex.store(index);
    record.sampleRate.store(sampleRate);
    if (index < 0 || index >= countImpulseFiles(record) || index == 0 || record.isClosing()) return;
    ThreadPool::removeJobs(loadJob, this, jobKey(record));
    record.jobsQueued.store(true);
    ThreadPool::addJob(this, loadJob, kJobPriority, kJobSubPool, false, true, jobKey(record));
}

void SampleFileLoader::loadJob(void* argument)
{
    auto* loader = static_cast<SampleFileLoader*>(argument);
    ImpulseLoader& record = loader->record;
    if (!record.take(true)) return;
    const int index = record.selectedIndex.load();
    const std::string path = record.resolveSelectedFile();
    if (!path.empty())
    {
        // A file that cannot be read leaves the looper without a clip: its noise is silence.
        loader->target.installClip(readClip(path));
    }
    record.finishedIndex.store(index);
    record.giveBack();
}

void writeLoaderMenu(const ImpulseLoader& loader, const char* firstItem, XjString& text)
{
    const std::vector<std::string> files = listImpulseFiles(loader);
    ObjectArchive archive(&text);
    ArchiveElement out;
    archive.openForWrite(out);
    out.writeStart("menu");
    out.writeAttribute("name", loader.folderName.c_str());
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string attribute = "a" + std::to_string(i);
        const bool first = i == 0 && loader.bypassAllowed;
        const std::string shown = first ? std::string(firstItem) : std::filesystem::path(files[i]).stem().string();
        out.writeAttribute(attribute.c_str(), shown.c_str());
    }
    out.endStartTag();
    out.writeEnd("menu");
    archive.close();
}
