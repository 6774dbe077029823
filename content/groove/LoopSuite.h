#pragma once

#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <vector>

class ArchiveElement;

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
    /** The first slice key of loop index; 129 outside the loops. */
    int getLoopFirstKey(int index) const;
    /** Bytes held by the clips' audio. */
    int memorySize() const;

    //==============================================================================
    /**
        Puts the audio file source into a new loop folder name/audio (a link file
        to it with link, else a copy) and adds a clip over it. A clip already over
        that path is the result with reuse (and none without). None on failure.
    */
    AudioClip* importAudio(const char* source, const char* name, bool link, bool reuse);
    /**
        A copy of loop on a copy of its audio under name (its own name when null);
        with unique, "name_1", "name_2" ... while the name is taken. None on failure.
    */
    Loop* duplicateLoop(const Loop& loop, const char* name, bool link, bool unique);
    /** Takes the loop out; with dropOrphanClip its clip goes too when no other loop uses it. */
    void removeLoop(Loop* loop, bool dropOrphanClip);
    /** Removes every loop using the clip, deletes its loop folder and retires it. */
    void removeClip(AudioClip* clip);
    /** 0 when another loop has the name or the loop is not here; with renameFolder its clip's folder follows. */
    int renameLoop(Loop* loop, const char* name, bool renameFolder);
    /** Renames the clip's loop folder; 0 when a file or folder of that name exists or the rename failed. */
    int renameClip(AudioClip* clip, const char* name);
    /** Swaps the loop with its next (or previous) neighbour and saves; 0 at the edge or when absent. */
    int moveLoopDown(Loop* loop);
    int moveLoopUp(Loop* loop);

    XjString suiteFolder;
    XjString authorInfo;
    /** 1: loops stay sorted by name (ignoring case); 0: they keep the document's order. */
    int sortByName = 1;

private:
    void sortLoops();
    int moveLoop(Loop* loop, int step);
    int indexOf(const Loop* loop) const;

    mutable std::mutex suiteMutex;
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::unique_ptr<Loop>> removedLoops;
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<std::unique_ptr<AudioClip>> retiredClips;
};
