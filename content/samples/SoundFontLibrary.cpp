/*
 * Lists the instruments of the SoundFont files below a folder as numbered programs, and opens
 * those files on demand to play them. A catalogue comes either from a cache file that still
 * matches the folder or from a scan that loads each font without streams; publishing its counts
 * and the ready flag makes it usable. Opening, pinning and closing run under one mutex, while a
 * note takes a counted hold without that lock, through a lease that gives it back. Files must be
 * opened by ensureProgramLoaded or pinProgram before a hold can find them. One shared library
 * serves the process and builds in the background.
 */
#include "content/samples/SoundFontLibrary.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/SoundFont.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace
{
// A folder at depth 33 is still listed itself, but its contents are not read; the scanned folder
// has depth 0.
constexpr int kMaxScanDepth = 32;

// The array's size is deduced, so a text too long is cut and still ends in a zero: an array of 20
// keeps 19 characters. Null gives an empty text.
template <size_t N>
void copyText(char (&out)[N], const char* text)
{
    std::snprintf(out, N, "%s", text != nullptr ? text : "");
}

void appendEntry(std::vector<SoundFontFileEntry>& out, const char* name, const char* entryPath, int parentIndex,
                 int depth)
{
    SoundFontFileEntry& entry = out.emplace_back();
    copyText(entry.name, name);
    copyText(entry.path, entryPath);
    entry.parentIndex = parentIndex;
    entry.depth = depth;
}

// The length test keeps the pointer from starting before a name of fewer than three characters.
// Case does not matter: "A.SF2" passes as "a.sf2" does.
bool endsWithSf2(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 3 && strcasecmp(name + length - 3, "sf2") == 0;
}
} // namespace

// Tries the cache first, since a match spares loading every font. readCache fills the tables
// directly, so a cache that turns out stale must be cleared again before the build. With a usable
// cache the catalogue is ready when the constructor returns and no thread starts; otherwise Build
// chooses between building here and on the builder thread.
SoundFontLibrary::SoundFontLibrary(const char* libraryFolder, const char* cachePath, Build build)
    : folderPath(libraryFolder != nullptr ? libraryFolder : ""), cacheFilePath(cachePath != nullptr ? cachePath : "")
{
    if (cachePath != nullptr && readCache(cachePath))
    {
        // Without a folder there is nothing to check the cache against: it is read as it is.
        if (libraryFolder == nullptr || cacheMatchesFolder(cachePath))
        {
            publish();
            return;
        }
        logMessage("SoundFont catalogue: %s no longer lists the files of %s; cataloguing again", cachePath,
                   folderPath.getText());
        clearTables();
    }
    if (build == Build::now)
        buildCatalogue(cacheFilePath);
    else
        builder = std::thread([this] { buildCatalogue(cacheFilePath); });
}

// The builder thread writes into this object's tables, so it is joined before anything is freed.
// Each exchange takes the font out of its slot and leaves null there.
SoundFontLibrary::~SoundFontLibrary()
{
    stopCatalogue();
    for (std::atomic<OpenFont*>& open : openFonts)
        delete open.exchange(nullptr);
}

// Runs on the constructing thread or on the builder. A stopped build leaves the tables empty,
// writes no cache and does not publish, so a partial listing is never taken for a whole one.
// Without a folder the scan is skipped and an empty catalogue results.
void SoundFontLibrary::buildCatalogue(const XjString& cachePath)
{
    if (folderPath.getLength() > 0)
    {
        std::vector<SoundFontFileEntry> found;
        scanFolder(-1, folderPath.getText(), "", 0, found);
        // scanFolder stops at kMaxFiles entries, so the copy below fits the table.
        builtFiles = int32_t(found.size());
        std::copy(found.begin(), found.end(), files);
    }
    catalogueFiles();
    if (stopRequested.load())
    {
        logMessage("SoundFont catalogue of %s stopped before it was complete", folderPath.getText());
        clearTables();
        return;
    }
    if (cachePath.getLength() > 0) writeCache(cachePath.getText());
    publish();
}

