/*
 * Runs the learn table from both ends: learns are added directly or learned from an incoming
 * control, then controller, note and host automation input is applied and the fake owner's values
 * show the result. Most tests target parameter 700 and read it back through the fixture. The owner
 * keeps its values between sends, so a test sets a known value first where it must show that an
 * input was ignored. The last part covers allocation, an editor thread working beside the reader,
 * channel binding and the conversion of menu choices.
 */
#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct Table : ::testing::Test
{
    FakeLearnOwner owner;
    MidiLearnManager table{owner};

    // Returns what parameter 700 holds afterwards, whether or not the input matched a learn. An
    // unchanged value is how the tests see that nothing was applied.
    float sendCc(int number, int value, int channel = 0)
    {
        table.applyControllerInput(channel, number, value, kLearnController, false);
        return owner.values[700];
    }
};
} // namespace

TEST_F(Table, PlainControllerValues)
{
    ASSERT_GE(table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0), 0);
    const struct
    {
        int value;
        // 63 / 127 would be about 0.496, yet 0.5 is expected: 63 and 64 both give the exact
        // middle, while 100 follows the plain division by 127.
        float expected;
    } cases[] = {{0, 0.0f}, {63, 0.5f}, {64, 0.5f}, {127, 1.0f}, {100, 100.0f / 127.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(sendCc(7, c.value), c.expected) << c.value;
    owner.values[700] = 0.25f;
    EXPECT_FLOAT_EQ(sendCc(7, 10, 1), 0.25f) << "another channel";
    EXPECT_FLOAT_EQ(sendCc(8, 10), 0.25f) << "another controller";
}

TEST_F(Table, InvertedToggledAndEndless)
{
    table.addLearn(700, kLearnController, 7, -1, true, false, false, nullptr, 0);
    // The learn was added with channel -1, so input on channel 5 reaches it, and inversion turns
    // the full 127 into 0.
    EXPECT_FLOAT_EQ(sendCc(7, 127, 5), 0.0f);

    // Without clearing, the inverted learn would also answer controller 7 and write the same
    // parameter.
    table.clearLearns(false, false);
    table.addLearn(700, kLearnController, 7, 0, false, true, false, nullptr, 0);
    owner.values[700] = 0.0f;
    EXPECT_FLOAT_EQ(sendCc(7, 30), 0.0f) << "a toggled learn ignores values below 64";
    // Each value of 64 or more flips the parameter instead of setting it, so 64 gives 1 and the
    // following 127 goes back to 0.
    EXPECT_FLOAT_EQ(sendCc(7, 64), 1.0f);
    EXPECT_FLOAT_EQ(sendCc(7, 127), 0.0f);

    table.clearLearns(false, false);
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    EXPECT_EQ(table.toggleEndless(700), 1);
    owner.values[700] = 0.5f;
    sendCc(7, 64);
    // The starting point is taken after the first message, so the check doesn't depend on what
    // that one does. The two 65s then add 0.01 together, which shows that a repeated value still
    // counts as a movement.
    const float afterFirst = owner.values[700];
    sendCc(7, 65);
    sendCc(7, 65);
    EXPECT_FLOAT_EQ(owner.values[700], afterFirst + 0.01f) << "64, 65, 65 moves up twice";
}

TEST_F(Table, FourteenBitPairAndNrpnValues)
{
    table.setParserSettings(true, false, 0, true);
    table.addLearn(700, kLearnController, 1, 0, false, false, false, nullptr, 0);
    EXPECT_FLOAT_EQ(sendCc(1, 1285), 1285.0f / 16383.0f);
    table.addLearn(701, kLearnController, 3 * 128 + 10, 0, false, false, true, nullptr, 0);
    table.applyParsedControllerInput(0, 3 * 128 + 10, 16383, kLearnController, true, true);
    EXPECT_FLOAT_EQ(owner.values[701], 1.0f);
    // A 14-bit value below 128 is still one of 16383; NRPN data without its 38 is one of 127.
    table.applyParsedControllerInput(0, 3 * 128 + 10, 100, kLearnController, true, true);
    EXPECT_FLOAT_EQ(owner.values[701], 100.0f / 16383.0f);
    // The last argument tells how fine the data is. The same 100 is about 0.006 of 16383 but about
    // 0.787 of 127, and the number alone can't decide between them.
    table.applyParsedControllerInput(0, 3 * 128 + 10, 100, kLearnController, true, false);
    EXPECT_FLOAT_EQ(owner.values[701], 100.0f / 127.0f);
}

TEST_F(Table, RangeAndCaptures)
{
    const int i = table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    ASSERT_GE(i, 0);
    // Shape the learn through the archive form, as a file would.
    std::string text = writeElement("X", [&](ArchiveElement& e) { table.writePartLearns(e, "K", 700); });
    // The range attributes go in before the first '>', inside the element's start tag, where the
    // reader finds them beside the learn that was just written.
    text.insert(text.find('>'), " KMidiRBE0=\"1\" KMidiRBN0=\"20\" KMidiRBX0=\"40\"");
    table.clearLearns(false, false);
    ASSERT_TRUE(readElement(text, [&](ArchiveElement& e) { table.readPartLearns(e, "K", 700); }));
    // Over the range 20 to 40 the value is (30 - 20) / (40 - 20) = 0.5. A 10 counts as 20 and
    // gives 0.
    EXPECT_FLOAT_EQ(sendCc(7, 30), 0.5f);
    EXPECT_FLOAT_EQ(sendCc(7, 10), 0.0f) << "clamped into the range";

    // With the last setting false, values beyond the range are ignored rather than clamped, so 50
    // leaves the 0.3 alone.
    table.setParserSettings(true, false, -1, false);
    owner.values[700] = 0.3f;
    EXPECT_FLOAT_EQ(sendCc(7, 50), 0.3f) << "outside the range without acceptOutside";
}

TEST_F(Table, LearnByControlThenParameterAndDuplicates)
{
    table.beginLearn(false, -1);
    // False doesn't mean that the control was lost: controller 20 on channel 2 is remembered, and
    // learnParameter completes the learn with it.
    EXPECT_FALSE(table.capture(2, 20, kLearnController, 5, false)) << "the target is still missing";
    table.learnParameter(900);
    EXPECT_FALSE(table.isLearning());
    EXPECT_EQ(table.getLearnOfParam(0, 900), 20);
    table.applyControllerInput(2, 20, 127, kLearnController, false);
    EXPECT_FLOAT_EQ(owner.values[900], 1.0f);

    EXPECT_LT(table.addLearn(900, kLearnController, 20, 2, false, false, false, nullptr, 0), 0)
        << "a second identical learn is dropped";
    table.beginLearn(false, -1);
    table.learnParameter(900);
    // This time the parameter comes first and the control completes the learn. The message is
    // still taken although the resulting duplicate is not stored, so the return value doesn't
    // prove that a learn was added.
    EXPECT_TRUE(table.capture(2, 20, kLearnController, 5, false));
    EXPECT_EQ(table.getLearnOfParam(1, 900), -1) << "the learned duplicate is dropped too";
}

TEST_F(Table, AControlArrivingInACaptureWindowForALearnArmedSinceGoesToThatLearn)
{
    // A capture learn takes controller 20 at value 10; within its window a plain learn of another target is
    // armed and controller 22 moves: the capture ends, the plain learn takes 22, the capture keeps 20.
    table.startCaptureLearn(700, nullptr, 0, nullptr);
    ASSERT_TRUE(table.capture(0, 20, kLearnController, 10, false));
    table.beginLearn(false, kLearnController);
    ASSERT_GE(table.assignLearnTarget(900, nullptr, 0), 0);
    EXPECT_TRUE(table.capture(0, 22, kLearnController, 100, false));
    EXPECT_FALSE(table.isLearning());
    MidiParamCtrlTableEntry captured;
    ASSERT_GE(table.findLearn(700, -1, -1, -1, -1, nullptr, 0, &captured), 0);
    EXPECT_EQ(captured.controller, 20);
    ASSERT_EQ(captured.captures.size(), 1u);
    EXPECT_EQ(captured.captures[0].midiValue, 10);
    MidiParamCtrlTableEntry plain;
    ASSERT_GE(table.findLearn(900, -1, -1, -1, -1, nullptr, 0, &plain), 0);
    EXPECT_EQ(plain.controller, 22);
    EXPECT_TRUE(plain.captures.empty());
    // Asks for a second learn of 700. There must be none, or controller 22 would have been given
    // to the capture learn too.
    EXPECT_LT(table.findLearn(700, -1, -1, -1, -1, nullptr, 1), 0);
}

TEST_F(Table, HostAutomationSlots)
{
    table.beginLearn(false, kLearnHostAutomation);
    // A host automation learn needs no incoming message: naming the parameter is enough, and it
    // gets the first free id, here 0.
    table.learnParameter(3300);
    EXPECT_EQ(table.getHostAutomationIdForParam(3300), 0);
    EXPECT_EQ(table.getParamForHostAutomationId(0), 3300);
    EXPECT_EQ(table.getParamForHostAutomationId(1), -1);
    // Id 0 is already in use, so filling from 1 upwards leaves no id free and the next learn has
    // to end without one.
    for (int id = 1; id < MidiLearnManager::kHostAutomationIds; ++id)
        ASSERT_GE(table.addLearn(4000 + id, kLearnHostAutomation, id, -1, false, false, false, nullptr, 0), 0);
    EXPECT_EQ(table.firstFreeHostAutomationId(), -1);
    table.beginLearn(false, kLearnHostAutomation);
    table.learnParameter(5000);
    EXPECT_EQ(table.getHostAutomationIdForParam(5000), -1) << "no slot left";
    table.clearLearns(true, false);
    EXPECT_EQ(table.getParamForHostAutomationId(0), -1);
    EXPECT_EQ(table.firstFreeHostAutomationId(), 0);
}

TEST_F(Table, UnlearnByTouchingTheControl)
{
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    // In this mode the captured control removes the learn it belongs to, so the same controller
    // has no effect on the parameter afterwards.
    table.setUnlearnMode(2);
    table.capture(0, 7, kLearnController, 1, false);
    EXPECT_EQ(table.getLearnOfParam(0, 700), -1);
    owner.values[700] = 0.2f;
    EXPECT_FLOAT_EQ(sendCc(7, 127), 0.2f);
}

TEST_F(Table, NoteLearnConsumesNotesAndSetsOnOff)
{
    table.addLearn(700, kLearnNote, 60, -1, false, false, false, nullptr, 0);
    EXPECT_TRUE(table.applyControllerInput(0, 60, 100, kLearnNote, false));
    EXPECT_FLOAT_EQ(owner.values[700], 1.0f);
    // The release is matched to the note learn although it arrives under its own type. True means
    // that the table took the note; 61 has no learn and is left to the caller.
    EXPECT_TRUE(table.applyControllerInput(0, 60, 0, kLearnNoteOff, false));
    EXPECT_FLOAT_EQ(owner.values[700], 0.0f);
    EXPECT_FALSE(table.applyControllerInput(0, 61, 100, kLearnNote, false));
}

TEST_F(Table, LearnTexts)
{
    table.setParserSettings(true, false, 0, true);
    table.addLearn(700, kLearnController, 1, 0, true, false, false, nullptr, 4);
    table.addLearn(701, kLearnController, 5000, 0, false, false, true, nullptr, 0);
    table.addLearn(702, kLearnProgramChange, 9, 0, false, true, false, nullptr, 0);
    table.addLearn(703, kLearnHostAutomation, 3, -1, false, false, false, nullptr, 0);
    // Controller 1 is shown with its fine partner 1 + 32 = 33 because high-resolution pairs are
    // on. The choice count comes from the last argument of addLearn, and the NRPN number gets a
    // thousands separator.
    const char* expected[] = {"CC HiRes(33) 1 (4 choices) Inverted", "NRPN 5,000", "Program Change 9 Toggled",
                              "Host Automation ID: 3"};
    for (int i = 0; i < 4; ++i)
    {
        XjString text("");
        table.describeLearn(i, text, false);
        EXPECT_STREQ(text.getText(), expected[i]);
    }
}

TEST_F(Table, ApplyingLearnsNeitherAllocatesNorLocks)
{
    // Fills channels 0 to 3 with 128 controllers each. Channel 1, controller 7 is entry 1 * 128 +
    // 7 = 135, which is parameter 835, the one checked at the end.
    for (int i = 0; i < 512; ++i)
        table.addLearn(700 + i, kLearnController, i % 128, i / 128, false, false, false, nullptr, 0);
    table.setParserSettings(true, false, -1, true);
    // The counter starts after the table is filled, so allocations made by adding learns don't
    // count.
    AllocationCounter counter;
    LearnControllerParse parse;
    for (int v = 0; v < 128; ++v)
    {
        table.parseController(1, 7, v, false, parse);
        table.applyControllerInput(1, parse.number, parse.value, kLearnController, false);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_FLOAT_EQ(owner.values[700 + 128 + 7], 1.0f);
}

TEST_F(Table, AudioThreadReadsWhileTheEditorEdits)
{
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        for (int round = 0; round < 300; ++round)
        {
            // Each round builds the table up and empties it again, so the reader meets it at many
            // sizes between none and all of these learns.
            for (int i = 0; i < 20; ++i)
                table.addLearn(700 + i, kLearnController, 7, 0, false, false, false, nullptr, 0);
            table.addLearn(800, kLearnHostAutomation, 4, -1, false, false, false, nullptr, 0);
            table.clearLearns(false, false);
        }
        stop.store(true);
    });
    long reads = 0;
    // The limit on reads ends the loop even if the editor is slow to finish.
    while (!stop.load() && reads < 5000000)
    {
        table.applyControllerInput(0, 7, 127, kLearnController, false);
        const int param = table.getParamForHostAutomationId(4);
        // Id 4 is either unassigned or belongs to 800. Another number would mean that the reader
        // saw an entry half written.
        ASSERT_TRUE(param == -1 || param == 800) << param;
        ++reads;
    }
    editor.join();
    // Input of 127 can write nothing but 1, and 0 is the starting value, so a value in between
    // would come from a damaged learn.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(owner.values[700 + i] == 0.0f || owner.values[700 + i] == 1.0f);
}

