/*
 * Keeps an audio file as float channels in memory and reads the samples only when they are first
 * asked for. The constructor takes just the format, length and loop from the file; getChannel then
 * loads the samples under clipMutex, and unload drops them while the format stays, so that a later
 * getChannel loads them again. Renderers use peekChannelFrames, which doesn't wait for that mutex.
 * Appending and extracting write an AIFF file first and change or create a clip only when the
 * write succeeded.
 */
#include "content/groove/AudioClip.h"

#include "content/samples/SampleFileAIF_Archive.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <vector>

namespace
{
// Result code for a file that opens but holds no frames.
constexpr int kUnsupportedFormat = 6;
/** Frames read from the file per piece when the clip decodes the raw data itself. */
constexpr int kDecodePieceFrames = 4096;

/** One integer sample of width bytes: unsigned bytes centred on 128, wider ones signed. */
int32_t pcmSample(const unsigned char* p, int width, bool littleEndian)
{
    // 0..255 becomes -128..127.
    if (width == 1) return int32_t(p[0]) - 128;
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[littleEndian ? width - 1 - i : i];
    // Moves the sample's sign bit to bit 31 and shifts back, which copies the sign down: the
    // 16-bit value 0x8000 becomes -32768.
    const int unused = 32 - 8 * width;
    return int32_t(v << unused) >> unused;
}
} // namespace

// Only the file's description is read here; result receives 0 when the file can be used.
AudioClip::AudioClip(const XjString& path, const XjString& name, int* result) : clipName(name)
{
    load(path.getText(), false, result);
}

AudioClip::~AudioClip()
{
    unload();
}

// A null path reads the stored one again. The counts are cleared first, so a file that fails to
// open leaves a clip of no frames. It doesn't take clipMutex itself, because getChannel calls it
// with the mutex held and a std::mutex can't be locked twice by one thread.
bool AudioClip::load(const char* path, bool readSamples, int* result)
{
    if (path != nullptr && path != clipPath.c_str()) clipPath = path;
    frameCount = 0;
    channelCount = 0;
    int code = 0;
    // The clip holds the whole file, so a WAV of many channels or without a stated rate is read too.
    std::unique_ptr<StreamableSampleFile> file(openSampleFile(clipPath.c_str(), &code, true));
    const bool opened = file != nullptr && code == 0;
    // A missing file object without a code of its own must not pass for success.
    if (!opened && code == 0) code = 9;
    if (opened)
    {
        sampleRate = file->sampleRate == 0.0f ? 44100.0f : file->sampleRate;
        channelCount = std::clamp<int>(file->channels, 0, kMaxChannels);
        frameCount = file->frameCount;
        hasLoop = file->hasLoop;
        loopStart = file->loopStart;
        loopEnd = file->loopEnd;
        if (frameCount <= 0)
        {
            frameCount = 0;
            code = kUnsupportedFormat;
        }
        else if (readSamples && allocateChannels(channelCount))
        {
            // loaded is set last, after the samples are in place, since the other methods take it
            // as the sign that the channels can be read.
            readAllFrames(*file);
            lockIntoMemory();
            loaded = 1;
        }
    }
    if (result != nullptr) *result = code;
    return opened && code == 0;
}

// Integer WAV samples of 1 to 3 bytes are decoded here piece by piece; the file object reads the
// other formats straight into the channels. If reading stops early, the remaining frames stay
// silent, because allocateChannels filled them with zeros.
void AudioClip::readAllFrames(StreamableSampleFile& file)
{
    const int width = file.bytesPerSample;
    if (file.formatKind != kSampleFileWAV || file.floatSamples != 0 || width < 1 || width > 3)
    {
        file.readFrames(channelCount, channelData, frameCount, 0, frameCount, false, nullptr, -1.0f);
        return;
    }
    const int fileChannels = file.channels;
    std::vector<unsigned char> piece(static_cast<size_t>(kDecodePieceFrames) * static_cast<size_t>(file.frameBytes()));
    int position = 0;
    while (position < frameCount)
    {
        int frames = std::min(kDecodePieceFrames, frameCount - position);
        if (file.readRawFrames(position, piece.data(), &frames) != 0 || frames <= 0) break;
        const int before = position;
        // Advances position by the frames stored. The file's own channel count is passed, as it
        // may exceed the number of channels the clip keeps.
        decodeInterleavedPcm(piece.data(), frames * static_cast<int>(file.frameBytes()), width, position, true,
                             fileChannels);
        // Without progress the loop would read the same piece forever.
        if (position == before) break;
    }
}

