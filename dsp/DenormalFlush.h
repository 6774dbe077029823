#pragma once

#include <cmath>
#include <limits>

/** A NaN, or a nonzero value no larger than the smallest normal float, becomes 0. */
inline float flushDenormal(float x)
{
    if (std::isnan(x) || (x != 0.0f && std::fabs(x) <= std::numeric_limits<float>::min())) return 0.0f;
    return x;
}

/** Flushes each value in place. */
template <typename... T> inline void flushDenormals(T&... values)
{
    ((values = flushDenormal(values)), ...);
}
