/*
 * Builds bitmaps from pixels handed over in memory or from a PNG named by its path. A bitmap made
 * by size gets a buffer of twice its logical size, copied from a template or left pending, and
 * copyPixelsInto later scales an RGB picture into it while keeping the buffer's alpha. A bitmap
 * made from a path that cannot be loaded reports no error but stays without pixels, and
 * getDiskBitmap tests for that. getDiskBitmap shares loaded files through a cache behind a mutex,
 * which keeps one reference of its own to each bitmap.
 */
#include "gui/toolkit/core/BitmapNotFromResourceFile.h"

#include "foundation/DiagnosticsLog.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
/** Reads a whole file of at most maxBytes; false when it cannot be read or is larger. */
bool readWholeFile(const char* path, int64_t maxBytes, std::vector<uint8_t>& out)
{
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Besides large files this turns away empty ones and a failed tellg, which returns -1.
    if (size <= 0 || size > maxBytes) return false;
    out.resize((size_t) size);
    in.seekg(0);
    return (bool) in.read(reinterpret_cast<char*>(out.data()), size);
}

/** The cache's bitmaps, each holding the cache's reference; released at unload. */
struct DiskBitmapCache
{
    std::mutex lock;
    std::vector<BitmapNotFromResourceFile*> bitmaps;

    // Gives up just the cache's reference; a bitmap someone else still holds lives on.
    ~DiskBitmapCache()
    {
        for (auto* bitmap : bitmaps)
            bitmap->forget();
    }
};

DiskBitmapCache& diskBitmapCache()
{
    static DiskBitmapCache cache;
    return cache;
}
} // namespace

BitmapNotFromResourceFile::BitmapNotFromResourceFile(int width, int height, CBitmap* templ)
    : templateBitmap(templ), logicalWidth(std::max(0, width)), logicalHeight(std::max(0, height))
{
    if (logicalWidth == 0 || logicalHeight == 0) return;
    const int bufferWidth = 2 * logicalWidth, bufferHeight = 2 * logicalHeight;
    cairo_surface_t* buffer = nullptr;
    if (templ != nullptr && templ->getSurface() != nullptr)
    {
        cairo_surface_t* source = templ->getSurface();
        // The buffer takes the template's pixel size, not the requested one. A template that isn't
        // exactly twice the logical size is copied unchanged, and copyPixelsInto will refuse the
        // result.
        const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
        buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(buffer);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo needs a flush before its pixels are touched directly and mark_dirty afterwards.
        cairo_surface_flush(buffer);
        if (w == bufferWidth && h == bufferHeight)
        {
            // A mask from a grey picture: its brightness (red) becomes the coverage.
            uint8_t* data = cairo_image_surface_get_data(buffer);
            const int stride = cairo_image_surface_get_stride(buffer);
            for (int y = 0; y < h; ++y)
            {
                auto* row = reinterpret_cast<uint32_t*>(data + (size_t) y * (size_t) stride);
                for (int x = 0; x < w; ++x)
                {
                    const uint32_t p = row[x];
                    const uint32_t a = p >> 24;
                    // Unpremultiplied red, green and blue.
                    auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
                    // With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 = 128. Alpha 0
                    // gives 0 instead of a division by zero.
                    const uint32_t red = unpremultiply((p >> 16) & 0xff);
                    const uint32_t green = unpremultiply((p >> 8) & 0xff), blue = unpremultiply(p & 0xff);
                    const uint32_t na = red;
                    row[x] = (na << 24) | (((green * na + 127) / 255) << 8) | ((blue * na + 127) / 255);
                }
            }
            cairo_surface_mark_dirty(buffer);
        }
    }
    else
    {
        // Most pictures are made with their view and loaded later, if ever: the black buffer takes its
        // memory when its pixels are first used.
        setPendingImage(bufferWidth, bufferHeight, 2);
        return;
    }
    if (cairo_surface_status(buffer) == CAIRO_STATUS_SUCCESS) setSurface(buffer, 2);
    cairo_surface_destroy(buffer);
}

BitmapNotFromResourceFile::BitmapNotFromResourceFile(const char* path, bool halfSize) : filePath(path)
{
    std::vector<uint8_t> bytes;
    if (path == nullptr || !readWholeFile(path, kMaxPngFileBytes, bytes)) return;
    // createFromPng checks the header's size before it decodes anything.
    CBitmap* decoded = CBitmap::createFromPng(bytes.data(), bytes.size(), halfSize ? 2 : 1);
    if (decoded == nullptr) return;
    setSurface(decoded->getSurface(), halfSize ? 2 : 1);
    // The size is read after setSurface, because it depends on the surface and its scale.
    logicalWidth = (int) getWidth();
    logicalHeight = (int) getHeight();
    decoded->forget();
}

