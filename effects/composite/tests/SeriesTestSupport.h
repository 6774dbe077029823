#pragma once

// Comparing a composite with its inner units run one after the other.

#include "effects/composite/tests/CompositeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** The signal through each unit in turn, in 128-frame blocks. */
inline Stereo series(const std::vector<EffModule*>& units, Stereo signal)
{
    for (EffModule* unit : units)
        signal = render(*unit, signal.left, signal.right);
    return signal;
}

/** The largest difference between two stereo signals of one length, on either channel. */
inline double largestDifference(const Stereo& a, const Stereo& b)
{
    double most = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        most = std::max({most, double(std::fabs(a.left[i] - b.left[i])), double(std::fabs(a.right[i] - b.right[i]))});
    return most;
}
