#pragma once

#include "foundation/XjArray.h"

#include <cstdint>
#include <memory>
#include <vector>

/** One audio block: at most two channels of at most 128 float frames, held inside
    the record. Channel pointers point into the record's own storage, so blocks are
    not copyable; use copyFrom. */
class XjAudioBuffer
{
public:
    static constexpr int kMaxFrames = 128;

    /** A block of min(channels, 2) channels (at least 1), cleared to 128 frames. */
    explicit XjAudioBuffer(int channels = 2);
    XjAudioBuffer(const XjAudioBuffer&) = delete;
    XjAudioBuffer& operator=(const XjAudioBuffer&) = delete;

    /** Left channel (channel 0). */
    float* left() const { return channels[0]; }
    /** Right channel: channel min(channel count - 1, 1); the left one for a mono block. */
    float* right() const { return channels[channelCount > 1 ? 1 : 0]; }
    bool isMono() const { return channelCount < 2; }

    /** Zeroes min(frames, 128) frames of every channel; that becomes the frame count. */
    void clear(int frames);

    /** Adds other's two channels into this block's two channels over other's frame count. */
    void addFrom(const XjAudioBuffer& other);
    /** Adds other's two channels into this block's two channels over the first frames (at most 128). */
    void addFramesFrom(const XjAudioBuffer& other, int frames);
    /** Adds other x gain over other's frame count. */
    void addScaledFrom(const XjAudioBuffer& other, float gain);
    /** Adds other x a linear ramp from startGain toward endGain over this block's frame count. */
    void addRampedFrom(const XjAudioBuffer& other, float startGain, float endGain);

    /** Channels x gain over the frame count. */
    void applyGain(float gain);
    /** Channels x a linear ramp over the frame count. */
    void applyGainRamp(float startGain, float endGain);
    /** Left x leftGain, right x rightGain over the frame count. */
    void applyChannelGains(float leftGain, float rightGain);
    /** Each channel x its own linear ramp over the frame count. */
    void applyChannelGainRamps(float leftStart, float leftEnd, float rightStart, float rightEnd);
    /** The constant balance law (pan 0..1, gain) over the frame count. */
    void applyBalance(float pan, float gain);

    /** Copies min(channelsIn, 2) arrays of min(frames, 128) floats; takes both counts. */
    void copyFromChannels(const float* const* arrays, int channelsIn, int frames);
    /** Copies other's channels and takes over its channel and frame counts. */
    void copyFrom(const XjAudioBuffer& other);
    /** Copies each channel's frames to the caller's arrays and reports both counts. */
    void copyToChannels(float* const* arrays, int* outChannels, int* outFrames) const;

    /** offset > 0 drops that many leading frames; offset < 0 inserts silence at the front
        (as much as fits into 128 frames); 0 does nothing. */
    void shiftFrames(int offset);
    /** m = clamp(mix, 0, 1): other x (1 - m^2), this x (1 - (1 - m)^2), then the sum in this block. */
    void crossfadeFrom(XjAudioBuffer& other, float mix);

    int channelCount;
    alignas(16) float samples[2 * kMaxFrames];
    float* channels[2];
    /** Valid frames, 0..128. */
    uint32_t frameCount = 0;
};

/** A list of owned stereo blocks covering one host block: full 128-frame blocks
    followed by at most one partial block; unused blocks have frame count 0. */
class XjAudioBufferStereoBundle
{
public:
    /** Two full blocks (256 frames), cleared. */
    XjAudioBufferStereoBundle();
    virtual ~XjAudioBufferStereoBundle();
    XjAudioBufferStereoBundle(const XjAudioBufferStereoBundle&) = delete;
    XjAudioBufferStereoBundle& operator=(const XjAudioBufferStereoBundle&) = delete;

    /** Number of leading blocks with a non-zero frame count. */
    int blockCount() const;
    /** Block i of the list (filled or not), null past the list. */
    XjAudioBuffer* block(int i) const;
    /** Lays out frames as full blocks plus one partial block; grows the list, never shrinks it. */
    void resize(int frames);
    /** resize, then clears every filled block. */
    void resizeAndClear(int frames);
    /** Copies caller channel arrays into the filled blocks (after a resize unless keepLayout). */
    void fillFromChannels(const float* const* arrays, int channelsIn, int frames, bool keepLayout);
    /** Copies the filled blocks out to the caller's arrays; the out values are the last block's. */
    void copyToChannels(float* const* arrays, int* outChannels, int* outFrames) const;
    /** Block i += other's block i, over the filled blocks of both. */
    void addFrom(const XjAudioBufferStereoBundle& other);
    /** Block i += other's block i x gain, over the filled blocks of both. */
    void addScaledFrom(const XjAudioBufferStereoBundle& other, float gain);
    /** Every block of the list x gain. */
    void applyGain(float gain);
    /** Every block of the list x the channel gains. */
    void applyChannelGains(float leftGain, float rightGain);

    /** The owned blocks (XjAudioBuffer pointers). */
    XjPointerArray blocks;

private:
    /** The blocks' storage: each growth makes the blocks it adds as one array. */
    std::vector<std::unique_ptr<XjAudioBuffer[]>> storage;
};
