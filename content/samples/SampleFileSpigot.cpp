/*
 * Keeps one sample in memory for many readers: whole, whole with a reversed copy, or just its head
 * while a fill brings in the rest. Opening cuts off old readers, loads the data, publishes its
 * pointers as a snapshot and then sets the state to open. Registered clones are counted to start
 * and end the fill, which serviceStep carries out; getSpan hands out pointers from the snapshot
 * without blocking on a mutex. Published memory is freed after the snapshot has dropped it and
 * synchronizeSpigotReaders has returned. Where locks nest, mutex comes before snapshotMutex, and
 * that before the file buffer's mutex.
 */
#include "content/samples/SampleFileSpigot.h"

#include "content/samples/SampleFileRawRegion.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SpigotReadScope.h"
#include "content/samples/SpigotService.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjIFStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Summed over all spigots. It covers whole and head records; reversed copies and plainData are
// allocated without it.
std::atomic<int64_t> residentBytes{0};
std::atomic<int32_t> underruns{0};
// Nonzero makes a fill run to its end in the thread that requests it, instead of as a queued job.
std::atomic<int> synchronousFill{0};
std::atomic<bool> diskCachePreRead{false};
/** Frames ahead of a reader below which a streamed span is refreshed from the fill. */
constexpr uint32_t kRefreshFrames = 4096;

// The first underrun's text: 0 empty, 1 being written, 2 ready.
std::atomic<int> underrunTextState{0};
// The longest text, two negative ten-digit numbers, takes 27 bytes with its terminator.
char underrunText[48];

void recordUnderrun(int frame, int available)
{
    underruns.fetch_add(1, std::memory_order_relaxed);
    // Only the thread that moves the state from 0 to 1 writes the text. Others just count their
    // underrun and go on, so a reader never waits here.
    int expected = 0;
    if (!underrunTextState.compare_exchange_strong(expected, 1)) return;
    std::snprintf(underrunText, sizeof underrunText, "UR %d %d", frame, available);
    underrunTextState.store(2);
}

/** Allocates frames floats, zeroed and counted as resident; false when memory ran out. */
bool allocateCounted(LockedAlignedBuffer& record, uint32_t frames)
{
    const size_t bytes = size_t(frames) * sizeof(float);
    record.allocate(bytes, false);
    if (record.alignedStart == nullptr) return false;
    std::memset(record.alignedStart, 0, bytes);
    residentBytes.fetch_add(int64_t(bytes));
    return true;
}

void releaseCounted(LockedAlignedBuffer& record)
{
    if (record.alignedStart == nullptr) return;
    residentBytes.fetch_sub(int64_t(record.size));
    record.release();
}

float* data(LockedAlignedBuffer& record)
{
    return static_cast<float*>(record.alignedStart);
}

/** Reads bytes of the file from offset once and drops them, so that later reads find them cached. */
void warmFileCache(const char* path, uint64_t offset, uint64_t bytes)
{
    FILE* warm = fopenUtf8(path, "rb");
    if (warm == nullptr) return;
    // Warming is a help and not a duty: a file that cannot be opened, a failed seek or an early
    // end just stops it, and no caller is told.
    char piece[4096];
    if (fseeko(warm, off_t(offset), SEEK_SET) == 0)
        while (bytes > 0)
        {
            const size_t n = std::fread(piece, 1, size_t(std::min<uint64_t>(bytes, sizeof piece)), warm);
            if (n == 0) break;
            bytes -= n;
        }
    std::fclose(warm);
}

void closeFileStream(StreamableSampleFile* file)
{
    // The stream object is kept and only its handle is given up, so an idle spigot holds no open
    // file; a raw region reopens the stream at its next read.
    std::lock_guard<std::mutex> lock(file->streamMutex);
    if (file->stream != nullptr) file->stream->close();
}
} // namespace

//==============================================================================
void SampleFileSpigot::setSynchronousFill(int flag)
{
    synchronousFill.store(flag);
}

int SampleFileSpigot::getSynchronousFill()
{
    return synchronousFill.load();
}

void SampleFileSpigot::setDiskCachePreRead(bool flag)
{
    diskCachePreRead.store(flag);
}

int64_t SampleFileSpigot::sampleMemoryBytes()
{
    return residentBytes.load();
}

int32_t SampleFileSpigot::underrunCount()
{
    return underruns.load();
}

bool SampleFileSpigot::takeUnderrunText(XjString& text)
{
    // The state goes back to 0 only after the copy, so a new underrun cannot overwrite the text
    // while it is being read. The underrun count is left as it is.
    if (underrunTextState.load() != 2) return false;
    text = underrunText;
    underrunTextState.store(0);
    return true;
}

