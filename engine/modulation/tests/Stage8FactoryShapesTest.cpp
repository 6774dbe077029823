/*
 * Parses the built-in shape texts into a Stage8 list and checks the points, shapes and curves that
 * come out. A few rows are compared value by value, the whole table is checked for its layout and
 * for times that never run backwards, and faulty texts must fail and leave a default list.
 */
#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8FactoryShapes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Stage8FactoryShapes, TellingRowsReadBack)
{
    // One list takes four texts in turn, going from 3 to 7, 4 and 3 segments, so each read must
    // replace the count left by the one before.
    Stage8 list(8);
    ASSERT_TRUE(readFactoryEnvelopeShape(pumpEnvelopeShapeText(5, 0), list));
    ASSERT_EQ(list.segmentCount, 3);
    EXPECT_FLOAT_EQ(list.zoom, 0.414f);
    const float levels[] = {0, 1, 0, 0};
    const float times[] = {0, 0.01967f, 0.02f, 0.03f};
    const int shapes[] = {18, 18, 18};
    const float curves[] = {0.516f, 0.629f, 0.344f};
    for (int i = 0; i <= 3; ++i)
    {
        EXPECT_FLOAT_EQ(list.getLevel(i), levels[i]);
        EXPECT_FLOAT_EQ(list.getTime(i), times[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.getShape(i), shapes[i]);
        EXPECT_FLOAT_EQ(list.getCurve(i), curves[i]);
    }
    // Three segments have four points; the last point starts no segment and must hold the neutral
    // shape 0 and curve 1.
    EXPECT_EQ(list.shapes[3], 0);
    EXPECT_EQ(list.curves[3], 1.0f);

    ASSERT_TRUE(readFactoryEnvelopeShape(pumpEnvelopeShapeText(0, 0), list));
    EXPECT_EQ(list.segmentCount, 7);
    EXPECT_EQ(list.getShape(0), 19);
    EXPECT_FLOAT_EQ(list.getLevel(3), 0.806f);

    ASSERT_TRUE(readFactoryEnvelopeShape(pumpEnvelopeShapeText(11, 0), list));
    EXPECT_EQ(list.segmentCount, 4);
    EXPECT_FLOAT_EQ(list.pan, 0.000180125f);

    ASSERT_TRUE(readFactoryEnvelopeShape(channelEnvelopeShapeText(), list));
    EXPECT_EQ(list.segmentCount, 3);
    EXPECT_EQ(list.getShape(0), 14);
    EXPECT_FLOAT_EQ(list.getTime(3), 0.16657f);
}

TEST(Stage8FactoryShapes, TableLayout)
{
    for (int row = 0; row < kPumpShapeRows; ++row)
    {
        for (int slot = 0; slot < kPumpShapeSlots; ++slot)
        {
            const char* text = pumpEnvelopeShapeText(row, slot);
            // Rows below 13 fill only their first slot, and the later rows fill each one.
            const bool used = row >= 13 || slot == 0;
            ASSERT_EQ(text[0] != 0, used) << row << " " << slot;
            if (!used) continue;
            EXPECT_EQ(std::strncmp(text, row >= 13 ? "<MODENV" : "<ENV", row >= 13 ? 7 : 4), 0);
            Stage8 list(8);
            ASSERT_TRUE(readFactoryEnvelopeShape(text, list)) << row << " " << slot;
            EXPECT_GE(list.segmentCount, 3);
            EXPECT_LE(list.segmentCount, 7);
            for (int i = 1; i <= list.segmentCount; ++i)
                EXPECT_GE(list.getTime(i), list.getTime(i - 1)) << row << " " << slot;
        }
    }
    EXPECT_STREQ(pumpEnvelopeShapeText(15, 0), pumpEnvelopeShapeText(15, 2));
    EXPECT_STREQ(pumpEnvelopeShapeText(16, 0), pumpEnvelopeShapeText(18, 1));
    // A row outside the table gives an empty string, not null.
    EXPECT_STREQ(pumpEnvelopeShapeText(21, 0), "");
    EXPECT_STREQ(pumpEnvelopeShapeText(-1, 0), "");
}

TEST(Stage8FactoryShapes, BadTextsResetTheList)
{
    for (const char* text : {"", "<ENV c=\"3\"", "<OTHER c=\"5\"/>", "not xml at all"})
    {
        // Starting from 9 segments means that a count of 4 can only come from the reset.
        Stage8 list(9);
        EXPECT_FALSE(readFactoryEnvelopeShape(text, list)) << text;
        EXPECT_EQ(list.segmentCount, 4) << text;
        EXPECT_EQ(list.getLevel(4), 0.0f);
    }
    Stage8 list(9);
    EXPECT_FALSE(readFactoryEnvelopeShape(nullptr, list));
}
