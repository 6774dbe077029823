#pragma once

#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <vector>

class ArchiveElement;
class XjStringList;

/**
    What a loop made from imported audio is built of: its slice records, and
    optionally the arrays of its slice sequence (begins holds stepCount + 1
    entries, the last one the pattern's end) with their resolution, time
    signature and tempo. A tempo below 1 is taken from the loop's name.
*/
struct LoopImportSlices
{
    const LoopSlice* slices = nullptr;
    int sliceCount = 0;
    const int* begins = nullptr;
    const int* ends = nullptr;
    const int* sliceIndexes = nullptr;
    int stepCount = 0;
    int ticksPerQuarter = 480;
    int numerator = 4;
    int denominator = 4;
    float tempo = 0.0f;
};

/**
    One folder of groove loops inside a groove category: the loops' audio (one
    clip per loop folder, its file named "audio") and the loops described by the
    folder's "data.xml" ("LOOPSUITE" with one "LOOP" child per loop). Loops and
    clips taken out of the suite stay allocated until the suite is deleted.
*/
class LoopSuite
{
public:
    LoopSuite();
    virtual ~LoopSuite();
    LoopSuite(const LoopSuite&) = delete;
    LoopSuite& operator=(const LoopSuite&) = delete;

    //==============================================================================
    /** A suite from its "LOOPSUITE" element and folder: its clips from the loop folders, then its loops. */
    static std::unique_ptr<LoopSuite> read(const ArchiveElement& element, const char* folder);
    /** "NAME", "AUTHORINFO", "NDSSRT", the end of the start tag and a "LOOP" element per loop. */
    void write(ArchiveElement& element) const;
    /** Rewrites the folder's "data.xml" (replaced whole, never half written); false when it failed. */
    bool save() const;
    /** Describes a clip for every loop folder (a file "Audio" becomes "audio" first). */
    void loadSuiteClips(const char* folder);
    /** Sets the suite folder (after it got a new name) and points every loop's clip at its audio there. */
    void setSuiteFolder(const char* folder);
    /** The suite folder's last component. */
    void getSuiteName(XjString& out) const;

    //==============================================================================
    int getLoopCount() const { return static_cast<int>(loops.size()); }
    Loop* getLoop(int index) const;
    int getClipCount() const { return static_cast<int>(clips.size()); }
    AudioClip* getClip(int index) const;
    Loop* findLoopByName(const char* name) const;
    /** The loop's index, -1 when none has the name. */
    int indexOfLoopName(const char* name) const;
    AudioClip* findClipByName(const char* name) const;
    int countLoopsUsingClip(const AudioClip* clip) const;
    /** The n-th loop (from 0) that plays clip; null when fewer use it. */
    Loop* findLoopUsingClip(const AudioClip* clip, int n) const;
    /** Appends every loop that plays clip to out, in the suite's order; returns how many were appended. */
    int collectLoopsUsingClip(const AudioClip* clip, std::vector<Loop*>& out) const;
    /** The first slice key of loop index; 129 outside the loops. */
    int getLoopFirstKey(int index) const;
    /** Bytes held by the clips' audio. */
    int memorySize() const;

    //==============================================================================
    /** Reads the first two channels of loop index's clip into memory. */
    void preloadLoop(int index);
    void preloadAllLoops();
    /** Frees the audio of every loop's clip; 1, or the last result of a clip other than 1. */
    int unloadAllClips();
    /** Asks every loop's clip to keep (or no longer keep) its audio locked in memory. */
    void lockAllClips();
    void unlockAllClips();
    /** Sets the class of every slice of every loop to 0. */
    void clearSliceClasses();
    /**
        Gives loop the audio file at path (a relative path is looked up in the
        searchFolders, in order) and reads it. Returns the sample-file open code:
        0 on success; 9 for a file that is not there. On failure error receives
        "Unable to open audio file <path>" and the loop keeps its audio.
    */
    int attachLoopAudio(Loop& loop, const char* path, const XjStringList* searchFolders, XjString& error);

    //==============================================================================
    /**
        Puts the audio file source into a new loop folder name/audio (a link file
        to it with link, else a copy) and adds a clip over it. A clip already over
        that path is the result with reuse (and none without). None on failure.
        With slices, a loop named name is made over the new clip and appended.
    */
    AudioClip* importAudio(const char* source, const char* name, bool link, bool reuse,
                           const LoopImportSlices* slices = nullptr);
    /** importAudio with the loop named after the source file, less its extension. */
    AudioClip* importAudioFile(const char* source, bool link, bool reuse, const LoopImportSlices* slices = nullptr);
    /**
        The tempo a loop's name gives: its first three characters read as a
        number (blanks and a sign first allowed; 0 without a digit), within 20..300.
    */
    static float tempoFromName(const char* name);
    /**
        A copy of loop on a copy of its audio under name (its own name when null);
        with unique, "name_1", "name_2" ... while the name is taken. None on failure.
    */
    Loop* duplicateLoop(const Loop& loop, const char* name, bool link, bool unique);
    /**
        A loop of one slice of source, the slice's audio extracted (stereo) into a
        new loop folder name and the slice moved to its start. The class is
        replaced by sliceClass unless keepClass. None for a bad slice index, a
        folder whose audio a clip already uses, or a failed write.
    */
    Loop* makeLoopFromSlice(const Loop& source, int sliceIndex, const char* name, bool keepClass, int sliceClass,
                            int drumKitTag);
    /**
        A new loop name from count loops: a copy of the first one with more than
        one channel (else the first), with every other one's audio, slices and
        pattern appended after it in order. None, and no new loop, when any step fails.
    */
    Loop* chainLoops(const char* name, Loop* const* given, int count);
    /** As chainLoops, with every other loop's pattern laid over the copy's. */
    Loop* layerLoops(const char* name, Loop* const* given, int count);
    /** Takes the loop out; with dropOrphanClip its clip goes too when no other loop uses it. */
    void removeLoop(Loop* loop, bool dropOrphanClip);
    /** Removes every loop using the clip, deletes its loop folder and retires it. */
    void removeClip(AudioClip* clip);
    /** 0 when another loop has the name or the loop is not here; with renameFolder its clip's folder follows. */
    int renameLoop(Loop* loop, const char* name, bool renameFolder);
    /** Renames the clip's loop folder; 0 when a file or folder of that name exists or the rename failed. */
    int renameClip(AudioClip* clip, const char* name);
    /**
        Swaps the loop with its next (or previous) neighbour and saves; 0 at the
        edge, when absent, or when the document could not be saved (then nothing moves).
    */
    int moveLoopDown(Loop* loop);
    int moveLoopUp(Loop* loop);

    XjString suiteFolder;
    XjString authorInfo;
    /** 1: loops stay sorted by name (ignoring case); 0: they keep the document's order. */
    int sortByName = 1;

private:
    void sortLoops();
    AudioClip* findClipByPath(const char* path) const;
    Loop* combineLoops(const char* name, Loop* const* given, int count, bool overlay);
    int moveLoop(Loop* loop, int step);
    int indexOf(const Loop* loop) const;

    mutable std::mutex suiteMutex;
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::unique_ptr<Loop>> removedLoops;
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<std::unique_ptr<AudioClip>> retiredClips;
    /** Clips given to loops by attachLoopAudio: outside the loop folders, deleted with the suite. */
    std::vector<std::unique_ptr<AudioClip>> attachedClips;
};