// The source is tightly packed, three bytes per pixel in the order red, green, blue, without
// padding between rows. It must hold width * height * 3 bytes.
bool BitmapNotFromResourceFile::copyPixelsInto(const uint8_t* rgb, int width, int height)
{
    const int targetWidth = 2 * logicalWidth, targetHeight = 2 * logicalHeight;
    if (rgb == nullptr || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return false;

    const double fx = (double) width / targetWidth, fy = (double) height / targetHeight;
    double scale = 0;
    int startX = 0, startY = 0;
    // The smaller ratio becomes the scale, so the picture fills the target and the excess of the
    // other dimension is cut off. A 400x100 source for a 200x100 target gives fx = 2, fy = 1,
    // scale 1 and startX = (400 - 200) / 2 = 100.
    if (fx >= fy)
    {
        scale = fy;
        startX = std::max(0, (width - (int) ((double) height * targetWidth / targetHeight)) / 2);
    }
    else
    {
        // A 200x300 source for a 200x100 target has 200 rows too many, so reading starts at row
        // 200 / 2 / 2 = 50.
        scale = fx;
        // A quarter of the excess height goes at the top, the rest at the bottom.
        startY = std::max(0, (height - (int) ((double) width * targetHeight / targetWidth)) / 2) / 2;
    }

    cairo_surface_t* buffer = getSurface();
    if (buffer == nullptr || getPixelWidth() != targetWidth || getPixelHeight() != targetHeight)
    {
        logMessage("ERROR: BNFRF::cPIP D2D size not correct\n");
        return false;
    }
    cairo_surface_flush(buffer);
    uint8_t* data = cairo_image_surface_get_data(buffer);
    if (data == nullptr)
    {
        logMessage("ERROR: BNFRF::cPIP raw pixel data invalid");
        return false;
    }
    logMessage("BNFRF::cPIP transferring %dx%d raw pixel data", targetWidth, targetHeight);
    const int stride = cairo_image_surface_get_stride(buffer);
    for (int y = 0; y < targetHeight; ++y)
    {
        const int sourceY = startY + (int) (y * scale);
        if (sourceY >= height) break; // rows past the picture stay as they are
        auto* row = reinterpret_cast<uint32_t*>(data + (size_t) y * (size_t) stride);
        const uint8_t* sourceRow = rgb + (size_t) sourceY * (size_t) width * 3;
        for (int x = 0; x < targetWidth; ++x)
        {
            const int sourceX = startX + (int) (x * scale);
            // The alpha already in the buffer is kept, so a mask's shape survives the new picture.
            // Columns past the source turn black under that alpha.
            const uint32_t alpha = row[x] >> 24;
            uint32_t colour = 0;
            if (sourceX < width)
            {
                const uint8_t* p = sourceRow + (size_t) sourceX * 3;
                // The buffer is premultiplied: a mask's coverage scales the colour.
                auto channel = [alpha](uint8_t c) { return alpha == 255 ? (uint32_t) c : ((uint32_t) c * alpha + 127) / 255; };
                colour = (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
            }
            row[x] = (alpha << 24) | colour;
        }
    }
    cairo_surface_mark_dirty(buffer);
    pixelsChanged();
    return true;
}

CBitmap* getDiskBitmap(const char* path, bool halfSize)
{
    if (path == nullptr || path[0] == 0) return nullptr;
    DiskBitmapCache& cache = diskBitmapCache();
    // The lock is held while loading too, so two threads asking for the same path cannot both load
    // and add it.
    std::lock_guard<std::mutex> guard(cache.lock);
    for (auto* bitmap : cache.bitmaps)
        if (std::strcmp(bitmap->getFilePath().getText(), path) == 0)
        {
            bitmap->remember();
            return bitmap;
        }
    auto* loaded = new BitmapNotFromResourceFile(path, halfSize);
    // A failed load is not cached, so the next request tries the file again.
    if (loaded->getPixelWidth() == 0 || loaded->getPixelHeight() == 0)
    {
        loaded->forget();
        return nullptr;
    }
    cache.bitmaps.push_back(loaded);
    // The reference from new belongs to the cache. This second one is the caller's, to be given
    // back with forget.
    loaded->remember();
    return loaded;
}