//==============================================================================
SampleFileSpigot::SampleFileSpigot()
{
    headFrames = headRule(0, 44100.0f);
}

SampleFileSpigot::~SampleFileSpigot()
{
    close();
}

uint32_t SampleFileSpigot::headRule(int preloadFrames, float rate) const
{
    // Half a second of the file's rate, bounded before conversion so an absurd rate in a
    // damaged header cannot overflow.
    const double half = std::isfinite(rate) && rate > 0.0f
                            ? std::min(double(rate) * 0.5, double(INT32_MAX))
                            : 0.0;
    // The longer of the requested preload and half a second wins, cut down to a multiple of 12. At
    // 44100 Hz with no preload, 22050 becomes 22044; a preload of 30000 stays 30000. A negative
    // preload has no effect, since the half second is at least 0.
    int64_t frames = std::max<int64_t>(preloadFrames, int64_t(half));
    frames = std::min<int64_t>(frames, int64_t(INT32_MAX));
    return uint32_t(frames / 12 * 12);
}

void SampleFileSpigot::countAttached(int delta)
{
    if (attachedCounter == nullptr) return;
    // The counter belongs to whoever opened the spigot and may change at the same time. A failed
    // exchange reloads now, so the floor of 0 is applied to the current value.
    int32_t now = attachedCounter->load();
    while (!attachedCounter->compare_exchange_weak(now, std::max(now + delta, 0)))
    {
    }
}

int SampleFileSpigot::setLoop(int frames, int newLoopStart, int newLoopEnd, int newRootNote)
{
    applyLoop(frames, newLoopStart, newLoopEnd, newRootNote);
    state.store(kSpigotOpen);
    return 1;
}

void SampleFileSpigot::applyLoop(int frames, int newLoopStart, int newLoopEnd, int newRootNote)
{
    // Both loop points are clamped to existing frames. With 1000 frames, 200..5000 becomes
    // 200..999, while 900..100 is reversed and becomes 999..999.
    const uint32_t count = uint32_t(std::max(frames, 0));
    const uint32_t last = count > 0 ? count - 1 : 0;
    uint32_t start = newLoopStart < 0 ? 0 : std::min(uint32_t(newLoopStart), last);
    uint32_t end = newLoopEnd < 0 ? 0 : std::min(uint32_t(newLoopEnd), last);
    if (start > end) start = end = last; // not a loop: play to the end once
    frameCount.store(count);
    loopStart.store(start);
    loopEnd.store(end);
    rootNote = newRootNote;
}

//==============================================================================
void SampleFileSpigot::publishLocked(const float* left, const float* right, uint32_t frames,
                                     const float* revLeft, const float* revRight)
{
    // The caller holds snapshotMutex, because the sequence allows one writer at a time. It is odd
    // while the fields change and even when they belong together, for example 4, 5, 6.
    const uint32_t sequence = snapshotSequence.load(std::memory_order_relaxed);
    snapshotSequence.store(sequence + 1, std::memory_order_relaxed);
    // The release order matters: a reader that picks up one of the new values also sees the odd
    // sequence, so its closing check fails and it reads again.
    spanLeft.store(left, std::memory_order_release);
    // Mono repeats the left pointer, so a reader gets two usable channels without asking how many
    // there are.
    spanRight.store(right != nullptr ? right : left, std::memory_order_release);
    spanFrames.store(left != nullptr ? frames : 0, std::memory_order_release);
    reversedLeft.store(revLeft, std::memory_order_release);
    reversedRight.store(revRight != nullptr ? revRight : revLeft, std::memory_order_release);
    snapshotSequence.store(sequence + 2, std::memory_order_release);
}

bool SampleFileSpigot::readSnapshot(bool reversed, const float*& left, const float*& right, uint32_t& frames)
{
    // Takes no lock. False means a writer was at work or came in between; the outputs may then mix
    // two snapshots, and the caller must try again.
    const uint32_t before = snapshotSequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0) return false;
    if (reversed)
    {
        left = reversedLeft.load(std::memory_order_acquire);
        right = reversedRight.load(std::memory_order_acquire);
        // Reversed arrays exist only at full length, so the frame count bounds them and spanFrames
        // is not needed.
        frames = left != nullptr ? getFrameCount() : 0;
    }
    else
    {
        left = spanLeft.load(std::memory_order_acquire);
        right = spanRight.load(std::memory_order_acquire);
        frames = spanFrames.load(std::memory_order_acquire);
    }
    return snapshotSequence.load(std::memory_order_relaxed) == before;
}

