/*
 * Resolves paths that run through packed archive files. Public lookups go through resolve, which
 * strips trailing parts off the path until what is left plus an archive extension names a readable
 * file. resolveAgainst then tries the overlay first, and lookupInArchive fetches the parsed table
 * from FSCache, walks the remaining parts down its elements and turns the member's offset into a
 * file position. Loading a table is serialised by resolverMutex, while settingsMutex guards the
 * second extension and the last archive found. MemoryArchive runs the same walk over a table
 * parsed from a memory block, without the cache.
 */
#include "foundation/PackedArchive.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/FSCache.h"
#include "foundation/ObjectArchive.h"
#include "foundation/UnloadRelease.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kClosingLine = "</FileSystem>";
/** A table of contents longer than this is refused rather than read into memory. */
constexpr uint64_t kMaxTableBytes = 256ull * 1024 * 1024;
/** Redirects followed by resolveArchiveDotDot before it gives up. */
constexpr int kMaxRedirects = 64;

// Never destroyed with the statics; freed at unload.
std::mutex& resolverMutex()
{
    // Initialisation of a local static runs once even when threads race here, so they all get the
    // same mutex.
    static std::mutex* m = UnloadRelease::make(m);
    return *m;
}

// Guards secondExtension() and lastArchiveFound(). It is held just long enough to copy or set
// them, and is released before an archive is read.
std::mutex& settingsMutex()
{
    static std::mutex* m = UnloadRelease::make(m);
    return *m;
}

// Empty means there is no second extension. Hold settingsMutex while using the returned reference.
std::string& secondExtension()
{
    static std::string* ext = UnloadRelease::make(ext);
    return *ext;
}

// The archive file that the last upward search settled on, kept so that resolve can skip the
// search for neighbouring paths. Hold settingsMutex while using the reference.
std::string& lastArchiveFound()
{
    static std::string* path = UnloadRelease::make(path);
    return *path;
}

bool isRegularFile(const std::string& path, uint64_t* size = nullptr)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
    return true;
}

// The regular-file test keeps a directory that happens to be called "Lib.db" from being taken for
// an archive.
bool canOpenForReading(const std::string& path)
{
    return isRegularFile(path) && ::access(path.c_str(), R_OK) == 0;
}

/** Strict unsigned decimal of up to 64 bits; false for anything else. */
bool parseUnsigned(const char* text, uint64_t& out)
{
    if (text == nullptr || *text == 0) return false;
    uint64_t value = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so value never wraps. With value 1844674407370955161 a next
        // digit 5 still passes and gives UINT64_MAX, while a 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

/** True when a member of offset and size lies inside a data area of dataSize bytes. */
bool memberFits(uint64_t offset, uint64_t size, uint64_t dataSize)
{
    // Subtracting instead of adding offset and size avoids wrap-around, and the first test keeps
    // the subtraction from going below zero. With dataSize 100, offset 90 and size 20 fail because
    // 20 > 10; offset 100 with size 0 fits.
    return offset <= dataSize && size <= dataSize - offset;
}

// Drops empty and "." parts but keeps ".." for walk to handle: "a//./b/../c" becomes a, b, "..",
// c. A null or empty path gives no parts, which means the starting element itself.
std::vector<std::string> splitMemberPath(const char* memberPath)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = memberPath != nullptr ? memberPath : "";; ++p)
    {
        // The terminating zero counts as a separator too, so the last part is stored before the
        // loop ends.
        if (*p == '/' || *p == 0)
        {
            if (!current.empty() && current != ".") parts.push_back(current);
            current.clear();
            if (*p == 0) break;
        }
        else
        {
            current += *p;
        }
    }
    return parts;
}

// Where walk puts its results. The pointers may be null, and they are written only once the last
// path part has been reached.
struct WalkOutput
{
    uint64_t* offset;
    uint64_t* size;
    XjStringList* names;
    bool foldersOnly;
    int* isFolder;
};

