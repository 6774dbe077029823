/*
 * Gathers raw wheel deltas until their sum makes a step.
 */
#include "platform/gui/CWheelAccumulator.h"

#include <cstdlib>

namespace
{
constexpr int kSmallestStep = 10;
constexpr int kLargeStep = 120;
} // namespace

std::optional<float> CWheelAccumulator::add (int delta)
{
    // Zero counts as positive; a stored -6 followed by 5 leaves 5, not -1.
    if ((sum >= 0) == (delta >= 0))
        sum += delta;
    else
        sum = delta;
    if (std::abs (sum) < kSmallestStep)
        return std::nullopt;
    const float distance = std::abs (sum) >= kLargeStep ? (float) sum / 60.0f : (float) sum * 0.2f;
    sum = 0;
    return distance;
}
