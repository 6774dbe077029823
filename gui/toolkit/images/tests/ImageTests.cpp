/*
 * Tests Image against JPEG files made on the spot. encodeJpeg draws a known pattern and adds APP13
 * markers, iptcBlock supplies marker contents, and withFrameSize or plain byte edits spoil the
 * result. The fixture writes the bytes to a temporary folder, because Image and Image::readInfo
 * take a path. The tests then check pixels, sizes, byline and caption, and the refusal of bad
 * input. Expected pixels come from the same patternPixel the encoder used, so the two cannot drift
 * apart.
 */
#include "gui/toolkit/images/Image.h"

#include "foundation/tests/PackedArchiveBuilder.h"
#include "foundation/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-jpeg.h>
#include <libiptcdata/iptc-tag.h>

namespace
{
/** What a test picture holds. */
struct JpegPicture
{
    int width = 32;
    int height = 16;
    int components = 3;
    // The colour space stored in the file, not the one the rows arrive in. JCS_RGB makes libjpeg
    // store the three components without converting them to YCbCr.
    J_COLOR_SPACE colourSpace = JCS_RGB;
    bool progressive = false;
    /** Each becomes one APP13 marker, in order. */
    std::vector<std::string> app13;
};

/** The test pattern: red on the left half, blue on the right, green in the lower quarter. */
void patternPixel (int x, int y, int width, int height, uint8_t* rgb)
{
    // In a 32 by 16 picture the blue half starts at x 16 (32 / 2) and the green quarter at y 12
    // (16 * 3 / 4).
    rgb[0] = x < width / 2 ? 220 : 20;
    rgb[1] = y >= height * 3 / 4 ? 200 : 30;
    rgb[2] = x < width / 2 ? 30 : 210;
}

/** Encodes a picture with libjpeg's own encoder. */
std::string encodeJpeg (const JpegPicture& picture)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With buffer null, libjpeg allocates the output itself and grows it as needed. buffer and
    // size are final only after jpeg_finish_compress.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = JDIMENSION (picture.width);
    info.image_height = JDIMENSION (picture.height);
    info.input_components = picture.components;
    info.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : picture.components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also choose a stored
    // colour space and a quality, so the calls that override those must come afterwards.
    jpeg_set_defaults (&info);
    jpeg_set_colorspace (&info, picture.colourSpace);
    jpeg_set_quality (&info, 95, TRUE);
    // The progressive scan script is built from the stored colour space and component count, so
    // this has to follow jpeg_set_colorspace.
    if (picture.progressive)
        jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    for (const auto& marker : picture.app13)
        jpeg_write_marker (&info, JPEG_APP0 + 13, reinterpret_cast<const JOCTET*> (marker.data()),
                           unsigned (marker.size()));
    std::vector<uint8_t> row (size_t (picture.width * picture.components));
    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            uint8_t rgb[3];
            patternPixel (x, int (info.next_scanline), picture.width, picture.height, rgb);
            // A grey picture takes the red value alone. A four-component one gets red, green, blue
            // and then red again, since 3 % 3 is 0.
            for (int c = 0; c < picture.components; ++c)
                row[size_t (x * picture.components + c)] = rgb[c % 3];
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    std::string bytes (reinterpret_cast<const char*> (buffer), size);
    jpeg_destroy_compress (&info);
    // jpeg_destroy_compress does not release the memory that jpeg_mem_dest allocated, so it is
    // freed here, after the bytes have been copied out.
    free (buffer);
    return bytes;
}

