#pragma once

#include "gui/toolkit/skin/CustomSkin.h"

#include <functional>
#include <string>
#include <vector>

/** What reading a skin file came to. */
enum class SkinFileStatus
{
    read,         ///< a "CustomGraphics" element was read
    absent,       ///< no skin file in the folder
    cannotOpen,   ///< unreadable, empty, too large or not well-formed XML
    notFormatted, ///< a document without an element
    otherElement  ///< the first element has another name: ignored
};

/** The message a custom page shows for a skin file status; "" when there is none. */
const char* skinFileMessage(SkinFileStatus status);

/** The largest skin file read, in bytes; a larger file counts as one that cannot be opened. */
constexpr size_t kMaxSkinFileBytes = 1u << 20;
/** The most folder entries examined for style images. */
constexpr int kMaxSkinFolderEntries = 2048;

/** Parses skin file text and, for a "CustomGraphics" element, reads its values into skin. */
SkinFileStatus readSkinText(const char* data, size_t size, CustomSkin& skin);
/** readSkinText on the file at path (absent when no such file). */
SkinFileStatus readSkinFile(const std::string& path, CustomSkin& skin);

/** A file name of the skin folder as a style image. */
struct StyleImageName
{
    enum Kind
    {
        notStyle, ///< the first part names no style family: ignored
        invalid,  ///< a family name with a missing or out-of-range number
        style     ///< slot of family, with its display name
    };
    Kind kind = notStyle;
    int family = -1;
    int slot = -1;
    std::string displayName;
};

/** Style images with an invalid name named in alerts; more are counted in one alert. */
constexpr int kMaxNamedInvalidStyles = 3;
/** The alert text before a style image's invalid file name. */
constexpr const char* kInvalidStylePrefix = "Warning: invalid bitmap file name ";

/** Longest display name kept from a style image's file name, in bytes. */
constexpr size_t kMaxStyleDisplayName = 64;

/** Splits a file name "<family>_<n>[_<display name>].<ext>" of the skin folder. */
StyleImageName parseStyleImageName(const char* fileName);

/** Where the part's current patch comes from. */
struct SkinPatchIdentity
{
    /** The library name the part engine reports for the patch. */
    std::string engineLibraryName;
    /** The library name the patch record holds. */
    std::string recordLibraryName;
    /** The patch file's path. */
    std::string patchPath;
};

/** The folder of an indexed library by name; false when the index does not know it. */
using SkinLibraryLookup = std::function<bool(const std::string& library, std::string& folder)>;

/** Finds the "Custom Graphics" folder of a patch; false when there is none. */
bool findCustomGraphicsFolder(const SkinPatchIdentity& patch, const SkinLibraryLookup& findLibrary,
                              std::string& folder);

/**
    Loads a custom page's skin: the folder lookup, the skin file, the background,
    the frame images and the style images. Runs on the editor's thread.
*/
class CustomSkinLoader
{
public:
    /** What a load has to tell the user. */
    struct Report
    {
        /** The message the page shows at the end of its rebuild; "" when none. */
        std::string message;
        /** Alerts to show at once: one per style image with an invalid name, or one for all when there are many. */
        std::vector<std::string> warnings;
        /** What became of the skin file; read when its values are in force. */
        SkinFileStatus fileStatus = SkinFileStatus::absent;
    };

    /** Re-reads the skin of a patch into skin. */
    static void load(CustomSkin& skin, const CustomSkinLayout& layout, const SkinPatchIdentity& patch,
                     const SkinLibraryLookup& findLibrary, Report& report);

    /**
        Whether the skin's images are double-resolution: the known flag unless
        forced, else read from the skin file of folder (failures go to report's warnings).
    */
    static bool readHiResFlag(CustomSkin& skin, const std::string& folder, bool force, Report& report);

    /** Loads folder/<name>.png when that file exists; leaves bitmap unchanged otherwise. */
    static void readSkinImage(const std::string& folder, const char* name, bool hiRes, CBitmap*& bitmap);

    /** Loads the style images of folder into skin's style slots. */
    static void readStyleImages(CustomSkin& skin, const std::string& folder, bool hiRes, Report& report);
};
