// PNG decoding and writing against an independent writer and reader
// (tests/data/pngtool.py, zlib and struct only), and hostile headers.

#include "GuiTestViews.h"

#include "foundation/testing/TempFolder.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// NIMBRA_TEST_DATA_DIR has to be defined by the build as a string literal naming the folder that
// holds the script.
const std::string pngTool = std::string (NIMBRA_TEST_DATA_DIR) + "/pngtool.py";

// Runs a command through the shell and returns what it wrote to standard output. A non-zero exit
// puts "failed: " in front, so a caller that expects silence notices a failure even when the
// command printed nothing. Error output is included only if the command itself redirects it.
std::string run (const std::string& command)
{
    std::string out;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        char buffer[256];
        // fgets stops at a line end or a full buffer; a longer line arrives in pieces that are
        // simply joined.
        while (fgets (buffer, sizeof (buffer), p) != nullptr)
            out += buffer;
        // pclose waits for the command to end, so files it writes are complete once run returns.
        if (pclose (p) != 0)
            return "failed: " + out;
    }
    return out;
}

// A file that cannot be opened gives an empty vector, which is why the tests assert that the bytes
// are not empty before using them.
std::vector<uint8_t> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Reads pixels with the independent tool; an empty list when it failed. */
std::vector<CColor> readWithTool (const std::string& path, const std::vector<std::pair<int, int>>& points)
{
    // The single quotes keep a path with spaces together as one shell argument.
    std::string command = "python3 '" + pngTool + "' read '" + path + "'";
    for (const auto& [x, y] : points)
        command += " " + std::to_string (x) + " " + std::to_string (y);
    std::istringstream in (run (command + " 2>&1"));
    std::vector<CColor> colours;
    int r, g, b, a;
    // Four numbers make one colour, in the order of the points asked for. Error text such as
    // "failed: " does not parse as a number and ends the loop at once, which leaves the list
    // empty.
    while (in >> r >> g >> b >> a)
        colours.push_back ({ (uint8_t) r, (uint8_t) g, (uint8_t) b, (uint8_t) a });
    return colours;
}

// The colour the "pattern" fixture must have at a position. (2, 0) gives 120, 0, 135 with alpha
// 255, and (1, 0) gives 60, 0, 195 with alpha 128. Opaque and half transparent pixels alternate
// like a chessboard, so the alpha channel is tested along with the colours.
CColor patternPixel (int x, int y)
{
    return { (uint8_t) ((x * 60) % 256), (uint8_t) ((y * 100) % 256), (uint8_t) (255 - (x * 60) % 256),
             (uint8_t) ((x + y) % 2 == 0 ? 255 : 128) };
}

// Gives back one reference to a bitmap with forget() at the end of the scope, also when a failed
// ASSERT leaves the test early. Null is accepted, so the result of a refused decode can be wrapped
// before it is checked.
struct BitmapRef
{
    explicit BitmapRef (CBitmap* b) : bitmap (b) {}
    ~BitmapRef()
    {
        if (bitmap != nullptr)
            bitmap->forget();
    }
    CBitmap* bitmap;
};
} // namespace

// The fixtures are written once for the suite by the independent tool (one start of Python).
class Png : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/nimbra-png-XXXXXX";
        // On failure fixtures stays empty, and the assertion in SetUp then stops each test.
        if (mkdtemp (pattern) == nullptr)
            return;
        fixtures = pattern;
        const std::string f = fixtures + "/";
        // Both pictures come from one start of the tool. Its error output is kept too, so that
        // SetUp can show why the fixtures are missing.
        toolOutput = run ("python3 '" + pngTool + "' write " + f + "pattern.png pattern 4 3 " + f + "blocks.png blocks 4 2 2>&1");
    }
    static void TearDownTestSuite()
    {
        // The path is empty when no folder could be made, and then there is nothing to remove.
        if (! fixtures.empty())
            std::filesystem::remove_all (fixtures);
    }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        CFrame::setMagnification (1.0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its fixtures.
        ASSERT_FALSE (fixtures.empty());
        // The tool prints nothing when it succeeds; whatever it does print counts as a failure.
        ASSERT_EQ (toolOutput, "") << "python3 and " << pngTool << " write the fixtures";
    }
    void TearDown() override
    {
        CFrame::setMagnification (1.0);
        TempFolderTest::TearDown();
    }

    static std::vector<uint8_t> fixture (const std::string& name) { return readFile (fixtures + "/" + name); }

    // Static because GoogleTest builds a new fixture object for each test, while the folder and
    // the tool's output belong to the whole suite.
    static std::string fixtures;
    static std::string toolOutput;
};

