/*
 * Reads and writes WAV data by handling the RIFF header bytes itself. Both ways of opening a
 * reader run the same chunk walk, which sets the layout fields that later seeks and reads turn
 * into byte offsets. The file form keeps its place in the FILE, the memory form in position. A
 * writer puts out a header with declared sizes, counts frames as they come, then patches the sizes
 * and renames its temporary file on close. A failed write sets a flag that blocks the rename and
 * lasts until the next open.
 */
#include "effects/models/WavFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Bytes are widened to uint32_t before shifting, so a top byte of 0x80 or more cannot overflow an
// int. The bytes 44 AC 00 00 give 0xAC44 = 44100.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(unsigned char* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

/** The largest data size whose RIFF size (data + 36) still fits 32 bits. */
constexpr uint64_t kMaxDataBytes = 0xffffffffull - 36;
} // namespace

WavReader::~WavReader()
{
    close();
}

void WavReader::close()
{
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    image = nullptr;
    imageSize = 0;
}

// readAt hides whether bytes come from a file or from memory. It must return false unless the
// whole count was delivered, because that is how the walk ends on a truncated source. Chunks of
// other kinds are skipped by their size, and the walk stops at the first "data" chunk, so "fmt "
// has to come before it.
template <typename ReadAt>
int WavReader::readLayout(ReadAt readAt)
{
    unsigned char header[12];
    if (!readAt(0, header, 12) || std::memcmp(header + 8, "WAVE", 4) != 0) return -1;
    bool haveFormat = false;
    uint32_t dataSize = 0;
    long offset = 12;
    for (;;)
    {
        unsigned char chunk[8];
        if (!readAt(offset, chunk, 8)) return -1; // the file ended before a "data" chunk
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
            if (size < 16) return -1;
            const size_t keep = size < uint32_t(kFormatBytes) ? size : size_t(kFormatBytes);
            if (!readAt(offset + 8, format, keep)) return -1;
            // The low byte of the bits per sample, 24 giving 3. Read as signed, a byte of 128 or
            // more gives 0 or less, which the range check below refuses.
            bytesPerSample = static_cast<signed char>(format[14]) / 8;
            channels = static_cast<signed char>(format[2]);
            sampleRate = static_cast<int>(le32(format + 4));
            formatMarker = -1;
            haveFormat = true;
        }
        // Keeps the next offset within 2^31 - 1, the range of a 32-bit long: at offset 12 the
        // largest size accepted is 2147483627.
        if (size > uint32_t(0x7fffffff) - uint32_t(offset) - 8) return -1;
        offset += 8 + long(size);
    }
    if (!haveFormat || bytesPerSample < 2 || bytesPerSample > 4 || channels < 1 || channels > 2 ||
        sampleRate < 8000 || sampleRate > 192000 || dataSize == 0)
        return -1;
    // The division drops an incomplete last frame: 1001 bytes at 4 bytes a frame give 250 frames.
    // The count comes from the declared size, not from the bytes present.
    frames = static_cast<int>(dataSize / uint32_t(bytesPerSample * channels));
    dataEnd = size_t(dataStart) + dataSize;
    return 0;
}

int WavReader::open(const char* path)
{
    if (file != nullptr || image != nullptr || path == nullptr) return -1;
    file = std::fopen(path, "rb");
    if (file == nullptr) return -1;
    const int answer = readLayout(
        [this](long offset, void* to, size_t count)
        { return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(to, 1, count, file) == count; });
    if (answer != 0)
    {
        close();
        return -1;
    }
    seek(0);
    return 0;
}

int WavReader::openMemory(const void* bytes, size_t size)
{
    if (file != nullptr || bytes == nullptr) return -1;
    const auto* start = static_cast<const unsigned char*>(bytes);
    const int answer = readLayout(
        [start, size](long offset, void* to, size_t count)
        {
            // offset is compared with size first, since size - offset would otherwise wrap around.
            if (offset < 0 || size_t(offset) > size || count > size - size_t(offset)) return false;
            std::memcpy(to, start + offset, count);
            return true;
        });
    if (answer != 0) return -1;
    image = start;
    imageSize = size;
    seekMemory(0);
    return 0;
}

int WavReader::read(void* out, int count)
{
    if (file == nullptr || count <= 0) return 0;
    const size_t bytes = size_t(count) * size_t(bytesPerSample) * size_t(channels);
    // Asking for one item of the full size makes fread answer 1 only for a complete read; after a
    // short one, out may hold part of the frames though 0 is returned.
    return std::fread(out, bytes, 1, file) == 1 ? 1 : 0;
}

int WavReader::seek(int frame)
{
    // With dataStart 44, 2 channels and 3 bytes per sample, frame 100 lies at 44 + 100 x 3 x 2 =
    // 644.
    const long offset = long(dataStart) + long(frame) * bytesPerSample * channels;
    if (file != nullptr) std::fseek(file, offset, SEEK_SET);
    return static_cast<int>(offset);
}

