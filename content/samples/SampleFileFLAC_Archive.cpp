#include "content/samples/SampleFileFLAC_Archive.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/SampleFileWAV_Archive.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjIFStream.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The numbers of "STINFO" as sscanf("%d %d %d %d") takes them: as many as parse. */
int parseStinfo(const std::string& text, int32_t* values)
{
    const char* p = text.c_str();
    int parsed = 0;
    for (; parsed < 4; ++parsed)
    {
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p) break;
        values[parsed] = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
        p = end;
    }
    return parsed;
}
/**
    The most frames a byte of FLAC can stand for: a frame takes at least 10 bytes (its header,
    a one-byte constant subframe and the CRC) and holds at most 65535 frames.
*/
constexpr uint64_t kMaxFramesPerByte = 65535 / 10 + 1;
} // namespace

SampleFileFLAC_Archive::SampleFileFLAC_Archive(const char* filePath) : StreamableSampleFile(filePath)
{
    formatKind = kSampleFileFLAC;
    littleEndian = 1;
    channels = 0;
    frameCount = 0;
    set_metadata_respond_all();
    init();
}

SampleFileFLAC_Archive::~SampleFileFLAC_Archive()
{
    stopRequested = 1;
    fillWanted = 0;
    waitAndSetFlag(decodeBusy, decodeMutex);
    stopJobs();
    finish();
}

int SampleFileFLAC_Archive::open(int)
{
    // The stream and the decoder belong to a running decode until it ends.
    {
        std::lock_guard<std::mutex> lock(decodeMutex);
        if (decodeBusy) return kSampleFileCorrupt;
        decodeBusy = 1;
    }
    const int code = openAndParse();
    std::lock_guard<std::mutex> lock(decodeMutex);
    decodeBusy = 0;
    return code;
}

int SampleFileFLAC_Archive::openAndParse()
{
    deleteStream();
    if (!openStream()) return kSampleFileNotFound;
    unsigned char magic[4] = {};
    if (streamRead(magic, 4) == 4 && !std::memcmp(magic, "HxCA", 4))
    {
        deleteStream();
        return kSampleFileUnsupported; // the scrambled variant is not read by this build
    }
    streamSeek(0);

    streamInfoSeen = false;
    hasLoop = loopStart = loopEnd = 0;
    numbering = kNumberingUnknown;
    readingMetadata = true;
    flush();
    reset();
    const bool parsed = process_until_end_of_metadata();
    readingMetadata = false;

    int code = kSampleFileOk;
    if (!parsed || !streamInfoSeen || infoChannels == 0 || infoRate == 0)
        code = kSampleFileCorrupt;
    else if (infoChannels > 2 || totalSamples > uint64_t(INT32_MAX))
        code = kSampleFileUnsupported; // more channels or frames than the buffers hold
    else if (totalSamples > uint64_t(std::max<int64_t>(streamLength(), 0)) * kMaxFramesPerByte)
        code = kSampleFileCorrupt; // more frames than the file's bytes can hold: readers would size buffers by it
    else if (totalSamples == 0)
        code = countFrames(); // streamed encoders leave the length out: learn it by decoding
    closeStream();
    if (code != kSampleFileOk)
    {
        deleteStream();
        return code;
    }
    channels = int16_t(infoChannels);
    frameCount = int32_t(totalSamples);
    sampleRate = float(infoRate);
    bytesPerSample = int16_t((bitsPerSample + 7) / 8);
    validateLoop();
    return kSampleFileOk;
}

int SampleFileFLAC_Archive::countFrames()
{
    countingOnly = true;
    decodeActive = true;
    decodeSeeked = false;
    decodeDamaged = false;
    nextFrame = 0;
    const bool finished = process_until_end_of_stream();
    countingOnly = false;
    decodeActive = false;
    if (nextFrame > int64_t(INT32_MAX)) return kSampleFileUnsupported;
    if (!finished || decodeDamaged || nextFrame == 0) return kSampleFileCorrupt;
    totalSamples = uint64_t(nextFrame);
    return kSampleFileOk;
}

