// Custom page skins: the skin file's attributes read into the skin state, damaged
// and hostile files refused with the page's messages, style image names, the
// lookup of a patch's skin folder and whole loads of folders with real PNG files
// written by python3's zlib.

#include "gui/toolkit/skin/CustomSkinLoader.h"
#include "gui/toolkit/core/GOPane.h"

#include "foundation/tests/TempFolder.h"
#include "platform/gui/CBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
/** Writes a width x height grey PNG with Debian's python3 (not with our own code). */
bool writeSkinPng(const std::string& path, int width, int height)
{
    // The script is written beside the image, under a name such as KnobStack_0.png.py that begins
    // like a style image's. It is removed again before returning, so the skin folder holds just
    // the picture when a test loads it.
    const std::string script = path + ".py";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // python3 opens it. Rows are 8-bit RGB behind a filter byte of 0: an 8 x 6 image has 6 rows of
    // 1 + 3 * 8 = 25 bytes, 150 before compression. Backslashes are doubled so that Python, not
    // the C++ compiler, turns the escapes into bytes.
    std::ofstream(script) << "import struct, sys, zlib\n"
                             "w, h = " << width << ", " << height << "\n"
                             "raw = b''.join(b'\\x00' + b'\\x80' * (3 * w) for y in range(h))\n"
                             "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                             "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
                             "png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
                             "open(sys.argv[1], 'wb').write(png)\n";
    // The paths stand in single quotes because the skin folder's name, "Custom Graphics", has a
    // space that the shell would otherwise split at.
    const bool ok = std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()) == 0;
    std::filesystem::remove(script);
    return ok;
}

// Passes the string's own size rather than relying on a terminator, so zero bytes inside the text
// reach the parser; two of the damaged-file cases depend on this.
SkinFileStatus readSkinString(const std::string& text, CustomSkin& skin)
{
    return readSkinText(text.data(), text.size(), skin);
}

// Alpha is fixed at 255, so comparing with a skin colour also checks that the colour read is
// opaque.
SkinColour skinRgb(int r, int g, int b)
{
    return {uint8_t(r), uint8_t(g), uint8_t(b), 255};
}

/** A frame layout whose every built-in position is (100 + i, 200 + i). */
CustomSkinLayout skinTestLayout()
{
    // Each position differs from the others and its x from its y, so a mixed-up index or axis
    // shows: position 3 is (103, 203). The image size 320 x 140 differs from the 300 x 125 a skin
    // file implies, which tells a later test where a size came from.
    CustomSkinLayout layout;
    for (int i = 0; i < kNumSkinPositions; ++i) layout.positions[i] = {100.0 + i, 200.0 + i};
    layout.imageWidth = 320;
    layout.imageHeight = 140;
    return layout;
}
} // namespace

TEST(CustomSkinFile, AnEmptyElementGivesTheInAFileValues)
{
    CustomSkin skin;
    // An element without attributes still counts as read and sets its own family of values, unlike
    // a patch without a skin file: label colour 255 here against 192 there, image width 300 here
    // against the layout's 320 there.
    ASSERT_EQ(readSkinString("<CustomGraphics/>", skin), SkinFileStatus::read);
    for (int p = 0; p < kNumSkinPositions; ++p)
    {
        // Two positions start at -999 when the file does not mention them; the others start at 0
        // on both axes.
        const double expected = p == kSkinHelp || p == kSkinSplashHotSpot ? -999.0 : 0.0;
        EXPECT_EQ(skin.positions[p].x, expected) << skinPositionName(p);
        EXPECT_EQ(skin.positions[p].y, expected) << skinPositionName(p);
    }
    for (int c = 0; c < kNumSkinColours; ++c)
        EXPECT_EQ(skin.colours[c], c == kSkinContainerOnColour ? skinRgb(0, 0, 0) : skinRgb(255, 255, 255))
            << skinColourPrefix(c);
    // Indexed by font number, like the faces below. These are size classes, not points;
    // skinFontPoints turns class 3 into 12 points.
    const int sizes[kNumSkinFonts] = {4, 1, 1, 1, 4, 3, 2, 1};
    const char* faces[kNumSkinFonts] = {"ArialMT", "Arial-Black", "Arial-Black", "Arial-Black", "ArialMT",
                                        "Arial-Black", "Arial-Black", "Arial-Black"};
    for (int f = 0; f < kNumSkinFonts; ++f)
    {
        EXPECT_EQ(skin.fonts[f].face, faces[f]) << f;
        // The radio knob font is left out of the size comparison; its entry in sizes just keeps
        // the table in step with the font numbers. Its face is still checked above.
        if (f != kSkinRadioKnobFont) { EXPECT_EQ(skin.fonts[f].defaultSize, sizes[f]) << f; }
    }
    EXPECT_EQ(skin.pagesFlag, 0);
    EXPECT_EQ(skin.hiRes, 0);
    EXPECT_EQ(skin.infoTextWidth, 400);
    EXPECT_EQ(skin.imageWidth, 300);
    EXPECT_EQ(skin.imageHeight, 125);
}

