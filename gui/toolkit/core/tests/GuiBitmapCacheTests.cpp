#include "foundation/tests/PackedArchiveBuilder.h"
#include "gui/toolkit/core/BitmapPreloader.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/core/GuiResources.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CView.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
/** Points the well-known folders (where the diagnostics log looks) at a fresh folder for the program. */
class BitmapStoreFolders : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    }

private:
    TempFolder folder;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new BitmapStoreFolders);

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

/** PNG bytes of a width x height image: a red left half and a blue right half. */
std::string makePng(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, width / 2, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, width / 2, 0, width - width / 2, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string bytes;
    cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

/** An archive folder packed by the independent test packer: members name -> bytes. */
std::string packArchive(const TempFolder& temp, const std::map<std::string, std::string>& members)
{
    for (const auto& [name, bytes] : members)
        writeTestFile(temp / ("Utility/" + name), bytes);
    PackedArchiveBuilder::pack(temp / "Utility", temp / "Utility.db");
    return temp / "Utility.db";
}

struct ExpectedImage
{
    int id, width, height, frames;
};

/** The built manifest's entries: id, drawn size and frames. */
std::vector<ExpectedImage> manifestImages()
{
    std::vector<ExpectedImage> images;
    std::ifstream in(NIMBRA_EDITOR_IMAGES_MANIFEST);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.find('#') != std::string::npos) line.resize(line.find('#'));
        std::istringstream fields(line);
        ExpectedImage image{};
        std::string kind;
        if (fields >> image.id >> kind >> image.width >> image.height >> image.frames)
            images.push_back(image);
    }
    return images;
}
} // namespace

//==============================================================================
TEST(GuiColours, PaletteWrapsAndTakesMagnitudes)
{
    const struct
    {
        int index;
        CColor expected;
    } cases[] = {
        {1, {255, 153, 85, 255}},   {-55, {255, 153, 85, 255}},      {0, {170, 204, 255, 255}},
        {53, {238, 238, 238, 255}}, {54, {170, 204, 255, 255}},      {-53, {238, 238, 238, 255}},
        {27, {59, 240, 49, 255}},   {INT_MIN, {204, 170, 255, 255}}, // 2147483648 mod 54 = 38
    };
    for (const auto& c : cases)
    {
        CColor colour;
        EXPECT_EQ(1, paletteColour(c.index, colour));
        EXPECT_EQ(c.expected, colour) << c.index;
    }
}

TEST(GuiColours, ScaleTruncatesAndKeepsAlpha)
{
    const CColor colour{201, 101, 51, 128};
    CColor out;
    EXPECT_EQ(&out, &scaleColour(out, colour, 0.5f));
    EXPECT_EQ((CColor{100, 50, 25, 128}), out);
    EXPECT_EQ((CColor{120, 60, 30, 128}), scaleColour(out, colour, 0.6f));
    // Brightening stays within a byte instead of wrapping.
    EXPECT_EQ((CColor{255, 202, 102, 128}), scaleColour(out, colour, 2.0f));
    EXPECT_EQ((CColor{0, 0, 0, 128}), scaleColour(out, colour, -1.0f));
}

TEST(GuiBitmapVariant, OffsetTable)
{
    const std::pair<int, int> cases[] = {{0, 0},   {14, 14}, {15, 40}, {16, 15}, {24, 19}, {34, 33}, {35, 36},
                                         {38, 39}, {39, 41}, {62, 64}, {63, 90}, {-1, -1}, {64, -1}};
    for (const auto& [index, offset] : cases)
        EXPECT_EQ(offset, bitmapVariantOffset(index)) << index;
}