void SampleFileFLAC_Archive::metadata_callback(const ::FLAC__StreamMetadata* metadata)
{
    // Only the open takes metadata; a read that decodes from the start ignores it.
    if (!readingMetadata || metadata == nullptr) return;
    switch (metadata->type)
    {
    case FLAC__METADATA_TYPE_STREAMINFO:
    {
        const auto& info = metadata->data.stream_info;
        streamInfoSeen = true;
        totalSamples = info.total_samples;
        infoChannels = info.channels;
        infoRate = info.sample_rate;
        bitsPerSample = int32_t(info.bits_per_sample);
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT:
    {
        const auto& comments = metadata->data.vorbis_comment;
        for (uint32_t i = 0; i < comments.num_comments; ++i)
        {
            const auto& entry = comments.comments[i];
            if (entry.entry == nullptr || entry.length < 7 ||
                strncasecmp(reinterpret_cast<const char*>(entry.entry), "STINFO=", 7) != 0)
                continue;
            const std::string value(reinterpret_cast<const char*>(entry.entry) + 7, entry.length - 7);
            int32_t numbers[4] = {hasLoop, loopStart, loopEnd, stinfoExtra};
            parseStinfo(value, numbers);
            hasLoop = numbers[0];
            loopStart = numbers[1];
            loopEnd = numbers[2];
            stinfoExtra = numbers[3];
            break;
        }
        break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE:
        if (!FLAC__format_seektable_is_legal(&metadata->data.seek_table))
            std::printf("Seek table problem: %d\n", 0);
        break;
    default:
        break;
    }
}

//==============================================================================
::FLAC__StreamDecoderReadStatus SampleFileFLAC_Archive::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    const int64_t got = *bytes > 0 ? streamRead(buffer, int64_t(*bytes)) : 0;
    *bytes = size_t(got);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                   : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

::FLAC__StreamDecoderSeekStatus SampleFileFLAC_Archive::seek_callback(FLAC__uint64 offset)
{
    if (stream == nullptr || !stream->isOpen()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    return streamSeek(int64_t(std::min<FLAC__uint64>(offset, uint64_t(INT64_MAX))))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

::FLAC__StreamDecoderTellStatus SampleFileFLAC_Archive::tell_callback(FLAC__uint64* offset)
{
    if (stream == nullptr || !stream->isOpen()) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = FLAC__uint64(streamTell());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

::FLAC__StreamDecoderLengthStatus SampleFileFLAC_Archive::length_callback(FLAC__uint64* length)
{
    if (stream == nullptr || !stream->isOpen()) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = FLAC__uint64(streamLength());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

bool SampleFileFLAC_Archive::eof_callback()
{
    return false;
}

void SampleFileFLAC_Archive::error_callback(::FLAC__StreamDecoderErrorStatus)
{
    // The decoder goes on after a lost frame (libFLAC fills it with silence); the read
    // that met it is reported as damaged.
    if (decodeActive) decodeDamaged = true;
}

::FLAC__StreamDecoderWriteStatus SampleFileFLAC_Archive::write_callback(const ::FLAC__Frame* frame,
                                                                        const FLAC__int32* const samples[])
{
    // A sample file has one format: a frame of another rate, channel count or depth than
    // STREAMINFO declares makes the stream damaged, and the decode stops there.
    if (frame->header.sample_rate != infoRate || frame->header.channels != infoChannels ||
        int32_t(frame->header.bits_per_sample) != bitsPerSample)
    {
        decodeDamaged = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const int64_t n = frame->header.blocksize;
    const int64_t reported = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                 ? int64_t(frame->header.number.sample_number)
                                 : int64_t(frame->header.number.frame_number) * n;
    // The frame's position is counted; the decoder derives its number from STREAMINFO's
    // block size, so a disagreement means that seeking cannot be trusted on this stream.
    const int64_t s = nextFrame;
    if (reported != s)
    {
        numbering = kNumberingUntrusted;
        if (decodeSeeked)
        {
            restartFromStart = true; // the seek may have landed elsewhere
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }
    else if (!decodeSeeked && s > 0 && numbering == kNumberingUnknown)
    {
        numbering = kNumberingVerified;
    }
    nextFrame = s + n;
    if (countingOnly)
        return nextFrame > int64_t(INT32_MAX) ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                              : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

    // A damaged fill stops: its filled count cannot pass the damage.
    if (stopRequested || targetArrays[0] == nullptr || (decodeDamaged && targetIsBuffer))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (placeFrame(frame, samples, s)) sleepForThrottle(throttle);
    if (stopRequested || s + n >= targetFrames) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

bool SampleFileFLAC_Archive::placeFrame(const ::FLAC__Frame* frame, const FLAC__int32* const samples[],
                                        int64_t s)
{
    // The part of this block inside [decodeStart, targetFrames).
    const int64_t from = std::max<int64_t>(s, decodeStart);
    const int64_t to = std::min<int64_t>(s + frame->header.blocksize, targetFrames);
    if (to <= from) return false;
    const uint32_t bits = frame->header.bits_per_sample;
    const bool depthKnown = bits >= 1 && bits <= 32;
    const int frameChannels = int(frame->header.channels);
    if (!depthKnown || frameChannels < targetChannels) decodeDamaged = true;
    const float scale = depthKnown ? 1.0f / float(int64_t(1) << (bits - 1)) : 0.0f;
    for (int c = 0; c < targetChannels; ++c)
    {
        float* out = targetArrays[c] + (from - targetBase);
        if (c >= frameChannels || !depthKnown)
        {
            std::fill(out, out + (to - from), 0.0f);
            continue;
        }
        const FLAC__int32* in = samples[c] + (from - s);
        for (int64_t i = 0; i < to - from; ++i)
            out[i] = float(in[i]) * scale;
    }
    // Positions are counted, so the frames of one decode arrive without gaps.
    decodedEnd = int32_t(to);
    if (targetIsBuffer && !decodeDamaged)
        StreamableSampleFile::buffer.advanceFilled(uint32_t(from), uint32_t(to));
    return true;
}

//==============================================================================
int SampleFileFLAC_Archive::decodeInto(int channelCount, float* const* arrays, int base, int end,
                                       int startFrame, bool intoBuffer)
{
    const int targetCount = std::min<int>(std::min<int>(channelCount, channels), 2);
    auto clearFrom = [&](int first)
    {
        for (int c = 0; c < targetCount; ++c)
            if (arrays[c] != nullptr && end > first)
                std::memset(arrays[c] + (first - base), 0, size_t(end - first) * sizeof(float));
    };
    // Reopen the stream; without it the target range is cleared so that nothing stale plays.
    const bool reopened = stream != nullptr ? (stream->close(), stream->reopen()) : openStream();
    if (!reopened)
    {
        clearFrom(startFrame);
        logMessage("FLAC open fail R %d %s\n", 0, path.getText());
        return kSampleReadFailed;
    }
    flush();
    reset();
    targetArrays[0] = arrays[0];
    targetArrays[1] = targetCount > 1 ? arrays[1] : nullptr;
    targetChannels = targetCount;
    targetFrames = end;
    targetBase = base;
    targetIsBuffer = intoBuffer;
    decodeStart = startFrame;
    decodedEnd = startFrame;
    decodeDamaged = false;
    restartFromStart = false;
    stopRequested = 0;
    decodeActive = true;

    if (startFrame < end)
    {
        // Seek only where the decoder's frame numbers have been seen to hold.
        bool fromStart = startFrame < 1 || numbering != kNumberingVerified;
        if (!fromStart)
        {
            decodeSeeked = true;
            nextFrame = startFrame;
            if (seek_absolute(FLAC__uint64(startFrame)))
            {
                process_until_end_of_stream();
            }
            else if (!stopRequested)
            {
                logMessage("FLAC seek failure M %d %d %s\n", startFrame, int(streamLength()), path.getText());
                fromStart = true;
            }
            fromStart = (fromStart || restartFromStart) && !stopRequested;
        }
        if (fromStart) decodeFromStart();
    }
    decodeActive = false;
    targetArrays[0] = targetArrays[1] = nullptr;
    closeStream();

    if (startFrame >= end || (decodedEnd >= end && !decodeDamaged)) return kSampleReadDone;
    // Nothing past the decoded frames is left stale in the caller's arrays: they hold what
    // the decoder recovered, silence elsewhere.
    if (!intoBuffer) clearFrom(decodedEnd);
    if (!stopRequested)
        logMessage("FLAC decode damaged %d %d %d %s\n", startFrame, decodedEnd, end, path.getText());
    return kSampleReadFailed;
}

void SampleFileFLAC_Archive::decodeFromStart()
{
    flush();
    reset();
    decodeSeeked = false;
    restartFromStart = false;
    decodeDamaged = false;
    nextFrame = 0;
    decodedEnd = decodeStart;
    process_until_end_of_stream(); // frames before decodeStart are decoded but not placed
}

int SampleFileFLAC_Archive::readFrames(int channelCount, float* const* channelArrays, int availableFrames,
                                       int startFrame, int, bool queueFill, unsigned char*, float newThrottle)
{
    throttle = newThrottle >= 0.0f ? newThrottle : getStreamBrake();
    if (queueFill) return queueFillJob(false) ? kSampleReadDone : kSampleReadJobRefused;
    {
        std::lock_guard<std::mutex> lock(decodeMutex);
        if (decodeBusy) return kSampleReadBusy;
        decodeBusy = 1;
    }
    float* arrays[2] = {nullptr, nullptr};
    bool intoBuffer = false;
    int result = kSampleReadDone;
    if (channelArrays == nullptr)
    {
        if (buffer.ensureFull(uint32_t(frameCount), channels == 2))
        {
            uint32_t capacity = 0;
            buffer.getArrays(&arrays[0], &arrays[1], &capacity);
            channelArrays = arrays;
            channelCount = channels;
            availableFrames = int(capacity);
            intoBuffer = true;
        }
    }
    else
    {
        // Arrays that are the whole-file buffer (the fill job's) advance its filled count.
        float *left = nullptr, *right = nullptr;
        uint32_t capacity = 0;
        buffer.getArrays(&left, &right, &capacity);
        intoBuffer = left != nullptr && channelArrays[0] == left;
    }
    if (channelArrays != nullptr)
    {
        const int end = std::min(availableFrames, frameCount);
        if (startFrame < 0) startFrame = 0;
        result = decodeInto(channelCount, channelArrays, 0, end, startFrame, intoBuffer);
    }
    std::lock_guard<std::mutex> lock(decodeMutex);
    decodeBusy = 0;
    return result;
}

void SampleFileFLAC_Archive::fillInBackground()
{
    if (fillWanted && buffer.ensureFull(uint32_t(frameCount), channels == 2))
    {
        float* arrays[2] = {nullptr, nullptr};
        uint32_t capacity = 0, head = 0;
        buffer.getArrays(&arrays[0], &arrays[1], &capacity);
        {
            std::lock_guard<std::mutex> lock(buffer.mutex);
            head = buffer.headFrames;
        }
        // A read of another thread (the head load) may hold the decoder: wait for it
        // rather than leave the whole-file arrays unfilled for good.
        while (fillWanted && readFrames(channels, arrays, int(capacity), int(head), -1, false, nullptr,
                                        throttle) == kSampleReadBusy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(fillJobMutex);
    fillJobActive = 0;
}

int SampleFileFLAC_Archive::decodeWhileHeld(float* const* arrays, int base, int end)
{
    {
        std::lock_guard<std::mutex> lock(decodeMutex);
        if (decodeBusy) return -1;
        decodeBusy = 1;
    }
    throttle = 0.0f;
    const int result = decodeInto(channels, arrays, base, end, base, false);
    const int decodedTo = result == kSampleReadDone ? decodedEnd : -1;
    std::lock_guard<std::mutex> lock(decodeMutex);
    decodeBusy = 0;
    return decodedTo;
}

int SampleFileFLAC_Archive::readRawFrames(int startFrame, unsigned char* destination, int* frameCountInOut)
{
    const int wanted = *frameCountInOut;
    *frameCountInOut = 0;
    if (wanted <= 0 || startFrame < 0 || startFrame >= frameCount) return 1;
    const int frames = std::min(wanted, frameCount - startFrame);
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(channels > 1 ? static_cast<size_t>(frames) : 0u);
    float* arrays[2] = {left.data(), channels > 1 ? right.data() : nullptr};
    const int decoded = decodeWhileHeld(arrays, startFrame, startFrame + frames) - startFrame;
    if (decoded <= 0) return 1;
    unsigned char* p = destination;
    for (int i = 0; i < decoded; ++i)
    {
        for (int c = 0; c < channels; ++c, p += 3)
        {
            const double v = std::clamp(double(arrays[c][i]) * 8388608.0, -8388608.0, 8388607.0);
            const int32_t s = int32_t(v);
            p[0] = uint8_t(s);
            p[1] = uint8_t(s >> 8);
            p[2] = uint8_t(s >> 16);
        }
    }
    *frameCountInOut = decoded;
    return 0;
}

int SampleFileFLAC_Archive::canStream(int)
{
    return 1;
}

bool SampleFileFLAC_Archive::writeHeader(FILE*, int, int, int)
{
    return true;
}

int SampleFileFLAC_Archive::writeAsFLAC(const char* destination, int)
{
    AtomicOutputFile output;
    if (!output.open(destination)) return 0;
    XjIFStream source(path.getText());
    if (!source.isOpen()) return 0;
    std::vector<unsigned char> block(65536);
    for (;;)
    {
        const int64_t got = source.read(block.data(), int64_t(block.size()));
        if (got <= 0) break;
        if (!output.write(block.data(), size_t(got))) return 0;
    }
    return output.commit() ? 1 : 0;
}

int SampleFileFLAC_Archive::writeCopy(const char* destination, int)
{
    std::vector<float> left(static_cast<size_t>(frameCount));
    std::vector<float> right(channels > 1 ? static_cast<size_t>(frameCount) : 0u);
    float* arrays[2] = {left.data(), channels > 1 ? right.data() : nullptr};
    if (decodeWhileHeld(arrays, 0, frameCount) != frameCount)
        return 0; // a damaged stream is not written out as if it were whole
    AtomicOutputFile output;
    if (!output.open(destination)) return 0;
    const bool loop = hasLoop != 0;
    if (!writeWav24(output.file(), frameCount, channels, 24, int(sampleRate), arrays, int(baseNote),
                    loop ? loopStart : 0, loop ? loopEnd : 0))
        return 0;
    return output.commit() ? 1 : 0;
}
