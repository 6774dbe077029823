/*
 * Packs a folder tree into one archive and unpacks it again. Packing walks the tree once, writing
 * an XML-like table of names, offsets and sizes to one work file and the files' bytes to another;
 * the two are then joined, table first, and the sizes are cross-checked. A selection of files is
 * first gathered into a work folder, which is then packed the same way. Unpacking walks the
 * archive as if it were a folder and copies its members out. The packing functions return 0 for
 * success, while the unpacking ones return 1.
 */
#include "content/groove/LibraryPacking.h"

#include "content/samples/StreamableSampleFile.h"
#include "foundation/PackedArchive.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
// Upper bound of both the copy buffer and a single read while packing, so large files never need a
// buffer of their own size.
constexpr int64_t kCopyPiece = 10000000;
constexpr int64_t kJoinPiece = 1000000;

/** The open work files of one top-level pack and the data area's running length. */
struct PackState
{
    FILE* table = nullptr;
    FILE* data = nullptr;
    // Counts the bytes of the files listed so far, including zero runs left as holes, so it is
    // also where the next file starts in the data area.
    uint64_t offset = 0;
    int audioMode = kPackAudioAsIs;
    bool compress = false;
    XjString* errorText = nullptr;
};

void setError(XjString* errorText, const std::string& message)
{
    if (errorText != nullptr) *errorText = message.c_str();
}

template <typename... Args>
std::string formatted(const char* format, Args... args)
{
    // The first pass only measures. The buffer gets one byte more for the terminator, which the
    // final resize drops; a format error gives an empty string.
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

/** The name as a text attribute: the bytes that would break the element as "&#NN;". */
std::string escapeName(const char* name)
{
    std::string out;
    for (const char* p = name; *p != '\0'; ++p)
    {
        const char c = *p;
        // The codes that get here run from 10 to 62, so the width of 2 never pads: a double quote
        // becomes "&#34;".
        if (c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>')
            out += formatted("&#%2d;", static_cast<int>(c));
        else
            out += c;
    }
    return out;
}

bool isAllZero(const char* bytes, size_t n)
{
    // Compares eight bytes at a time and the remainder singly; memcpy keeps the word read valid at
    // any alignment. An empty piece counts as zero.
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word != 0) return false;
    }
    for (; i < n; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

/** Writes n bytes; an all-zero piece only moves the position, leaving a hole that finishSparse closes. */
bool writeSparse(FILE* out, const char* bytes, size_t n)
{
    // A skipped range reads back as zeros once the file is extended past it, so the content is the
    // same as if it had been written.
    if (isAllZero(bytes, n)) return fseeko(out, static_cast<off_t>(n), SEEK_CUR) == 0;
    return std::fwrite(bytes, 1, n, out) == n;
}

/** Sets the file's length to its position, so that a trailing hole counts. */
bool finishSparse(FILE* out)
{
    // The flush must come first, because ftruncate works on the descriptor and knows nothing of
    // bytes still in the stream's buffer.
    if (std::fflush(out) != 0) return false;
    const off_t end = ftello(out);
    return end >= 0 && ftruncate(fileno(out), end) == 0;
}

/** Copies size bytes of in to the data file in pieces; false on a short read or a failed write. */
bool copyInto(PackState& state, XjIFStreamAPI& in, uint64_t size, char* buffer, int64_t piece)
{
    uint64_t left = size;
    while (left > 0)
    {
        // The last piece is cut to what is left: 25000000 bytes in pieces of 10000000 are read as
        // 10000000, 10000000 and 5000000. The buffer must hold the smaller of size and piece,
        // which allocatePiece provides.
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(left, static_cast<uint64_t>(piece)));
        if (in.read(buffer, want) != want) return false;
        if (!writeSparse(state.data, buffer, static_cast<size_t>(want))) return false;
        left -= static_cast<uint64_t>(want);
    }
    return true;
}

std::unique_ptr<char[]> allocatePiece(uint64_t size)
{
    // An empty file still gets one byte, so that a null result can only mean that memory ran out.
    const auto n = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(size, kCopyPiece)));
    return std::unique_ptr<char[]>(new (std::nothrow) char[n]);
}

