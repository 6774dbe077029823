/*
 * Reads interleaved sample frames from a file into float arrays, at once or by a background fill,
 * and picks the reader for a file by its name and first bytes. Data goes from readRawBytes, which
 * holds streamMutex while it seeks and reads, through convertToFloat into the arrays. Fill and
 * release jobs share the buffer; a flag for each, under its own mutex, keeps a second job of the
 * same kind from being queued. Format fields such as dataStart and frameCount must be set before
 * frames are read.
 */
#include "content/samples/StreamableSampleFile.h"

#include "content/samples/AtomicOutputFile.h"
#include "content/samples/FlacSampleEncoder.h"
#include "content/samples/SampleFileAIF_Archive.h"
#include "content/samples/SampleFileFLAC_Archive.h"
#include "content/samples/SampleFileWAV_Archive.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjIFStream.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjPath.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Both settings lie in 0 to 1. The brake serves as milliseconds of sleep between fill steps, so
// 0.1 pauses for 100 microseconds; the read size sets the frames per step in fillInBackground.
std::atomic<float> streamBrake{0.1f};
std::atomic<float> streamReadSize{0.1f};

float clampUnit(float v)
{
    return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); // NaN gives 0
}

// Takes the mutex that queueFillJob and requestRelease hold, so a clear cannot fall between their
// test and their set.
void clearFlag(uint32_t& flag, std::mutex& mutex)
{
    std::lock_guard<std::mutex> lock(mutex);
    flag = 0;
}

// Shifts the 24 bits to the top of a 32-bit word and back down, so the right shift copies the
// sign: FF FF FF becomes FFFFFF00 and then -1.
int32_t readSigned24(const unsigned char* p)
{
    return int32_t((uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) << 8) >> 8;
}
} // namespace

void setStreamBrake(float value)
{
    streamBrake = clampUnit(value);
}
float getStreamBrake()
{
    return streamBrake;
}
void setStreamReadSize(float value)
{
    streamReadSize = clampUnit(value);
}
float getStreamReadSize()
{
    return streamReadSize;
}

void sleepForThrottle(float milliseconds)
{
    // The cap keeps the product at 1,000,000,000 microseconds, which still fits an int. Zero,
    // negative and NaN values do not sleep.
    if (milliseconds > 0.0f) sleepMicroseconds(int(std::min(milliseconds, 1.0e6f) * 1000.0f));
}

//==============================================================================
StreamableSampleFile::StreamableSampleFile(const char* filePath) : path(filePath, XjString::kPathReserve) {}

StreamableSampleFile::~StreamableSampleFile()
{
    // Jobs use both the stream and the buffer, so they are stopped before either goes.
    stopJobs();
    deleteStream();
    buffer.clear();
}

// Clearing fillWanted before the waits makes a fill job that has not yet tested it return without
// filling. jobsStopped lets a repeated call return at once.
void StreamableSampleFile::stopJobs()
{
    if (jobsStopped) return;
    stopRequested = 1;
    fillWanted = 0;
    waitAndSetFlag(releaseJobQueued, releaseJobMutex);
    waitAndSetFlag(fillJobActive, fillJobMutex);
    jobsStopped = true;
}

//==============================================================================
bool StreamableSampleFile::openStream()
{
    // Takes no lock itself: readRawBytes calls this with streamMutex held, and locking it again
    // would deadlock. After a failed open, stream is null, so the next read tries again.
    deleteStream();
    if (fromResource) return false; // the plug-in module carries no resources on this platform
    stream = new XjIFStream(path.getText());
    if (!stream->isOpen())
    {
        deleteStream();
        return false;
    }
    return true;
}

bool StreamableSampleFile::reopenAtData()
{
    std::lock_guard<std::mutex> lock(streamMutex);
    if (stream == nullptr) return false;
    stream->close();
    if (!stream->reopen()) return false;
    return streamSeek(dataStart);
}