// Must come after the tables are complete: the release stores let a reader that loads a count with
// acquire order also see the entries it covers.
void SoundFontLibrary::publish()
{
    fileCount.store(builtFiles, std::memory_order_release);
    programCount.store(builtPrograms, std::memory_order_release);
    {
        // The flag is set under the mutex the waiter tests it with. Otherwise the notification
        // could fall between the waiter's test and its sleep, and be missed.
        std::lock_guard<std::mutex> lock(readyMutex);
        ready.store(true, std::memory_order_release);
    }
    readyChanged.notify_all();
}

// Blocks until the catalogue is published or a stop is requested. False means that the stop came
// first and there is no listing to use.
bool SoundFontLibrary::waitForCatalogue()
{
    std::unique_lock<std::mutex> lock(readyMutex);
    readyChanged.wait(lock, [this] { return ready.load() || stopRequested.load(); });
    return ready.load();
}

// The scan and the cataloguing loop look at the flag between entries, so the join waits at most
// for the step in progress, such as one font's load. A second call finds no joinable thread and
// returns.
void SoundFontLibrary::stopCatalogue()
{
    {
        std::lock_guard<std::mutex> lock(readyMutex);
        stopRequested.store(true);
    }
    readyChanged.notify_all();
    if (builder.joinable()) builder.join();
}

void SoundFontLibrary::clearTables()
{
    builtPrograms = builtFiles = 0;
    for (SoundFontProgram& program : programs)
        program = SoundFontProgram();
    for (SoundFontFileEntry& entry : files)
        entry = SoundFontFileEntry();
}

// The tag is set once a font has loaded, and the first program only once its instruments fit. A
// tag without a program therefore means a full table, while a folder or an unreadable font has tag
// 0.
bool SoundFontLibrary::isLeftOut(int fileIndex) const
{
    const SoundFontFileEntry* entry = fileAt(fileIndex);
    return entry != nullptr && entry->sampleTag != 0.0f && entry->firstProgram < 0;
}

const SoundFontProgram* SoundFontLibrary::programAt(int i) const
{
    return i >= 0 && i < getProgramCount() ? &programs[i] : nullptr;
}

const SoundFontFileEntry* SoundFontLibrary::fileAt(int i) const
{
    return i >= 0 && i < getFileCount() ? &files[i] : nullptr;
}

//==============================================================================
void SoundFontLibrary::scanFolder(int parentIndex, const char* folder, const char* name, int depth,
                                  std::vector<SoundFontFileEntry>& out) const
{
    // The table's size and a depth limit end the scan, also through linked folders that loop.
    if (int(out.size()) >= kMaxFiles) return;
    // Kept as an index, not a reference, because the appends below may move the vector's storage.
    // A folder is entered before its contents, so a parent's index is lower than its children's:
    // the root is 0, its first subfolder 1, and the root's own fonts come after all subfolders.
    const int self = int(out.size());
    appendEntry(out, name, folder, parentIndex, depth);
    if (depth > kMaxScanDepth) return;
    XjStringList folders;
    listFolderEntries(folder, folders, true);
    for (int i = 0; i < folders.count && int(out.size()) < kMaxFiles && !stopRequested.load(); ++i)
    {
        XjString sub(folder);
        sub.append("/");
        sub.append(folders.at(i)->getText());
        scanFolder(self, sub.getText(), folders.at(i)->getText(), depth + 1, out);
    }
    XjStringList entries;
    listFolderEntries(folder, entries, false);
    for (int i = 0; i < entries.count; ++i)
    {
        const char* entryName = entries.at(i)->getText();
        XjString entryPath(folder);
        entryPath.append("/");
        entryPath.append(entryName);
        // A folder may be named like a font; the test keeps it from being listed as a file.
        if (!endsWithSf2(entryName) || isFolder(entryPath.getText())) continue;
        if (int(out.size()) >= kMaxFiles) return;
        // A font takes the depth of the folder that holds it, not one more. describeProgram counts
        // its steps upwards on this basis.
        appendEntry(out, entryName, entryPath.getText(), self, depth);
    }
}

