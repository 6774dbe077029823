// Pictures from disk: PNG files written by python3's zlib (not by our code),
// JPEG files written by cjpeg, the disk bitmap cache, the scaling and
// cropping of JPEG pixels into a picture, and the disk canvas's variants,
// fallbacks and background loads (also one that ends after its canvas is gone),
// and the pictures of object index entries and of a part's patch.

#include "gui/toolkit/menus/tests/FolderEngine.h"

#include "gui/toolkit/core/BitmapNotFromResourceFile.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ThreadPool.h"
#include "foundation/tests/TempFolder.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
/** Runs Debian's python3 to write a width x height RGB PNG whose pixel (x, y) is given by a Python expression. */
bool writePngWithPython(const std::string& path, int width, int height, const std::string& pixelExpression)
{
    const std::string script = path + ".py";
    std::ofstream(script) << "import struct, sys, zlib\n"
                             "w, h = "
                          << width << ", " << height
                          << "\n"
                             "def px(x, y): return " << pixelExpression
                          << "\n"
                             "raw = b''.join(b'\\x00' + bytes(c for x in range(w) for c in px(x, y)) for y in range(h))\n"
                             "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                             "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
                             "png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
                             "open(sys.argv[1], 'wb').write(png)\n";
    return std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()) == 0;
}

using widgettest::writeJpegWithCjpeg;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/** The colour at pixel (x, y) of a bitmap's own pixels (not premultiplied alpha ignored). */
CColor bufferPixel(const CBitmap& bitmap, int x, int y)
{
    cairo_surface_t* s = bitmap.getSurface();
    cairo_surface_flush(s);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        (size_t) y * (size_t) cairo_image_surface_get_stride(s));
    const uint32_t p = row[x];
    return CColor((uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p, (uint8_t) (p >> 24));
}

/** True when two colours differ by at most tolerance in red, green and blue (alpha is not compared). */
bool nearRgb(const CColor& a, const CColor& b, int tolerance = 12)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

/** Draws a view alone and returns the colour at (x, y) of its image. */
CColor drawnPixel(CView& view, int x, int y)
{
    auto image = view.renderToImage();
    return image != nullptr ? image->getPixel(x, y) : CColor(1, 2, 3, 4);
}

/** Keeps every worker of the general-purpose sub-pool busy until released, so that a background load waits
    in the queue however fast the pool would otherwise run it. */
class PoolWorkersHeld
{
public:
    PoolWorkersHeld()
    {
        ThreadPool::getSubPoolStatus(0, nullptr, &workers);
        release = false;
        for (int i = 0; i < workers; ++i) ThreadPool::addJob(nullptr, hold, 10, 0, false, true, 0);
        waitForHolding(workers);
    }
    /** Lets the workers go and waits until they have (the next holder's jobs must not meet these). */
    ~PoolWorkersHeld()
    {
        release = true;
        waitForHolding(0);
    }
    PoolWorkersHeld(const PoolWorkersHeld&) = delete;
    PoolWorkersHeld& operator=(const PoolWorkersHeld&) = delete;

