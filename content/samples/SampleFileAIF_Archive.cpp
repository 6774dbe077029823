#include "content/samples/SampleFileAIF_Archive.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/SampleFileBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace SampleFileBytes;

SampleFileAIF_Archive::SampleFileAIF_Archive(const char* filePath) : StreamableSampleFile(filePath)
{
    formatKind = kSampleFileAIFF;
    littleEndian = 0;
}

SampleFileAIF_Archive::~SampleFileAIF_Archive()
{
    stopJobs();
    freeCopies();
}

void SampleFileAIF_Archive::freeCopies()
{
    std::free(markCopy);
    markCopy = nullptr;
    markSize = 0;
}

int SampleFileAIF_Archive::open(int)
{
    if (stream != nullptr) return reopenAtData() ? kSampleFileOk : kSampleFileCorrupt;
    if (!openStream()) return kSampleFileNotFound;
    const int code = parse();
    if (code != kSampleFileOk) deleteStream();
    return code;
}

int SampleFileAIF_Archive::parse()
{
    unsigned char header[12];
    if (streamRead(header, 12) != 12) return kSampleFileCorrupt;
    formSize = readBE32(header + 4);
    isAIFC = (!std::memcmp(header + 8, "AIFC", 4) || !std::memcmp(header + 8, "CFIA", 4)) ? 1 : 0;
    const int64_t fileLength = streamLength();

    int64_t position = 12;
    for (;;)
    {
        unsigned char chunk[8];
        if (streamRead(chunk, 8) != 8) break;
        std::memcpy(chunkId, chunk, 4);
        const int64_t body = position + 8;
        const int64_t skip = readChunk(chunk, readBE32(chunk + 4), fileLength - body);
        if (skip == -1)
        {
            frameCount = -1;
            return kSampleFileUnsupported;
        }
        if (skip < 0) return kSampleFileCorrupt;
        position = body + skip;
        if (position >= fileLength || !streamSeek(position)) break;
    }
    if (frameCount < 1) return kSampleFileUnsupported;
    // The frames that COMM declares must all lie in the sound data.
    if (!ssndSeen || int64_t(frameCount) * frameBytes() > ssndBytes) return kSampleFileCorrupt;
    validateLoop();
    return streamSeek(dataStart) ? kSampleFileOk : kSampleFileCorrupt;
}