// Writes raw frames into the channels from position on and moves position past them. Returns 0 for
// an unknown sample width or when no channels are allocated; 8-bit data is accepted only as
// little-endian.
int AudioClip::decodeInterleavedPcm(const unsigned char* data, int byteCount, int bytesPerSample, int& position,
                                    bool littleEndian, int sourceChannels)
{
    const bool known = littleEndian ? bytesPerSample >= 1 && bytesPerSample <= 3
                                    : bytesPerSample == 2 || bytesPerSample == 3;
    if (!known || data == nullptr || channelData[0] == nullptr) return 0;
    // stride is the channels per source frame, held those that have a place in the clip; further
    // source channels are skipped.
    const int stride = sourceChannels > 0 ? sourceChannels : channelCount;
    const int held = std::min(stride, channelCount);
    // An incomplete last frame is ignored: 1000 bytes of 24-bit stereo are 166 frames, with 4
    // bytes left over.
    const int frames = std::max(byteCount, 0) / (stride * bytesPerSample);
    // For 16 bits this is 1/32768, so samples run from -1.0 to just below 1.0.
    const float scale = 1.0f / static_cast<float>(1 << (8 * bytesPerSample - 1));
    const unsigned char* frame = data;
    // Frames past the clip's end have nowhere to go: they are dropped.
    for (int f = 0; f < frames && position >= 0 && position < frameCount; ++f, ++position)
    {
        for (int ch = 0; ch < held; ++ch)
            channelData[ch][position] = static_cast<float>(pcmSample(frame + ch * bytesPerSample, bytesPerSample,
                                                                     littleEndian)) * scale;
        frame += stride * bytesPerSample;
    }
    return 1;
}

// Needs frameCount to be set already. Channels that exist are kept as they are; if one allocation
// fails, all are freed, so the clip never holds only some of them.
bool AudioClip::allocateChannels(int count)
{
    if (channelData[0] != nullptr) return true;
    channelCount = std::min(count, kMaxChannels);
    for (int ch = 0; ch < channelCount; ++ch)
    {
        channelBlocks[ch] = std::make_unique<LockedAlignedBuffer>();
        channelBlocks[ch]->allocate(static_cast<size_t>(frameCount) * sizeof(float), false);
        channelData[ch] = static_cast<float*>(channelBlocks[ch]->alignedStart);
        if (channelData[ch] == nullptr)
        {
            freeChannels();
            return false;
        }
        std::fill_n(channelData[ch], frameCount, 0.0f);
    }
    return channelCount > 0;
}

void AudioClip::freeChannels()
{
    // Must come first: unlocking needs the channel pointers that are cleared below.
    unlockFromMemory();
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        channelBlocks[ch].reset();
        channelData[ch] = nullptr;
    }
    loaded = 0;
}

// May read the file while it holds the mutex, so it can block for long. The pointer is good only
// until unload or appendFrames replaces the channel.
float* AudioClip::getChannel(int ch)
{
    std::lock_guard<std::mutex> lock(clipMutex);
    if (loaded == 0) load(nullptr, true);
    return loaded != 0 && ch >= 0 && ch < channelCount ? channelData[ch] : nullptr;
}

int AudioClip::getChannelFrames(int ch, float** data)
{
    *data = getChannel(ch);
    return *data != nullptr ? frameCount : 0;
}

// Never loads: it gives null and 0 when the samples aren't in memory or another thread holds the
// mutex, and the caller has to do without them.
int AudioClip::peekChannelFrames(int ch, float** data)
{
    *data = nullptr;
    // Only tried: a renderer never waits for a load or an unload in progress.
    std::unique_lock<std::mutex> lock(clipMutex, std::try_to_lock);
    if (!lock.owns_lock() || loaded == 0 || ch < 0 || ch >= channelCount) return 0;
    *data = channelData[ch];
    return *data != nullptr ? frameCount : 0;
}

void AudioClip::loadAllChannels()
{
    // The first call loads every channel at once; the later ones find them loaded.
    for (int ch = 0; ch < channelCount; ++ch)
        getChannel(ch);
}

int AudioClip::unload()
{
    std::lock_guard<std::mutex> lock(clipMutex);
    freeChannels();
    releaseWorkBuffers();
    return 1;
}

// Counts sample bytes, plus work buffers when samples are loaded: stereo of 44100 frames is 2 *
// 44100 * 4 = 352800 bytes.
int AudioClip::memorySize() const
{
    if (channelData[0] == nullptr) return 0;
    int total = channelCount * frameCount * static_cast<int>(sizeof(float));
    for (int ch = 0; ch < kMaxChannels; ++ch)
        if (workBuffers[ch] != nullptr) total += workBufferFrames[ch] * static_cast<int>(sizeof(float));
    return total;
}

void AudioClip::releaseWorkBuffers()
{
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        workBuffers[ch].reset();
        retiredWorkBuffers[ch].reset();
        workBufferFrames[ch] = 0;
    }
}