    /** Whether every worker waits here. */
    bool isHolding() const { return workers > 0 && holding == workers; }
    /** Lets the workers go. */
    void letGo() { release = true; }

private:
    static void hold(void*)
    {
        ++holding;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --holding;
    }
    static void waitForHolding(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (holding != count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static inline std::atomic<bool> release{false};
    static inline std::atomic<int> holding{0};
    int workers = 0;
};
} // namespace

TEST(DiskBitmap, APngFromAnIndependentWriterLoadsAtFullAndHalfSize)
{
    TempFolder folder;
    const std::string path = folder / "page.png";
    ASSERT_TRUE(writePngWithPython(path, 4, 2, "(250, 0, 0) if x < 2 else (0, 0, 250) if y == 0 else (0, 250, 0)"));

    BitmapNotFromResourceFile full(path.c_str(), false);
    EXPECT_EQ(4, full.getWidth());
    EXPECT_EQ(2, full.getHeight());
    EXPECT_EQ(CColor(250, 0, 0, 255), bufferPixel(full, 1, 1));
    EXPECT_EQ(CColor(0, 0, 250, 255), bufferPixel(full, 3, 0));
    EXPECT_EQ(CColor(0, 250, 0, 255), bufferPixel(full, 3, 1));
    EXPECT_STREQ(path.c_str(), full.getFilePath().getText());

    BitmapNotFromResourceFile half(path.c_str(), true);
    EXPECT_EQ(2, half.getWidth());
    EXPECT_EQ(1, half.getHeight());
    EXPECT_EQ(4, half.getPixelWidth());
}

TEST(DiskBitmap, TheCacheSharesOneBitmapPerPathAndKeepsNothingForBadFiles)
{
    TempFolder folder;
    const std::string good = folder / "a.png";
    ASSERT_TRUE(writePngWithPython(good, 3, 3, "(1, 2, 3)"));
    CBitmap* first = getDiskBitmap(good.c_str(), false);
    ASSERT_NE(first, nullptr);
    CBitmap* second = getDiskBitmap(good.c_str(), false);
    EXPECT_EQ(first, second);
    first->forget();
    second->forget();

    // Headers are checked before anything is decoded: a side above the limit, too many pixels, no
    // width; a truncated file and a file that is no PNG fail too. None of them is cached.
    const std::string huge = folder / "huge.png", many = folder / "many.png", empty = folder / "empty.png";
    ASSERT_TRUE(writePngWithPython(huge, 1, 1, "(0, 0, 0)"));
    ASSERT_TRUE(writePngWithPython(many, 1, 1, "(0, 0, 0)"));
    ASSERT_TRUE(writePngWithPython(empty, 1, 1, "(0, 0, 0)"));
    auto patchSize = [](const std::string& path, uint32_t w, uint32_t h)
    {
        std::string bytes = readFile(path);
        for (int i = 0; i < 4; ++i)
        {
            bytes[16 + i] = (char) (w >> (24 - 8 * i));
            bytes[20 + i] = (char) (h >> (24 - 8 * i));
        }
        writeTestFile(path, bytes);
    };
    patchSize(huge, 100000, 1);
    patchSize(many, 16000, 16000);
    patchSize(empty, 0, 5);
    const std::string whole = readFile(good);
    const std::string truncated = folder / "truncated.png", notPng = folder / "not.png";
    writeTestFile(truncated, whole.substr(0, whole.size() / 2));
    writeTestFile(notPng, "GIF89a not a png at all, but long enough for a header");
    for (const std::string& bad : {huge, many, empty, truncated, notPng, folder / "missing.png"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(nullptr, getDiskBitmap(bad.c_str(), false));
        BitmapNotFromResourceFile direct(bad.c_str(), false);
        EXPECT_EQ(0, direct.getPixelWidth());
    }
    // Now written properly, the missing file loads: nothing was cached for it.
    ASSERT_TRUE(writePngWithPython(folder / "missing.png", 2, 2, "(9, 9, 9)"));
    CBitmap* late = getDiskBitmap((folder / "missing.png").c_str(), false);
    ASSERT_NE(late, nullptr);
    late->forget();
}

TEST(DiskBitmap, PixelsAreScaledAndCroppedIntoTheDoubleSizeBuffer)
{
    // Source pixel (x, y) carries x and y in its colour.
    auto source = [](int w, int h)
    {
        std::vector<uint8_t> rgb((size_t) w * (size_t) h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &rgb[((size_t) y * (size_t) w + (size_t) x) * 3];
                p[0] = (uint8_t) (x % 256);
                p[1] = (uint8_t) (y % 256);
                p[2] = (uint8_t) ((x / 256) | ((y / 256) << 4));
            }
        return rgb;
    };
    auto sourceOf = [](const CColor& c) { return std::pair<int, int>(c.red + 256 * (c.blue & 15), c.green + 256 * (c.blue >> 4)); };

    struct Case
    {
        int w, h;
        double scale;
        int startX, startY;
    };
    // A 100 x 100 picture has a 200 x 200 buffer.
    for (const Case& c : {Case{1000, 500, 2.5, 250, 0}, Case{500, 1000, 2.5, 0, 125}, Case{200, 200, 1.0, 0, 0},
                          Case{400, 200, 1.0, 100, 0}})
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        BitmapNotFromResourceFile picture(100, 100);
        ASSERT_EQ(200, picture.getPixelWidth());
        ASSERT_TRUE(picture.isLoaded());
        // Read before the copy (the first case only), the buffer made on first use is opaque black.
        if (c.w == 1000)
        {
            EXPECT_EQ(CColor(0, 0, 0, 255), bufferPixel(picture, 150, 20));
        }
        const auto rgb = source(c.w, c.h);
        ASSERT_TRUE(picture.copyPixelsInto(rgb.data(), c.w, c.h));
        for (int t : {0, 1, 57, 199})
        {
            EXPECT_EQ(std::make_pair(c.startX + (int) (t * c.scale), c.startY), sourceOf(bufferPixel(picture, t, 0)));
            EXPECT_EQ(std::make_pair(c.startX, c.startY + (int) (t * c.scale)), sourceOf(bufferPixel(picture, 0, t)));
        }
        EXPECT_EQ(255, bufferPixel(picture, 10, 10).alpha);
    }

    const auto small = source(50, 20);
    // A buffer that is not twice the logical size is refused.
    BitmapNotFromResourceFile templ(10, 10);
    BitmapNotFromResourceFile fromTemplate(20, 20, &templ);
    EXPECT_FALSE(fromTemplate.copyPixelsInto(small.data(), 50, 20));
}

TEST(DiskBitmap, ATemplateOfTheBufferSizeBecomesAMaskOfItsBrightness)
{
    TempFolder folder;
    ASSERT_TRUE(writePngWithPython(folder / "mask.png", 4, 4, "(200, 200, 200) if x < 2 else (0, 0, 0)"));
    BitmapNotFromResourceFile templ((folder / "mask.png").c_str(), true);
    BitmapNotFromResourceFile mask(2, 2, &templ);
    EXPECT_EQ(200, bufferPixel(mask, 0, 0).alpha);
    EXPECT_EQ(0, bufferPixel(mask, 0, 0).red);
    EXPECT_EQ(0, bufferPixel(mask, 3, 3).alpha);
}

//==============================================================================
class DiskCanvas : public ::testing::Test
{
protected:
    std::unique_ptr<GOCanvasWithBitmapFromDiskFile> canvas(CCoord w, CCoord h, bool loadOnSet, bool foreground,
                                                           const char* defaultPath = nullptr)
    {
        return std::make_unique<GOCanvasWithBitmapFromDiskFile>(CRect(0, 0, w, h), loadOnSet, foreground, false,
                                                                defaultPath, nullptr, nullptr, nullptr, nullptr, false);
    }
    std::string jpeg(const std::string& name, uint8_t r = 200, uint8_t g = 40, uint8_t b = 40)
    {
        const std::string path = folder / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(writeJpegWithCjpeg(path, 64, 32, r, g, b)) << "cjpeg is needed (libjpeg-turbo-progs)";
        return path;
    }

