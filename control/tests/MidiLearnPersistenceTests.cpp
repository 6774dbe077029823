/*
 * Checks that MIDI learns survive being written as archive attributes and read into another table.
 * The tests compare tables through describeAll, whose texts hold parameter, channel and
 * description, so a lost, extra or reordered learn changes the list. The first test covers one
 * parameter's learns inside a part's element, the second a whole table in its own element, and the
 * third hand-written input that mixes valid learns with out-of-range ones.
 */
#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** Every complete learn's text, in table order. */
std::vector<std::string> describeAll(MidiLearnManager& table)
{
    std::vector<std::string> texts;
    MidiParamCtrlTableEntry r;
    // The list ends at the first index getLearnAt refuses, so an empty table gives an empty list.
    for (int i = 0; table.getLearnAt(i, r); ++i)
    {
        XjString text("");
        text.appendFormat("%d ch%d: ", r.param, r.channel);
        r.describe(text, false, -1, table.isEnabled(r));
        texts.emplace_back(text.getText());
    }
    return texts;
}
} // namespace

TEST(MidiLearnPersistence, PartLearnAttributesRoundTrip)
{
    FakeLearnOwner owner;
    MidiLearnManager table(owner);
    // Local parameter 40 on base 662 is table parameter 702; the reading table is given the same
    // base so that the ids match.
    table.setIdBase(662);
    // Three learns of local parameter 40; the third with one captured value.
    table.addLearn(702, kLearnController, 7, 0, false, false, false, nullptr, 0);
    table.addLearn(702, kLearnNote, 60, 3, true, true, false, nullptr, 0);
    table.addLearn(702, kLearnController, 1000, -1, false, false, true, nullptr, 5);
    XjString filler("");
    std::string text = writeElement("Part", [&](ArchiveElement& e) { table.writePartLearns(e, "Cutoff", 40); });
    EXPECT_NE(text.find("CutoffMidiLearnIDnum2=\"1000\""), std::string::npos) << text;
    // Attribute numbers start at 0, so three learns use num0 to num2 and num3 would be a fourth.
    EXPECT_EQ(text.find("CutoffMidiLearnIDnum3"), std::string::npos);
    // A captured value for the third learn, as a file carries it.
    text.insert(text.find('>'), " CutoffCapM2:0=\"90\" CutoffCapP2:0=\"0.75\" CutoffCapM2:1=\"40\" CutoffCapP2:1=\"0.25\"");

    FakeLearnOwner otherOwner;
    MidiLearnManager other(otherOwner);
    other.setIdBase(662);
    ASSERT_TRUE(readElement(text, [&](ArchiveElement& e) { other.readPartLearns(e, "Cutoff", 40); }));
    // The inserted text gave value 90 before value 40; the captures come out in value order, each
    // keeping its own setting.
    const std::vector<std::string> expected = {"702 ch0: CC 7", "702 ch3: Note C0 Inverted Toggled",
                                               "702 ch-1: NRPN 1,000 Captured 40=0.25, 90=0.75 (5 choices)"};
    EXPECT_EQ(describeAll(other), expected);

    // Written again, the captures come back under their attribute names, sorted.
    const std::string again =
        writeElement("Part", [&](ArchiveElement& e) { other.writePartLearns(e, "Cutoff", 40); });
    EXPECT_NE(again.find("CutoffCapM2:0=\"40\""), std::string::npos) << again;
    EXPECT_NE(again.find("CutoffCapM2:1=\"90\""), std::string::npos) << again;
}

TEST(MidiLearnPersistence, WholeTableThroughTheMidiLearnElement)
{
    FakeLearnOwner owner;
    MidiLearnManager table(owner);
    LearnEntry patch{XjString("Warm Pad"), XjString("Factory")};
    table.addLearn(700, kLearnController, 74, 0, false, false, false, nullptr, 0);
    table.addLearn(132, kLearnHostAutomation, 12, -1, false, false, false, nullptr, 0);
    table.addLearn(kLearnPatchTarget + 2, kLearnProgramChange, 5, 1, false, false, false, &patch, 0);
    XjString text("");
    ArchiveElement out;
    out.outputText = &text;
    table.writeLearns(out);

    FakeLearnOwner otherOwner;
    MidiLearnManager other(otherOwner);
    // This learn is not in the written text: if the clear left it behind, the comparison below
    // would see a fourth entry.
    other.addLearn(800, kLearnController, 1, 0, false, false, false, nullptr, 0);
    // The owner clears the table before a document is read; reading adds.
    other.clearForMultiRead(false);
    ASSERT_TRUE(readElement(text.getText(), [&](ArchiveElement& e) { other.readLearns(e); }));
    EXPECT_EQ(describeAll(other), describeAll(table)) << text.getText();
    // Looks up the other way, from host automation id to parameter, which comparing the lists does
    // not exercise.
    EXPECT_EQ(other.getParamForHostAutomationId(12), 132);
}

TEST(MidiLearnPersistence, InvalidLearnsFromFilesAreDropped)
{
    FakeLearnOwner owner;
    MidiLearnManager table(owner);
    // The root's learns 0 and 1 are bad and 2 is good, and of parameter 700's four only the last
    // is good, so a dropped learn must not end the reading of later ones. VN1 133 is 128 + 5,
    // hence part 1, layer 5.
    const std::string text = "<MIDIlearn Ch0=\"0\" Kind0=\"176\" ID0=\"7\" End0=\"0\" NRPN0=\"0\" Patch0=\"A\" Lib0=\"L\" "
                             "PN0=\"9\" "
                             "Ch1=\"0\" Kind1=\"176\" ID1=\"8\" End1=\"0\" NRPN1=\"0\" Voice1=\"B\" Lib1=\"L\" "
                             "VN1=\"133\" "
                             "Ch2=\"0\" Kind2=\"176\" ID2=\"9\" End2=\"0\" NRPN2=\"0\" Patch2=\"C\" Lib2=\"L\" "
                             "PN2=\"7\">\n"
                             "<Param id=\"99999\" PMidiLearnIDnum0=\"7\" PMidiLearnChannel0=\"0\"></Param>\n"
                             "<Param id=\"700\" PMidiLearnIDnum0=\"300\" PMidiLearnChannel0=\"0\" "
                             "PMidiLearnIDnum1=\"7\" PMidiLearnChannel1=\"40\" "
                             "PMidiLearnIDnum2=\"7\" PMidiLearnChannel2=\"0\" PMidiLearnDevice2=\"3\" "
                             "PMidiLearnIDnum3=\"8\" PMidiLearnChannel3=\"2\"></Param>\n"
                             "</MIDIlearn>\n";
    ASSERT_TRUE(readElement(text, [&](ArchiveElement& e) { table.readLearns(e); }));
    // Part 9, layer 5 of part 1, parameter 99999, controller 300, channel 40 and kind 3 are dropped.
    const std::vector<std::string> expected = {"700 ch2: CC 8", "888888895 ch0: CC 9"};
    // Patch2 with PN2 7 appears as 888888888 + 7, listed after parameter 700 although its
    // attributes come first in the text.
    EXPECT_EQ(describeAll(table), expected);
}
