/*
 * Follows MIDI events through the master to the learn table and the parts, then checks the tools
 * that work on learns. The MasterMidi tests send event lists to a ToneMaster whose learn table is
 * a fake that records what was applied, and compare that with what the parts received. The
 * MasterLearnTools tests use a full KestrinMasterEngine with its own MidiLearnManager to cover
 * reports, copying part 1's learns, moved custom controls, menu values and flex learns. Part
 * numbers in comments count from 1, while indexes and channels in the code count from 0.
 */
#include "control/MidiLearnManager.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/RankingDatabase.h"
#include "foundation/ObjectArchive.h"
#include "foundation/ChoiceValues.h"
#include "engine/part/CustomControlInfo.h"
#include "engine/part/PartParamLayout.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
class MasterMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        master->setMidiLearnTable(&learn);
        // Channel -1 lets a part take events of any channel, so the tests can expect the same
        // events in all eight parts.
        for (int i = 0; i < 8; ++i)
            master->part(i).setMidiChannel(-1);
    }
    // Processing is finished when this returns, so tests read the parts and messages straight
    // afterwards.
    void send(MasterEventList& events) { master->processEvents(events.asVstEvents()); }

    // The master is given this table's address. Members are destroyed in reverse order, so
    // declaring the table first keeps it alive until the master is gone.
    FakeLearnTable learn;
    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterMidi, LearnedNoteOnIsConsumedButNoteOffPasses)
{
    // A learn here is status, channel and number; the note-off has status 0x80 and so does not
    // match it.
    learn.learns.push_back({0x90, 0, 60});
    MasterEventList events;
    events.addMidi(0x90, 60, 100, 0);
    events.addMidi(0x80, 60, 0, 10);
    send(events);
    for (int i = 0; i < 8; ++i)
    {
        // The consumed note keeps its place in the list with status 0, so each part still counts
        // two events and the note-off stays second.
        const auto& got = master->part(i).received;
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].status, 0); // neutralised: no part plays it
        EXPECT_EQ(got[1].status, 0x80);
    }
    EXPECT_EQ(learn.applied, (std::vector<int>{100}));
}

TEST_F(MasterMidi, UnlearnedControllerReachesEveryPartUnchanged)
{
    MasterEventList events;
    // The low four bits of the status are the channel, so 0xB3 is a controller on channel 4.
    events.addMidi(0xB3, 7, 99, 4);
    send(events);
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_EQ(master->part(i).received.size(), 1u);
        EXPECT_EQ(master->part(i).received[0].status, 0xB3);
        EXPECT_EQ(master->part(i).received[0].d1, 7);
        EXPECT_EQ(master->part(i).received[0].d2, 99);
        EXPECT_EQ(master->part(i).received[0].frame, 4);
    }
}

TEST_F(MasterMidi, NrpnReachesLearnAsOneNumberPartsGetRawControllers)
{
    // Controllers 99 and 98 carry the upper and lower seven bits of the number: 2 and 5 give 2 *
    // 128 + 5 = 261. Four messages lead to a single applied value, while the parts still get all
    // four.
    learn.learns.push_back({0xB0, 0, 2 * 128 + 5});
    MasterEventList events;
    events.addMidi(0xB0, 99, 2, 0);
    events.addMidi(0xB0, 98, 5, 0);
    events.addMidi(0xB0, 6, 1, 0);
    events.addMidi(0xB0, 38, 77, 0);
    send(events);
    // The learn sees the NRPN number as its value.
    EXPECT_EQ(learn.applied, (std::vector<int>{2 * 128 + 5}));
    const auto& got = master->part(0).received;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].d1, 99);
    EXPECT_EQ(got[3].d1, 38);
    EXPECT_EQ(got[3].d2, 77);
}

TEST_F(MasterMidi, MpeConfigurationPicksTheZoneByChannel)
{
    master->setMpeEnabled(true);
    MasterEventList events;
    events.addMidi(0xBF, 101, 7, 0); // channel 16: upper zone, 7 members
    send(events);
    EXPECT_EQ(master->getMpe().zones[1].memberCount, 7);
    // Without clearing, the next send would repeat the earlier events as well.
    events.clear();
    events.addMidi(0xB0, 101, 3, 0); // channel 1: lower zone
    send(events);
    EXPECT_EQ(master->getMpe().zones[0].memberCount, 3);
    events.clear();
    // The value 200 lies outside the seven-bit MIDI range on purpose, to reach the upper limit;
    // status 0xB2 makes it land in channels[2].
    events.addMidi(0xB2, 100, 200, 0); // bend range clamped to 2..96
    send(events);
    EXPECT_EQ(master->getMpe().channels[2].pitchBendRange, 96);
}