void SampleFileSpigot::publishOwnData()
{
    std::lock_guard<std::mutex> lock(snapshotMutex);
    if (mode == kSpigotStreamed && file != nullptr)
    {
        // For a streamed file this falls back to the head, even if the whole-file arrays were
        // published before. serviceStep relies on that to take them away from readers.
        const uint32_t head = std::min(headFrames, getFrameCount());
        publishLocked(data(headRecord[0]), data(headRecord[1]), data(headRecord[0]) ? head : 0, nullptr,
                      nullptr);
        return;
    }
    // Samples copied from memory take precedence over a record read from a file, channel by
    // channel.
    const float* left = plainData[0] != nullptr ? plainData[0] : data(wholeRecord[0]);
    const float* right = plainData[1] != nullptr ? plainData[1] : data(wholeRecord[1]);
    publishLocked(left, right, getFrameCount(), data(reversedRecord[0]), data(reversedRecord[1]));
}

void SampleFileSpigot::refreshFromFile(bool wait)
{
    // A reader passes false and gives up when either lock is busy. It then keeps the older,
    // shorter snapshot and can ask again at its next span.
    std::unique_lock<std::mutex> lock(snapshotMutex, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return;
    // Tested under snapshotMutex, under which a release also clears it. Once cleared, no late
    // reader can publish the whole-file arrays again.
    if (!fullAllowed.load() || file == nullptr) return;
    SampleFileBuffer& buffer = file->buffer;
    std::unique_lock<std::mutex> bufferLock(buffer.mutex, std::defer_lock);
    if (wait)
        bufferLock.lock();
    else if (!bufferLock.try_lock())
        return;
    if (buffer.fullLeft == nullptr) return;
    // Only the filled part is published; the arrays are larger than that while the fill is still
    // running.
    const uint32_t frames = std::min(buffer.filledFrames, buffer.capacityFrames);
    publishLocked(buffer.fullLeft, buffer.fullRight, frames, nullptr, nullptr);
}

//==============================================================================
int SampleFileSpigot::openFromSampleFile(StreamableSampleFile* newFile, int newMode, int preloadFrames,
                                         int newRootNote, float newReferencePitch, float newLevel,
                                         float newMaxStartSeconds, std::atomic<int32_t>* counter)
{
    // Closing comes before the members change, so that the old clones are subtracted from the old
    // counter. The spigot owns newFile from this call on: the failure paths below delete it
    // through freeAllData.
    close();
    if (newFile == nullptr) return kSampleFileCorrupt;
    SpigotService::start();

    maxStartSeconds = newMaxStartSeconds;
    level = newLevel;
    referencePitch =
        std::isfinite(newReferencePitch) && newReferencePitch > 0.0f ? newReferencePitch : 440.0f;
    attachedCounter = counter;
    mode = newMode;
    formatKind = newFile->formatKind;
    sourcePath = newFile->path;
    uint64_t memberOffset = 0;
    newFile->getArchiveLocation(physicalPath, memberOffset);
    // Offsets count from the start of the physical file: a member at 1000 whose data starts at 44
    // gives 1044.
    dataOffset[0] = dataOffset[1] = memberOffset + newFile->dataStart;
    bytesPerSample = newFile->bytesPerSample;
    sampleRate = newFile->sampleRate;
    interleaved = newFile->interleaved;
    littleEndian = newFile->littleEndian;
    scrambleMask = newFile->scrambleMask;
    headFrames = headRule(preloadFrames, sampleRate);
    file = newFile;

    const int frames = std::max(newFile->frameCount, 0);
    channels = newFile->channels == 2 ? 2 : 1;
    if (channels == 1) interleaved = 0;
    if (frames == 0 || !(std::isfinite(sampleRate) && sampleRate > 0.0f))
    {
        freeAllData();
        return kSampleFileCorrupt;
    }
    const bool loops = newFile->hasLoop == 1;
    // A file without a loop gets both points on its last frame, 999 and 999 for 1000 frames, which
    // plays to the end once.
    applyLoop(frames, loops ? newFile->loopStart : frames - 1, loops ? newFile->loopEnd : frames - 1,
              newRootNote);

    auto outOfMemory = [this]
    {
        setOutOfMemoryFlag(1);
        freeAllData();
        return int(kSampleFileOutOfMemory);
    };
    if (mode == kSpigotWhole || mode == kSpigotWholeAndReversed || mode == kSpigotRaw)
    {
        float* arrays[2] = {nullptr, nullptr};
        for (uint32_t c = 0; c < channels; ++c)
        {
            if (!allocateCounted(wholeRecord[c], uint32_t(frames))) return outOfMemory();
            arrays[c] = data(wholeRecord[c]);
        }
        // An end of -1 reads to the last frame. Anything short of a complete read fails the open,
        // so no half-loaded sample is published.
        if (file->readFrames(int(channels), arrays, frames, 0, -1, false, nullptr, 0.0f) != kSampleReadDone)
        {
            freeAllData();
            return kSampleFileCorrupt;
        }
        if (mode == kSpigotWholeAndReversed)
            for (uint32_t c = 0; c < channels; ++c)
            {
                reversedRecord[c].allocate(size_t(frames) * sizeof(float), false);
                float* reversed = data(reversedRecord[c]);
                if (reversed == nullptr) return outOfMemory();
                // With 5 frames, reversed[0] is frame 4 and reversed[4] is frame 0.
                for (int k = 0; k < frames; ++k)
                    reversed[k] = arrays[c][frames - 1 - k];
            }
    }
    else if (mode == kSpigotStreamed)
    {
        const uint32_t head = std::min(headFrames, uint32_t(frames));
        float* arrays[2] = {nullptr, nullptr};
        for (uint32_t c = 0; c < channels; ++c)
        {
            if (!allocateCounted(headRecord[c], head)) return outOfMemory();
            arrays[c] = data(headRecord[c]);
        }
        if (file->readFrames(int(channels), arrays, int(head), 0, int(head), false, nullptr, 0.0f) !=
            kSampleReadDone)
        {
            freeAllData();
            return kSampleFileCorrupt;
        }
        // Tells the file's buffer what is already loaded; a raw region's fill starts behind this
        // head.
        file->buffer.setHead(arrays[0], arrays[1], head);
        fillRequests = 0;
        // A file that fits in the head needs no fill, and registration, unregistration and
        // serviceStep then skip all fill work.
        needsFill = head < uint32_t(frames);
    }
    // The order counts: the state is stored last because getSpan and registerClone refuse until it
    // is open, so no reader meets an open spigot whose snapshot is still empty.
    closeFileStream(file);
    publishOwnData();
    state.store(kSpigotOpen);
    return kSampleFileOk;
}

//==============================================================================
int SampleFileSpigot::readRawRegion(const char* path, uint64_t byteOffset, int frames, int channelIndex,
                                    uint32_t kind, uint64_t channelBytes)
{
    // The caller has already cut off readers, since channels are freed below. Sample size, channel
    // count and interleaving are taken from the members as they stand.
    if (frames <= 0 || bytesPerSample <= 0 || bytesPerSample > 4) return kSampleFileCorrupt;
    FILE* in = fopenUtf8(path, "rb");
    if (in == nullptr)
    {
        logMessage("SmFlSp:LFDAC no fopen handle %s", path);
        return kSampleFileTooManyOpen;
    }
    // An interleaved stereo block holds both channels, so one call fills both, whatever
    // channelIndex says. 100 frames of 3-byte samples then take 600 bytes.
    const bool both = interleaved != 0 && channels == 2;
    const size_t bytes = size_t(frames) * size_t(bytesPerSample) * (both ? 2 : 1);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes + 4));
    if (block == nullptr)
    {
        std::fclose(in);
        setOutOfMemoryFlag(1);
        logMessage("SmFlSp:LFDAC out of memory A %s", path);
        return kSampleFileOutOfMemory;
    }
    const bool complete =
        fseeko(in, off_t(byteOffset), SEEK_SET) == 0 && std::fread(block, 1, bytes, in) == bytes;
    std::fclose(in);
    if (!complete)
    {
        std::free(block);
        return kSampleFileCorrupt;
    }
    // channelBytes is the length of the whole region; only what lies beyond the part just read is
    // warmed.
    if (diskCachePreRead.load() && channelBytes > bytes)
        warmFileCache(path, byteOffset + bytes, channelBytes - bytes);

    const int first = both ? 0 : channelIndex;
    const int last = both ? 1 : channelIndex;
    float* arrays[2] = {nullptr, nullptr};
    for (int c = first; c <= last; ++c)
    {
        freeChannel(c);
        if (!allocateCounted(wholeRecord[c], uint32_t(frames)))
        {
            std::free(block);
            setOutOfMemoryFlag(1);
            logMessage("SmFlSp:LFDAC out of memory B %s", path);
            return kSampleFileOutOfMemory;
        }
        arrays[c] = data(wholeRecord[c]);
    }
    const int count = both ? 2 : 1;
    // Targets are packed from index 0: a lone right channel is converted as the first and only
    // channel of its block.
    float* targets[2] = {arrays[first], both ? arrays[1] : nullptr};
    if (kind == kSpigotRawPcm16)
    {
        // Runs over samples, not frames. In stereo, sample 5 goes to channel 1, frame 2.
        for (int k = 0; k < frames * count; ++k)
        {
            int16_t v;
            std::memcpy(&v, block + size_t(k) * 2, 2);
            targets[k % count][k / count] = float(v) * (1.0f / 32767.0f);
        }
    }
    else if (kind == kSampleFileAIFF || kind == kSampleFileWAV)
    {
        convertPcmToFloat(frames, block, scrambleMask, count, bytesPerSample, littleEndian != 0, targets);
    }
    std::free(block);
    return kSampleFileOk;
}

