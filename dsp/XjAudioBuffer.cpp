/*
 * Holds audio in fixed blocks of up to 128 frames and mixes, scales, shifts and copies them; a
 * bundle strings such blocks together to cover a longer host buffer. The frame count of a block
 * drives nearly all loops, so it must be set by clear, a copy or the bundle's resize before
 * samples are processed. In a bundle, filled blocks come first and a zero count ends the list.
 * Sample storage stays at a fixed address because blocks point into themselves.
 */
#include "dsp/XjAudioBuffer.h"

#include "foundation/BufferArithmetic.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cstring>

namespace
{

/** x *= start + k (end - start) / n over one channel. */
void rampChannel(float* x, float start, float end, int n)
{
    // Dividing by n rather than n - 1 leaves the end value to the next block: 0 to 1 over four
    // frames gives 0, 0.25, 0.5, 0.75. With n = 0 the loop does not run, so the quotient is
    // unused.
    const float step = (end - start) / float(n);
    for (int k = 0; k < n; ++k)
        x[k] *= start + float(k) * step;
}

} // namespace

XjAudioBuffer::XjAudioBuffer(int channelsWanted)
    : channelCount(std::clamp(channelsWanted, 1, 2)), channels{samples, samples + kMaxFrames}
{
    clear(kMaxFrames);
}

NIMBRA_HOT_PATH void XjAudioBuffer::clear(int frames)
{
    // A zero or negative request writes no samples and marks the block empty.
    const int n = std::clamp(frames, 0, kMaxFrames);
    for (int c = 0; c < channelCount; ++c)
        std::memset(channels[c], 0, sizeof(float) * size_t(n));
    frameCount = uint32_t(n);
}

void XjAudioBuffer::addFrom(const XjAudioBuffer& other)
{
    // The length comes from the source, and this block's own frame count is not extended to match.
    addFramesFrom(other, int(other.frameCount));
}

NIMBRA_HOT_PATH void XjAudioBuffer::addFramesFrom(const XjAudioBuffer& other, int frames)
{
    mixAddStereo(channels[0], channels[1], other.channels[0], other.channels[1], std::clamp(frames, 0, kMaxFrames));
}

void XjAudioBuffer::addScaledFrom(const XjAudioBuffer& other, float gain)
{
    mixAddScaledStereo(channels[0], channels[1], other.channels[0], other.channels[1], gain,
                       std::min(int(other.frameCount), kMaxFrames));
}

void XjAudioBuffer::addRampedFrom(const XjAudioBuffer& other, float startGain, float endGain)
{
    // The ramp spans this block's frames, so a short block ends on its end gain as the next one begins.
    mixAddRampStereo(channels[0], channels[1], other.channels[0], other.channels[1], startGain, endGain,
                     int(frameCount));
}

// A mono block has one channel; it is scaled once, not once per side.

NIMBRA_HOT_PATH void XjAudioBuffer::applyGain(float gain)
{
    if (isMono())
        applyGainsStereo(channels[0], channels[1], gain, 1.0f, int(frameCount));
    else
        applyGainStereo(left(), right(), gain, int(frameCount));
}

void XjAudioBuffer::applyGainRamp(float startGain, float endGain)
{
    if (isMono())
        rampChannel(channels[0], startGain, endGain, int(frameCount));
    else
        applyGainRampStereo(left(), right(), startGain, endGain, int(frameCount));
}

NIMBRA_HOT_PATH void XjAudioBuffer::applyChannelGains(float leftGain, float rightGain)
{
    if (isMono())
        applyGainsStereo(channels[0], channels[1], leftGain, 1.0f, int(frameCount));
    else
        applyGainsStereo(left(), right(), leftGain, rightGain, int(frameCount));
}

void XjAudioBuffer::applyChannelGainRamps(float leftStart, float leftEnd, float rightStart, float rightEnd)
{
    if (isMono())
        rampChannel(channels[0], leftStart, leftEnd, int(frameCount));
    else
        applyGainRampsStereo(left(), right(), leftStart, leftEnd, rightStart, rightEnd, int(frameCount));
}

