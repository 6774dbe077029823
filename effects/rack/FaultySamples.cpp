/*
 * Detects and zeroes samples that are NaN, infinite or too large, for one block or a whole bundle.
 * Both steps use the same test, so a block passes the check after clearing.
 */
#include "effects/rack/FaultySamples.h"

#include "dsp/XjAudioBuffer.h"

#include <cmath>

bool holdsOnlyAudio(const XjAudioBuffer& block)
{
    // A comparison with a NaN is false, so a NaN counts as faulty, as an infinity does.
    int faulty = 0;
    // Faults are gathered without an early exit, so the whole block is read. A block without
    // frames passes.
    for (int c = 0; c < block.channelCount; ++c)
    {
        const float* x = block.channels[c];
        for (uint32_t i = 0; i < block.frameCount; ++i)
            faulty |= int(!(std::fabs(x[i]) <= kLargestAudioSample));
    }
    return faulty == 0;
}

void clearFaultySamples(XjAudioBuffer& block)
{
    for (int c = 0; c < block.channelCount; ++c)
    {
        float* x = block.channels[c];
        for (uint32_t i = 0; i < block.frameCount; ++i)
            if (!(std::fabs(x[i]) <= kLargestAudioSample)) x[i] = 0.0f;
    }
}

bool holdsOnlyAudio(const XjAudioBufferStereoBundle& bundle)
{
    // Stops at the first faulty block.
    for (int i = 0; i < bundle.blockCount(); ++i)
        if (!holdsOnlyAudio(*bundle.block(i))) return false;
    return true;
}

void clearFaultySamples(XjAudioBufferStereoBundle& bundle)
{
    for (int i = 0; i < bundle.blockCount(); ++i)
        clearFaultySamples(*bundle.block(i));
}
