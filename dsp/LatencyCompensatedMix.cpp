/*
 * Mixes a late wet signal with a dry signal that is first delayed to match it. The dry buffers are
 * both input and output: delayDry shifts them in place, then the crossfade overwrites them. The
 * delay ring and the smoother carry on from call to call.
 */
#include "dsp/LatencyCompensatedMix.h"

#include <cstring>

LatencyCompensatedMix::LatencyCompensatedMix()
{
    for (auto& copy : dryCopies)
        copy = std::make_unique<float[]>(kMaxFrames);
    // The delay line starts with one channel; without this the right dry channel would not be
    // delayed.
    delayLine.setChannels(2);
    delayLine.setDelay(0);
    delayLine.clear();
}

void LatencyCompensatedMix::setLatency(int frames)
{
    delayLine.setDelay(frames);
    // Read back because the delay line clamps: a request for 600 gives 512.
    latency = delayLine.getDelay();
}

void LatencyCompensatedMix::delayDry(float* const* dryInOut, int frames)
{
    if (latency <= 0) return;
    // 30000 frames run as 24576 and then 5424; the ring keeps its contents between pieces, so the
    // delay continues across the seam.
    for (int done = 0; done < frames; done += kMaxFrames)
    {
        const int n = frames - done < kMaxFrames ? frames - done : kMaxFrames;
        const float* inputs[2] = {dryCopies[0].get(), dryCopies[1].get()};
        float* outputs[2] = {dryInOut[0] + done, dryInOut[1] + done};
        for (int c = 0; c < 2; ++c)
            std::memcpy(dryCopies[c].get(), outputs[c], sizeof(float) * size_t(n));
        delayLine.process(outputs, inputs, n);
    }
}

void LatencyCompensatedMix::mix(float* const* wet, float* const* dryInOut, int frames)
{
    mixWithGains(wet, dryInOut, frames, 1.0f, 1.0f);
}

void LatencyCompensatedMix::mixWithGains(float* const* wet, float* const* dryInOut, int frames, float dryGain,
                                         float wetGain)
{
    if (frames <= 0) return;
    // This must come before the loop, which replaces the dry samples with the mix.
    delayDry(dryInOut, frames);
    float* dryLeft = dryInOut[0];
    float* dryRight = dryInOut[1];
    const float* wetLeft = wet[0];
    const float* wetRight = wet[1];
    for (int k = 0; k < frames; ++k)
    {
        const float s = smoother.step();
        const float w = (1.0f - s) * wetGain;
        const float d = s * dryGain;
        dryLeft[k] = w * wetLeft[k] + d * dryLeft[k];
        dryRight[k] = w * wetRight[k] + d * dryRight[k];
    }
}