std::string Png::fixtures;
std::string Png::toolOutput;

TEST_F (Png, DecodesWhatAnIndependentWriterWrote)
{
    const auto bytes = fixture ("pattern.png");
    ASSERT_FALSE (bytes.empty());
    BitmapRef ref (CBitmap::createFromPng (bytes.data(), bytes.size()));
    ASSERT_NE (ref.bitmap, nullptr);
    EXPECT_EQ (ref.bitmap->getWidth(), 4);
    EXPECT_EQ (ref.bitmap->getHeight(), 3);

    auto image = CDrawContext::createOffscreen (4, 3);
    ref.bitmap->draw (image.get(), CRect (0, 0, 4, 3));
    // Pixels with alpha 128 are stored multiplied by their alpha and lose low bits on the way
    // back, hence closeTo and not equality.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE (closeTo (image->getPixel (x, y), patternPixel (x, y)))
                << x << "," << y << ": " << describe (image->getPixel (x, y)) << " wanted "
                << describe (patternPixel (x, y));

    // A source offset picks the part of the picture; opacity blends over what is there.
    auto part = CDrawContext::createOffscreen (2, 1);
    // An opaque ground of known colour, so that the half transparent draw below has a result that
    // can be calculated.
    part->setFillColor (kBlackCColor);
    part->fillRect (CRect (0, 0, 2, 1));
    // Offset (2, 0) puts picture pixel (2, 0) in the left pixel of the target.
    ref.bitmap->draw (part.get(), CRect (0, 0, 1, 1), CPoint (2, 0));
    // Picture pixel (0, 0) is opaque blue, 0, 0, 255. At half opacity over black it comes to about
    // 128.
    ref.bitmap->draw (part.get(), CRect (1, 0, 2, 1), CPoint (0, 0), 0.5f);
    EXPECT_TRUE (closeTo (part->getPixel (0, 0), patternPixel (2, 0)));
    EXPECT_TRUE (closeTo (part->getPixel (1, 0), CColor (0, 0, 128, 255))) << describe (part->getPixel (1, 0));
}

TEST_F (Png, SavedImageReadsBackThroughTheIndependentReader)
{
    auto image = CDrawContext::createOffscreen (16, 8);
    image->setFillColor (CColor (10, 200, 30, 255));
    image->fillRect (CRect (0, 0, 16, 8));
    image->setFillColor (CColor (250, 5, 90, 255));
    // Covers the lower right quarter only. Point (2, 2) keeps the first colour and (12, 6) has the
    // second, so a picture written upside down would be noticed. Red and blue differ in both
    // colours, which shows up swapped channels.
    image->fillRect (CRect (8, 4, 16, 8));
    const std::string path = folder + "/saved.png";
    ASSERT_TRUE (image->savePng (path));
    const std::vector<CColor> expected { CColor (10, 200, 30, 255), CColor (250, 5, 90, 255) };
    EXPECT_EQ (readWithTool (path, { { 2, 2 }, { 12, 6 } }), expected);

    // And through the decoder again.
    const auto bytes = readFile (path);
    BitmapRef ref (CBitmap::createFromPng (bytes.data(), bytes.size()));
    ASSERT_NE (ref.bitmap, nullptr);
    EXPECT_EQ (ref.bitmap->getPixelWidth(), 16);
}