// Descends one element per part by recursion, with index as the next part to handle. A ".."
// returns kArchiveLeaves to the caller one level up, which carries on from there. For A, "..", B
// the call for A returns with index 2, and the outer call then looks for B. When the outermost
// element meets "..", the path leaves the tree and index stands just behind that "..".
int walk(const ArchiveElement& element, const std::vector<std::string>& parts, size_t& index,
         const WalkOutput& out)
{
    for (;;)
    {
        if (index >= parts.size())
        {
            const char* offsetText = nullptr;
            const char* sizeText = nullptr;
            uint64_t offset = 0;
            uint64_t size = 0;
            // The offset attribute alone decides between file and folder; the element's own tag is
            // not looked at here.
            const bool isFile = element.findAttribute("offset", &offsetText);
            if (isFile && !parseUnsigned(offsetText, offset)) return kArchiveNotFound;
            const bool hasSize = element.findAttribute("size", &sizeText);
            if (hasSize && !parseUnsigned(sizeText, size)) return kArchiveNotFound;
            if (out.isFolder != nullptr) *out.isFolder = isFile ? 0 : 1;
            if (out.offset != nullptr) *out.offset = offset;
            // Without a size attribute the caller's value stays, which is why callers preload it.
            if (hasSize && out.size != nullptr) *out.size = size;
            if (out.names != nullptr)
            {
                ArchiveElement child;
                while (element.nextChild(child))
                {
                    const char* name = nullptr;
                    // The tag comparison is case-sensitive, unlike the comparison of member names
                    // below. Children without a name attribute are left out of the list.
                    if (out.foldersOnly && child.name.compare("DIR") != 0) continue;
                    if (child.findAttribute("name", &name)) out.names->add(name);
                }
            }
            return kArchiveFound;
        }
        if (parts[index] == "..")
        {
            ++index;
            return kArchiveLeaves;
        }
        ArchiveElement child;
        bool entered = false;
        while (element.nextChild(child))
        {
            const char* name = nullptr;
            // Names match without regard to ASCII case and the first match wins: if the rest is
            // not found below it, a later sibling of the same name is not tried.
            if (!child.findAttribute("name", &name) || ::strcasecmp(name, parts[index].c_str()) != 0)
                continue;
            // A separate counter for the child, copied back to index only when the child hands
            // control back through "..".
            size_t deeper = index + 1;
            const int result = walk(child, parts, deeper, out);
            if (result != kArchiveLeaves) return result;
            // The child's ".." came back up to this element: go on with the rest here.
            index = deeper;
            entered = true;
            break;
        }
        // A part must exist even if ".." follows it, so "missing/../B" is not found.
        if (!entered) return kArchiveNotFound;
    }
}

// Splits the path and runs walk. When the path leaves the element, rest receives the parts behind
// the ".." that left it: "A/../../C/D" gives "C/D". Further ".." parts stay in rest for the next
// resolution.
int walkFrom(const char* memberPath, const ArchiveElement& element, const WalkOutput& out, std::string* rest)
{
    const std::vector<std::string> parts = splitMemberPath(memberPath);
    size_t index = 0;
    const int result = walk(element, parts, index, out);
    if (result == kArchiveLeaves && rest != nullptr)
    {
        rest->clear();
        for (size_t i = index; i < parts.size(); ++i)
            *rest += (rest->empty() ? "" : "/") + parts[i];
    }
    return result;
}