TEST_F(Table, ChannelsFreedAndBoundAgain)
{
    table.addLearn(700, kLearnController, 7, 3, false, false, false, nullptr, 0);
    EXPECT_FLOAT_EQ(sendCc(7, 127, 9), 0.0f);
    table.setChannelsFree(false, true);
    EXPECT_FLOAT_EQ(sendCc(7, 127, 9), 1.0f) << "freed from its channel";
    // Binding again brings back channel 3, so freeing must not overwrite the channel stored in the
    // learn. The value is reset because the freed input left it at 1.
    table.setChannelsFree(false, false);
    owner.values[700] = 0.0f;
    EXPECT_FLOAT_EQ(sendCc(7, 127, 9), 0.0f);
    EXPECT_FLOAT_EQ(sendCc(7, 127, 3), 1.0f);
}

TEST_F(Table, HostAutomationOfAMenuTravelsAsChoices)
{
    table.addLearn(700, kLearnHostAutomation, 2, -1, false, false, false, nullptr, 4);
    // Four choices: the host's 0..1 falls into quarters; the engine stores the choice's encoding.
    const struct
    {
        float host;
        // 0.3 * 4 = 1.2 falls into choice 1 and 0.6 * 4 = 2.4 into choice 2. At 1.0 the product is
        // 4, one past the end, so the result has to be held at 3.
        int choice;
    } cases[] = {{0.0f, 0}, {0.3f, 1}, {0.6f, 2}, {1.0f, 3}};
    for (const auto& c : cases)
    {
        const float engineValue = table.normalizedToChoice(700, c.host);
        EXPECT_EQ(paramToInt(engineValue), c.choice) << c.host;
        // The way back divides by the last choice, 3, so that the ends land on 0 and 1. A host
        // value is therefore not returned as sent: 0.3 comes back as 1/3.
        EXPECT_FLOAT_EQ(table.choiceToNormalized(700, engineValue), static_cast<float>(c.choice) / 3.0f);
    }
    EXPECT_FLOAT_EQ(table.normalizedToChoice(701, 0.3f), 0.3f) << "a parameter without the learn";
}
