/*
 * Finds the skin folder that belongs to a patch, parses its skin file into a CustomSkin and fills
 * the skin's image slots from the same folder. CustomSkinLoader::load fixes the order: old images
 * and values go first, then the file is read, then the double-resolution flag is settled, and last
 * the images load with that flag. A missing or unreadable skin file does not stop the images from
 * loading, but a missing folder does. File problems travel as a SkinFileStatus, become text in
 * skinFileMessage and reach the caller through the Report.
 */
#include "gui/toolkit/skin/CustomSkinLoader.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/BitmapNotFromResourceFile.h"
#include "platform/gui/CBitmap.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* kSkinFileName = "Graphics.xml";
constexpr const char* kSkinFolderName = "Custom Graphics";

/** An archive that parses text of a known length, bytes of every value included. */
class SkinTextArchive : public ObjectArchive
{
public:
    SkinTextArchive() : ObjectArchive(nullptr) {}
    /** Parses the text; the status of a text that does not parse. */
    bool parse(const char* data, size_t size, ArchiveElement& element, SkinFileStatus& failure)
    {
        if (finishRead(data, size, "Graphics.xml", element)) return true;
        // The archive refuses a well-formed document without an element under this error text.
        failure = std::strcmp(getErrorText(), "no element") == 0 ? SkinFileStatus::notFormatted
                                                                  : SkinFileStatus::cannotOpen;
        return false;
    }
};

/** The whole file, or false when it cannot be read or is larger than kMaxSkinFileBytes. */
bool readBoundedSkinFile(const std::string& path, std::string& content)
{
    // The text is appended, so content must come in empty. After a failure it may hold the first
    // part of the file.
    XjIFStream stream(path.c_str());
    if (!stream.isOpen()) return false;
    char buffer[16384];
    for (;;)
    {
        const int64_t n = stream.read(buffer, int64_t(sizeof(buffer)));
        if (n < 0) return false;
        if (n == 0) return true;
        // Tested before the append, so content never grows past the limit; a file of exactly
        // kMaxSkinFileBytes still passes.
        if (content.size() + size_t(n) > kMaxSkinFileBytes) return false;
        content.append(buffer, size_t(n));
    }
}

// Adds a slash only where one is needed: "a" and "a/" with "b" both give "a/b". An empty folder
// gives the bare name, not a path from the root.
std::string joinSkinPath(const std::string& folder, const char* name)
{
    if (!folder.empty() && folder.back() != '/') return folder + "/" + name;
    return folder + name;
}

// The search resumes after the inserted text, so the loop ends even if to contains from. An empty
// from would match forever and must not be passed.
void replaceSkinPathText(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

/** Decimal integer like the skin file's: leading blanks, a sign, digits; false when no digit follows. */
bool parseSkinNumber(const std::string& text, long& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    // strtol gives 0 when there are no digits, so that case is caught here and value stays
    // untouched. Text after the digits is ignored: "3abc" gives 3.
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return false;
    value = std::strtol(text.c_str() + i, nullptr, 10);
    return true;
}
} // namespace

const char* skinFileMessage(SkinFileStatus status)
{
    switch (status)
    {
        case SkinFileStatus::cannotOpen: return "Default custom graphics xml file cannot be opened ... check contents";
        case SkinFileStatus::notFormatted: return "Custom graphics xml file not formatted properly";
        // The statuses read, absent and otherElement give an empty text, which load takes as
        // nothing to report.
        default: return "";
    }
}

// The skin is changed only in the last step, after the size, syntax and root element checks, so
// any status other than read leaves its values as they were.
SkinFileStatus readSkinText(const char* data, size_t size, CustomSkin& skin)
{
    if (data == nullptr || size == 0 || size > kMaxSkinFileBytes) return SkinFileStatus::cannotOpen;
    SkinTextArchive archive;
    ArchiveElement document;
    SkinFileStatus failure = SkinFileStatus::cannotOpen;
    if (!archive.parse(data, size, document, failure)) return failure;
    ArchiveElement root;
    if (!document.nextChild(root)) return SkinFileStatus::notFormatted;
    if (std::strcmp(root.name.getText(), "CustomGraphics") != 0) return SkinFileStatus::otherElement;
    skin.readAttributes(root);
    return SkinFileStatus::read;
}

SkinFileStatus readSkinFile(const std::string& path, CustomSkin& skin)
{
    // Tested first so that a folder without a skin file gives absent, which has no message,
    // instead of cannotOpen.
    if (!fileExists(path.c_str())) return SkinFileStatus::absent;
    std::string content;
    if (!readBoundedSkinFile(path, content)) return SkinFileStatus::cannotOpen;
    return readSkinText(content.data(), content.size(), skin);
}