int SampleFileSpigot::openFromRawRegion(const char* path, uint64_t byteOffset, uint64_t channelBytes,
                                        int channelIndex, int frames, int newLoopStart, int newLoopEnd,
                                        int newRootNote, float newReferencePitch, float newSampleRate,
                                        uint32_t newFormatKind, int newMode, int preloadFrames,
                                        float newLevel)
{
    const int channel = std::clamp(channelIndex, 0, 1);
    if (newMode == kSpigotStreamed && newFormatKind == kSpigotRawPcm16)
        return openStreamedRegion(path, byteOffset, channelBytes, channel, frames, newLoopStart, newLoopEnd,
                                  newRootNote, newReferencePitch, newSampleRate, preloadFrames, newLevel);
    // Without a file the other channel's data is kept, so a stereo pair can be loaded by two
    // calls, one per channel.
    if (file != nullptr) close(); // a sample-file source is replaced as a whole
    severReadersAndWait();
    // Other raw kinds are not streamed: they are read whole.
    mode = newMode == kSpigotStreamed ? kSpigotWhole : newMode;
    formatKind = newFormatKind;
    frameCount.store(uint32_t(std::max(frames, 0)));
    dataOffset[channel] = byteOffset;
    physicalPath = path;
    sourcePath = path;
    headFrames = headRule(preloadFrames, sampleRate);
    if (formatKind == kSpigotRawPcm16) bytesPerSample = 2;

    int result = kSampleFileOk;
    if (path == nullptr || frames <= 0 || !(std::isfinite(newSampleRate) && newSampleRate > 0.0f))
        result = kSampleFileCorrupt;
    else if (mode == kSpigotWhole || mode == kSpigotRaw)
        result = readRawRegion(path, byteOffset, frames, channel, formatKind, channelBytes);
    if (result != kSampleFileOk)
    {
        // Frees both channels: a second channel that fails takes the first with it.
        freeAllData();
        return result;
    }
    level = newLevel;
    sampleRate = newSampleRate;
    referencePitch =
        std::isfinite(newReferencePitch) && newReferencePitch > 0.0f ? newReferencePitch : 440.0f;
    applyLoop(frames, newLoopStart, newLoopEnd, newRootNote);
    publishOwnData();
    state.store(kSpigotOpen);
    return kSampleFileOk;
}

