#pragma once

#include "foundation/XjString.h"
#include "platform/gui/CBitmap.h"

#include <cstdint>

/**
    A bitmap for pictures that come from disk rather than the image archive:
    the browser's and part panes' JPEG pictures (copied in by copyPixelsInto)
    and the custom pages' PNG files (loaded by the file constructor).

    A picture made for a view keeps a pixel buffer of twice its logical width
    and height (drawn at half size, sharp when magnified).
*/
class BitmapNotFromResourceFile : public CBitmap
{
public:
    /** The largest PNG file read, in bytes. */
    static constexpr int64_t kMaxPngFileBytes = 64 * 1024 * 1024;

    /**
        A picture of width x height whose buffer (2 x width, 2 x height) is opaque black; with a
        template bitmap, a copy of the template's pixels instead, and when that copy has exactly the
        buffer's size, a mask: each pixel's alpha takes its red value and red becomes 0.
    */
    BitmapNotFromResourceFile(int width, int height, CBitmap* templateBitmap = nullptr);
    /**
        Loads the PNG file at path; halfSize makes the logical size half the image's (the pixels stay).
        The file's size and the image's header are checked before anything is decoded; on any
        failure the bitmap is 0 x 0.
    */
    BitmapNotFromResourceFile(const char* path, bool halfSize);

    /**
        Copies RGB pixels (rows top to bottom, 3 bytes a pixel) of a width x height picture into the
        buffer: scaled by nearest neighbour to fill it, cropped at the sides of a wider picture (equally)
        or at the top (a quarter of the excess) and bottom of a higher one. False, with a log line,
        when the buffer is not twice the logical size.
    */
    bool copyPixelsInto(const uint8_t* rgb, int width, int height);

    const XjString& getFilePath() const { return filePath; }
    CBitmap* getTemplateBitmap() const { return templateBitmap; }

private:
    XjString filePath;
    CBitmap* templateBitmap = nullptr;
    int logicalWidth = 0;
    int logicalHeight = 0;
};

/**
    The process-wide cache of PNG pictures from disk (the custom pages' images):
    the cached bitmap of path with a reference taken for the caller, or a newly
    loaded one that is cached; null (and nothing cached) for a file that does not
    load. Cached bitmaps live until the plug-in is unloaded. Any thread.
*/
CBitmap* getDiskBitmap(const char* path, bool halfSize);
