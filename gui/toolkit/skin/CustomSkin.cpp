/*
 * Holds the values and image references of one custom page's skin and reads the values from the
 * attributes of a parsed skin element. The tables pair enum values with their names in skin files,
 * and the reading code walks them by index to build attribute names. There are two sets of
 * defaults: resetDefaults puts in the built-in values, while readAttributes uses the in-a-file
 * values for attributes the element leaves out. The image slots start null and are filled from
 * outside the class; a filled slot holds one reference, which releaseImages gives back.
 */
#include "gui/toolkit/skin/CustomSkin.h"

#include "foundation/ObjectArchive.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/ToolkitFonts.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <strings.h>

namespace
{
// Indexed by SkinPosition, so the order must match that enum. An entry missing at the end would be
// null, and readAttributes makes a std::string of every entry.
const char* const kPositionNames[kNumSkinPositions] = {
    "PatchName", "FolderIcon", "Steppers", "ImageInfoSettings", "Image", "Info", "IIS_TabButton", "AllControls",
    "OverlayGraphic_1", "OverlayGraphic_2", "OverlayGraphic_3", "OverlayGraphic_4", "ContainerBG", "SettingsBG",
    "InfoBG", "Arp", "Glide", "VelCurve", "Thinning", "LegalInfo", "SplashHotSpot", "Solo", "Scale", "Voice",
    "Gain", "Octave", "BendUp", "BendDown", "LearnMore", "Help"};

// In the order of SkinColourId; "Menu", for example, is read from MenuR, MenuG and MenuB.
const char* const kColourPrefixes[kNumSkinColours] = {
    "", "On", "Off", "Label", "Radio", "ContainerOn", "ContainerOff", "Menu", "PlainTextControl", "PatchName",
    "GroupLine", "Line"};

// In the order of SkinFrameImage. Some file names differ from their enum value: kSkinTabSwitch
// loads ImageInfoSettingsRadioButton and kSkinVUmeter loads VUmeter120.
const char* const kFrameImageNames[kNumSkinFrameImages] = {
    "FolderIcon", "HelpButton", "PatchStepperArrowUp", "PatchStepperArrowDown", "SettingsBackground",
    "ContainerBackground", "InfoBackground", "ArpButton", "GlideButton", "SoloButton", "VelocityCurvePoint",
    "ScrollBarTop", "ScrollBarMiddle", "ScrollBarBottom", "LockButton", "ThinningButton", "LegalInfoButton",
    "LearnMoreButton", "MenuStepper", "ImageInfoSettingsRadioButton", "VUmeter120", "VUmeterBackground",
    "ThumbnailMask", "OverlayGraphic_1", "OverlayGraphic_2", "OverlayGraphic_3", "OverlayGraphic_4"};

// In the order of SkinStyleFamily. parseStyleImageName takes the text before the first underscore
// as the family, so a name here must not contain an underscore.
const char* const kStyleFamilyNames[kNumSkinStyleFamilies] = {
    "KnobStack", "HorizSliderHandle", "HorizSliderSlot", "HorizSliderSlotHighlight", "VertSliderHandle",
    "VertSliderSlot", "VertSliderSlotHighlight", "OnOffButton", "SceneButton", "RadioKnobStack", "Graphic",
    "MenuBackground"};

/** Face and size attribute of each font family, its in-a-file defaults and its built-in values. */
struct SkinFontEntry
{
    const char* faceAttribute;
    // Null when a skin file cannot set the size; readAttributes then leaves the current size index
    // alone.
    const char* sizeAttribute;
    const char* fileFace;
    // A size index, not points: 4 means 14 points in skinFontPoints.
    int fileSize;
    const char* builtInFace;
    int builtInSize;
};

const SkinFontEntry kFontEntries[kNumSkinFonts] = {
    {"PatchNameFont", "PatchNameFontSize", "ArialMT", 4, "Arial Bold", 4},
    {"OnOffTextFont", "OnOffTextFontSize", "Arial-Black", 1, "Arial-Black", 3},
    {"PlainTextFont", "PlainTextFontSize", "Arial-Black", 1, "Arial-Black", 3},
    {"RadioFont", "RadioFontSize", "Arial-Black", 1, "Arial-Black", 2},
    {"ContainerFont", "ContainerFontSize", "ArialMT", 4, "ArialMT", 4},
    {"RadioKnobFont", nullptr, "Arial-Black", 3, "Arial-Black", 3},
    {"MenuFont", "MenuFontSize", "Arial-Black", 2, "Arial-Black", 2},
    {"LabelFont", "LabelFontSize", "Arial-Black", 1, "Arial-Black", 4}};

constexpr SkinColour kWhite{255, 255, 255, 255};
// Stands for "no patch name colour given": readAttributes passes it as the default and replaces it
// with the base colour if it comes back unchanged.
constexpr SkinColour kSkinPatchNameMarker{13, 13, 13, 255};

const SkinColour kBuiltInColours[kNumSkinColours] = {
    {94, 182, 255, 255},  {24, 45, 255, 255},   {92, 92, 92, 255},  {192, 192, 192, 255},
    {255, 255, 255, 255}, {0, 0, 0, 255},       {255, 255, 255, 255}, {94, 182, 255, 255},
    {214, 214, 221, 255}, {94, 182, 255, 255}, {92, 92, 92, 255},  {92, 92, 92, 255}};

/** Positions the reset takes from the part editor's frame layout. */
constexpr int kLayoutPositions[] = {kSkinPatchName, kSkinFolderIcon, kSkinSteppers, kSkinImageInfoSettings,
                                    kSkinImage,     kSkinSettingsBG, kSkinArp,      kSkinGlide,
                                    kSkinSolo,      kSkinOctave,     kSkinBendUp,   kSkinBendDown};
/** Positions the reset sets to 0, 0. */
constexpr int kZeroedPositions[] = {kSkinInfo, kSkinInfoBG, kSkinTabButton, kSkinVoice, kSkinScale, kSkinLearnMore};

// An index outside the table gives an empty text, not null, so the result can be compared or
// joined without a test.
const char* skinNameAt(const char* const* names, int count, int i)
{
    return i >= 0 && i < count ? names[i] : "";
}

// Takes the pointer by reference so that the slot itself becomes null and a second release of it
// does nothing.
void forgetSkinBitmap(CBitmap*& bitmap)
{
    if (bitmap != nullptr) bitmap->forget();
    bitmap = nullptr;
}

/** An integer attribute (decimal text with leading blanks and a sign; no digits give 0). */
int readSkinInt(const ArchiveElement& element, const std::string& name, int def)
{
    return element.getIntOr(name.c_str(), def);
}

/** A pixel number of a skin file held within low..high, so sums of a few of them stay far from overflow. */
double readSkinPixels(const ArchiveElement& element, const std::string& name, int def, int low, int high)
{
    // The default passes through the clamp too. With low 0, a file value of -5 gives 0.
    return double(std::clamp(readSkinInt(element, name, def), low, high));
}
} // namespace