// Fills the program table from the file table, in file order. Within a file, programs follow the
// instrument order, so a program's number minus firstProgram is its instrument's index at the time
// of cataloguing.
void SoundFontLibrary::catalogueFiles()
{
    builtPrograms = 0;
    int leftOut = 0;
    for (int i = 0; i < builtFiles && !stopRequested.load(); ++i)
    {
        SoundFontFileEntry& entry = files[i];
        // These values stay for folders and for fonts that fail to load, and mark them as having
        // no programs.
        entry.firstProgram = entry.lastProgram = -1;
        entry.sampleTag = 0.0f;
        if (isFolder(entry.path)) continue;
        // Only the instruments and sample headers are wanted: no sample data is read.
        SoundFont font;
        if (!font.load(entry.path, SoundFont::kNoStreams))
        {
            logMessage("SoundFont %s left out: %s", entry.path, font.getLoadError());
            continue;
        }
        // The half keeps the tag of a loaded font off 0, which stands for "not loaded": a font
        // with 0 sample points gets 0.5.
        entry.sampleTag = float(font.getSamplePointCount()) + 0.5f;
        const int instruments = font.getInstrumentCount();
        // Compared with the room left, so no sum can overflow. With 10 places left a font of 12
        // instruments is passed over, yet a later one of 8 is still listed.
        if (instruments > kMaxPrograms - builtPrograms)
        {
            // A file that does not fit keeps no program: the table never holds part of a file.
            logMessage("SoundFont catalogue full (%d programs): %s left out, its %d instruments not listed",
                       kMaxPrograms, entry.path, instruments);
            ++leftOut;
            continue;
        }
        entry.firstProgram = builtPrograms;
        XjString name;
        for (int j = 0; j < instruments; ++j)
        {
            SoundFontProgram& program = programs[builtPrograms++];
            program.fileIndex = i;
            copyText(program.name, font.instrumentName(j, name));
        }
        // A font without instruments gets a last program below its first, such as 10 and 9: an
        // empty range, which findProgram skips.
        entry.lastProgram = builtPrograms - 1;
    }
    if (leftOut > 0)
        logMessage("SoundFont catalogue: %d programs listed, %d files left out", builtPrograms, leftOut);
}

//==============================================================================
bool SoundFontLibrary::readCache(const char* cachePath)
{
    FILE* in = std::fopen(cachePath, "rb");
    if (in == nullptr) return false;
    // The format is the two counts and the two whole tables as they lie in memory. writeCache must
    // keep the same order, and a change to either struct or to kMaxPrograms or kMaxFiles changes
    // the format.
    const bool read = std::fread(&builtPrograms, 4, 1, in) == 1 &&
                      std::fread(programs, sizeof(programs), 1, in) == 1 &&
                      std::fread(&builtFiles, 4, 1, in) == 1 && std::fread(files, sizeof(files), 1, in) == 1;
    std::fclose(in);
    if (!read)
    {
        // A cut cache counts as none: the folder is scanned again.
        clearTables();
        return false;
    }
    // The counts bound loops over fixed tables, so values from the file are brought into range,
    // and the texts below are made to end inside their arrays. The indexes inside the entries are
    // not checked here; the look-ups test them when they use them.
    builtPrograms = std::clamp(builtPrograms, 0, kMaxPrograms);
    builtFiles = std::clamp(builtFiles, 0, kMaxFiles);
    for (SoundFontProgram& program : programs)
        program.name[sizeof(program.name) - 1] = 0;
    for (SoundFontFileEntry& entry : files)
    {
        entry.name[sizeof(entry.name) - 1] = 0;
        entry.path[sizeof(entry.path) - 1] = 0;
    }
    return true;
}