// Call this once per file, after its bytes are in the data file: the line records the offset
// before this file is added. Files of 300 and 50 bytes get offsets 0 and 300 and leave the offset
// at 350.
void writeFileLine(PackState& state, const char* name, uint64_t size)
{
    const std::string line = "<FILE name=\"" + escapeName(name) + "\" offset=\"" + std::to_string(state.offset) +
                             "\" size=\"" + std::to_string(size) + "\"/>\n";
    std::fputs(line.c_str(), state.table);
    state.offset += size;
}

/** Stores the file's own bytes as they are on disk (no links followed); 0 on success, 1 with a message. */
int storeRawFile(PackState& state, const char* path, const char* name, const char* reportedPath)
{
    // The path read and the path reported differ when packAudio stores its temporary FLAC file;
    // messages then still name the file the user knows.
    XjIFStream in(path, 0);
    if (!in.isOpen())
    {
        setError(state.errorText, formatted("Error opening audio file for read: %s %s", reportedPath, reportedPath));
        return 1;
    }
    const uint64_t size = getFileSize(path);
    std::unique_ptr<char[]> buffer = allocatePiece(size);
    if (buffer == nullptr)
    {
        setError(state.errorText,
                 formatted("Error copying audio file, malloc failure: %s %s", reportedPath, reportedPath));
        return 1;
    }
    if (!copyInto(state, in, size, buffer.get(), kCopyPiece))
    {
        setError(state.errorText, formatted("Error opening audio file for read: %s %s", reportedPath, reportedPath));
        return 1;
    }
    // The line is written only after a complete copy, so the table never lists a file whose bytes
    // were cut short here.
    writeFileLine(state, name, size);
    return 0;
}

bool isLinkFile(const char* path)
{
    FILE* f = std::fopen(toSystemPath(path).c_str(), "rb");
    if (f == nullptr) return false;
    char head[8] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // A file shorter than eight bytes cannot hold the marker and counts as an ordinary file.
    return n == sizeof head && std::memcmp(head, "<SYMLINK", 8) == 0;
}

bool isAudioName(const char* path, const char* name)
{
    // The name alone is enough for "audio" and "Audio"; any other file is judged by its sniffed
    // kind.
    return std::strcmp(name, "audio") == 0 || std::strcmp(name, "Audio") == 0 || sniffSampleFileKind(path) != 0;
}

/**
    The audio step: true when it stored the file. Mode 30 and link files keep their bytes; other modes
    re-encode as FLAC with compress. A failure leaves its message and the file to the general copy.
*/
bool packAudio(PackState& state, const char* path, const char* name)
{
    // Both spellings end up in the table as "audio"; other names are kept.
    const char* stored = std::strcmp(name, "Audio") == 0 ? "audio" : name;
    if (state.audioMode == kPackAudioAsIs || isLinkFile(path)) return storeRawFile(state, path, stored, path) == 0;

    if (!state.compress)
    {
        // The scrambled variant is not written by this build.
        setError(state.errorText, formatted("Encrypt failed for %s %d.", path, state.audioMode));
        return false;
    }
    int error = 0;
    std::unique_ptr<StreamableSampleFile> sample(openSampleFile(path, &error));
    if (sample == nullptr)
    {
        setError(state.errorText, formatted("StreamableSampleFile creation failed for %s.", path));
        return false;
    }
    // Every re-encoded file goes through this same temporary path, so it is stored and removed
    // before the next one is encoded.
    XjString encoded("");
    getLocalAppDataPath(encoded, "encryptedAudio");
    if (sample->writeAsFLAC(encoded.getText(), state.audioMode) != 1)
    {
        setError(state.errorText, formatted("Compress failed for %s %d.", path, state.audioMode));
        return false;
    }
    // The temporary file is deleted whether or not storing it worked, and the result is kept until
    // after that.
    const bool stored1 = storeRawFile(state, encoded.getText(), stored, path) == 0;
    ::unlink(toSystemPath(encoded.getText()).c_str());
    return stored1;
}

