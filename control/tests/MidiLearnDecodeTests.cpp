/*
 * Feeds single controller messages to the learn table's parser and checks what each one decodes
 * to: nothing yet, an ordinary controller, a 14-bit value or an MPE configuration. The parser
 * keeps state between calls, so the order of the messages is what most tests here are about. Each
 * test therefore starts with a fresh Decoder, as a half-finished NRPN would change how the next
 * message is read.
 */
#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Decoder
{
    FakeLearnOwner owner;
    MidiLearnManager table{owner};

    // Sends on channel 0 with a new result object, so nothing in the result is left over from an
    // earlier message.
    LearnControllerParse cc(int number, int value, bool mpe = false)
    {
        LearnControllerParse out;
        table.parseController(0, number, value, mpe, out);
        return out;
    }
};
} // namespace

TEST(MidiLearnDecode, NrpnWaitsForItsThirtyEightAndGivesFourteenBits)
{
    Decoder d;
    EXPECT_FALSE(d.cc(99, 3).processIt);
    EXPECT_FALSE(d.cc(98, 10).processIt);
    EXPECT_FALSE(d.cc(6, 64).processIt) << "38 is required";
    const LearnControllerParse out = d.cc(38, 5);
    EXPECT_TRUE(out.processIt);
    EXPECT_TRUE(out.fourteenBit);
    // Both numbers join two 7-bit halves, coarse times 128 plus fine: 3 * 128 + 10 = 394 for the
    // parameter and 64 * 128 + 5 = 8197 for the data.
    EXPECT_EQ(out.number, 3 * 128 + 10);
    EXPECT_EQ(out.nrpn, 64 * 128 + 5);
}

TEST(MidiLearnDecode, NrpnWithoutThirtyEightActsOnTheSix)
{
    Decoder d;
    d.table.setParserSettings(false, false, -1, true);
    d.cc(99, 1);
    d.cc(98, 2);
    const LearnControllerParse out = d.cc(6, 100);
    EXPECT_TRUE(out.processIt);
    EXPECT_TRUE(out.fourteenBit);
    EXPECT_EQ(out.number, 130);
    EXPECT_EQ(out.value, 100);
    // The data has no fine half in this mode, so the 100 stays in value and nrpn is -1. Callers
    // use that to choose between the two fields.
    EXPECT_EQ(out.nrpn, -1);
}

TEST(MidiLearnDecode, SecondNinetyNineInARowIsAnOrdinaryController)
{
    Decoder d;
    EXPECT_FALSE(d.cc(99, 3).processIt);
    // The first 99 was withheld as a possible start of an NRPN. A second one without a 98 between
    // them is passed on, which keeps controller 99 learnable.
    const LearnControllerParse out = d.cc(99, 4);
    EXPECT_TRUE(out.processIt);
    EXPECT_FALSE(out.fourteenBit);
    EXPECT_EQ(out.number, 99);
}

TEST(MidiLearnDecode, HighResolutionPairs)
{
    Decoder d;
    d.table.setParserSettings(true, false, 0, true);
    LearnControllerParse out = d.cc(1, 10);
    EXPECT_TRUE(out.processIt);
    // The coarse half acts at once as 10 * 128 = 1280. Controller 33 is the fine half of 1 (1 +
    // 32) and refines it to 1285, still reported under number 1.
    EXPECT_EQ(out.nrpn, 1280);
    EXPECT_FALSE(d.cc(1, 10).processIt) << "an unchanged coarse half is swallowed";
    out = d.cc(33, 5);
    EXPECT_TRUE(out.processIt);
    EXPECT_EQ(out.number, 1);
    EXPECT_EQ(out.nrpn, 1285);
}

TEST(MidiLearnDecode, SixWithoutNrpnHalvesAdvisesDuringRangeTraining)
{
    Decoder d;
    EXPECT_EQ(d.cc(6, 1).message, nullptr) << "no advice outside a learn";
    d.table.startRangeTrainingLearn(700, 0, false, 0);
    const LearnControllerParse out = d.cc(6, 1);
    ASSERT_NE(out.message, nullptr);
    // 57 is the length of the quoted text, so the advice may go on after it.
    EXPECT_EQ(std::strncmp(out.message, "MIDI learning #6: If you are intending to do a NRPN learn", 57), 0);
    EXPECT_TRUE(out.processIt);
    EXPECT_EQ(out.number, 6);
}

TEST(MidiLearnDecode, MpeConfigurationThroughRpn)
{
    Decoder d;
    d.cc(100, 0, true);
    d.cc(101, 0, true);
    const LearnControllerParse out = d.cc(6, 12, true);
    EXPECT_TRUE(out.mpeConfiguration);
    EXPECT_EQ(out.number, 0);
    EXPECT_EQ(out.value, 12);
    EXPECT_TRUE(d.cc(100, 0).processIt) << "without MPE 100 is an ordinary controller";
}

TEST(MidiLearnDecode, RpnSelectionDeselectsTheNrpn)
{
    // With and without MPE: the data entry after an RPN never reaches the NRPN chosen before.
    for (const bool mpe : {false, true})
    {
        Decoder d;
        d.cc(99, 3, mpe);
        d.cc(98, 10, mpe);
        d.cc(6, 64, mpe);
        // Proves that the NRPN was selected, without which the checks below would pass for
        // nothing.
        ASSERT_EQ(d.cc(38, 0, mpe).number, 3 * 128 + 10);
        d.cc(101, 0, mpe);
        d.cc(100, 0, mpe);
        const LearnControllerParse data = d.cc(6, 2, mpe);
        EXPECT_FALSE(data.fourteenBit) << mpe;
        EXPECT_NE(data.number, 3 * 128 + 10) << mpe;
        EXPECT_NE(d.cc(38, 0, mpe).number, 3 * 128 + 10) << mpe;
    }
}
