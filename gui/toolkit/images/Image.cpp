#include "gui/toolkit/images/Image.h"

#include "foundation/XjIFStream.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>
#include <libiptcdata/iptc-jpeg.h>
#include <libiptcdata/iptc-tag.h>

namespace
{
constexpr int kApp13 = JPEG_APP0 + 13;
constexpr unsigned kMaxMarkerBytes = 0xffff;
constexpr size_t kInputChunk = 4096;

/** libjpeg's standard error manager whose fatal exit prints the message and jumps back. */
struct JumpingErrorManager
{
    jpeg_error_mgr standard;
    jmp_buf jumpBack;
};

[[noreturn]] void exitByJump (j_common_ptr info)
{
    (*info->err->output_message) (info);
    longjmp (reinterpret_cast<JumpingErrorManager*> (info->err)->jumpBack, 1);
}

/**
    A libjpeg source over an input stream, so that archive members read exactly
    like files and never past their end. At the end of the input it hands the
    decoder an end marker and notes that the input ended early.
*/
struct StreamSource
{
    jpeg_source_mgr manager;
    XjIFStreamAPI* stream;
    bool ended;
    JOCTET buffer[kInputChunk];
};

void initSource (j_decompress_ptr) {}
void termSource (j_decompress_ptr) {}

boolean fillInputBuffer (j_decompress_ptr info)
{
    auto* source = reinterpret_cast<StreamSource*> (info->src);
    const int64_t got = source->stream->read (source->buffer, int64_t (kInputChunk));
    source->manager.next_input_byte = source->buffer;
    if (got <= 0)
    {
        source->ended = true;
        source->buffer[0] = JOCTET (0xff);
        source->buffer[1] = JOCTET (JPEG_EOI);
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    source->manager.bytes_in_buffer = size_t (got);
    return TRUE;
}

void skipInputData (j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<StreamSource*> (info->src);
    while (count > long (source->manager.bytes_in_buffer))
    {
        count -= long (source->manager.bytes_in_buffer);
        fillInputBuffer (info);
    }
    if (count > 0)
    {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= size_t (count);
    }
}

/** Copies the data set of that name, at most Image::kMaxTextBytes bytes, into text when present. */
void copyDataSet (IptcData* iptc, const char* name, XjString& text)
{
    IptcRecord record;
    IptcTag tag;
    if (iptc_tag_find_by_name (name, &record, &tag) != 0)
        return;
    IptcDataSet* dataSet = iptc_data_get_dataset (iptc, record, tag);
    if (dataSet == nullptr)
        return;
    unsigned char bytes[Image::kMaxTextBytes + 1] = {};
    if (iptc_dataset_get_data (dataSet, bytes, sizeof (bytes)) >= 0)
    {
        bytes[Image::kMaxTextBytes] = 0;
        text.assign (reinterpret_cast<const char*> (bytes));
    }
    iptc_dataset_unref (dataSet);
}

/** Parses the IPTC block of the first APP13 marker that holds one. */
void readIptc (jpeg_decompress_struct& info, XjString& byline, XjString& caption)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next)
    {
        if (marker->marker != kApp13 || marker->data == nullptr)
            continue;
        unsigned int length = 0;
        const int offset = iptc_jpeg_ps3_find_iptc (marker->data, marker->data_length, &length);
        if (offset <= 0 || length == 0 || unsigned (offset) > marker->data_length
            || length > marker->data_length - unsigned (offset))
            continue;

        if (IptcData* iptc = iptc_data_new_from_data (marker->data + offset, length))
        {
            copyDataSet (iptc, "Byline", byline);
            copyDataSet (iptc, "Caption", caption);
            iptc_data_unref (iptc);
        }
        return;
    }
}

bool isAcceptedHeader (const jpeg_decompress_struct& info)
{
    const bool sizeOk = info.image_width >= 1 && info.image_width <= JDIMENSION (Image::kMaxSide)
                        && info.image_height >= 1 && info.image_height <= JDIMENSION (Image::kMaxSide);
    const bool colourOk = info.num_components == 3
                          && (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr);
    return sizeOk && colourOk && info.data_precision == 8;
}