int64_t StreamableSampleFile::streamRead(void* destination, int64_t count)
{
    if (stream == nullptr || !stream->isOpen() || count <= 0) return 0;
    int64_t total = 0;
    auto* out = static_cast<unsigned char*>(destination);
    // One read may deliver less than asked, so the loop goes on until the count is met or a read
    // gives nothing.
    while (total < count)
    {
        const int64_t got = stream->read(out + total, count - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

bool StreamableSampleFile::streamSeek(int64_t position)
{
    if (stream == nullptr || !stream->isOpen() || position < 0) return false;
    return stream->seek(position, 0) == 0 && int64_t(stream->tell()) == position;
}

int64_t StreamableSampleFile::streamTell()
{
    return (stream != nullptr && stream->isOpen()) ? int64_t(stream->tell()) : 0;
}

int64_t StreamableSampleFile::streamLength()
{
    if (stream == nullptr || !stream->isOpen()) return 0;
    const uint64_t here = stream->tell();
    stream->seek(0, 2);
    const int64_t length = int64_t(stream->tell());
    stream->seek(int64_t(here), 0);
    return length;
}

void StreamableSampleFile::closeStream()
{
    std::lock_guard<std::mutex> lock(streamMutex);
    // The object is kept, so that readRawBytes can reopen it on the next read.
    if (stream != nullptr) stream->close();
}

void StreamableSampleFile::deleteStream()
{
    delete stream;
    stream = nullptr;
}

//==============================================================================
void StreamableSampleFile::readRawBytes(int64_t byteOffset, int64_t* byteCountInOut, void* destination)
{
    // The lock spans opening, seeking and reading, since callers on different threads share one
    // stream position. On return the count holds the bytes delivered, 0 on failure.
    std::lock_guard<std::mutex> lock(streamMutex);
    if (stream == nullptr)
    {
        if (!openStream())
        {
            *byteCountInOut = 0;
            return;
        }
    }
    else if (!stream->isOpen() && !stream->reopen())
    {
        *byteCountInOut = 0; // nothing was read: never report stale bytes as data
        return;
    }
    const int64_t position = int64_t(dataStart) + byteOffset;
    if (byteOffset < 0 || (streamTell() != position && !streamSeek(position)))
    {
        *byteCountInOut = 0;
        return;
    }
    // Clips to the sample data, so bytes after it are not read as audio: with 1000 frames of 4
    // bytes, 64 bytes asked at offset 3996 become 4, and an offset past the end gives 0.
    int64_t left = int64_t(frameCount) * frameBytes() - byteOffset;
    if (left < 0) left = 0;
    if (*byteCountInOut > left) *byteCountInOut = left;
    *byteCountInOut = streamRead(destination, *byteCountInOut);
}

namespace
{
/** The largest magnitude a float sample reads as: 60 dB above full scale, far beyond any recording. */
constexpr float kFloatSampleLimit = 1000.0f;
} // namespace

// Channel c starts c * width bytes in and advances by one whole frame. Null arrays are skipped,
// and arrays beyond the file's own channels stay unwritten. offset is the first output index, in
// frames.
void StreamableSampleFile::convertToFloat(unsigned char* bytes, int frames, int channelCount,
                                          float* const* channelArrays, int offset) const
{
    const int stride = int(frameBytes());
    const int width = bytesPerSample;
    for (int c = 0; c < channelCount && c < channels; ++c)
    {
        float* out = channelArrays[c];
        if (out == nullptr) continue;
        out += offset;
        const unsigned char* p = bytes + c * width;
        if (floatSamples)
        {
            for (int i = 0; i < frames; ++i, p += stride)
            {
                uint32_t bits = littleEndian ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                                (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                                             : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
                std::memcpy(&out[i], &bits, 4);
                // A damaged file's NaN or infinity would poison every voice and effect it reaches, and
                // a value far beyond full scale overflows the voices' interpolation and gains.
                if (!std::isfinite(out[i]))
                    out[i] = 0.0f;
                else
                    out[i] = std::clamp(out[i], -kFloatSampleLimit, kFloatSampleLimit);
            }
            continue;
        }
        switch (width)
        {
        case 1:
            // Little-endian bytes are unsigned around 128 (0 gives -1.0, 128 gives 0, 255 gives
            // about 0.992); the others are already signed.
            for (int i = 0; i < frames; ++i, p += stride)
                out[i] = float(littleEndian ? int(p[0]) - 128 : int(int8_t(p[0]))) * (1.0f / 128.0f);
            break;
        case 2:
            for (int i = 0; i < frames; ++i, p += stride)
                out[i] = float(int16_t(littleEndian ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]))) *
                         (1.0f / 32768.0f);
            break;
        case 3:
            for (int i = 0; i < frames; ++i, p += stride)
            {
                const unsigned char le[3] = {littleEndian ? p[0] : p[2], p[1], littleEndian ? p[2] : p[0]};
                out[i] = float(readSigned24(le)) * (1.0f / 8388608.0f);
            }
            break;
        case 4:
            for (int i = 0; i < frames; ++i, p += stride)
            {
                const uint32_t v = littleEndian ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                                   (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                                                : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                                   (uint32_t(p[2]) << 8) | uint32_t(p[3]));
                // A float holds 24 significant bits, so the largest values round: 2147483647
                // becomes 2147483648 and reads as exactly 1.0.
                out[i] = float(int32_t(v)) * (1.0f / 2147483648.0f);
            }
            break;
        default:
            break;
        }
    }
}

int StreamableSampleFile::readFrames(int channelCount, float* const* channelArrays, int availableFrames,
                                     int startFrame, int endFrame, bool queueFill, unsigned char* scratch,
                                     float newThrottle)
{
    // A negative newThrottle selects the global brake. It is stored before the job is queued
    // because the background fill sleeps by it.
    throttle = newThrottle >= 0.0f ? newThrottle : getStreamBrake();
    if (queueFill)
    {
        // The result here means only that a fill was asked for; the frames arrive later.
        queueFillJob(true);
        return kSampleReadDone;
    }

    float* arrays[2] = {nullptr, nullptr};
    if (channelArrays == nullptr)
    {
        if (!buffer.ensureFull(uint32_t(frameCount), channels == 2)) return kSampleReadDone;
        uint32_t capacity = 0;
        buffer.getArrays(&arrays[0], &arrays[1], &capacity);
        channelArrays = arrays;
        channelCount = channels;
        availableFrames = int(capacity);
    }
    readIntoArrays(channelCount, channelArrays, availableFrames, startFrame, endFrame, scratch);
    return kSampleReadDone;
}

int StreamableSampleFile::readIntoArrays(int channelCount, float* const* channelArrays, int availableFrames,
                                         int startFrame, int endFrame, unsigned char* scratch)
{
    // A negative endFrame means up to the last frame. The array size limits it too, since frames
    // are stored at their own file index: frame 500 goes to index 500, whatever startFrame is.
    if (endFrame < 0 || endFrame > frameCount) endFrame = frameCount;
    if (endFrame > availableFrames) endFrame = availableFrames;
    if (startFrame < 0 || startFrame >= endFrame || channelArrays == nullptr || frameBytes() <= 0) return 0;

    const int64_t perFrame = frameBytes();
    // Without the caller's scratch block, read through a small one of our own, piece by piece.
    const int pieceFrames = scratch != nullptr ? endFrame - startFrame : 16384;
    // A caller's scratch must hold the whole clipped range, as it is filled in one piece. Without
    // one, 40000 frames go in pieces of 16384, 16384 and 7232.
    std::vector<unsigned char> own;
    if (scratch == nullptr)
    {
        own.resize(size_t(int64_t(std::min(pieceFrames, endFrame - startFrame)) * perFrame) + 4);
        scratch = own.data();
    }
    float *left = nullptr, *right = nullptr;
    uint32_t capacity = 0;
    buffer.getArrays(&left, &right, &capacity);
    const bool intoBuffer = left != nullptr && channelArrays[0] == left;

    int done = 0;
    while (startFrame + done < endFrame)
    {
        const int from = startFrame + done;
        const int wanted = std::min(pieceFrames, endFrame - from);
        int64_t count = int64_t(wanted) * perFrame;
        readRawBytes(int64_t(from) * perFrame, &count, scratch);
        // Only whole frames count: 10 bytes at 4 a frame make 2.
        const int frames = int(count / perFrame);
        if (frames <= 0) break;
        convertToFloat(scratch, frames, channelCount, channelArrays, from);
        // The filled count describes the buffer's own arrays only.
        if (intoBuffer) buffer.advanceFilled(uint32_t(from), uint32_t(from + frames));
        done += frames;
        if (frames < wanted) break;
    }
    return done;
}

bool StreamableSampleFile::queueFillJob(bool waitForPool)
{
    // Set before the early return, so that a release job still queued sees it and keeps the buffer
    // even when a fill is already active.
    fillWanted = 1;
    std::lock_guard<std::mutex> lock(fillJobMutex);
    if (fillJobActive) return true;
    fillJobActive = 1;
    if (ThreadPool::addJob(this, &StreamableSampleFile::fillJob, 2, 1, false, waitForPool, 0)) return true;
    // No job will run to clear the flag, and leaving it set would make each later request return
    // early.
    fillJobActive = 0;
    return false;
}

void StreamableSampleFile::fillJob(void* file)
{
    static_cast<StreamableSampleFile*>(file)->fillInBackground();
}

void StreamableSampleFile::releaseJob(void* file)
{
    static_cast<StreamableSampleFile*>(file)->releaseFullBuffer();
}

void StreamableSampleFile::fillInBackground()
{
    if (!fillWanted || !buffer.ensureFull(uint32_t(frameCount), channels == 2))
    {
        clearFlag(fillJobActive, fillJobMutex);
        return;
    }
    // Frames per step, rounded down to a multiple of 4: a read size of 0.1 gives 51000 / 4 =
    // 12750, then 12748. The range runs from 248 to 125248.
    int step = int(getStreamReadSize() * 500000.0f + 1000.0f) / 4;
    step -= step % 4;
    std::vector<unsigned char> scratch(size_t(frameBytes()) * size_t(step) + 20);

    float* arrays[2] = {nullptr, nullptr};
    uint32_t capacity = 0;
    buffer.getArrays(&arrays[0], &arrays[1], &capacity);
    uint32_t start;
    {
        std::lock_guard<std::mutex> lock(buffer.mutex);
        // Frames below headFrames are left as they are; the cap makes the loop end at once when
        // the head covers the whole buffer.
        start = buffer.headFrames < capacity ? buffer.headFrames : capacity;
    }
    while (start < capacity)
    {
        const uint32_t end = std::min<uint32_t>(start + uint32_t(step), capacity);
        const int wanted = int(end - start);
        // Advance only over frames actually read: a short read (truncated or vanished
        // file) ends the fill with the frames before it counted and nothing after.
        if (readIntoArrays(channels, arrays, int(capacity), int(start), int(end), scratch.data()) < wanted)
            break;
        start = end;
        sleepForThrottle(throttle);
    }
    // Closing gives back the file handle once the fill ends. The flag is cleared last, so a fill
    // queued afterwards cannot overlap this one.
    closeStream();
    clearFlag(fillJobActive, fillJobMutex);
}

void StreamableSampleFile::requestRelease()
{
    // Withdraws the wish for a fill and leaves the freeing to a job. A release already queued
    // covers this request too.
    stopRequested = 1;
    fillWanted = 0;
    std::lock_guard<std::mutex> lock(releaseJobMutex);
    if (releaseJobQueued) return;
    releaseJobQueued = 1;
    if (!ThreadPool::addJob(this, &StreamableSampleFile::releaseJob, 0, 0, false, false, 0))
        releaseJobQueued = 0;
}

int StreamableSampleFile::releaseFullBuffer()
{
    // Tested again, since queueFillJob may have run between the request and this job; the full
    // buffer then stays. The queued flag is cleared either way, so a later request can queue.
    if (!fillWanted) buffer.release(&fillJobActive, &fillJobMutex);
    clearFlag(releaseJobQueued, releaseJobMutex);
    return 1;
}

int StreamableSampleFile::canStream(int)
{
    return 1;
}

int StreamableSampleFile::writeSamples(const float* const*, int, int, double)
{
    return 0;
}

int StreamableSampleFile::writeCopy(const char* destination, int sampleWidth)
{
    if (sampleWidth != -1 && sampleWidth != bytesPerSample)
        return 0; // the raw data is copied as it is; another width would contradict it
    AtomicOutputFile output;
    if (!output.open(destination)) return 0;
    if (!writeHeader(output.file(), 0, -1, 0)) return 0;
    std::vector<unsigned char> block(6000);
    int64_t offset = 0;
    // A block shorter than 6000 bytes ends the copy. When the data is an exact multiple, such as
    // 12000 bytes, a third read of 0 bytes ends it.
    for (;;)
    {
        int64_t count = int64_t(block.size());
        readRawBytes(offset, &count, block.data());
        if (!output.write(block.data(), size_t(count))) return 0;
        offset += count;
        if (count < int64_t(block.size())) break;
    }
    if (offset != int64_t(frameCount) * frameBytes()) return 0; // the source could not be read whole
    // RIFF and AIFF chunks are padded to an even length: 1001 mono frames of 3 bytes make 3003
    // bytes and need one pad byte.
    if ((offset & 1) != 0)
    {
        const unsigned char pad = 0;
        output.write(&pad, 1);
    }
    return output.commit() ? 1 : 0;
}

// Returns 0 when at least one whole frame was read and 1 when none was, the reverse of writeCopy's
// result. The count comes back as the frames delivered, which may be fewer than asked.
int StreamableSampleFile::readRawFrames(int startFrame, unsigned char* destination, int* frameCountInOut)
{
    const int64_t perFrame = frameBytes();
    if (perFrame <= 0 || startFrame < 0 || *frameCountInOut <= 0)
    {
        *frameCountInOut = 0;
        return 1;
    }
    int64_t count = int64_t(*frameCountInOut) * perFrame;
    readRawBytes(int64_t(startFrame) * perFrame, &count, destination);
    *frameCountInOut = int(count / perFrame);
    return *frameCountInOut > 0 ? 0 : 1;
}

int StreamableSampleFile::writeAsFLAC(const char* destination, int packParameter)
{
    if (open(0) != kSampleFileOk) return 0;
    return encodeToFLAC(destination, *this, bytesPerSample, channels, frameCount, hasLoop, loopStart, loopEnd,
                        packParameter);
}

void StreamableSampleFile::getArchiveLocation(XjString& physicalPath, uint64_t& offset)
{
    physicalPath = path;
    offset = 0;
    if (stream != nullptr) stream->getArchivePath(physicalPath, offset);
}

void StreamableSampleFile::validateLoop()
{
    // loopEnd is the last frame inside the loop, not one past it: with 1000 frames, 0 to 999 is
    // kept while 0 to 1000 drops the loop.
    if (hasLoop != 0 && !(loopStart >= 0 && loopStart < loopEnd && loopEnd < frameCount))
    {
        hasLoop = 0;
        loopStart = loopEnd = 0;
    }
}

//==============================================================================
uint32_t sniffSampleFileKind(const char* path)
{
    if (path == nullptr) return kNotASampleFile;
    const char* name = findFileNamePart(path, true);
    const char* ext = getExtension(path);
    bool aiffByName = false;
    if (ext == nullptr)
    {
        // Without an extension, only the exact name "audio" is accepted; the first bytes then
        // decide the kind.
        if (name == nullptr || std::strcmp(name, "audio") != 0) return kNotASampleFile;
    }
    else if (!std::strcmp(ext, "wav") || !std::strcmp(ext, "WAV"))
    {
    }
    else if (!std::strcmp(ext, "aiff") || !std::strcmp(ext, "AIFF") || !std::strcmp(ext, "aifc") ||
             !std::strcmp(ext, "AIFC") || !std::strcmp(ext, "aif") || !std::strcmp(ext, "AIF"))
    {
        aiffByName = true;
    }
    else if (!std::strcmp(ext, "flc") || !std::strcmp(ext, "FLC") || !std::strcmp(ext, "flac") ||
             !std::strcmp(ext, "FLAC"))
    {
        // Our own extension and the standard one.
        return kSampleFileFLAC;
    }
    else
    {
        return kNotASampleFile;
    }

    // The first bytes outrank a WAV or AIFF extension: a .wav beginning with fLaC is FLAC, one
    // beginning with FORM is AIFF. When the file cannot be read, the name decides and the failure
    // is left for the later open to report.
    unsigned char magic[4] = {};
    int64_t got = 0;
    {
        XjIFStream probe(path);
        if (probe.isOpen()) got = probe.read(magic, 4);
    }
    if (got == 4 && (!std::memcmp(magic, "fLaC", 4) || !std::memcmp(magic, "HxCA", 4)))
        return kSampleFileFLAC;
    if (aiffByName) return kSampleFileAIFF;
    if (got == 4 && (!std::memcmp(magic, "FORM", 4) || !std::memcmp(magic, "form", 4)))
        return kSampleFileAIFF;
    return kSampleFileWAV;
}

// The caller owns the returned reader. A null path and an unrecognised kind both give null with
// errorOut at kSampleFileOk, so test the pointer, not the code.
StreamableSampleFile* openSampleFile(const char* path, int* errorOut, bool wholeFile)
{
    if (errorOut != nullptr) *errorOut = kSampleFileOk;
    if (path == nullptr) return nullptr;
    XjString resolved(path, XjString::kPathReserve);
    normalizeDotDot(resolved);
    StreamableSampleFile* file = nullptr;
    switch (sniffSampleFileKind(resolved.getText()))
    {
    case kSampleFileAIFF:
        file = new SampleFileAIF_Archive(resolved.getText());
        break;
    case kSampleFileWAV:
    {
        auto* wav = new SampleFileWAV_Archive(resolved.getText());
        // wholeFile concerns the WAV reader only and is passed on before open runs.
        if (wholeFile) wav->acceptWholeFileLayouts();
        file = wav;
        break;
    }
    case kSampleFileFLAC:
        file = new SampleFileFLAC_Archive(resolved.getText());
        break;
    default:
        return nullptr;
    }
    const int code = file->open(0);
    if (errorOut != nullptr) *errorOut = code;
    if (code != kSampleFileOk)
    {
        delete file;
        return nullptr;
    }
    return file;
}

// kSampleFileOk adds nothing, and a code without a case of its own gets the general message.
void appendSampleFileError(int code, XjString& text)
{
    switch (code)
    {
    case kSampleFileOk:
        return;
    case kSampleFileNotFound:
        text.append("Sample file not found on disk");
        return;
    case kSampleFileNoPermission:
        text.append("Sample file does not have read permission");
        return;
    case kSampleFileTooManyOpen:
        text.append("Unable to open sample file, perhaps too many files open");
        return;
    case kSampleFileNotASampleFile:
        text.append("Requested file is not a sample file");
        return;
    case kSampleFileUnsupported:
        text.append("Sample file format is not supported");
        return;
    case kSampleFileOutOfMemory:
        text.append("Out of memory trying to open");
        return;
    default:
        text.append("Error accessing sample file, possibly missing or corrupt");
        return;
    }
}
