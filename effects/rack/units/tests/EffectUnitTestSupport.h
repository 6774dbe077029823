#pragma once

// What the tests of every built effect unit share: the list of built types and block rendering.

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/composite/BuiltEffectUnits.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

/** The type ids 1..121 whose unit class is built, after every family has registered. */
inline std::vector<int> builtEffectTypes()
{
    registerBuiltEffectUnits();
    std::vector<int> types;
    for (int t = 1; t < kEffectTypeCount; ++t)
        if (std::unique_ptr<EffModule>(createEffectUnit(t)) != nullptr) types.push_back(t);
    return types;
}

/** A stereo signal as two channels. */
struct StereoSignal
{
    std::vector<float> left, right;
    explicit StereoSignal(size_t frames = 0) : left(frames), right(frames) {}
    size_t size() const { return left.size(); }
};

/** Deterministic white noise of the given peak in both channels (the right one decorrelated). */
inline StereoSignal makeNoise(size_t frames, float peak, uint32_t seed = 12345u)
{
    StereoSignal s(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        s.left[i] = peak * (float(seed >> 8) / float(1u << 23) - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = peak * (float(seed >> 8) / float(1u << 23) - 1.0f);
    }
    return s;
}

/** Runs a signal through a unit in place, in calls of block frames (at most 128 per call, as a rack does). */
inline void runUnit(EffModule& unit, StereoSignal& signal, int block = 128)
{
    for (size_t at = 0; at < signal.size();)
    {
        const int frames = int(std::min<size_t>(size_t(std::min(block, 128)), signal.size() - at));
        float* channels[2] = {signal.left.data() + at, signal.right.data() + at};
        unit.process(channels, frames);
        at += size_t(frames);
    }
}

/** True when every sample of the signal is finite. */
inline bool allFinite(const StereoSignal& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

/** The largest magnitude of frames [from, to). */
inline float peakBetween(const StereoSignal& s, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < s.size(); ++i)
        peak = std::max(peak, std::max(std::fabs(s.left[i]), std::fabs(s.right[i])));
    return peak;
}