TEST(CustomSkinFile, AttributeValuesAreReadAsTheFileWritesThem)
{
    CustomSkin skin;
    // One element gathers the odd spellings: mixed letter case, numbers out of range, numbers with
    // leading spaces or trailing letters, empty values, and attributes given for one axis or
    // channel alone.
    ASSERT_EQ(readSkinString("<CustomGraphics HiRes='yEs' ImageInfoSettings='fixedIMAGEmultipages' "
                             "LabelR='300' LabelG='-1' LabelB=' 12abc' OnR='x' R='7' G='8' B='9' "
                             "PatchNameR='13' PatchNameG='13' PatchNameB='13' "
                             "MenuFontSize='Medium' RadioFontSize='' LabelFontSize='verysmall' PatchNameFontSize='VeryBig' "
                             "LabelFont='Helvetica' PatchNameX='-12' PatchNameY='+34' AllControlsX='5' "
                             "RadioKnobRadialTextOffset='-3' ImageWidth='280'/>",
                             skin),
              SkinFileStatus::read);
    // Letter case does not matter in the values: "yEs" switches the flag on, and
    // "fixedIMAGEmultipages" below is recognised as well.
    EXPECT_EQ(skin.hiRes, 1);
    EXPECT_EQ(skin.pagesFlag, 1);
    // A channel keeps the low 8 bits of its number: 300 becomes 300 - 256 = 44 and -1 becomes 255.
    // Of " 12abc" the leading number counts, giving 12.
    EXPECT_EQ(skin.colours[kSkinLabelColour], skinRgb(44, 255, 12));
    // "x" holds no number and reads as 0, while the absent OnG and OnB keep 255. A bad value and a
    // missing one therefore differ.
    EXPECT_EQ(skin.colours[kSkinOnColour], skinRgb(0, 255, 255));
    EXPECT_EQ(skin.colours[kSkinBaseColour], skinRgb(7, 8, 9));
    // The file writes 13, 13, 13 for the patch name, yet the result is the base colour 7, 8, 9 and
    // not a near-black. This depends on R, G and B being known by the time the patch name's colour
    // is settled.
    EXPECT_EQ(skin.colours[kSkinPatchNameColour], skinRgb(7, 8, 9));
    EXPECT_EQ(skin.fonts[kSkinMenuFont].defaultSize, 3);
    // An empty size gives class 3, the same as "Medium".
    EXPECT_EQ(skin.fonts[kSkinRadioFont].defaultSize, 3);
    EXPECT_EQ(skin.fonts[kSkinLabelFont].defaultSize, 0);
    EXPECT_EQ(skin.fonts[kSkinPatchNameFont].defaultSize, 5);
    EXPECT_EQ(skin.fonts[kSkinLabelFont].face, "Helvetica");
    EXPECT_EQ(skin.positions[kSkinPatchName].x, -12);
    EXPECT_EQ(skin.positions[kSkinPatchName].y, 34);
    EXPECT_EQ(skin.positions[kSkinAllControls].x, 5);
    // An axis left out is filled in by itself: AllControlsX is given, so x is 5, and y takes the
    // in-a-file value 0.
    EXPECT_EQ(skin.positions[kSkinAllControls].y, 0);
    EXPECT_EQ(skin.radialTextOffset, -3);
    EXPECT_EQ(skin.imageWidth, 280);
    EXPECT_EQ(skinFontPoints(skin.fonts[kSkinMenuFont].defaultSize), 12);
}

