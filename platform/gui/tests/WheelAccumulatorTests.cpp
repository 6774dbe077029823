/*
 * Feeds rows of wheel deltas to a fresh accumulator and compares what add returns after each one
 * with the expected distance.
 */
#include "platform/gui/CWheelAccumulator.h"

#include <gtest/gtest.h>

#include <vector>

TEST (WheelAccumulator, SmallDeltasAddUpANotchTurnsAtOnceAndASignChangeStartsAgain)
{
    struct Case
    {
        const char* name;
        std::vector<int> deltas;
        std::vector<float> steps;  // the distance passed on after each delta, 0 for none
    };
    // In the last row 9 alone gives nothing, 9 + 3 = 12 gives 12 * 0.2 = 2.4, and the next 9
    // starts from zero; had the 12 been kept, it would have stepped again.
    const Case cases[] = {
        { "5 then 5 make one step of 2 at the second", { 5, 5 }, { 0, 2.0f } },
        { "a notch turns by 2 at once", { 120 }, { 2.0f } },
        { "a notch down turns by -2", { -120 }, { -2.0f } },
        { "+5 then -5 give nothing", { 5, -5 }, { 0, 0 } },
        { "two notches at once turn by 4", { 240 }, { 4.0f } },
        { "a delta of 60 turns by 12 (below a notch the sum is scaled by 0.2)", { 60 }, { 12.0f } },
        { "the sum is cleared after a step", { 9, 3, 9 }, { 0, 2.4f, 0 } },
    };
    for (const Case& c : cases)
    {
        CWheelAccumulator wheel;
        // Both lists are read with the same index, so steps needs an entry for each delta.
        for (size_t i = 0; i < c.deltas.size(); ++i)
        {
            const auto step = wheel.add (c.deltas[i]);
            if (c.steps[i] == 0)
                EXPECT_FALSE (step.has_value()) << c.name << " at " << i;
            else
            {
                ASSERT_TRUE (step.has_value()) << c.name << " at " << i;
                EXPECT_FLOAT_EQ (*step, c.steps[i]) << c.name << " at " << i;
            }
        }
    }
}