/** Everything libjpeg needs while reading, kept together so that a jump back finds it. */
struct Decoder
{
    jpeg_decompress_struct info;
    JumpingErrorManager errors;
    StreamSource source;
    bool created = false;
};

/**
    A file that ends early is only whole when it lacks just its end marker: a
    sequential picture whose decoder never ran short of data. A progressive one
    may have lost whole scans without a sign, so it counts as damaged.
*/
bool endedEarly (const Decoder& d)
{
    return d.source.ended && (d.errors.standard.num_warnings > 0 || d.info.progressive_mode);
}
} // namespace

Image::Image (const char* path)
{
    read (path, true);
}

Image::~Image() = default;

bool Image::readInfo (const char* path, XjString* bylineOut, XjString* captionOut, int* widthOut,
                      int* heightOut)
{
    Image image;
    if (! image.read (path, false))
        return false;
    if (bylineOut != nullptr)
        *bylineOut = image.byline;
    if (captionOut != nullptr)
        *captionOut = image.caption;
    if (widthOut != nullptr)
        *widthOut = image.width;
    if (heightOut != nullptr)
        *heightOut = image.height;
    return true;
}

bool Image::read (const char* path, bool decodePixels)
{
    if (path == nullptr || *path == 0)
        return false;
    XjIFStream stream (path);
    if (! stream.isOpen())
        return false;

    auto decoder = std::make_unique<Decoder>();
    Decoder& d = *decoder;
    d.info.err = jpeg_std_error (&d.errors.standard);
    d.errors.standard.error_exit = exitByJump;

    if (setjmp (d.errors.jumpBack) != 0)
    {
        data.reset();
        if (d.created)
            jpeg_destroy_decompress (&d.info);
        return false;
    }

    jpeg_create_decompress (&d.info);
    d.created = true;

    d.source.stream = &stream;
    d.source.ended = false;
    d.source.manager.init_source = initSource;
    d.source.manager.fill_input_buffer = fillInputBuffer;
    d.source.manager.skip_input_data = skipInputData;
    d.source.manager.resync_to_restart = jpeg_resync_to_restart;
    d.source.manager.term_source = termSource;
    d.source.manager.bytes_in_buffer = 0;
    d.source.manager.next_input_byte = nullptr;
    d.info.src = &d.source.manager;

    jpeg_save_markers (&d.info, kApp13, kMaxMarkerBytes);
    jpeg_read_header (&d.info, TRUE);
    readIptc (d.info, byline, caption);

    width = int32_t (d.info.image_width);
    height = int32_t (d.info.image_height);
    // Checked before decompression starts: starting allocates for the whole size.
    if (! isAcceptedHeader (d.info))
    {
        jpeg_destroy_decompress (&d.info);
        return false;
    }
    if (! decodePixels)
    {
        jpeg_destroy_decompress (&d.info);
        return true;
    }

    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&d.info);
    if (d.info.output_width != JDIMENSION (width) || d.info.output_height != JDIMENSION (height)
        || d.info.output_components != bands)
    {
        jpeg_destroy_decompress (&d.info);
        return false;
    }

    const size_t rowBytes = size_t (width) * size_t (bands);
    data.reset (new (std::nothrow) uint8_t[rowBytes * size_t (height)]);
    if (data == nullptr)
    {
        jpeg_destroy_decompress (&d.info);
        return false;
    }

    while (d.info.output_scanline < d.info.output_height)
    {
        JSAMPROW row = data.get() + size_t (d.info.output_scanline) * rowBytes;
        if (jpeg_read_scanlines (&d.info, &row, 1) != 1)
            break;
    }
    const bool whole = d.info.output_scanline == d.info.output_height && ! endedEarly (d);
    if (whole)
        jpeg_finish_decompress (&d.info);
    else
        data.reset();
    jpeg_destroy_decompress (&d.info);
    return whole;
}
