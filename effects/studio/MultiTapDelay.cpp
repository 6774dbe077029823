/*
 * Holds one mono signal in a power-of-two ring and builds each output block from delayed, scaled
 * copies of it. process stores the block before any tap reads, so a tap of delay 0 returns the
 * current input; mask does the wrapping.
 */
#include "effects/studio/MultiTapDelay.h"

#include "effects/models/DelayItem.h"
#include "effects/models/SampleBlock.h"

#include <algorithm>

MultiTapDelay::MultiTapDelay (int size) : ring (size_t (nextPowerOfTwo (std::max (size, 2 * kBlockSize))), 0.0f)
{
    mask = static_cast<int> (ring.size()) - 1;
}

void MultiTapDelay::setTaps (int count, const int* newDelays, const float* newGains)
{
    tapCount = std::clamp (count, 0, kMaxTaps);
    // A longer delay would wrap onto the block process has just stored: a 64-sample ring allows
    // 32.
    const int longest = mask + 1 - kBlockSize;
    for (int i = 0; i < tapCount; ++i)
    {
        delays[i] = std::clamp (newDelays[i], 0, longest);
        gains[i] = newGains[i];
    }
}

void MultiTapDelay::process (float* out, const float* in)
{
    for (int k = 0; k < kBlockSize; ++k)
        ring[size_t ((writeIndex + k) & mask)] = in[k];
    std::fill (out, out + kBlockSize, 0.0f);
    for (int t = 0; t < tapCount; ++t)
    {
        const int start = writeIndex - delays[t];
        const float g = gains[t];
        for (int k = 0; k < kBlockSize; ++k)
            out[k] += g * ring[size_t ((start + k) & mask)];
    }
    writeIndex = (writeIndex + kBlockSize) & mask;
}

void MultiTapDelay::clear()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}
