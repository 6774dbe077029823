#pragma once

// Bitmaps decoded from PNG bytes. A bitmap may be stored at a multiple of the
// size at which it is drawn (the source scale): its logical width and height
// are the pixel size divided by that scale, and drawing takes a source
// rectangle multiplied by it, so that the picture stays sharp when the editor
// is magnified.

#include "platform/gui/CBaseObject.h"
#include "platform/gui/CRect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CDrawContext;
typedef struct _cairo_surface cairo_surface_t;

class CBitmap : public CBaseObject
{
public:
    /** The largest width or height in pixels that createFromPng accepts. */
    static constexpr uint32_t kMaxPixelSide = 16384;
    /** The largest number of pixels (width x height) that createFromPng accepts. */
    static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

    /** An empty bitmap (0 x 0), standing for an image that failed to load. */
    CBitmap() = default;
    ~CBitmap() override;

    /** Decodes PNG bytes. The header is checked first: a missing signature or header, a width or
        height of 0 or above kMaxPixelSide, or more than kMaxPixels pixels is refused before any
        pixel memory is taken. sourceScale (1 or more) is the factor between the image's pixels and
        its logical size. Returns null on any failure (the caller owns one reference). */
    static CBitmap* createFromPng (const void* data, size_t size, int sourceScale = 1);
    /** The same, giving up (null) as soon as cancel becomes true, so that a decode on another thread
        can be stopped without waiting for its end. */
    static CBitmap* createFromPng (const void* data, size_t size, int sourceScale,
                                   const std::atomic<bool>& cancel);

    /** Reads only the size from PNG bytes; false when the header is missing or broken. */
    static bool readPngSize (const void* data, size_t size, uint32_t& width, uint32_t& height);

    /** A bitmap over a Cairo image surface (a reference is taken); null for a bad surface. */
    static CBitmap* createFromSurface (cairo_surface_t* surface, int sourceScale = 1);

    /** The logical width and height (pixels divided by the source scale). */
    CCoord getWidth() const;
    CCoord getHeight() const;
    /** The size of the image in pixels. */
    int getPixelWidth() const { return pixelWidth; }
    int getPixelHeight() const { return pixelHeight; }
    int getSourceScale() const { return sourceScale; }
    /** Whether the pixels can be had without waiting for another thread (always, unless a pending image
        takes them from a decode that has not finished). */
    bool arePixelsReady() const { return ! pixelsPending || pixelsReady(); }
    /** True when the bitmap holds an image. */
    bool isLoaded() const { return surface != nullptr || pixelsPending; }

    /** Draws the part of the bitmap starting at sourceOffset (logical coordinates) into destRect,
        unscaled in logical units, with the given opacity (0 to 1). */
    void draw (CDrawContext* context, const CRect& destRect, const CPoint& sourceOffset = CPoint(),
               float alpha = 1.0f) const;

    /** Draws with opacity alpha (0 to 255). */
    void drawAlphaBlend (CDrawContext* context, const CRect& destRect, const CPoint& sourceOffset,
                         uint8_t alpha) const
    {
        draw (context, destRect, sourceOffset, alpha / 255.0f);
    }

    /** A number that names the bitmap's origin (the image store sets it); -1 by default. */
    void setResourceId (int32_t id) { resourceId = id; }
    int32_t getResourceId() const { return resourceId; }

    /** The image surface (premultiplied ARGB), null when empty. */
    cairo_surface_t* getSurface() const
    {
        if (pixelsPending)
            pixelsNeeded();
        return surface;
    }

    /** How many times the bitmap made its copy at the drawing scale (once per change of that scale). */
    int getScaledCopyCount() const { return scaledCopies; }

    /** Makes the copy that drawing at the editor magnification uses (the image's pixels at magnification /
        source scale), so that the first draw at it copies pixels instead of resampling. Meant for a bitmap
        that no other thread uses yet; false when no copy is needed (1:1) or it cannot be made. */
    bool prepareForMagnification (double magnification);

    /** Call after writing into the surface's pixels, so that the next draw shows them. */
    void pixelsChanged();

protected:
    /** Replaces the image by an image surface (a reference is taken; null empties the bitmap). */
    void setSurface (cairo_surface_t* image, int scale);
    /** Makes the bitmap an image of pixelWidth x pixelHeight pixels whose pixels are only made when they
        are first asked for (drawn, or read through getSurface): then pixelsNeeded runs, once. */
    void setPendingImage (int pixelWidth, int pixelHeight, int scale);
    /** Makes the pixels of a pending image (setPendingImage); by default opaque black. Runs once, on the
        first use of the pixels. */
    virtual void pixelsNeeded() const;
    /** Whether pixelsNeeded would return without waiting for another thread; true by default. */
    virtual bool pixelsReady() const { return true; }
    /** Takes the image of decoded (its pixels and its scaled copy), leaving decoded empty; an empty or
        null decoded leaves this bitmap empty (0 x 0). */
    void adoptImage (CBitmap* decoded) const;

private:
    /** The copy at factor (device pixels per image pixel), made when the factor changes; null when
        the copy cannot be made. */
    cairo_surface_t* scaledSurface (double factor) const;

    // Mutable only so that a pending image can take its pixels on first use.
    mutable cairo_surface_t* surface = nullptr;
    mutable bool pixelsPending = false;
    // The image scaled to the factor at which it was last drawn, so that a redraw copies pixels
    // instead of resampling the whole image (user-interface thread only).
    mutable cairo_surface_t* scaled = nullptr;
    mutable double scaledFactor = 0;
    mutable int scaledCopies = 0;
    mutable int pixelWidth = 0;
    mutable int pixelHeight = 0;
    mutable int sourceScale = 1;
    int32_t resourceId = -1;
};
