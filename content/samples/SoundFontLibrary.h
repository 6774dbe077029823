#pragma once

#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class SoundFont;
struct SoundFontWave;

/** One SoundFont instrument numbered as a program: its file and name. */
struct SoundFontProgram
{
    int32_t fileIndex = -1;
    char name[20] = {};
};

/** One folder or SoundFont file found below the library folder (2068 bytes, the cache's record). */
struct SoundFontFileEntry
{
    char name[1024] = {};
    char path[1024] = {};
    /** The file's sample points + 0.5; 0 for a folder or a file that failed to load. */
    float sampleTag = 0.0f;
    int32_t lastProgram = -1;
    int32_t firstProgram = -1;
    /** The entry of the folder holding this one; -1 for the root. */
    int32_t parentIndex = -1;
    /** Folder depth below the root. */
    int32_t depth = 0;
};
static_assert(sizeof(SoundFontFileEntry) == 2068, "the cache holds 2068-byte file records");
static_assert(sizeof(SoundFontProgram) == 24, "the cache holds 24-byte program records");

/**
    The catalogue of every SoundFont file ("*sf2") below one folder. Every instrument
    of every file is numbered as a program. The catalogue is kept in a cache file
    (little-endian, no header: the program count, 1024 program records, the file
    count, 256 file records; 553,992 bytes), which is used as it is while it lists
    the folder's files as they are (the same folders and files, none written after
    the cache); otherwise the folder is catalogued again, at once or on a thread of
    the library's own, and the cache rewritten. Until the catalogue is published the
    library lists no program; once published it never changes.

    The programs fill the 1024 places file by file: a file whose instruments do not
    all fit in the places left is left out whole (its entry stays, loaded but without
    programs), logged, and told by isLeftOut and the dump.

    Files open on demand, off the audio thread: a layer that selects a program pins
    its file open, and a note that plays from a file holds it (SoundFontLease) until
    the note ends. Beyond four open files, the least recently used ones that nothing
    pins or holds are closed. Note starts find the open files without locking.

    An opened file is matched against the programs the cache lists for it: each
    program plays the file's instrument of its name (silence when the file no longer
    has it), and when the file's instruments differ from the listing the catalogue is
    scanned again and the cache rewritten for the next start.

    Counts and indexes read from the cache are checked before they are used; walks
    up the folder tree are bounded, so a parent cycle ends.
*/
class SoundFontLibrary
{
public:
    static constexpr int kMaxPrograms = 1024;
    static constexpr int kMaxFiles = 256;
    static constexpr int kRecent = 4;
    static constexpr int64_t kCacheBytes = 4 + kMaxPrograms * 24 + 4 + kMaxFiles * 2068;

    /** Where a catalogue that the cache cannot give is built. */
    enum class Build
    {
        /** In the constructor. */
        now,
        /** On a thread of the library's own, started by the constructor. */
        inBackground
    };

    /**
        Uses the cache at cachePath when it matches the folder's files (as it is without a folder);
        otherwise scans libraryFolder, loads each file once, publishes the catalogue and writes the cache.
    */
    SoundFontLibrary(const char* libraryFolder, const char* cachePath, Build build = Build::now);
    /** Stops a catalogue build in progress and closes the open SoundFonts. */
    virtual ~SoundFontLibrary();
    SoundFontLibrary(const SoundFontLibrary&) = delete;
    SoundFontLibrary& operator=(const SoundFontLibrary&) = delete;

    /** The published catalogue's programs: 0 until it is published. */
    int getProgramCount() const { return programCount.load(std::memory_order_acquire); }
    /** The published catalogue's file entries: 0 until it is published. */
    int getFileCount() const { return fileCount.load(std::memory_order_acquire); }
    /** Whether the catalogue is published (or its build was stopped). */
    bool isCatalogueReady() const { return ready.load(std::memory_order_acquire); }
    /** Waits until the catalogue is published; true when it is. Not on an audio thread. */
    bool waitForCatalogue();
    /** Stops a build in progress after its current file: nothing is published. Not on an audio thread. */
    void stopCatalogue();
    /** Whether file i was read but its instruments did not fit in the program table. */
    bool isLeftOut(int fileIndex) const;
    /** Program i, or null. */
    const SoundFontProgram* programAt(int i) const;
    /** File entry i, or null. */
    const SoundFontFileEntry* fileAt(int i) const;

    /**
        The program's name (into name, also returned); its file's depth; the folder
        reached by going up (depth - levelsUp) times, at least once: its name (at most
        19 characters) and index, "" and -1 when the walk left the tree.
    */
    const char* describeProgram(int program, int levelsUp, XjString& name, int* depth, char (&folderName)[20],
                                int* folderIndex) const;
    /** The program's file as a path below the library folder (into out, also returned); "" when none. */
    const char* programFile(int program, XjString& out) const;
    /** The program named name in the file at that path below the library folder; -1 when not listed. */
    int findProgram(const char* file, const char* name) const;

    /**
        Opens the program's file unless it is open and marks it the most recently used;
        then closes the least recently used files beyond four that nothing pins or holds.
        Not on an audio thread.
    */
    void ensureProgramLoaded(int program, int spigotMode);
    /** ensureProgramLoaded, keeping the file open until unpinFile; the file's index, -1 when none. Not on an
        audio thread. */
    int pinProgram(int program, int spigotMode);
    /** Ends one pinProgram of the file. Not on an audio thread. */
    void unpinFile(int fileIndex);
    /** Whether file i is open. */
    bool isFileOpen(int fileIndex) const;