bool SoundFontLibrary::cacheMatchesFolder(const char* cachePath)
{
    // The folder is listed as a scan lists it (names and folders only, no file is read) and compared
    // entry by entry; a font written after the cache was made may hold other instruments.
    struct stat cacheInfo;
    if (::stat(cachePath, &cacheInfo) != 0) return false;
    // Pairs compare seconds first, then nanoseconds: a font written at (100, 600) is newer than a
    // cache of (100, 500) and makes it stale. Equal times still match.
    const auto cacheTime = std::make_pair(cacheInfo.st_mtim.tv_sec, cacheInfo.st_mtim.tv_nsec);
    std::vector<SoundFontFileEntry> now;
    scanFolder(-1, folderPath.getText(), "", 0, now);
    if (int(now.size()) != builtFiles) return false;
    for (int i = 0; i < builtFiles; ++i)
    {
        const SoundFontFileEntry& cached = files[i];
        const SoundFontFileEntry& found = now[size_t(i)];
        if (std::strcmp(cached.path, found.path) != 0 || std::strcmp(cached.name, found.name) != 0 ||
            cached.parentIndex != found.parentIndex || cached.depth != found.depth)
            return false;
        struct stat info;
        // Only fonts are tested by time. Added or removed entries already show in the comparison
        // above, and a cache stored in the scanned folder can give that folder a later time than
        // its own.
        if (!isFolder(found.path) &&
            (::stat(found.path, &info) != 0 ||
             std::make_pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) > cacheTime))
            return false;
    }
    return true;
}

// Writes the built counts, not the published ones, because buildCatalogue calls this before
// publish. If the file cannot be opened the library goes on without a cache.
void SoundFontLibrary::writeCache(const char* cachePath) const
{
    AtomicOutputFile out;
    if (!out.open(cachePath)) return;
    out.write(&builtPrograms, 4);
    out.write(programs, sizeof(programs));
    out.write(&builtFiles, 4);
    out.write(files, sizeof(files));
    out.commit();
}

//==============================================================================
const char* SoundFontLibrary::describeProgram(int program, int levelsUp, XjString& name, int* depth,
                                              char (&folderName)[20], int* folderIndex) const
{
    name = "";
    folderName[0] = 0;
    if (depth != nullptr) *depth = 0;
    if (folderIndex != nullptr) *folderIndex = -1;
    const SoundFontProgram* found = programAt(program);
    if (found == nullptr) return name.getText();
    name = found->name;
    const SoundFontFileEntry* file = fileAt(found->fileIndex);
    if (file == nullptr) return name.getText();
    if (depth != nullptr) *depth = file->depth;
    // At most one step per table entry: a parent cycle cannot keep the walk going.
    const int steps = std::clamp(file->depth - levelsUp, 1, kMaxFiles);
    int index = found->fileIndex;
    for (int s = 0; s < steps && index >= 0; ++s)
    {
        index = files[index].parentIndex;
        // A cached parent index may lie past the table; it ends the walk as a missing parent does.
        if (index >= getFileCount()) index = -1;
    }
    if (index < 0) return name.getText();
    copyText(folderName, files[index].name);
    if (folderIndex != nullptr) *folderIndex = index;
    return name.getText();
}

// Also gives -1 when the program's own file index lies outside the file table, so callers may
// index the per-file arrays with any result that is not negative.
int SoundFontLibrary::programFileIndex(int program) const
{
    const SoundFontProgram* found = programAt(program);
    return found != nullptr && fileAt(found->fileIndex) != nullptr ? found->fileIndex : -1;
}

const char* SoundFontLibrary::programFile(int program, XjString& out) const
{
    return fileBelowFolder(programFileIndex(program), out);
}

const char* SoundFontLibrary::fileBelowFolder(int fileIndex, XjString& out) const
{
    out = "";
    if (fileAt(fileIndex) == nullptr) return out.getText();
    // Below the scanned folder (the first entry); a file elsewhere is named by its own name.
    const char* path = files[fileIndex].path;
    const char* root = files[0].path;
    const size_t rootLength = std::strlen(root);
    // With root "/s/fonts" (8 characters), "/s/fonts/A/x.sf2" gives "A/x.sf2". The slash test
    // keeps "/s/fonts2/x.sf2", which merely begins alike, from counting as below the root.
    if (rootLength > 0 && std::strncmp(path, root, rootLength) == 0 && path[rootLength] == '/')
        out = path + rootLength + 1;
    else
        out = files[fileIndex].name;
    return out.getText();
}