TEST_F(MasterMidi, CaptureCompletesALearn)
{
    // While the table waits, the next controller becomes the learn. Unlike input that matches a
    // finished learn, the captured event still reaches the parts.
    learn.waiting = true;
    MasterEventList events;
    events.addMidi(0xB1, 20, 64, 0);
    send(events);
    ASSERT_EQ(learn.learns.size(), 1u);
    EXPECT_EQ(learn.learns[0].d1, 20);
    XjString text;
    EXPECT_TRUE(master->takeMessage(0, text));
    EXPECT_STREQ(text.getText(), "Learn done");
    EXPECT_EQ(master->part(0).received.size(), 1u);
}

TEST_F(MasterMidi, MonitorModePostsTheController)
{
    master->setControllerMonitorMode(1);
    MasterEventList events;
    events.addMidi(0xB0, 21, 5, 0);
    send(events);
    XjString text;
    EXPECT_TRUE(master->takeMessage(5, text));
}

TEST_F(MasterMidi, ALearnThatActsPostsItsActivityUnlessTheMonitorIsOn)
{
    learn.learns.push_back({0xB0, 0, 21});
    XjString text;
    // Message kind 4 is the learn activity. Controller 22 has no learn and posts nothing;
    // controller 21 has one, but with the monitor on its activity is held back.
    struct Case
    {
        int monitor, controller;
        bool posted;
    } cases[] = {{0, 21, true}, {0, 22, false}, {1, 21, false}};
    for (const Case& c : cases)
    {
        master->setControllerMonitorMode(c.monitor);
        MasterEventList events;
        events.addMidi(0xB0, c.controller, 5, 0);
        send(events);
        EXPECT_EQ(master->takeMessage(4, text), c.posted) << c.monitor << " " << c.controller;
        // Takes the monitor's own message away, so that it does not stay behind for the next case.
        master->takeMessage(5, text);
    }
}

TEST_F(MasterMidi, StandaloneCommand)
{
    // The second case differs from the first in its first and last byte and still posts, so
    // neither decides the match. The last case changes one byte in the middle and is not
    // recognised.
    struct Case
    {
        unsigned char bytes[10];
        bool posts;
    } cases[] = {
        {{0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7}, true},
        {{0x00, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, true},  // first byte not compared
        {{0xF0, 0x00, 0x96, 0x97, 0x01, 0x01, 0x00, 0x00, 0x00, 0xF7}, false}, // swallowed, no action
        {{0xF0, 0x00, 0x96, 0x98, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7}, false}, // not the command
    };
    for (const Case& c : cases)
    {
        MasterEventList events;
        events.addSysEx(reinterpret_cast<const char*>(c.bytes), 10, 0);
        send(events);
        XjString text;
        EXPECT_EQ(master->takeMessage(6, text), c.posts);
    }
    // The same bytes are now given to the handler directly. The length counts too: the recognised
    // command is refused when the event claims 9 bytes instead of 10.
    Vst2::VstMidiSysexEvent event{};
    event.type = Vst2::kVstSysExType;
    event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(cases[0].bytes));
    event.dumpBytes = 10;
    EXPECT_TRUE(master->handleStandaloneCommand(event));
    event.dumpBytes = 9;
    EXPECT_FALSE(master->handleStandaloneCommand(event));
    event.dumpBytes = 10;
    event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(cases[3].bytes));
    EXPECT_FALSE(master->handleStandaloneCommand(event));
}

TEST_F(MasterMidi, HostAutomationMapping)
{
    EXPECT_EQ(master->getParamForHostAutomationId(3), 132);
    EXPECT_EQ(master->getHostAutomationIdForParam(132), 3);
    EXPECT_EQ(master->getHostAutomationIdForParam(133), -1);
    // The mapping comes from the learn table, so without a table id 3 has no parameter and gives
    // -1, just as an unmapped parameter does.
    master->setMidiLearnTable(nullptr);
    EXPECT_EQ(master->getParamForHostAutomationId(3), -1);
}