TEST(CustomSkinFile, DamagedAndHostileFilesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* what;
        // A std::string and not a char pointer, because some cases contain zero bytes.
        std::string text;
        SkinFileStatus status;
    };
    // The text would be well formed, so its size is the one reason to refuse it: the padding alone
    // is as long as the limit, and the 24 characters around it take the total past it.
    const std::string huge = "<CustomGraphics R='1' " + std::string(kMaxSkinFileBytes, ' ') + "/>";
    // 5000 opening tags make 15000 bytes, far below the size limit, so the refusal has to come
    // from parsing. The depth would also show a parser that runs out of stack.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    // The explicit lengths 9 and 24 keep the zero bytes; without them std::string would stop at
    // the first one and "nul inside" would become just another truncated element. The last case
    // shows that the element's name is matched with its letter case, unlike attribute values.
    const Case cases[] = {
        {"empty", "", SkinFileStatus::cannotOpen},
        {"truncated element", "<CustomGraphics R='1' G=", SkinFileStatus::cannotOpen},
        {"unclosed quote", "<CustomGraphics R='1/>", SkinFileStatus::cannotOpen},
        {"binary", std::string("\x89PNG\0\0\xff<\x01", 9), SkinFileStatus::cannotOpen},
        {"nul inside", std::string("<CustomGraphics R='1'\0/>", 24), SkinFileStatus::cannotOpen},
        {"too large", huge, SkinFileStatus::cannotOpen},
        {"nested too deep", deep, SkinFileStatus::cannotOpen},
        {"declaration only", "<?xml version=\"1.0\"?>", SkinFileStatus::notFormatted},
        {"comment only", "<?xml version=\"1.0\"?><!-- no element -->", SkinFileStatus::notFormatted},
        {"other element", "<customgraphics R='1'/>", SkinFileStatus::otherElement},
    };
    for (const Case& c : cases)
    {
        CustomSkin skin;
        // Taken from a fresh skin instead of written as a literal, so the test holds whatever the
        // starting colour is. Several cases carry R='1', which would show up here if part of a
        // refused file were applied.
        const SkinColour before = skin.colours[kSkinBaseColour];
        EXPECT_EQ(readSkinString(c.text, skin), c.status) << c.what;
        EXPECT_EQ(skin.colours[kSkinBaseColour], before) << c.what;
        // -1 is the state of a fresh skin whose flag has not been settled; a file that was read
        // leaves 0 or 1. Refused text must not settle it.
        EXPECT_EQ(skin.hiRes, -1) << c.what;
    }
    EXPECT_STREQ(skinFileMessage(SkinFileStatus::cannotOpen),
                 "Default custom graphics xml file cannot be opened ... check contents");
    EXPECT_STREQ(skinFileMessage(SkinFileStatus::notFormatted), "Custom graphics xml file not formatted properly");
    // A file with another element is ignored silently, so it has no message.
    EXPECT_STREQ(skinFileMessage(SkinFileStatus::otherElement), "");
}

TEST(CustomSkinFile, HostilePixelNumbersAreHeldToThePageSize)
{
    // Every position, size and offset a file writes lands within the page's size either way.
    constexpr double w = GOPane::kDefaultWidth, h = GOPane::kDefaultHeight;
    struct Case
    {
        const char* text;
        // Expected results for one text in three roles. position is the x value, from which y is
        // derived further down; size is for widths and heights; offset is for the radial text
        // offset.
        double position, size, offset;
    };
    // Positions lie within -w..w, sizes within 0..w or 0..h, and the offset within -h..h. Numbers
    // too long for an int end at the nearer bound instead of wrapping round. Reading stops at the
    // first character that cannot continue a whole number: "1e9" is 1, " 640px" is 640 and "nan"
    // is 0. -999 is inside the position range and stays as it is, but as a size it becomes 0.
    const Case cases[] = {
        {"2147483647", w, w, h},
        {"99999999999999999999", w, w, h},
        {"2000000000", w, w, h},
        {"-2147483648", -w, 0, -h},
        {"-99999999999", -w, 0, -h},
        {"nan", 0, 0, 0},
        {"1e9", 1, 1, 1},
        {"-999", -999, 0, -999},
        {" 640px", 640, 640, 640},
    };
    for (const Case& c : cases)
    {
        // Builds one element that gives the same text to both axes of every position, to the four
        // sizes and to the offset, so a field that misses its limit fails under its own name.
        std::string text = "<CustomGraphics";
        for (int p = 0; p < kNumSkinPositions; ++p)
            for (const char* axis : {"X", "Y"})
                text += std::string(" ") + skinPositionName(p) + axis + "='" + c.text + "'";
        for (const char* size : {"InfoTextWidth", "InfoTextHeight", "ImageWidth", "ImageHeight"})
            text += std::string(" ") + size + "='" + c.text + "'";
        text += std::string(" RadioKnobRadialTextOffset='") + c.text + "'/>";
        CustomSkin skin;
        ASSERT_EQ(readSkinString(text, skin), SkinFileStatus::read) << c.text;
        for (int p = 0; p < kNumSkinPositions; ++p)
        {
            EXPECT_EQ(skin.positions[p].x, c.position) << c.text << " " << skinPositionName(p);
            // The table holds the x result, so y is limited once more by the page's height:
            // "2147483647" gives x = w but y = h.
            EXPECT_EQ(skin.positions[p].y, std::clamp(c.position, -h, h)) << c.text << " " << skinPositionName(p);
        }
        EXPECT_EQ(skin.infoTextWidth, c.size) << c.text;
        EXPECT_EQ(skin.imageWidth, c.size) << c.text;
        // Heights follow the same pattern: an oversized number gives w for a width and h for a
        // height.
        EXPECT_EQ(skin.infoTextHeight, std::min(c.size, h)) << c.text;
        EXPECT_EQ(skin.imageHeight, std::min(c.size, h)) << c.text;
        EXPECT_EQ(skin.radialTextOffset, c.offset) << c.text;
    }
}

