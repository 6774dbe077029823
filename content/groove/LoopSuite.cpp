/*
 * Keeps a folder of loops and its data.xml in step: each clip has a subfolder of its own name with
 * a file "audio" in it, and the document holds the loops that use these clips. The suite owns
 * loops and clips, while a loop refers to its clip by plain pointer, so clips are loaded before
 * loops and outlive them. New loops come from importAudio, duplicateLoop, makeLoopFromSlice and
 * combineLoops, which put the audio in place before the loop is added. Removed loops and clips are
 * set aside rather than destroyed. Of the editing calls, only moveLoop saves by itself.
 */
#include "content/groove/LoopSuite.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "foundation/XjSymlink.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
std::string joined(const XjString& folder, const char* name)
{
    XjString path(folder.getText());
    appendPathComponent(path, name);
    return path.getText();
}

// Gives the place of a clip's audio, "<folder>/<name>/audio". The clip's name is thus also a
// folder name, which renameClip and removeClip depend on.
std::string audioPathOf(const XjString& folder, const char* name)
{
    return joined(folder, name) + "/audio";
}
} // namespace

LoopSuite::LoopSuite() : suiteFolder(""), authorInfo("") {}

LoopSuite::~LoopSuite()
{
    // Loops point into the clips: they go first.
    loops.clear();
    removedLoops.clear();
    clips.clear();
    retiredClips.clear();
    attachedClips.clear();
}

//==============================================================================
std::unique_ptr<LoopSuite> LoopSuite::read(const ArchiveElement& element, const char* folder)
{
    auto suite = std::make_unique<LoopSuite>();
    element.getAttribute("AUTHORINFO", suite->authorInfo, "");
    element.getInt("NDSSRT", suite->sortByName, 1);
    // The clips have to be there before the loops are read, because Loop::read looks up each
    // loop's clip by name in this list.
    suite->loadSuiteClips(folder);

    std::vector<AudioClip*> clipList;
    for (const auto& clip : suite->clips)
        clipList.push_back(clip.get());
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("LOOP") != 0) continue;
        // A loop whose audio matches no clip is dropped.
        if (std::unique_ptr<Loop> loop = Loop::read(child, clipList.data(), static_cast<int>(clipList.size())))
            suite->loops.push_back(std::move(loop));
    }
    // Without the sort flag, the order of the document stands, which is what moveLoop changes and
    // saves.
    if (suite->sortByName != 0) suite->sortLoops();
    return suite;
}

void LoopSuite::loadSuiteClips(const char* folder)
{
    // The loops hold plain pointers to the clips, so they go before the clips they point to.
    loops.clear();
    clips.clear();
    suiteFolder = folder != nullptr ? folder : "";
    if (folder == nullptr || !isFolder(folder)) return;
    XjStringList names;
    listFolderEntries(folder, names, true);
    for (int i = 0; i < names.count; ++i)
    {
        const char* name = names.at(i)->getText();
        const std::string audio = audioPathOf(suiteFolder, name);
        const std::string capital = joined(suiteFolder, name) + "/Audio";
        // A file named "Audio" is brought to the lower-case name that the other methods build. The
        // old file is removed only after the copy succeeded, so a failed copy loses nothing.
        if (!fileExists(audio.c_str()) && fileExists(capital.c_str()) &&
            copyFile(capital.c_str(), audio.c_str(), false))
            std::remove(capital.c_str());
        clips.push_back(std::make_unique<AudioClip>(XjString(audio.c_str()), XjString(name)));
    }
}

void LoopSuite::write(ArchiveElement& element) const
{
    // The name is taken from the folder at the time of writing, so a moved or renamed suite stores
    // its new name at the next save.
    XjString name;
    getSuiteName(name);
    element.writeAttribute("NAME", name.getText());
    element.writeAttribute("AUTHORINFO", authorInfo.getText());
    element.writeInt("NDSSRT", sortByName);
    element.endStartTag();
    for (const auto& loop : loops)
    {
        element.writeStart("LOOP");
        // Loop::write closes the start tag that is opened here. The -1 lets each slice keep its
        // own class.
        loop->write(element, -1, true);
        element.writeEnd("LOOP");
    }
}

bool LoopSuite::save() const
{
    // The archive writes beside the document and renames into place: a failed save leaves the old one.
    ObjectFileArchive archive(joined(suiteFolder, "data.xml").c_str());
    ArchiveElement element;
    if (!archive.openForWrite(element)) return false;
    element.writeStart("LOOPSUITE");
    write(element);
    element.writeEnd("LOOPSUITE");
    // Closing decides whether the save succeeded, so its result has to reach the caller.
    return archive.close();
}