TEST(MasterEventListTest, CapacityAndRecords)
{
    MasterEventList list;
    for (int i = 0; i < MasterEventList::kCapacity; ++i)
        ASSERT_TRUE(list.addMidi(0x90, i % 128, 1, i));
    // A full list refuses the event and keeps its size, so callers have to look at the result to
    // notice a dropped event.
    EXPECT_FALSE(list.addMidi(0x90, 1, 1, 0));
    EXPECT_EQ(list.size(), MasterEventList::kCapacity);
    list.clear();
    const char bytes[3] = {1, 2, 3};
    ASSERT_TRUE(list.addSysEx(bytes, 3, 7));
    const auto* sysex = reinterpret_cast<const Vst2::VstMidiSysexEvent*>(list.at(0));
    // The record points at the caller's bytes and holds no copy, so the buffer must stay alive
    // until the list has been processed.
    EXPECT_EQ(sysex->sysexDump, bytes);
    EXPECT_EQ(sysex->dumpBytes, 3);
    EXPECT_EQ(sysex->deltaFrames, 7);
}

TEST(MasterLearnTools, ReportAndCopyOfPartOneLearns)
{
    useFreshXdgFolders();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    XjString html("");
    master.writeMidiLearnReport(html);
    EXPECT_STREQ(html.getText(),
                 "<HTML><TITLE>MIDI Learn Assignments</TITLE><BODY bgcolor=\"silver\"><H3>MIDI Learn Assignments</H3>"
                 "<table cellspacing=\"5\"><tr><td></td><td></td></tr><tr><td></td><td>  <table cellspacing=\"5\">"
                 "</table> </td></tr></table>\n</BODY></HTML>");

    MidiLearnManager& learns = *master.getMidiLearnManager();
    // Parameters of a part lie in one block per part, so the same setting of another part is found
    // by adding kParamsPerPart for each part; the levels lie side by side from kLevelId.
    const int cutoff = ZuzavUvivurEngine::partFlatId(0) + 310;
    learns.addLearn(cutoff, kLearnController, 74, 0, false, false, false, nullptr, 0);
    learns.addLearn(ZuzavUvivurEngine::kLevelId, kLearnController, 7, 0, false, false, false, nullptr, 0);
    // A stale learn of part 3 goes.
    learns.addLearn(ZuzavUvivurEngine::partFlatId(2) + 20, kLearnController, 20, 5, false, false, false, nullptr, 0);
    master.copyPartLearns();
    for (int part = 0; part < 8; ++part)
    {
        MidiParamCtrlTableEntry r;
        // Each copy keeps the controller number but listens on its own part's channel: part index
        // 3 answers to CC 74 on channel index 3.
        EXPECT_EQ(learns.getLearnOfParam(0, cutoff + part * ZuzavUvivurEngine::kParamsPerPart, &r), 74) << part;
        EXPECT_EQ(r.channel, part);
        EXPECT_EQ(learns.getLearnOfParam(0, ZuzavUvivurEngine::kLevelId + part, &r), 7) << part;
        EXPECT_EQ(r.channel, part);
    }
    // Part 1 has no learn on its parameter 20, so copying leaves part 3 without one there.
    EXPECT_EQ(learns.getLearnOfParam(0, ZuzavUvivurEngine::partFlatId(2) + 20), -1);

    master.writeMidiLearnReport(html);
    // The report counts channels from 1, so Channel=2 is the copy made for part index 1.
    EXPECT_NE(std::string(html.getText()).find("</td><td>CC 74</td><td>Channel=2</td></tr>"), std::string::npos)
        << html.getText();
    master.cleanup();
}