const char* skinPositionName(int position) { return skinNameAt(kPositionNames, kNumSkinPositions, position); }
const char* skinColourPrefix(int colour) { return skinNameAt(kColourPrefixes, kNumSkinColours, colour); }
const char* skinFrameImageName(int image) { return skinNameAt(kFrameImageNames, kNumSkinFrameImages, image); }
const char* skinStyleFamilyName(int family) { return skinNameAt(kStyleFamilyNames, kNumSkinStyleFamilies, family); }

// The loader stores no display name for the slider slots and their highlights, so countStyles can
// go only by their images.
bool skinStyleFamilyIsNamed(int family)
{
    switch (family)
    {
        case kSkinHorizSliderSlot:
        case kSkinHorizSliderSlotHighlight:
        case kSkinVertSliderSlot:
        case kSkinVertSliderSlotHighlight:
            return false;
        default:
            return family >= 0 && family < kNumSkinStyleFamilies;
    }
}

int skinFontPoints(int sizeIndex)
{
    static constexpr int points[6] = {9, 10, 11, 12, 14, 18};
    // The fallback of 12 equals the points of index 3, the index parseFontSizeKeyword gives for
    // unknown text.
    return sizeIndex >= 0 && sizeIndex < 6 ? points[sizeIndex] : 12;
}