int SampleFileSpigot::openStreamedRegion(const char* path, uint64_t byteOffset, uint64_t channelBytes,
                                         int channel, int frames, int newLoopStart, int newLoopEnd,
                                         int newRootNote, float newReferencePitch, float newSampleRate,
                                         int preloadFrames, float newLevel)
{
    if (path == nullptr || frames <= 0 || !(std::isfinite(newSampleRate) && newSampleRate > 0.0f))
    {
        close();
        return kSampleFileCorrupt;
    }
    // A right channel joins (or replaces the right of) the left region of the same length in
    // the same file; the pair is then opened again as one stereo file. A lone right channel
    // plays as mono.
    uint64_t offsets[2] = {byteOffset, byteOffset};
    int channelCount = 1;
    // Null when there is no source yet or it is another kind of file; the new region then stands
    // alone.
    const auto* left = dynamic_cast<const SampleFileRawRegion*>(file);
    if (channel == 1 && left != nullptr && left->frameCount == frames &&
        std::strcmp(left->path.getText(), path) == 0)
    {
        // The left offset is copied now because opening the pair deletes the file that left points
        // to. With the left at 1000 and the right at 5000, the offsets become 1000 and 5000.
        offsets[0] = left->regionOffset[0];
        channelCount = 2;
    }
    auto* region = new SampleFileRawRegion(path, offsets, channelCount, frames, newSampleRate);
    // The new region is checked before the old source is given up. Until openFromSampleFile takes
    // it over, it has to be deleted here.
    const int code = region->open(0);
    if (code != kSampleFileOk)
    {
        delete region;
        close();
        return code;
    }
    region->hasLoop = 1; // the loop as given: applyLoop tells a loop from none
    region->loopStart = newLoopStart;
    region->loopEnd = newLoopEnd;
    // The spigot's own start limit and counter are passed back in, so reopening as a pair keeps
    // both. The left pointer must not be used after this call.
    const int result = openFromSampleFile(region, kSpigotStreamed, preloadFrames, newRootNote,
                                          newReferencePitch, newLevel, maxStartSeconds, attachedCounter);
    if (result != kSampleFileOk) return result;
    // Opening set both offsets from the file's single data start; the true place of each region is
    // put back here.
    dataOffset[0] = offsets[0];
    dataOffset[1] = offsets[channelCount - 1];
    // Two bytes per frame: a head of 22044 frames covers 44088 bytes, and warming starts right
    // behind them.
    const uint64_t headBytes = uint64_t(std::min(headFrames, uint32_t(frames))) * 2;
    if (diskCachePreRead.load() && channelBytes > headBytes)
        warmFileCache(path, byteOffset + headBytes, channelBytes - headBytes);
    return kSampleFileOk;
}

