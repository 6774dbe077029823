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
    readingMetadata = true;
    flush();
    reset();
    const bool parsed = process_until_end_of_metadata();
    readingMetadata = false;
    closeStream();

    int code = kSampleFileOk;
    if (!parsed || !streamInfoSeen || infoChannels == 0 || infoRate == 0)
        code = kSampleFileCorrupt;
    else if (infoChannels > 2 || totalSamples == 0 || totalSamples > uint64_t(INT32_MAX))
        code = kSampleFileUnsupported; // more channels than the buffers hold, or unknown length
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

void SampleFileFLAC_Archive::error_callback(::FLAC__StreamDecoderErrorStatus) {}

::FLAC__StreamDecoderWriteStatus SampleFileFLAC_Archive::write_callback(const ::FLAC__Frame* frame,
                                                                        const FLAC__int32* const samples[])
{
    if (stopRequested || targetArrays[0] == nullptr) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const int64_t n = frame->header.blocksize;
    const int64_t s = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                          ? int64_t(frame->header.number.sample_number)
                          : int64_t(frame->header.number.frame_number) * n;
    // The part of this block inside [targetBase, targetFrames).
    const int64_t from = std::max<int64_t>(s, targetBase);
    const int64_t to = std::min<int64_t>(s + n, targetFrames);
    if (to > from)
    {
        const int channelCount = std::min<int>(targetChannels, int(frame->header.channels));
        const float scale = 1.0f / float(int64_t(1) << (bitsPerSample - 1));
        for (int c = 0; c < channelCount; ++c)
        {
            const FLAC__int32* in = samples[c] + (from - s);
            float* out = targetArrays[c] + (from - targetBase);
            for (int64_t i = 0; i < to - from; ++i)
                out[i] = float(in[i]) * scale;
        }
        if (from == decodedEnd || decodedEnd <= from) decodedEnd = std::max<int32_t>(decodedEnd, int32_t(to));
        if (targetsAreBuffer()) StreamableSampleFile::buffer.advanceFilled(uint32_t(from), uint32_t(to));
    }
    sleepForThrottle(throttle);
    if (stopRequested || s + n >= targetFrames) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

bool SampleFileFLAC_Archive::targetsAreBuffer()
{
    if (targetBase != 0 || targetArrays[0] == nullptr) return false;
    float *left = nullptr, *right = nullptr;
    uint32_t capacity = 0;
    StreamableSampleFile::buffer.getArrays(&left, &right, &capacity);
    return targetArrays[0] == left;
}

//==============================================================================
int SampleFileFLAC_Archive::decodeInto(int channelCount, float* const* arrays, int base, int end,
                                       int startFrame)
{
    // Reopen the stream; without it the target range is cleared so that nothing stale plays.
    const bool reopened = stream != nullptr ? (stream->close(), stream->reopen()) : openStream();
    if (!reopened)
    {
        for (int c = 0; c < channelCount && c < 2; ++c)
            if (arrays[c] != nullptr && end > startFrame)
                std::memset(arrays[c] + (startFrame - base), 0, size_t(end - startFrame) * sizeof(float));
        logMessage("FLAC open fail R %d %s\n", 0, path.getText());
        return kSampleReadFailed;
    }
    flush();
    reset();
    targetArrays[0] = arrays[0];
    targetArrays[1] = channelCount > 1 ? arrays[1] : nullptr;
    targetChannels = std::min<int>(std::min<int>(channelCount, channels), 2);
    targetFrames = end;
    targetBase = base;
    decodeStart = startFrame;
    decodedEnd = startFrame;
    stopRequested = 0;

    if (startFrame < end)
    {
        if (startFrame < 1)
        {
            process_until_end_of_stream();
        }
        else if (seek_absolute(FLAC__uint64(startFrame)))
        {
            process_until_end_of_stream();
        }
        else if (!stopRequested)
        {
            logMessage("FLAC seek failure M %d %d %s\n", startFrame, int(streamLength()), path.getText());
            flush();
            reset();
            decodedEnd = startFrame;
            process_until_end_of_stream(); // frames land at their own positions
        }
    }
    targetArrays[0] = targetArrays[1] = nullptr;
    closeStream();
    return kSampleReadDone;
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
        }
    }
    if (channelArrays != nullptr)
    {
        const int end = std::min(availableFrames, frameCount);
        if (startFrame < 0) startFrame = 0;
        result = decodeInto(channelCount, channelArrays, 0, end, startFrame);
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
    const int result = decodeInto(channels, arrays, base, end, base);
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