CFontDesc skinFamilyFont(const CustomSkin& skin, int family, int sizeIndex)
{
    // Out-of-range numbers are pulled to the nearest end: family -1 uses the patch name font, and
    // size index 9 becomes 5. If the face lookup finds nothing, ArialMT in the same size steps in.
    const std::string& face = skin.fonts[std::clamp(family, 0, kNumSkinFonts - 1)].face;
    const CFontDesc* font = getFontByDescription(face.c_str(), std::clamp(sizeIndex, 0, 5));
    return font != nullptr ? *font : CFontDesc("ArialMT", skinFontPoints(std::clamp(sizeIndex, 0, 5)));
}

int parseFontSizeKeyword(const char* keyword)
{
    // The null at index 3 keeps the other keywords in step with the table in skinFontPoints, so
    // "Big" gives 4, or 14 points.
    static constexpr const char* keywords[6] = {"VerySmall", "Smaller", "Small", nullptr, "Big", "VeryBig"};
    if (keyword != nullptr)
        for (int i = 0; i < 6; ++i)
            if (keywords[i] != nullptr && strcasecmp(keyword, keywords[i]) == 0) return i;
    return 3;
}

void readColourAttributes(const ArchiveElement& element, SkinColour& colour, const char* prefix, SkinColour def)
{
    const std::string p = prefix != nullptr ? prefix : "";
    // Each channel falls back on its own, so a file with only OnR keeps the default green and
    // blue. The mask wraps instead of clamping: 300 becomes 44 and -1 becomes 255.
    colour.red = static_cast<uint8_t>(readSkinInt(element, p + "R", def.red) & 0xff);
    colour.green = static_cast<uint8_t>(readSkinInt(element, p + "G", def.green) & 0xff);
    colour.blue = static_cast<uint8_t>(readSkinInt(element, p + "B", def.blue) & 0xff);
    colour.alpha = 255;
}

//==============================================================================
CustomSkin::CustomSkin()
{
    // Leaves hiRes at -1 and folder at "uninitialized", as their initialisers set them.
    resetDefaults(CustomSkinLayout{});
}

CustomSkin::~CustomSkin()
{
    releaseImages();
}

void CustomSkin::releaseImages()
{
    forgetSkinBitmap(background);
    for (CBitmap*& image : frameImages) forgetSkinBitmap(image);
    for (int f = 0; f < kNumSkinStyleFamilies; ++f)
        for (int s = 0; s < kStylesPerFamily; ++s)
        {
            forgetSkinBitmap(styleImages[f][s]);
            // Names go together with images because countStyles treats a slot with either one as
            // filled.
            styleNames[f][s].clear();
        }
}

void CustomSkin::resetDefaults(const CustomSkinLayout& layout)
{
    pagesFlag = 0;
    radialTextOffset = 0;
    for (int c = 0; c < kNumSkinColours; ++c) colours[c] = kBuiltInColours[c];
    for (int f = 0; f < kNumSkinFonts; ++f)
        fonts[f] = {kFontEntries[f].builtInFace, kFontEntries[f].builtInSize};
    for (bool& given : positionGiven) given = false;
    // The overlays, kSkinContainerBG, kSkinVelCurve, kSkinThinning, kSkinLegalInfo,
    // kSkinSplashHotSpot and kSkinGain are in neither list and are not set below, so they keep
    // their last coordinates even though their given flags are cleared.
    for (int p : kLayoutPositions) positions[p] = layout.positions[p];
    for (int p : kZeroedPositions) positions[p] = {};
    positions[kSkinAllControls] = {6.0, 9.0};
    positions[kSkinHelp] = {-999.0, -999.0};
    infoTextWidth = 400.0;
    infoTextHeight = 100.0;
    imageWidth = layout.imageWidth;
    imageHeight = layout.imageHeight;
}