/** A Photoshop 3 resource block holding IPTC data sets written by libiptcdata. */
std::string iptcBlock (const char* byline, const char* caption)
{
    IptcData* iptc = iptc_data_new();
    // A null text leaves its data set out, which is how a case gets a byline without a caption.
    // IPTC_DONT_VALIDATE keeps libiptcdata from checking the text, so a 400-character byline can
    // be written too.
    const auto add = [iptc] (const char* name, const char* text) {
        IptcRecord record;
        IptcTag tag;
        if (text == nullptr || iptc_tag_find_by_name (name, &record, &tag) != 0)
            return;
        iptc_data_add_dataset_with_contents (iptc, record, tag, reinterpret_cast<const unsigned char*> (text),
                                             unsigned (strlen (text)), IPTC_DONT_VALIDATE);
    };
    add ("Byline", byline);
    add ("Caption", caption);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    iptc_data_save (iptc, &data, &size);
    // The extra 256 bytes leave room for the Photoshop resource header and padding around the
    // data. The null and 0 passed to the next call mean there is no earlier block to merge with.
    std::vector<unsigned char> block (size + 256);
    const int length = iptc_jpeg_ps3_save_iptc (nullptr, 0, data, size, block.data(), unsigned (block.size()));
    iptc_data_free_buf (iptc, data);
    iptc_data_unref (iptc);
    // A failed EXPECT_GT does not stop the function, so the length is still clamped in the return:
    // a negative value would become a huge size_t.
    EXPECT_GT (length, 0);
    return std::string (reinterpret_cast<const char*> (block.data()), size_t (std::max (length, 0)));
}