//==============================================================================
TEST(GuiBitmapCache, LoadsImagesAtHalfTheirPixelSize)
{
    TempFolder temp;
    const std::string archive =
        packArchive(temp, {{"bmp00042.png", makePng(240, 80)}, {"bmp02035.png", makePng(8, 8)}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);

    CBitmap* bitmap = cache.get(42);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(120, bitmap->getWidth());
    EXPECT_EQ(40, bitmap->getHeight());
    EXPECT_EQ(240, bitmap->getPixelWidth());
    EXPECT_EQ(42, bitmap->getResourceId());

    // Drawn 1:1 at its logical size, the doubled source keeps the two halves apart.
    auto context = CDrawContext::createOffscreen(120, 40);
    bitmap->draw(context.get(), CRect(0, 0, 120, 40));
    EXPECT_EQ((CColor{255, 0, 0, 255}), context->getPixel(10, 20));
    EXPECT_EQ((CColor{0, 0, 255, 255}), context->getPixel(110, 20));

    // Negative ids stand for the default image; every lookup answers the same object.
    EXPECT_EQ(cache.get(2035), cache.get(-5));
    EXPECT_EQ(4, cache.get(-1)->getWidth());
    EXPECT_EQ(bitmap, cache.get(42));
    EXPECT_EQ(2, cache.getLoader().getLoadCount());
}

TEST(GuiBitmapCache, MissingImagesAreEmptyAndCached)
{
    TempFolder temp;
    const std::string archive = packArchive(temp, {{"bmp00007.png", makePng(4, 4)},
                                                   {"bmp00008.png", makePng(4, 4).substr(0, 40)},
                                                   {"bmp00009.png", "not a png at all"}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);
    // No member, a truncated image and a member that is no image all give empty bitmaps.
    for (int id : {6, 8, 9, 20006})
    {
        CBitmap* bitmap = cache.get(id);
        ASSERT_NE(nullptr, bitmap) << id;
        EXPECT_EQ(0, bitmap->getWidth()) << id;
        EXPECT_EQ(id, bitmap->getResourceId());
        const int loads = cache.getLoader().getLoadCount();
        EXPECT_EQ(bitmap, cache.get(id));
        EXPECT_EQ(loads, cache.getLoader().getLoadCount()) << "asked the archive again for " << id;
    }
    EXPECT_EQ(2, cache.get(7)->getWidth());
    // Every id asked for with get whose image is missing is listed; one whose caller draws its own stand-in is
    // listed only once get asks for it too.
    EXPECT_EQ(cache.getOptional(30), cache.getOptional(30));
    EXPECT_EQ(0, cache.getOptional(30)->getWidth());
    EXPECT_EQ(cache.getOptional(7), cache.get(7));
    EXPECT_EQ(std::vector<int>({6, 8, 9, 20006}), cache.getMissingIds());
    cache.get(30);
    EXPECT_EQ(std::vector<int>({6, 8, 9, 30, 20006}), cache.getMissingIds());
}

TEST(GuiBitmapCache, AnImageIsDecodedOnItsFirstUseAndABodyThatDoesNotDecodeEndsEmptyThen)
{
    // Whole chunks around a damaged compressed body: the header's size at first, nothing once drawn. A cut
    // image is refused at once (see above).
    std::string damaged = makePng(300, 100);
    const size_t body = damaged.find("IDAT");
    ASSERT_NE(body, std::string::npos);
    for (size_t i = body + 6; i < body + 40 && i + 16 < damaged.size(); ++i) damaged[i] = '\x5a';
    TempFolder temp;
    const std::string archive =
        packArchive(temp, {{"bmp00050.png", makePng(300, 100)}, {"bmp00051.png", damaged}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);
    CBitmap* good = cache.get(50);
    CBitmap* bad = cache.get(51);
    EXPECT_EQ(150, bad->getWidth()) << "not decoded yet";
    EXPECT_TRUE(bad->isLoaded());
    // A bitmap keeps the bytes it decodes from: the archive may close first.
    cache.getLoader().close();
    auto context = CDrawContext::createOffscreen(150, 50);
    bad->draw(context.get(), CRect(0, 0, 150, 50));
    EXPECT_EQ(0, bad->getWidth());
    EXPECT_FALSE(bad->isLoaded());
    EXPECT_EQ(nullptr, bad->getSurface());
    good->draw(context.get(), CRect(0, 0, 150, 50));
    EXPECT_EQ((CColor{255, 0, 0, 255}), context->getPixel(10, 20));
    EXPECT_EQ((CColor{0, 0, 255, 255}), context->getPixel(140, 20));
}

TEST(GuiBitmapCache, AFolderEntryIsNoImage)
{
    // A damaged table lists the image without an offset (a folder) and a size past the archive's end;
    // an image lies at the start of the data, as if it were that member's.
    TempFolder temp;
    const std::string png = makePng(4, 4);
    const std::string table = "<FileSystem>\n<FILE name=\"bmp00000.png\" size=\"" + std::to_string(png.size() + 4096) +
                              "\"/>\n</FileSystem>\n";
    writeTestFile(temp / "Utility.db", table + png);
    ImageArchiveLoader loader;
    loader.setArchivePath(temp / "Utility.db");
    CBitmap* bitmap = loader.load(0);
    EXPECT_TRUE(loader.isOpen());
    EXPECT_EQ(0, bitmap->getWidth());
    bitmap->forget();
}

TEST(GuiBitmapCache, OpensTheArchiveOnceItIsThere)
{
    TempFolder temp;
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(temp / "Utility.db");
    EXPECT_EQ(0, cache.get(1)->getWidth());
    EXPECT_FALSE(cache.getLoader().isOpen());

    // Not a packed archive: still nothing, and no crash.
    writeTestFile(temp / "Utility.db", "<FileSystem>\n<FILE name=\"bmp00002.png\"");
    EXPECT_EQ(0, cache.get(2)->getWidth());
    EXPECT_FALSE(cache.getLoader().isOpen());

    // A later load tries again; earlier misses stay cached as they were.
    packArchive(temp, {{"bmp00003.png", makePng(6, 6)}, {"bmp00001.png", makePng(6, 6)}});
    EXPECT_EQ(3, cache.get(3)->getWidth());
    EXPECT_TRUE(cache.getLoader().isOpen());
    EXPECT_EQ(0, cache.get(1)->getWidth());
}

TEST(GuiBitmapCache, VariantsFallBackToBasePlus999)
{
    TempFolder temp;
    const std::string archive = packArchive(temp, {{"bmp32000.png", makePng(10, 10)},
                                                   {"bmp32090.png", makePng(12, 12)},
                                                   {"bmp32999.png", makePng(14, 14)}});
    GuiBitmapCache::instance().clear();
    GuiBitmapCache::instance().getLoader().setArchivePath(archive);
    EXPECT_EQ(getBitmap(32000), getBitmapVariant(32000, 0));
    EXPECT_EQ(getBitmap(32090), getBitmapVariant(32000, 63));
    // 15 maps to 32040, which is missing; an index outside the table also falls back.
    for (int index : {15, -1, 64})
    {
        CBitmap* fallback = getBitmapVariant(32000, index);
        EXPECT_EQ(getBitmap(32999), fallback) << index;
        EXPECT_EQ(7, fallback->getWidth());
    }
    GuiBitmapCache::instance().clear();
}

//==============================================================================
TEST(GuiBitmapCache, FindsEveryImageOfTheBuiltBundle)
{
    GuiBitmapCache::instance().clear();
    GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    const std::vector<ExpectedImage> images = manifestImages();
    ASSERT_FALSE(images.empty());
    for (const ExpectedImage& image : images)
    {
        CBitmap* bitmap = getBitmap(image.id);
        EXPECT_EQ(image.width, bitmap->getWidth()) << image.id;
        EXPECT_EQ(image.height * image.frames, bitmap->getHeight()) << image.id;
    }
    // Decoded on their first use, the images hold the pixels of a decode of their bytes made at once.
    for (const ExpectedImage& image : images)
    {
        SCOPED_TRACE(image.id);
        const char* png = nullptr;
        size_t size = 0;
        ASSERT_TRUE(GuiBitmapCache::instance().getLoader().findImage(image.id, png, size));
        CBitmap* eager = CBitmap::createFromPng(png, size, ImageArchiveLoader::kImageSourceScale);
        ASSERT_NE(eager, nullptr);
        cairo_surface_t* lazy = getBitmap(image.id)->getSurface();
        ASSERT_NE(lazy, nullptr);
        cairo_surface_t* now = eager->getSurface();
        cairo_surface_flush(lazy);
        cairo_surface_flush(now);
        ASSERT_EQ(cairo_image_surface_get_width(lazy), cairo_image_surface_get_width(now));
        ASSERT_EQ(cairo_image_surface_get_height(lazy), cairo_image_surface_get_height(now));
        const int rows = cairo_image_surface_get_height(now), rowBytes = 4 * cairo_image_surface_get_width(now);
        bool same = true;
        for (int y = 0; y < rows && same; ++y)
            same = std::memcmp(cairo_image_surface_get_data(lazy) + y * cairo_image_surface_get_stride(lazy),
                               cairo_image_surface_get_data(now) + y * cairo_image_surface_get_stride(now),
                               size_t(rowBytes)) == 0;
        EXPECT_TRUE(same);
        eager->forget();
    }
    EXPECT_EQ(1160, getBitmap(7001)->getWidth());
    EXPECT_EQ(670, getBitmap(7001)->getHeight());
    EXPECT_EQ(getBitmap(2035), getBitmap(-5));
    EXPECT_NE(0, getBitmap(-5)->getWidth());

    // The background drawn at its logical size is not one flat colour.
    auto context = CDrawContext::createOffscreen(1160, 670);
    getBitmap(7001)->draw(context.get(), CRect(0, 0, 1160, 670));
    // The product name at the right-hand end of the header strip, above the master gain slider.
    bool lettering = false;
    for (int x = 1030; x < 1150 && !lettering; ++x)
        lettering = context->getPixel(5, 5) != context->getPixel(x, 10);
    EXPECT_TRUE(lettering);
    GuiBitmapCache::instance().clear();
}

TEST(GuiBitmapCache, ArchiveLiesInTheBundlesResources)
{
    EXPECT_EQ("/p/Nimbra.vst3/Contents/Resources/Utility.db",
              imageArchivePathFor("/p/Nimbra.vst3/Contents/x86_64-linux"));
    // The built bundle's binary folder leads to the archive the build wrote.
    const std::string archive = NIMBRA_EDITOR_IMAGES_ARCHIVE;
    const std::string bundle =
        archive.substr(0, archive.size() - std::string("/Resources/Utility.db").size());
    EXPECT_EQ(archive, imageArchivePathFor((bundle + "/x86_64-linux").c_str()));
    EXPECT_EQ("", imageArchivePathFor("x86_64-linux"));
}

TEST(GuiResources, SetupSetsDefaultsAndPaneFamilyBitmaps)
{
    GuiBitmapCache::instance().clear();
    GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    setupGuiResources();
    const GuiResources& r = guiResources();
    EXPECT_EQ(6015, r.knobFilmstrip);
    EXPECT_EQ(8407, r.knobHighlightFilmstrip);
    EXPECT_EQ(8427, r.verticalSliderHandle);
    EXPECT_EQ(8405, r.verticalSliderHighlightHandle);
    EXPECT_EQ(6215, r.horizontalSliderHandle);
    EXPECT_EQ(1, r.scrollBarBitmapSet);
    EXPECT_EQ((CColor{64, 100, 193, 255}), r.listSelectionColour);
    EXPECT_EQ((CColor{64, 100, 193, 255}), r.listAlternateSelectionColour);

    // Every family gets its bitmaps in order, null where it has none; shared ids share one bitmap.
    int nulls = 0;
    for (int f = 0; f < kPaneFamilyCount; ++f)
    {
        ASSERT_EQ(size_t(kPaneFamilyBitmaps[f].count), r.paneFamilyBitmaps[f].size()) << f;
        for (int i = 0; i < kPaneFamilyBitmaps[f].count; ++i)
        {
            CBitmap* bitmap = r.paneFamilyBitmaps[f][size_t(i)];
            if (bitmap == nullptr)
                ++nulls;
            else
                EXPECT_EQ(kPaneFamilyBitmaps[f].ids[i], bitmap->getResourceId());
        }
    }
    EXPECT_EQ(8, nulls); // the "none" places of the oscillator, voice and settings and the part engine panes
    const std::vector<CBitmap*>& progress = r.paneFamilyBitmaps[kPaneFamilyCount - 1];
    ASSERT_EQ(1u, progress.size());
    EXPECT_EQ(getBitmap(6243), progress[0]);
    EXPECT_EQ(24, progress[0]->getWidth());
    GuiBitmapCache::instance().clear();
}

//==============================================================================
namespace
{
/** The editor's magnification as the editor keeps it (a float). */
constexpr double kEditorMagnification = 1.2f;

/** A frame of the background's size at the editor's magnification, showing bitmap as its background. */
std::unique_ptr<CDrawContext> renderBackground(CBitmap* bitmap)
{
    CFrame::setMagnification(kEditorMagnification);
    CFrame frame(CRect(0, 0, 1392, 804), nullptr);
    auto* view = new CView(CRect(0, 0, 1160, 670));
    view->setBackground(bitmap);
    frame.addView(view);
    auto image = frame.renderToImage();
    CFrame::setMagnification(1.0);
    return image;
}
} // namespace

TEST(BitmapPreload, AnEditorOpeningWhileTheDecodeRunsShowsWhatASynchronousLoadShows)
{
    // The built bundle's background (2320 x 1340 pixels) is decoded and scaled on the store's thread
    // while this thread asks for it and draws it: the draw waits for it or decodes it itself.
    GuiBitmapCache preloaded, plain;
    preloaded.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    plain.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    preloaded.preload({7001, 6015}, {6390, 2035}, kEditorMagnification);
    ASSERT_NE(nullptr, preloaded.getPreloader());
    CBitmap* background = preloaded.get(7001);
    const auto shown = renderBackground(background);
    const auto expected = renderBackground(plain.get(7001));
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, expected);
    EXPECT_EQ(1160, background->getWidth());
    // One copy at the magnification, whoever made it.
    EXPECT_EQ(1, background->getScaledCopyCount());
    for (int y = 0; y < 804; y += 3)
        for (int x = 0; x < 1392; x += 3)
            ASSERT_EQ(expected->getPixel(x, y), shown->getPixel(x, y)) << x << ", " << y;
    // The other images come from the same store, each once.
    EXPECT_EQ(preloaded.get(6015), preloaded.get(6015));
    EXPECT_LT(0, preloaded.get(-1)->getWidth());
}

TEST(BitmapPreload, AWindowDrawnWhileTheDecodeRunsLeavesTheBackgroundOutAndShowsItOnceDecoded)
{
    // A window's draw does not wait for the background's decode: it leaves the picture out and lists it;
    // the picture drawn once it is ready is the synchronous load's.
    GuiBitmapCache preloaded, plain;
    preloaded.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    plain.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    preloaded.preload({7001, 6015}, {}, kEditorMagnification);
    ASSERT_NE(nullptr, preloaded.getPreloader());
    CBitmap* background = preloaded.get(7001);
    std::vector<CBitmap*> leftOut;
    auto window = CDrawContext::createOffscreen(100, 100);
    window->setDeferredImages(&leftOut);
    const bool readyAtOnce = background->arePixelsReady();
    background->draw(window.get(), CRect(0, 0, 100, 100));
    EXPECT_EQ(readyAtOnce ? 0u : 1u, leftOut.size());
    if (!leftOut.empty())
    {
        EXPECT_EQ(background, leftOut.front());
        EXPECT_EQ(CColor(0, 0, 0, 0), window->getPixel(50, 50)) << "nothing drawn";
    }
    preloaded.getPreloader()->waitUntilFinished();
    EXPECT_TRUE(background->arePixelsReady());
    for (CBitmap* bitmap : leftOut)
        bitmap->forget();

    const auto shown = renderBackground(background);
    const auto expected = renderBackground(plain.get(7001));
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, expected);
    EXPECT_EQ(1, background->getScaledCopyCount());
    int differing = 0;
    for (int y = 0; y < 804; y += 3)
        for (int x = 0; x < 1392; x += 3)
            differing += expected->getPixel(x, y) != shown->getPixel(x, y) ? 1 : 0;
    EXPECT_EQ(0, differing);
}

TEST(BitmapPreload, FinishedImagesAreHandedOverOnceAndTheRestLoadAsBefore)
{
    TempFolder temp;
    const std::string archive = packArchive(temp, {{"bmp00010.png", makePng(600, 400)},
                                                   {"bmp00011.png", makePng(40, 20)},
                                                   {"bmp00012.png", makePng(30, 30)},
                                                   {"bmp00013.png", "not a png at all"},
                                                   {"bmp02035.png", makePng(8, 8)}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);
    CBitmap* cached = cache.get(12);
    EXPECT_EQ(1, cache.getLoader().getLoadCount());

    // Shown images get their copy at the magnification; cached, missing and repeated ids are left out.
    cache.preload({10, 10, 12}, {11, 13, 99, -3}, kEditorMagnification);
    BitmapPreloader* preloader = cache.getPreloader();
    ASSERT_NE(nullptr, preloader);
    preloader->waitUntilFinished();
    EXPECT_EQ(3, preloader->getDecodedCount()); // 10, 11 and the default image; 13 does not decode

    CBitmap* shown = cache.get(10);
    EXPECT_EQ(300, shown->getWidth());
    EXPECT_EQ(10, shown->getResourceId());
    EXPECT_EQ(1, shown->getScaledCopyCount());
    EXPECT_EQ(0, cache.get(11)->getScaledCopyCount());
    EXPECT_EQ(cache.get(2035), cache.get(-1));
    EXPECT_EQ(1, cache.getLoader().getLoadCount());
    EXPECT_EQ(cached, cache.get(12));
    // What the worker could not decode and what it was never asked for load as before: empty, once.
    EXPECT_EQ(0, cache.get(13)->getWidth());
    EXPECT_EQ(0, cache.get(99)->getWidth());
    EXPECT_EQ(3, cache.getLoader().getLoadCount());

    // A drawing at the magnification uses the worker's copy.
    auto context = CDrawContext::createOffscreen(360, 240);
    cairo_scale(context->getCairo(), kEditorMagnification, kEditorMagnification);
    shown->draw(context.get(), CRect(0, 0, 300, 200));
    EXPECT_EQ(1, shown->getScaledCopyCount());
    EXPECT_EQ((CColor{255, 0, 0, 255}), context->getPixel(40, 120));
    EXPECT_EQ((CColor{0, 0, 255, 255}), context->getPixel(320, 120));
    EXPECT_FALSE(preloader->hasUntakenImages());
}

TEST(BitmapPreload, ALaterRequestWaitsUntilTheImagesAreTaken)
{
    TempFolder temp;
    const std::string archive = packArchive(temp, {{"bmp00020.png", makePng(40, 40)}, {"bmp00021.png", makePng(20, 20)}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);
    cache.preload({20}, {}, kEditorMagnification);
    BitmapPreloader* first = cache.getPreloader();
    ASSERT_NE(nullptr, first);
    first->waitUntilFinished();
    // A second instance's request while the first one's image waits changes nothing.
    cache.preload({21}, {}, kEditorMagnification);
    EXPECT_EQ(first, cache.getPreloader());
    cache.get(20);
    cache.preload({21}, {}, kEditorMagnification);
    ASSERT_NE(nullptr, cache.getPreloader());
    cache.getPreloader()->waitUntilFinished();
    EXPECT_EQ(1, cache.getPreloader()->getDecodedCount());
    // Nothing left to preload: the store keeps no preloader.
    cache.get(21);
    cache.preload({20, 21}, {}, kEditorMagnification);
    EXPECT_EQ(nullptr, cache.getPreloader());
    EXPECT_EQ(0, cache.getLoader().getLoadCount());
}

TEST(BitmapPreload, EveryPreloadFinishesWithBothWorkersEvenWhenTheFirstIsThroughBeforeTheSecondStarts)
{
    // Two tiny images: the first worker may decode both and end before the second one is started.
    const auto png = std::make_shared<const std::string>(makePng(1, 1));
    for (int round = 0; round < 200; ++round)
    {
        std::vector<BitmapPreloader::Image> images(2);
        for (int i = 0; i < 2; ++i)
            images[size_t(i)] = {i + 1, png->data(), png->size(), false};
        BitmapPreloader preloader(png, images, 1.0, 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!preloader.isFinished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(preloader.isFinished()) << "round " << round;
        EXPECT_EQ(2, preloader.getDecodedCount());
    }
}

TEST(BitmapPreload, ClearingTheStoreStopsADecodeInProgress)
{
    // The store is cleared (as at unload) while the background is being decoded: the worker gives up,
    // the undelivered bitmaps go, and the store loads as before afterwards.
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    for (int round = 0; round < 3; ++round)
    {
        cache.preload({7001}, {6015, 6390}, kEditorMagnification);
        cache.clear();
        EXPECT_EQ(nullptr, cache.getPreloader());
    }
    cache.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    EXPECT_EQ(1160, cache.get(7001)->getWidth());
}

TEST(BitmapPreload, AShownImageAskedForDuringItsDecodeIsDrawnAsAPlainLoadEvenAfterTheStoreIsCleared)
{
    // The knob strip is decoded beside the background: asked for at once it comes at its size, and its
    // pixels are taken from the decode at the first draw. The bitmap keeps the decode alive through a clearing
    // of the store (as a second instance's unload would do).
    GuiBitmapCache preloaded, plain;
    preloaded.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    plain.getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
    preloaded.preload({7001, 6015}, {}, kEditorMagnification);
    CBitmap* knob = preloaded.get(6015);
    CBitmap* background = preloaded.get(7001);
    const CBitmap* expectedKnob = plain.get(6015);
    EXPECT_EQ(expectedKnob->getWidth(), knob->getWidth());
    EXPECT_EQ(expectedKnob->getHeight(), knob->getHeight());
    EXPECT_TRUE(knob->isLoaded());
    EXPECT_EQ(6015, knob->getResourceId());
    knob->remember();
    background->remember();
    preloaded.clear();

    for (CBitmap* bitmap : {background, knob})
    {
        SCOPED_TRACE(bitmap->getResourceId());
        const auto shown = renderBackground(bitmap);
        const auto expected = renderBackground(plain.get(bitmap->getResourceId()));
        ASSERT_NE(nullptr, shown);
        ASSERT_NE(nullptr, expected);
        EXPECT_EQ(1, bitmap->getScaledCopyCount());
        int differing = 0;
        for (int y = 0; y < 804; y += 2)
            for (int x = 0; x < 1392; x += 2)
                differing += expected->getPixel(x, y) != shown->getPixel(x, y) ? 1 : 0;
        EXPECT_EQ(0, differing);
        bitmap->forget();
    }
}

TEST(BitmapPreload, AShownImageWhoseDecodeFailsEndsEmptyAtItsFirstDraw)
{
    // A header that promises a picture over a broken body: sized at first, empty once drawn.
    TempFolder temp;
    std::string broken = makePng(3000, 2000).substr(0, 33) + std::string(4000, '\x5a');
    const std::string archive =
        packArchive(temp, {{"bmp00030.png", makePng(1200, 1200)}, {"bmp00031.png", broken}});
    GuiBitmapCache cache;
    cache.getLoader().setArchivePath(archive);
    cache.preload({30, 31}, {}, kEditorMagnification);
    CBitmap* bitmap = cache.get(31);
    EXPECT_TRUE(bitmap->getWidth() == 1500 || bitmap->getWidth() == 0) << bitmap->getWidth();
    auto context = CDrawContext::createOffscreen(100, 100);
    bitmap->draw(context.get(), CRect(0, 0, 100, 100));
    EXPECT_EQ(0, bitmap->getWidth());
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(nullptr, bitmap->getSurface());
    EXPECT_EQ(600, cache.get(30)->getWidth());
}
