/*
 * Finds, opens and stores the audio file of a sample record whose path may be absolute or
 * relative. The lookup that tests for the file and the one that opens it both pass a visitor to
 * one shared walk over the candidate folders, so they try the same places in the same order. A
 * process-wide atomic flag remembers that the library folder succeeded and moves it to the front
 * of the next walk. The owner pointers must be set before a relative path can be tried against the
 * group or the library; without them just the search folders remain.
 */
#include "content/samples/SampleWaveform.h"

#include "content/samples/SampleLibrary.h"
#include "content/samples/SampledInstrument.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <atomic>

namespace
{
/** Set when the library folder found the last relative sample path. */
std::atomic<bool> libraryFolderWorked{false};

/** out = folder (a shortcut resolved) joined with rest. */
void joinResolved(const char* folder, const char* rest, XjString& out)
{
    XjString resolved(folder);
    resolveShortcutInPlace(resolved);
    joinPathInto(resolved.getText(), out, rest);
}

/** The group's own folder ({folder}/{name}) when it has its own document, else empty. */
XjString groupFolderOf(const SoundGroup* group)
{
    // With folder "/Kits" and name "Rock" the result is "/Kits/Rock". collectWriteBases tests the
    // empty result by its length.
    XjString result;
    if (group == nullptr || group->hasOwnDocument() == 0) return result;
    result = group->folder;
    appendPathComponent(result, group->name);
    return result;
}

/**
    Walks the candidate locations of a relative sample path in order and hands each
    to visit until it answers true. Answers whether one did; lastLocal receives the
    index of the first search-folder candidate (for error reporting).
*/
template <class Visit>
bool visitCandidates(const SampleWaveform& w, Visit&& visit, int& firstSearchCandidate)
{
    const char* relative = w.audioFilePath.getText();
    XjString candidate;
    int index = 0;
    // With the hint set, the library folder is tried ahead of the group's two folders. If it fails
    // here it is tried again below in its usual place, and index counts both attempts.
    if (libraryFolderWorked.load() && w.ownerLibrary != nullptr)
    {
        joinResolved(w.ownerLibrary->path.getText(), relative, candidate);
        if (visit(candidate, index++, true)) return true;
    }
    // Cleared before the other candidates are tried. The visitors set it again when a library
    // candidate succeeds, so a hit elsewhere leaves the hint off for the next lookup.
    libraryFolderWorked = false;
    if (w.ownerGroup != nullptr && w.ownerGroup->hasOwnDocument())
    {
        joinResolved(groupFolderOf(w.ownerGroup).getText(), relative, candidate);
        if (visit(candidate, index++, false)) return true;
        joinResolved(w.ownerGroup->folder.getText(), relative, candidate);
        if (visit(candidate, index++, false)) return true;
    }
    if (w.ownerLibrary != nullptr)
    {
        joinResolved(w.ownerLibrary->path.getText(), relative, candidate);
        if (visit(candidate, index++, true)) return true;
    }
    // Must be written before the search folders are visited: getSampleFileInfo's visitor reads the
    // same variable by reference while the walk is still running.
    firstSearchCandidate = index;
    const XjPathList& folders = sampleSearchFolders();
    for (int i = 0; i < folders.count; ++i)
    {
        joinPathInto(folders.at(i)->getText(), candidate, relative);
        if (visit(candidate, index++, false)) return true;
    }
    return false;
}
} // namespace

XjPathList& sampleSearchFolders()
{
    static XjPathList folders;
    return folders;
}

void SampleWaveform::resetPathHint()
{
    libraryFolderWorked = false;
}

//==============================================================================
void SampleWaveform::collectWriteBases(XjStringList& bases) const
{
    // write uses the first entry alone, so the order decides what a path is made relative to. The
    // group and library folders are listed if they exist; search folders are added untested.
    const XjString own = groupFolderOf(ownerGroup);
    if (own.getLength() > 0 && fileExists(own.getText())) bases.add(own.getText());
    if (ownerLibrary != nullptr && fileExists(ownerLibrary->path.getText()))
        bases.add(ownerLibrary->path.getText());
    const XjPathList& folders = sampleSearchFolders();
    for (int i = 0; i < folders.count; ++i)
        bases.add(folders.at(i)->getText());
}

