/*
 * Checks the coding of whole-number choices as parameter values from 0 to 1, in both directions,
 * at the borders of its ranges and for values outside them.
 */
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ChoiceValuesTest, CodedPoints)
{
    // Choices up to 49 lie 0.02 apart; from 50 on they start at 0.99 and lie 0.0000001 apart,
    // until 100050 and above give 1.
    EXPECT_EQ(intToParam(0), 0.0f);
    EXPECT_EQ(intToParam(49), static_cast<float>(0.98));
    EXPECT_EQ(intToParam(50), static_cast<float>(0.99));
    EXPECT_EQ(intToParam(51), static_cast<float>(0.9900001));
    EXPECT_EQ(intToParam(100049), static_cast<float>(0.99 + 99999 * 0.0000001));
    EXPECT_EQ(intToParam(100050), 1.0f);
    EXPECT_EQ(intToParam(2000000), 1.0f);

    EXPECT_EQ(paramToInt(0.98f), 49);
    EXPECT_EQ(paramToInt(0.985f), 49);
    EXPECT_EQ(paramToInt(0.99f), 50);
    EXPECT_EQ(paramToInt(1.0f), 100050);
    EXPECT_EQ(paramToInt(0.0f), 0);
    EXPECT_EQ(paramToInt(0.03f), 1); // between coded points: the lower choice
}

TEST(ChoiceValuesTest, EveryChoiceRoundTrips)
{
    // Floats just below 1 are about 0.00000006 apart, finer than the 0.0000001 step, so
    // neighbouring choices stay distinct.
    for (int n = 0; n <= 100049; ++n)
        ASSERT_EQ(paramToInt(intToParam(n)), n) << "n = " << n;
}

TEST(ChoiceValuesTest, OutOfRangeValuesStayDefined)
{
    // Converting NaN or an oversized float to int is undefined in C++, so the function must settle
    // these cases before it casts.
    EXPECT_EQ(paramToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(paramToInt(std::numeric_limits<float>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(paramToInt(-std::numeric_limits<float>::infinity()), std::numeric_limits<int>::min());
    EXPECT_GT(paramToInt(1e30f), 100050);
}
