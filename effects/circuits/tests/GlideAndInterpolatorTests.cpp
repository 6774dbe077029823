// Parameter glide step counts and the linear table interpolator, against hand results.

#include "effects/circuits/ParameterGlide.h"
#include "effects/circuits/TableInterpolators.h"

#include <gtest/gtest.h>

// A step returns true up to and including the one that lands on the target. With 1 in the fourth
// field the counts fit growth by 0.5 % per step: 1.005^139 is about 2.0003, the first power past
// 2.
TEST (ParameterGlide, StepCountsAndLandings)
{
    circuit::ParameterGlide ratio {1.0f, 2.0f, 1, 1, 0};
    int steps = 0;
    while (ratio.step())
        ++steps;
    EXPECT_EQ (steps, 139);
    EXPECT_EQ (ratio.value, 2.0f);
    EXPECT_FALSE (ratio.step());

    circuit::ParameterGlide down {2.0f, 1.0f, 1, 1, 0};
    steps = 0;
    while (down.step())
        ++steps;
    EXPECT_EQ (down.value, 1.0f);
    EXPECT_GT (steps, 130);

    // A ratio step cannot leave zero, so this glide stays active and a while loop would never end.
    circuit::ParameterGlide zero {0.0f, 1.0f, 1, 1, 0};
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE (zero.step());
    EXPECT_EQ (zero.value, 0.0f);
    EXPECT_EQ (zero.active, 1);

    circuit::ParameterGlide fine {0.0f, 0.0105f, 1, 0, 0};
    steps = 0;
    while (fine.step())
        ++steps;
    // Ten steps of 0.001 reach 0.010 and the eleventh lands on 0.0105, counted too.
    EXPECT_EQ (steps, 11);
    EXPECT_EQ (fine.value, 0.0105f);

    circuit::ParameterGlide coarse {1.0f, 0.955f, 1, 0, 1};
    steps = 0;
    while (coarse.step())
        ++steps;
    EXPECT_EQ (steps, 5);
    EXPECT_EQ (coarse.value, 0.955f);
}

TEST (TableInterpolators, LinearWithExtrapolationAndOwnership)
{
    const double x[] = {0, 1, 2};
    const double y[] = {0, 10, 30};
    const LinearRandomStepInterpolator borrowed (x, y, 3, BaseInterpolator::kBorrow);
    // The slopes are 10 and 20, and the end segments run on outside the table: 3 gives 30 + 20 =
    // 50.
    const struct
    {
        double at, expected;
    } cases[] = {{0.5, 5}, {1, 10}, {1.5, 20}, {2, 30}, {3, 50}, {-1, -10}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (borrowed.evaluate (c.at), c.expected) << c.at;

    double xs[] = {0, 1, 2};
    double ys[] = {0, 10, 30};
    {
        const LinearRandomStepInterpolator copied (xs, ys, 3, BaseInterpolator::kCopy);
        // If the interpolator still read the caller's array, this write would turn the 5 below
        // into 500.
        ys[1] = 1000;
        EXPECT_DOUBLE_EQ (copied.evaluate (0.5), 5.0);
    }
    EXPECT_EQ (ys[1], 1000.0) << "the caller's arrays outlive a copying interpolator";

    double* adoptedX = new double[2] {0, 2};
    double* adoptedY = new double[2] {1, 5};
    // Adopting hands both new[] arrays to the interpolator, so the test must not delete them.
    const LinearRandomStepInterpolator adopted (adoptedX, adoptedY, 2, BaseInterpolator::kAdopt);
    EXPECT_DOUBLE_EQ (adopted.evaluate (1.0), 3.0);
}
