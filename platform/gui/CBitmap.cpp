/*
 * Decodes PNG data or wraps a Cairo image surface and draws it at its logical size, the pixel size
 * divided by sourceScale. Drawing at an even scale other than 1:1 goes through one cached copy
 * that scaledSurface resamples and that is dropped when the pixels change. A bitmap may also be
 * pending, with a known size but no surface yet; draw then either puts it on the context's
 * deferred list or has pixelsNeeded supply the image. Some const methods replace the surface, the
 * copy and the pending flag, so const does not mean unchanged here.
 */
#include "platform/gui/CBitmap.h"

#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const uint8_t pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// PNG stores the most significant byte first. Each byte is widened before its shift, because 0x80
// or more shifted by 24 would not fit a signed int.
uint32_t readBigEndian32 (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

// A read position over memory that the caller keeps alive during the decode. position stays at or
// below size, so size - position cannot wrap around.
struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t position;
    const std::atomic<bool>* cancel;
};

cairo_status_t readFromMemory (void* closure, unsigned char* out, unsigned int length)
{
    auto* reader = static_cast<MemoryReader*> (closure);
    // Cairo expects the exact length, so a short remainder is an error and not a partial read. The
    // cancel flag is looked at on each read, which stops a decode midway; relaxed order is enough
    // as no other data depends on it.
    if (length > reader->size - reader->position
        || (reader->cancel != nullptr && reader->cancel->load (std::memory_order_relaxed)))
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy (out, reader->data + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

CBitmap::~CBitmap()
{
    if (scaled != nullptr)
        cairo_surface_destroy (scaled);
    if (surface != nullptr)
        cairo_surface_destroy (surface);
}

bool CBitmap::readPngSize (const void* data, size_t size, uint32_t& width, uint32_t& height)
{
    // Signature, then the first chunk must be a 13-byte header: length, "IHDR", width, height, ...
    if (data == nullptr || size < 8 + 8 + 13 + 4)
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (std::memcmp (bytes, pngSignature, 8) != 0)
        return false;
    if (readBigEndian32 (bytes + 8) != 13 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;
    // The width follows 8 bytes of signature, 4 of length and 4 of type, hence offset 16. Both
    // outputs are written only on success.
    width = readBigEndian32 (bytes + 16);
    height = readBigEndian32 (bytes + 20);
    return true;
}

CBitmap* CBitmap::createFromPng (const void* data, size_t size, int sourceScale)
{
    // A flag that stays false lets this overload share the cancellable path.
    static const std::atomic<bool> never { false };
    return createFromPng (data, size, sourceScale, never);
}

CBitmap* CBitmap::createFromPng (const void* data, size_t size, int sourceScale, const std::atomic<bool>& cancel)
{
    uint32_t width = 0, height = 0;
    if (sourceScale < 1 || ! readPngSize (data, size, width, height))
        return nullptr;
    // Refuse sizes that would take unreasonable memory before the decoder allocates anything.
    if (width == 0 || height == 0 || width > kMaxPixelSide || height > kMaxPixelSide
        || (uint64_t) width * height > kMaxPixels)
        return nullptr;

    MemoryReader reader { static_cast<const uint8_t*> (data), size, 0, &cancel };
    // Cairo returns a surface object even when decoding fails, so the status has to be checked and
    // the object destroyed in either case.
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream (readFromMemory, &reader);
    CBitmap* bitmap = nullptr;
    if (cairo_surface_status (decoded) == CAIRO_STATUS_SUCCESS
        && (uint32_t) cairo_image_surface_get_width (decoded) == width
        && (uint32_t) cairo_image_surface_get_height (decoded) == height)
        bitmap = createFromSurface (decoded, sourceScale);
    // createFromSurface took a reference of its own, so this releases only the decoder's.
    cairo_surface_destroy (decoded);
    return bitmap;
}

CBitmap* CBitmap::createFromSurface (cairo_surface_t* s, int scale)
{
    if (s == nullptr || scale < 1 || cairo_surface_status (s) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type (s) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    // The new bitmap starts with one reference, which passes to the caller to be released with
    // forget().
    auto* bitmap = new CBitmap();
    bitmap->surface = cairo_surface_reference (s);
    bitmap->pixelWidth = cairo_image_surface_get_width (s);
    bitmap->pixelHeight = cairo_image_surface_get_height (s);
    bitmap->sourceScale = scale;
    return bitmap;
}

void CBitmap::setSurface (cairo_surface_t* image, int scale)
{
    pixelsPending = false;
    // The new image is referenced before the old one is released. If both are the same surface,
    // the other order could destroy it in between.
    if (image != nullptr)
        cairo_surface_reference (image);
    if (surface != nullptr)
        cairo_surface_destroy (surface);
    surface = image;
    pixelsChanged();
    pixelWidth = image != nullptr ? cairo_image_surface_get_width (image) : 0;
    pixelHeight = image != nullptr ? cairo_image_surface_get_height (image) : 0;
    sourceScale = std::max (1, scale);
}

void CBitmap::setPendingImage (int width, int height, int scale)
{
    // Clearing first means that a refused size leaves an empty bitmap of size 0 with nothing
    // pending.
    setSurface (nullptr, scale);
    if (width < 1 || height < 1 || width > (int) kMaxPixelSide || height > (int) kMaxPixelSide)
        return;
    pixelWidth = width;
    pixelHeight = height;
    pixelsPending = true;
}

void CBitmap::pixelsNeeded() const
{
    // Cleared before the allocation, so a failure is not tried again on each draw: surface stays
    // null and draw returns early. On success the image is opaque black in the announced size.
    pixelsPending = false;
    cairo_surface_t* image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status (image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (image);
        return;
    }
    cairo_t* cr = cairo_create (image);
    cairo_set_source_rgba (cr, 0, 0, 0, 1);
    cairo_paint (cr);
    cairo_destroy (cr);
    surface = image;
}

void CBitmap::adoptImage (CBitmap* decoded) const
{
    pixelsPending = false;
    if (scaled != nullptr)
        cairo_surface_destroy (scaled);
    if (surface != nullptr)
        cairo_surface_destroy (surface);
    surface = scaled = nullptr;
    scaledFactor = 0;
    pixelWidth = pixelHeight = 0;
    if (decoded == nullptr || decoded->surface == nullptr)
        return;
    // Swapping with the pointers cleared above moves the images over and leaves decoded with none.
    // A scaled copy it already made comes along, so the next draw at that scale need not resample.
    // The caller still holds its reference to decoded.
    std::swap (surface, decoded->surface);
    std::swap (scaled, decoded->scaled);
    std::swap (scaledFactor, decoded->scaledFactor);
    scaledCopies += decoded->scaledCopies;
    pixelWidth = decoded->pixelWidth;
    pixelHeight = decoded->pixelHeight;
    sourceScale = decoded->sourceScale;
    decoded->pixelWidth = decoded->pixelHeight = 0;
    decoded->scaledFactor = 0;
}

void CBitmap::pixelsChanged()
{
    // The copy at the drawing scale shows the old pixels: it is made again on the next draw.
    if (scaled != nullptr)
        cairo_surface_destroy (scaled);
    scaled = nullptr;
    scaledFactor = 0;
}

CCoord CBitmap::getWidth() const
{
    return (CCoord) pixelWidth / sourceScale;
}

CCoord CBitmap::getHeight() const
{
    return (CCoord) pixelHeight / sourceScale;
}

bool CBitmap::prepareForMagnification (double magnification)
{
    if (pixelsPending)
        pixelsNeeded();
    // Written as a negated comparison so that NaN is refused as well as zero and negative values.
    if (surface == nullptr || ! (magnification > 0))
        return false;
    // A magnification of 1.5 with sourceScale 2 gives 0.75. At a factor of 1 the surface is drawn
    // directly, so no copy is made and the result is false.
    const double factor = magnification / sourceScale;
    return std::fabs (factor - 1.0) > 1e-9 && scaledSurface (factor) != nullptr;
}

cairo_surface_t* CBitmap::scaledSurface (double factor) const
{
    // A factor computed another way (a magnification divided instead of a matrix multiplied) may differ
    // in its last bits: the copy serves both.
    if (scaled != nullptr && std::fabs (scaledFactor - factor) <= 1e-12 * factor)
        return scaled;
    // Only one copy is kept, so drawing at two scales in turn resamples each time.
    if (scaled != nullptr)
        cairo_surface_destroy (scaled);
    scaled = nullptr;
    scaledFactor = factor;
    // Rounded up so that a partly covered edge pixel is kept: 33 * 1.2 = 39.6 gives 40.
    const int width = (int) std::ceil (pixelWidth * factor), height = (int) std::ceil (pixelHeight * factor);
    if (width < 1 || height < 1 || width > (int) kMaxPixelSide || height > (int) kMaxPixelSide)
        return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status (copy) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (copy);
        return nullptr;
    }
    // The same resampling as a direct draw at this scale, done once.
    cairo_t* cr = cairo_create (copy);
    cairo_scale (cr, factor, factor);
    cairo_set_source_surface (cr, surface, 0, 0);
    cairo_paint (cr);
    cairo_destroy (cr);
    scaled = copy;
    ++scaledCopies;
    return scaled;
}

void CBitmap::draw (CDrawContext* context, const CRect& destRect, const CPoint& sourceOffset, float alpha) const
{
    if (pixelsPending && context != nullptr && context->getDeferredImages() != nullptr && ! pixelsReady())
    {
        // Drawn later, when ready: the list's owner draws again then.
        std::vector<CBitmap*>& list = *context->getDeferredImages();
        auto* self = const_cast<CBitmap*> (this);
        if (std::find (list.begin(), list.end(), self) == list.end())
        {
            // The entry holds a reference so that the bitmap outlives the wait; whoever empties
            // the list has to release it. The search above keeps a bitmap that is drawn several
            // times to one entry and one reference.
            self->remember();
            list.push_back (self);
        }
        return;
    }
    if (pixelsPending)
        pixelsNeeded();
    if (context == nullptr || surface == nullptr || destRect.isEmpty() || alpha <= 0.0f)
        return;
    cairo_t* cr = context->getCairo();
    const CPoint origin = context->getOffset();
    cairo_save (cr);
    cairo_rectangle (cr, destRect.left + origin.x, destRect.top + origin.y, destRect.width(), destRect.height());
    cairo_clip (cr);
    // Puts the source offset at the corner of the clipped rectangle. With left 10 and offset 30
    // the image starts at -20 and its column 30 appears at 10, which is how one frame of a strip
    // is picked.
    cairo_translate (cr, destRect.left + origin.x - sourceOffset.x, destRect.top + origin.y - sourceOffset.y);
    // The source rectangle is sourceScale times the logical one.
    if (sourceScale != 1)
        cairo_scale (cr, 1.0 / sourceScale, 1.0 / sourceScale);

    // Device pixels per image pixel: drawn from the copy at that scale unless it is 1:1.
    cairo_matrix_t m;
    // Read after the scaling above, so a zoom of 1.2 with sourceScale 2 gives 0.6 here.
    cairo_get_matrix (cr, &m);
    cairo_surface_t* source = surface;
    // Rotated, mirrored or unevenly scaled drawing uses the surface itself, as does a scale for
    // which no copy could be made.
    if (m.xy == 0 && m.yx == 0 && m.xx == m.yy && m.xx > 0 && std::fabs (m.xx - 1.0) > 1e-9)
        if (cairo_surface_t* copy = scaledSurface (m.xx))
        {
            // The copy is already in device pixels, so the scale is undone to map its pixels one
            // to one.
            cairo_scale (cr, 1.0 / m.xx, 1.0 / m.xx);
            source = copy;
        }
    cairo_set_source_surface (cr, source, 0, 0);
    if (alpha >= 1.0f)
        cairo_paint (cr);
    else
        cairo_paint_with_alpha (cr, alpha);
    cairo_restore (cr);
}
