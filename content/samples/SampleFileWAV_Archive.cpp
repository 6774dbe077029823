/*
 * Reads RIFF/WAVE sample files and writes WAV headers, either from a parsed file's own chunks or
 * for a new 24-bit file. open runs parse, which walks the chunks, hands the format, sampler and
 * instrument ones to their readers, records where the sound data lies and leaves the stream there.
 * The sampler and instrument chunks are kept as owned copies, which writeHeader puts back byte for
 * byte, so it relies on an earlier successful parse. writeWav24 stands apart: it builds the whole
 * file from float arrays and uses no object state.
 */
#include "content/samples/SampleFileWAV_Archive.h"

#include "content/samples/SampleFileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace SampleFileBytes;

namespace
{
// The tail shared by the extensible format's sub-format GUIDs (after the 16-bit format code).
const unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

SampleFileWAV_Archive::SampleFileWAV_Archive(const char* filePath) : StreamableSampleFile(filePath)
{
    formatKind = kSampleFileWAV;
    littleEndian = 1;
}

SampleFileWAV_Archive::SampleFileWAV_Archive(const char* name, const char* type)
    : StreamableSampleFile(nullptr)
{
    formatKind = kSampleFileWAV;
    littleEndian = 1;
    fromResource = 1;
    resourceName = name;
    resourceType = type;
}

SampleFileWAV_Archive::~SampleFileWAV_Archive()
{
    stopJobs();
    freeCopies();
}

void SampleFileWAV_Archive::freeCopies()
{
    std::free(smplCopy);
    std::free(instCopy);
    // Cleared pointers and sizes make a repeated call harmless and tell writeHeader to leave these
    // chunks out.
    smplCopy = instCopy = nullptr;
    smplSize = instSize = 0;
}

int SampleFileWAV_Archive::open(int)
{
    // A stream that is already open is not parsed again; the fields from the earlier parse stay in
    // force.
    if (stream != nullptr) return reopenAtData() ? kSampleFileOk : kSampleFileCorrupt;
    if (!openStream()) return kSampleFileNotFound;
    const int code = parse();
    if (code != kSampleFileOk) deleteStream();
    return code;
}

int SampleFileWAV_Archive::parse()
{
    // Back to defaults first, so a file without sampler or instrument chunks does not inherit
    // values from an earlier parse.
    freeCopies();
    hasLoop = loopStart = loopEnd = 0;
    baseNote = 60;
    pitchFactor = 1.0;
    if (streamRead(riffHeader, 12) != 12 || !idEquals(riffHeader, "RIFF") ||
        !idEquals(riffHeader + 8, "WAVE"))
        return kSampleFileNotASampleFile;

    const int64_t fileLength = streamLength();
    // The RIFF size counts from byte 8, so the form ends at size + 8 and this is the offset of its
    // last byte. A size of 100 gives 107.
    const int64_t scanEnd = int64_t(readLE32(riffHeader + 4)) + 7;
    bool fmtSeen = false, dataSeen = false;
    int64_t position = 12;
    while (position < scanEnd)
    {
        unsigned char header[8];
        if (streamRead(header, 8) != 8) break;
        std::memcpy(chunkId, header, 4);
        const uint32_t size = readLE32(header + 4);
        // A size of 2 GB or more ends the scan without an error of its own; the chunks found so
        // far decide the outcome.
        if (int32_t(size) < 0) break;
        const int64_t body = position + 8;
        // The 64-bit sum cannot wrap, even for a size near the 32-bit limit.
        const bool inFile = body + int64_t(size) <= fileLength;
        int code = kSampleFileOk;
        if (idEquals(header, "fmt "))
        {
            code = inFile ? readFmt(size) : kSampleFileCorrupt;
            fmtSeen = code == kSampleFileOk;
        }
        else if (idEquals(header, "data"))
        {
            // Sound data past the end of the file: a truncated file.
            if (!inFile) return kSampleFileCorrupt;
            dataSize = size;
            dataStart = uint32_t(body);
            frameCount = frameBytes() > 0 ? int32_t(size / uint64_t(frameBytes())) : 0;
            dataSeen = true;
        }
        else if (idEquals(header, "smpl"))
        {
            code = inFile ? readSmpl(size) : kSampleFileCorrupt;
        }
        else if (idEquals(header, "inst"))
        {
            code = inFile ? readInst(size) : kSampleFileCorrupt;
        }
        if (code != kSampleFileOk) return code;
        // Chunks start on even offsets, and the pad byte is not part of the size: a 7-byte chunk
        // at 12 has its body at 20 and its successor at 28.
        position = body + int64_t(size) + (size & 1);
        // Running out of file here is no failure in itself, so trailing chunks may be missing once
        // format and data have been seen.
        if (position >= scanEnd || !streamSeek(position)) break;
    }
    if (!fmtSeen || !dataSeen || frameCount <= 0) return kSampleFileCorrupt;
    // A "data" chunk read before "fmt " was counted with the default frame size: keep
    // the frames inside the chunk whatever the format turned out to be.
    const int64_t framesInData = int64_t(dataSize) / frameBytes();
    if (int64_t(frameCount) > framesInData) frameCount = int32_t(framesInData);
    if (frameCount <= 0) return kSampleFileCorrupt;
    validateLoop();
    return streamSeek(dataStart) ? kSampleFileOk : kSampleFileCorrupt;
}

int SampleFileWAV_Archive::readFmt(uint32_t size)
{
    if (size < 16) return kSampleFileCorrupt;
    unsigned char body[40] = {};
    // At most the 40 bytes of the extensible layout are read; parse seeks past whatever follows.
    const int64_t wanted = size < 40 ? size : 40;
    if (streamRead(body, wanted) != wanted) return kSampleFileCorrupt;
    uint16_t tag = readLE16(body);
    const uint16_t channelCount = readLE16(body + 2);
    const uint32_t rate = readLE32(body + 4);
    const uint16_t bits = readLE16(body + 14);
    if (tag == 0xFFFE)
    {
        // Extensible: the real format is the sub-format GUID's leading code.
        if (size < 40 || readLE16(body + 16) < 22 || std::memcmp(body + 26, kSubFormatTail, 14) != 0)
            return kSampleFileUnsupported;
        tag = readLE16(body + 24);
    }
    // 1 is integer PCM and 3 is IEEE float; float is accepted at 32 bits only.
    if (tag != 1 && tag != 3) return kSampleFileUnsupported;
    if (channelCount == 0 || (rate == 0 && !wholeFileLayouts)) return kSampleFileCorrupt;
    if (channelCount > 2 && !wholeFileLayouts) return kSampleFileUnsupported;
    const bool validWidth = tag == 1 ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : bits == 32;
    if (!validWidth) return kSampleFileUnsupported;

    // Stored once all checks have passed. Writing the resolved tag over an extensible one turns
    // the kept 16 bytes into a plain format chunk that writeHeader can use without the extension.
    std::memcpy(fmtChunk, body, 16);
    writeLE16(fmtChunk, tag);
    channels = int16_t(channelCount);
    bytesPerSample = int16_t(bits / 8);
    floatSamples = tag == 3 ? 1 : 0;
    sampleRate = float(rate);
    interleaved = 1;
    return kSampleFileOk;
}

int SampleFileWAV_Archive::readSmpl(uint32_t size)
{
    if (size > kMaxChunkCopy) return kSampleFileOk; // far larger than any sampler chunk: left alone
    // The header is 36 bytes; a declared loop needs its 24-byte record.
    if (size < 36) return kSampleFileCorrupt;
    // A file may hold more than one such chunk; the later copy replaces the earlier.
    std::free(smplCopy);
    smplCopy = static_cast<unsigned char*>(std::malloc(size));
    smplSize = 0;
    if (smplCopy == nullptr) return kSampleFileOutOfMemory;
    if (streamRead(smplCopy, size) != int64_t(size)) return kSampleFileCorrupt;
    // Set after the complete read, so the size does not claim bytes that never arrived.
    smplSize = size;
    // The loop count is at offset 28 and the first record starts at 36, with its type at 40, start
    // at 44 and end at 48. Type 0 is a forward loop; other types, and any further records, are
    // kept in the copy but set no loop.
    const uint32_t loops = readLE32(smplCopy + 28);
    if (loops >= 1)
    {
        if (size < 60) return kSampleFileCorrupt;
        if (readLE32(smplCopy + 40) == 0)
        {
            hasLoop = 1;
            loopStart = int32_t(readLE32(smplCopy + 44));
            loopEnd = int32_t(readLE32(smplCopy + 48));
        }
    }
    return kSampleFileOk;
}

int SampleFileWAV_Archive::readInst(uint32_t size)
{
    if (size > kMaxChunkCopy) return kSampleFileOk;
    // base note, fine tune, gain, low and high note, low and high velocity
    if (size < 7) return kSampleFileCorrupt;
    // The copy is rounded up to even with a zero byte from calloc, so 7 bytes become 8.
    // writeHeader can then write it without a pad, unlike the sampler chunk, which keeps its odd
    // size.
    const uint32_t rounded = size + (size & 1);
    std::free(instCopy);
    instCopy = static_cast<unsigned char*>(std::calloc(rounded, 1));
    instSize = 0;
    if (instCopy == nullptr) return kSampleFileOutOfMemory;
    if (streamRead(instCopy, size) != int64_t(size)) return kSampleFileCorrupt;
    instSize = rounded;
    baseNote = uint32_t(int32_t(int8_t(instCopy[0])));
    pitchFactor = fineTuneFactor(int8_t(instCopy[1]));
    return kSampleFileOk;
}

// Writes everything up to and including the data chunk's header; the caller must follow it with
// the frames and the pad byte already counted in the RIFF size.
bool SampleFileWAV_Archive::writeHeader(FILE* output, int, int, int)
{
    // The data written after the header is the readable frames, padded to even.
    const uint32_t bytes = uint32_t(int64_t(frameCount) * frameBytes());
    const uint32_t smplPadded = smplSize + (smplSize & 1);
    // 36 is 4 for "WAVE", 24 for the format chunk with its header and 8 for the data header. 1000
    // frames of 4 bytes give 4036, and a 60-byte sampler chunk raises that to 4104.
    uint32_t riffSize = 36 + bytes + (bytes & 1);
    if (smplCopy != nullptr) riffSize += 8 + smplPadded;
    if (instCopy != nullptr) riffSize += 8 + instSize;

    unsigned char header[12];
    std::memcpy(header, "RIFF", 4);
    writeLE32(header + 4, riffSize);
    std::memcpy(header + 8, "WAVE", 4);
    unsigned char fmt[16];
    std::memcpy(fmt, fmtChunk, 16);
    writeLE16(fmt + 2, uint32_t(channels));
    bool ok = std::fwrite(header, 1, 12, output) == 12 && putChunkHeader(output, "fmt ", 16, false) &&
              std::fwrite(fmt, 1, 16, output) == 16;
    if (ok && smplCopy != nullptr)
    {
        const unsigned char pad = 0;
        // The chunk header states the unpadded size, while the RIFF size includes the pad byte.
        ok = putChunkHeader(output, "smpl", smplSize, false) &&
             std::fwrite(smplCopy, 1, smplSize, output) == smplSize &&
             ((smplSize & 1) == 0 || std::fwrite(&pad, 1, 1, output) == 1);
    }
    if (ok && instCopy != nullptr)
        ok = putChunkHeader(output, "inst", instSize, false) &&
             std::fwrite(instCopy, 1, instSize, output) == instSize;
    return ok && putChunkHeader(output, "data", bytes, false);
}

//==============================================================================
bool writeWav24(FILE* output, int frameCount, int channels, int bitsPerSample, int sampleRate,
                const float* const* channelArrays, int baseNote, int loopStart, int loopEnd)
{
    if (output == nullptr || bitsPerSample != 24 || channels < 1 || channels > 2 || frameCount < 0)
        return false;
    const uint32_t blockAlign = uint32_t(channels) * 3;
    const uint64_t dataBytes = uint64_t(frameCount) * blockAlign;
    // Leaves room below 2^32 for the at most 120 further bytes that riffSize adds.
    if (dataBytes > 0xFFFFFF00u) return false;
    const uint32_t padded = uint32_t(dataBytes + (dataBytes & 1));
    const bool withLoop = loopEnd > loopStart;
    // One mono frame is 3 bytes, padded to 4: 36 + 4 + 16 gives 56, or 124 with a loop.
    const uint32_t riffSize = 36 + padded + (withLoop ? 8 + 60 : 0) + 8 + 8;

    unsigned char head[44];
    std::memcpy(head, "RIFF", 4);
    writeLE32(head + 4, riffSize);
    std::memcpy(head + 8, "WAVEfmt ", 8);
    writeLE32(head + 16, 16);
    writeLE16(head + 20, 1);
    writeLE16(head + 22, uint32_t(channels));
    writeLE32(head + 24, uint32_t(sampleRate));
    writeLE32(head + 28, uint32_t(sampleRate) * blockAlign);
    writeLE16(head + 32, blockAlign);
    writeLE16(head + 34, 24);
    // Stops after the format chunk, because the sampler and instrument chunks go before the data
    // header.
    bool ok = std::fwrite(head, 1, 36, output) == 36;
    if (ok && withLoop)
    {
        // The zeros left in place include the loop type at offset 40, so readSmpl takes the record
        // as a forward loop.
        unsigned char smpl[60] = {};
        writeLE32(smpl + 28, 1);
        writeLE32(smpl + 44, uint32_t(loopStart));
        writeLE32(smpl + 48, uint32_t(loopEnd));
        ok = putChunkHeader(output, "smpl", 60, false) && std::fwrite(smpl, 1, 60, output) == 60;
    }
    if (ok)
    {
        // Tune and gain are 0, and the key and velocity ranges run from 0 to 127. The eighth byte
        // evens out the seven that carry values.
        const unsigned char inst[8] = {uint8_t(baseNote), 0, 0, 0, 127, 0, 127, 0};
        ok = putChunkHeader(output, "inst", 8, false) && std::fwrite(inst, 1, 8, output) == 8;
    }
    ok = ok && putChunkHeader(output, "data", uint32_t(dataBytes), false);

    std::vector<unsigned char> block;
    const int blockFrames = 4096;
    // Converting 4096 frames at a time keeps the buffer at 24576 bytes for stereo, however long
    // the sample is.
    block.resize(size_t(blockFrames) * blockAlign);
    for (int start = 0; ok && start < frameCount; start += blockFrames)
    {
        const int frames = std::min(blockFrames, frameCount - start);
        unsigned char* p = block.data();
        for (int i = 0; i < frames; ++i)
        {
            for (int c = 0; c < channels; ++c, p += 3)
            {
                // Full scale is 2^23, truncated toward zero: 0.5 becomes 4194304, stored as 00 00
                // 40, while 1.0 would be 8388608 and is clamped to 8388607.
                double v = std::trunc(double(channelArrays[c][start + i]) * 8388608.0);
                // NaN has to go before the clamp, which would pass it on to an integer conversion
                // that is undefined for it.
                if (std::isnan(v)) v = 0.0;
                v = std::clamp(v, -8388608.0, 8388607.0);
                const int32_t s = int32_t(v);
                p[0] = uint8_t(s);
                p[1] = uint8_t(s >> 8);
                p[2] = uint8_t(s >> 16);
            }
        }
        ok = std::fwrite(block.data(), 1, size_t(frames) * blockAlign, output) == size_t(frames) * blockAlign;
    }
    // Needed for mono with an odd frame count, such as 3 frames making 9 bytes; stereo frames are
    // 6 bytes and always even.
    if (ok && (dataBytes & 1))
    {
        const unsigned char pad = 0;
        ok = std::fwrite(&pad, 1, 1, output) == 1;
    }
    return ok;
}