    TempFolder folder;
};

TEST_F(DiskCanvas, SizeVariantsFollowShapeAndSize)
{
    struct Case
    {
        CCoord w, h;
        int variant;
    };
    for (const Case& c : {Case{300, 300, 0}, Case{300, 150, 1}, Case{150, 300, 2}, Case{125, 125, 3}, Case{150, 100, 4},
                          Case{100, 150, 5}, Case{200, 200, 3}})
        EXPECT_EQ(c.variant, canvas(c.w, c.h, false, false)->getSizeVariant()) << c.w << "x" << c.h;
}

TEST_F(DiskCanvas, AVariantFileIsPreferredAndThePlainFileFollows)
{
    const std::string plain = jpeg("pics/pad.jpg");
    const std::string land = jpeg("pics/pad_land.jpg");
    auto view = canvas(300, 150, false, false);
    view->setImagePath(plain.c_str(), true);
    EXPECT_STREQ(land.c_str(), view->getImagePath().getText());
    std::filesystem::remove(land);
    auto other = canvas(300, 150, false, false);
    other->setImagePath(plain.c_str(), true);
    EXPECT_STREQ(plain.c_str(), other->getImagePath().getText());

    // A thumbnail view of a wide shape falls back to "_thumb".
    const std::string thumb = jpeg("pics/pad_thumb.jpg");
    auto small = canvas(150, 100, false, false);
    small->setImagePath(plain.c_str(), true);
    EXPECT_STREQ(thumb.c_str(), small->getImagePath().getText());
}

TEST_F(DiskCanvas, MissingFilesFallBackToDefaultsAndThenToTheEmptyPicture)
{
    const std::string defaults = folder / "defaults/default_picture.jpg";
    jpeg("defaults/default_picture.jpg");
    const std::string empty300 = jpeg("defaults/Empty_300.jpg");
    const std::string empty125 = jpeg("defaults/Empty_125.jpg");
    const std::string folderDefault = jpeg("lib/a/b/default.jpg");
    const std::string folderThumb = jpeg("lib/a/default_thumb.jpg");

    auto big = canvas(300, 300, false, false, defaults.c_str());
    // "default.jpg" beside the missing file.
    EXPECT_TRUE(big->loadImageFile((folder / "lib/a/b/missing.jpg").c_str()));
    EXPECT_STREQ(folderDefault.c_str(), big->getImagePath().getText());

    // A small view looks for "default_thumb.jpg", going up from a deep folder.
    auto small = canvas(125, 125, false, false, defaults.c_str());
    small->setImagePath((folder / "lib/a/b/c/missing.jpg").c_str(), true);
    EXPECT_STREQ(folderThumb.c_str(), small->getImagePath().getText());

    // Nothing near: the canvas's default picture; without one, the empty picture of its size.
    auto lost = canvas(300, 300, false, false, defaults.c_str());
    EXPECT_FALSE(lost->loadImageFile("/nonexistent/x.jpg"));
    EXPECT_STREQ(defaults.c_str(), lost->getImagePath().getText());
    std::filesystem::remove(defaults);
    auto lostSmall = canvas(125, 125, false, false, defaults.c_str());
    lostSmall->setImagePath(nullptr, false);
    EXPECT_STREQ(empty125.c_str(), lostSmall->getImagePath().getText());
    auto lostBig = canvas(300, 300, false, false, defaults.c_str());
    lostBig->setImagePath("/nonexistent/y.jpg", false);
    EXPECT_STREQ(empty300.c_str(), lostBig->getImagePath().getText());
}

TEST_F(DiskCanvas, AForegroundLoadDrawsThePictureAndABrokenOneFallsBackToTheDefault)
{
    const std::string red = jpeg("red.jpg", 220, 30, 30);
    auto view = canvas(40, 20, true, true);
    view->setImagePath(red.c_str(), false);
    EXPECT_TRUE(view->isLoaded());
    EXPECT_TRUE(nearRgb(CColor(220, 30, 30), drawnPixel(*view, 20, 10)));

    const std::string defaults = jpeg("blue/default_picture.jpg", 30, 30, 220);
    const std::string broken = folder / "broken.jpg";
    writeTestFile(broken, readFile(red).substr(0, 200));
    auto fallback = canvas(40, 20, true, true, defaults.c_str());
    fallback->setImagePath(broken.c_str(), false);
    EXPECT_STREQ(defaults.c_str(), fallback->getImagePath().getText());
    EXPECT_TRUE(nearRgb(CColor(30, 30, 220), drawnPixel(*fallback, 20, 10)));
}

TEST_F(DiskCanvas, ABackgroundLoadShowsThePictureOnALaterDraw)
{
    const std::string green = jpeg("green.jpg", 30, 200, 30);
    // The load waits in the queue while the first draw looks.
    PoolWorkersHeld held;
    ASSERT_TRUE(held.isHolding());
    auto view = canvas(40, 20, false, false);
    view->setImagePath(green.c_str(), false);
    EXPECT_TRUE(view->hasImageSet());
    EXPECT_FALSE(view->isLoaded());
    EXPECT_EQ(0, drawnPixel(*view, 20, 10).alpha) << "nothing is drawn until the load ends";
    held.letGo();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!view->isLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(view->isLoaded());
    EXPECT_TRUE(view->isDirty()) << "the finished load asks for a redraw";
    EXPECT_TRUE(nearRgb(CColor(30, 200, 30), drawnPixel(*view, 20, 10)));
    EXPECT_FALSE(view->isDirty());
}

TEST_F(DiskCanvas, ABackgroundLoadThatRunsAfterItsCanvasIsGoneTouchesNothing)
{
    const std::string green = jpeg("green.jpg", 30, 200, 30);
    PoolWorkersHeld held;
    ASSERT_TRUE(held.isHolding());
    auto view = canvas(40, 20, false, false);
    view->setImagePath(green.c_str(), false);
    drawnPixel(*view, 0, 0); // queues the load
    EXPECT_EQ(1, view->getJobsPending());
    view.reset();
    held.letGo();
    int queued = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((ThreadPool::getSubPoolStatus(0, &queued, nullptr) > 0 || queued > 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(0, queued);

    // The pool goes on serving new canvases.
    auto again = canvas(40, 20, false, false);
    again->setImagePath(green.c_str(), false);
    drawnPixel(*again, 0, 0);
    const auto second = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!again->isLoaded() && std::chrono::steady_clock::now() < second)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(again->isLoaded());
}

//==============================================================================
namespace
{
class CanvasListener : public CControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { controls.push_back(control); }
    std::vector<CControl*> controls;
};

class Drops : public OnDropHandler
{
public:
    void canvasDrop(GOCanvas* canvas, CDragContainer* drag, const CPoint&) override
    {
        from = canvas;
        files = drag->getFiles();
    }
    GOCanvas* from = nullptr;
    std::vector<std::string> files;
};
} // namespace

TEST(GOCanvasTest, StripFramesClicksWheelAndDrops)
{
    TempFolder folder;
    ASSERT_TRUE(writePngWithPython(folder / "strip.png", 40, 10, "(x * 6, 0, 0)"));
    BitmapNotFromResourceFile strip((folder / "strip.png").c_str(), false);
    CanvasListener listener;
    GOCanvas canvas(5, 5, &strip, &listener, 9);
    EXPECT_EQ(CRect(5, 5, 45, 15), canvas.getViewSize());
    EXPECT_EQ(3, canvas.getContextualMenuKind());

    canvas.showHorizontalFrame(&strip, 2, 4);
    EXPECT_EQ(CPoint(20, 0), canvas.getSourceOffset());
    EXPECT_EQ(10, canvas.getViewSize().width());
    EXPECT_FLOAT_EQ(intToParam(2), canvas.getValue());
    // The view shows the third frame: its first column is source column 20.
    EXPECT_EQ(CColor(120, 0, 0), drawnPixel(canvas, 0, 5));

    CPoint p(6, 6);
    canvas.onMouseDown(p, kLButton);
    EXPECT_EQ(std::vector<CControl*>{&canvas}, listener.controls);
    EXPECT_TRUE(canvas.onWheel(p, -1, 0));
    EXPECT_EQ(2u, listener.controls.size());

    Drops drops;
    CDragContainer drag;
    drag.addFile("/a.mid");
    drag.addText("text");
    EXPECT_TRUE(canvas.onDrop(&drag, p));
    canvas.setDropHandler(&drops);
    EXPECT_TRUE(canvas.onDrop(&drag, p));
    EXPECT_EQ(&canvas, drops.from);
    EXPECT_EQ(std::vector<std::string>{"/a.mid"}, drops.files);

    GOCanvas noListener(CRect(0, 0, 10, 10), nullptr, false, nullptr, 1);
    EXPECT_FALSE(noListener.onWheel(p, 1, 0));
}

namespace
{
SimpleEntryDescriptor entryNamed(const char* name, const char* library, const std::string& folderPath = {})
{
    SimpleEntryDescriptor entry;
    entry.name = name;
    entry.library = library;
    if (!folderPath.empty()) entry.folderPath = folderPath.c_str();
    return entry;
}
} // namespace

class EntryPictures : public DiskCanvas
{
protected:
    void SetUp() override
    {
        LibraryIndexOptions options;
        options.libraryName = "Core";
        SimpleProjectObjectIndex::LibraryList libraries;
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>((folder / "lib").c_str(), "prt_nbr", options));
        index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
        ASSERT_TRUE(index->addEntry(entryNamed("Warm Pad", "Core", pads)));
        jpeg("defaults/default_picture.jpg");
        jpeg("defaults/Empty_300.jpg");
        jpeg("lib/Pads/default.jpg");
    }

