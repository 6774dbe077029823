// Learns that capture a menu's entry by its name: the captured names are played from the table's
// audio-thread copy without allocating, one controller holds several names, and names the audio thread
// cannot play are refused when the learn starts.

#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct TextCapture : ::testing::Test
{
    FakeLearnOwner owner;
    MidiLearnManager table{owner};

    /** Captures name for param 700 on controller 20 at value; the window is closed afterwards. */
    void captureName(const char* name, int value)
    {
        ASSERT_TRUE(table.startCaptureLearn(700, name, 0, nullptr)) << name;
        ASSERT_TRUE(table.capture(0, 20, kLearnController, value, false)) << name;
        table.cancelCapture();
    }
};
} // namespace

TEST_F(TextCapture, NamesCapturedOnOneControllerArePlayedByNameWithoutAllocating)
{
    captureName("Fuzz", 10);
    captureName("Chorus", 100);

    // One learn holds both names: learns side by side on one controller would each answer every value.
    MidiParamCtrlTableEntry learn;
    ASSERT_EQ(table.getLearnOfParam(0, 700, &learn), 20);
    EXPECT_EQ(table.getLearnOfParam(1, 700), -1);
    EXPECT_EQ(learn.choices, kTextCaptureChoices);
    ASSERT_EQ(learn.captures.size(), 2u);
    EXPECT_EQ(learn.captures[0].midiValue, 10);
    EXPECT_STREQ(learn.captures[0].text.getText(), "Fuzz");
    EXPECT_EQ(learn.captures[1].midiValue, 100);
    EXPECT_STREQ(learn.captures[1].text.getText(), "Chorus");

    // Exact values, the nearest lower capture, and below all captures the lowest one.
    const struct
    {
        int value;
        const char* name;
    } cases[] = {{10, "Fuzz"}, {100, "Chorus"}, {50, "Fuzz"}, {127, "Chorus"}, {0, "Fuzz"}};
    char played[std::size(cases)][64] = {};
    long allocations = -1;
    {
        AllocationCounter counter;
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            owner.lastText[0] = 0;
            table.applyControllerInput(0, 20, cases[i].value, kLearnController, false);
            std::memcpy(played[i], owner.lastText, sizeof(played[i]));
        }
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_STREQ(played[i], cases[i].name) << "value " << cases[i].value;

    // A toggle has no name to play: nothing is set.
    table.setToggled(true, 700);
    owner.applied.clear();
    table.applyControllerInput(0, 20, 127, kLearnController, false);
    EXPECT_TRUE(owner.applied.empty());
}

TEST_F(TextCapture, NamesTheAudioThreadCannotPlayAreRefusedWhenTheLearnStarts)
{
    const std::string longest(MidiLearnManager::kMaxLearnTextBytes - 1, 'x');
    const std::string tooLong(MidiLearnManager::kMaxLearnTextBytes, 'x');
    const struct
    {
        const char* what;
        int param;
        std::string name;
        bool ownerTakesNames, started;
        const char* refusal;
    } cases[] = {
        {"the longest name", 700, longest, true, true, nullptr},
        {"a name one byte too long", 700, tooLong, true, false,
         "Unable to capture-learn this entry: its name is too long."},
        {"a target that takes no names", 700, "Fuzz", false, false,
         "Unable to capture-learn this control: its entries cannot be chosen by a MIDI control."},
        {"a browser entry (loaded by its entry, not its name)", kLearnPatchTarget, tooLong, false, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeLearnOwner caseOwner;
        MidiLearnManager caseTable(caseOwner);
        caseOwner.acceptsText = c.ownerTakesNames;
        const LearnEntry entry{XjString(c.name.c_str()), XjString("Library")};
        const bool isEntry = c.param > kLearnEntryBase;
        EXPECT_EQ(caseTable.startCaptureLearn(c.param, c.name.c_str(), 0, isEntry ? &entry : nullptr), c.started);
        EXPECT_EQ(caseTable.isLearning(), c.started);
        EXPECT_EQ(caseTable.recordCount(), c.started ? 1 : 0) << "a refused learn leaves the table alone";
        if (c.refusal != nullptr)
        {
            ASSERT_EQ(caseOwner.refusals.size(), 1u);
            EXPECT_EQ(caseOwner.refusals[0], c.refusal);
        }
        else
            EXPECT_TRUE(caseOwner.refusals.empty());
    }
}

TEST_F(TextCapture, AStoredNameTooLongToPlayIsNeverPlayedCutShort)
{
    // Learns that arrive whole (a copy, a document) skip the start's check: their names are checked when
    // the table is published for the audio thread.
    for (const std::string& name : {std::string("Chorus"), std::string(MidiLearnManager::kMaxLearnTextBytes, 'x')})
    {
        FakeLearnOwner caseOwner;
        MidiLearnManager caseTable(caseOwner);
        MidiParamCtrlTableEntry learn;
        learn.param = 700;
        learn.controller = 20;
        learn.channel = 0;
        learn.choices = kTextCaptureChoices;
        learn.addCapture(10, -1.0f, name.c_str(), 0, 255, nullptr);
        ASSERT_GE(caseTable.addLearnCopy(learn, 700), 0);
        caseTable.applyControllerInput(0, 20, 10, kLearnController, false);
        if (name.size() < static_cast<size_t>(MidiLearnManager::kMaxLearnTextBytes))
        {
            ASSERT_EQ(caseOwner.applied.size(), 1u);
            EXPECT_EQ(caseOwner.lastText, name);
        }
        else
            EXPECT_TRUE(caseOwner.applied.empty()) << "a cut name could choose another entry";
    }
}
