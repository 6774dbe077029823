// libFuzzer target: JPEG pictures read from disk, header only and whole, with their IPTC data.

#include "gui/toolkit/images/Image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
std::filesystem::path picture;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("nimbra-fuzz-jpeg-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    picture = folder / "picture.jpg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    XjString byline, caption;
    int width = 0, height = 0;
    if (!Image::readInfo(picture.c_str(), &byline, &caption, &width, &height)) return 0;
    if (width < 1 || height < 1 || width > Image::kMaxSide || height > Image::kMaxSide) __builtin_trap();
    // Whole decoding only for small pictures: a large accepted one is legitimate, just slow.
    if (int64_t(width) * height > 1000000) return 0;
    const Image image(picture.c_str());
    if (image.isValid() && (image.width != width || image.height != height)) __builtin_trap();
    return 0;
}
