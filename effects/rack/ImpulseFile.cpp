/*
 * Turns an impulse file into float samples in two stages: a walk through the headers, then one
 * bulk read. The first 12 bytes pick the WAV or AIFF parser, which hops from chunk to chunk and
 * notes the sample format, position and size in a Layout without decoding a sample.
 * readImpulseFile then checks the Layout, limits the frame count, reads the sample bytes in one go
 * and decodes the first two channels of each frame. The checks must come before decoding, because
 * decode relies on a supported bit depth.
 */
#include "effects/rack/ImpulseFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
enum class Encoding
{
    pcm,
    floating
};

// Filled by a parser with raw header values, which readImpulseFile validates later. A dataStart of
// -1 means no sample chunk was met, and headerFrames counts only when haveHeaderFrames is set, as
// the AIFF parser does.
struct Layout
{
    int channels = 0;
    int bits = 0;
    int sampleRate = 0;
    Encoding encoding = Encoding::pcm;
    bool bigEndian = false;
    long dataStart = -1;
    uint64_t dataBytes = 0;
    uint64_t headerFrames = 0;
    bool haveHeaderFrames = false;
};

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t be16(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

/** The 80-bit extended float of an AIFF sample rate. */
int extendedToInt(const unsigned char* p)
{
    // The mantissa is a 64-bit integer with its leading one at bit 63, so 63 comes off along with
    // the bias of 16383. For 44100 Hz the exponent field is 0x400e: 16398 - 16383 - 63 = -48, and
    // 0xac44 << 48 scaled by 2^-48 is 44100 again.
    const int exponent = ((p[0] & 0x7f) << 8 | p[1]) - 16383 - 63;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const double value = std::ldexp(double(mantissa), exponent);
    // Zero, infinity and rates from 10 MHz up give 0, which also keeps the cast within the range
    // of int.
    return value > 0.0 && value < 1.0e7 ? static_cast<int>(value + 0.5) : 0;
}

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Seeks to an absolute position, so a parser may leave a chunk body partly read. It fails at the
// end of the file, which ends the chunk walk.
bool readChunkHeader(FILE* f, long at, unsigned char header[8])
{
    return std::fseek(f, at, SEEK_SET) == 0 && std::fread(header, 1, 8, f) == 8;
}

bool parseWav(FILE* f, Layout& layout)
{
    long at = 12;
    bool haveFormat = false;
    unsigned char header[8];
    while (readChunkHeader(f, at, header))
    {
        const uint32_t size = le32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0)
        {
            unsigned char format[16];
            if (size < 16 || std::fread(format, 1, 16, f) != 16) return false;
            const int tag = le16(format);
            layout.channels = le16(format + 2);
            layout.sampleRate = static_cast<int>(le32(format + 4));
            layout.bits = le16(format + 14);
            unsigned char extension[10];
            int kind = tag;
            // For the extensible tag the real one is the first two bytes of the sub-format
            // identifier, 24 bytes into the chunk: the 16 already read plus 8. A chunk too short
            // for it keeps 0xfffe and is refused below.
            if (tag == 0xfffe && size >= 26 && std::fread(extension, 1, 10, f) == 10) kind = le16(extension + 8);
            if (kind != 1 && kind != 3) return false;
            layout.encoding = kind == 3 ? Encoding::floating : Encoding::pcm;
            haveFormat = true;
        }
        else if (std::memcmp(header, "data", 4) == 0)
        {
            layout.dataStart = at + 8;
            layout.dataBytes = size;
            // The walk stops at the samples, so the format chunk must come before them.
            return haveFormat;
        }
        if (size > 0x7fffffffu - uint32_t(at) - 9) return false;
        // Chunks are padded to even lengths: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + long(size) + long(size & 1);
    }
    return false;
}

bool parseAiff(FILE* f, Layout& layout, bool compressed)
{
    long at = 12;
    bool haveCommon = false;
    unsigned char header[8];
    layout.bigEndian = true;
    while (readChunkHeader(f, at, header))
    {
        const uint32_t size = be32(header + 4);
        if (std::memcmp(header, "COMM", 4) == 0)
        {
            unsigned char common[22];
            const size_t need = compressed ? 22 : 18;
            if (size < need || std::fread(common, 1, need, f) != need) return false;
            layout.channels = be16(common);
            layout.headerFrames = be32(common + 2);
            layout.haveHeaderFrames = true;
            layout.bits = be16(common + 6);
            layout.sampleRate = extendedToInt(common + 8);
            if (compressed)
            {
                // The compression type settles byte order and encoding: "sowt" is little-endian
                // PCM, "NONE" keeps the big-endian PCM defaults, and an unlisted type is refused.
                if (std::memcmp(common + 18, "sowt", 4) == 0)
                    layout.bigEndian = false;
                else if (std::memcmp(common + 18, "fl32", 4) == 0 || std::memcmp(common + 18, "FL32", 4) == 0)
                    layout.encoding = Encoding::floating;
                else if (std::memcmp(common + 18, "NONE", 4) != 0)
                    return false;
            }
            haveCommon = true;
        }
        else if (std::memcmp(header, "SSND", 4) == 0)
        {
            unsigned char offsets[8];
            if (size < 8 || std::fread(offsets, 1, 8, f) != 8) return false;
            const uint32_t offset = be32(offsets);
            // Without this check the unsigned subtraction below would wrap. With size 1008 and
            // offset 0, 1000 sample bytes begin 16 bytes after the start of the chunk.
            if (offset > size - 8) return false;
            layout.dataStart = at + 16 + long(offset);
            layout.dataBytes = size - 8 - offset;
            // COMM may also follow SSND; the walk then goes on, and the final return accepts the
            // pair.
            if (haveCommon) return true;
        }
        if (size > 0x7fffffffu - uint32_t(at) - 9) return false;
        at += 8 + long(size) + long(size & 1);
    }
    return haveCommon && layout.dataStart >= 0;
}

