#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <memory>

/**
    A JPEG picture read from disk or from a member of a packed archive: its RGB
    pixels, its size, and the by-line and caption of its IPTC data.

    A picture is accepted with 8-bit RGB or YCbCr samples and sides of 1 to
    kMaxSide pixels; the size is checked from the header before anything is
    allocated for it. Anything else, and any damaged or truncated file, gives an
    empty image.
*/
class Image
{
public:
    /** The longest side accepted, in pixels. */
    static constexpr int kMaxSide = 10000;
    /** Longest IPTC text kept, in bytes. */
    static constexpr int kMaxTextBytes = 256;

    /**
        Reads the whole picture at path. On failure the image has no pixels; width
        and height keep what the header gave, when it got that far.
    */
    explicit Image (const char* path);
    ~Image();

    Image (const Image&) = delete;
    Image& operator= (const Image&) = delete;

    /**
        Reads only the header of the picture at path; when it is accepted, fills
        the outputs that are not null and returns true. Nothing is written otherwise.
    */
    static bool readInfo (const char* path, XjString* byline, XjString* caption, int* width, int* height);

    /** True when the pixels were read. */
    bool isValid() const { return data != nullptr; }
    /** Rows top to bottom, each width x bands bytes of red, green, blue; null without a picture. */
    const uint8_t* getPixels() const { return data.get(); }

    /** Bytes per pixel. */
    int32_t bands = 3;
    /** In pixels; 0 until a header was read. */
    int32_t width = 0;
    int32_t height = 0;
    /** The IPTC by-line and caption; empty when the picture has none. */
    XjString byline;
    XjString caption;

private:
    Image() = default;

    /** Reads the header and, with decodePixels, the pixels; true on success. */
    bool read (const char* path, bool decodePixels);

    std::unique_ptr<uint8_t[]> data;
};
