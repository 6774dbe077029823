#pragma once

#include "content/samples/StreamableSampleFile.h"

/**
    An AIFF or AIFC sample file: 8- to 32-bit big-endian integers, AIFC "sowt"
    (little-endian integers) and "fl32" (32-bit floats), one or two channels.
    The sustain loop comes from the "INST" chunk and its "MARK" markers; copies of
    both are kept so that rewrites carry them. Also the writer of new 16-bit files.
*/
class SampleFileAIF_Archive : public StreamableSampleFile
{
public:
    uint8_t isAIFC = 0;
    /** The whole "MARK" chunk as read, header included, or null. */
    unsigned char* markCopy = nullptr;
    uint32_t markSize = 0;
    /** The 20-byte "INST" body (big-endian), valid when instSeen. */
    unsigned char instBody[20] = {};
    uint8_t instSeen = 0;
    uint32_t formSize = 0;
    int32_t sustainBeginMarker = -1;
    int32_t sustainEndMarker = -1;

    explicit SampleFileAIF_Archive(const char* filePath);
    ~SampleFileAIF_Archive() override;

    int open(int flag) override;
    /** Writes a new 16-bit file at path from float arrays (limited to -1..1); 1 on success. */
    int writeSamples(const float* const* channelArrays, int channelCount, int frames, double rate) override;
    bool writeHeader(FILE* output, int scrambled, int sampleWidth, int scrambleParameter) override;

    /** Handles one chunk whose body starts at the stream position: the bytes to skip to the
        next chunk header, -1 for an unsupported file, -2 for a corrupt one. */
    virtual int64_t readChunk(const unsigned char* identifier, uint32_t size, int64_t bytesLeftInFile);

    /** Largest "MARK" chunk that is kept. */
    static constexpr uint32_t kMaxMarkCopy = 1 << 20;

private:
    bool ssndSeen = false;
    int64_t ssndBytes = 0;

    int parse();
    void resolveLoop();
    bool findMarker(int id, int64_t* position) const;
    void freeCopies();
};