void XjAudioBuffer::applyBalance(float pan, float gain)
{
    if (isMono())
    {
        // Left and right are one channel: the left output of the law with L = R.
        const float a = std::min(2.0f * pan, 1.0f);
        const float d = std::min(2.0f - 2.0f * pan, 1.0f);
        const float w = (d + (1.0f - a)) * gain;
        applyGainsStereo(channels[0], channels[1], w, 1.0f, int(frameCount));
        return;
    }
    float* lefts[1] = {left()};
    float* rights[1] = {right()};
    panSumPairs(lefts, rights, 1, pan, gain, int(frameCount));
}

NIMBRA_HOT_PATH void XjAudioBuffer::copyFromChannels(const float* const* arrays, int channelsIn, int frames)
{
    // A channel count of zero or less becomes 1, so arrays[0] must be readable whenever frames is
    // positive. The source must not overlap this block's storage, as memcpy requires.
    channelCount = std::clamp(channelsIn, 1, 2);
    const int n = std::clamp(frames, 0, kMaxFrames);
    for (int c = 0; c < channelCount; ++c)
        std::memcpy(channels[c], arrays[c], sizeof(float) * size_t(n));
    frameCount = uint32_t(n);
}

void XjAudioBuffer::copyFrom(const XjAudioBuffer& other)
{
    // Both counts are taken over first because the loop and the copy size depend on them. A mono
    // source leaves the second channel's storage as it was.
    channelCount = other.channelCount;
    frameCount = other.frameCount;
    for (int c = 0; c < channelCount; ++c)
        std::memcpy(channels[c], other.channels[c], sizeof(float) * frameCount);
}

void XjAudioBuffer::copyToChannels(float* const* arrays, int* outChannels, int* outFrames) const
{
    // The caller supplies one array per channel with room for frameCount floats; either out
    // pointer may be null.
    for (int c = 0; c < channelCount; ++c)
        std::memcpy(arrays[c], channels[c], sizeof(float) * frameCount);
    if (outChannels != nullptr) *outChannels = channelCount;
    if (outFrames != nullptr) *outFrames = int(frameCount);
}

void XjAudioBuffer::shiftFrames(int offset)
{
    const int frames = int(frameCount);
    if (offset > 0)
    {
        // Dropping at least as many frames as are present leaves an empty block; dropping 30 of
        // 100 leaves 70. The regions overlap, hence memmove.
        const int k = std::min(offset, frames);
        for (int c = 0; c < channelCount; ++c)
            std::memmove(channels[c], channels[c] + k, sizeof(float) * size_t(frames - k));
        frameCount = uint32_t(frames - k);
    }
    else if (offset < 0)
    {
        // The insertion is cut to the free space: 100 frames and offset -40 give k = 28, so 28
        // silent frames precede all 100 old ones.
        const int k = std::min(-offset, kMaxFrames - frames);
        for (int c = 0; c < channelCount; ++c)
        {
            // The move must come before the zeroing, which would otherwise erase the leading
            // frames.
            std::memmove(channels[c] + k, channels[c], sizeof(float) * size_t(frames));
            std::memset(channels[c], 0, sizeof(float) * size_t(k));
        }
        frameCount = uint32_t(frames + k);
    }
}

void XjAudioBuffer::crossfadeFrom(XjAudioBuffer& other, float mix)
{
    const float m = std::clamp(mix, 0.0f, 1.0f);
    // This also scales the caller's other block. Mix 0 keeps only other, mix 1 only this block,
    // and 0.5 weights both by 0.75. Both gains must be applied before the sum, or the added signal
    // would be scaled again.
    other.applyGain(1.0f - m * m);
    applyGain(1.0f - (1.0f - m) * (1.0f - m));
    addFrom(other);
}

//==============================================================================
XjAudioBufferStereoBundle::XjAudioBufferStereoBundle()
{
    resizeAndClear(256);
}

XjAudioBufferStereoBundle::~XjAudioBufferStereoBundle()
{
    // The list holds plain pointers; the arrays in storage own the blocks and free them after this
    // body has run.
    blocks.removeAll();
}

NIMBRA_HOT_PATH XjAudioBuffer* XjAudioBufferStereoBundle::block(int i) const
{
    return static_cast<XjAudioBuffer*>(blocks.get(i));
}

NIMBRA_HOT_PATH int XjAudioBufferStereoBundle::blockCount() const
{
    int n = 0;
    // Counting stops at the first empty block, so emptying one in the middle hides those behind it
    // from the methods that use this count.
    while (n < blocks.count && block(n)->frameCount != 0)
        ++n;
    return n;
}