// Finds a program by the file text that fileBelowFolder gives and by instrument name, so a stored
// choice does not depend on program numbers. Of several equal names in a file the first wins.
int SoundFontLibrary::findProgram(const char* file, const char* name) const
{
    if (file == nullptr || name == nullptr || file[0] == 0) return -1;
    XjString candidate;
    for (int i = 0; i < getFileCount(); ++i)
    {
        const SoundFontFileEntry& entry = files[i];
        if (entry.firstProgram < 0 || entry.lastProgram < entry.firstProgram) continue;
        if (std::strcmp(fileBelowFolder(i, candidate), file) != 0) continue;
        const int last = std::min(entry.lastProgram, getProgramCount() - 1);
        for (int p = entry.firstProgram; p <= last; ++p)
            if (programs[p].fileIndex == i && std::strncmp(programs[p].name, name, sizeof(programs[p].name)) == 0)
                return p;
    }
    return -1;
}

//==============================================================================
bool SoundFontLibrary::isFileOpen(int fileIndex) const
{
    return fileIndex >= 0 && fileIndex < getFileCount() && openFonts[fileIndex].load() != nullptr;
}

// Opens the program's file if needed and marks it as just used, also when it was already open.
// Does nothing for an unknown program.
void SoundFontLibrary::ensureProgramLoaded(int program, int spigotMode)
{
    const int fileIndex = programFileIndex(program);
    if (fileIndex < 0) return;
    bool listed = true;
    {
        std::lock_guard<std::mutex> lock(openMutex);
        lastUse[fileIndex] = ++useClock;
        if (!isFileOpen(fileIndex) && !openFile(fileIndex, spigotMode, listed)) return;
        closeUnused();
    }
    // Done after the mutex is released, because it catalogues the whole folder again and would
    // keep other opens and unpins waiting.
    if (!listed) rewriteCatalogue();
}

int SoundFontLibrary::pinProgram(int program, int spigotMode)
{
    const int fileIndex = programFileIndex(program);
    if (fileIndex < 0) return -1;
    {
        std::lock_guard<std::mutex> lock(openMutex);
        // Counted before the load, because the load ends in closeUnused: with kRecent pinned files
        // already open, an unpinned newcomer would be the only one that could be closed.
        ++pins[fileIndex];
    }
    ensureProgramLoaded(program, spigotMode);
    // The index is returned even when the file could not be opened, as the pin is counted all the
    // same. Each result that is not negative needs one unpinFile.
    return fileIndex;
}

void SoundFontLibrary::unpinFile(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= getFileCount()) return;
    std::lock_guard<std::mutex> lock(openMutex);
    if (pins[fileIndex] > 0) --pins[fileIndex];
    // A file kept open beyond kRecent by its pin can be closed at once when the last pin goes.
    closeUnused();
}

// Called with openMutex held and the slot empty. Sets listed to false when the file's instruments
// differ in number, name or order from the catalogue, which makes the caller renew the cache.
bool SoundFontLibrary::openFile(int fileIndex, int spigotMode, bool& listed)
{
    auto open = std::make_unique<OpenFont>();
    open->font = std::make_unique<SoundFont>();
    if (!open->font->load(files[fileIndex].path, spigotMode))
    {
        logMessage("SoundFont %s not opened: %s", files[fileIndex].path, open->font->getLoadError());
        return false;
    }

    // Each listed program plays the file's instrument of its name: the n-th of that name for
    // the n-th such program, so that a cache written for other contents plays no wrong instrument.
    const SoundFontFileEntry& entry = files[fileIndex];
    const int first = std::max(entry.firstProgram, 0);
    const int last = std::min(entry.lastProgram, getProgramCount() - 1);
    // The range is inclusive: programs 10 to 12 give 3. It is cut to the published programs, since
    // a cached range may reach past them.
    const int count = entry.firstProgram >= 0 ? std::max(last - first + 1, 0) : 0;
    const int instruments = open->font->getInstrumentCount();
    // A program whose name the file no longer has keeps -1, and hold then gives null for it.
    open->instruments.assign(size_t(count), -1);
    listed = count > 0 && instruments == count;
    XjString name;
    for (int i = 0; i < count; ++i)
    {
        const char* wanted = programs[first + i].name;
        int occurrence = 0;
        for (int j = 0; j < i; ++j)
            if (std::strncmp(programs[first + j].name, wanted, sizeof(programs[0].name)) == 0) ++occurrence;
        for (int k = 0; k < instruments; ++k)
            if (std::strncmp(open->font->instrumentName(k, name), wanted, sizeof(programs[0].name)) == 0 &&
                occurrence-- == 0)
            {
                open->instruments[size_t(i)] = k;
                break;
            }
        listed = listed && open->instruments[size_t(i)] == i;
    }
    // Stored last, when the instrument list is complete, because hold reads the slot without the
    // mutex. The slot now owns the font until closeUnused or the destructor deletes it.
    openFonts[fileIndex].store(open.release());
    return true;
}

