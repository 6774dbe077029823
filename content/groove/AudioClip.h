#pragma once

#include "foundation/LockedAlignedBuffer.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <string>

class StreamableSampleFile;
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
    /** Bytes held by the channel buffers and the work buffers; 0 without audio. */
    int memorySize() const;

    /**
        Makes every channel's work buffer hold at least minimum frames (2 x the
        clip's frames when minimum is 0 or less); a buffer made anew retires the
        old one. data, when given, receives each channel's work buffer. Returns the
        size used. The work buffers live until unload.
    */
    int reserveWorkBuffers(int minimum, float** data = nullptr);
    /**
        Appends frames of the source channels to every held channel (a channel past
        the source's takes source channel 0) and rewrites the clip's file as a 16-bit
        AIFF. Returns 1; 0 and nothing changed when the audio cannot be loaded or
        held, or the file cannot be written (the writer takes one or two channels).
    */
    int appendFrames(const float* const* source, int sourceChannels, int frames);
    /**
        Writes frames start..end of channels 0 and 1 (channel 0 twice for a mono
        clip with forceStereo) to a new 16-bit AIFF file at path and answers a clip
        over it; null for an empty or out-of-range span, a clip of more than two
        channels, or a failed write.
    */
    std::unique_ptr<AudioClip> extractRange(const char* path, const XjString& name, int start, int end,
                                            bool forceStereo);
    /**
        Decodes interleaved integer PCM of bytesPerSample bytes into the channel buffers
        from frame position on, advancing position by the frames stored: little-endian
        samples of 1 (unsigned), 2 or 3 bytes, or big-endian signed samples of 2 or 3
        bytes, each scaled by 1 / 2^(8 x bytesPerSample - 1). A frame holds
        sourceChannels samples (the held channel count when 0 or less); channels past
        the held ones are skipped and frames past the clip's end are dropped. Returns 1,
        or 0 (nothing stored) for another width or without channel buffers.
    */
    int decodeInterleavedPcm(const unsigned char* data, int byteCount, int bytesPerSample, int& position,
                             bool littleEndian, int sourceChannels = 0);
    /** Asks for the channel buffers to stay locked in memory (now, when loaded). */
    void requestMemoryLock();
    /** Locks the loaded channel buffers when a lock was asked for. */
    void lockIntoMemory();
    void unlockFromMemory();
    bool isMemoryLocked() const { return memoryLocked != 0; }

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
    /** Reads every frame of the open file into the channel buffers. */
    void readAllFrames(StreamableSampleFile& file);
    void freeChannels();

    void releaseWorkBuffers();
    bool writeAiff(const char* path, const float* const* channels, int count, int frames) const;

    int memoryLocked = 0;
    int lockRequested = 0;
    XjString clipName;
    std::string clipPath;
    int frameCount = 0;
    float sampleRate = 44100.0f;
    int channelCount = 0;
    int loaded = 0;
    std::unique_ptr<LockedAlignedBuffer> channelBlocks[kMaxChannels];
    float* channelData[kMaxChannels] = {};
    std::unique_ptr<LockedAlignedBuffer> workBuffers[kMaxChannels];
    std::unique_ptr<LockedAlignedBuffer> retiredWorkBuffers[kMaxChannels];
    int workBufferFrames[kMaxChannels] = {};
    std::mutex clipMutex;
};