int SampleWaveform::write(ArchiveElement& element)
{
    XjString storedPath(audioFilePath);
    if (isAbsolutePath(audioFilePath.getText()))
    {
        XjStringList bases;
        collectWriteBases(bases);
        if (bases.count > 0)
        {
            XjString relative;
            // When no relative form can be made, storedPath keeps the absolute path. audioFilePath
            // itself is not changed by saving.
            if (convertPathRelativeTo(audioFilePath.getText(), false, bases.at(0)->getText(), &relative, false))
                storedPath = relative;
        }
    }
    element.writeStart("SampleWaveform");
    element.writeInt("RoundRobinSequenceNum", roundRobinSequenceNum);
    element.writeInt("BaseNote", baseNote);
    element.writeAttribute("AudioFilePath", storedPath.getText());
    element.writeFloat("Level", level);
    element.writeFloat("A440", a440);
    element.endStartTag();
    element.writeEnd("SampleWaveform");
    return 1;
}

int SampleWaveform::read(const ArchiveElement& element)
{
    readIntInRange(element, "BaseNote", baseNote, -1, 127);
    readText(element, "AudioFilePath", audioFilePath);
    readFiniteFloat(element, "Level", level);
    readFiniteFloat(element, "A440", a440);
    // Round-robin numbers index the stack's order; negative ones cannot be played.
    readIntInRange(element, "RoundRobinSequenceNum", roundRobinSequenceNum, 0, 0x7fffffff);
    return 1;
}

void SampleWaveform::copyFrom(const SampleWaveform& other)
{
    // The name is not copied. With the owners cleared, a relative path in the copy is tried
    // against the search folders alone until owners are set again.
    level = other.level;
    audioFilePath = other.audioFilePath;
    baseNote = other.baseNote;
    a440 = other.a440;
    roundRobinSequenceNum = other.roundRobinSequenceNum;
    spigot = nullptr;
    ownerGroup = nullptr;
    ownerLibrary = nullptr;
}

//==============================================================================
bool SampleWaveform::findSampleFilePath(XjString& out) const
{
    if (isAbsolutePath(audioFilePath.getText()))
    {
        // out receives an absolute path even when the file is missing, whereas a failed relative
        // search leaves out untouched.
        out = audioFilePath;
        return fileExists(out.getText());
    }
    int firstSearch = 0;
    return visitCandidates(
        *this,
        [&out](const XjString& candidate, int, bool libraryFolder) {
            if (!fileExists(candidate.getText())) return false;
            out = candidate;
            if (libraryFolder) libraryFolderWorked = true;
            return true;
        },
        firstSearch);
}

StreamableSampleFile* SampleWaveform::getSampleFileInfo(int* errorOut)
{
    if (errorOut != nullptr) *errorOut = 0;
    if (isAbsolutePath(audioFilePath.getText()))
    {
        int ignored = 0;
        return openSampleFile(audioFilePath.getText(), &ignored);
    }

    StreamableSampleFile* opened = nullptr;
    int localError = 0;
    int lastError = 0;
    // Starts at the largest int so that candidates count as local until visitCandidates lowers it.
    // With a group that has its own document, a library and no hint, candidates 0 to 2 are local
    // and the value becomes 3 before the first search folder is tried.
    int firstSearch = 0x7fffffff;
    XjString found;
    visitCandidates(
        *this,
        [&](const XjString& candidate, int index, bool libraryFolder) {
            int code = 0;
            opened = openSampleFile(candidate.getText(), &code);
            if (opened != nullptr)
            {
                found = candidate;
                if (libraryFolder) libraryFolderWorked = true;
                return true;
            }
            lastError = code;
            // A local file that is present but cannot be opened says more than later misses, so
            // its code is kept apart from lastError and preferred at the end.
            if (index < firstSearch && code != kSampleFileNotFound) localError = code;
            return false;
        },
        firstSearch);
    if (opened != nullptr)
    {
        // The path is now the one that opened. If it is absolute, later calls skip the walk, and
        // write makes it relative again where it can.
        audioFilePath = found;
        return opened;
    }
    logMessage("SampleWaveform::getSampleFileInfo - exhausted path search %s\n", audioFilePath.getText());
    if (errorOut != nullptr) *errorOut = localError != 0 ? localError : lastError;
    return nullptr;
}