// Closes the least recently used files until kRecent are left; the caller holds openMutex. Pinned
// and held files are passed over, so more than kRecent stay open when no other candidate is left.
void SoundFontLibrary::closeUnused()
{
    int open = 0;
    for (int i = 0; i < getFileCount(); ++i)
        if (isFileOpen(i)) ++open;
    // A font put back would otherwise be picked again as the oldest, and the loop might not end
    // while its hold lasts.
    bool skipped[kMaxFiles] = {};
    while (open > kRecent)
    {
        int oldest = -1;
        for (int i = 0; i < getFileCount(); ++i)
            if (isFileOpen(i) && !skipped[i] && pins[i] == 0 && holds[i].load() == 0 &&
                (oldest < 0 || lastUse[i] < lastUse[oldest]))
                oldest = i;
        if (oldest < 0) return;
        // A note start may take a hold between the test and the close: after taking the font
        // away, a hold still counted means a note found it, and it goes back.
        OpenFont* font = openFonts[oldest].exchange(nullptr);
        if (holds[oldest].load() != 0)
        {
            openFonts[oldest].store(font);
            skipped[oldest] = true;
            continue;
        }
        delete font;
        --open;
    }
}

void SoundFontLibrary::rewriteCatalogue()
{
    // The exchange lets this happen once in a library's life, however many files differ from the
    // listing.
    if (cacheFilePath.getLength() == 0 || catalogueRewritten.exchange(true)) return;
    // The programs of this library keep their numbers while it lives; the next start reads the new listing.
    auto fresh = std::make_unique<SoundFontLibrary>(folderPath.getText(), nullptr);
    fresh->writeCache(cacheFilePath.getText());
}

// Finds the open font and instrument of a program and keeps the file from being closed until
// release is called with the index given in fileIndex. It opens nothing: a file not open gives
// null. On null no hold is kept and fileIndex is left as it was.
SoundFont* SoundFontLibrary::hold(int program, int* instrumentIndex, int* fileIndex)
{
    const int file = programFileIndex(program);
    if (file < 0) return nullptr;
    // Counted before the look-up: a close that takes the font away sees the hold and puts it back.
    holds[file].fetch_add(1);
    const OpenFont* open = openFonts[file].load();
    // The program's place in its file: program 12 of a file starting at 10 is entry 2 of the
    // instrument list.
    const int index = program - files[file].firstProgram;
    const int instrument = open != nullptr && index >= 0 && index < int(open->instruments.size())
                               ? open->instruments[size_t(index)]
                               : -1;
    if (instrument < 0)
    {
        holds[file].fetch_sub(1);
        return nullptr;
    }
    if (instrumentIndex != nullptr) *instrumentIndex = instrument;
    *fileIndex = file;
    return open->font.get();
}

void SoundFontLibrary::release(int fileIndex)
{
    if (fileIndex >= 0 && fileIndex < kMaxFiles) holds[fileIndex].fetch_sub(1);
}

// The hold covers the look-up alone; a caller that keeps the pointer needs a pin or a hold of its
// own. When nothing is found, file is still -1 and release ignores it.
SoundFont* SoundFontLibrary::findRecent(int program, int* instrumentIndex)
{
    int file = -1;
    SoundFont* font = hold(program, instrumentIndex, &file);
    release(file);
    return font;
}

SoundFontWave* SoundFontLibrary::getWaveObj(int program, int key, int velocity)
{
    int instrument = -1;
    SoundFont* font = findRecent(program, &instrument);
    const SoundFontZone* zone = font != nullptr ? font->findInstrumentZone(instrument, key, velocity) : nullptr;
    return zone != nullptr ? zone->wave : nullptr;
}

