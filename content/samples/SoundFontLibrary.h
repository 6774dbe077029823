#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <cstdio>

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
    count, 256 file records; 553,992 bytes), which is read as it is whenever it
    exists. The four most recently opened SoundFonts stay in memory.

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

    /** Reads the cache at cachePath when it exists; otherwise scans libraryFolder, loads each file once and writes it. */
    SoundFontLibrary(const char* libraryFolder, const char* cachePath);
    /** Deletes the SoundFonts kept in memory. */
    virtual ~SoundFontLibrary();
    SoundFontLibrary(const SoundFontLibrary&) = delete;
    SoundFontLibrary& operator=(const SoundFontLibrary&) = delete;

    int getProgramCount() const { return programCount; }
    int getFileCount() const { return fileCount; }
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
    /** Opens the program's file unless it is among the recent SoundFonts; the fifth one opened drops the oldest. */
    void ensureProgramLoaded(int program, int spigotMode);
    /** The recent SoundFont holding the program, with the program's instrument index in it; null when none. */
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
    int32_t programCount = 0;
    int32_t fileCount = 0;
    SoundFontProgram programs[kMaxPrograms];
    SoundFontFileEntry files[kMaxFiles];
    SoundFont* recent[kRecent] = {};
    int32_t recentFile[kRecent] = {-1, -1, -1, -1};

    bool readCache(const char* cachePath);
    void writeCache(const char* cachePath) const;
    void scanFolder(int parentIndex, const char* folder, const char* name, int depth);
    int appendFile(const char* name, const char* entryPath, int parentIndex, int depth);
    void catalogueFiles();
    void openFile(int fileIndex, int spigotMode);
};

/**
    The process's SoundFont library over the SoundFont files below folder, its catalogue
    kept in folder/"sfcache.bin". The first call makes it (later calls answer the same
    library, whatever folder they name) and opens its first four files, streamed, for
    playing; nothing opens or drops a file afterwards, so note starts may look up its
    SoundFonts on any thread. Null when the folder holds no SoundFont instrument. Not on
    an audio thread.
*/
SoundFontLibrary* sharedSoundFontLibrary(const char* folder);