/**
    Reads the table of contents of an archive file: the bytes up to and including
    the line "</FileSystem>" (or the whole file when there is none). T is the
    position behind it. False with a log line on failure.
*/
bool readTable(const std::string& archive, std::string& text, uint64_t& tableEnd, uint64_t& fileSize)
{
    FILE* file = std::fopen(archive.c_str(), "rb");
    struct stat info;
    // Checking the open handle rather than the path ties the type and size to the very file being
    // read.
    if (file == nullptr || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (file != nullptr) std::fclose(file);
        logMessage("XJFS: Failed to open archive ifstream for reading. file=%s", archive.c_str());
        return false;
    }
    fileSize = static_cast<uint64_t>(info.st_size);
    text.clear();
    bool closed = false;
    // Kept across chunks, so a closing line split between two reads is still recognised.
    size_t lineStart = 0;
    char chunk[65536];
    size_t n;
    while (!closed && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    {
        const size_t before = text.size();
        text.append(chunk, n);
        for (size_t i = before; i < text.size(); ++i)
        {
            if (text[i] != '\n') continue;
            std::string_view line(text.data() + lineStart, i - lineStart);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lineStart = i + 1;
            // The whole line must match; indentation or trailing text on it prevents that. A
            // closing tag at the very end of the file without a newline does not match either, and
            // then the whole file is the table and the data area is empty.
            if (line == kClosingLine)
            {
                // Cuts off member bytes that came in with the same chunk, so that the text length
                // is also the start of the data area.
                text.resize(i + 1);
                closed = true;
                break;
            }
        }
        // Stops the reading early; the same test after the file is closed reports the failure.
        if (text.size() > kMaxTableBytes) break;
    }
    std::fclose(file);
    if (text.empty())
    {
        logMessage("XJFS: Archive file is empty. file=%s", archive.c_str());
        return false;
    }
    if (text.size() > kMaxTableBytes)
    {
        logMessage("XJFS: Table of contents too long. file=%s", archive.c_str());
        return false;
    }
    tableEnd = text.size();
    return true;
}

/** Parses a table-of-contents text into a new archive and root cursor. */
bool parseTable(const std::string& text, std::unique_ptr<ObjectArchive>& archive,
                std::unique_ptr<ArchiveElement>& root)
{
    XjString memory(text.c_str());
    archive = std::make_unique<ObjectArchive>(&memory);
    root = std::make_unique<ArchiveElement>();
    // The parser gets a zero-terminated copy, so text with a zero byte would be cut short there.
    // It is refused instead, which also catches binary files without a closing line.
    const bool ok = text.find('\0') == std::string::npos && archive->openForRead(*root);
    // memory dies with this function, so the pointer has to be reset on failure as well as on
    // success.
    archive->memoryText = nullptr; // the parsed tree does not need the text
    return ok;
}

/** The cached entry of an archive file, loading it on a miss; users incremented. Null on failure. */
FSCacheEntry* acquireArchive(const std::string& archive)
{
    std::lock_guard<std::mutex> guard(resolverMutex());
    FSCache& cache = FSCache::instance();
    if (FSCacheEntry* entry = cache.find(archive.c_str())) return entry;

    std::string text;
    uint64_t tableEnd = 0;
    uint64_t fileSize = 0;
    if (!readTable(archive, text, tableEnd, fileSize)) return nullptr;
    // Unique pointers own the entry and its parts until they are complete, so the early return
    // frees them. The cache takes the entry over in add.
    auto entry = std::make_unique<FSCacheEntry>();
    std::unique_ptr<ObjectArchive> parsed;
    std::unique_ptr<ArchiveElement> root;
    if (!parseTable(text, parsed, root))
    {
        logMessage("XJFS: Failed to create TOC XML doc. tocOffset=%llu, xmlLen=%d file=%s",
                   static_cast<unsigned long long>(tableEnd), static_cast<int>(text.size()), archive.c_str());
        return nullptr;
    }
    logMessage("Opening archive tocOffset=%llu, xmlLen=%d file=%s  ",
               static_cast<unsigned long long>(tableEnd), static_cast<int>(text.size()), archive.c_str());
    entry->path = new XjString(archive.c_str());
    entry->archive = parsed.release();
    entry->root = root.release();
    entry->dataStart = tableEnd;
    // For a 1000-byte file with a 300-byte table, dataStart is 300 and dataSize 700.
    entry->dataSize = fileSize - tableEnd;
    return cache.add(entry.release(), text.size() > FSCache::kLargeTextBytes);
}

// One request as it is passed down from the public functions. Null outputs are skipped. size is
// read as well as written: its initial value stands in when the table gives none.
struct Lookup
{
    XjString* redirect;
    XjString* archivePath;
    XjStringList* names;
    bool foldersOnly;
    uint64_t* offset;
    uint64_t* size;
    int* isFolder;
};

/** Looks member up in one archive file whose folder is folder. */
int lookupInArchive(const std::string& archive, const std::string& folder, const std::string& member,
                    const Lookup& q)
{
    FSCacheEntry* entry = acquireArchive(archive);
    if (entry == nullptr) return kArchiveNotFound;

    ArchiveElement fileSystem;
    uint64_t offset = 0;
    uint64_t size = q.size != nullptr ? *q.size : 0;
    int folderFlag = 0;
    std::string rest;
    int result = kArchiveNotFound;
    // The root cursor stands above the document element, so its first child is the element where
    // member paths begin.
    if (entry->root->nextChild(fileSystem))
        result = walkFrom(member.c_str(), fileSystem, {&offset, &size, q.names, q.foldersOnly, &folderFlag},
                          &rest);

    // Folders have no data of their own and skip the check.
    if (result == kArchiveFound && folderFlag == 0 && !memberFits(offset, size, entry->dataSize))
    {
        logMessage("XJFS: Member outside the archive. member=%s file=%s", member.c_str(), archive.c_str());
        result = kArchiveNotFound;
    }
    if (result == kArchiveFound)
    {
        // Table offsets count from the data area: dataStart 300 and offset 40 give file position
        // 340.
        if (q.offset != nullptr) *q.offset = entry->dataStart + offset;
        if (q.size != nullptr) *q.size = size;
        if (q.isFolder != nullptr) *q.isFolder = folderFlag;
        if (q.archivePath != nullptr) *q.archivePath = archive.c_str();
    }
    else if (result == kArchiveLeaves)
    {
        // Going up from the archive's root leads to the folder that holds the archive. For folder
        // "/p/Lib" and member "../Other/x", rest is "Other/x" and the redirect becomes
        // "/p/Other/x".
        std::unique_ptr<XjString> parent(newParentFolder(folder.c_str()));
        // A caller that passes no redirect cannot follow it and gets kArchiveNotFound instead of
        // kArchiveLeaves.
        if (q.redirect == nullptr || parent == nullptr)
            result = kArchiveNotFound;
        else
        {
            std::string target = toSystemPath(parent->getText());
            if (target.empty() || target.back() != '/') target += '/';
            *q.redirect = (target + rest).c_str();
        }
    }
    // Must come after the last use of entry and be reached on every path since acquireArchive;
    // otherwise the entry would stay marked as in use.
    FSCache::instance().release(archive.c_str());
    return result;
}

/** Resolution against the archive file of folder, with the ".db2" overlay taking precedence. */
int resolveAgainst(const std::string& archive, const std::string& folder, const std::string& path,
                   const Lookup& q)
{
    const std::string member =
        path.size() > folder.size() + 1 ? path.substr(folder.size() + 1) : std::string();
    const size_t dot = archive.rfind('.');
    // Case-sensitive, and false for the second extension, so only ".db" archives get an overlay.
    const bool isDb = dot != std::string::npos && archive.compare(dot + 1, std::string::npos, "db") == 0;
    const std::string overlay = folder + ".db2";
    if (isDb && isRegularFile(overlay))
    {
        XjStringList overlayNames;
        Lookup overlayQuery = q;
        // Overlay names go to a separate list so they can be merged with those of the base
        // archive.
        overlayQuery.names = q.names != nullptr ? &overlayNames : nullptr;
        // Without a redirect, a path that leaves the overlay counts as not found there, and the
        // base archive below produces the redirect.
        overlayQuery.redirect = nullptr;
        if (lookupInArchive(overlay, folder, member, overlayQuery) == kArchiveFound)
        {
            if (q.names != nullptr)
            {
                // Asks the base archive for names only, so the offset, size and path found in the
                // overlay are not overwritten. The result is ignored because the folder may exist
                // in the overlay alone.
                Lookup baseQuery{nullptr, nullptr, &overlayNames, q.foldersOnly, nullptr, nullptr, nullptr};
                lookupInArchive(archive, folder, member, baseQuery);
                // A merged listing comes out sorted rather than in document order, and a name
                // present in both archives is listed once.
                overlayNames.sortNoCase();
                overlayNames.removeDuplicates(true);
                for (int i = 0; i < overlayNames.count; ++i)
                    q.names->add(overlayNames.stringAt(i)->getText());
            }
            return kArchiveFound;
        }
    }
    return lookupInArchive(archive, folder, member, q);
}

// "db" comes first, so at the same level Lib.db wins over a file with the second extension.
// Returning a copy keeps the lock from being held during the file checks.
std::vector<std::string> archiveExtensions()
{
    std::vector<std::string> list{"db"};
    std::lock_guard<std::mutex> guard(settingsMutex());
    if (!secondExtension().empty()) list.push_back(secondExtension());
    return list;
}

int resolve(const char* input, const Lookup& q, const char* knownArchive)
{
    if (input == nullptr || *input == 0) return kArchiveNotFound;
    std::string path = input;
    // Turns backslashes into slashes up to the first real slash: "C:\Lib\x" becomes "C:/Lib/x",
    // while "/a\b" stays as it is.
    for (char& c : path)
    {
        if (c == '/') break;
        if (c == '\\') c = '/';
    }
    // "/C:/Lib" becomes "C:/Lib".
    if (path.size() > 3 && path[2] == ':' && path[0] == '/') path.erase(0, 1); // a "/" written before a drive

    if (knownArchive != nullptr)
    {
        const std::string archive = toSystemPath(knownArchive);
        const size_t dot = archive.rfind('.');
        return resolveAgainst(archive, archive.substr(0, dot == std::string::npos ? archive.size() : dot),
                              path, q);
    }

    // A path naming an archive file itself is that file, not a member.
    if (isArchiveExtension(getExtension(path.c_str())) && isRegularFile(path)) return kArchiveNotFound;

    std::string remembered;
    {
        std::lock_guard<std::mutex> guard(settingsMutex());
        remembered = lastArchiveFound();
    }
    if (!remembered.empty())
    {
        const size_t dot = remembered.rfind('.');
        const std::string folder = remembered.substr(0, dot);
        // The added slash keeps "/p/Library/x" from matching the remembered folder "/p/Lib".
        if (pathStartsWith(path.c_str(), (folder + "/").c_str()))
            return resolveAgainst(remembered, folder, path, q);
    }

    const std::vector<std::string> extensions = archiveExtensions();
    // Starts with the full path and climbs: "/p/Lib/a" tries "/p/Lib/a.db", then "/p/Lib.db", then
    // "/p.db". The deepest readable archive is used, and its answer is final even if the member is
    // missing.
    std::string level = path;
    for (;;)
    {
        for (const std::string& ext : extensions)
        {
            const std::string candidate = level + "." + ext;
            if (!canOpenForReading(candidate)) continue;
            {
                std::lock_guard<std::mutex> guard(settingsMutex());
                lastArchiveFound() = candidate;
            }
            return resolveAgainst(candidate, level, path, q);
        }
        const size_t slash = level.rfind('/');
        if (slash == std::string::npos) return kArchiveNotFound;
        level.resize(slash);
        // Ends the climb at the file system root or at a bare drive such as "C:".
        if (level.size() <= 1 || (level.size() == 2 && level[1] == ':')) return kArchiveNotFound;
    }
}
} // namespace