    /**
        The open SoundFont holding the program, with the program's instrument index in it;
        null when the file is not open or no longer has the instrument. Not safe while
        another thread may close files: notes use SoundFontLease.
    */
    SoundFont* findRecent(int program, int* instrumentIndex);
    /** findRecent, then that SoundFont's zone for key and velocity. */
    SoundFontWave* getWaveObj(int program, int key, int velocity);

    /** The sample tag of the program's file (it tells files apart); 0 when none. */
    float programFileTag(int program) const;
    /** The program's instrument index within its file; -1 when none. */
    int programIndexInFile(int program) const;
    /** The program of instrument indexInFile of the first file whose tag is fileTag; -1 when none. */
    int findProgramByFileTag(float fileTag, int indexInFile) const;
    /** Writes the programs and the file table to a diagnostics file. */
    void dump(std::FILE* out) const;

private:
    friend class SoundFontLease;

    /** An open file and, per program listed for it, its instrument in the file (-1: none). */
    struct OpenFont
    {
        std::unique_ptr<SoundFont> font;
        std::vector<int32_t> instruments;
    };

    /** Published once, after the tables are filled; the builder counts in builtPrograms and builtFiles. */
    std::atomic<int32_t> programCount{0};
    std::atomic<int32_t> fileCount{0};
    int32_t builtPrograms = 0;
    int32_t builtFiles = 0;
    SoundFontProgram programs[kMaxPrograms];
    SoundFontFileEntry files[kMaxFiles];

    /** Per file: its open SoundFont (null: closed), the notes holding it and, under openMutex, its pins and
        last use. */
    std::atomic<OpenFont*> openFonts[kMaxFiles] = {};
    std::atomic<int32_t> holds[kMaxFiles] = {};
    int32_t pins[kMaxFiles] = {};
    uint64_t lastUse[kMaxFiles] = {};
    uint64_t useClock = 0;
    std::mutex openMutex;
    XjString folderPath;
    XjString cacheFilePath;
    std::atomic<bool> catalogueRewritten{false};

    std::atomic<bool> ready{false};
    std::atomic<bool> stopRequested{false};
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    std::thread builder;

    bool readCache(const char* cachePath);
    /** Whether the tables read from the cache list the folder as it is now. */
    bool cacheMatchesFolder(const char* cachePath);
    /** Scans, loads each file, publishes and writes the cache (when cachePath is not empty). */
    void buildCatalogue(const XjString& cachePath);
    /** Makes the built tables visible to every thread and wakes the waiters. */
    void publish();
    void clearTables();
    void writeCache(const char* cachePath) const;
    /** Appends the folder's entry, its sub-folders' and its SoundFont files' (at most kMaxFiles in all). */
    void scanFolder(int parentIndex, const char* folder, const char* name, int depth,
                    std::vector<SoundFontFileEntry>& out) const;
    /** Numbers the instruments of the scanned files as programs. */
    void catalogueFiles();
    /** File i as a path below the library folder (into out, also returned); "" when none. */
    const char* fileBelowFolder(int fileIndex, XjString& out) const;
    /** The file of the program, -1 when none. */
    int programFileIndex(int program) const;
    /**
        Opens the file and matches its programs to its instruments by name; false when it cannot
        be read. listed turns false when the file's instruments differ from those listed for it.
    */
    bool openFile(int fileIndex, int spigotMode, bool& listed);
    /** Closes the least recently used files beyond four that no layer pins and no note holds (openMutex held). */
    void closeUnused();
    /** Scans the folder again and writes the cache, once per library. */
    void rewriteCatalogue();
    /** The open SoundFont of the program counted as held, or null (nothing held). Audio thread safe. */
    SoundFont* hold(int program, int* instrumentIndex, int* fileIndex);
    void release(int fileIndex);
};

/**
    A note's hold on the library SoundFont it plays from: while held, the file is never
    closed. Acquiring and releasing never lock or allocate, so the audio thread may do both.
*/
class SoundFontLease
{
public:
    SoundFontLease() = default;
    ~SoundFontLease() { release(); }
    SoundFontLease(const SoundFontLease&) = delete;
    SoundFontLease& operator=(const SoundFontLease&) = delete;

    /**
        Releases any earlier hold, then holds the program's open SoundFont and answers it
        with the program's instrument index; null (nothing held) when the file is not open.
    */
    SoundFont* acquire(SoundFontLibrary* library, int program, int* instrumentIndex);
    /** Ends the hold, if any. */
    void release();

private:
    SoundFontLibrary* heldLibrary = nullptr;
    int32_t heldFile = -1;
};

/**
    The process's SoundFont library over the SoundFont files below folder, its catalogue
    kept in folder/"sfcache.bin" and, when that does not match the folder, built in the
    background. The first call makes it (later calls answer the same library, whatever
    folder they name); files open when a layer selects one of their programs. Null when
    there is no such folder. A build still running when the module is unloaded stops.
    Not on an audio thread.
*/
SoundFontLibrary* sharedSoundFontLibrary(const char* folder);