void LoopSuite::setSuiteFolder(const char* folder)
{
    // This redirects the suite and the clips of its loops to another folder, but moves no files
    // itself.
    suiteFolder = folder != nullptr ? folder : "";
    for (const auto& loop : loops)
        if (loop->clip != nullptr) loop->clip->setClipPath(XjString(audioPathOf(suiteFolder, loop->name.getText()).c_str()));
}

void LoopSuite::getSuiteName(XjString& out) const
{
    std::string folder(suiteFolder.getText());
    // Trailing separators are cut so that "Sets/Funk/" gives the same name as "Sets/Funk"; a lone
    // "/" is left as it is.
    while (folder.size() > 1 && isPathSeparator(folder.back()))
        folder.pop_back();
    out = findFileNamePart(folder.c_str(), true);
}

//==============================================================================
Loop* LoopSuite::getLoop(int index) const
{
    return index >= 0 && index < getLoopCount() ? loops[static_cast<size_t>(index)].get() : nullptr;
}

AudioClip* LoopSuite::getClip(int index) const
{
    return index >= 0 && index < getClipCount() ? clips[static_cast<size_t>(index)].get() : nullptr;
}

int LoopSuite::indexOfLoopName(const char* name) const
{
    // The null test sits in the loop condition, so a null name runs no round and gives -1, which
    // findLoopByName turns into null through getLoop.
    for (int i = 0; name != nullptr && i < getLoopCount(); ++i)
        if (loops[static_cast<size_t>(i)]->name.compare(name) == 0) return i;
    return -1;
}

Loop* LoopSuite::findLoopByName(const char* name) const
{
    return getLoop(indexOfLoopName(name));
}

AudioClip* LoopSuite::findClipByName(const char* name) const
{
    for (const auto& clip : clips)
        if (name != nullptr && clip->getClipName().compare(name) == 0) return clip.get();
    return nullptr;
}

// importAudio and makeLoopFromSlice use this to see whether a clip already occupies the file they
// are about to write.
AudioClip* LoopSuite::findClipByPath(const char* path) const
{
    for (const auto& clip : clips)
    {
        XjString clipPath;
        clip->getPath(clipPath);
        if (pathsDiffer(clipPath.getText(), path) == 0) return clip.get();
    }
    return nullptr;
}

int LoopSuite::countLoopsUsingClip(const AudioClip* clip) const
{
    return static_cast<int>(std::count_if(loops.begin(), loops.end(), [clip](const auto& l) { return l->clip == clip; }));
}

Loop* LoopSuite::findLoopUsingClip(const AudioClip* clip, int n) const
{
    // n counts matches from 0, and is lowered only for loops on this clip because the clip test
    // comes first: n = 1 gives the second such loop.
    for (const auto& loop : loops)
        if (loop->clip == clip && n-- == 0) return loop.get();
    return nullptr;
}

int LoopSuite::collectLoopsUsingClip(const AudioClip* clip, std::vector<Loop*>& out) const
{
    // Loops are added to what out already holds, and only the number added here is returned.
    const size_t before = out.size();
    for (const auto& loop : loops)
        if (loop->clip == clip) out.push_back(loop.get());
    return static_cast<int>(out.size() - before);
}

int LoopSuite::getLoopFirstKey(int index) const
{
    const Loop* loop = getLoop(index);
    // A bad index gives 129, the same value that firstSliceKey uses for loops with too many slices
    // for the keys.
    return loop != nullptr ? loop->firstSliceKey() : 129;
}

int LoopSuite::memorySize() const
{
    int total = 0;
    for (const auto& clip : clips)
        total += clip->memorySize();
    return total;
}

//==============================================================================
void LoopSuite::preloadLoop(int index)
{
    const Loop* loop = getLoop(index);
    if (loop == nullptr || loop->clip == nullptr) return;
    // The results are dropped: the calls are there to make the clip fetch its first two channels
    // ahead of use.
    loop->clip->getChannel(0);
    loop->clip->getChannel(1);
}

void LoopSuite::preloadAllLoops()
{
    for (int i = 0; i < getLoopCount(); ++i)
        preloadLoop(i);
}