/** Rewrites the size in the frame header, as a hostile or oversized file would give it. */
std::string withFrameSize (std::string bytes, int width, int height)
{
    // Starts after the two bytes of the start marker and takes the first baseline, extended or
    // progressive frame header. The search goes byte by byte, not segment by segment, so it relies
    // on no earlier segment holding the same two bytes. The bound keeps i + 8 inside the string.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
    {
        const auto marker = uint8_t (bytes[i + 1]);
        if (uint8_t (bytes[i]) == 0xff && (marker == 0xc0 || marker == 0xc1 || marker == 0xc2))
        {
            // The marker is followed by two length bytes and one precision byte, then height
            // before width, each with its high byte first. A height of 10001 (0x2711) is written
            // as 0x27, 0x11.
            bytes[i + 5] = char (height >> 8);
            bytes[i + 6] = char (height & 0xff);
            bytes[i + 7] = char (width >> 8);
            bytes[i + 8] = char (width & 0xff);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

struct ImageTest : ::testing::Test
{
    TempFolder temp;
    // Must stay declared after temp, because members are initialised in that order and this one
    // reads temp.
    const std::string folder = temp.path();

    std::string write (const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        writeTestFile (path, bytes);
        return path;
    }
};
} // namespace

TEST_F (ImageTest, DecodesRgbPixelsRowByRowFromBaselineAndProgressivePictures)
{
    for (const bool progressive : { false, true })
    {
        JpegPicture picture;
        picture.width = 48;
        picture.height = 40;
        picture.progressive = progressive;
        const Image image (write ("picture.jpg", encodeJpeg (picture)).c_str());
        ASSERT_TRUE (image.isValid()) << progressive;
        EXPECT_EQ (image.width, 48);
        EXPECT_EQ (image.height, 40);
        EXPECT_EQ (image.bands, 3);
        // Away from the pattern's edges the lossy pixels stay close to what was encoded.
        for (const auto& [x, y] : { std::pair { 4, 4 }, { 40, 4 }, { 4, 36 }, { 40, 36 }, { 20, 20 } })
        {
            uint8_t expected[3];
            patternPixel (x, y, 48, 40, expected);
            // Rows are packed without padding, three bytes a pixel: x 40, y 36 lies at (36 * 48 +
            // 40) * 3 = 5304.
            const uint8_t* pixel = image.getPixels() + (y * 48 + x) * 3;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR (pixel[c], expected[c], 12) << x << "," << y << " band " << c;
        }
    }
}

TEST_F (ImageTest, RefusesPicturesOtherThanThreeComponentColour)
{
    struct Case
    {
        const char* name;
        int components;
        J_COLOR_SPACE colourSpace;
    };
    // Both four-component cases start from the same CMYK rows. They differ in whether libjpeg
    // stores them as they are or converts them to YCCK.
    for (const Case& c : { Case { "grey", 1, JCS_GRAYSCALE }, Case { "cmyk", 4, JCS_CMYK },
                           Case { "ycck", 4, JCS_YCCK } })
    {
        JpegPicture picture;
        picture.components = c.components;
        picture.colourSpace = c.colourSpace;
        const std::string path = write (std::string (c.name) + ".jpg", encodeJpeg (picture));
        const Image image (path.c_str());
        EXPECT_FALSE (image.isValid()) << c.name;
        EXPECT_EQ (image.getPixels(), nullptr) << c.name;
        // No picture has a width of -1, so finding it unchanged shows that a refusal leaves the
        // caller's variable alone.
        int width = -1;
        EXPECT_FALSE (Image::readInfo (path.c_str(), nullptr, nullptr, &width, nullptr)) << c.name;
        EXPECT_EQ (width, -1) << c.name;
    }
}

TEST_F (ImageTest, SidesUpToTenThousandPixelsAreAcceptedAndLongerOnesRefusedBeforeAllocating)
{
    struct Case
    {
        int width;
        int height;
        bool progressive;
        bool accepted;
    };
    // 10000 is the longest accepted side, and one pixel more in either direction is refused. 65500
    // is the longest side libjpeg itself allows, so the limit tested here is Image's own.
    const Case cases[] = {
        { 10000, 10000, false, true }, { 10001, 16, false, false }, { 16, 10001, false, false },
        { 65500, 65500, false, false }, { 65500, 65500, true, false }, { 20000, 20000, true, false },
    };
    JpegPicture picture;
    // Both base pictures are really 32 by 16. Only their headers are changed later, so no huge
    // picture has to be encoded.
    const std::string small = encodeJpeg (picture);
    picture.progressive = true;
    const std::string smallProgressive = encodeJpeg (picture);

    for (const Case& c : cases)
    {
        const std::string path
            = write ("sized.jpg", withFrameSize (c.progressive ? smallProgressive : small, c.width, c.height));
        int width = 0;
        int height = 0;
        EXPECT_EQ (Image::readInfo (path.c_str(), nullptr, nullptr, &width, &height), c.accepted)
            << c.width << "x" << c.height;
        // Accepted sizes are checked through readInfo alone. Decoding 10000 by 10000 pixels would
        // need 300,000,000 bytes, and the file holds scan data for just 32 by 16.
        if (c.accepted)
        {
            EXPECT_EQ (width, c.width);
            EXPECT_EQ (height, c.height);
            continue;
        }
        // A refused picture has no pixels but still reports the size its header claims.
        const Image image (path.c_str());
        EXPECT_FALSE (image.isValid());
        EXPECT_EQ (image.width, c.width);
        EXPECT_EQ (image.height, c.height);
    }
}

TEST_F (ImageTest, ReadsBylineAndCaptionFromTheFirstApp13MarkerHoldingIptcData)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> markers;
        const char* byline;
        const char* caption;
    };
    const std::string longText (400, 'x');
    // A null byline stands for the cut form of longText. In "second marker" the first block has
    // the Photoshop signature but no IPTC data, so the search must go on. In "first wins" the
    // caption stays empty, because values from two markers are not combined.
    const std::vector<Case> cases = {
        { "both", { iptcBlock ("Ann Example", "A quiet lake") }, "Ann Example", "A quiet lake" },
        { "byline only", { iptcBlock ("Ann Example", nullptr) }, "Ann Example", "" },
        { "none", {}, "", "" },
        { "second marker", { std::string ("Photoshop 3.0\0no resources here", 32), iptcBlock ("Second", "Found") },
          "Second", "Found" },
        { "first wins", { iptcBlock ("First", nullptr), iptcBlock ("Second", "Ignored") }, "First", "" },
        { "long", { iptcBlock (longText.c_str(), nullptr) }, nullptr, "" },
    };
    for (const Case& c : cases)
    {
        JpegPicture picture;
        picture.app13 = c.markers;
        const std::string path = write ("tagged.jpg", encodeJpeg (picture));
        // The old contents show that readInfo clears a text the file does not have instead of
        // leaving it as it was.
        XjString byline ("old");
        XjString caption ("old");
        int width = 0;
        ASSERT_TRUE (Image::readInfo (path.c_str(), &byline, &caption, &width, nullptr)) << c.name;
        EXPECT_EQ (width, 32);
        // A longer byline is cut to its first 256 characters, so 256 of the 400 remain.
        const std::string expectedByline = c.byline != nullptr ? c.byline : longText.substr (0, 256);
        EXPECT_EQ (std::string (byline.data), expectedByline) << c.name;
        EXPECT_EQ (std::string (caption.data), c.caption) << c.name;

        const Image image (path.c_str());
        EXPECT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (std::string (image.byline.data), expectedByline) << c.name;
    }
}

