#pragma once

#include "platform/gui/CFontDesc.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ArchiveElement;
class CBitmap;

/** A position of the custom page's skin, in page pixels. */
struct SkinPoint
{
    double x = 0.0;
    double y = 0.0;
};

/** An opaque skin colour. */
struct SkinColour
{
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator== (const SkinColour&) const = default;
};

/** A font family of the skin: its face and the size index (0..5) new controls take. */
struct SkinFont
{
    std::string face;
    int defaultSize = 3;
};

/** The items the skin file places; each is read from the attributes <name>X and <name>Y. */
enum SkinPosition
{
    kSkinPatchName, kSkinFolderIcon, kSkinSteppers, kSkinImageInfoSettings, kSkinImage, kSkinInfo,
    kSkinTabButton, kSkinAllControls, kSkinOverlay1, kSkinOverlay2, kSkinOverlay3, kSkinOverlay4,
    kSkinContainerBG, kSkinSettingsBG, kSkinInfoBG, kSkinArp, kSkinGlide, kSkinVelCurve, kSkinThinning,
    kSkinLegalInfo, kSkinSplashHotSpot, kSkinSolo, kSkinScale, kSkinVoice, kSkinGain, kSkinOctave,
    kSkinBendUp, kSkinBendDown, kSkinLearnMore, kSkinHelp,
    kNumSkinPositions
};

/** The skin's colours; each is read from the attributes <prefix>R, <prefix>G and <prefix>B. */
enum SkinColourId
{
    kSkinBaseColour, kSkinOnColour, kSkinOffColour, kSkinLabelColour, kSkinRadioColour, kSkinContainerOnColour,
    kSkinContainerOffColour, kSkinMenuColour, kSkinPlainTextColour, kSkinPatchNameColour, kSkinGroupLineColour,
    kSkinLineColour,
    kNumSkinColours
};

/** The skin's font families. */
enum SkinFontFamily
{
    kSkinPatchNameFont, kSkinOnOffTextFont, kSkinPlainTextFont, kSkinRadioFont, kSkinContainerFont,
    kSkinRadioKnobFont, kSkinMenuFont, kSkinLabelFont,
    kNumSkinFonts
};

/** The frame images a skin may replace, each from "<name>.png" in the skin folder. */
enum SkinFrameImage
{
    kSkinFolderIconImage, kSkinHelpButton, kSkinStepperArrowUp, kSkinStepperArrowDown, kSkinSettingsBackground,
    kSkinContainerBackground, kSkinInfoBackground, kSkinArpButton, kSkinGlideButton, kSkinSoloButton,
    kSkinVelocityCurvePoint, kSkinScrollBarTop, kSkinScrollBarMiddle, kSkinScrollBarBottom, kSkinLockButton,
    kSkinThinningButton, kSkinLegalInfoButton, kSkinLearnMoreButton, kSkinMenuStepper, kSkinTabSwitch,
    kSkinVUmeter, kSkinVUmeterBackground, kSkinThumbnailMask, kSkinOverlayImage1, kSkinOverlayImage2,
    kSkinOverlayImage3, kSkinOverlayImage4,
    kNumSkinFrameImages
};

/** The image families that supply the controls' styles. */
enum SkinStyleFamily
{
    kSkinKnobStack, kSkinHorizSliderHandle, kSkinHorizSliderSlot, kSkinHorizSliderSlotHighlight,
    kSkinVertSliderHandle, kSkinVertSliderSlot, kSkinVertSliderSlotHighlight, kSkinOnOffButton, kSkinSceneButton,
    kSkinRadioKnobStack, kSkinGraphic, kSkinMenuBackground,
    kNumSkinStyleFamilies
};

/** Names used in skin files: position items, colour prefixes, font attributes, image files. */
const char* skinPositionName(int position);
const char* skinColourPrefix(int colour);
const char* skinFrameImageName(int image);
const char* skinStyleFamilyName(int family);
/** True for the families whose styles carry a display name. */
bool skinStyleFamilyIsNamed(int family);

/** Points of font size indices 0..5. */
int skinFontPoints(int sizeIndex);
/** The size index of a font size keyword, ignoring case; 3 for any other text. */
int parseFontSizeKeyword(const char* keyword);

/** The frame values the part editor gives the custom page when it builds it. */
struct CustomSkinLayout
{
    SkinPoint positions[kNumSkinPositions];
    double imageWidth = 300.0;
    double imageHeight = 125.0;
};

/**
    The skin state of one custom page: where the skin was found, the values its
    file set and references to its images in the process-wide disk-image cache.
    Releasing the images forgets the references; the cache keeps the pictures.
*/
class CustomSkin
{
public:
    static constexpr int kStylesPerFamily = 12;

    /** The folder found by the last lookup; "uninitialized" before the first one. */
    std::string folder = "uninitialized";
    /** 1 when the skin splits the page into pages. */
    int pagesFlag = 0;
    /** -1 until read; 1 when every image is a double-resolution image. */
    int hiRes = -1;
    SkinPoint positions[kNumSkinPositions];
    /** Whether the skin file gave the position (its X or Y attribute); false for every default. */
    bool positionGiven[kNumSkinPositions] = {};
    double infoTextWidth = 400.0;
    double infoTextHeight = 100.0;
    double imageWidth = 300.0;
    double imageHeight = 125.0;
    SkinColour colours[kNumSkinColours];
    SkinFont fonts[kNumSkinFonts];
    int32_t radialTextOffset = 0;

    CBitmap* background = nullptr;
    CBitmap* frameImages[kNumSkinFrameImages] = {};
    CBitmap* styleImages[kNumSkinStyleFamilies][kStylesPerFamily] = {};
    std::string styleNames[kNumSkinStyleFamilies][kStylesPerFamily];

    CustomSkin();
    ~CustomSkin();
    CustomSkin(const CustomSkin&) = delete;
    CustomSkin& operator= (const CustomSkin&) = delete;

    /** Forgets every frame image, the background and every style slot (images and names). */
    void releaseImages();
    /** Puts the built-in values in; the HiRes flag and the positions a skin leaves behind are kept. */
    void resetDefaults(const CustomSkinLayout& layout);
    /** Reads every value of a "CustomGraphics" element; absent attributes take their in-a-file values. */
    void readAttributes(const ArchiveElement& element);
    /** The number of styles a family offers: its slots from the first up to the first empty one. */
    int countStyles(int family) const;
    /** The image of style slot style (0..11) of family; null for an empty slot or numbers out of range. */
    CBitmap* styleImage(int family, int style) const;
};

/** One colour from the attributes <prefix>R, G and B (low eight bits each); def when all are absent. */
void readColourAttributes(const ArchiveElement& element, SkinColour& colour, const char* prefix,
                          SkinColour def);

/** The font of skin family (SkinFontFamily) at size index sizeIndex (held within 0..5), by the toolkit's face lookup. */
CFontDesc skinFamilyFont(const CustomSkin& skin, int family, int sizeIndex);
