#pragma once

#include "content/samples/StreamableSampleFile.h"

#include <FLAC++/decoder.h>

/**
    A FLAC sample file. It is its own libFLAC stream decoder: the decoder pulls bytes
    from the file's input stream and hands decoded blocks to the write callback, which
    places them, as floats, at their frame positions in the target arrays. A read seeks
    the decoder to its start frame and decodes to the end of the targets. The loop
    travels in the Vorbis comment "STINFO" ("hasLoop start end extra").

    Frame positions are counted from the start of the decode (the decoder's own numbers
    follow STREAMINFO's block sizes, which a damaged header can contradict); seeking is
    used only once a decode from the start has shown the two to agree. A frame whose sample
    rate, channel count or bit depth differs from STREAMINFO's is damage: a sample file has
    one format. A decode that meets an error, or ends before the frames asked for, is
    reported as failed.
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
    /** The bit depth that STREAMINFO declares; bytesPerSample follows it. */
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
    /** Whether the decoder's frame numbers agree with the counted positions. */
    enum Numbering
    {
        kNumberingUnknown,
        kNumberingVerified,
        kNumberingUntrusted,
    };

    bool readingMetadata = false;
    bool streamInfoSeen = false;
    uint64_t totalSamples = 0;
    uint32_t infoChannels = 0;
    uint32_t infoRate = 0;
    Numbering numbering = kNumberingUnknown;

    /** State of the running decode, owned by the thread that holds decodeBusy. */
    bool decodeActive = false;
    /** Frames are counted only (learning the length); nothing is written. */
    bool countingOnly = false;
    /** The decode began with a seek: the first frame starts at decodeStart. */
    bool decodeSeeked = false;
    /** A seek landed where the counted positions disagree: decode again from the start. */
    bool restartFromStart = false;
    /** The targets are the file's own whole-file arrays, whose filled count advances. */
    bool targetIsBuffer = false;
    /** The decoder reported an error or a frame did not fit the stream. */
    bool decodeDamaged = false;
    /** The position of the next frame, counted from the start of the decode. */
    int64_t nextFrame = 0;
    /** The frame (exclusive) up to which the targets hold decoded samples. */
    int32_t decodedEnd = 0;

    int openAndParse();
    /** Decodes the whole stream to count its frames; a SampleFileError. */
    int countFrames();
    /** Decodes frames base..end into arrays laid from base, holding decodeBusy; the frame
        reached (exclusive), or -1 when busy, unreadable or damaged. */
    int decodeWhileHeld(float* const* arrays, int base, int end);
    /** Decodes frames startFrame..end into arrays laid from base; a SampleReadResult. */
    int decodeInto(int channelCount, float* const* arrays, int base, int end, int startFrame,
                   bool intoBuffer);
    /** Runs the decoder from the start of the stream (after a reset). */
    void decodeFromStart();
    /** Places the part of one frame at position s that lies in the targets; false when none does. */
    bool placeFrame(const ::FLAC__Frame* frame, const FLAC__int32* const samples[], int64_t s);
};
