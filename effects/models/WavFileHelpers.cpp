#include "effects/models/WavFileHelpers.h"

#include <cstdint>
#include <cstring>

namespace
{
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

WavReader::~WavReader()
{
    close();
}

void WavReader::close()
{
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

int WavReader::open(const char* path)
{
    if (file != nullptr || path == nullptr) return -1;
    file = std::fopen(path, "rb");
    if (file == nullptr) return -1;
    unsigned char header[12];
    if (std::fread(header, 1, 12, file) != 12 || std::memcmp(header + 8, "WAVE", 4) != 0)
    {
        close();
        return -1;
    }
    bool haveFormat = false;
    uint32_t dataSize = 0;
    long offset = 12;
    for (;;)
    {
        unsigned char chunk[8];
        if (std::fseek(file, offset, SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8)
        {
            close(); // the file ended before a "data" chunk
            return -1;
        }
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            dataSize = size;
            dataStart = static_cast<int>(offset + 8);
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The fields used lie in the first 16 bytes; a longer chunk keeps only what fits.
            if (size < 16)
            {
                close();
                return -1;
            }
            const size_t keep = size < uint32_t(kFormatBytes) ? size : size_t(kFormatBytes);
            if (std::fread(format, 1, keep, file) != keep)
            {
                close();
                return -1;
            }
            bytesPerSample = static_cast<signed char>(format[14]) / 8;
            channels = static_cast<signed char>(format[2]);
            sampleRate = static_cast<int>(le32(format + 4));
            formatMarker = -1;
            haveFormat = true;
        }
        if (size > uint32_t(0x7fffffff) - uint32_t(offset) - 8)
        {
            close();
            return -1;
        }
        offset += 8 + long(size);
    }
    if (!haveFormat || bytesPerSample < 2 || bytesPerSample > 4 || channels < 1 || channels > 2 ||
        sampleRate < 8000 || sampleRate > 192000 || dataSize == 0)
    {
        close();
        return -1;
    }
    frames = static_cast<int>(dataSize / uint32_t(bytesPerSample * channels));
    seek(0);
    return 0;
}

int WavReader::read(void* out, int count)
{
    if (file == nullptr || count <= 0) return 0;
    const size_t bytes = size_t(count) * size_t(bytesPerSample) * size_t(channels);
    return std::fread(out, bytes, 1, file) == 1 ? 1 : 0;
}

int WavReader::seek(int frame)
{
    const long position = long(dataStart) + long(frame) * bytesPerSample * channels;
    if (file != nullptr) std::fseek(file, position, SEEK_SET);
    return static_cast<int>(position);
}