// Adds the entries of one folder to both work files and calls itself for subfolders. A result of 1
// ends the whole walk with the message already set.
int packLevel(PackState& state, const char* folder)
{
    XjStringList names;
    listFolderEntries(folder, names, false);
    for (int i = 0; i < names.count; ++i)
    {
        const char* name = names.at(i)->getText();
        XjString path(folder);
        appendPathComponent(path, name);
        if (isFolder(path.getText()))
        {
            // Nested folders become nested DIR elements, so a file's line needs only its own name.
            // The offsets ignore the nesting and run on through the whole tree.
            std::fputs(("<DIR name=\"" + escapeName(name) + "\">\n").c_str(), state.table);
            if (packLevel(state, path.getText()) != 0) return 1;
            std::fputs("</DIR>\n", state.table);
            continue;
        }
        // When the audio step returns false, the file is stored by the plain copy below, so
        // packing can succeed and still leave a message in errorText.
        if (isAudioName(path.getText(), name) && packAudio(state, path.getText(), name)) continue;

        // Unlike storeRawFile, this copy reads through links, so the target's content goes into
        // the archive.
        XjIFStream in(path.getText(), XjIFStream::kResolveLinks);
        if (!in.isOpen())
        {
            setError(state.errorText, formatted("Error opening file for read: %s", path.getText()));
            return 1;
        }
        const uint64_t size = getFileSizeAny(path.getText());
        std::unique_ptr<char[]> buffer = allocatePiece(size);
        if (buffer == nullptr)
        {
            setError(state.errorText, formatted("Malloc failure: %s", path.getText()));
            return 1;
        }
        if (!copyInto(state, in, size, buffer.get(), kCopyPiece))
        {
            setError(state.errorText, formatted("Error opening file for read: %s", path.getText()));
            return 1;
        }
        writeFileLine(state, name, size);
    }
    return 0;
}

/** Appends the whole of source to out in pieces of piece bytes; false on any read or write failure. */
bool appendFile(FILE* out, const char* source, int64_t piece, bool sparse)
{
    FILE* in = std::fopen(toSystemPath(source).c_str(), "rb");
    if (in == nullptr) return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(piece)]);
    bool ok = buffer != nullptr;
    size_t n;
    // fread returns 0 both at the end and on an error, which is why ferror decides afterwards. A
    // source with no bytes succeeds.
    while (ok && (n = std::fread(buffer.get(), 1, static_cast<size_t>(piece), in)) > 0)
        ok = sparse ? writeSparse(out, buffer.get(), n) : std::fwrite(buffer.get(), 1, n, out) == n;
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

std::string lastComponent(const char* path)
{
    std::string s(path);
    // Trailing separators go first, so "/lib/Kit/" is treated as "/lib/Kit"; the size test keeps a
    // lone "/" intact.
    while (s.size() > 1 && isPathSeparator(s.back()))
        s.pop_back();
    return findFileNamePart(s.c_str(), true);
}

std::string parentOf(const char* path)
{
    std::string s(path);
    while (s.size() > 1 && isPathSeparator(s.back()))
        s.pop_back();
    const size_t cut = s.find_last_of("/\\");
    // "/lib/Kit" gives "/lib" and "/Kit" gives "/", since a cut at 0 keeps the separator. A bare
    // "Kit" gives ".", the current folder.
    return cut == std::string::npos ? std::string(".") : s.substr(0, cut == 0 ? 1 : cut);
}
} // namespace

