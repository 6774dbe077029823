/*
 * Encodes the integer PCM frames of an opened sample file as a 16- or 24-bit FLAC file with loop
 * data in a tag. Arguments are checked before the output is opened; then the encoder is
 * configured, given its metadata and initialised, in that order. Blocks of raw bytes are read,
 * unpacked to signed integers and handed to libFLAC, which writes through callbacks into the
 * temporary output. That output is committed only after the encoder has finished without error.
 */
#include "content/samples/FlacSampleEncoder.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/StreamableSampleFile.h"

#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
/** A libFLAC stream encoder that writes into an open FILE (the temporary output). */
class FileSinkEncoder : public FLAC::Encoder::Stream
{
public:
    explicit FileSinkEncoder(FILE* f) : file(f) {}

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                    uint32_t) override
    {
        // A short write, such as on a full disk, is reported as fatal, which makes the encoder
        // call in progress fail.
        return std::fwrite(buffer, 1, bytes, file) == bytes ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                            : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override
    {
        // libFLAC seeks back when finishing to fill in the stream header and seek points, whose
        // values are known only after all audio is encoded.
        return fseeko(file, off_t(offset), SEEK_SET) == 0 ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                          : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* offset) override
    {
        const off_t here = ftello(file);
        if (here < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        *offset = FLAC__uint64(here);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    // Borrowed from the output object, which must outlive the encoder.
    FILE* file;
};

int32_t readRawSample(const unsigned char* p, int width, bool littleEndian)
{
    if (width == 2) return int16_t(littleEndian ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]));
    const uint32_t v = littleEndian ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16))
                                    : ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]));
    // Moves the 24-bit sign bit to the top and shifts back to extend it: 0xFFFFFE becomes
    // 0xFFFFFE00, then -2.
    return int32_t(v << 8) >> 8;
}
} // namespace

int encodeToFLAC(const char* destination, StreamableSampleFile& source, int bytesPerSample, int channels,
                 int frameCount, int hasLoop, int loopStart, int loopEnd, int packParameter)
{
    const bool knownKind = source.formatKind == kSampleFileWAV || source.formatKind == kSampleFileAIFF ||
                           source.formatKind == kSampleFileFLAC;
    if (!knownKind || source.floatSamples)
    {
        std::fprintf(stderr, "Unknown format\n");
        return 0;
    }
    if (bytesPerSample != 2 && bytesPerSample != 3)
    {
        std::fprintf(stderr, "Unknown byte depth: %d\n", bytesPerSample);
        return 0;
    }
    if (channels < 1 || channels > 2 || frameCount <= 0) return 0;
    // FLAC sources deliver raw frames as 24-bit little-endian samples.
    const bool fromFlac = source.formatKind == kSampleFileFLAC;
    const int rawWidth = fromFlac ? 3 : bytesPerSample;
    const bool rawLittle = fromFlac || source.littleEndian != 0;
    // Nonzero only when a FLAC source is reduced to 16 bits: 8 * (3 - 2) = 8, so 0x123456 becomes
    // 0x1234. The low byte is cut off without rounding.
    const int shift = 8 * (rawWidth - bytesPerSample);

    AtomicOutputFile output;
    if (!output.open(destination)) return 0;
    FileSinkEncoder encoder(output.file());
    // libFLAC decodes its own output while encoding and compares it with the input; a mismatch
    // makes the encoding fail.
    encoder.set_verify(true);
    encoder.set_compression_level(5);
    encoder.set_channels(uint32_t(channels));
    encoder.set_bits_per_sample(uint32_t(bytesPerSample * 8));
    encoder.set_sample_rate(uint32_t(std::lround(double(source.sampleRate))));
    encoder.set_total_samples_estimate(FLAC__uint64(frameCount));

    FLAC::Metadata::VorbisComment comment;
    FLAC::Metadata::SeekTable seekTable;
    FLAC::Metadata::Padding padding(1234);
    char stinfo[64];
    // Loop points are written as 0 without a loop, so hasLoop 0 and packParameter 3 give "0 0 0
    // 3".
    std::snprintf(stinfo, sizeof stinfo, "%d %d %d %d", hasLoop, hasLoop ? loopStart : 0,
                  hasLoop ? loopEnd : 0, packParameter);
    FLAC::Metadata::VorbisComment::Entry entry("STINFO", stinfo);
    // Rounds up to one seek point per 10000 frames: 25000 frames give 34999 / 10000 = 3 points.
    // Above 32768 points the spacing widens instead of the table growing.
    const uint64_t points = (uint64_t(frameCount) + 9999) / 10000;
    const bool seekOk =
        points <= 32768 ? seekTable.template_append_spaced_points_by_samples(10000, FLAC__uint64(frameCount))
                        : seekTable.template_append_spaced_points(32768, FLAC__uint64(frameCount));
    if (!entry.is_valid() || !comment.append_comment(entry) || !seekOk || !seekTable.template_sort(true))
        std::fprintf(stderr, "ERROR: out of memory or tag error\n");
    FLAC::Metadata::Prototype* blocks[3] = {&comment, &seekTable, &padding};
    // The encoder refers to these blocks and fills in the seek table while encoding, so they must
    // stay alive until finish().
    encoder.set_metadata(blocks, 3);

    const ::FLAC__StreamEncoderInitStatus status = encoder.init();
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        std::fprintf(stderr, "ERROR: initializing encoder: %s\n",
                     FLAC__StreamEncoderInitStatusString[status]);
        return 0;
    }

    int result = 1;
    const int blockFrames = 1024;
    std::vector<unsigned char> raw(size_t(blockFrames) * size_t(channels) * size_t(rawWidth));
    std::vector<FLAC__int32> samples(size_t(blockFrames) * size_t(channels));
    for (int start = 0; start < frameCount && result;)
    {
        // Passed by address and used afterwards as the number of frames delivered. 2500 frames are
        // requested as 1024, 1024 and 452; a shorter delivery only means more rounds, while zero
        // counts as failure because start would never advance.
        int frames = std::min(blockFrames, frameCount - start);
        if (source.readRawFrames(start, raw.data(), &frames) != 0 || frames <= 0)
        {
            result = 0; // the source could not be read whole
            break;
        }
        const size_t count = size_t(frames) * size_t(channels);
        for (size_t i = 0; i < count; ++i)
            samples[i] = readRawSample(raw.data() + i * size_t(rawWidth), rawWidth, rawLittle) >> shift;
        if (!encoder.process_interleaved(samples.data(), uint32_t(frames)))
            result = 0; // a refused block fails the whole encoding
        start += frames;
    }
    // Flushes the last partial block and completes the header, so it must come before the commit.
    // It can still fail after every block was accepted.
    if (!encoder.finish()) result = 0;
    std::fprintf(stderr, "encoding: %s\n", result ? "succeeded" : "FAILED");
    if (!result) return 0;
    return output.commit() ? 1 : 0;
}
