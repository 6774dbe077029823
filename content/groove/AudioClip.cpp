#include "content/groove/AudioClip.h"

#include "content/samples/StreamableSampleFile.h"

#include <algorithm>

namespace
{
constexpr int kUnsupportedFormat = 6;
}

AudioClip::AudioClip(const XjString& path, const XjString& name, int* result) : clipName(name)
{
    load(path.getText(), false, result);
}

AudioClip::~AudioClip()
{
    unload();
}

bool AudioClip::load(const char* path, bool readSamples, int* result)
{
    if (path != nullptr && path != clipPath.c_str()) clipPath = path;
    frameCount = 0;
    channelCount = 0;
    int code = 0;
    std::unique_ptr<StreamableSampleFile> file(openSampleFile(clipPath.c_str(), &code));
    const bool opened = file != nullptr && code == 0;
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
            file->readFrames(channelCount, channelData, frameCount, 0, frameCount, false, nullptr, -1.0f);
            loaded = 1;
        }
    }
    if (result != nullptr) *result = code;
    return opened && code == 0;
}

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
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        channelBlocks[ch].reset();
        channelData[ch] = nullptr;
    }
    loaded = 0;
}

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
    for (int ch = 0; ch < channelCount; ++ch)
        getChannel(ch);
}

int AudioClip::unload()
{
    std::lock_guard<std::mutex> lock(clipMutex);
    freeChannels();
    return 1;
}

int AudioClip::memorySize() const
{
    return channelData[0] != nullptr ? channelCount * frameCount * static_cast<int>(sizeof(float)) : 0;
}