float decode(const unsigned char* p, const Layout& layout)
{
    const int bytes = layout.bits / 8;
    uint64_t word = 0;
    // Builds the value in host terms whatever the file's byte order: in a big-endian 24-bit sample
    // p[2] supplies bits 0 to 7 and p[0] bits 16 to 23.
    for (int i = 0; i < bytes; ++i)
        word |= uint64_t(p[layout.bigEndian ? bytes - 1 - i : i]) << (8 * i);
    if (layout.encoding == Encoding::floating)
    {
        if (bytes == 4)
        {
            float value;
            const uint32_t w32 = static_cast<uint32_t>(word);
            std::memcpy(&value, &w32, 4);
            return std::isfinite(value) ? value : 0.0f;
        }
        double value;
        std::memcpy(&value, &word, 8);
        // A double beyond the float range would turn into infinity; read it as silence like one.
        return std::isfinite(value) && std::fabs(value) <= double(std::numeric_limits<float>::max())
                   ? static_cast<float>(value)
                   : 0.0f;
    }
    const int shift = 64 - layout.bits;
    // Shifting up puts the sample's sign bit at bit 63, and shifting back spreads it over the
    // upper bits. A 16-bit 0x8000 becomes -32768 and then -1.0, while 0x7fff gives 32767 / 32768.
    const int64_t value = static_cast<int64_t>(word << shift) >> shift;
    return static_cast<float>(double(value) / double(int64_t(1) << (layout.bits - 1)));
}

bool fail(std::string* error, const char* reason)
{
    if (error != nullptr) *error = reason;
    return false;
}
} // namespace

bool readImpulseFile(const char* path, ImpulseFileData& out, int maxFrames, std::string* error)
{
    // Cleared first and filled only after the last read has succeeded, so a failed read leaves it
    // empty.
    out = ImpulseFileData{};
    File f(path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (f == nullptr) return fail(error, "cannot open the file");
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12) return fail(error, "too short");

    Layout layout;
    bool parsed = false;
    if (std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0)
        parsed = parseWav(f.get(), layout);
    else if (std::memcmp(riff, "FORM", 4) == 0 &&
             (std::memcmp(riff + 8, "AIFF", 4) == 0 || std::memcmp(riff + 8, "AIFC", 4) == 0))
        parsed = parseAiff(f.get(), layout, std::memcmp(riff + 8, "AIFC", 4) == 0);
    else
        return fail(error, "neither WAV nor AIFF");

    const bool floatBits = layout.bits == 32 || (layout.bits == 64 && layout.encoding == Encoding::floating);
    const bool supportedBits = layout.encoding == Encoding::floating ? floatBits
                                                                     : layout.bits == 16 || layout.bits == 24 ||
                                                                           layout.bits == 32;
    // These limits also serve the arithmetic below: frameBytes lies between 2 and 512, so it can't
    // be a zero divisor.
    if (!parsed || layout.channels < 1 || layout.channels > 64 || !supportedBits || layout.dataStart < 0)
        return fail(error, "unsupported or damaged header");

    // The frame count a header states is capped by what the file holds and by maxFrames.
    const long frameBytes = long(layout.channels) * (layout.bits / 8);
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return fail(error, "cannot seek");
    const long fileSize = std::ftell(f.get());
    const uint64_t available = fileSize > layout.dataStart ? uint64_t(fileSize - layout.dataStart) : 0;
    // The division drops a partial last frame: 1003 bytes of 16-bit stereo hold 250 frames of 4
    // bytes.
    uint64_t frames = std::min(layout.dataBytes, available) / uint64_t(frameBytes);
    if (layout.haveHeaderFrames) frames = std::min(frames, layout.headerFrames);
    frames = std::min(frames, uint64_t(std::max(maxFrames, 0)));
    if (frames == 0) return fail(error, "no frames");

    std::vector<unsigned char> bytes(static_cast<size_t>(frames) * size_t(frameBytes));
    if (std::fseek(f.get(), layout.dataStart, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return fail(error, "cannot read the samples");

    out.channels = layout.channels;
    out.frames = static_cast<int>(frames);
    out.sampleRate = layout.sampleRate;
    out.left.resize(static_cast<size_t>(frames));
    // A mono file leaves right empty. Channels past the second are skipped, although out.channels
    // keeps the file's own count.
    if (layout.channels >= 2) out.right.resize(static_cast<size_t>(frames));
    const int sampleBytes = layout.bits / 8;
    for (size_t i = 0; i < size_t(frames); ++i)
    {
        const unsigned char* frame = bytes.data() + i * size_t(frameBytes);
        out.left[i] = decode(frame, layout);
        if (layout.channels >= 2) out.right[i] = decode(frame + sampleBytes, layout);
    }
    return true;
}
