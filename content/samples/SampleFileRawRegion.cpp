/*
 * Serves a run of 16-bit samples inside a larger file as a sample file, with one byte region per
 * channel. Foreground reads and the background fill share one path: readRegions walks the range in
 * pieces, readChannel seeks and reads each channel's part, and the samples are turned into floats.
 * They land in the caller's arrays or in the whole-file buffer, whose filled count advances piece
 * by piece. The stream is shared state under streamMutex, opened on demand and closed after each
 * read request or fill.
 */
#include "content/samples/SampleFileRawRegion.h"

#include "content/samples/SampleFileSpigot.h"
#include "foundation/XjIFStream.h"

#include <algorithm>
#include <cstring>

namespace
{
/** Frames read per channel at a time outside the background fill. */
constexpr int kPieceFrames = 16384;
} // namespace

SampleFileRawRegion::SampleFileRawRegion(const char* filePath, const uint64_t (&offsets)[2], int channelCount,
                                         int frames, float rate)
    : StreamableSampleFile(filePath)
{
    // A count other than 2 is taken as mono, and mono repeats its one offset in both entries.
    channels = int16_t(channelCount == 2 ? 2 : 1);
    regionOffset[0] = offsets[0];
    regionOffset[1] = channels == 2 ? offsets[1] : offsets[0];
    frameCount = std::max(frames, 0);
    sampleRate = rate;
    bytesPerSample = 2;
    interleaved = 0;
    littleEndian = 1;
    formatKind = kSpigotRawPcm16;
}

SampleFileRawRegion::~SampleFileRawRegion()
{
    // The jobs must end while the object is still whole: fillInBackground belongs to this class,
    // and the base destructor runs too late for it.
    stopJobs();
}

int SampleFileRawRegion::open(int)
{
    std::lock_guard<std::mutex> lock(streamMutex);
    if (!openStream()) return kSampleFileTooManyOpen;
    // A negative length counts as 0, so a region with frames in it is then refused as corrupt.
    const uint64_t length = uint64_t(std::max<int64_t>(streamLength(), 0));
    stream->close();
    const uint64_t bytes = uint64_t(frameCount) * 2;
    // The offset is compared first so that the unsigned subtraction cannot wrap. In a file of 1000
    // bytes, a region at 900 may hold 50 frames (100 bytes) but not 51.
    for (int c = 0; c < channels; ++c)
        if (regionOffset[c] > length || length - regionOffset[c] < bytes) return kSampleFileCorrupt;
    return kSampleFileOk;
}

bool SampleFileRawRegion::readChannel(int channel, int frame, int count, int16_t* destination)
{
    // Held over seek and read together, so no other read can move the position in between.
    std::lock_guard<std::mutex> lock(streamMutex);
    if (stream == nullptr)
    {
        if (!openStream()) return false;
    }
    else if (!stream->isOpen() && !stream->reopen())
    {
        return false;
    }
    const int64_t position = int64_t(regionOffset[channel]) + int64_t(frame) * 2;
    // Consecutive mono pieces need no seek; stereo jumps between the two regions for each piece.
    if (streamTell() != position && !streamSeek(position)) return false;
    const int64_t bytes = int64_t(count) * 2;
    return streamRead(destination, bytes) == bytes;
}

int SampleFileRawRegion::readRegions(float* const* arrays, int channelCount, int from, int to,
                                     int pieceFrames, bool intoBuffer, std::vector<int16_t>& scratch)
{
    const int count = std::min<int>(channelCount, channels);
    scratch.resize(size_t(std::max(std::min(pieceFrames, to - from), 0)));
    for (int at = from; at < to;)
    {
        const int n = std::min(pieceFrames, to - at);
        for (int c = 0; c < count; ++c)
        {
            if (arrays[c] == nullptr) continue;
            // The result counts frames that every requested channel holds. If the second piece of
            // 16384 fails on the right channel, 16384 is returned although the left already has
            // more.
            if (!readChannel(c, at, n, scratch.data())) return at - from;
            // Arrays are laid from frame 0 of the file, not from the start of the range.
            float* out = arrays[c] + at;
            for (int i = 0; i < n; ++i)
                out[i] = float(scratch[size_t(i)]) * (1.0f / 32767.0f);
        }
        // Counted only once every channel holds the piece.
        if (intoBuffer) buffer.advanceFilled(uint32_t(at), uint32_t(at + n));
        at += n;
    }
    return to - from;
}

