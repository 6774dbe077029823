/*
 * Answers questions about paths and lists, copies, deletes and renames files, treating a packed
 * archive as the folder it stands for. One listing helper merges archive members with disk
 * entries, and recursive collecting, menu writing, tree copying and folder times are built on it.
 * Tree deletion and the suffix search read the disk directly instead. Copies are written to a
 * temporary file beside the destination and renamed at the end. Functions that return a new string
 * pointer leave its deletion to the caller.
 */
#include "foundation/XjFileOps.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PackedArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "foundation/XjSymlink.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
// One listed name without its path. The flag is also true for an archive's subfolder and for an
// archive file shown under its bare name.
struct Entry
{
    std::string name;
    bool folder = false;
};

bool statPath(const char* path, struct stat& info)
{
    return ::stat(toSystemPath(path).c_str(), &info) == 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder here; isLink tells the two
// apart.
bool isDiskFolder(const char* path)
{
    struct stat info;
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

// lstat describes the link itself. A trailing "/" would make the system look through the link, so
// the path must come without one.
bool isLink(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// "/a/b//" becomes "/a/b", while the root "/" keeps its only character.
std::string withoutTrailingSeparator(const char* path)
{
    std::string s = toSystemPath(path);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string joined(const char* folder, const std::string& name)
{
    XjString path(folder != nullptr ? folder : "", XjString::kPathReserve);
    appendPathComponent(path, name.c_str());
    return path.getText();
}

/** The folder's entries: those of a packed archive of it first, then those on disk (sorted ignoring case). */
std::vector<Entry> listEntries(const char* folder)
{
    std::vector<Entry> entries;
    XjStringList all;
    XjStringList folders;
    if (listArchiveFolder(folder, all, false) == kArchiveFound)
    {
        // The first listing holds all names without their kind; this second one holds the folders
        // only, so a name found in both is a folder.
        listArchiveFolder(folder, folders, true);
        for (int i = 0; i < all.count; ++i)
        {
            const char* name = all.stringAt(i)->getText();
            entries.push_back({name, folders.indexOfText(name, false) >= 0});
        }
    }

    std::vector<Entry> disk;
    const std::string base = toSystemPath(folder);
    if (DIR* dir = ::opendir(base.c_str()))
    {
        while (const dirent* item = ::readdir(dir))
        {
            std::string name = item->d_name;
            // The dot test drops "." and ".." along with hidden names; without it a recursive walk
            // would enter the same folder again.
            if (name.empty() || name[0] == '.') continue;
            const size_t length = name.size();
            // The length is tested first because length - 4 would wrap around for a shorter name
            // and compare would throw.
            if (length >= 4 && name.compare(length - 4, 4, ".toc") == 0) continue;
            const char* ext = getExtension(name.c_str());
            if (isArchiveExtension(ext))
            {
                // ext points into name just behind the dot, so the offset minus one is the length
                // without extension: for "Lib.db" it is 4 - 1 = 3, leaving "Lib".
                name.resize(static_cast<size_t>(ext - name.c_str()) - 1);
                disk.push_back({name, true});
                continue;
            }
            disk.push_back({name, isDiskFolder(joined(folder, name).c_str())});
        }
        ::closedir(dir);
    }
    // Only the disk entries are sorted; the archive's names stay in front in the order the archive
    // gave them. Names that differ only in case keep their order from readdir.
    std::stable_sort(disk.begin(), disk.end(),
                     [](const Entry& a, const Entry& b)
                     { return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    entries.insert(entries.end(), disk.begin(), disk.end());
    return entries;
}

// Works in two passes, so the matching files directly in a folder come before anything from its
// subfolders. The extension filters files only: subfolders are walked, and with includeFolders
// listed, whatever their names are.
void collectRecursive(const char* folder, XjStringList& paths, bool includeFolders, const char* extension,
                      int depth)
{
    // The starting folder has depth 0, so levels 0 to 64 are listed and deeper ones are left out
    // silently. This ends the walk when a link leads back to a parent folder.
    if (depth > kMaxFolderDepth) return;
    const std::vector<Entry> entries = listEntries(folder);
    for (const Entry& entry : entries)
    {
        const std::string path = joined(folder, entry.name);
        if (entry.folder)
        {
            if (includeFolders) paths.add(path.c_str());
            continue;
        }
        const char* ext = getExtension(entry.name.c_str());
        // The extension is given without its dot and compared ignoring case, so "wav" also accepts
        // "X.WAV". A file without extension passes only when no filter is set.
        if (extension == nullptr || (ext != nullptr && ::strcasecmp(ext, extension) == 0))
            paths.add(path.c_str());
    }
    for (const Entry& entry : entries)
        if (entry.folder)
            collectRecursive(joined(folder, entry.name).c_str(), paths, includeFolders, extension, depth + 1);
}

// Sees only what is on disk: archives are plain files here, and hidden names are included, unlike
// in listEntries. A subfolder is walked at its sorted place among the files, not after them.
void findEndingWith(const std::string& folder, const char* suffix, XjStringList& paths, int depth)
{
    if (depth > kMaxFolderDepth) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    // The names are gathered and the directory closed before descending, so nested levels do not
    // each hold an open handle.
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.push_back(item->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : names)
    {
        const std::string path = joined(folder.c_str(), name);
        if (isDiskFolder(path.c_str()))
        {
            findEndingWith(path, suffix, paths, depth + 1);
            continue;
        }
        const size_t n = suffix != nullptr ? std::strlen(suffix) : 0;
        // The match is case-sensitive and runs over the full path, so a suffix may include part of
        // a folder name. The size test keeps the start position from wrapping below zero.
        if (suffix != nullptr && (path.size() < n || path.compare(path.size() - n, n, suffix) != 0)) continue;
        if (paths.indexOfText(path.c_str(), false) < 0) paths.add(path.c_str());
    }
}

// For a folder this adds up the byte lengths of the files below it, archive members included; the
// folders themselves add nothing. A path that is missing counts as 0.
uint64_t treeSize(const char* path)
{
    if (!isFolder(path)) return getFileSizeAny(path);
    XjStringList files;
    collectFilesRecursive(path, files, false, nullptr);
    uint64_t total = 0;
    for (int i = 0; i < files.count; ++i)
        total += getFileSizeAny(files.stringAt(i)->getText());
    return total;
}

// Takes a system path without trailing separator. Failures inside are not collected one by one:
// whatever could not be removed makes the final rmdir fail, and the result comes from that call.
bool deleteTree(const std::string& folder, int depth)
{
    if (depth > kMaxFolderDepth) return false;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        // All names are read before the first unlink, because changing a directory while readdir
        // walks it can make entries be skipped.
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(dir))
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                names.push_back(item->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
        {
            const std::string path = folder + "/" + name;
            struct stat info;
            // lstat instead of stat: a link to a folder is not S_ISDIR here, so it is unlinked and
            // the folder it points to keeps its contents.
            if (::lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode))
                deleteTree(path, depth + 1);
            else
                ::unlink(path.c_str());
        }
    }
    return ::rmdir(folder.c_str()) == 0;
}

// Writes one element for the folder and calls itself for the subfolders. Files become attributes
// and must be written before endStartTag, subfolders become child elements and must follow it,
// which is why the same entries are walked twice.
void writeMenu(ArchiveElement& out, const char* folder, const char* extension, const char* firstEntry,
               bool withExtension, const char* excludedPrefix, int depth)
{
    XjString name("", XjString::kSmallReserve);
    getFileName(folder, name);
    out.writeStart("menu");
    out.writeAttribute("name", name.getText());
    // Counts only what is written, so the numbers have no gaps. With firstEntry, extension "txt"
    // and the files a.txt, b.wav, c.txt, the attributes are a0 = firstEntry, a1 = "a" and a2 =
    // "c".
    int number = 0;
    if (firstEntry != nullptr)
    {
        out.writeAttribute("a0", firstEntry);
        number = 1;
    }
    const std::vector<Entry> entries = listEntries(folder);
    for (const Entry& entry : entries)
    {
        if (entry.folder) continue;
        const char* ext = getExtension(entry.name.c_str());
        if (extension != nullptr && (ext == nullptr || std::strcmp(ext, extension) != 0)) continue;
        std::string shown = entry.name;
        // For "a.txt" the extension starts at offset 2, so one character, "a", remains.
        if (!withExtension && ext != nullptr) shown.resize(static_cast<size_t>(ext - entry.name.c_str()) - 1);
        const std::string attribute = "a" + std::to_string(number++);
        out.writeAttribute(attribute.c_str(), shown.c_str());
    }
    out.endStartTag();
    // The depth is tested around the descent and not at the top, so that an element at the limit
    // is still written with its files and closed.
    if (depth < kMaxFolderDepth)
    {
        for (const Entry& entry : entries)
        {
            if (!entry.folder) continue;
            if (excludedPrefix != nullptr &&
                entry.name.compare(0, std::strlen(excludedPrefix), excludedPrefix) == 0)
                continue;
            // firstEntry is not handed down, so the numbering of a nested menu starts at a0 with
            // its first file.
            writeMenu(out, joined(folder, entry.name).c_str(), extension, nullptr, withExtension,
                      excludedPrefix, depth + 1);
        }
    }
    out.writeEnd("menu");
}
} // namespace

//==============================================================================
bool fileExists(XjString& path)
{
    // Changes the caller's string even when the result is false.
    normalizeDotDot(path);
    const char* text = path.getText();
    if (*text == 0) return false;
    struct stat info;
    return statPath(text, info) || hasArchiveFile(text) || isArchiveMember(text) == kArchiveFound;
}

bool fileExists(const char* path)
{
    // Works on a copy, so the caller's text is not normalised; null becomes an empty path, which
    // does not exist.
    XjString copy(path != nullptr ? path : "", XjString::kPathReserve);
    return fileExists(copy);
}

bool isFolder(const char* path)
{
    if (path == nullptr || *path == 0) return false;
    int folder = 0;
    // A path found in an archive may also be a file member, hence the check of the flag. If it is
    // not a folder there, the disk decides.
    if (isArchiveFolder(path, &folder) == kArchiveFound && folder == 1) return true;
    return isDiskFolder(path);
}

bool isArchivePath(const char* path)
{
    if (path == nullptr || *path == 0) return false;
    const char* ext = getExtension(path);
    struct stat info;
    // The archive file itself counts, but only as a regular file; a folder named "X.db" goes on to
    // the member lookup.
    if (ext != nullptr && std::strcmp(ext, "db") == 0 && statPath(path, info) && S_ISREG(info.st_mode))
        return true;
    XjString archive("", XjString::kPathReserve);
    if (findArchiveMember(path, &archive, nullptr, nullptr) != kArchiveFound) return false;
    // An archive may also carry the second extension from getArchiveExtension; paths inside such a
    // one give false here.
    const char* archiveExt = getExtension(archive.getText());
    return archiveExt != nullptr && std::strcmp(archiveExt, "db") == 0;
}

XjString* archiveFileOf(const char* folder)
{
    if (folder == nullptr || *folder == 0) return nullptr;
    // The separator must go before the extension is added: "/a/Lib/" leads to "/a/Lib.db", not
    // "/a/Lib/.db".
    const std::string base = withoutTrailingSeparator(folder);
    // "db" is tried first, so it wins when archive files with both extensions exist.
    std::vector<std::string> extensions{"db"};
    const XjString second = getArchiveExtension();
    if (second.getLength() > 0) extensions.push_back(second.getText());
    for (const std::string& ext : extensions)
    {
        const std::string candidate = base + "." + ext;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return new XjString(candidate.c_str());
    }
    return nullptr;
}

bool hasArchiveFile(const char* folder)
{
    std::unique_ptr<XjString> archive(archiveFileOf(folder));
    return archive != nullptr;
}

// The caller owns the result, which is returned whether or not a folder could be created.
XjString* joinPathAndCreateFolder(XjString& base, const char* name)
{
    auto* result = new XjString(base.getText(), XjString::kPathReserve);
    if (name != nullptr) appendPathComponent(*result, name);
    if (!fileExists(result->getText()))
    {
        // base comes first because ensureFolderExists makes one level only and fails below a
        // missing parent.
        ensureFolderExists(base.getText());
        ensureFolderExists(result->getText());
    }
    return result;
}

void ensureFolderExists(const char* path)
{
    // Asks the disk alone: a folder that exists only as an archive file still gets a real folder
    // beside it. The mode 0777 is reduced by the process's umask.
    if (path == nullptr || *path == 0 || isDiskFolder(path)) return;
    ::mkdir(toSystemPath(path).c_str(), 0777);
}

// Collects the parents from the inside out and creates them in reverse. For /a/b/c.txt and depth 2
// it gathers b, then a, and creates a before b, since mkdir needs the parent to exist.
void createParentFolders(const char* path, int depth)
{
    std::vector<std::string> parents;
    std::string current = path != nullptr ? path : "";
    for (int i = 0; i < depth; ++i)
    {
        std::unique_ptr<XjString> parent(newParentFolder(current.c_str()));
        if (parent == nullptr) break;
        current = parent->getText();
        parents.push_back(current);
    }
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        ensureFolderExists(it->c_str());
}

//==============================================================================
uint64_t getFileSize(const char* path)
{
    struct stat info;
    // Folders and devices give 0 as well, so 0 does not prove that a file is empty.
    if (path == nullptr || !statPath(path, info) || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

uint64_t getFileSizeAny(const char* path)
{
    uint64_t size = 0;
    // The archive is asked first, so a member's size wins over a disk file with the same path.
    if (findArchiveMember(path, nullptr, nullptr, &size) == kArchiveFound) return size;
    return getFileSize(path);
}

int64_t getModificationTime(const char* path, bool recurse, const char* excluded, const char* extension)
{
    if (path == nullptr || *path == 0) return 0;
    XjString archive("", XjString::kPathReserve);
    struct stat info;
    // Members have no time of their own here; the archive file's time stands for them, with or
    // without recurse.
    if (findArchiveMember(path, &archive, nullptr, nullptr) == kArchiveFound)
        return statPath(archive.getText(), info) ? static_cast<int64_t>(info.st_mtime) : 0;
    if (isFolder(path))
    {
        if (!recurse) return 0;
        // The folder's own time is never used, so an empty folder, or one with every entry
        // filtered out, gives 0.
        int64_t latest = 0;
        for (const Entry& entry : listEntries(path))
        {
            const std::string child = joined(path, entry.name);
            // excluded may be a bare name, which is then skipped at every level, or a full path,
            // which hits one entry.
            if (excluded != nullptr && (entry.name == excluded || child == excluded)) continue;
            if (extension != nullptr && !entry.folder)
            {
                const size_t n = std::strlen(extension);
                // A case-sensitive test of the path's end, so the text may include the dot.
                // Subfolders skip this test, since matching files may lie below them.
                if (child.size() < n || child.compare(child.size() - n, n, extension) != 0) continue;
            }
            latest = std::max(latest, getModificationTime(child.c_str(), true, excluded, extension));
        }
        return latest;
    }
    return statPath(path, info) ? static_cast<int64_t>(info.st_mtime) : 0;
}

uint64_t getFreeDiskSpace(const char* folder)
{
    struct statvfs info;
    // The large number makes enoughDiskSpaceFor let the operation go ahead when the space is
    // unknown.
    if (folder == nullptr || ::statvfs(toSystemPath(folder).c_str(), &info) != 0) return 999999999999ull;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before multiplying so that the product cannot overflow a 32-bit type.
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

bool enoughDiskSpaceFor(const char* folder, const XjStringList& files)
{
    uint64_t needed = 0;
    for (int i = 0; i < files.count; ++i)
        if (const XjString* file = files.stringAt(i)) needed += treeSize(file->getText());
    // Strictly less: files that would fill the volume to the last byte are refused.
    return needed < getFreeDiskSpace(folder);
}

bool isPathWritable(const char* path)
{
    if (path == nullptr || *path == 0 || isArchiveMember(path) == kArchiveFound) return false;
    struct stat info;
    if (!statPath(path, info)) return false;
    // A folder is asked, not probed: no file is written into it (a read-only mount answers no too).
    if (S_ISDIR(info.st_mode)) return ::access(toSystemPath(path).c_str(), W_OK | X_OK) == 0;
    // Append mode leaves the contents alone, and because the path was found above, this open is
    // not meant to create a file.
    FILE* f = std::fopen(toSystemPath(path).c_str(), "ab");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

bool isValidFileName(const char* name, XjString* message)
{
    // Null is treated as an empty name, and an empty name passes because it holds none of the
    // characters.
    const char* text = name != nullptr ? name : "";
    if (std::strpbrk(text, "><|*?\":/\\") == nullptr) return true;
    if (message != nullptr)
        message->appendFormat("Warning: file or folder name contains invalid characters: %s\n", text);
    return false;
}

//==============================================================================
void listFolderEntries(const char* folder, XjStringList& names, bool foldersOnly)
{
    for (const Entry& entry : listEntries(folder))
        if (!foldersOnly || entry.folder) names.add(entry.name.c_str());
}

void collectFilesRecursive(const char* folder, XjStringList& paths, bool includeFolders,
                           const char* extension)
{
    collectRecursive(folder, paths, includeFolders, extension, 0);
}

int findFilesRecursive(const char* folder, const char* extension, XjStringList& paths)
{
    // paths may already hold entries from the caller; the difference counts only those added here.
    const int before = paths.count;
    collectFilesRecursive(folder, paths, false, extension);
    return paths.count - before;
}

int countFilesWithExtension(const char* folder, const char* extension)
{
    XjStringList paths;
    // The comparison ignores case, and a null extension counts every file below the folder.
    return findFilesRecursive(folder, extension, paths);
}

void findFilesEndingWith(const char* folder, const char* suffix, XjStringList& paths)
{
    // Without its trailing separator the start folder joins with each name the same way as the
    // nested ones do.
    findEndingWith(withoutTrailingSeparator(folder), suffix, paths, 0);
}

int countSubfolders(const char* folder)
{
    XjStringList names;
    listFolderEntries(folder, names, true);
    return names.count;
}

int countFolderEntries(const char* folder)
{
    XjStringList names;
    listFolderEntries(folder, names, false);
    return names.count;
}

// Cuts the path at each "/" and tests the part up to there. "/usr/lib" is tested as "/usr" and
// "/usr/lib" and adds "usr" and "lib" if both are folders.
void collectFolderNames(const char* path, XjStringList& names)
{
    const std::string text = toSystemPath(path);
    size_t start = 0;
    // A drive prefix such as "C:" is passed over and not reported as a name.
    if (text.size() >= 2 && text[1] == ':') start = 2;
    // Runs one step past the last character, so the final component is handled without a "/"
    // behind it.
    for (size_t i = start; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != '/') continue;
        const size_t begin = text.rfind('/', i == 0 ? 0 : i - 1);
        const size_t nameStart = begin == std::string::npos || begin < start ? start : begin + 1;
        // An empty component, from a leading or doubled "/", has i equal to nameStart and is
        // skipped.
        if (i > nameStart && isFolder(text.substr(0, i).c_str()))
            names.add(text.substr(nameStart, i - nameStart).c_str());
    }
}

//==============================================================================
bool copyFile(const char* source, const char* destination, bool followLinks)
{
    // Compares the texts only; two spellings of the same file are not recognised as equal.
    if (source == nullptr || destination == nullptr || std::strcmp(source, destination) == 0) return false;
    XjIFStream in(source, followLinks ? XjIFStream::kResolveLinks : 0);
    if (!in.isOpen()) return false;
    XjString tempPath("", XjString::kPathReserve);
    FILE* out = openTemporaryBeside(destination, tempPath);
    if (out == nullptr) return false;
    char buffer[65536];
    int64_t n;
    while ((n = in.read(buffer, sizeof buffer)) > 0)
        std::fwrite(buffer, 1, static_cast<size_t>(n), out);
    // finishTemporary knows only the output stream. Without this check a failed read would look
    // like the end of the source, and a cut-off copy would replace the destination.
    if (std::ferror(in.file) != 0)
    {
        std::fclose(out);
        ::unlink(tempPath.getText());
        return false;
    }
    return finishTemporary(out, tempPath.getText(), destination);
}

// The result tells only whether source is a folder; a file that fails to copy does not change it
// or stop the rest. An archive is listed as a folder, so it arrives as a plain folder of files.
bool copyFolderTree(const char* source, const char* destination, const char* linkName)
{
    if (!isFolder(source)) return false;
    ensureFolderExists(destination);
    for (const Entry& entry : listEntries(source))
    {
        const std::string from = joined(source, entry.name);
        const std::string to = joined(destination, entry.name);
        if (entry.folder)
            copyFolderTree(from.c_str(), to.c_str(), linkName);
        else if (linkName != nullptr && entry.name == linkName)
            createSymlink(to.c_str(), from.c_str(), true);
        else
            copyFile(from.c_str(), to.c_str(), false);
    }
    return true;
}

bool deleteFolderTree(const char* folder, bool deleteArchive)
{
    if (!isFolder(folder)) return false;
    // The archive file is looked for before anything on disk is touched, so when one exists a disk
    // folder of the same name stays.
    if (deleteArchive)
    {
        std::unique_ptr<XjString> archive(archiveFileOf(folder));
        if (archive != nullptr)
        {
            ::unlink(archive->getText());
            return false;
        }
    }
    const std::string path = withoutTrailingSeparator(folder);
    // isFolder accepts a link to a folder; removing just the link here keeps the linked folder's
    // contents.
    if (isLink(path))
        ::unlink(path.c_str());
    else
        deleteTree(path, 0);
    return true;
}

// A missing folder counts as already empty. What listEntries leaves out, such as names beginning
// with ".", stays in place.
bool emptyFolder(const char* folder, bool removeSubfolders, bool includingAudioFiles)
{
    if (!isFolder(folder)) return true;
    for (const Entry& entry : listEntries(folder))
    {
        const std::string path = joined(folder, entry.name);
        if (!entry.folder)
        {
            ::unlink(path.c_str());
            continue;
        }
        if (removeSubfolders && (includingAudioFiles || entry.name != "AudioFiles"))
            deleteFolderTree(path.c_str(), false);
    }
    return true;
}

// Copies first and deletes the original only after the copy is complete, so a failure leaves the
// file where it was. "song.txt" becomes "song.txtBackup", replacing an earlier backup of that
// name.
bool moveToBackup(const char* path)
{
    if (path == nullptr || !fileExists(path) || isFolder(path)) return false;
    const std::string backup = std::string(path) + "Backup";
    if (!copyFile(path, backup.c_str(), false)) return false;
    return ::unlink(toSystemPath(path).c_str()) == 0;
}

bool makeNumberedBackup(const char* file, const char* replacement)
{
    if (file == nullptr) return false;
    // Folders are not backed up; the call reports success and does nothing, not even with a
    // replacement.
    if (isFolder(file)) return true;
    std::unique_ptr<XjString> parent(newParentFolder(file));
    if (parent == nullptr) return false;
    XjString backupFolder(parent->getText(), XjString::kPathReserve);
    appendPathComponent(backupFolder, "backup");
    ensureFolderExists(backupFolder.getText());
    XjString name("", XjString::kSmallReserve);
    getFileName(file, name);

    std::string chosen;
    std::string oldest;
    int64_t oldestTime = 0;
    // Stops at the first free number and meanwhile remembers the oldest backup seen. With only .0
    // and .1 present, .2 is taken; with .0 to .29 present and .4 the oldest, .4 is reused.
    for (int i = 0; i < kNumberedBackups && chosen.empty(); ++i)
    {
        const std::string candidate =
            joined(backupFolder.getText(), std::string(name.getText()) + "." + std::to_string(i));
        struct stat info;
        if (::stat(candidate.c_str(), &info) != 0)
            chosen = candidate;
        else if (oldest.empty() || static_cast<int64_t>(info.st_mtime) < oldestTime)
        {
            oldest = candidate;
            oldestTime = static_cast<int64_t>(info.st_mtime);
        }
    }
    if (chosen.empty()) chosen = oldest; // all in use: the oldest is replaced by the copy below
    // The backup must be complete before file is touched; if it fails, the replacement is not
    // used.
    if (!copyFile(file, chosen.c_str(), false)) return false;
    if (replacement == nullptr) return true;
    // The replacement takes the file's place in one rename, so the file is never missing.
    if (!copyFile(replacement, file, false)) return false;
    ::unlink(toSystemPath(replacement).c_str());
    return true;
}

bool renameFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) return false;
    // An existing file at the target is replaced, and both paths must be on the same file system.
    return std::rename(toSystemPath(from).c_str(), toSystemPath(to).c_str()) == 0;
}

bool renameReplacing(XjString& path, const char* find, const char* replacement)
{
    XjString target(path);
    // The replacement runs over the whole path, so a match in a folder name changes the target
    // folder too.
    target.replaceAll(find, replacement);
    if (!renameFile(path.getText(), target.getText())) return false;
    path = target;
    return true;
}

void renameExtensionInTree(const char* folder, const char* extension, const char* replacement)
{
    XjStringList files;
    // The list is complete before the first rename, so renamed files are not met again during the
    // walk.
    collectFilesRecursive(folder, files, false, nullptr);
    for (int i = 0; i < files.count; ++i)
    {
        XjString* path = files.stringAt(i);
        const char* ext = getExtension(path->getText());
        if (ext == nullptr || extension == nullptr || std::strcmp(ext, extension) != 0) continue;
        // Only the extension changes: the same text elsewhere in the path stays.
        std::string target(path->getText(), static_cast<size_t>(ext - path->getText()));
        // ext starts behind the dot, so target still ends with it: "a.txt" with "bak" becomes "a."
        // plus "bak", and a null replacement leaves "a.".
        target += replacement != nullptr ? replacement : "";
        renameFile(path->getText(), target.c_str());
    }
}

XjString* newStringFromFile(const char* path)
{
    if (!fileExists(path)) return nullptr;
    XjIFStream in(path);
    // Held by a smart pointer until the read succeeds, so a failed read frees it; after release
    // the caller owns the string.
    auto text = std::make_unique<XjString>();
    if (!in.readAll(*text)) return nullptr;
    return text.release();
}

void writeFolderMenuXml(const char* folder, const char* extension, XjString& text, const char* firstEntry,
                        bool withExtension, const char* excludedPrefix)
{
    ObjectArchive archive(&text);
    ArchiveElement out;
    archive.openForWrite(out);
    // Depth 0 is the top element and the only one that is given firstEntry.
    writeMenu(out, folder, extension, firstEntry, withExtension, excludedPrefix, 0);
    archive.close();
}

bool readDllVersion(const char* path, XjString& version)
{
    // Cleared before any check, so the caller does not keep an older text after the false result.
    version = "";
    if (!fileExists(path))
    {
        logMessage("readDllVersion: file does not exist %s", path != nullptr ? path : "");
        return false;
    }
    // path cannot be null here, because fileExists gives false for null.
    logMessage("readDllVersion: no version resource in %s", path);
    return false;
}