// Goes through all loops even after a failure and returns 1 only if each unload did; otherwise the
// last differing result is returned. Clips that no loop uses are not touched.
int LoopSuite::unloadAllClips()
{
    int result = 1;
    for (const auto& loop : loops)
        if (loop->clip != nullptr)
            if (const int r = loop->clip->unload(); r != 1) result = r;
    return result;
}

// A clip shared by several loops gets one request per loop. unlockAllClips walks the same list, so
// the calls match in number as long as the loops have not changed in between.
void LoopSuite::lockAllClips()
{
    for (const auto& loop : loops)
        if (loop->clip != nullptr) loop->clip->requestMemoryLock();
}

void LoopSuite::unlockAllClips()
{
    for (const auto& loop : loops)
        if (loop->clip != nullptr) loop->clip->unlockFromMemory();
}

// Resets only the class used for playing; modClass keeps its value.
void LoopSuite::clearSliceClasses()
{
    for (const auto& loop : loops)
        for (LoopSlice& slice : loop->slices)
            slice.sliceClass = 0;
}

// Opens an audio file from outside the suite's folders for one loop. Returns 0 on success;
// otherwise the loop keeps the clip it had and error names the path as it was given.
int LoopSuite::attachLoopAudio(Loop& loop, const char* path, const XjStringList* searchFolders, XjString& error)
{
    const char* given = path != nullptr ? path : "";
    XjString found(given);
    // A relative path is tried against the search folders in order, and the first existing file
    // wins. If none has it, the path is tried as given.
    if (!isAbsolutePath(given) && searchFolders != nullptr)
    {
        for (int i = 0; i < searchFolders->count; ++i)
        {
            XjString candidate;
            if (convertPathRelativeTo(given, true, searchFolders->at(i)->getText(), &candidate, false) == 1 &&
                fileExists(candidate.getText()))
            {
                found = candidate;
                break;
            }
        }
    }
    // 9 is returned when there is no file to open. Once a clip is constructed, its own result
    // takes this place.
    int result = 9;
    if (*given != 0 && fileExists(found.getText()) && !isFolder(found.getText()))
    {
        XjString name;
        getFileName(found.getText(), name);
        auto clip = std::make_unique<AudioClip>(found, name, &result);
        if (result == 0)
        {
            loop.clip = clip.get();
            clip->loadAllChannels();
            clip->reserveWorkBuffers(0);
            // The suite owns the clip, but apart from clips, so the find methods do not see it and
            // removeClip does not delete its folder.
            attachedClips.push_back(std::move(clip));
            return 0;
        }
    }
    error = ("Unable to open audio file " + std::string(given)).c_str();
    return result;
}

//==============================================================================
void LoopSuite::sortLoops()
{
    // Upper and lower case count as equal, and names that differ only in case keep their order.
    // Only the owning pointers move, so Loop pointers held by callers stay valid.
    std::stable_sort(loops.begin(), loops.end(), [](const auto& a, const auto& b)
                     { return strcasecmp(a->name.getText(), b->name.getText()) < 0; });
}

int LoopSuite::indexOf(const Loop* loop) const
{
    for (int i = 0; i < getLoopCount(); ++i)
        if (loops[static_cast<size_t>(i)].get() == loop) return i;
    return -1;
}

float LoopSuite::tempoFromName(const char* name)
{
    // Three characters are read, and the zeroed fourth ends the string: "128_funk" gives 128 and
    // "90 bpm" gives 90. A name without leading digits gives 0, raised to 20, and "999" is lowered
    // to 300.
    char head[4] = {};
    if (name != nullptr) std::strncpy(head, name, 3);
    return static_cast<float>(std::clamp(std::atoi(head), 20, 300));
}

AudioClip* LoopSuite::importAudioFile(const char* source, bool link, bool reuse, const LoopImportSlices* slices)
{
    if (source == nullptr) return nullptr;
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(source));
    return name != nullptr ? importAudio(source, name->getText(), link, reuse, slices) : nullptr;
}

