#pragma once

#include "effects/rack/EffModule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/* Signals and measurements shared by the tests of the echo, reverb, amplifier and flanger units. */
namespace zuzir_test
{
struct Stereo
{
    explicit Stereo(size_t n) : left(n, 0.0f), right(n, 0.0f) {}
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

/** Runs the unit in place over the signal in blocks of `block` frames. */
inline void run(EffModule& unit, Stereo& s, int block = 128)
{
    for (size_t at = 0; at < s.size(); at += size_t(block))
    {
        const int n = int(std::min(size_t(block), s.size() - at));
        float* channels[2] = {s.left.data() + at, s.right.data() + at};
        unit.process(channels, n);
    }
}

/** An impulse of height 1 at frame 0 in both channels, followed by silence. */
inline Stereo impulse(size_t n)
{
    Stereo s(n);
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

/** The index of the largest magnitude in [from, to). */
inline size_t peakIndex(const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(std::max<size_t>(to - from, 1)));
}

inline bool allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}
} // namespace zuzir_test