int WavReader::readMemory(void* out, int count)
{
    if (image == nullptr || count <= 0 || position < dataStart) return 0;
    // Only bytes of the sample data that the image holds are copied.
    const size_t end = std::min(dataEnd, imageSize);
    const size_t at = size_t(position);
    if (at >= end) return 0;
    const size_t bytes = std::min(size_t(count) * size_t(bytesPerSample) * size_t(channels), end - at);
    std::memcpy(out, image + at, bytes);
    position += static_cast<int>(bytes);
    return static_cast<int>(bytes);
}

void WavReader::seekMemory(int frame)
{
    const long offset = long(dataStart) + long(frame) * bytesPerSample * channels;
    // A negative frame lands on the first sample byte, and one past the data lands on dataEnd,
    // where readMemory returns 0.
    position = static_cast<int>(std::clamp(offset, long(dataStart), long(dataEnd)));
}

//==============================================================================
WavWriter::~WavWriter()
{
    close();
}

int WavWriter::open(const char* path, int rate, int channelCount, int bytes, int declared)
{
    // The product is taken in 64 bits, and only after the ranges are checked, so it cannot
    // overflow before it is compared with the limit.
    if (file != nullptr || path == nullptr || rate <= 0 || channelCount < 1 || channelCount > 2 || bytes < 2 ||
        bytes > 4 || declared < 0 || uint64_t(declared) * uint64_t(bytes * channelCount) > kMaxDataBytes)
        return -1;
    finalPath = path;
    temporaryPath = finalPath + ".partial";
    FILE* created = std::fopen(temporaryPath.c_str(), "wb");
    if (created == nullptr) return -1;
    file = created;
    sampleRate = rate;
    channels = channelCount;
    bytesPerSample = bytes;
    framesDeclared = declared;
    framesWritten = 0;
    failed = false;

    const uint32_t frameBytes = uint32_t(bytes * channelCount);
    const uint32_t dataBytes = frameBytes * uint32_t(declared);
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, dataBytes + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, bytes == 4 ? 3 : 1);
    put16(header + 22, uint32_t(channelCount));
    put32(header + 24, uint32_t(rate));
    put32(header + 28, uint32_t(rate) * frameBytes);
    put16(header + 32, frameBytes);
    put16(header + 34, uint32_t(bytes * 8));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
    // A failed header write does not fail open; it is remembered, and later writes and close
    // return -1.
    failed = std::fwrite(header, 1, sizeof(header), file) != sizeof(header);
    return 0;
}

int WavWriter::write24(const float* left, const float* right, int count)
{
    if (file == nullptr || bytesPerSample != 3 || left == nullptr || count < 0) return -1;
    if (right == nullptr) right = left;
    unsigned char bytes[256 * 6];
    int done = 0;
    while (done < count)
    {
        const int n = std::min(count - done, 256);
        unsigned char* p = bytes;
        for (int i = done; i < done + n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const float x = c == 0 ? left[i] : right[i];
                // Truncation toward zero, within the 24-bit range; NaN is silence.
                const float scaled = std::isnan(x) ? 0.0f : std::clamp(x * 8388608.0f, -8388608.0f, 8388607.0f);
                // The clamp comes first because converting a float outside the range of int32_t is
                // undefined. 0.5 becomes 4194304 = 0x400000, stored low byte first as 00 00 40.
                const int32_t v = static_cast<int32_t>(scaled);
                *p++ = uint8_t(v);
                *p++ = uint8_t(v >> 8);
                *p++ = uint8_t(v >> 16);
            }
        const size_t size = size_t(p - bytes);
        if (std::fwrite(bytes, 1, size, file) != size) failed = true;
        done += n;
    }
    // Counted even after a failed write; failed then keeps close from renaming the file.
    framesWritten += count;
    return failed ? -1 : 3 * channels * count;
}

int WavWriter::writeRaw(const void* data, int count)
{
    if (file == nullptr || data == nullptr || count < 0) return -1;
    const size_t size = size_t(count) * size_t(bytesPerSample) * size_t(channels);
    if (std::fwrite(data, 1, size, file) != size) failed = true;
    framesWritten += count;
    return failed ? -1 : static_cast<int>(size);
}

int WavWriter::finalize(int count)
{
    if (file == nullptr || count < 0) return -1;
    const uint64_t dataBytes = uint64_t(count) * uint64_t(bytesPerSample * channels);
    if (dataBytes > kMaxDataBytes) return -1;
    framesDeclared = count;
    unsigned char size[4];
    // The sizes are patched in place; later frames still go to the end of the file.
    const long end = std::ftell(file);
    put32(size, uint32_t(dataBytes + 36));
    bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    put32(size, uint32_t(dataBytes));
    ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
    ok = ok && end >= 0 && std::fseek(file, end, SEEK_SET) == 0;
    if (!ok) failed = true;
    return ok ? 0 : -1;
}

int WavWriter::close()
{
    if (file == nullptr) return -1;
    // The order matters: the sizes can only be patched while the file is open, fclose may still
    // fail while flushing buffered samples, and rename is tried only when all of that succeeded.
    const bool finalized = finalize(framesWritten) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!finalized || !closed || failed || std::rename(temporaryPath.c_str(), finalPath.c_str()) != 0)
    {
        // A file whose frames or sizes were not all written never takes the place of the path.
        std::remove(temporaryPath.c_str());
        return -1;
    }
    return 0;
}
