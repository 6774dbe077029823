/*
 * Parses, follows and writes link files. readSymlink turns one file into a target path, and
 * resolveSymlinks feeds each target back into it until a path is no longer a link. createSymlink
 * works the other way: it cleans the target with normalizePath, drops the folders shared with the
 * link and climbs out of the rest with "../". Reader and writer both count the link file itself as
 * one level, so that rule can only change on both sides together.
 */
#include "foundation/XjSymlink.h"

#include "foundation/PackedArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kLinkPrefix = "<SYMLINK";

/** The stored text of a link file, or false when the bytes are not a well-formed link. */
bool parseLinkText(const std::string& bytes, std::string& stored)
{
    if (bytes.size() < 8 || bytes.compare(0, 8, kLinkPrefix) != 0) return false;
    const size_t equals = bytes.find('=');
    const size_t close = bytes.rfind('>');
    if (equals == std::string::npos || close == std::string::npos || close < 3) return false;
    // For <SYMLINK target="../a" /> the "=" is at 15 and the ">" at 24, so begin is 17 and end is
    // 21, which cuts out the four bytes ../a.
    const size_t begin = equals + 2; // behind =" .
    const size_t end = close - 3;    // before " /> .
    if (end < begin || end > bytes.size()) return false;
    // An embedded NUL is refused below because the path is handed on through c_str() and would end
    // early there.
    stored = bytes.substr(begin, end - begin);
    // A stored target always begins with ".." (the step out of the link itself).
    return stored.compare(0, 2, "..") == 0 && (stored.size() == 2 || stored[2] == '/') &&
           stored.find('\0') == std::string::npos;
}
} // namespace

bool readSymlink(const char* linkPath, XjString* target, XjString* relative)
{
    if (linkPath == nullptr || *linkPath == 0) return false;
    XjIFStream stream(linkPath, 0);
    if (!stream.isOpen()) return false;
    char buffer[1024];
    const int64_t n = stream.read(buffer, sizeof buffer);
    std::string stored;
    if (n <= 0 || !parseLinkText(std::string(buffer, static_cast<size_t>(n)), stored)) return false;

    std::string folder = linkPath;
    // Without this, a path ending in "/" would lose only that slash at the cut, and the link's own
    // name would stay in the folder.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t cut = folder.find_last_of("/\\");
    folder.resize(cut == std::string::npos ? 0 : cut);

    // Dropping ".." leaves the slash that joins the parts: link /A/B/link storing ../../C/file
    // gives /A/B plus /../C/file. The remaining ".." is not resolved here.
    if (target != nullptr) *target = (folder + stored.substr(2)).c_str();
    if (relative != nullptr)
        *relative = ("../" + (stored.size() > 3 ? stored.substr(3) : std::string())).c_str();
    return true;
}

void resolveSymlinks(const char* path, XjString& out)
{
    // Set before the loop so that both early returns leave the unchanged path in out.
    out = path != nullptr ? path : "";
    XjString current(path != nullptr ? path : "", XjString::kPathReserve);
    XjString next("", XjString::kPathReserve);
    int hops = 0;
    while (readSymlink(current.getText(), &next, nullptr))
    {
        // A chain of 32 links is still followed; the 33rd successful read gives up.
        if (++hops > kMaxSymlinkHops) return; // a cycle or an absurd chain: the path is used as it is
        current = next;
    }
    if (hops == 0) return;
    resolveArchiveDotDot(current);
    out = current;
}

bool writeSymlinkFile(const char* linkPath, const char* text)
{
    if (linkPath == nullptr || text == nullptr) return false;
    const std::string line = std::string("<SYMLINK target=\"") + text + "\" />";
    return writeFileAtomically(linkPath, line.data(), line.size());
}

bool createSymlink(const char* linkPath, const char* targetPath, bool resolveTarget)
{
    if (linkPath == nullptr || targetPath == nullptr) return false;
    XjString target(targetPath, XjString::kPathReserve);
    if (resolveTarget) resolveSymlinks(targetPath, target);
    XjString normalized("", XjString::kPathReserve);
    const std::string targetText = toSystemPath(target.getText());
    normalizePath(targetText.c_str(), normalized);
    std::string t = normalized.getText();
    // normalizePath drops a leading "/"; an absolute target keeps it here so that
    // it lines up with the link's own absolute path.
    if (!targetText.empty() && targetText[0] == '/' && (t.empty() || t[0] != '/')) t.insert(0, "/");
    const std::string link = toSystemPath(linkPath);

    // Index just past the last slash both paths share. Cutting at a slash rather than at the first
    // difference keeps names whole: /A/Bob and /A/Bill share "/A/", not "/A/B".
    size_t common = 0;
    for (size_t i = 0; i < link.size() && i < t.size() && link[i] == t[i]; ++i)
        if (link[i] == '/') common = i + 1;

    // Counts the components of the link below the shared part, its own name included; a run of
    // slashes counts once. Link /A/B/link and target /A/C/file have common 3, so "B/link" makes 2
    // levels and the stored text is ../../C/file.
    int levels = 0;
    bool inComponent = false;
    for (size_t i = common; i < link.size(); ++i)
    {
        if (link[i] == '/')
            inComponent = false;
        else if (!inComponent)
        {
            inComponent = true;
            ++levels;
        }
    }
    std::string stored;
    for (int i = 0; i < levels; ++i)
        stored += "../";
    stored += t.substr(common);
    return writeSymlinkFile(linkPath, stored.c_str());
}

void normalizePath(const char* path, XjString& out)
{
    const std::string input = path != nullptr ? path : "";
    std::vector<std::string> kept;
    size_t used = 0;
    size_t start = 0;
    while (start <= input.size() && used < 256)
    {
        size_t slash = input.find('/', start);
        if (slash == std::string::npos) slash = input.size();
        const std::string part = input.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) continue;
        // A ".." uses up one of the 256 as well, an empty component does not.
        ++used;
        if (part == "..")
        {
            if (kept.empty())
            {
                // Work done so far is discarded: "a/../../b" comes back whole, while "/a/b/../c"
                // becomes "a/c".
                out = input.c_str();
                return;
            }
            kept.pop_back();
        }
        else
        {
            kept.push_back(part);
        }
    }
    std::string result;
    for (size_t i = 0; i < kept.size(); ++i)
        result += (i > 0 ? "/" : "") + kept[i];
    out = result.c_str();
}