NIMBRA_HOT_PATH void XjAudioBufferStereoBundle::resize(int frames)
{
    frames = std::max(frames, 0);
    // Zeroing every count first marks blocks beyond the new layout as unused when the size
    // shrinks.
    for (int i = 0; i < blocks.count; ++i)
        block(i)->frameCount = 0;

    // 300 frames give full = 2, rest = 44 and needed = 3; the third block then holds 44 frames.
    const int full = frames / XjAudioBuffer::kMaxFrames;
    const int rest = frames % XjAudioBuffer::kMaxFrames;
    const int needed = full + (rest != 0 ? 1 : 0);
    if (blocks.count < needed)
    {
        const int added = needed - blocks.count;
        // Growth allocates a separate array instead of moving old blocks, so pointers already in
        // the list, and the channel pointers inside the blocks, remain valid.
        storage.push_back(std::make_unique<XjAudioBuffer[]>(static_cast<size_t>(added)));
        for (int i = 0; i < added; ++i)
        {
            XjAudioBuffer* b = &storage.back()[static_cast<size_t>(i)];
            blocks.append(&b);
        }
    }
    for (int i = 0; i < full; ++i)
        block(i)->frameCount = XjAudioBuffer::kMaxFrames;
    if (rest != 0) block(full)->frameCount = uint32_t(rest);
}

NIMBRA_HOT_PATH void XjAudioBufferStereoBundle::resizeAndClear(int frames)
{
    resize(frames);
    // resize changes counts only, so reused blocks still hold old samples until cleared here.
    for (int i = 0, n = blockCount(); i < n; ++i)
        block(i)->clear(int(block(i)->frameCount));
}

void XjAudioBufferStereoBundle::fillFromChannels(const float* const* arrays, int channelsIn, int frames,
                                                 bool keepLayout)
{
    // With keepLayout the frames argument is ignored and the present block counts decide how much
    // is read from the arrays.
    if (!keepLayout)
    {
        channelsIn = std::min(channelsIn, 2);
        resize(frames);
    }
    // arrays[1] is not read for mono input; the second cursor then repeats the first and
    // copyFromChannels leaves it unused.
    const float* cursor[2] = {arrays[0], channelsIn > 1 ? arrays[1] : arrays[0]};
    for (int i = 0, n = blockCount(); i < n; ++i)
    {
        XjAudioBuffer* b = block(i);
        const int frameCountHere = int(b->frameCount);
        b->copyFromChannels(cursor, channelsIn, frameCountHere);
        cursor[0] += frameCountHere;
        cursor[1] += frameCountHere;
    }
}

void XjAudioBufferStereoBundle::copyToChannels(float* const* arrays, int* outChannels, int* outFrames) const
{
    // Two array entries are read up front, even if the blocks turn out to be mono.
    float* cursor[2] = {arrays[0], arrays[1]};
    for (int i = 0, n = blockCount(); i < n; ++i)
    {
        const XjAudioBuffer* b = block(i);
        b->copyToChannels(cursor, outChannels, outFrames);
        cursor[0] += b->frameCount;
        if (b->channelCount > 1) cursor[1] += b->frameCount;
    }
}

void XjAudioBufferStereoBundle::addFrom(const XjAudioBufferStereoBundle& other)
{
    // Surplus blocks on either side are left alone.
    const int n = std::min(blockCount(), other.blockCount());
    for (int i = 0; i < n; ++i)
        block(i)->addFrom(*other.block(i));
}

void XjAudioBufferStereoBundle::addScaledFrom(const XjAudioBufferStereoBundle& other, float gain)
{
    const int n = std::min(blockCount(), other.blockCount());
    for (int i = 0; i < n; ++i)
        block(i)->addScaledFrom(*other.block(i), gain);
}

void XjAudioBufferStereoBundle::applyGain(float gain)
{
    // This walks the whole list, but unused blocks pass a length of zero.
    for (int i = 0; i < blocks.count; ++i)
        block(i)->applyGain(gain);
}

void XjAudioBufferStereoBundle::applyChannelGains(float leftGain, float rightGain)
{
    for (int i = 0; i < blocks.count; ++i)
        block(i)->applyChannelGains(leftGain, rightGain);
}
