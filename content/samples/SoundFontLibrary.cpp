#include "content/samples/SoundFontLibrary.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/SoundFont.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

namespace
{
constexpr int kMaxScanDepth = 32;

template <size_t N>
void copyText(char (&out)[N], const char* text)
{
    std::snprintf(out, N, "%s", text != nullptr ? text : "");
}

bool endsWithSf2(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 3 && strcasecmp(name + length - 3, "sf2") == 0;
}
} // namespace

SoundFontLibrary::SoundFontLibrary(const char* libraryFolder, const char* cachePath)
{
    if (cachePath != nullptr && readCache(cachePath)) return;
    if (libraryFolder != nullptr) scanFolder(-1, libraryFolder, "", 0);
    catalogueFiles();
    if (cachePath != nullptr) writeCache(cachePath);
}

SoundFontLibrary::~SoundFontLibrary()
{
    for (SoundFont* font : recent)
        delete font;
}

const SoundFontProgram* SoundFontLibrary::programAt(int i) const
{
    return i >= 0 && i < programCount ? &programs[i] : nullptr;
}

const SoundFontFileEntry* SoundFontLibrary::fileAt(int i) const
{
    return i >= 0 && i < fileCount ? &files[i] : nullptr;
}

//==============================================================================
int SoundFontLibrary::appendFile(const char* name, const char* entryPath, int parentIndex, int depth)
{
    if (fileCount >= kMaxFiles) return -1;
    SoundFontFileEntry& entry = files[fileCount];
    entry = SoundFontFileEntry();
    copyText(entry.name, name);
    copyText(entry.path, entryPath);
    entry.parentIndex = parentIndex;
    entry.depth = depth;
    return fileCount++;
}

void SoundFontLibrary::scanFolder(int parentIndex, const char* folder, const char* name, int depth)
{
    // The table's size and a depth limit end the scan, also through linked folders that loop.
    const int self = appendFile(name, folder, parentIndex, depth);
    if (self < 0 || depth > kMaxScanDepth) return;
    XjStringList folders;
    listFolderEntries(folder, folders, true);
    for (int i = 0; i < folders.count && fileCount < kMaxFiles; ++i)
    {
        XjString sub(folder);
        sub.append("/");
        sub.append(folders.at(i)->getText());
        scanFolder(self, sub.getText(), folders.at(i)->getText(), depth + 1);
    }
    XjStringList entries;
    listFolderEntries(folder, entries, false);
    for (int i = 0; i < entries.count; ++i)
    {
        const char* entryName = entries.at(i)->getText();
        XjString entryPath(folder);
        entryPath.append("/");
        entryPath.append(entryName);
        if (!endsWithSf2(entryName) || isFolder(entryPath.getText())) continue;
        if (appendFile(entryName, entryPath.getText(), self, depth) < 0) return;
    }
}

void SoundFontLibrary::catalogueFiles()
{
    for (int i = 0; i < fileCount; ++i)
    {
        SoundFontFileEntry& entry = files[i];
        entry.firstProgram = entry.lastProgram = -1;
        entry.sampleTag = 0.0f;
        if (isFolder(entry.path)) continue;
        SoundFont font;
        if (!font.load(entry.path, kSpigotWhole)) continue;
        entry.sampleTag = float(font.getSamplePointCount()) + 0.5f;
        entry.firstProgram = programCount;
        XjString name;
        for (int j = 0; j < font.getInstrumentCount(); ++j)
        {
            // A full table keeps its last place for the instruments that follow.
            SoundFontProgram& program = programs[std::min(programCount, kMaxPrograms - 1)];
            program.fileIndex = i;
            copyText(program.name, font.instrumentName(j, name));
            programCount = std::min(programCount + 1, kMaxPrograms - 1);
        }
        entry.lastProgram = programCount - 1;
    }
}

//==============================================================================
bool SoundFontLibrary::readCache(const char* cachePath)
{
    FILE* in = std::fopen(cachePath, "rb");
    if (in == nullptr) return false;
    const bool read = std::fread(&programCount, 4, 1, in) == 1 &&
                      std::fread(programs, sizeof(programs), 1, in) == 1 &&
                      std::fread(&fileCount, 4, 1, in) == 1 && std::fread(files, sizeof(files), 1, in) == 1;
    std::fclose(in);
    if (!read)
    {
        // A cut cache counts as none: the folder is scanned again.
        programCount = fileCount = 0;
        for (SoundFontProgram& program : programs)
            program = SoundFontProgram();
        for (SoundFontFileEntry& entry : files)
            entry = SoundFontFileEntry();
        return false;
    }
    programCount = std::clamp(programCount, 0, kMaxPrograms);
    fileCount = std::clamp(fileCount, 0, kMaxFiles);
    for (SoundFontProgram& program : programs)
        program.name[sizeof(program.name) - 1] = 0;
    for (SoundFontFileEntry& entry : files)
    {
        entry.name[sizeof(entry.name) - 1] = 0;
        entry.path[sizeof(entry.path) - 1] = 0;
    }
    return true;
}