int SampleFileSpigot::openFromSamples(const float* samples, int channelIndex, int frames, int newLoopStart,
                                      int newLoopEnd, int newRootNote, float newReferencePitch,
                                      float newSampleRate)
{
    if (file != nullptr) close();
    severReadersAndWait();
    if (samples == nullptr || frames <= 0 || !(std::isfinite(newSampleRate) && newSampleRate > 0.0f))
    {
        freeAllData();
        return kSampleFileCorrupt;
    }
    referencePitch =
        std::isfinite(newReferencePitch) && newReferencePitch > 0.0f ? newReferencePitch : 440.0f;
    sampleRate = newSampleRate;
    formatKind = kSpigotRawPcm16;
    mode = kSpigotWhole;
    const int channel = std::clamp(channelIndex, 0, 1);
    freeChannel(channel);
    // A channel of another length than the one already held cannot pair with it.
    if (getFrameCount() != uint32_t(frames)) freeChannel(1 - channel);
    frameCount.store(uint32_t(frames));
    plainData[channel] = static_cast<float*>(std::malloc(size_t(frames) * sizeof(float)));
    if (plainData[channel] == nullptr)
    {
        setOutOfMemoryFlag(1);
        freeAllData();
        return kSampleFileOutOfMemory;
    }
    // Copied, so the caller's array need not outlive the call.
    std::memcpy(plainData[channel], samples, size_t(frames) * sizeof(float));
    // Mono data lives in channel 0; a lone right channel is played as mono.
    if (plainData[0] == nullptr)
    {
        // For a stereo pair the left channel has to be loaded first: a lone right moves to channel
        // 0, where a left loaded later would replace it.
        plainData[0] = plainData[1];
        plainData[1] = nullptr;
    }
    applyLoop(frames, newLoopStart, newLoopEnd, newRootNote);
    publishOwnData();
    state.store(kSpigotOpen);
    return kSampleFileOk;
}

//==============================================================================
void SampleFileSpigot::severClonesLocked()
{
    // The caller holds mutex. The next link is saved first because the clone's own links are
    // cleared as it is cut off.
    for (SampleFileSpigotClone* clone = firstClone; clone != nullptr;)
    {
        SampleFileSpigotClone* next = clone->listNext;
        clone->listPrev = clone->listNext = nullptr;
        clone->spigot.store(nullptr, std::memory_order_release);
        countAttached(-1);
        clone = next;
    }
    firstClone = nullptr;
}

void SampleFileSpigot::severReadersAndWait()
{
    {
        // Closing state, detached clones and the empty snapshot are set under one lock: no clone
        // can register in between, and no new span can reach the old data.
        std::lock_guard<std::mutex> lock(mutex);
        if (state.load() == kSpigotOpen) state.store(kSpigotClosing);
        severClonesLocked();
        fillRequests = 0;
        // Clearing these also tells a serviceStep that has let go of mutex in the middle of a
        // release that there is nothing left to finish.
        fillActive = releasePending = releaseReady = false;
        std::lock_guard<std::mutex> snapshotLock(snapshotMutex);
        fullAllowed = false;
        publishLocked(nullptr, nullptr, 0, nullptr, nullptr);
    }
    // Both calls are made with mutex free, since serviceStep needs it. A reader may have taken
    // pointers just before the snapshot was emptied, so memory may be freed only after the second
    // call returns.
    SpigotService::forget(this);
    synchronizeSpigotReaders();
}

void SampleFileSpigot::freeChannel(int channel)
{
    // Readers must be cut off before this. Empty records and null pointers pass through, so a
    // channel can be freed whatever kind of data it holds.
    releaseCounted(wholeRecord[channel]);
    releaseCounted(headRecord[channel]);
    reversedRecord[channel].release();
    std::free(plainData[channel]);
    plainData[channel] = nullptr;
}