TEST(MasterLearnTools, LearnsFollowCustomControlsThatALoadMoves)
{
    useFreshXdgFolders();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    // A negative target gives a control without targets, as used for the multi control below.
    auto knob = [](int page, int target) {
        CustomControlInfo c;
        c.kind = 1;
        c.page = page;
        if (target >= 0) c.addTarget(target, false);
        return c;
    };
    // A patch with custom controls 0 and 1, written by part 1.
    auto& source = *static_cast<KestrinEngine*>(master.getPart(0));
    source.storeCustomControl(0, knob(0, kLayerBase + 303));
    source.storeCustomControl(1, knob(1, kLayerBase + 304));
    const std::string file = std::string(std::getenv("XDG_DATA_HOME")) + "/Moved.prt_nbr";
    ASSERT_EQ(source.savePatchFile(file.c_str(), "Nimbra"), 1);

    // Part 2 holds a multi control in slot 0, so the patch's controls land in slots 1 and 2: a chain
    // of moves (0 -> 1, 1 -> 2) whose learns must each arrive at their own new slot.
    auto& part = *static_cast<KestrinEngine*>(master.getPart(1));
    // A control on the multi page belongs to the multi, so the patch load leaves it in slot 0 and
    // places its own controls after it.
    part.storeCustomControl(0, knob(XjSynthEngine::kMultiPage, -1));
    MidiLearnManager& learns = *master.getMidiLearnManager();
    const int base = ZuzavUvivurEngine::partFlatId(1) + kCustomControlBase;
    learns.addLearn(base, kLearnController, 20, 1, false, false, false, nullptr, 0);
    learns.addLearn(base + 1, kLearnController, 21, 1, false, false, false, nullptr, 0);
    ASSERT_EQ(part.loadPatchFromFile(file.c_str(), "Nimbra", static_cast<int>(0xdfffffff)), 1);
    // Moved one after the other in ascending order, controller 20 would reach slot 1 and then be
    // carried on to slot 2 together with 21. Here slot 0 ends empty, 20 sits on slot 1 and 21 on
    // slot 2.
    EXPECT_EQ(learns.getLearnOfParam(0, base), -1);
    EXPECT_EQ(learns.getLearnOfParam(0, base + 1), 20);
    EXPECT_EQ(learns.getLearnOfParam(0, base + 2), 21);
    master.cleanup();
}

TEST(MasterLearnTools, LearnedMenuValuesAreQuantisedAndLayerAOctaveMovesEveryLayer)
{
    useFreshXdgFolders();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    MidiLearnManager& learns = *master.getMidiLearnManager();
    const int base = ZuzavUvivurEngine::partFlatId(2);
    // The octave of layer A is parameter 19 and the other layers follow at steps of 422: 441, 863
    // and 1285.
    constexpr int kOctaveA = 19, kOctaveStride = 422;
    // A menu of 7 octaves learned to controller 30 on channel 3.
    learns.addLearn(base + kOctaveA, kLearnController, 30, 2, false, false, false, nullptr, 7);
    // Seven choices run from 0 to 6. Value 40 is about 0.31 of the controller's range and gives
    // choice 2; the full value 127 gives the last choice, 6, not 7.
    struct Case
    {
        int value, choice;
    } cases[] = {{0, 0}, {40, 2}, {127, 6}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(learns.applyControllerInput(2, 30, c.value, kLearnController, false));
        // The learn names layer A's octave alone, yet the three other layers must show the same
        // choice.
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ(master.getParameter(base + kOctaveA + kOctaveStride * layer), intToParam(c.choice))
                << c.value << " layer " << layer;
    }
    master.cleanup();
}

TEST(MasterLearnTools, CopyOfPartOneGivesEveryPartItsLearnedControls)
{
    useFreshXdgFolders();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    MidiLearnManager& learns = *master.getMidiLearnManager();
    auto control = [](int kind) {
        CustomControlInfo c;
        c.kind = kind;
        return c;
    };
    auto part = [&](int i) { return static_cast<KestrinEngine*>(master.getPart(i)); };
    // Part 1's learned control sits in slot 3; part 2 has its slot 0 taken, part 3 an old learned control.
    part(0)->storeCustomControl(3, control(8));
    part(1)->storeCustomControl(0, control(1));
    part(2)->storeCustomControl(5, control(8));
    learns.addLearn(ZuzavUvivurEngine::partFlatId(0) + kCustomControlBase + 3, kLearnController, 40, 0, false, false,
                    false, nullptr, 0);
    master.copyPartLearns();
    for (int i = 1; i < 8; ++i)
    {
        // The copy takes a free slot, not the slot number of part 1: in part 2 slot 0 is occupied,
        // so it lands in slot 1, and in the other parts in slot 0.
        const int slot = i == 1 ? 1 : 0;
        CustomControlInfo copy;
        ASSERT_TRUE(part(i)->tryCopyCustomControl(slot, copy)) << i;
        EXPECT_EQ(copy.kind, 8) << i;
        MidiParamCtrlTableEntry r;
        EXPECT_EQ(learns.getLearnOfParam(0, ZuzavUvivurEngine::partFlatId(i) + kCustomControlBase + slot, &r), 40)
            << i;
        EXPECT_EQ(r.channel, i);
        // The learn has to follow the control to its new slot, so slot 3, where part 1 has it,
        // carries no learn in the copies.
        EXPECT_EQ(learns.getLearnOfParam(0, ZuzavUvivurEngine::partFlatId(i) + kCustomControlBase + 3), -1) << i;
    }
    CustomControlInfo old;
    // The slot can still be read after the reset; kind 0 is what marks the control as gone.
    ASSERT_TRUE(part(2)->tryCopyCustomControl(5, old));
    EXPECT_EQ(old.kind, 0) << "the old learned control of part 3 is reset";
    master.cleanup();
}

