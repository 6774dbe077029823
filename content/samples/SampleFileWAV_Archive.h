#pragma once

#include "content/samples/StreamableSampleFile.h"

/**
    A RIFF WAVE sample file: integer PCM of 8 to 32 bits or 32-bit float, format
    tag 1, 3 or 0xFFFE (extensible) with one or two channels. Keeps copies of the
    "smpl" and "inst" chunks so that copies carry them, and declares the sustain
    loop and the base note from them.
*/
class SampleFileWAV_Archive : public StreamableSampleFile
{
public:
    /** The first 12 bytes of the file: "RIFF", size, "WAVE". */
    unsigned char riffHeader[12] = {};
    /** The 16-byte "fmt " body, the format tag given as 1 (integer) or 3 (float). */
    unsigned char fmtChunk[16] = {};
    unsigned char* smplCopy = nullptr;
    uint32_t smplSize = 0;
    unsigned char* instCopy = nullptr;
    uint32_t instSize = 0;
    uint32_t dataSize = 0;

    explicit SampleFileWAV_Archive(const char* filePath);
    /** A WAV file stored as a resource of the plug-in module. */
    SampleFileWAV_Archive(const char* resourceName, const char* resourceType);
    ~SampleFileWAV_Archive() override;

    int open(int flag) override;
    bool writeHeader(FILE* output, int scrambled, int sampleWidth, int scrambleParameter) override;

    /**
        Accepts what a reader of the whole file into memory can hold: any number of
        channels and a stated rate of 0 (the reader then picks the rate). Streamed
        readers keep to one or two channels at a stated rate. Set before open.
    */
    void acceptWholeFileLayouts() { wholeFileLayouts = true; }

    /** Largest "smpl" or "inst" body that is kept. */
    static constexpr uint32_t kMaxChunkCopy = 1 << 20;

private:
    bool wholeFileLayouts = false;

    int parse();
    int readFmt(uint32_t size);
    int readSmpl(uint32_t size);
    int readInst(uint32_t size);
    void freeCopies();
};

/**
    Writes a whole WAV file of integer PCM (format tag 1) from float arrays to an open
    output: a "smpl" chunk with one forward loop when loopEnd > loopStart, an "inst"
    chunk with the base note, then the samples, limited to the integer range.
    Only 24 bits per sample is written (other widths write nothing). False when writing failed.
*/
bool writeWav24(FILE* output, int frameCount, int channels, int bitsPerSample, int sampleRate,
                const float* const* channelArrays, int baseNote, int loopStart, int loopEnd);