TEST(CustomSkinFile, StyleImageNames)
{
    struct Case
    {
        const char* file;
        StyleImageName::Kind kind;
        int family;
        int slot;
        const char* name;
    };
    // File numbers count from 1 and slots from 0, so KnobStack_12 is slot 11, while 0 and 13 are
    // out of range. The display name ends at the next underscore ("A" from "_A_B"), and a missing
    // or empty one becomes "Style <n>". An extension is not required, a space before the number is
    // accepted, and the family must match in letter case. An invalid name still reports its
    // family.
    const Case cases[] = {
        {"KnobStack_1.png", StyleImageName::style, kSkinKnobStack, 0, "Style 1"},
        {"KnobStack_2_Vintage.png", StyleImageName::style, kSkinKnobStack, 1, "Vintage"},
        {"KnobStack_12_A_B.png", StyleImageName::style, kSkinKnobStack, 11, "A"},
        {"KnobStack_3_.png", StyleImageName::style, kSkinKnobStack, 2, "Style 3"},
        {"MenuBackground_ 4.x.png", StyleImageName::style, kSkinMenuBackground, 3, "Style 4"},
        {"HorizSliderSlotHighlight_5", StyleImageName::style, kSkinHorizSliderSlotHighlight, 4, "Style 5"},
        {"KnobStack_0.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"KnobStack_13.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"KnobStack_-1.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"KnobStack_99999999999999999999.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"KnobStack.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"KnobStack_x.png", StyleImageName::invalid, kSkinKnobStack, -1, ""},
        {"knobstack_1.png", StyleImageName::notStyle, -1, -1, ""},
        {"Background.png", StyleImageName::notStyle, -1, -1, ""},
        {"OverlayGraphic_1.png", StyleImageName::notStyle, -1, -1, ""},
        {"", StyleImageName::notStyle, -1, -1, ""},
    };
    for (const Case& c : cases)
    {
        const StyleImageName parsed = parseStyleImageName(c.file);
        EXPECT_EQ(parsed.kind, c.kind) << c.file;
        EXPECT_EQ(parsed.family, c.family) << c.file;
        // Slot and display name are compared for valid style images alone; for the other kinds the
        // table's -1 and "" are placeholders.
        if (c.kind != StyleImageName::style) continue;
        EXPECT_EQ(parsed.slot, c.slot) << c.file;
        EXPECT_EQ(parsed.displayName, c.name) << c.file;
    }
    // The display name here would be 5000 characters long; it is cut to 64, and the file name
    // remains a valid style.
    const std::string longName = "Graphic_1_" + std::string(5000, 'n') + ".png";
    EXPECT_EQ(parseStyleImageName(longName.c_str()).displayName.size(), kMaxStyleDisplayName);
}

TEST(CustomSkinFolder, APatchFindsItsLibrarysSkin)
{
    TempFolder temp;
    const std::string root = temp.path() + "/Settings Library";
    for (const char* f : {"/Patches/User/Custom Graphics", "/Patches/Factory/Strata/Custom Graphics",
                          "/Indexed/Custom Graphics"})
        std::filesystem::create_directories(root + f);
    // Stands in for the library index and knows a single library. For other names it returns false
    // and leaves folder alone.
    const SkinLibraryLookup index = [&](const std::string& library, std::string& folder) {
        if (library != "Indexed") return false;
        folder = root + "/Indexed";
        return true;
    };
    struct Case
    {
        SkinPatchIdentity patch;
        std::string folder;
    };
    // With an empty engine name, the record's library name is looked for in the patch's path. A
    // patch under Multis still gets the skin under Patches. "Indexed" comes from the index, so its
    // path need not exist. "Unknown" finds nothing although the record and the path both say
    // Strata. The remaining cases give a record name absent from the path, names whose folder has
    // no skin, and an empty path.
    const Case cases[] = {
        {{"", "User Veskar", root + "/Patches/User/Pads/Warm.hcp"}, root + "/Patches/User/Custom Graphics"},
        {{"Strata", "Strata", root + "/Multis/Factory/Strata/Big.hcm"}, root + "/Patches/Factory/Strata/Custom Graphics"},
        {{"Indexed", "Other", "/nowhere/x.hcp"}, root + "/Indexed/Custom Graphics"},
        {{"Unknown", "Strata", root + "/Patches/Factory/Strata/x/Strata/p.hcp"}, ""},
        {{"", "Strata", root + "/Patches/Factory/Other/p.hcp"}, ""},
        {{"", "S", root + "/Patches/S/p.hcp"}, ""},
        {{"", std::string(256, 'L'), root + "/" + std::string(256, 'L') + "/p.hcp"}, ""},
        {{"", "User", ""}, ""},
    };
    for (const Case& c : cases)
    {
        // A marker value: when the lookup fails, the caller's string must come back as it was.
        std::string found = "unchanged";
        EXPECT_EQ(findCustomGraphicsFolder(c.patch, index, found), !c.folder.empty()) << c.patch.patchPath;
        EXPECT_EQ(found, c.folder.empty() ? "unchanged" : c.folder) << c.patch.patchPath;
    }
}

/** A library folder with a skin of real images beside a patch of that library. */
class CustomSkinLoad : public ::testing::Test
{
protected:
    // Declared first because the members below build their paths from it, and members are
    // initialised in order of declaration.
    TempFolder temp;
    std::string skinFolder = temp.path() + "/Lib/Patches/Bank/Custom Graphics";
    // The engine name is empty, so the skin is found through the record name "Bank" and the path;
    // the loads can therefore pass nullptr for the index. The file p.hcp is never created, since
    // the path alone is used.
    SkinPatchIdentity patch{"", "Bank", temp.path() + "/Lib/Patches/Bank/p.hcp"};
    CustomSkinLayout layout = skinTestLayout();

    void SetUp() override { std::filesystem::create_directories(skinFolder); }

    void png(const std::string& name, int width = 8, int height = 6)
    {
        // A failed ASSERT leaves this helper but not the calling test, which runs on and then
        // reports further failures caused by the missing image.
        ASSERT_TRUE(writeSkinPng(skinFolder + "/" + name, width, height)) << "python3 is needed";
    }
};

TEST_F(CustomSkinLoad, AHiResSkinWithStylesAndFrameImages)
{
    writeTestFile(skinFolder + "/Graphics.xml", "<CustomGraphics HiRes='Yes' LabelR='1' AllControlsX='3'/>");
    png("Background.png", 40, 20);
    png("FolderIcon.png");
    // Mixes three valid KnobStack numbers with a gap at 3, three invalid names, one name in the
    // wrong letter case and one image of another family.
    for (const char* name : {"KnobStack_1.png", "KnobStack_2_Vintage.png", "KnobStack_4.png", "KnobStack_0.png",
                             "KnobStack_13.png", "KnobStack.png", "knobstack_1.png", "VertSliderSlot_2.png"})
        png(name);
    // The name is valid but the content is not an image, which separates the two checks at the end
    // of this test.
    writeTestFile(skinFolder + "/Graphic_1_Broken.png", "not a picture");

    CustomSkin skin;
    CustomSkinLoader::Report report;
    CustomSkinLoader::load(skin, layout, patch, nullptr, report);
    EXPECT_EQ(skin.folder, skinFolder);
    EXPECT_EQ(report.message, "");
    // The alerts come in file name order, not in the order the files were written: '.' sorts
    // before '_', so KnobStack.png is first. Three is still within kMaxNamedInvalidStyles, so each
    // gets its own alert. knobstack_1.png names no family and causes none.
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"Warning: invalid bitmap file name KnobStack.png",
                                                          "Warning: invalid bitmap file name KnobStack_0.png",
                                                          "Warning: invalid bitmap file name KnobStack_13.png"}));
    EXPECT_EQ(skin.hiRes, 1);
    EXPECT_EQ(skin.colours[kSkinLabelColour].red, 1);
    EXPECT_EQ(skin.positions[kSkinAllControls].x, 3);
    ASSERT_NE(skin.background, nullptr);
    // The file is 40 x 20 pixels; as a double-resolution image it measures half of that, 20 x 10.
    EXPECT_EQ(skin.background->getWidth(), 20);
    EXPECT_EQ(skin.background->getHeight(), 10);
    EXPECT_NE(skin.frameImages[kSkinFolderIconImage], nullptr);
    EXPECT_EQ(skin.frameImages[kSkinHelpButton], nullptr);

    // Slots 0, 1 and 3 hold images, but the count is 2: it ends at the first empty slot, here slot
    // 2. The image beyond the gap is loaded all the same.
    EXPECT_EQ(skin.countStyles(kSkinKnobStack), 2);
    EXPECT_EQ(skin.styleNames[kSkinKnobStack][0], "Style 1");
    EXPECT_EQ(skin.styleNames[kSkinKnobStack][1], "Vintage");
    EXPECT_NE(skin.styleImages[kSkinKnobStack][3], nullptr);
    EXPECT_NE(skin.styleImages[kSkinVertSliderSlot][1], nullptr);
    // The image is there without a display name, although the parser makes up "Style <n>" for a
    // file name that has none. An empty name therefore does not mean an empty slot.
    EXPECT_EQ(skin.styleNames[kSkinVertSliderSlot][1], "");
    // A picture that cannot be decoded leaves its slot null while its display name is kept, so the
    // image pointer, not the name, tells whether a style can be used.
    EXPECT_EQ(skin.styleImages[kSkinGraphic][0], nullptr);
    EXPECT_EQ(skin.styleNames[kSkinGraphic][0], "Broken");
}