AudioClip* LoopSuite::importAudio(const char* source, const char* name, bool link, bool reuse,
                                  const LoopImportSlices* slices)
{
    if (source == nullptr || name == nullptr) return nullptr;
    const std::string folder = joined(suiteFolder, name);
    ensureFolderExists(folder.c_str());
    const std::string destination = folder + "/audio";
    // This check comes before the copy, so that the audio of a clip in use is not overwritten.
    // With reuse the existing clip is returned as it is, and slices are then ignored; without it
    // the import is refused.
    if (AudioClip* existing = findClipByPath(destination.c_str())) return reuse ? existing : nullptr;
    const bool placed = link ? createSymlink(destination.c_str(), source, true)
                             : copyFile(source, destination.c_str(), true);
    if (!placed) return nullptr;
    clips.push_back(std::make_unique<AudioClip>(XjString(destination.c_str()), XjString(name)));
    AudioClip* clip = clips.back().get();
    if (slices != nullptr)
    {
        auto loop = std::make_unique<Loop>(clip, false, slices->slices, slices->sliceCount, slices->begins,
                                           slices->ends, slices->sliceIndexes, slices->stepCount,
                                           slices->ticksPerQuarter, slices->numerator, slices->denominator,
                                           slices->tempo);
        loop->name = name;
        // A tempo below 1 means that none was given, so the name supplies it: "095_break" plays at
        // 95.
        if (slices->tempo < 1.0f && loop->sequence != nullptr) loop->sequence->tempo = tempoFromName(name);
        loops.push_back(std::move(loop));
    }
    return clip;
}

Loop* LoopSuite::duplicateLoop(const Loop& loop, const char* name, bool link, bool unique)
{
    const std::string base = name != nullptr ? name : loop.name.getText();
    std::string chosen = base;
    // With unique set, numbers are tried until the name is free: if "Beat" and "Beat_1" exist, the
    // copy becomes "Beat_2". Otherwise the name is used as it is, even if a loop already has it.
    for (int i = 1; unique && indexOfLoopName(chosen.c_str()) >= 0; ++i)
        chosen = base + "_" + std::to_string(i);
    if (loop.clip == nullptr) return nullptr;
    XjString source;
    loop.clip->getPath(source);
    // unique is also passed as reuse: with a free loop name, a clip already in that folder may be
    // shared, while without it an occupied folder makes the duplicate fail.
    AudioClip* clip = importAudio(source.getText(), chosen.c_str(), link, unique);
    if (clip == nullptr) return nullptr;
    loops.push_back(std::make_unique<Loop>(loop, clip));
    Loop* copy = loops.back().get();
    copy->name = chosen.c_str();
    if (sortByName != 0) sortLoops();
    return copy;
}

// Cuts one slice into an audio file of its own and adds a loop that plays it. The checks come
// before the folder is made, so a bad slice index or an occupied name leaves the disk alone.
Loop* LoopSuite::makeLoopFromSlice(const Loop& source, int sliceIndex, const char* name, bool keepClass,
                                   int sliceClass, int drumKitTag)
{
    if (name == nullptr || source.clip == nullptr) return nullptr;
    std::unique_ptr<Loop> single =
        source.makeSingleSliceLoop(sliceIndex, XjString(name), keepClass, sliceClass, drumKitTag);
    if (single == nullptr || single->getSliceCount() < 1) return nullptr;

    // The audio of a loop folder that a clip already uses is never overwritten.
    const std::string folder = joined(suiteFolder, name);
    const std::string destination = folder + "/audio";
    if (findClipByPath(destination.c_str()) != nullptr) return nullptr;
    ensureFolderExists(folder.c_str());
    LoopSlice& slice = single->slices[0];
    std::unique_ptr<AudioClip> clip = source.clip->extractRange(destination.c_str(), XjString(name), slice.begin,
                                                                slice.end, true);
    if (clip == nullptr) return nullptr;
    // The new file starts at the slice, so the slice moves to its front: 1000 to 5000 becomes 0 to
    // 4000. This has to follow extractRange, which needs the old place.
    slice.end -= slice.begin;
    slice.begin = 0;
    clips.push_back(std::move(clip));
    // Copying onto the new clip also takes stop from that clip; the intermediate loop still has
    // the source's length.
    loops.push_back(std::make_unique<Loop>(*single, clips.back().get()));
    Loop* loop = loops.back().get();
    loop->name = name;
    if (sortByName != 0) sortLoops();
    return loop;
}

Loop* LoopSuite::combineLoops(const char* name, Loop* const* given, int count, bool overlay)
{
    if (name == nullptr || given == nullptr || count < 1) return nullptr;
    int first = 0;
    // Running backwards leaves first at the lowest index whose clip has more than one channel, or
    // at 0 if there is none. That loop becomes the base: from mono A, stereo B and mono C,
    // chaining gives B, A, C.
    for (int i = count - 1; i >= 0; --i)
        if (given[i] != nullptr && given[i]->clip != nullptr && given[i]->clip->getChannelCount() > 1) first = i;
    if (given[first] == nullptr) return nullptr;
    // The audio is copied, not linked, because joining rewrites the clip's file and a link would
    // lead that back to the source.
    Loop* combined = duplicateLoop(*given[first], name, false, false);
    if (combined == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (i == first) continue;
        // A null entry counts as a failure, just like audio that cannot be appended.
        const int done = given[i] == nullptr ? 0 : overlay ? combined->layer(*given[i]) : combined->chain(*given[i]);
        if (done == 0)
        {
            // Half a combination is no result: the new loop and its folder go again.
            removeLoop(combined, true);
            return nullptr;
        }
    }
    return combined;
}