    std::string pads = folder / "lib/Pads";
    std::string defaults = folder / "defaults/default_picture.jpg";
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(EntryPictures, AnIndexedEntryShowsItsPictureAndAMissFallsBack)
{
    const std::string picture = jpeg("lib/Pads/Warm Pad.jpg");
    const std::string empty = folder / "defaults/Empty_300.jpg";
    const std::string folderDefault = folder / "lib/Pads/default.jpg";
    const struct
    {
        const char* name;
        std::string folderPath;
        bool withIndex, emptyOnMiss;
        std::string shown;
    } cases[] = {
        {"Warm Pad", "", true, false, picture},       // found by name: its folder comes from the index
        {"Warm Pad", "", true, true, picture},        // found: emptyOnMiss does not matter
        {"Cold Pad", pads, true, false, folderDefault}, // not indexed: the default near its folder
        {"Cold Pad", pads, true, true, empty},        // ... or the empty picture when asked
        {"empty", pads, true, false, empty},          // named "Empty" in any case
        {"", pads, true, false, empty},               // no name
        {"Warm Pad", pads, false, false, folderDefault}, // no index: a miss
    };
    for (const auto& c : cases)
    {
        auto view = canvas(300, 300, false, false, defaults.c_str());
        const SimpleEntryDescriptor entry = entryNamed(c.name, "Core", c.folderPath);
        view->showEntryImage(entry, c.withIndex ? index.get() : nullptr, c.emptyOnMiss);
        EXPECT_STREQ(c.shown.c_str(), view->getImagePath().getText()) << c.name << " " << c.folderPath;
        EXPECT_STREQ(c.folderPath.c_str(), entry.folderPath.getText() != nullptr ? entry.folderPath.getText() : "")
            << "the caller's entry is left as it was";
    }
}

TEST_F(EntryPictures, APartShowsThePictureOfItsPatch)
{
    const std::string picture = jpeg("lib/Pads/Warm Pad.jpg");
    const std::string veskarDefault = jpeg("Veskar Data/Defaults/images/default part image.jpg");
    const std::string folderDefault = folder / "lib/Pads/default.jpg";
    widgettest::FolderEngine engine(folder / "Nimbra Data");
    const SimpleEntryDescriptor given = entryNamed("Cold Pad", "Core", pads);

    // Without an engine, or with one whose patch has no library, the given entry's picture.
    auto view = canvas(300, 300, false, false, defaults.c_str());
    view->showPartImage(given, index.get(), false, true, nullptr);
    EXPECT_STREQ(folderDefault.c_str(), view->getImagePath().getText());
    view = canvas(300, 300, false, false, defaults.c_str());
    view->showPartImage(entryNamed("Warm Pad", "Core"), index.get(), false, true, &engine);
    EXPECT_STREQ(picture.c_str(), view->getImagePath().getText());

    // The engine's patch, looked up in its library.
    engine.setSourceNames("Core", "Warm Pad");
    view = canvas(300, 300, false, false, defaults.c_str());
    view->showPartImage(given, index.get(), false, true, &engine);
    EXPECT_STREQ(picture.c_str(), view->getImagePath().getText());

    // No patch name: "default" of the library; a "Veskar" library shows the product's default part picture.
    engine.setSourceNames("Core", "");
    view = canvas(300, 300, false, false, defaults.c_str());
    view->showPartImage(given, index.get(), false, true, &engine);
    EXPECT_STREQ(folderDefault.c_str(), view->getImagePath().getText());
    engine.setSourceNames("Veskar Library", nullptr);
    view = canvas(300, 300, false, false, defaults.c_str());
    view->showPartImage(given, index.get(), false, true, &engine);
    EXPECT_STREQ(veskarDefault.c_str(), view->getImagePath().getText());
}