void SampleFileSpigot::freeAllData()
{
    state.store(kSpigotClosed);
    // Deleting the file waits for its fill and release jobs.
    delete file;
    file = nullptr;
    // The file was handed the head arrays through setHead, so they go after the file and its jobs.
    for (int c = 0; c < 2; ++c)
        freeChannel(c);
    lastFillResult = 0;
    needsFill = false;
}

int SampleFileSpigot::close()
{
    // Cutting off readers must come first: freeAllData does not wait for them.
    severReadersAndWait();
    freeAllData();
    return 1;
}

int SampleFileSpigot::closeIfUnused()
{
    {
        // The check and the state change share one lock, so no clone can slip in between. The lock
        // ends before close, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex);
        if (firstClone != nullptr) return 0;
        // Not open any more: registrations are refused from here on.
        if (state.load() == kSpigotOpen) state.store(kSpigotClosing);
    }
    return close();
}

int SampleFileSpigot::cloneCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (SampleFileSpigotClone* clone = firstClone; clone != nullptr; clone = clone->listNext)
        ++count;
    return count;
}

int64_t SampleFileSpigot::memoryBytes()
{
    if (!isOpen()) return 0;
    int64_t total = 0;
    for (int c = 0; c < 2; ++c)
    {
        // Streamed files are counted by head size, 22044 * 4 = 88176 bytes per pass; the arrays of
        // a running fill are not included.
        if (mode == kSpigotStreamed && file != nullptr)
            total += int64_t(headFrames) * 4;
        else if (plainData[c] != nullptr)
            total += int64_t(heapBlockSize(plainData[c]));
        else if (wholeRecord[c].raw != nullptr)
            total += int64_t(heapBlockSize(wholeRecord[c].raw));
    }
    return total;
}

//==============================================================================
int SampleFileSpigot::registerClone(SampleFileSpigotClone* clone)
{
    if (clone == nullptr) return 0;
    // Never blocks: 0 means the mutex was busy or the spigot is not open, and the clone stays
    // unattached.
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || state.load() != kSpigotOpen) return 0;
    // Registering twice is harmless and counts once. A clone attached to another spigot must be
    // unregistered there first, as its links are overwritten below.
    if (clone->spigot.load() == this) return 1;
    clone->listPrev = nullptr;
    clone->listNext = firstClone;
    if (firstClone != nullptr) firstClone->listPrev = clone;
    firstClone = clone;
    clone->spigot.store(this, std::memory_order_release);
    countAttached(1);
    if (mode == kSpigotStreamed && file != nullptr && needsFill)
    {
        // Counts readers that need the part behind the head. A fill already running serves the new
        // one too; otherwise it starts here or is left to the service.
        ++fillRequests;
        if (!fillActive)
        {
            // An offline render cannot wait for the helper thread: a release it left ready is
            // finished here, so the new reader gets its whole file before it plays on.
            const bool synchronous = synchronousFill.load() != 0;
            if (synchronous && (!releasePending || (releaseReady && finishReleaseLocked())))
                requestFillLocked(true);
            else
                SpigotService::notify(this);
        }
    }
    return 1;
}

int SampleFileSpigot::unregisterClone(SampleFileSpigotClone* clone, bool wait)
{
    if (clone == nullptr) return 1;
    // Without wait a busy mutex gives 0 and the clone stays attached, so the caller has to try
    // again before letting go of it.
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return 0;
    if (clone->spigot.load() != this) return 1; // cut off by close meanwhile
    if (clone->listPrev != nullptr)
        clone->listPrev->listNext = clone->listNext;
    else
        firstClone = clone->listNext;
    if (clone->listNext != nullptr) clone->listNext->listPrev = clone->listPrev;
    clone->listPrev = clone->listNext = nullptr;
    clone->spigot.store(nullptr, std::memory_order_release);
    countAttached(-1);
    if (mode == kSpigotStreamed && file != nullptr && needsFill)
    {
        // When the last reader leaves, the service is asked to release the arrays. It is not done
        // here because that has to wait for readers and for the fill job.
        fillRequests = std::max(fillRequests - 1, 0);
        if (fillRequests == 0 && fillActive) SpigotService::notify(this);
    }
    return 1;
}