Loop* LoopSuite::chainLoops(const char* name, Loop* const* given, int count)
{
    return combineLoops(name, given, count, false);
}

Loop* LoopSuite::layerLoops(const char* name, Loop* const* given, int count)
{
    return combineLoops(name, given, count, true);
}

void LoopSuite::removeLoop(Loop* loop, bool dropOrphanClip)
{
    const int index = indexOf(loop);
    if (index < 0) return;
    AudioClip* clip = loop->clip;
    // The loop is set aside, not destroyed, so pointers that others still hold to it remain valid.
    removedLoops.push_back(std::move(loops[static_cast<size_t>(index)]));
    loops.erase(loops.begin() + index);
    // The users are counted after the loop has left the list, so a count of 0 means that it was
    // the last one.
    if (dropOrphanClip && clip != nullptr && countLoopsUsingClip(clip) == 0) removeClip(clip);
}

// Removes a clip with the loops that use it and its folder on disk. A clip that is not in clips,
// such as an attached one, is ignored.
void LoopSuite::removeClip(AudioClip* clip)
{
    auto it = std::find_if(clips.begin(), clips.end(), [clip](const auto& c) { return c.get() == clip; });
    if (it == clips.end()) return;
    // Each round searches anew because removeLoop changes the list. The false matters: with true,
    // removing the last user would call removeClip again and invalidate the iterator that is used
    // below.
    while (Loop* user = [&]() -> Loop* {
               for (const auto& l : loops)
                   if (l->clip == clip) return l.get();
               return nullptr;
           }())
        removeLoop(user, false);
    deleteFolderTree(joined(suiteFolder, clip->getClipName().getText()).c_str(), true);
    clip->unload();
    // The clip object lives on, since the loops just set aside still point to it.
    retiredClips.push_back(std::move(*it));
    clips.erase(it);
}

int LoopSuite::renameClip(AudioClip* clip, const char* name)
{
    if (clip == nullptr || name == nullptr) return 0;
    const std::string to = joined(suiteFolder, name);
    // An existing target is refused. The folder is renamed before the clip is told, so a failed
    // rename leaves the clip's name and path matching the disk.
    if (fileExists(to.c_str())) return 0;
    if (!renameFile(joined(suiteFolder, clip->getClipName().getText()).c_str(), to.c_str())) return 0;
    clip->setClipPath(XjString((to + "/audio").c_str()));
    clip->setClipName(XjString(name));
    return 1;
}

int LoopSuite::renameLoop(Loop* loop, const char* name, bool renameFolder)
{
    // A name already in use is refused, including the loop's own present name, and so is a loop
    // that is not in this suite.
    if (name == nullptr || indexOf(loop) < 0 || indexOfLoopName(name) >= 0) return 0;
    loop->name = name;
    // The result tells only of the loop's name. Loop and clip names may differ, because the
    // document stores both and finds the clip by its own.
    if (renameFolder) renameClip(loop->clip, name);
    return 1;
}

int LoopSuite::moveLoop(Loop* loop, int step)
{
    const int index = indexOf(loop);
    const int other = index + step;
    // index is tested by itself because an unknown loop gives -1, and with a step of 1 other would
    // be a valid 0.
    if (index < 0 || other < 0 || other >= getLoopCount()) return 0;
    std::swap(loops[static_cast<size_t>(index)], loops[static_cast<size_t>(other)]);
    if (save()) return 1;
    // The document could not be rewritten: keep memory in step with the file on disk.
    std::swap(loops[static_cast<size_t>(index)], loops[static_cast<size_t>(other)]);
    return 0;
}

int LoopSuite::moveLoopDown(Loop* loop)
{
    // Down means towards the end of the list, and the last loop cannot go further, which gives 0.
    return moveLoop(loop, 1);
}

int LoopSuite::moveLoopUp(Loop* loop)
{
    return moveLoop(loop, -1);
}