//==============================================================================
SoundFont* SoundFontLease::acquire(SoundFontLibrary* library, int program, int* instrumentIndex)
{
    release();
    if (library == nullptr) return nullptr;
    int file = -1;
    SoundFont* font = library->hold(program, instrumentIndex, &file);
    if (font == nullptr) return nullptr;
    heldLibrary = library;
    heldFile = file;
    return font;
}

void SoundFontLease::release()
{
    if (heldLibrary != nullptr) heldLibrary->release(heldFile);
    heldLibrary = nullptr;
    heldFile = -1;
}

//==============================================================================
float SoundFontLibrary::programFileTag(int program) const
{
    const SoundFontProgram* found = programAt(program);
    const SoundFontFileEntry* file = found != nullptr ? fileAt(found->fileIndex) : nullptr;
    return file != nullptr ? file->sampleTag : 0.0f;
}

int SoundFontLibrary::programIndexInFile(int program) const
{
    const SoundFontProgram* found = programAt(program);
    const SoundFontFileEntry* file = found != nullptr ? fileAt(found->fileIndex) : nullptr;
    return file != nullptr && file->firstProgram >= 0 ? program - file->firstProgram : -1;
}

// The reverse of programFileTag and programIndexInFile. Exact comparison works for a tag handed
// back unchanged. The first file with the tag decides: for programs 10 to 12, index 2 gives 12 and
// index 3 gives -1, without trying later files.
int SoundFontLibrary::findProgramByFileTag(float fileTag, int indexInFile) const
{
    for (int i = 0; i < getFileCount(); ++i)
    {
        const SoundFontFileEntry& file = files[i];
        if (file.firstProgram < 0 || file.sampleTag != fileTag) continue;
        const int program = file.firstProgram + indexInFile;
        return indexInFile >= 0 && program <= file.lastProgram ? program : -1;
    }
    return -1;
}

void SoundFontLibrary::dump(std::FILE* out) const
{
    if (out == nullptr) return;
    std::fprintf(out, "Library:\n");
    for (int p = 0; p < getProgramCount(); ++p)
        std::fprintf(out, "  program %d %s file %d\n", p, programs[p].name, programs[p].fileIndex);
    for (int i = 0; i < getFileCount(); ++i)
    {
        const SoundFontFileEntry& file = files[i];
        std::fprintf(out, "  file %d depth %d parent %d programs %d..%d tag %.1f %s%s\n", i, file.depth,
                     file.parentIndex, file.firstProgram, file.lastProgram, double(file.sampleTag),
                     file.path, isLeftOut(i) ? " (left out: the program table is full)" : "");
    }
}

//==============================================================================
namespace
{
/** The process's library; it stops a build still running when the module's statics end (an unload). */
struct SharedLibraryHolder
{
    std::mutex mutex;
    // Lives until the process ends: voices may read its streams to the last block.
    SoundFontLibrary* library = nullptr;
    bool made = false;
    ~SharedLibraryHolder()
    {
        // Joins the builder but does not delete the library, so its open fonts remain.
        if (library != nullptr) library->stopCatalogue();
    }
};
SharedLibraryHolder sharedHolder;
} // namespace

// The first call decides for the whole process: made is set before the folder is tested, so later
// calls get the same library, or the same null, whatever folder they name.
SoundFontLibrary* sharedSoundFontLibrary(const char* folder)
{
    std::lock_guard<std::mutex> lock(sharedHolder.mutex);
    if (sharedHolder.made) return sharedHolder.library;
    sharedHolder.made = true;
    if (folder == nullptr || !isFolder(folder)) return nullptr;
    const std::string cache = std::string(folder) + "/sfcache.bin";
    // Reading and checking the cache still happens on the calling thread; only a catalogue that
    // must be built goes to the background, and waitForCatalogue waits for it.
    sharedHolder.library = new SoundFontLibrary(folder, cache.c_str(), SoundFontLibrary::Build::inBackground);
    return sharedHolder.library;
}
