/*
 * Turns loose font descriptions and size codes into shared font objects. A description is reduced
 * to a face index and a bold flag, the index and size code are resolved to a face name and points,
 * and the cache is searched for that combination before a font is made. Unknown input falls back
 * to a default at each step instead of failing.
 */
#include "gui/toolkit/core/ToolkitFonts.h"

#include <algorithm>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// The position is the face index. fontFaceIndex returns some of these positions as plain numbers,
// so reordering the table means changing them too.
const char* const kFaceNames[] = {"ArialMT",         "Arial-Black",  "Lucida Console", "Courier New",
                                  "Times New Roman", "Impact",       "Georgia",        "Verdana",
                                  "Trebuchet MS",    "Comic Sans MS"};
constexpr int kFaceCount = 10;
constexpr int kPointSizes[] = {9, 10, 11, 12, 14, 18};
constexpr int kSizeCount = 6;

std::vector<std::unique_ptr<CFontDesc>>& fontCache()
{
    static std::vector<std::unique_ptr<CFontDesc>> cache;
    return cache;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}
} // namespace

int fontFaceIndex(const char* description, int* bold)
{
    if (bold != nullptr) *bold = 0;
    std::string name = description != nullptr ? description : "";
    // Case matters here, and everything from " Bold" on is dropped: "Verdana Bold Italic" becomes
    // "Verdana" with bold set, giving index 7.
    if (const auto cut = name.find(" Bold"); cut != std::string::npos)
    {
        if (bold != nullptr) *bold = 1;
        name.resize(cut);
    }
    for (int i = 0; i < kFaceCount; ++i)
        if (equalsNoCase(name, kFaceNames[i])) return i;
    // Looser matches come after the exact names. These substring tests are case-sensitive, while
    // the generic names below are not.
    if (name.find("Lucida") != std::string::npos || name.find("Monaco") != std::string::npos) return 2;
    if (name.find("Comic") != std::string::npos) return 9;
    if (name.find("Times") != std::string::npos) return 4;
    if (equalsNoCase(name, "serif")) return 4;
    if (equalsNoCase(name, "sans")) return 0;
    // Reached with a lower-case "bold", which the cut above leaves in place: "sans bold" gives
    // face 1 with the bold flag still 0, whereas "Sans Bold" gives face 0 with the flag set.
    if (equalsNoCase(name, "sans bold") || equalsNoCase(name, "sansbold")) return 1;
    if (equalsNoCase(name, "mono")) return 3;
    return 0;
}

const char* fontFaceName(int index)
{
    return kFaceNames[std::clamp(index, 0, kFaceCount - 1)];
}

int fontPointSize(int sizeCode)
{
    return sizeCode >= 0 && sizeCode < kSizeCount ? kPointSizes[sizeCode] : 12;
}

int fontSizeCode(int pointSize)
{
    for (int i = 0; i < kSizeCount; ++i)
        if (kPointSizes[i] == pointSize) return i;
    return 3;
}

int fontSizeCodeFromName(bool byName, const char* name, int pointSize, int* codeOut)
{
    // Code 3, 12 points, stays for a null name or one not listed below.
    int code = 3;
    if (byName)
    {
        const std::string n = name != nullptr ? name : "";
        if (equalsNoCase(n, "VerySmall"))
            code = 0;
        else if (equalsNoCase(n, "Smaller"))
            code = 1;
        else if (equalsNoCase(n, "Small"))
            code = 2;
        else if (equalsNoCase(n, "Big"))
            code = 4;
        else if (equalsNoCase(n, "VeryBig"))
            code = 5;
    }
    else
        code = fontSizeCode(pointSize);
    if (codeOut != nullptr) *codeOut = code;
    return code;
}

const CFontDesc* getFont(int faceIndex, int sizeCode, bool bold)
{
    const char* face = fontFaceName(faceIndex);
    const int points = fontPointSize(sizeCode);
    const int32_t style = bold ? kBoldFace : kNormalFace;
    auto& cache = fontCache();
    // The search uses the resolved values, so indices 9 and 99, both clamped to the last face,
    // share one font.
    for (const auto& font : cache)
        if (font->getStyle() == style && font->getSize() == points && font->getName() == face)
            return font.get();
    // The vector holds pointers, so fonts handed out earlier stay at their address when it grows.
    cache.push_back(std::make_unique<CFontDesc>(face, points, style));
    return cache.back().get();
}

const CFontDesc* getFontByDescription(const char* description, int sizeCode)
{
    int bold = 0;
    const int face = fontFaceIndex(description, &bold);
    return getFont(face, sizeCode, bold != 0);
}

int fontCacheSize()
{
    return static_cast<int>(fontCache().size());
}