TEST_F(CustomSkinLoad, AFolderFullOfBadStyleNamesGivesOneAlert)
{
    // Bad names are only listed, never decoded: empty files will do.
    for (int i = 0; i < 500; ++i) writeTestFile(skinFolder + "/KnobStack_" + std::to_string(100 + i) + ".png", "");
    writeTestFile(skinFolder + "/Graphic_0.png", "");
    png("KnobStack_1.png");

    CustomSkin skin;
    CustomSkinLoader::Report report;
    CustomSkinLoader::load(skin, layout, patch, nullptr, report);
    ASSERT_EQ(report.warnings.size(), 1u);
    const std::string& alert = report.warnings.front();
    // Three newlines separate four lines: three named files and the closing count.
    EXPECT_EQ(std::count(alert.begin(), alert.end(), '\n'), kMaxNamedInvalidStyles);
    size_t named = 0;
    // Searching again from at + 1 steps past the match just found; starting from at would find the
    // same one for ever.
    for (size_t at = alert.find(kInvalidStylePrefix); at != std::string::npos; at = alert.find(kInvalidStylePrefix, at + 1))
        ++named;
    EXPECT_EQ(named, size_t(kMaxNamedInvalidStyles));
    // 501 invalid names less the 3 that are named leaves 498 in the count.
    EXPECT_NE(alert.find("... and " + std::to_string(501 - kMaxNamedInvalidStyles) + " more invalid bitmap file names"),
              std::string::npos)
        << alert;
    // The good file of the same folder still loads.
    EXPECT_EQ(skin.countStyles(kSkinKnobStack), 1);
}