int64_t SampleFileAIF_Archive::readChunk(const unsigned char* id, uint32_t size, int64_t bytesLeftInFile)
{
    const int64_t next = int64_t(size) + (size & 1);
    const bool inFile = int64_t(size) <= bytesLeftInFile;
    if (idEquals(id, "COMM"))
    {
        if (size < 18 || !inFile) return -2;
        unsigned char body[22] = {};
        const int64_t wanted = size < 22 ? size : 22;
        if (streamRead(body, wanted) != wanted) return -2;
        const uint16_t channelCount = readBE16(body);
        const uint32_t frames = readBE32(body + 2);
        const uint16_t bits = readBE16(body + 6);
        const double rate = readExtended80(body + 8);
        if (channelCount == 0 || frames > uint32_t(INT32_MAX) || !(rate > 0.0) || !std::isfinite(float(rate)))
            return -2;
        if (channelCount > 2 || !(bits == 8 || bits == 16 || bits == 24 || bits == 32)) return -1;
        bool swapped = false, isFloat = false;
        if (isAIFC && size >= 19)
        {
            if (size < 22) return -2;
            const unsigned char* type = body + 18;
            if (idEquals(type, "sowt"))
                swapped = true;
            else if (idEquals(type, "fl32"))
                isFloat = true;
            else if (!idEquals(type, "NONE"))
                return -1;
            if (isFloat && bits != 32) return -1;
        }
        channels = int16_t(channelCount);
        frameCount = int32_t(frames);
        bytesPerSample = int16_t(bits / 8);
        sampleRate = float(rate);
        floatSamples = isFloat ? 1 : 0;
        // Single bytes have no order; AIFF's 8-bit samples stay signed.
        littleEndian = (swapped && bits > 8) ? 1 : 0;
        return next;
    }
    if (idEquals(id, "SSND"))
    {
        if (size < 8) return -2;
        unsigned char fields[8];
        if (streamRead(fields, 8) != 8) return -2;
        const uint32_t offset = readBE32(fields);
        if (int64_t(offset) > int64_t(size) - 8) return -2;
        dataStart = uint32_t(streamTell() + offset);
        ssndBytes = std::min<int64_t>(int64_t(size) - 8 - offset, bytesLeftInFile - 8 - offset);
        ssndSeen = true;
        return next;
    }
    if (idEquals(id, "INST"))
    {
        if (size != 20) return next;
        if (!inFile || streamRead(instBody, 20) != 20) return -2;
        instSeen = 1;
        baseNote = uint32_t(int32_t(int8_t(instBody[0])));
        pitchFactor = fineTuneFactor(int8_t(instBody[1]));
        hasLoop = readBE16(instBody + 8);
        sustainBeginMarker = int16_t(readBE16(instBody + 10));
        sustainEndMarker = int16_t(readBE16(instBody + 12));
        resolveLoop();
        return next;
    }
    if (idEquals(id, "MARK"))
    {
        if (size > kMaxMarkCopy) return next;
        if (size < 2 || !inFile) return -2;
        freeCopies();
        markCopy = static_cast<unsigned char*>(std::malloc(size + 8));
        if (markCopy == nullptr) return -2;
        std::memcpy(markCopy, id, 4);
        writeBE32(markCopy + 4, size);
        if (streamRead(markCopy + 8, size) != int64_t(size)) return -2;
        markSize = size + 8;
        resolveLoop();
        return next;
    }
    return next;
}

bool SampleFileAIF_Archive::findMarker(int id, int64_t* position) const
{
    const unsigned char* p = markCopy + 8;
    const unsigned char* end = markCopy + markSize;
    const int count = readBE16(p);
    p += 2;
    // Each marker: id, position, then a counted name padded to an even length.
    for (int i = 0; i < count && end - p >= 7; ++i)
    {
        const int markerId = int16_t(readBE16(p));
        const int64_t where = readBE32(p + 2);
        const int nameBytes = 1 + p[6];
        p += 6 + nameBytes + (nameBytes & 1);
        if (markerId == id)
        {
            *position = where;
            return true;
        }
    }
    return false;
}

void SampleFileAIF_Archive::resolveLoop()
{
    if (sustainBeginMarker < 0 || sustainEndMarker < 0 || markCopy == nullptr) return;
    int64_t begin = 0, end = 0;
    findMarker(sustainBeginMarker, &begin);
    findMarker(sustainEndMarker, &end);
    begin = std::min<int64_t>(begin, INT32_MAX);
    end = std::min<int64_t>(end, INT32_MAX);
    loopStart = int32_t(begin);
    if (begin >= end || end == 0) hasLoop = 0;
    loopEnd = int32_t(end - 1);
}