void SoundFontLibrary::writeCache(const char* cachePath) const
{
    AtomicOutputFile out;
    if (!out.open(cachePath)) return;
    out.write(&programCount, 4);
    out.write(programs, sizeof(programs));
    out.write(&fileCount, 4);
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
        if (index >= fileCount) index = -1;
    }
    if (index < 0) return name.getText();
    copyText(folderName, files[index].name);
    if (folderIndex != nullptr) *folderIndex = index;
    return name.getText();
}

void SoundFontLibrary::ensureProgramLoaded(int program, int spigotMode)
{
    const SoundFontProgram* found = programAt(program);
    if (found == nullptr || fileAt(found->fileIndex) == nullptr) return;
    for (int r = 0; r < kRecent; ++r)
        if (recent[r] != nullptr && recentFile[r] == found->fileIndex) return;
    openFile(found->fileIndex, spigotMode);
}

void SoundFontLibrary::openFile(int fileIndex, int spigotMode)
{
    auto* font = new SoundFont();
    if (!font->load(files[fileIndex].path, spigotMode))
    {
        delete font;
        return;
    }
    delete recent[kRecent - 1];
    for (int r = kRecent - 1; r > 0; --r)
    {
        recent[r] = recent[r - 1];
        recentFile[r] = recentFile[r - 1];
    }
    recent[0] = font;
    recentFile[0] = fileIndex;
}

SoundFont* SoundFontLibrary::findRecent(int program, int* instrumentIndex)
{
    for (int r = 0; r < kRecent; ++r)
    {
        const SoundFontFileEntry* file = fileAt(recentFile[r]);
        if (recent[r] == nullptr || file == nullptr) continue;
        if (program < file->firstProgram || program > file->lastProgram) continue;
        if (instrumentIndex != nullptr) *instrumentIndex = program - file->firstProgram;
        return recent[r];
    }
    return nullptr;
}

SoundFontWave* SoundFontLibrary::getWaveObj(int program, int key, int velocity)
{
    int instrument = -1;
    SoundFont* font = findRecent(program, &instrument);
    const SoundFontZone* zone = font != nullptr ? font->findInstrumentZone(instrument, key, velocity) : nullptr;
    return zone != nullptr ? zone->wave : nullptr;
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

int SoundFontLibrary::findProgramByFileTag(float fileTag, int indexInFile) const
{
    for (int i = 0; i < fileCount; ++i)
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
    for (int p = 0; p < programCount; ++p)
        std::fprintf(out, "  program %d %s file %d\n", p, programs[p].name, programs[p].fileIndex);
    for (int i = 0; i < fileCount; ++i)
    {
        const SoundFontFileEntry& file = files[i];
        std::fprintf(out, "  file %d depth %d parent %d programs %d..%d tag %.1f %s\n", i, file.depth,
                     file.parentIndex, file.firstProgram, file.lastProgram, double(file.sampleTag),
                     file.path);
    }
}

//==============================================================================
SoundFontLibrary* sharedSoundFontLibrary(const char* folder)
{
    static std::mutex mutex;
    // Lives until the process ends: voices may read its streams to the last block.
    static SoundFontLibrary* library = nullptr;
    static bool made = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (made) return library;
    made = true;
    if (folder == nullptr || !isFolder(folder)) return nullptr;
    const std::string cache = std::string(folder) + "/sfcache.bin";
    auto fresh = std::make_unique<SoundFontLibrary>(folder, cache.c_str());
    if (fresh->getProgramCount() == 0) return nullptr;
    // One program of each file opens the file: the first four files stay open.
    int opened = 0;
    for (int i = 0; i < fresh->getFileCount() && opened < SoundFontLibrary::kRecent; ++i)
    {
        const SoundFontFileEntry* file = fresh->fileAt(i);
        if (file->firstProgram < 0) continue;
        fresh->ensureProgramLoaded(file->firstProgram, kSpigotStreamed);
        ++opened;
    }
    library = fresh.release();
    return library;
}