int SampleFileRawRegion::readFrames(int channelCount, float* const* channelArrays, int availableFrames,
                                    int startFrame, int endFrame, bool queueFill, unsigned char*,
                                    float newThrottle)
{
    throttle = newThrottle >= 0.0f ? newThrottle : getStreamBrake();
    if (queueFill)
    {
        // A stop left over from an earlier release would otherwise end the new fill before its
        // first step.
        stopRequested = 0;
        return queueFillJob(false) ? kSampleReadDone : kSampleReadJobRefused;
    }

    float* arrays[2] = {nullptr, nullptr};
    bool intoBuffer = false;
    if (channelArrays == nullptr)
    {
        buffer.ensureFull(uint32_t(frameCount), channels == 2);
        uint32_t capacity = 0;
        buffer.getArrays(&arrays[0], &arrays[1], &capacity);
        if (arrays[0] == nullptr || capacity < uint32_t(frameCount)) return kSampleReadFailed;
        channelArrays = arrays;
        channelCount = channels;
        availableFrames = int(capacity);
        intoBuffer = true;
    }
    else
    {
        // Arrays that are the whole-file buffer advance its filled count.
        float *left = nullptr, *right = nullptr;
        uint32_t capacity = 0;
        buffer.getArrays(&left, &right, &capacity);
        intoBuffer = left != nullptr && channelArrays[0] == left;
    }
    // A negative end means the end of the region.
    if (endFrame < 0 || endFrame > frameCount) endFrame = frameCount;
    endFrame = std::min(endFrame, availableFrames);
    startFrame = std::max(startFrame, 0);
    if (startFrame >= endFrame) return kSampleReadDone;

    std::vector<int16_t> scratch;
    const int read =
        readRegions(channelArrays, channelCount, startFrame, endFrame, kPieceFrames, intoBuffer, scratch);
    closeStream();
    if (read == endFrame - startFrame) return kSampleReadDone;
    // Nothing unread is left stale in the caller's arrays; the buffer's count already stops short.
    if (!intoBuffer)
        for (int c = 0; c < std::min<int>(channelCount, channels); ++c)
            if (channelArrays[c] != nullptr)
                std::fill(channelArrays[c] + startFrame + read, channelArrays[c] + endFrame, 0.0f);
    return kSampleReadFailed;
}

void SampleFileRawRegion::fillInBackground()
{
    if (fillWanted && buffer.ensureFull(uint32_t(frameCount), channels == 2))
    {
        float* arrays[2] = {nullptr, nullptr};
        uint32_t capacity = 0, head = 0;
        buffer.getArrays(&arrays[0], &arrays[1], &capacity);
        {
            std::lock_guard<std::mutex> lock(buffer.mutex);
            head = std::min(buffer.headFrames, capacity);
        }
        // The step is in frames: a read size of 1.0 gives 501000 / 4 = 125250. A stop request is
        // seen between steps, so larger steps delay it longer.
        const int step = std::max(int(getStreamReadSize() * 500000.0f + 1000.0f) / 4, 1);
        std::vector<int16_t> scratch;
        // A short read (the file cut or gone) ends the fill with the frames before it counted.
        for (uint32_t at = head; at < capacity && !stopRequested;)
        {
            const uint32_t end = std::min<uint32_t>(at + uint32_t(step), capacity);
            if (readRegions(arrays, channels, int(at), int(end), step, true, scratch) < int(end - at)) break;
            at = end;
            sleepForThrottle(throttle);
        }
        closeStream();
    }
    // Cleared last, and also when nothing was filled: the spigot takes 0 here as leave to free the
    // arrays that this job writes.
    std::lock_guard<std::mutex> lock(fillJobMutex);
    fillJobActive = 0;
}

bool SampleFileRawRegion::writeHeader(FILE*, int, int, int)
{
    return false;
}