//==============================================================================
int packFolder(const char* source, int audioMode, int destinationKind, const char* destinationFolder,
               bool compress, XjString* errorText, bool reportAlreadyPacked)
{
    if (source == nullptr || !isFolder(source))
    {
        setError(errorText, formatted("Packing source is not a folder: %s", source != nullptr ? source : ""));
        return 1;
    }
    if (isArchivePath(source))
    {
        if (reportAlreadyPacked)
            setError(errorText,
                     formatted("Folder is already packed. Delete DB file before re-packing. %s", source));
        return 1;
    }

    // With any other kind, or without a destination folder, the prefix stays empty and the output
    // lands in the current folder.
    std::string prefix;
    if (destinationKind == kPackBesideSource)
        prefix = parentOf(source) + "/";
    else if (destinationKind == kPackIntoFolder && destinationFolder != nullptr)
    {
        XjString folder(destinationFolder);
        // The extra "/x" makes the destination itself one of the parent folders to create.
        createParentFolders((std::string(destinationFolder) + "/x").c_str(), 64);
        ensureFolderExists(folder.getText());
        prefix = std::string(destinationFolder) + "/";
    }
    // The archive is named after the source folder: packing "/lib/Kit" beside itself gives
    // "/lib/Kit.db", with "/lib/Kit.toc" and "/lib/Kit.tdb" as work files.
    const std::string base = prefix + lastComponent(source);
    const std::string tocPath = base + ".toc";
    const std::string dataPath = base + ".tdb";
    const std::string dbPath = base + ".db";

    PackState state;
    state.audioMode = audioMode;
    state.compress = compress;
    state.errorText = errorText;
    state.table = std::fopen(toSystemPath(tocPath.c_str()).c_str(), "wb");
    state.data = std::fopen(toSystemPath(dataPath.c_str()).c_str(), "wb");
    if (state.table == nullptr || state.data == nullptr)
    {
        setError(errorText, formatted("Cannot open output tbd and toc files for writing %p %p.",
                                      static_cast<void*>(state.table), static_cast<void*>(state.data)));
        // Either file may have opened without the other, so each is closed on its own.
        if (state.table != nullptr) std::fclose(state.table);
        if (state.data != nullptr) std::fclose(state.data);
        return 1;
    }

    std::fputs("<FileSystem>\n", state.table);
    const int levelResult = packLevel(state, source);
    if (levelResult == 0) std::fputs("</FileSystem>\n", state.table);
    // Buffered write errors may only show at the flush, and finishSparse must run before the files
    // are closed, or zeros at the end of the data would be missing from its length.
    const bool written = std::fflush(state.table) == 0 && std::ferror(state.table) == 0 &&
                         finishSparse(state.data) && std::ferror(state.data) == 0;
    std::fclose(state.table);
    std::fclose(state.data);
    // packLevel has already set the message, so none is added here.
    if (levelResult != 0) return 1;
    if (!written)
    {
        setError(errorText, formatted("Cannot write the packed files of %s.", source));
        return 1;
    }

    // The table and the data area are joined into the archive, which replaces any earlier one at once.
    XjString tempPath("", XjString::kPathReserve);
    FILE* db = openTemporaryBeside(dbPath.c_str(), tempPath);
    std::string joinError;
    if (db != nullptr)
    {
        // The table goes in first and in full, so a member's bytes start at the table's size plus
        // its offset: with a table of 200 bytes, offset 300 is byte 500 of the archive. Only the
        // data part may leave holes.
        if (!appendFile(db, tocPath.c_str(), kJoinPiece, false))
            joinError = "Cannot open toc file for reading.";
        else if (!appendFile(db, dataPath.c_str(), kJoinPiece, true) || !finishSparse(db))
            joinError = "Cannot open tdb file for reading.";
        if (joinError.empty())
            finishTemporary(db, tempPath.getText(), dbPath.c_str());
        else
        {
            // A failed join discards the temporary file and leaves an earlier archive as it was.
            std::fclose(db);
            ::unlink(tempPath.getText());
        }
    }

    // The sizes must be taken before the work files are deleted.
    const uint64_t tocSize = getFileSize(tocPath.c_str());
    const uint64_t dataSize = getFileSize(dataPath.c_str());
    const uint64_t dbSize = getFileSize(dbPath.c_str());
    ::unlink(toSystemPath(dataPath.c_str()).c_str());
    ::unlink(toSystemPath(tocPath.c_str()).c_str());
    if (!joinError.empty())
    {
        setError(errorText, joinError);
        return 1;
    }
    // The listed sizes must add up to the data file. Bytes left by an audio copy that broke off,
    // with the file then stored again, show up here as a longer data file.
    if (state.offset != dataSize)
    {
        setError(errorText, formatted("Offset check failed: %" PRIu64 " %" PRIu64 ".", state.offset, dataSize));
        return 1;
    }
    // The archive must be exactly the two parts: a table of 200 bytes and data of 350 make 550.
    if (dataSize + tocSize != dbSize)
    {
        setError(errorText, formatted("Size check failed: %" PRIu64 " %" PRIu64 " %" PRIu64 ".", dbSize, dataSize,
                                      tocSize));
        return 1;
    }
    return 0;
}

