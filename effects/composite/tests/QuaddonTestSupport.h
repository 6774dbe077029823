#pragma once

// Signals and a delay measurement shared by the Quaddon unit tests.

#include <cmath>
#include <cstdint>
#include <vector>

/** Uniform white noise of the given peak from a fixed linear congruential sequence. */
inline std::vector<float> whiteNoise(size_t frames, float peak, uint32_t seed)
{
    std::vector<float> x(frames);
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = peak * (float(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

/** The lag (0..maxLag-1) at which out best matches reference from frame from on; its correlation into r. */
inline int bestMatchingLag(const std::vector<float>& out, const std::vector<float>& reference, size_t from, int maxLag,
                           double& r)
{
    int best = -1;
    r = -1.0;
    for (int lag = 0; lag < maxLag; ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = from; i + size_t(lag) < out.size() && i < reference.size(); ++i)
        {
            const double a = out[i + size_t(lag)], b = reference[i];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        const double c = ab / std::sqrt(aa * bb);
        if (c > r)
        {
            r = c;
            best = lag;
        }
    }
    return best;
}