// Splits names of the form family_number_name: "KnobStack_3_Gold.png" gives family KnobStack, slot
// 2 and display name "Gold". A name outside the known families returns early with the result's
// initial kind; a known family with a missing or unusable number is invalid, so the caller can
// warn about it.
StyleImageName parseStyleImageName(const char* fileName)
{
    StyleImageName result;
    if (fileName == nullptr) return result;
    std::string base = fileName;
    // Cuts at the last dot, so "KnobStack_3_v1.2.png" keeps "v1.2" as its display name.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);

    const size_t first = base.find('_');
    const std::string familyName = base.substr(0, first);
    for (int f = 0; f < kNumSkinStyleFamilies; ++f)
        if (familyName == skinStyleFamilyName(f)) result.family = f;
    if (result.family < 0) return result;

    result.kind = StyleImageName::invalid;
    if (first == std::string::npos) return result;
    const size_t second = base.find('_', first + 1);
    long number = 0;
    // Reads just the part between the first two underscores, or the rest if there is only one.
    // Numbers run from 1 to 12, so "KnobStack_13.png" is invalid; a number too big for long is
    // held at its limit by strtol and fails the same test.
    if (!parseSkinNumber(base.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                         number)
        || number < 1 || number > CustomSkin::kStylesPerFamily)
        return result;

    result.kind = StyleImageName::style;
    result.slot = int(number) - 1;
    // The name ends at the next underscore: in "KnobStack_3_Gold_x" the marks are at 11 and 16,
    // giving 16 - 11 - 1 = 4 characters. Without a third underscore npos makes the count huge, and
    // substr stops at the end of the text.
    if (second != std::string::npos)
        result.displayName = base.substr(second + 1, base.find('_', second + 1) - second - 1);
    if (result.displayName.size() > kMaxStyleDisplayName) result.displayName.resize(kMaxStyleDisplayName);
    if (result.displayName.empty()) result.displayName = "Style " + std::to_string(number);
    return result;
}

// Asks the library lookup first and falls back to searching the patch path for the recorded
// library name. The output folder is written only on success.
bool findCustomGraphicsFolder(const SkinPatchIdentity& patch, const SkinLibraryLookup& findLibrary,
                              std::string& folder)
{
    if (!patch.engineLibraryName.empty() && findLibrary)
    {
        std::string libraryFolder;
        if (findLibrary(patch.engineLibraryName, libraryFolder) && libraryFolder.size() >= 2)
        {
            const std::string candidate = joinSkinPath(libraryFolder, kSkinFolderName);
            if (isFolder(candidate.c_str()))
            {
                folder = candidate;
                return true;
            }
        }
    }

    std::string name = patch.recordLibraryName;
    const std::string& path = patch.patchPath;
    if (name.size() < 2 || name.size() > 255 || path.size() < 2) return false;
    // Both names are looked for in the path as a folder called "User".
    if (name == "User Veskar" || name == "User Tolmere") name = "User";

    std::string needle = "/" + name + "/";
    size_t at = path.find(needle);
    if (at == std::string::npos)
    {
        needle = "\\" + name + "\\";
        at = path.find(needle);
    }
    if (at == std::string::npos) return false;
    // A second match further along the path wins over the first, which gives the deeper folder.
    if (const size_t later = path.find(needle, at + needle.size()); later != std::string::npos) at = later;

    // Keeps the path up to and including the library name. For library "Keys" and
    // "/Data/Multis/Keys/A" the match is at 12, so 12 + 1 + 4 = 17 characters remain,
    // "/Data/Multis/Keys", which then becomes "/Data/Patches/Keys".
    std::string candidate = path.substr(0, at + 1 + name.size());
    replaceSkinPathText(candidate, "/Multis/", "/Patches/");
    replaceSkinPathText(candidate, "/Setups/", "/Patches/");
    candidate = joinSkinPath(candidate, kSkinFolderName);
    if (!isFolder(candidate.c_str())) return false;
    folder = candidate;
    return true;
}

//==============================================================================
void CustomSkinLoader::load(CustomSkin& skin, const CustomSkinLayout& layout, const SkinPatchIdentity& patch,
                            const SkinLibraryLookup& findLibrary, Report& report)
{
    // Comes before the lookup so that a patch without a skin folder ends up with built-in values,
    // and because readSkinImage leaves a slot alone when its file is missing.
    skin.releaseImages();
    skin.resetDefaults(layout);

    std::string folder;
    const bool found = findCustomGraphicsFolder(patch, findLibrary, folder);
    // Empty when nothing was found, which differs from the "uninitialized" of a skin that was
    // never looked up.
    skin.folder = folder;
    if (!found) return;

    const SkinFileStatus status = readSkinFile(joinSkinPath(folder, kSkinFileName), skin);
    report.fileStatus = status;
    if (const char* message = skinFileMessage(status); *message != 0)
    {
        // The rebuild shows this message; reading the flag again would only alert the same fault twice.
        report.message = message;
        if (skin.hiRes == -1) skin.hiRes = 0;
    }

    // After a successful read the flag is already 0 or 1, so this does not parse the file a second
    // time.
    const bool hiRes = readHiResFlag(skin, folder, false, report);
    readSkinImage(folder, "Background", hiRes, skin.background);
    for (int i = 0; i < kNumSkinFrameImages; ++i)
        readSkinImage(folder, skinFrameImageName(i), hiRes, skin.frameImages[i]);
    readStyleImages(skin, folder, hiRes, report);
}

