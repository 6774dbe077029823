#pragma once

#include <optional>

/**
    Collects the wheel's raw deltas (120 for one notch) into steps: deltas of one
    sign add up, a change of sign starts again, and nothing is passed on until
    the sum reaches 10 in magnitude. The step's distance is the sum / 60 from
    120 up, else the sum x 0.2, so one notch turns by 2 and a small delta of 10
    by 2 as well.
*/
class CWheelAccumulator
{
public:
    /** The raw delta of one wheel notch. */
    static constexpr int kNotch = 120;

    /** Adds a delta; the distance to pass on when a step is complete, after which the sum is cleared. */
    std::optional<float> add (int delta);

    int getSum() const { return sum; }

private:
    int sum = 0;
};
