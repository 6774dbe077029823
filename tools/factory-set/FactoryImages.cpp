/*
 * Draws the default soundsource thumbnail in memory and stores it as a JPEG in the images folder
 * that the engine itself reports. writeFactoryImages creates that folder, then passes one packed
 * RGB buffer from the drawing step to the encoder. Width and height must be the same for both
 * steps, since the buffer carries no size of its own.
 */
#include "tools/factory-set/FactoryImages.h"

#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <numbers>
#include <vector>

namespace
{
/** The thumbnail as packed RGB: a dark panel, a thin frame, a centre line and one decaying wave. */
std::vector<uint8_t> drawSoundsourceThumb(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width * height * 3));
    const auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        // Points outside the picture are dropped, so the wave's thickened ends need no clipping of
        // their own.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[size_t((y * width + x) * 3)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            if (frame)
                put(x, y, 70, 78, 92);
            else
                put(x, y, 28, 32, 40);
        }
    const int middle = height / 2;
    for (int x = 8; x < width - 8; ++x) put(x, middle, 55, 62, 76);
    // A wave with an exponential decay, drawn as a 3-pixel line joined between columns.
    const double amplitude = 0.38 * height;
    // Starts on the centre line, where the wave's first value of 0 also lies, so the first column
    // gets no long vertical stroke.
    int lastY = middle;
    for (int x = 8; x < width - 8; ++x)
    {
        const double t = double(x - 8) / double(width - 16);
        const double value = std::exp(-2.5 * t) * std::sin(2.0 * std::numbers::pi * 6.0 * t);
        const int y = middle - int(std::lround(amplitude * value));
        // Each column is filled from the previous height to its own, which keeps steep parts
        // unbroken. At 250 by 100, column 8 has y 50 and column 9 has y 44, so column 9 is painted
        // from row 43 to 51.
        const int from = std::min(y, lastY), to = std::max(y, lastY);
        for (int yy = from - 1; yy <= to + 1; ++yy) put(x, yy, 120, 200, 235);
        lastY = y;
    }
    return rgb;
}

/** Encodes packed RGB as a baseline JPEG file at path; false when the file cannot be written. */
bool writeJpeg(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above, and they reset the quality, so the
    // quality call has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // libjpeg takes a non-const row pointer but only reads from it when compressing.
        // jpeg_write_scanlines advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(info.next_scanline) * size_t(width) * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    // fclose stands first in the condition so that the file is closed even when the flush failed.
    return std::fclose(file) == 0 && flushed;
}
} // namespace

std::filesystem::path factoryImagesFolder()
{
    KestrinEngine part(nullptr, 0);
    XjString data, images;
    part.getDataFolder(data);
    part.getImagesFolder(images);
    // Compares the two paths as text only, so neither folder has to exist yet.
    return std::filesystem::path(images.getText()).lexically_relative(data.getText());
}

bool writeFactoryImages(const std::filesystem::path& folder, std::string& error)
{
    const std::filesystem::path target = folder / factoryImagesFolder();
    std::error_code failure;
    std::filesystem::create_directories(target, failure);
    if (failure)
    {
        error = "cannot create " + target.string() + ": " + failure.message();
        return false;
    }
    const std::filesystem::path file = target / kDefaultSoundsourceThumbName;
    const int width = kDefaultSoundsourceThumbWidth, height = kDefaultSoundsourceThumbHeight;
    if (writeJpeg(file, drawSoundsourceThumb(width, height), width, height)) return true;
    error = "cannot write " + file.string();
    return false;
}