TEST_F (Png, DoubledSourceDrawsAtHalfSizeAndSharpWhenMagnified)
{
    const auto bytes = fixture ("blocks.png");
    ASSERT_FALSE (bytes.empty());
    // With a source scale of 2 the 4 x 2 pixels count as 2 x 1 units, while getPixelWidth still
    // tells the real 4.
    BitmapRef ref (CBitmap::createFromPng (bytes.data(), bytes.size(), 2));
    ASSERT_NE (ref.bitmap, nullptr);
    EXPECT_EQ (ref.bitmap->getWidth(), 2);
    EXPECT_EQ (ref.bitmap->getHeight(), 1);
    EXPECT_EQ (ref.bitmap->getPixelWidth(), 4);

    // At magnification 2 each image pixel lands on one window pixel.
    CFrame::setMagnification (2.0);
    CFrame frame (CRect (0, 0, 40, 40), nullptr);
    // Two units by one at (10, 10), which at magnification 2 covers window pixels 20 to 23 by 20
    // to 21.
    auto* view = new CView (CRect (10, 10, 12, 11));
    view->setBackground (ref.bitmap);
    frame.addView (view);
    auto image = frame.renderToImage();
    // Exact colours are expected right up to the border between red and blue, since a 1:1 draw
    // must not blend neighbouring pixels.
    EXPECT_EQ (image->getPixel (20, 20), CColor (255, 0, 0));
    EXPECT_EQ (image->getPixel (21, 21), CColor (255, 0, 0));
    EXPECT_EQ (image->getPixel (22, 20), CColor (0, 0, 255));
    EXPECT_EQ (image->getPixel (23, 21), CColor (0, 0, 255));
    // The first pixels beyond the right and lower edges stay untouched.
    EXPECT_EQ (image->getPixel (24, 20), kBlackCColor);
    EXPECT_EQ (image->getPixel (20, 22), kBlackCColor);
}

TEST_F (Png, BitmapIsScaledOncePerChangeOfTheDrawingScaleAndDrawsAsIfResampledEachTime)
{
    // A 40 x 30 gradient with a doubled source, drawn at 1.2 (0.6 device pixels per image pixel).
    cairo_surface_t* art = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create (art);
    cairo_pattern_t* ramp = cairo_pattern_create_linear (0, 0, 40, 30);
    cairo_pattern_add_color_stop_rgb (ramp, 0, 1, 0.2, 0);
    cairo_pattern_add_color_stop_rgb (ramp, 1, 0, 0.4, 1);
    cairo_set_source (cr, ramp);
    cairo_paint (cr);
    cairo_pattern_destroy (ramp);
    cairo_destroy (cr);
    BitmapRef ref (CBitmap::createFromSurface (art, 2));
    ASSERT_NE (ref.bitmap, nullptr);

    // A second path: the image resampled straight into the context, as every draw did before.
    auto direct = CDrawContext::createOffscreen (60, 60);
    cairo_t* d = direct->getCairo();
    cairo_save (d);
    // The same steps as the frame takes: scale by 1.2, move to the view at (10, 10), then halve
    // for the doubled source. Together that is 1.2 * 0.5 = 0.6, and the corner lands on pixel 12.
    cairo_scale (d, 1.2, 1.2);
    cairo_translate (d, 10, 10);
    cairo_scale (d, 0.5, 0.5);
    cairo_set_source_surface (d, art, 0, 0);
    cairo_paint (d);
    cairo_restore (d);
    // Only the caller's reference goes. The bitmap is drawn after this, so it cannot depend on
    // that reference.
    cairo_surface_destroy (art);

    CFrame::setMagnification (1.2);
    CFrame frame (CRect (0, 0, 60, 60), nullptr);
    // The 40 x 30 pixels at source scale 2 make 20 x 15 units, the exact size of this view.
    auto* view = new CView (CRect (10, 10, 30, 25));
    view->setBackground (ref.bitmap);
    frame.addView (view);
    // Repeated draws at one scale must share a single resampled copy.
    for (int i = 0; i < 4; ++i)
        frame.renderToImage();
    EXPECT_EQ (ref.bitmap->getScaledCopyCount(), 1);
    auto image = frame.renderToImage();
    // The whole picture on the window: 20 * 1.2 = 24 columns and 15 * 1.2 = 18 rows, starting at
    // 12. The two paths may differ by 1 through rounding.
    for (int y = 12; y < 30; ++y)
        for (int x = 12; x < 36; ++x)
            ASSERT_TRUE (closeTo (image->getPixel (x, y), direct->getPixel (x, y), 1))
                << x << ", " << y << ": " << describe (image->getPixel (x, y)) << " against "
                << describe (direct->getPixel (x, y));

    // Another magnification makes one more copy; back at 1.2 one more again.
    CFrame::setMagnification (1.5);
    frame.renderToImage();
    frame.renderToImage();
    EXPECT_EQ (ref.bitmap->getScaledCopyCount(), 2);
    CFrame::setMagnification (1.2);
    frame.renderToImage();
    // The copy for 1.2 was not kept beside the one for 1.5, so returning to it costs another
    // resampling.
    EXPECT_EQ (ref.bitmap->getScaledCopyCount(), 3);
    // Drawn 1:1 (magnification 2 with the doubled source) it needs no copy.
    CFrame::setMagnification (2.0);
    frame.renderToImage();
    EXPECT_EQ (ref.bitmap->getScaledCopyCount(), 3);
}