//==============================================================================
int packFileSelection(const XjStringList& folders, PackFileFilter* filter, const char* outputPath, int audioMode,
                      bool recursive, bool compress)
{
    if (outputPath == nullptr) return 1;
    // The work folder takes the output's last component because packFolder names the archive after
    // its source: "/out/Kit" is gathered in a folder "Kit" and becomes "/out/Kit.db".
    const std::string name = lastComponent(outputPath);
    XjString work("");
    getLocalAppDataPath(work, name.c_str());
    // Leftovers of an earlier run are removed first, as everything in this folder gets packed.
    deleteFolderTree(work.getText(), false);
    ensureFolderExists(work.getText());

    bool gathered = true;
    int index = 0;
    for (int f = 0; f < folders.count; ++f)
    {
        const char* folder = folders.at(f)->getText();
        XjStringList candidates;
        if (recursive)
            collectFilesRecursive(folder, candidates, false, nullptr);
        else
        {
            XjStringList names;
            listFolderEntries(folder, names, false);
            for (int i = 0; i < names.count; ++i)
            {
                XjString path(folder);
                appendPathComponent(path, names.at(i)->getText());
                if (!isFolder(path.getText())) candidates.add(path.getText());
            }
        }
        // The index given to the filter runs on across all folders and also counts the files it
        // rejects.
        for (int i = 0; i < candidates.count; ++i, ++index)
        {
            const char* path = candidates.at(i)->getText();
            if (filter != nullptr && !filter->accept(path, index)) continue;
            XjString target(work.getText());
            // Only the last component is kept, so the archive is flat even for a recursive
            // selection, and files of the same name share one target.
            appendPathComponent(target, lastComponent(path).c_str());
            // copyFile stands on the left of && so that later files are still copied after one has
            // failed.
            gathered = copyFile(path, target.getText(), true) && gathered;
        }
    }

    const std::string destination = parentOf(outputPath);
    const int result = packFolder(work.getText(), audioMode, kPackIntoFolder, destination.c_str(), compress,
                                  nullptr, true);
    deleteFolderTree(work.getText(), false);
    // The archive is made from whatever was gathered, but a single failed copy still makes the
    // result 1.
    return gathered && result == 0 ? 0 : 1;
}

//==============================================================================
namespace
{
/** Set once a failed member was asked about in the current unpack. */
bool unpackAsked = false;

// Unpacks one folder level and calls itself for subfolders. It returns 0 only when the user
// declines to continue, which stops every level above as well.
int unpackLevel(const std::string& source, const std::string& destination, UnpackQuestion ask)
{
    XjStringList names;
    listFolderEntries(source.c_str(), names, false);
    for (int i = 0; i < names.count; ++i)
    {
        const std::string from = source + "/" + names.at(i)->getText();
        const std::string to = destination + "/" + names.at(i)->getText();
        if (isFolder(from.c_str()))
        {
            ensureFolderExists(to.c_str());
            if (unpackLevel(from, to, ask) == 0) return 0;
            continue;
        }
        if (sniffSampleFileKind(from.c_str()) == 0)
        {
            copyFile(from.c_str(), to.c_str(), false);
            continue;
        }
        int error = 0;
        std::unique_ptr<StreamableSampleFile> sample(openSampleFile(from.c_str(), &error));
        if (sample == nullptr)
        {
            // The user is asked once per unpack; later samples that cannot be opened are skipped
            // silently. Without a callback, unpacking goes on.
            if (unpackAsked) continue;
            unpackAsked = true;
            const std::string question =
                formatted("ERROR: Unable to unpack file %s.   Continue with unpacking process?", from.c_str());
            if (ask != nullptr && !ask("Caution", question.c_str())) return 0;
            continue;
        }
        // A sample with a scramble mask is written out by its own class; the others are copied
        // byte for byte.
        if (sample->scrambleMask != 0)
            sample->writeCopy(to.c_str(), -1);
        else
            copyFile(from.c_str(), to.c_str(), false);
    }
    return 1;
}
} // namespace

int unpackArchive(const char* archivePath, const char* destination, bool topLevel, UnpackQuestion ask)
{
    if (archivePath == nullptr || destination == nullptr) return 0;
    std::string source(archivePath);
    const char* extension = getExtension(archivePath);
    // The archive is addressed as a folder without its extension. The extra 1 is the dot:
    // "/lib/Kit.db" has 11 characters and is cut to the 8 of "/lib/Kit".
    if (extension != nullptr && *extension != '\0' && isArchiveExtension(extension))
        source.resize(source.size() - std::strlen(extension) - 1);
    if (topLevel)
    {
        // Each top-level unpack may ask again. A call with topLevel false keeps the earlier answer
        // and expects the destination folder to exist.
        unpackAsked = false;
        if (!isArchivePath(source.c_str())) return 0;
        createParentFolders((std::string(destination) + "/x").c_str(), 64);
        ensureFolderExists(destination);
    }
    return unpackLevel(source, destination, ask);
}
