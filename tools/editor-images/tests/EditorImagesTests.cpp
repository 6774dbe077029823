#include "foundation/PackedArchive.h"
#include "foundation/tests/TempFolder.h"
#include "tools/editor-images/EditorImageArchive.h"
#include "tools/editor-images/EditorImagePainter.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace
{
/** Reads PNG bytes from memory through Cairo's own decoder. */
struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* source = static_cast<PngSource*>(closure);
    if (source->position + length > source->size) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
    return CAIRO_STATUS_SUCCESS;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface decodePng(const std::string& bytes, uint64_t offset, uint64_t size)
{
    PngSource source{reinterpret_cast<const unsigned char*>(bytes.data()) + offset,
                     static_cast<size_t>(size)};
    return Surface(cairo_image_surface_create_from_png_stream(readPng, &source), cairo_surface_destroy);
}

uint32_t pixel(cairo_surface_t* image, int x, int y)
{
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t value;
    std::memcpy(&value, row + 4 * x, 4);
    return value;
}

/** Distinct pixel values and visible (not fully transparent) pixels of one frame. */
struct FrameStats
{
    size_t colours = 0;
    size_t visible = 0;
};

FrameStats frameStats(cairo_surface_t* image, int top, int height)
{
    std::set<uint32_t> colours;
    FrameStats stats;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < cairo_image_surface_get_width(image); ++x)
        {
            const uint32_t p = pixel(image, x, y);
            if (colours.size() < 64) colours.insert(p);
            if ((p >> 24) != 0) ++stats.visible;
        }
    stats.colours = colours.size();
    return stats;
}

bool framesEqual(cairo_surface_t* image, int topA, int topB, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < cairo_image_surface_get_width(image); ++x)
            if (pixel(image, x, topA + y) != pixel(image, x, topB + y)) return false;
    return true;
}

std::vector<ImageManifestEntry> productManifest()
{
    std::vector<ImageManifestEntry> entries;
    std::string error;
    EXPECT_TRUE(readImageManifest(NIMBRA_EDITOR_IMAGES_MANIFEST, entries, error)) << error;
    return entries;
}

/** Checks that every entry is a member of the archive at path, with its size, frames and drawn content. */
void expectArchiveHolds(const std::string& path, const std::vector<ImageManifestEntry>& entries)
{
    const std::string bytes = readTestFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    std::unique_ptr<MemoryArchive> archive(openArchiveFromText(bytes.data(), bytes.size(), "Utility.db"));
    ASSERT_NE(nullptr, archive);
    for (const ImageManifestEntry& entry : entries)
    {
        SCOPED_TRACE(entry.memberName());
        uint64_t offset = 0, size = 0;
        ASSERT_EQ(kArchiveFound, archive->findMember(entry.memberName().c_str(), &offset, &size));
        Surface image = decodePng(bytes, offset, size);
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image.get()));
        cairo_surface_flush(image.get());
        // Stored at twice the drawn size, the frames stacked vertically.
        ASSERT_EQ(2 * entry.width, cairo_image_surface_get_width(image.get()));
        ASSERT_EQ(2 * entry.height * entry.frames, cairo_image_surface_get_height(image.get()));
        const int frameHeight = 2 * entry.height;
        const size_t framePixels = size_t(2 * entry.width) * size_t(frameHeight);
        for (int i = 0; i < entry.frames; ++i)
        {
            const FrameStats stats = frameStats(image.get(), i * frameHeight, frameHeight);
            EXPECT_GE(stats.colours, 3u) << "frame " << i << " is flat";
            EXPECT_GE(stats.visible * 10, framePixels) << "frame " << i << " is almost empty";
            if (i > 0)
            {
                EXPECT_FALSE(framesEqual(image.get(), (i - 1) * frameHeight, i * frameHeight, frameHeight))
                    << "frame " << i << " repeats frame " << i - 1;
            }
        }
    }
}
} // namespace

TEST(ImageManifest, ReadsEntriesAndLabels)
{
    std::vector<ImageManifestEntry> entries;
    std::string error;
    ASSERT_TRUE(parseImageManifest("# comment\n\n7 knob 40 40 61 # a knob\n6310 switch 20 42 3 Or|And|Not\n",
                                   entries, error))
        << error;
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("bmp00007.png", entries[0].memberName());
    EXPECT_EQ(80, entries[0].pixelWidth());
    EXPECT_EQ(80 * 61, entries[0].pixelHeight());
    EXPECT_TRUE(entries[0].labels.empty());
    EXPECT_EQ((std::vector<std::string>{"Or", "And", "Not"}), entries[1].labels);
}

TEST(ImageManifest, RefusesMalformedLines)
{
    const char* cases[] = {
        "7 knob 40 40\n",                    // frame count missing
        "x knob 40 40 1\n",                  // no number
        "7 knob 0 40 1\n",                   // empty size
        "7 knob 40 40 0\n",                  // no frames
        "7 knob 40 40 1 - extra\n",          // trailing text
        "7 knob 40 40 1\n7 panel 10 10 1\n", // listed twice
        "7 knob 4000 4000 200\n",            // taller than an image may be
        "100000 panel 10 10 1\n",            // more than five digits
    };
    for (const char* text : cases)
    {
        std::vector<ImageManifestEntry> entries;
        std::string error;
        EXPECT_FALSE(parseImageManifest(text, entries, error)) << text;
        EXPECT_NE(std::string::npos, error.find("line ")) << text;
    }
}