//==============================================================================
int resolveArchivePath(const char* path, XjString* redirect, XjString* archivePath, XjStringList* names,
                       bool foldersOnly, uint64_t* offset, uint64_t* size, int* isFolder)
{
    return resolve(path, {redirect, archivePath, names, foldersOnly, offset, size, isFolder}, nullptr);
}

// As no redirect is passed, a path that leaves the archive through ".." yields kArchiveNotFound
// here, as it does in the three functions below.
int isArchiveMember(const char* path)
{
    return resolveArchivePath(path, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr);
}

// Set *size before the call: it is read as the fallback for a member without a size attribute.
int findArchiveMember(const char* path, XjString* archivePath, uint64_t* offset, uint64_t* size)
{
    return resolveArchivePath(path, nullptr, archivePath, nullptr, false, offset, size, nullptr);
}

int isArchiveFolder(const char* path, int* isFolder)
{
    return resolveArchivePath(path, nullptr, nullptr, nullptr, false, nullptr, nullptr, isFolder);
}

int listArchiveFolder(const char* path, XjStringList& names, bool foldersOnly, const char* archivePath)
{
    return resolve(path, {nullptr, nullptr, &names, foldersOnly, nullptr, nullptr, nullptr}, archivePath);
}

void resolveArchiveDotDot(XjString& path)
{
    XjString redirect("", XjString::kPathReserve);
    // The bound ends the loop if redirects keep leading to further redirects; path then holds the
    // last one. A path that does not leave an archive is returned unchanged.
    for (int i = 0; i < kMaxRedirects; ++i)
    {
        if (resolveArchivePath(path.getText(), &redirect, nullptr, nullptr, false, nullptr, nullptr,
                               nullptr) != kArchiveLeaves)
            return;
        path = redirect;
    }
}