// Returns the stored flag unless it is still -1 or force is set. A forced reading that fails adds
// a warning and keeps the earlier flag.
bool CustomSkinLoader::readHiResFlag(CustomSkin& skin, const std::string& folder, bool force, Report& report)
{
    if (skin.hiRes != -1 && !force) return skin.hiRes == 1;
    const std::string path = joinSkinPath(folder, kSkinFileName);
    if (!folder.empty() && fileExists(path.c_str()))
    {
        std::string content;
        SkinTextArchive archive;
        ArchiveElement document, root;
        // This starting value also covers a file that cannot be read, since parse is then never
        // called.
        SkinFileStatus failure = SkinFileStatus::cannotOpen;
        if (!readBoundedSkinFile(path, content) || !archive.parse(content.data(), content.size(), document, failure))
            report.warnings.push_back(skinFileMessage(failure));
        else if (!document.nextChild(root))
            report.warnings.push_back(skinFileMessage(SkinFileStatus::notFormatted));
        else if (std::strcmp(root.name.getText(), "CustomGraphics") == 0)
        {
            const char* text = nullptr;
            skin.hiRes = root.findAttribute("HiRes", &text) && strcasecmp(text, "Yes") == 0 ? 1 : 0;
        }
    }
    // Settles an unknown flag as 0, so later calls without force do not open the file again.
    if (skin.hiRes == -1) skin.hiRes = 0;
    return skin.hiRes == 1;
}

void CustomSkinLoader::readSkinImage(const std::string& folder, const char* name, bool hiRes, CBitmap*& bitmap)
{
    const std::string path = joinSkinPath(folder, name) + ".png";
    if (!fileExists(path.c_str())) return;
    CBitmap* loaded = getDiskBitmap(path.c_str(), hiRes);
    if (loaded == nullptr) return;
    // The old reference is dropped only once the new image is there, so a missing or failed file
    // leaves the slot unchanged.
    if (bitmap != nullptr) bitmap->forget();
    bitmap = loaded;
}

void CustomSkinLoader::readStyleImages(CustomSkin& skin, const std::string& folder, bool hiRes, Report& report)
{
    XjStringList names;
    listFolderEntries(folder.c_str(), names, false);
    // Entries beyond the limit are ignored, whatever their names.
    const int count = names.count < kMaxSkinFolderEntries ? names.count : kMaxSkinFolderEntries;
    std::vector<std::string> invalidNames;
    int invalidCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const XjString* entry = names.stringAt(i);
        if (entry == nullptr) continue;
        const char* fileName = entry->getText();
        // Only plain names are joined to the folder; an entry with a separator could lead to
        // another one.
        if (std::strchr(fileName, '/') != nullptr || std::strchr(fileName, '\\') != nullptr) continue;

        const StyleImageName style = parseStyleImageName(fileName);
        if (style.kind == StyleImageName::notStyle) continue;
        if (style.kind == StyleImageName::invalid)
        {
            // Only the first few names are stored, while invalidCount goes on counting for the
            // closing line of the alert.
            if (invalidNames.size() < size_t(kMaxNamedInvalidStyles))
                invalidNames.push_back(std::string(kInvalidStylePrefix) + fileName);
            ++invalidCount;
            continue;
        }
        // Two files can claim one slot, such as "KnobStack_3_Gold.png" and "KnobStack_3_Red.png".
        // The later entry wins, and the reference of the earlier image is given back first.
        CBitmap*& slot = skin.styleImages[style.family][style.slot];
        if (slot != nullptr) slot->forget();
        slot = getDiskBitmap(joinSkinPath(folder, fileName).c_str(), hiRes);
        if (skinStyleFamilyIsNamed(style.family)) skin.styleNames[style.family][style.slot] = style.displayName;
    }
    // A few bad names get an alert each; a folder full of them gets one alert naming the first few and the count.
    if (invalidCount <= kMaxNamedInvalidStyles)
    {
        report.warnings.insert(report.warnings.end(), invalidNames.begin(), invalidNames.end());
        return;
    }
    std::string alert;
    for (const std::string& line : invalidNames) alert += line + "\n";
    // With two bad names more than the limit, this reads "... and 2 more invalid bitmap file
    // names".
    alert += "... and " + std::to_string(invalidCount - kMaxNamedInvalidStyles) + " more invalid bitmap file names";
    report.warnings.push_back(alert);
}
