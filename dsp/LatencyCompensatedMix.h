#pragma once

#include "dsp/LatencyDelayLine.h"
#include "dsp/GainRampState.h"

#include <memory>

/** Wet/dry mixer of a unit whose wet path has latency: the dry signal is delayed by the
    latency before the smoothed crossfade, so both paths stay aligned. */
class LatencyCompensatedMix
{
public:
    /** Frames of the dry copies; longer calls are taken in pieces of this size. */
    static constexpr int kMaxFrames = 24576;

    /** Smoother at unity (all dry), latency 0, a stereo delay line, cleared. */
    LatencyCompensatedMix();
    LatencyCompensatedMix(const LatencyCompensatedMix&) = delete;
    LatencyCompensatedMix& operator=(const LatencyCompensatedMix&) = delete;

    /** Sets the latency of the wet path in frames (0..512, as the delay line allows). */
    void setLatency(int frames);
    int getLatency() const { return latency; }

    /** Delays the two dry channels by the latency, then per frame: the smoother steps and
        dry = (1 - s) x wet + s x dry. */
    void mix(float* const* wet, float* const* dryInOut, int frames);
    /** As mix, with dry = (1 - s) x wetGain x wet + s x dryGain x dry. */
    void mixWithGains(float* const* wet, float* const* dryInOut, int frames, float dryGain, float wetGain);

    /** Its current value is the dry share of the output. */
    ParamSmoother smoother;

private:
    void delayDry(float* const* dryInOut, int frames);

    std::unique_ptr<float[]> dryCopies[2];
    LatencyDelayLine delayLine;
    int latency = 0;
};
