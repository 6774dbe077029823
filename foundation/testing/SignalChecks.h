#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/** The lengths in frames between successive rising zero crossings of a signal, each crossing placed
    between its two samples by linear interpolation: a tone's period as it wobbles. */
inline std::vector<double> risingZeroCrossingPeriods(const std::vector<float>& signal)
{
    std::vector<double> crossings, periods;
    for (size_t i = 1; i < signal.size(); ++i)
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
            crossings.push_back(double(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]));
    for (size_t k = 1; k < crossings.size(); ++k)
        periods.push_back(crossings[k] - crossings[k - 1]);
    return periods;
}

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

/**
    The frequency of a sine over count frames from frame from, from its first and last rising zero crossings
    placed between samples by linear interpolation (a small fraction of a cent over a tenth of a second);
    0 with fewer than two.
*/
inline double interpolatedZeroCrossingFrequency(const std::vector<float>& signal, size_t from, size_t count,
                                                double rate)
{
    double first = 0.0, last = 0.0;
    int crossings = 0;
    const size_t end = std::min(signal.size(), from + count);
    for (size_t i = from + 1; i < end; ++i)
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            const double at = double(i - 1) + double(signal[i - 1]) / double(signal[i - 1] - signal[i]);
            if (crossings++ == 0) first = at;
            last = at;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** The largest magnitude of a signal within half frames either side of frame at (clipped to the signal). */
inline float peakNear(const std::vector<float>& signal, long at, long half)
{
    float peak = 0.0f;
    const long end = std::min(at + half, static_cast<long>(signal.size()));
    for (long i = std::max(at - half, 0L); i < end; ++i)
        peak = std::max(peak, std::fabs(signal[static_cast<size_t>(i)]));
    return peak;
}

/** The first frame from frame from on whose magnitude exceeds threshold; -1 when none. */
inline long firstFrameAbove(const std::vector<float>& signal, long from, double threshold)
{
    for (long i = std::max(from, 0L); i < static_cast<long>(signal.size()); ++i)
        if (std::fabs(signal[static_cast<size_t>(i)]) > threshold) return i;
    return -1;
}