// Overwrites what resetDefaults put in, layout positions included, even where the element has no
// attribute. The one value that survives is the size index of the radio knob font, which has no
// size attribute.
void CustomSkin::readAttributes(const ArchiveElement& element)
{
    const char* text = nullptr;
    pagesFlag = element.findAttribute("ImageInfoSettings", &text) && strcasecmp(text, "FixedImageMultiPages") == 0;
    hiRes = element.findAttribute("HiRes", &text) && strcasecmp(text, "Yes") == 0 ? 1 : 0;
    // Positions, offsets and sizes are untrusted: each is held to the page's size either way.
    constexpr int w = GOPane::kDefaultWidth, h = GOPane::kDefaultHeight;
    radialTextOffset = int32_t(readSkinPixels(element, "RadioKnobRadialTextOffset", 0, -h, h));

    for (int p = 0; p < kNumSkinPositions; ++p)
    {
        const bool hidden = p == kSkinSplashHotSpot || p == kSkinHelp;
        const int def = hidden ? -999 : 0;
        const std::string name = kPositionNames[p];
        positions[p] = {readSkinPixels(element, name + "X", def, -w, w), readSkinPixels(element, name + "Y", def, -h, h)};
        const char* given = nullptr;
        // Presence counts, not the value: X="0" and a missing X may both read as 0, and this flag
        // tells them apart. Either coordinate is enough.
        positionGiven[p] = element.findAttribute((name + "X").c_str(), &given) ||
                           element.findAttribute((name + "Y").c_str(), &given);
    }
    infoTextWidth = readSkinPixels(element, "InfoTextWidth", 400, 0, w);
    infoTextHeight = readSkinPixels(element, "InfoTextHeight", 100, 0, h);
    imageWidth = readSkinPixels(element, "ImageWidth", 300, 0, w);
    imageHeight = readSkinPixels(element, "ImageHeight", 125, 0, h);

    for (int c = 0; c < kNumSkinColours; ++c)
    {
        SkinColour def = kWhite;
        if (c == kSkinContainerOnColour) def = {0, 0, 0, 255};
        if (c == kSkinPatchNameColour) def = kSkinPatchNameMarker;
        readColourAttributes(element, colours[c], kColourPrefixes[c], def);
    }
    // Must follow the loop, which has read the base colour by then. Without any PatchName channel
    // the colour is still 13, 13, 13 and follows the base colour; with only PatchNameR="200" it is
    // 200, 13, 13 and stays.
    if (colours[kSkinPatchNameColour] == kSkinPatchNameMarker) colours[kSkinPatchNameColour] = colours[kSkinBaseColour];

    for (int f = 0; f < kNumSkinFonts; ++f)
    {
        const SkinFontEntry& entry = kFontEntries[f];
        fonts[f].face = element.findAttribute(entry.faceAttribute, &text) ? text : entry.fileFace;
        if (fonts[f].face.size() > ArchiveElement::kMaxTextLength) fonts[f].face.resize(ArchiveElement::kMaxTextLength);
        if (entry.sizeAttribute != nullptr)
            fonts[f].defaultSize =
                element.findAttribute(entry.sizeAttribute, &text) ? parseFontSizeKeyword(text) : entry.fileSize;
    }
}

int CustomSkin::countStyles(int family) const
{
    if (family < 0 || family >= kNumSkinStyleFamilies) return 0;
    // Stops at the first gap: with slots 0, 1 and 3 filled the result is 2, although styleImage
    // still returns slot 3.
    int n = 0;
    while (n < kStylesPerFamily && (styleImages[family][n] != nullptr || !styleNames[family][n].empty())) ++n;
    return n;
}

CBitmap* CustomSkin::styleImage(int family, int style) const
{
    if (family < 0 || family >= kNumSkinStyleFamilies || style < 0 || style >= kStylesPerFamily) return nullptr;
    // No reference is added for the caller; the slot keeps its own, which releaseImages drops.
    return styleImages[family][style];
}