// Gives each channel a work buffer of at least minimum frames, or twice the clip's length when
// minimum is 0 or less. A buffer that is large enough is reused.
int AudioClip::reserveWorkBuffers(int minimum, float** data)
{
    const int frames = minimum > 0 ? minimum : 2 * frameCount;
    for (int ch = 0; ch < channelCount; ++ch)
    {
        // One retired buffer is kept per channel, so growing a second time frees the one retired
        // before.
        if (workBuffers[ch] == nullptr || workBufferFrames[ch] < frames)
        {
            // The old buffer may still be read by a loop that took it: it is retired, not freed.
            retiredWorkBuffers[ch] = std::move(workBuffers[ch]);
            workBuffers[ch] = std::make_unique<LockedAlignedBuffer>();
            workBuffers[ch]->allocate(static_cast<size_t>(frames) * sizeof(float), false);
            // A failed allocation counts as 0 frames, so that the next call tries again; data then
            // receives null.
            workBufferFrames[ch] = workBuffers[ch]->alignedStart != nullptr ? frames : 0;
        }
        if (data != nullptr) data[ch] = static_cast<float*>(workBuffers[ch]->alignedStart);
    }
    return frames;
}

bool AudioClip::writeAiff(const char* path, const float* const* channels, int count, int frames) const
{
    // The writer replaces the file whole, so a failed write leaves the old one as it was.
    SampleFileAIF_Archive file(path);
    return file.writeSamples(channels, count, frames, sampleRate) == 1;
}

// Joins the clip and the new frames in new blocks, writes them to the clip's file and only then
// swaps them in, so a failure leaves the clip unchanged. getChannel must be called before the lock
// below, because it takes the same mutex.
int AudioClip::appendFrames(const float* const* source, int sourceChannels, int frames)
{
    if (source == nullptr || sourceChannels < 1 || frames < 0 || getChannel(0) == nullptr) return 0;
    std::lock_guard<std::mutex> lock(clipMutex);
    const int total = frameCount + frames;
    std::unique_ptr<LockedAlignedBuffer> blocks[kMaxChannels];
    const float* joined[kMaxChannels] = {};
    for (int ch = 0; ch < channelCount; ++ch)
    {
        blocks[ch] = std::make_unique<LockedAlignedBuffer>();
        blocks[ch]->allocate(static_cast<size_t>(total) * sizeof(float), false);
        auto* data = static_cast<float*>(blocks[ch]->alignedStart);
        if (data == nullptr) return 0;
        // A source with fewer channels than the clip repeats its first channel in the rest.
        const float* from = source[ch < sourceChannels ? ch : 0];
        std::copy_n(channelData[ch], frameCount, data);
        std::copy_n(from, frames, data + frameCount);
        joined[ch] = data;
    }
    if (!writeAiff(clipPath.c_str(), joined, channelCount, total)) return 0;

    // Has to run before frameCount changes, as the length to unlock is worked out from it.
    unlockFromMemory();
    for (int ch = 0; ch < channelCount; ++ch)
    {
        channelBlocks[ch] = std::move(blocks[ch]);
        channelData[ch] = static_cast<float*>(channelBlocks[ch]->alignedStart);
    }
    frameCount = total;
    memoryLocked = 1; // new blocks are allocated locked
    requestMemoryLock();
    return 1;
}

// Writes the frames from start up to but not including end to a new file and returns a clip of it:
// 100 to 300 gives 200 frames. Returns null for a bad range, for more than two channels or when
// the file can't be written or opened. With forceStereo a mono clip goes into both channels.
std::unique_ptr<AudioClip> AudioClip::extractRange(const char* path, const XjString& name, int start, int end,
                                                   bool forceStereo)
{
    if (path == nullptr || start < 0 || start >= frameCount || end > frameCount || start >= end) return nullptr;
    if (channelCount > 2 || getChannel(0) == nullptr) return nullptr;
    const float* channels[2] = {getChannel(0) + start, nullptr};
    int count = 1;
    if (channelCount == 2)
        channels[count++] = getChannel(1) + start;
    else if (forceStereo)
        channels[count++] = channels[0];
    if (!writeAiff(path, channels, count, end - start)) return nullptr;
    int result = -1;
    auto clip = std::make_unique<AudioClip>(XjString(path), name, &result);
    return result == 0 ? std::move(clip) : nullptr;
}

// The request is remembered: a clip whose samples aren't loaded yet locks them at the end of its
// load.
void AudioClip::requestMemoryLock()
{
    lockRequested = 1;
    if (channelData[0] != nullptr) lockIntoMemory();
}

void AudioClip::lockIntoMemory()
{
    if (lockRequested == 0 || memoryLocked != 0 || channelData[0] == nullptr) return;
    for (int ch = 0; ch < channelCount; ++ch)
        lockMemoryRange(channelData[ch], static_cast<int64_t>(frameCount) * static_cast<int64_t>(sizeof(float)));
    memoryLocked = 1;
}

// Uses the present channel and frame counts, so they must still be those that were locked.
void AudioClip::unlockFromMemory()
{
    if (memoryLocked == 0) return;
    for (int ch = 0; ch < channelCount; ++ch)
        if (channelData[ch] != nullptr)
            unlockMemoryRange(channelData[ch], static_cast<int64_t>(frameCount) * static_cast<int64_t>(sizeof(float)));
    memoryLocked = 0;
}