// An empty name switches the second extension off; null changes nothing.
void setArchiveExtension(const char* name)
{
    if (name == nullptr) return;
    std::lock_guard<std::mutex> guard(settingsMutex());
    secondExtension() = name;
}

XjString getArchiveExtension()
{
    std::lock_guard<std::mutex> guard(settingsMutex());
    return XjString(secondExtension().c_str());
}

// Takes settingsMutex itself, and std::mutex is not recursive, so it must not be called with that
// lock held.
bool isArchiveExtension(const char* ext)
{
    if (ext == nullptr || *ext == 0) return false;
    if (::strcasecmp(ext, "db") == 0) return true;
    std::lock_guard<std::mutex> guard(settingsMutex());
    return !secondExtension().empty() && ::strcasecmp(ext, secondExtension().c_str()) == 0;
}

// A table dropped here is read from its file again at the next lookup.
void clearArchiveCache()
{
    FSCache::instance().clear();
}

// Does no bounds check, since an element does not know the size of the data area; callers must
// compare offset and size themselves. The path behind a leaving ".." is dropped.
int findMember(const char* memberPath, const ArchiveElement& element, uint64_t* offset, uint64_t* size,
               XjStringList* names, bool foldersOnly, int* isFolder)
{
    return walkFrom(memberPath, element, {offset, size, names, foldersOnly, isFolder}, nullptr);
}