TEST(MasterLearnTools, FlexLearnsFollowTheRankOfTheUnitInTheirSlotAndSurviveTheMulti)
{
    useFreshXdgFolders();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
    constexpr int kType = 48;
    part.setParameter(kPartRackBase, intToParam(kType));
    part.setParameter(kPartRackBase + 1, 1.0f);
    // The type is set as a parameter, and deferred changes have to be applied before the rack is
    // asked for its unit.
    part.applyAllDeferredParameters();
    EffModule* unit = part.getPartRack().getUnit(0);
    ASSERT_NE(unit, nullptr);
    // The ranking below names the fourth parameter, so the unit needs at least four.
    ASSERT_GE(unit->getNumParams(), 4);

    // The rankings put the unit's fourth parameter behind generic position 0.
    char name[256] = {};
    unit->getEffectName(name);
    const std::string rankings = std::string(std::getenv("XDG_DATA_HOME")) + "/rankings.xml";
    {
        // The block closes the stream, so the rankings are completely written before the database
        // loads them.
        std::ofstream out(rankings);
        out << "<Rankings>\n<fx effect=\"" << name << "\" p1=\"4\" />\n</Rankings>\n";
    }
    ASSERT_TRUE(RankingDatabase::instance().load(rankings.c_str()));

    // A learn on the slot's P0 that follows rank 0, read from a multi's learns.
    MidiLearnManager& learns = *master.getMidiLearnManager();
    // The slot's generic parameters start two places after the rack base, so this is P0, and the
    // parameter at index 3 lies at kPartRackBase + 5.
    const int p0 = ZuzavUvivurEngine::partFlatId(0) + kPartRackBase + 2;
    learns.addLearn(p0, kLearnController, 40, 0, false, false, false, nullptr, 0);
    XjString text;
    {
        ObjectArchive archive(&text);
        ArchiveElement element;
        ASSERT_TRUE(archive.openForWrite(element));
        learns.writeLearns(element);
        archive.close();
    }
    std::string document = text.getText();
    // The learn is written as a plain one and the flex mark is inserted into its text just before
    // the controller number, so the read below meets a flex learn.
    const size_t at = document.find("PMidiLearnIDnum0=");
    ASSERT_NE(at, std::string::npos) << document;
    document.insert(at, "PMidiLearnFlex0=\"1\" ");
    XjString flexText(document.c_str());
    {
        ObjectArchive archive(&flexText);
        ArchiveElement root, element;
        ASSERT_TRUE(archive.openForRead(root));
        ASSERT_TRUE(root.nextChild(element));
        // As a multi read does: the table is cleared, then the element's learns are added.
        learns.clearForMultiRead(false);
        learns.readLearns(element);
    }

    // The controller now moves the parameter holding rank 0, not P0.
    const float p0Before = part.getParameter(kPartRackBase + 2);
    ASSERT_TRUE(learns.applyControllerInput(0, 40, 127, kLearnController, false));
    // The ranking's 4 counts from 1, so rank 0 leads to index 3. Controller value 127 sets that
    // parameter to 1.0, and P0, which the learn names, stays where it was.
    EXPECT_EQ(part.getParameter(kPartRackBase + 2 + 3), 1.0f);
    EXPECT_EQ(part.getParameter(kPartRackBase + 2), p0Before);

    XjString html("");
    master.writeMidiLearnReport(html);
    // The report counts the slot from 1 but the rank from 0.
    EXPECT_NE(std::string(html.getText()).find("<td>Flex-learn in Common FX rack, slot 1, rank 0</td>"), std::string::npos)
        << html.getText();

    // The flex mark is written back as it was read.
    XjString again;
    {
        ObjectArchive archive(&again);
        ArchiveElement element;
        ASSERT_TRUE(archive.openForWrite(element));
        learns.writeLearns(element);
        archive.close();
    }
    EXPECT_NE(std::string(again.getText()).find("PMidiLearnFlex0=\"1\""), std::string::npos);
    // The database is reached through one shared instance, so the rankings loaded above could
    // affect later tests; this load names a file that the test does not create.
    RankingDatabase::instance().load((std::string(std::getenv("XDG_DATA_HOME")) + "/none.xml").c_str());
    master.cleanup();
}