TEST_F(CustomSkinLoad, ADamagedSkinFileIsReportedAndItsImagesStillLoad)
{
    // The element is never closed, so the whole file is refused, including the LabelR that could
    // be made out.
    writeTestFile(skinFolder + "/Graphics.xml", "<CustomGraphics LabelR='1' ");
    png("SoloButton.png");
    CustomSkin skin;
    CustomSkinLoader::Report report;
    CustomSkinLoader::load(skin, layout, patch, nullptr, report);
    EXPECT_EQ(report.message, "Default custom graphics xml file cannot be opened ... check contents");
    // A load reports a bad skin file through message; warnings is left for style image names.
    // readHiResFlag, in contrast, puts the same text into warnings.
    EXPECT_TRUE(report.warnings.empty());
    // These are the values of a skin without a file: 192 and not the 1 written in the damaged
    // text, and 6 and not the 0 of an empty element.
    EXPECT_EQ(skin.colours[kSkinLabelColour], skinRgb(192, 192, 192));
    EXPECT_EQ(skin.positions[kSkinAllControls].x, 6);
    // The load settles the flag at 0 even though the file could not be read; it does not stay at
    // -1.
    EXPECT_EQ(skin.hiRes, 0);
    EXPECT_NE(skin.frameImages[kSkinSoloButton], nullptr);
}

