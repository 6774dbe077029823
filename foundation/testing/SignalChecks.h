#pragma once

#include <cstddef>
#include <vector>

/** The frequency of a signal from its rising zero crossings after frame from; 0 with fewer than two. */
inline double risingZeroCrossingFrequency(const std::vector<float>& signal, size_t from, double rate)
{
    size_t first = 0, last = 0;
    int crossings = 0;
    for (size_t i = from + 1; i < signal.size(); ++i)
        if (signal[i - 1] <= 0.0f && signal[i] > 0.0f)
        {
            if (crossings++ == 0) first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}