TEST(ImageManifest, ProductManifestHasTheKnownImages)
{
    const std::vector<ImageManifestEntry> entries = productManifest();
    std::map<int, ImageManifestEntry> byId;
    for (const auto& entry : entries)
    {
        EXPECT_TRUE(EditorImagePainter::isKnownKind(entry.kind)) << entry.id << " " << entry.kind;
        byId[entry.id] = entry;
    }
    // The window background at twice 1160 x 670, the store's default image, and the strips whose
    // frame counts the controls rely on.
    ASSERT_TRUE(byId.count(7001));
    EXPECT_EQ(2320, byId[7001].pixelWidth());
    EXPECT_EQ(1340, byId[7001].pixelHeight());
    EXPECT_TRUE(byId.count(2035));
    const std::pair<int, int> frameCounts[] = {{6300, 6}, {5315, 21}, {6208, 2}, {8103, 10}, {6046, 7},
                                               {6244, 6}, {6017, 2},  {6310, 3}, {2036, 35}};
    for (const auto& [id, frames] : frameCounts)
    {
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_EQ(frames, byId[id].frames) << id;
    }
    // Knob filmstrips have square frames.
    for (int id : {2033, 6015, 8407, 25007, 8408, 5022, 8316, 6379, 6243, 2036})
        EXPECT_EQ(byId[id].width, byId[id].height) << id;
}

TEST(EditorImagePainter, TheBackgroundHasTwoPlainPanelsWithNothingDrawnInside)
{
    using L = EditorImagePainter::BackgroundLayout;
    ImageManifestEntry background;
    for (const ImageManifestEntry& entry : productManifest())
        if (entry.id == 7001) background = entry;
    ASSERT_EQ(background.kind, "background");
    std::string error;
    Surface image(EditorImagePainter::paint(background, error), cairo_surface_destroy);
    ASSERT_NE(image, nullptr) << error;
    // Drawn at twice the size: the pixel of window point (x, y) is (2x, 2y).
    const auto at = [&](int x, int y) { return pixel(image.get(), 2 * x, 2 * y); };
    // The insides of the left column and of the page area: no title, no rule, no tab, one colour. The
    // corners' arcs are left out.
    const int inset = L::kCornerRadius + 1;
    struct Panel
    {
        const char* name;
        int left, right;
    };
    for (const Panel& panel : {Panel{"left column", L::kColumnLeft, L::kColumnRight},
                               Panel{"page area", L::kPageLeft, L::kPageRight}})
    {
        int other = 0;
        for (int y = L::kPanelTop + inset; y < L::kPanelBottom - inset; ++y)
            for (int x = panel.left + inset; x < panel.right - inset; ++x)
                other += at(x, y) != EditorImagePainter::kBackgroundPanelColour ? 1 : 0;
        EXPECT_EQ(other, 0) << panel.name;
        // Its edge is drawn, and the window shows between the panels and below the header.
        EXPECT_NE(at(panel.left, (L::kPanelTop + L::kPanelBottom) / 2), EditorImagePainter::kBackgroundPanelColour)
            << panel.name;
    }
    const uint32_t window = at((L::kColumnRight + L::kPageLeft) / 2, 300);
    EXPECT_NE(window, EditorImagePainter::kBackgroundPanelColour);
    EXPECT_EQ(at(600, (L::kHeaderBottom + L::kPanelTop) / 2 + 1), window);
    // The header strip carries nothing between its left end and the product name: the tab bar, the multi
    // name and the menu button draw themselves there.
    int marks = 0;
    for (int y = 4; y < L::kHeaderBottom - 2; ++y)
        for (int x = 0; x < 1000; ++x)
            marks += at(x, y) != at(0, 0) ? 1 : 0;
    EXPECT_EQ(marks, 0);
}

TEST(EditorImageArchive, BuiltBundleHoldsEveryImage)
{
    expectArchiveHolds(NIMBRA_EDITOR_IMAGES_ARCHIVE, productManifest());
}

TEST(EditorImageArchive, WritesAndReplacesAnArchive)
{
    TempFolder temp;
    std::vector<ImageManifestEntry> entries;
    std::string error;
    ASSERT_TRUE(parseImageManifest("1 knob 20 20 5\n2 stars 30 6 6\n3 octave 72 39 2\n", entries, error));
    ASSERT_TRUE(writeEditorImageArchive(entries, temp / "work", temp / "Resources", error)) << error;
    expectArchiveHolds(temp / "Resources/Utility.db", entries);

    // A manifest that cannot be drawn fails and leaves the earlier archive as it was.
    const std::string before = readTestFile(temp / "Resources/Utility.db");
    ASSERT_TRUE(parseImageManifest("9 nosuchkind 10 10 1\n", entries, error));
    EXPECT_FALSE(writeEditorImageArchive(entries, temp / "work", temp / "Resources", error));
    EXPECT_NE(std::string::npos, error.find("nosuchkind"));
    EXPECT_EQ(before, readTestFile(temp / "Resources/Utility.db"));
}