TEST_F(CustomSkinLoad, APatchWithoutASkinAfterOneWithASkin)
{
    writeTestFile(skinFolder + "/Graphics.xml",
                  "<CustomGraphics GainX='7' SplashHotSpotX='9' PatchNameX='5' AllControlsX='1' LabelR='1'/>");
    png("OverlayGraphic_1.png");
    png("MenuBackground_1.png");
    CustomSkin skin;
    CustomSkinLoader::Report report;
    CustomSkinLoader::load(skin, layout, patch, nullptr, report);
    // Makes sure the overlay image was really loaded; otherwise the null check after the second
    // load would prove nothing.
    ASSERT_NE(skin.frameImages[kSkinOverlayImage1], nullptr);

    // No such folder exists, so the lookup fails. The same skin and report objects are used again,
    // which is what lets values of the first skin show through.
    const SkinPatchIdentity plain{"", "Plain", temp.path() + "/Plain/p.hcp"};
    CustomSkinLoader::load(skin, layout, plain, nullptr, report);
    EXPECT_EQ(skin.folder, "");
    // Gain and the splash hot spot keep the previous skin's 7 and 9, whereas the patch name goes
    // back to the layout and AllControls to its fixed (6, 9). A load without a skin is thus not a
    // full reset of the positions.
    EXPECT_EQ(skin.positions[kSkinGain].x, 7);
    EXPECT_EQ(skin.positions[kSkinSplashHotSpot].x, 9);
    EXPECT_EQ(skin.positions[kSkinPatchName].x, layout.positions[kSkinPatchName].x);
    EXPECT_EQ(skin.positions[kSkinAllControls].x, 6);
    EXPECT_EQ(skin.positions[kSkinAllControls].y, 9);
    EXPECT_EQ(skin.positions[kSkinHelp].x, -999);
    EXPECT_EQ(skin.colours[kSkinLabelColour], skinRgb(192, 192, 192));
    EXPECT_EQ(skin.fonts[kSkinPatchNameFont].face, "Arial Bold");
    // The width comes from the layout, not from the 300 that the first skin file implied.
    EXPECT_EQ(skin.imageWidth, 320);
    // Images and styles of the earlier skin must be gone, or they would be shown on a page that
    // has no skin.
    EXPECT_EQ(skin.frameImages[kSkinOverlayImage1], nullptr);
    EXPECT_EQ(skin.countStyles(kSkinMenuBackground), 0);
}

TEST_F(CustomSkinLoad, TheHiResFlagIsReadOnceUnlessForced)
{
    writeTestFile(skinFolder + "/Graphics.xml", "<CustomGraphics HiRes='YES'/>");
    CustomSkin skin;
    CustomSkinLoader::Report report;
    EXPECT_TRUE(CustomSkinLoader::readHiResFlag(skin, skinFolder, false, report));
    writeTestFile(skinFolder + "/Graphics.xml", "<CustomGraphics HiRes='No'/>");
    // The file now says No, but the flag is already known and force is false, so the file's new
    // content has no effect.
    EXPECT_TRUE(CustomSkinLoader::readHiResFlag(skin, skinFolder, false, report));
    EXPECT_FALSE(CustomSkinLoader::readHiResFlag(skin, skinFolder, true, report));
    writeTestFile(skinFolder + "/Graphics.xml", "");
    // An empty file cannot be opened as a skin, and a forced read then gives false.
    EXPECT_FALSE(CustomSkinLoader::readHiResFlag(skin, skinFolder, true, report));
    // The three calls before this one add nothing, so the failed read accounts for the single
    // entry.
    EXPECT_EQ(report.warnings, (std::vector<std::string>{skinFileMessage(SkinFileStatus::cannotOpen)}));
}