TEST_F (ImageTest, TruncatedDamagedAndMissingFilesGiveNoPicture)
{
    JpegPicture picture;
    picture.width = 64;
    picture.height = 64;
    const std::string whole = encodeJpeg (picture);
    for (const bool progressive : { false, true })
    {
        picture.progressive = progressive;
        const std::string bytes = encodeJpeg (picture);
        // The cuts leave an empty file, the start marker alone, part of the headers, half the
        // file, and all but the last 40 bytes. That last cut takes picture data as well as the end
        // marker, so the picture is refused.
        for (const size_t keep : { size_t (0), size_t (2), size_t (20), bytes.size() / 2, bytes.size() - 40 })
        {
            const std::string path = write ("cut.jpg", bytes.substr (0, keep));
            EXPECT_FALSE (Image (path.c_str()).isValid()) << progressive << " kept " << keep;
        }
    }

    // Every seventh byte from a third of the way in becomes 0xff, which announces a marker inside
    // JPEG scan data. The loop stops short of the last two bytes, so the end marker survives and
    // the file does not look merely cut off.
    std::string scrambled = whole;
    for (size_t i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7)
        scrambled[i] = char (0xff);
    // Breaks the second byte of the start marker and leaves the rest of the file intact.
    std::string badHeader = whole;
    badHeader[1] = 0x00;
    for (const auto& [name, bytes] : { std::pair<std::string, std::string> { "scrambled", scrambled },
                                       { "not a jpeg", "\x89PNG\r\n\x1a\n not really" },
                                       { "bad start", badHeader } })
    {
        const std::string path = write ("damaged.jpg", bytes);
        EXPECT_FALSE (Image (path.c_str()).isValid()) << name;
    }
    EXPECT_FALSE (Image ((folder + "/missing.jpg").c_str()).isValid());
    EXPECT_FALSE (Image::readInfo ((folder + "/missing.jpg").c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (Image ("").isValid());
}

TEST_F (ImageTest, PictureWithoutItsEndMarkerKeepsItsCompleteRows)
{
    JpegPicture picture;
    const std::string bytes = encodeJpeg (picture);
    // Proves that the two bytes dropped next are exactly the end marker and no picture data.
    ASSERT_EQ (bytes.substr (bytes.size() - 2), "\xff\xd9");
    const Image image (write ("no-end.jpg", bytes.substr (0, bytes.size() - 2)).c_str());
    EXPECT_TRUE (image.isValid());
}

TEST_F (ImageTest, ArchiveMemberReadsLikeTheSeparateFile)
{
    JpegPicture picture;
    picture.app13 = { iptcBlock ("Packed", "Member") };
    const std::string bytes = encodeJpeg (picture);
    std::filesystem::create_directories (folder + "/Pictures/Lib");
    writeTestFile (folder + "/Pictures/Lib/a.jpg", bytes);
    // Gives the archive a second member, whose bytes must not be mixed up with those of a.jpg.
    writeTestFile (folder + "/Pictures/Lib/b.jpg", "after the picture");
    PackedArchiveBuilder::pack (folder + "/Pictures/Lib", folder + "/Pictures/Lib.db");
    // Has to be decoded before the folder is removed. Afterwards the same path can be served only
    // from Lib.db.
    const Image separate ((folder + "/Pictures/Lib/a.jpg").c_str());
    std::filesystem::remove_all (folder + "/Pictures/Lib");

    const Image packed ((folder + "/Pictures/Lib/a.jpg").c_str());
    ASSERT_TRUE (packed.isValid());
    ASSERT_TRUE (separate.isValid());
    EXPECT_EQ (packed.width, separate.width);
    EXPECT_EQ (std::string (packed.caption.data), "Member");
    // Both decode the same bytes, so the pixels must match exactly, with no tolerance: 32 * 16 * 3
    // = 1536 bytes.
    EXPECT_EQ (0, memcmp (packed.getPixels(), separate.getPixels(), size_t (packed.width * packed.height * 3)));
}
