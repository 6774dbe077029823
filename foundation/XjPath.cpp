/*
 * Takes path text apart, joins it, compares it and converts it between absolute and relative form.
 * Much of the work is done on a copy in "/" form; since this swaps single bytes, positions found
 * in the copy also hold in the caller's text. Conversion to a relative path tries the cheap cases
 * first (same path, path below the base) and then walks up to a common folder.
 * resolveAgainstFolders() repeats that conversion over a list of folders until one fits. Functions
 * that return a new string hand its ownership to the caller.
 */
#include "foundation/XjPath.h"

#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"

#include <cstring>
#include <vector>

namespace
{
std::string forwardSlashed(const char* path)
{
    std::string s = path != nullptr ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool isBareDrive(const std::string& s)
{
    return s.size() == 2 && s[1] == ':';
}

/** The non-empty components of text, split at both separators. */
std::vector<std::string> splitComponents(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text)
    {
        if (isPathSeparator(c))
        {
            // Empty pieces are skipped, so leading, trailing and doubled separators add nothing:
            // "/a//b/" gives "a" and "b".
            if (!current.empty()) parts.push_back(current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

const char* findNamePart(const char* path, bool wholeWhenNone, bool slashOnly)
{
    if (path == nullptr) return nullptr;
    const size_t length = std::strlen(path);
    // The search begins one byte before the last, so a trailing separator does not count: "a/b/"
    // gives "b/" rather than an empty name. Text shorter than two bytes is not searched.
    for (size_t i = length >= 2 ? length - 1 : 0; i-- > 0;)
        if (path[i] == '/' || (!slashOnly && path[i] == '\\')) return path + i + 1;
    return wholeWhenNone ? path : nullptr;
}
} // namespace

std::string toSystemPath(const char* path)
{
    return forwardSlashed(path);
}

//==============================================================================
void appendPathComponent(XjString& path, const char* name)
{
    const uint32_t length = path.getLength();
    if (length == 0 || path.getText()[length - 1] != '/') path.append("/");
    path.append(name);
}

void appendPathComponent(XjString& path, const XjString& name)
{
    appendPathComponent(path, name.getText());
}

XjString* newJoinedPath(const char* base, const char* name)
{
    auto* joined = new XjString(base != nullptr ? base : "", XjString::kPathReserve);
    appendPathComponent(*joined, name);
    return joined;
}

void joinPathInto(const char* base, XjString& out, const char* name)
{
    out = base != nullptr ? base : "";
    appendPathComponent(out, name);
}

//==============================================================================
XjString* newParentFolder(const char* path)
{
    if (path == nullptr || std::strlen(path) <= 1) return nullptr;
    std::string s(path, std::min<size_t>(std::strlen(path), 1023));
    // Adding the separator here and removing it below makes "/a/b" and "/a/b/" take the same way.
    // "/a/b/" has three separators, loses the last, is cut before "b" and gives "/a".
    if (!isPathSeparator(s.back())) s += '/';
    size_t separators = 0;
    for (char c : s)
        separators += isPathSeparator(c) ? 1 : 0;
    if (separators < 2) return nullptr;
    s.pop_back();
    const size_t last = s.find_last_of("/\\");
    s.resize(last == std::string::npos ? 0 : last);
    // "/a" passes the count of two separators but is cut to nothing here, so it has no parent.
    if (s.empty()) return nullptr;
    if (isBareDrive(s)) s += '\\';
    return new XjString(s.c_str());
}

void getFileName(const char* path, XjString& out)
{
    std::string s = path != nullptr ? path : "";
    if (!s.empty() && isPathSeparator(s.back())) s.pop_back();
    size_t cut = s.rfind('/');
    if (cut == std::string::npos) cut = s.rfind('\\');
    out = (cut == std::string::npos ? s : s.substr(cut + 1)).c_str();
}

XjString* newFileName(const char* path)
{
    auto* name = new XjString("", XjString::kSmallReserve);
    getFileName(path, *name);
    return name;
}

XjString* newFileNameWithoutExtension(const char* path)
{
    XjString* name = newFileName(path);
    // For "x/a.b/" a separator follows the last dot, so there is no extension and the name stays
    // "a.b". From "a.tar.gz" just ".gz" is removed.
    if (getExtension(path) != nullptr) name->truncateAtLast(".");
    return name;
}

const char* findFileNamePart(const char* path, bool wholeWhenNone)
{
    return findNamePart(path, wholeWhenNone, false);
}

const char* findFileNamePartSlashOnly(const char* path, bool wholeWhenNone)
{
    return findNamePart(path, wholeWhenNone, true);
}

const char* getExtension(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return nullptr;
    // A separator behind the dot, as in "a.b/c", means that the dot belongs to a folder name. A
    // dot at the very end gives an empty extension, not null.
    for (const char* p = dot; *p != 0; ++p)
        if (isPathSeparator(*p)) return nullptr;
    return dot + 1;
}

bool getPathComponent(const char* path, int index, XjString* out, int* componentCount)
{
    std::string s = path != nullptr ? std::string(path, std::min<size_t>(std::strlen(path), 511)) : "";
    if (isBareDrive(s))
    {
        if (componentCount != nullptr) *componentCount = 0;
        return false;
    }
    if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
    const std::vector<std::string> parts = splitComponents(s);
    const bool folder = isFolder(path);
    // For "/a/b/c.txt" that is not a folder there are 3 parts and the count is 2. Index 2 still
    // copies "c.txt" to out, although the function then returns false. With no parts the count
    // stays 0 instead of going to -1.
    if (componentCount != nullptr)
        *componentCount = static_cast<int>(parts.size()) - (folder || parts.empty() ? 0 : 1);
    if (index < 0 || index >= static_cast<int>(parts.size())) return false;
    if (out != nullptr) *out = parts[static_cast<size_t>(index)].c_str();
    return folder || index != static_cast<int>(parts.size()) - 1;
}

int getPathDepth(const char* path)
{
    int depth = 0;
    getPathComponent(path, 0, nullptr, &depth);
    return depth;
}

const char* pathRemainderBelow(const char* path, const char* base)
{
    if (path == nullptr || base == nullptr || !isAbsolutePath(path)) return nullptr;
    // Compare on whole components: base without its trailing separators must be
    // followed by a separator in path, and something must follow that.
    size_t baseLength = std::strlen(base);
    while (baseLength > 0 && isPathSeparator(base[baseLength - 1]))
        --baseLength;
    const size_t pathLength = std::strlen(path);
    // There must be room for a separator and at least one more byte: base "/a" needs a path of 4
    // bytes or more, such as "/a/b". For base "/" the stripped length is 0, and the path's own
    // leading separator is the boundary.
    if (pathLength < baseLength + 2) return nullptr;
    for (size_t i = 0; i < baseLength; ++i)
        if (path[i] != base[i] && !(isPathSeparator(path[i]) && isPathSeparator(base[i]))) return nullptr;
    if (!isPathSeparator(path[baseLength])) return nullptr;
    return path + baseLength + 1;
}

bool pathBelowAfterLevels(const char* base, const char* path, XjString& out, int levels)
{
    if (base == nullptr || *base == 0) return false;
    const std::string b = forwardSlashed(base);
    const std::string p = forwardSlashed(path);
    // A null path becomes "" and fails here against the non-empty base, so the pointer arithmetic
    // on path below is not reached with null.
    if (p.compare(0, b.size(), b) != 0)
    {
        out = "";
        return false;
    }
    size_t position = b.size();
    if (position < p.size() && p[position] == '/') ++position;
    for (int level = 0; level < levels; ++level)
    {
        const size_t slash = p.find('/', position);
        if (slash == std::string::npos)
        {
            // The last component to skip may lack a slash behind it; out then becomes empty. For
            // base "/a" and path "/a/b/c", 1 level gives "c", 2 levels give "" and 3 levels return
            // false.
            if (level + 1 < levels || position >= p.size()) return false;
            position = p.size();
            break;
        }
        position = slash + 1;
    }
    out = path + position;
    return true;
}

//==============================================================================
int pathsDiffer(const char* a, const char* b)
{
    const std::string x = forwardSlashed(a);
    const std::string y = forwardSlashed(b);
    return x == y ? 0 : 1;
}

bool pathStartsWith(const char* path, const char* prefix)
{
    const std::string p = forwardSlashed(path);
    const std::string q = forwardSlashed(prefix);
    return p.compare(0, q.size(), q) == 0;
}

void toForwardSlashes(XjString& path)
{
    path.replaceChar('\\', '/');
}

void toBackslashes(XjString& path)
{
    path.replaceChar('/', '\\');
}

bool isAbsolutePath(const char* path)
{
    if (path == nullptr || *path == 0) return false;
    // The first byte is known not to be 0, so path[1] is at worst the terminator.
    return isPathSeparator(path[0]) || path[1] == ':';
}

void normalizeDotDot(XjString& path)
{
    const char* text = path.getText();
    // Text without an inner step leaves here untouched, backslashes and doubled separators
    // included. Past this point the path is rebuilt with single "/" separators.
    if (std::strstr(text, "/../") == nullptr && std::strstr(text, "/./") == nullptr &&
        std::strstr(text, "\\..\\") == nullptr && std::strstr(text, "\\.\\") == nullptr)
        return;
    if (path.getLength() > 2047) return;

    std::vector<std::string> kept;
    for (const std::string& part : splitComponents(text))
    {
        if (part == ".") continue;
        // A ".." with nothing before it to take back is kept, and a kept ".." is not cancelled by
        // the next one: "../a/./../b" becomes "../b".
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else
            kept.push_back(part);
    }
    std::string result = isPathSeparator(text[0]) ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0) result += '/';
        result += kept[i];
    }
    path = result.c_str();
}

int convertPathRelativeTo(const char* path, bool toAbsolute, const char* base, XjString* out,
                          bool noParentSteps)
{
    if (base == nullptr || out == nullptr) return 0;
    const char* text = path != nullptr ? path : "";
    *out = text;

    if (toAbsolute)
    {
        if (*text == 0)
        {
            *out = base;
            return 1;
        }
        if (isAbsolutePath(text)) return 0;
        joinPathInto(base, *out, text);
        return 1;
    }

    if (!isAbsolutePath(text)) return 0;
    // Equality is tested first because pathRemainderBelow() needs something behind the base and
    // would give null for the base itself.
    if (pathsDiffer(text, base) == 0)
    {
        *out = "./";
        return 1;
    }
    if (const char* rest = pathRemainderBelow(text, base))
    {
        *out = rest;
        return 1;
    }

    const std::string p = forwardSlashed(text);
    std::string common = forwardSlashed(base);
    while (!common.empty() && common.back() == '/')
        common.pop_back();

    if (noParentSteps)
    {
        // For path "/x/proj/a/b" and base "/y/proj", "proj" is found at position 3, and the text
        // from position 8, "a/b", is the result. If nothing follows the found name, the function
        // returns 0 and out still holds the copy of path.
        const size_t slash = common.rfind('/');
        const std::string last = slash == std::string::npos ? common : common.substr(slash + 1);
        const size_t found = last.empty() ? std::string::npos : p.find(last);
        if (found == std::string::npos || found + last.size() + 1 >= p.size()) return 0;
        *out = text + found + last.size() + 1;
        return 1;
    }

    const std::string fullBase = common;
    for (;;)
    {
        const size_t slash = common.rfind('/');
        common.resize(slash == std::string::npos ? 0 : slash);
        // A root or a bare drive does not count as a common folder, so "/a/b" and "/c/d" end here.
        if (common.size() <= 1 || isBareDrive(common))
        {
            *out = "";
            return 0;
        }
        // The common folder must end on a component boundary of the path.
        if (p.compare(0, common.size(), common) == 0 && p.size() > common.size() && p[common.size()] == '/')
            break;
    }
    if (p.size() < common.size() + 2)
    {
        *out = "";
        return 0;
    }
    // One step leaves the base folder itself, and each "/" in the part of it below the common
    // folder adds one. Base "/a/b/c" and path "/a/d/e" share "/a", so 2 steps give "../../d/e".
    int steps = 1;
    for (size_t i = common.size() + 1; i < fullBase.size(); ++i)
        steps += fullBase[i] == '/' ? 1 : 0;
    std::string relative;
    for (int i = 0; i < steps; ++i)
        relative += "../";
    relative += p.substr(common.size() + 1);
    *out = relative.c_str();
    return 1;
}

int resolveAgainstFolders(const char* path, bool toAbsolute, const XjStringList& folders, XjString& out)
{
    // Conversions write into this separate string, so out stays as it was when no folder fits.
    XjString candidate("", XjString::kPathReserve);
    for (int i = 0; i < folders.count; ++i)
    {
        const XjString* folder = folders.stringAt(i);
        if (folder == nullptr) continue;
        if (convertPathRelativeTo(path, toAbsolute, folder->getText(), &candidate, false) == 0) continue;
        if (toAbsolute && !fileExists(candidate)) continue;
        out = candidate;
        return 1;
    }
    return 0;
}
