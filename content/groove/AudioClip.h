#pragma once

#include "foundation/LockedAlignedBuffer.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <string>

/**
    One whole sample file held in memory as a float buffer per channel: the audio
    behind a groove loop. The description (rate, channels, frames, sustain loop)
    is read at construction; the audio on first use and until unload.
*/
class AudioClip
{
public:
    static constexpr int kMaxChannels = 12;

    /** Describes the file at path; result receives the sample-file open code (0 = success). */
    AudioClip(const XjString& path, const XjString& name, int* result = nullptr);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    /**
        Opens path (or the clip's own path when null), takes its description and,
        with readSamples, reads every frame of every held channel. A file without
        frames gives result 6.
    */
    bool load(const char* path, bool readSamples, int* result = nullptr);
    /** Channel ch's frames (loading the audio when needed); null past the channels or without audio. */
    float* getChannel(int ch);
    /** getChannel into data, and the frame count (0 when data is null). */
    int getChannelFrames(int ch, float** data);
    /**
        Channel ch's frames only when the audio is loaded already and the clip is not
        busy: never loads, never waits. For the audio thread.
    */
    int peekChannelFrames(int ch, float** data);
    void loadAllChannels();
    /** Frees the audio; the description stays. Returns 1. */
    int unload();
    /** Bytes held by the channel buffers; 0 without audio. */
    int memorySize() const;

    void getClipName(XjString& out) const { out = clipName; }
    const XjString& getClipName() const { return clipName; }
    void setClipName(const XjString& name) { clipName = name; }
    void getPath(XjString& out) const { out = clipPath.c_str(); }
    /** Any path a user's file system may hold is kept whole. */
    void setClipPath(const XjString& path) { clipPath = path.getText(); }

    int getFrameCount() const { return frameCount; }
    int getChannelCount() const { return channelCount; }
    float getSampleRate() const { return sampleRate; }
    bool isLoaded() const { return loaded != 0; }

    int hasLoop = 0;
    int loopStart = 0;
    int loopEnd = 0;

private:
    bool allocateChannels(int count);
    void freeChannels();

    XjString clipName;
    std::string clipPath;
    int frameCount = 0;
    float sampleRate = 44100.0f;
    int channelCount = 0;
    int loaded = 0;
    std::unique_ptr<LockedAlignedBuffer> channelBlocks[kMaxChannels];
    float* channelData[kMaxChannels] = {};
    std::mutex clipMutex;
};