TEST_F (Png, PixelsWrittenIntoABitmapShowOnTheNextDrawAtAnyScale)
{
    // A canvas that writes its picture into its own bitmap after it was first drawn at 1.2.
    cairo_surface_t* art = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create (art);
    cairo_set_source_rgb (cr, 1, 0, 0);
    cairo_paint (cr);
    cairo_destroy (cr);
    BitmapRef ref (CBitmap::createFromSurface (art, 1));
    cairo_surface_destroy (art);
    ASSERT_NE (ref.bitmap, nullptr);

    CFrame::setMagnification (1.2);
    CFrame frame (CRect (0, 0, 40, 40), nullptr);
    auto* view = new CView (CRect (10, 10, 30, 30));
    view->setBackground (ref.bitmap);
    frame.addView (view);
    // The first draw at 1.2 needs a scaled copy, which is still red when the pixels change below.
    // The picture covers window pixels 12 to 35, so (24, 24) is well away from any blended edge.
    EXPECT_TRUE (closeTo (frame.renderToImage()->getPixel (24, 24), CColor (255, 0, 0, 255)));

    // The bitmap's own surface, borrowed: the test destroys the context it draws with but not the
    // surface.
    cairo_surface_t* own = ref.bitmap->getSurface();
    cr = cairo_create (own);
    cairo_set_source_rgb (cr, 0, 0, 1);
    cairo_paint (cr);
    cairo_destroy (cr);
    // Drawing through cairo goes past the bitmap, so it has to be told. Without this call the next
    // draw could still use the red copy.
    ref.bitmap->pixelsChanged();
    EXPECT_TRUE (closeTo (frame.renderToImage()->getPixel (24, 24), CColor (0, 0, 255, 255)));
}