void SampleFileSpigot::requestFillLocked(bool synchronous)
{
    // Null arrays mean the file's own whole-file buffer, read from the end of the head on. The
    // synchronous form returns when the read is over; the other only queues a job.
    const int result =
        synchronous ? file->readFrames(int(channels), nullptr, 0, int(headFrames), -1, false, nullptr, 0.0f)
                    : file->readFrames(int(channels), nullptr, 0, int(headFrames), -1, true, nullptr, -1.0f);
    if (result == kSampleReadJobRefused)
    {
        // fillActive stays false, so the request is still open and serviceStep tries again.
        lastFillResult = kSampleReadJobRefused;
        return;
    }
    lastFillResult = 0;
    fillActive = true;
    {
        std::lock_guard<std::mutex> snapshotLock(snapshotMutex);
        // From here readers may publish the whole-file arrays; how far they may read still follows
        // the filled count.
        fullAllowed = true;
    }
    if (synchronous) refreshFromFile(true);
}

bool SampleFileSpigot::serviceStep()
{
    // Returns true while there is more to do, such as a refused job to retry or a release to
    // finish, and false when this spigot can rest.
    std::unique_lock<std::mutex> lock(mutex);
    if (state.load() != kSpigotOpen || file == nullptr || mode != kSpigotStreamed || !needsFill) return false;
    if (releasePending && !finishReleaseLocked()) return true; // a running fill ends at its next step
    if (fillRequests > 0 && !fillActive)
    {
        requestFillLocked(synchronousFill.load() != 0);
        return lastFillResult == kSampleReadJobRefused; // retried on the next step
    }
    if (fillRequests == 0 && fillActive)
    {
        // From here until the arrays are gone no fill starts and no reader publishes them.
        fillActive = false;
        releasePending = true;
        {
            std::lock_guard<std::mutex> snapshotLock(snapshotMutex);
            fullAllowed = false;
        }
        // Readers are waited for without mutex, so clones can still register and leave meanwhile.
        // The head is published before the wait: after it, no reader can still hold pointers into
        // the whole-file arrays.
        lock.unlock();
        publishOwnData();
        synchronizeSpigotReaders();
        file->stopRequested = 1;
        file->fillWanted = 0;
        lock.lock();
        // The spigot may have been cut off while mutex was free, which clears releasePending; the
        // release is then no longer wanted.
        if (releasePending) releaseReady = true;
        return true;
    }
    return false;
}

bool SampleFileSpigot::finishReleaseLocked()
{
    if (!releasePending) return true;
    {
        // The fill clears this flag under the same lock as its last act. While it is set, false is
        // returned and the arrays stay for a later try.
        std::lock_guard<std::mutex> jobLock(file->fillJobMutex);
        if (file->fillJobActive) return false;
    }
    // No reader can reach the whole-file arrays any more and no fill runs: let them go.
    file->releaseFullBuffer();
    releasePending = releaseReady = false;
    lastFillResult = 0;
    return true;
}

//==============================================================================
int SampleFileSpigot::getSpan(int frame, const float** leftOut, const float** rightOut, bool reversed)
{
    // Returns how many frames can be read in one run from the given frame on, or -1 when there are
    // none.
    if (state.load(std::memory_order_acquire) != kSpigotOpen || frame < 0 ||
        uint32_t(frame) >= getFrameCount())
        return -1;
    const bool streamed = mode == kSpigotStreamed;
    const bool fromFile = streamed && file != nullptr;
    // Reversed reading is honoured only for a file that is held whole; otherwise the request is
    // answered with forward data.
    if (fromFile || file == nullptr) reversed = false;
    const float* left = nullptr;
    const float* right = nullptr;
    uint32_t available = 0;
    // The retry is short, since a writer keeps the sequence odd only for a few stores.
    while (!readSnapshot(reversed, left, right, available))
    {
    }
    // The fill's progress is looked at whenever the published frames run short ahead of the reader,
    // not only once it asks beyond them: a reader interpolating across the end of the head asks for
    // a frame just before that end and needs the frames after it.
    if (fromFile && available < getFrameCount() && uint64_t(frame) + kRefreshFrames >= available)
    {
        // With 22044 frames published, this starts at frame 17948, because 17948 + 4096 reaches
        // 22044. It does not wait, so a missed lock leaves the old span in use.
        refreshFromFile(false);
        while (!readSnapshot(false, left, right, available))
        {
        }
    }
    if (left == nullptr) return -1;
    available = std::min(available, getFrameCount());
    // Only streamed data can run dry inside the sample: the reader has overtaken the fill, which
    // is counted as an underrun.
    if (streamed && uint32_t(frame) >= available)
    {
        recordUnderrun(frame, int(available));
        return -1;
    }
    // With 22044 frames available, a reader at frame 22000 gets 44 and has to ask again after
    // them.
    const int count = int(available) - frame;
    if (count <= 0) return -1;
    *leftOut = left + frame;
    *rightOut = right + frame;
    return count;
}
