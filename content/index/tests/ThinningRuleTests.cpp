#include "content/index/ThinningRule.h"

#include <gtest/gtest.h>

TEST(ThinningRule, KindsAndEquality)
{
    ThinningRule off(0), reduced(1);
    EXPECT_EQ(off.ThinV, 0);
    EXPECT_EQ(reduced.ThinV, 5);
    EXPECT_EQ(reduced.ThinP, 28);
    EXPECT_EQ(reduced.ThinRR, 1);
    EXPECT_EQ(reduced.ThinL, 1);
    EXPECT_EQ(reduced.ThinVelRange, 65);
    EXPECT_NE(off, reduced);
    ThinningRule copy;
    copy.copyFrom(reduced);
    EXPECT_EQ(copy, reduced);
    copy.enableSublayer(2, false);
    EXPECT_FALSE(copy.isSublayerEnabled(2));
    EXPECT_NE(copy, reduced);
}
