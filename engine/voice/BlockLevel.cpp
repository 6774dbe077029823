/*
 * Measures an audio block's level as a mean over the full 128-frame buffers or an RMS over its
 * frame count, and folds several stereo pairs into the first.
 */
#include "engine/voice/BlockLevel.h"

#include "dsp/XjAudioBuffer.h"
#include "foundation/BufferArithmetic.h"

#include <cmath>

float blockMeanAbsLevel(const XjAudioBuffer& block)
{
    float sum = 0.0f;
    for (int c = 0; c < block.channelCount; ++c)
        for (int k = 0; k < XjAudioBuffer::kMaxFrames; ++k)
            sum += std::fabs(block.channels[c][k]);
    // 256 is two channels of 128 frames, so a one-channel block held at 1.0 gives 0.5.
    return sum * 0.00390625f;
}

float blockRmsLevel(const XjAudioBuffer& block, int channels)
{
    const int frames = int(block.frameCount);
    if (frames == 0) return 0.0f;
    const bool mid = channels >= 2;
    const float* left = block.left();
    const float* right = block.right();
    double sum = 0.0;
    for (int k = 0; k < frames; ++k)
    {
        // Opposite channels cancel here: L = 1 and R = -1 measure 0.
        const double v = mid ? double((left[k] + right[k]) * 0.5f) : double(left[k]);
        sum += v * v;
    }
    return float(std::sqrt(sum / frames));
}

void sumStereoPairs(float* const* lefts, float* const* rights, int count, int frames)
{
    for (int i = 1; i < count; ++i)
        mixAddStereo(lefts[0], rights[0], lefts[i], rights[i], frames);
}
