#pragma once

#include "content/samples/StreamableSampleFile.h"

#include <FLAC++/decoder.h>

/**
    A FLAC sample file. It is its own libFLAC stream decoder: the decoder pulls bytes
    from the file's input stream and hands decoded blocks to the write callback, which
    places them, as floats, at their frame positions in the target arrays. A read seeks
    the decoder to its start frame and decodes to the end of the targets. The loop
    travels in the Vorbis comment "STINFO" ("hasLoop start end extra").
*/
class SampleFileFLAC_Archive : public StreamableSampleFile, protected FLAC::Decoder::Stream
{
public:
    /** A decode is running; guarded by decodeMutex. */
    int32_t decodeBusy = 0;
    std::mutex decodeMutex;
    /** Where the write callback places frames: frame f goes to targetArrays[c][f - targetBase]
        for targetBase <= f < targetFrames. */
    float* targetArrays[2] = {nullptr, nullptr};
    int32_t targetChannels = 0;
    int32_t targetFrames = 0;
    int32_t targetBase = 0;
    int32_t decodeStart = 0;
    /** The fourth number of "STINFO". */
    int32_t stinfoExtra = 0;
    /** The stream's real bit depth (4 to 32); samples are scaled by it. */
    int32_t bitsPerSample = 16;

    explicit SampleFileFLAC_Archive(const char* filePath);
    ~SampleFileFLAC_Archive() override;

    int open(int flag) override;
    int readFrames(int channelCount, float* const* channelArrays, int availableFrames, int startFrame,
                   int endFrame, bool queueFill, unsigned char* scratch, float throttle) override;
    void fillInBackground() override;
    /** Copies the file unchanged; 1 on success. */
    int writeAsFLAC(const char* destination, int packParameter) override;
    /** Frames from startFrame as interleaved 24-bit little-endian samples; 0 when decoded, 1 on failure. */
    int readRawFrames(int startFrame, unsigned char* destination, int* frameCountInOut) override;
    int canStream(int frames) override;
    /** Decodes the whole file and writes it as a 24-bit WAV file; 1 on success. */
    int writeCopy(const char* destination, int sampleWidth) override;
    bool writeHeader(FILE* output, int scrambled, int sampleWidth, int scrambleParameter) override;

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 absoluteByteOffset) override;
    ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absoluteByteOffset) override;
    ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* streamLength) override;
    bool eof_callback() override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

private:
    bool readingMetadata = false;
    bool streamInfoSeen = false;
    uint64_t totalSamples = 0;
    uint32_t infoChannels = 0;
    uint32_t infoRate = 0;
    /** The highest frame (exclusive) written into the targets by the current decode. */
    int32_t decodedEnd = 0;

    int openAndParse();
    /** Decodes frames base..end into arrays laid from base, holding decodeBusy; the frame
        reached (exclusive), or -1 when busy or the file could not be reopened. */
    int decodeWhileHeld(float* const* arrays, int base, int end);
    /** Decodes frames base..end into arrays laid from base; a SampleReadResult. */
    int decodeInto(int channelCount, float* const* arrays, int base, int end, int startFrame);
    bool targetsAreBuffer();
};