TEST_F (Png, HostileOrBrokenFilesAreRefused)
{
    const auto good = fixture ("pattern.png");
    ASSERT_FALSE (good.empty());
    // Returns the good file with another size in its header. In a PNG the width starts at byte 16
    // and the height at byte 20, after the signature, the chunk length and the chunk name. Both
    // are stored high byte first, so 0x7fffffff is written as 7f ff ff ff. The chunk's checksum is
    // not recalculated.
    auto withHeader = [&good] (uint32_t width, uint32_t height)
    {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
        {
            bytes[16 + (size_t) i] = (uint8_t) (width >> (24 - 8 * i));
            bytes[20 + (size_t) i] = (uint8_t) (height >> (24 - 8 * i));
        }
        return bytes;
    };
    auto mutated = [&good] (size_t at, uint8_t value)
    {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case
    {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    // The offsets follow the PNG layout: bytes 0 to 7 are the signature, 8 to 11 the length of the
    // first chunk and 12 to 15 its name. Signature and complete header chunk take 8 + 4 + 4 + 13 +
    // 4 = 33 bytes, so a cut at 33 leaves no picture data and a cut at 20 ends inside the header.
    const std::vector<Case> cases {
        { "huge width and height", withHeader (0x7fffffff, 0x7fffffff) },
        { "width 4 billion", withHeader (0xffffffff, 1) },
        { "width 0", withHeader (0, 3) },
        { "height 0", withHeader (4, 0) },
        { "too wide", withHeader (CBitmap::kMaxPixelSide + 1, 3) },
        { "truncated in the data", std::vector<uint8_t> (good.begin(), good.begin() + (long) good.size() - 20) },
        { "only the header", std::vector<uint8_t> (good.begin(), good.begin() + 33) },
        { "shorter than a header", std::vector<uint8_t> (good.begin(), good.begin() + 20) },
        { "bad signature", mutated (1, 'X') },
        { "first chunk not a header", mutated (12, 'X') },
        { "header length not 13", mutated (11, 14) },
        { "corrupt data", mutated (45, 0xff) },
    };
    for (const auto& c : cases)
    {
        CBitmap* bitmap = CBitmap::createFromPng (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (bitmap, nullptr) << c.why;
        if (bitmap != nullptr)
            bitmap->forget();
    }
    EXPECT_EQ (CBitmap::createFromPng (nullptr, 100), nullptr);
    // The bytes are the good ones, so the scale alone causes the refusal.
    EXPECT_EQ (CBitmap::createFromPng (good.data(), good.size(), 0), nullptr) << "source scale 0";
}

TEST_F (Png, SizeLimitsRefuseValidPicturesBeforeDecoding)
{
    // Valid files that would decode: refused only because of their size. The same shape at the limit decodes.
    const std::string f = folder + "/";
    ASSERT_EQ (run ("python3 '" + pngTool + "' write " + f + "wide.png grey " + std::to_string (CBitmap::kMaxPixelSide)
                    + " 1 " + f + "wider.png grey " + std::to_string (CBitmap::kMaxPixelSide + 1) + " 1 " + f
                    + "many.png grey 8193 8193 2>&1"),
               "");
    const auto atLimit = readFile (f + "wide.png");
    const auto tooWide = readFile (f + "wider.png");
    const auto tooMany = readFile (f + "many.png"); // 8193 x 8193, above 64 Mi pixels
    ASSERT_FALSE (atLimit.empty());
    ASSERT_FALSE (tooWide.empty());
    ASSERT_FALSE (tooMany.empty());

    // The limit is inclusive: a side of exactly kMaxPixelSide is accepted, and one pixel more is
    // not.
    BitmapRef accepted (CBitmap::createFromPng (atLimit.data(), atLimit.size()));
    ASSERT_NE (accepted.bitmap, nullptr);
    EXPECT_EQ (accepted.bitmap->getPixelWidth(), (int) CBitmap::kMaxPixelSide);
    EXPECT_EQ (CBitmap::createFromPng (tooWide.data(), tooWide.size()), nullptr);
    // 8193 * 8193 is 67125249, just above 64 Mi, which is 67108864.
    EXPECT_EQ (CBitmap::createFromPng (tooMany.data(), tooMany.size()), nullptr);

    uint32_t width = 0, height = 0;
    // Reading the size succeeds for a picture that createFromPng refuses, so a true result does
    // not mean that the picture will decode.
    EXPECT_TRUE (CBitmap::readPngSize (tooMany.data(), tooMany.size(), width, height));
    EXPECT_EQ (width, 8193u);
    EXPECT_EQ (height, 8193u);
}

namespace
{
/** A width x height image of premultiplied noise (every channel at or below its alpha), seeded. */
cairo_surface_t* noiseImage (int width, int height, uint32_t seed)
{
    cairo_surface_t* image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it does not work with outdated contents.
    cairo_surface_flush (image);
    unsigned char* data = cairo_image_surface_get_data (image);
    const int stride = cairo_image_surface_get_stride (image);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Unsigned arithmetic wraps by definition, so a seed gives the same picture on every
            // platform.
            seed = seed * 1664525u + 1013904223u;
            // One number supplies all four channels. Each colour is then multiplied by alpha / 255
            // as the surface format requires: 200 with alpha 128 is stored as 100.
            const uint32_t a = seed >> 24, r = (seed >> 16) & 0xff, g = (seed >> 8) & 0xff, b = seed & 0xff;
            // The stride counts bytes and may exceed four times the width, so it is added before
            // the cast to whole pixels.
            auto* pixel = reinterpret_cast<uint32_t*> (data + y * stride) + x;
            *pixel = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    cairo_surface_mark_dirty (image);
    return image;
}
} // namespace

TEST_F (Png, ACopyPreparedForAMagnificationServesTheFirstDrawAtIt)
{
    cairo_surface_t* art = noiseImage (80, 60, 3);
    // Two bitmaps of the same picture, so that the only difference between them is the
    // preparation.
    BitmapRef prepared (CBitmap::createFromSurface (art, 2));
    BitmapRef plain (CBitmap::createFromSurface (art, 2));
    cairo_surface_destroy (art);
    // The editor keeps its magnification as a float.
    const double magnification = 1.2f;
    // True means that a copy was made. As a double, 1.2f is not equal to 1.2, so the same variable
    // is used here and for the frame; otherwise the draw might not find the copy.
    EXPECT_TRUE (prepared.bitmap->prepareForMagnification (magnification));
    EXPECT_EQ (prepared.bitmap->getScaledCopyCount(), 1);
    // 1:1 needs no copy; an empty bitmap has none to make.
    EXPECT_FALSE (plain.bitmap->prepareForMagnification (2.0));
    CBitmap empty;
    EXPECT_FALSE (empty.prepareForMagnification (1.2));

    CFrame::setMagnification (magnification);
    std::unique_ptr<CDrawContext> images[2];
    for (int i = 0; i < 2; ++i)
    {
        CFrame frame (CRect (0, 0, 60, 40), nullptr);
        // 80 x 60 pixels at source scale 2 fill these 40 x 30 units. The right edge falls at 42 *
        // 1.2 = 50.4, between two pixels, so blended edges are compared too.
        auto* view = new CView (CRect (2, 2, 42, 32));
        view->setBackground (i == 0 ? prepared.bitmap : plain.bitmap);
        frame.addView (view);
        images[i] = frame.renderToImage();
    }
    // Still 1 after the draw, so the prepared copy was used. The plain bitmap had to make its own
    // while drawing and also ends at 1.
    EXPECT_EQ (prepared.bitmap->getScaledCopyCount(), 1);
    EXPECT_EQ (plain.bitmap->getScaledCopyCount(), 1);
    // Exact equality this time, because both copies must come from the same resampling. Noise
    // makes small differences visible that a smooth picture would hide.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (images[0]->getPixel (x, y), images[1]->getPixel (x, y)) << x << ", " << y;
}

TEST_F (Png, ADecodeGivesUpOnceCancelled)
{
    const std::vector<uint8_t> bytes = fixture ("pattern.png");
    std::atomic<bool> cancel { true };
    // The flag is set before the call and the bytes are valid, so the null result comes from the
    // cancelling.
    EXPECT_EQ (CBitmap::createFromPng (bytes.data(), bytes.size(), 1, cancel), nullptr);
    // The same bytes decode once the flag is cleared; a cancelled attempt leaves nothing behind
    // that blocks the next one.
    cancel = false;
    BitmapRef decoded (CBitmap::createFromPng (bytes.data(), bytes.size(), 1, cancel));
    ASSERT_NE (decoded.bitmap, nullptr);
    EXPECT_EQ (decoded.bitmap->getWidth(), 4);
}