bool SampleFileAIF_Archive::writeHeader(FILE* output, int, int, int)
{
    const uint32_t bytes = uint32_t(int64_t(frameCount) * frameBytes());
    // Data that plain AIFF cannot describe is written as AIFC with its compression type.
    const char* type = floatSamples ? "fl32" : (littleEndian && bytesPerSample > 1 ? "sowt" : nullptr);
    const uint32_t commSize = type != nullptr ? 24 : 18;
    const uint32_t markPadded = markSize + (markSize & 1);
    uint32_t form = 4 + 8 + commSize + 8 + 8 + bytes + (bytes & 1);
    if (type != nullptr) form += 8 + 4;
    if (markCopy != nullptr) form += markPadded;
    if (instSeen) form += 8 + 20;

    unsigned char head[12];
    std::memcpy(head, "FORM", 4);
    writeBE32(head + 4, form);
    std::memcpy(head + 8, type != nullptr ? "AIFC" : "AIFF", 4);
    bool ok = std::fwrite(head, 1, 12, output) == 12;
    if (ok && type != nullptr)
    {
        unsigned char version[4];
        writeBE32(version, 0xA2805140u);
        ok = putChunkHeader(output, "FVER", 4, true) && std::fwrite(version, 1, 4, output) == 4;
    }
    unsigned char comm[24] = {};
    writeBE16(comm, uint32_t(channels));
    writeBE32(comm + 2, uint32_t(frameCount));
    writeBE16(comm + 6, uint32_t(bytesPerSample) * 8);
    writeExtended80(comm + 8, double(sampleRate));
    if (type != nullptr) std::memcpy(comm + 18, type, 4); // followed by an empty name, padded: 0, 0
    ok = ok && putChunkHeader(output, "COMM", commSize, true) &&
         std::fwrite(comm, 1, commSize, output) == commSize;
    if (ok && markCopy != nullptr)
    {
        const unsigned char pad = 0;
        ok = std::fwrite(markCopy, 1, markSize, output) == markSize &&
             ((markSize & 1) == 0 || std::fwrite(&pad, 1, 1, output) == 1);
    }
    if (ok && instSeen)
        ok = putChunkHeader(output, "INST", 20, true) && std::fwrite(instBody, 1, 20, output) == 20;
    const unsigned char ssnd[8] = {};
    return ok && putChunkHeader(output, "SSND", bytes + 8, true) && std::fwrite(ssnd, 1, 8, output) == 8;
}

int SampleFileAIF_Archive::writeSamples(const float* const* channelArrays, int channelCount, int frames,
                                        double rate)
{
    if (channelArrays == nullptr || channelCount < 1 || channelCount > 2 || frames < 0 ||
        int64_t(frames) * channelCount * 2 > int64_t(0x7FFFFF00))
        return 0;
    for (int c = 0; c < channelCount; ++c)
        if (channelArrays[c] == nullptr) return 0;
    AtomicOutputFile output;
    if (!output.open(path.getText())) return 0;

    // The new description; the old one comes back when the write fails.
    const int32_t oldFrames = frameCount;
    const int16_t oldChannels = channels, oldBytes = bytesPerSample;
    const float oldRate = sampleRate;
    const uint32_t oldLittle = littleEndian, oldFloat = floatSamples, oldStart = dataStart;
    frameCount = frames;
    channels = int16_t(channelCount);
    sampleRate = float(rate);
    bytesPerSample = 2;
    littleEndian = 0;
    floatSamples = 0;

    bool ok = writeHeader(output.file(), 0, -1, 0);
    const long headerBytes = ok ? std::ftell(output.file()) : -1;
    std::vector<unsigned char> block(size_t(4096) * 2 * size_t(channelCount));
    for (int start = 0; ok && start < frames; start += 4096)
    {
        const int count = std::min(4096, frames - start);
        unsigned char* p = block.data();
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < channelCount; ++c, p += 2)
            {
                const float x = channelArrays[c][start + i];
                const float limited = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
                writeBE16(p, uint32_t(int32_t(limited * 32767.0f)) & 0xFFFF);
            }
        }
        ok = output.write(block.data(), size_t(p - block.data()));
    }
    ok = ok && headerBytes > 0 && output.commit();
    if (!ok)
    {
        frameCount = oldFrames;
        channels = oldChannels;
        bytesPerSample = oldBytes;
        sampleRate = oldRate;
        littleEndian = oldLittle;
        floatSamples = oldFloat;
        dataStart = oldStart;
        return 0;
    }
    // Later reads go to the new file.
    deleteStream();
    dataStart = uint32_t(headerBytes);
    ssndSeen = true;
    ssndBytes = int64_t(frames) * channelCount * 2;
    return 1;
}