//==============================================================================
MemoryArchive::~MemoryArchive()
{
    delete root;
    delete archive;
    delete name;
}

int MemoryArchive::findMember(const char* memberPath, uint64_t* offset, uint64_t* size, XjStringList* names,
                              bool foldersOnly, int* isFolder) const
{
    ArchiveElement fileSystem;
    if (root == nullptr || !root->nextChild(fileSystem)) return kArchiveNotFound;
    uint64_t memberOffset = 0;
    // Preloaded so that a member without a size attribute keeps the caller's value, which must
    // therefore be set.
    uint64_t memberSize = size != nullptr ? *size : 0;
    int folderFlag = 0;
    // The leading "::" is needed because the method of the same name hides the free function.
    const int result =
        ::findMember(memberPath, fileSystem, &memberOffset, &memberSize, names, foldersOnly, &folderFlag);
    // kArchiveLeaves is passed on as it is, with offset, size and isFolder untouched.
    if (result != kArchiveFound) return result;
    if (folderFlag == 0 && !memberFits(memberOffset, memberSize, dataSize)) return kArchiveNotFound;
    if (offset != nullptr) *offset = dataStart + memberOffset;
    if (size != nullptr) *size = memberSize;
    if (isFolder != nullptr) *isFolder = folderFlag;
    return kArchiveFound;
}

// Only the table is copied and parsed. The block itself is not kept, so offsets found later refer
// to the caller's memory. The caller owns the returned object.
MemoryArchive* openArchiveFromText(const char* data, uint64_t size, const char* name)
{
    if (data == nullptr || size < 2) return nullptr;
    const std::string_view bytes(data, static_cast<size_t>(size));
    // A plain text search, so unlike in readTable the closing tag need not stand on a line of its
    // own.
    const size_t closing = bytes.find(kClosingLine, 1);
    if (closing == std::string_view::npos) return nullptr;
    // Skips the tag and the one byte behind it, limited to the block's end. With the 13-character
    // tag at 100, the data starts at 114; in a block of 113 bytes tableEnd is 113 and dataSize 0.
    const size_t tableEnd = std::min<size_t>(closing + std::strlen(kClosingLine) + 1, bytes.size());
    std::unique_ptr<ObjectArchive> parsed;
    std::unique_ptr<ArchiveElement> root;
    if (!parseTable(std::string(bytes.substr(0, closing + std::strlen(kClosingLine))), parsed, root))
        return nullptr;
    auto archive = std::make_unique<MemoryArchive>();
    archive->name = new XjString(name != nullptr ? name : "");
    archive->archive = parsed.release();
    archive->root = root.release();
    archive->dataStart = tableEnd;
    archive->dataSize = size - tableEnd;
    return archive.release();
}
