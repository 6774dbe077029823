#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
struct PartOwner : FakeLearnOwner
{
    int learnPartParamId(int part, int localId) const override { return 662 + part * 2936 + localId; }
};

struct TableEdits : ::testing::Test
{
    PartOwner owner;
    MidiLearnManager table{owner};

    /** The controllers of param's learns, in table order. */
    std::vector<int> controllersOf(int param)
    {
        std::vector<int> out;
        for (int n = 0;; ++n)
        {
            const int c = table.getLearnOfParam(n, param);
            if (c < 0) return out;
            out.push_back(c);
        }
    }

    /** Gives learn param the captures "CapM/CapP" pairs through the archive form, as a file would. */
    void addCaptures(int param, const std::string& captures)
    {
        table.setIdBase(0);
        std::string text = writeElement("X", [&](ArchiveElement& e) { table.writePartLearns(e, "K", param); });
        text.insert(text.find('>'), " " + captures);
        table.removeLearnsForParam(param);
        ASSERT_TRUE(readElement(text, [&](ArchiveElement& e) { table.readPartLearns(e, "K", param); }));
    }

    std::string describeFirst(int param)
    {
        MidiParamCtrlTableEntry r;
        if (table.findLearn(param, -1, -1, -1, -1, nullptr, 0, &r) < 0) return "";
        XjString text("");
        r.describe(text, false, -1, true);
        return text.getText();
    }
};
} // namespace

TEST_F(TableEdits, RemapMovesLearnsAndSwapsKeepBoth)
{
    table.setIdBase(662);
    table.addLearn(662 + 10, kLearnController, 1, 0, false, false, false, nullptr, 0);
    table.addLearn(662 + 20, kLearnController, 2, 0, false, false, false, nullptr, 0);
    table.addLearn(662 + 30, kLearnController, 3, 0, false, false, false, nullptr, 0);
    // 10 -> 30 replaces the learn that 30 had; 20 stays where it is.
    table.remapParams({10, 20}, {30, 20});
    EXPECT_EQ(controllersOf(662 + 30), std::vector<int>{1});
    EXPECT_TRUE(controllersOf(662 + 10).empty());
    EXPECT_EQ(controllersOf(662 + 20), std::vector<int>{2});
    // A swap of two ids swaps their learns (moved by the ids they had before).
    table.remapParams({20, 30}, {30, 20});
    EXPECT_EQ(controllersOf(662 + 20), std::vector<int>{1});
    EXPECT_EQ(controllersOf(662 + 30), std::vector<int>{2});
    table.applyControllerInput(0, 1, 127, kLearnController, false);
    EXPECT_FLOAT_EQ(owner.values[662 + 20], 1.0f) << "the audio side plays the remapped table";
}

TEST_F(TableEdits, MergeKeepsOneLearnOnTheTarget)
{
    table.addLearn(100, kLearnController, 1, 0, false, false, false, nullptr, 0);
    table.addLearn(101, kLearnController, 2, 0, false, false, false, nullptr, 0);
    table.addLearn(102, kLearnNote, 60, 0, false, false, false, nullptr, 0);
    // No learn on the target yet: the first moves, the later one of that kind is cleared, the note stays.
    table.mergeParams({100, 101, 102}, 200, kLearnController);
    EXPECT_EQ(controllersOf(200), std::vector<int>{1});
    EXPECT_TRUE(controllersOf(101).empty());
    EXPECT_EQ(controllersOf(102), std::vector<int>{60});
    // The target has a controller learn: the first moved learn is copied over it.
    table.addLearn(300, kLearnController, 5, 0, false, false, false, nullptr, 0);
    table.mergeParams({200}, 300, kLearnController);
    EXPECT_EQ(controllersOf(300), std::vector<int>{1});
    EXPECT_TRUE(controllersOf(200).empty());
}

TEST_F(TableEdits, FindLearnCountsEntriesAndCaptures)
{
    const LearnEntry pad{XjString("Pad"), XjString("Lib")}, bass{XjString("Bass"), XjString("Lib")};
    const int target = kLearnPatchTarget + 1;
    table.addLearn(target, kLearnProgramChange, 3, 0, false, false, false, &pad, 0);
    table.addLearn(target, kLearnProgramChange, 4, 0, false, false, false, &bass, 0);
    table.addLearn(target, kLearnProgramChange, 5, 0, false, false, false, &pad, 0);
    MidiParamCtrlTableEntry r;
    ASSERT_GE(table.findLearn(target, -1, -1, -1, kLearnProgramChange, &pad, 1, &r), 0);
    EXPECT_EQ(r.controller, 5) << "the second learn that loads the pad";
    EXPECT_LT(table.findLearn(target, -1, -1, -1, kLearnProgramChange, &pad, 2), 0);
    EXPECT_LT(table.findLearn(target, -1, -1, -1, kLearnController, nullptr, 0), 0) << "kind";
    table.addLearn(500, kLearnNote, 60, 0, false, false, false, nullptr, 0);
    EXPECT_GE(table.findLearn(500, -1, -1, -1, kLearnNoteOff, nullptr, 0), 0) << "a note-off finds the note learn";
    ASSERT_GE(table.findLearn(-1, 0, 4, 0, -1, nullptr, 0, &r), 0);
    EXPECT_EQ(r.entry->name.compare("Bass"), 0);
    EXPECT_LT(table.findLearn(-1, 0, 4, 1, -1, nullptr, 0), 0) << "not inverted";
}

TEST_F(TableEdits, RemoveCaptureByValueOrByTheLastValueReceived)
{
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    addCaptures(700, "KCapM0:0=\"10\" KCapP0:0=\"0.25\" KCapM0:1=\"40\" KCapP0:1=\"0.75\" "
                     "KCapM0:2=\"90\" KCapP0:2=\"0.25\"");
    EXPECT_EQ(table.removeCapture(700, false, nullptr, 0.5f), 1) << "no capture sets 0.5";
    EXPECT_EQ(table.removeCapture(700, false, nullptr, 0.7505f), 0) << "within 0.001";
    EXPECT_EQ(describeFirst(700), "CC 7 Captured 10=0.25, 90=0.25");
    // Two captures set 0.25: the one selected by the last value received goes.
    EXPECT_EQ(table.removeCapture(700, false, nullptr, 0.25f), 1) << "no value received yet";
    LearnControllerParse parse;
    table.parseController(0, 7, 90, false, parse);
    EXPECT_EQ(table.removeCapture(700, false, nullptr, 0.25f), 0);
    EXPECT_EQ(describeFirst(700), "CC 7 Captured 10=0.25");
}

TEST_F(TableEdits, GuiLinksAndPartChoices)
{
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    addCaptures(700, "KCapM0:0=\"10\" KCapP0:0=\"0.25\" KCapGP0:0=\"3\" KCapGV0:0=\"1\" "
                     "KCapM0:1=\"90\" KCapP0:1=\"0.75\" KCapGP0:1=\"4\" KCapGV0:1=\"2\"");
    MidiParamCtrlTableEntry probe;
    probe.controller = 7;
    probe.kind = kLearnController;
    EXPECT_EQ(table.getGuiLink(probe, 10), std::make_pair(1, 3)) << "the capture of the value";
    EXPECT_EQ(table.getGuiLink(probe, -1), std::make_pair(2, 4)) << "the last capture with a pane";
    probe.nrpn = true;
    EXPECT_EQ(table.getGuiLink(probe, 10), std::make_pair(255, 0)) << "an NRPN is another control";
    probe.nrpn = false;
    table.clearGuiLinks(&probe);
    EXPECT_EQ(table.getGuiLink(probe, 10), std::make_pair(255, 0));

    const int flat = 662 + 2 * 2936 + 40;
    table.addLearn(flat, kLearnController, 9, 0, false, false, false, nullptr, 0);
    table.setChoicesForPartParam(2, 40, 5);
    EXPECT_EQ(describeFirst(flat), "CC 9 (5 choices)");
}

TEST_F(TableEdits, ATouchedControlsLinkGoesToTheCaptureOfItsValueElseToItsLastLearn)
{
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    addCaptures(700, "KCapM0:0=\"10\" KCapP0:0=\"0.25\" KCapM0:1=\"90\" KCapP0:1=\"0.75\"");
    table.addLearn(701, kLearnController, 7, -1, false, false, false, nullptr, 0);
    const MidiLearnEvent cc7{kLearnController, 0, 7, false};
    // Value 90 is a capture of the first learn: the link goes there, and to that value only.
    EXPECT_EQ(table.storeGuiLink(cc7, 90, 1, 50), 7);
    EXPECT_EQ(table.getGuiLink(cc7, 90), std::make_pair(1, 50));
    // Value 30 is no capture: the last learn on the control (any channel counts) takes the link.
    EXPECT_EQ(table.storeGuiLink(cc7, 30, 255, 22), 7);
    MidiParamCtrlTableEntry second;
    ASSERT_GE(table.findLearn(701, -1, -1, -1, -1, nullptr, 0, &second), 0);
    EXPECT_EQ(second.guiPane, 22);
    // Another channel, an NRPN or an unlearned controller find nothing.
    EXPECT_EQ(table.storeGuiLink(MidiLearnEvent{kLearnController, 0, 8, false}, 30, 255, 22), -1);
    EXPECT_EQ(table.storeGuiLink(MidiLearnEvent{kLearnController, 0, 7, true}, 30, 255, 22), -1);
    table.removeLearnsForParam(701);
    EXPECT_EQ(table.storeGuiLink(MidiLearnEvent{kLearnController, 3, 7, false}, 30, 255, 22), -1);
}

TEST_F(TableEdits, TheNextTouchedControlLosesItsLinksUnlessTheTableIsBusy)
{
    table.addLearn(700, kLearnController, 7, 0, false, false, false, nullptr, 0);
    table.addLearn(702, kLearnController, 8, 0, false, false, false, nullptr, 0);
    const MidiLearnEvent cc7{kLearnController, 0, 7, false}, cc8{kLearnController, 0, 8, false};
    table.storeGuiLink(cc7, -1, 255, 22);
    table.storeGuiLink(cc8, -1, 255, 26);
    // While an edit holds the table's lock (its listener waits), the audio thread's call gives up.
    struct WaitingListener : MidiLearnAssignmentListener
    {
        std::atomic<bool> held{false}, release{false};
        void learnAssignmentChanged(int, const MidiParamCtrlTableEntry*, MidiLearnManager&, int) override
        {
            held = true;
            while (!release) std::this_thread::yield();
        }
    } waiting;
    table.addListener(&waiting);
    std::thread editor([&] { table.addLearn(703, kLearnController, 9, 0, false, false, false, nullptr, 0); });
    while (!waiting.held) std::this_thread::yield();
    EXPECT_FALSE(table.resetLearnValues(kLearnController, 0, 7, false));
    waiting.release = true;
    editor.join();
    table.removeListener(&waiting);
    EXPECT_EQ(table.getGuiLink(cc7, -1).second, 22) << "nothing changed while busy";
    EXPECT_TRUE(table.resetLearnValues(kLearnController, 0, 7, false));
    EXPECT_EQ(table.getGuiLink(cc7, -1).second, 0);
    EXPECT_EQ(table.getGuiLink(cc8, -1).second, 26) << "only the touched control";
}

namespace
{
/** Records which learn slot and capture each browser-entry trigger names. */
struct EntryTriggerOwner : FakeLearnOwner
{
    EntryTriggerOwner() { triggers.reserve(64); }
    void triggerEntryLearn(int param, int slot, int capture) override
    {
        if (triggers.size() < triggers.capacity()) triggers.push_back({param, slot, capture});
    }
    struct Trigger
    {
        int param, slot, capture;
    };
    std::vector<Trigger> triggers;
};

/** The entry names the table gives for the triggers of one controller value, by learn target. */
std::map<int, std::string> entriesLoadedBy(MidiLearnManager& table, EntryTriggerOwner& owner, int controller,
                                           int value)
{
    owner.triggers.clear();
    table.applyControllerInput(0, controller, value, kLearnController, false);
    std::map<int, std::string> out;
    for (const EntryTriggerOwner::Trigger& t : owner.triggers)
    {
        XjString name, library;
        out[t.param] = table.getTriggeredEntry(t.slot, t.capture, name, library)
                           ? std::string(name.getText()) + " / " + library.getText()
                           : "-";
    }
    return out;
}
} // namespace

TEST(LearnCopies, ACopiedCaptureLearnRecallsTheSameEntriesUnderItsNewTargetAlsoAfterARestore)
{
    EntryTriggerOwner owner;
    MidiLearnManager table(owner);
    // Layer A of part 2 learned controller 20 with three captured soundsources, as a state carries them.
    const int layerA = kLearnSoundsourceTarget + 128, layerC = kLearnSoundsourceTarget + 130;
    const std::string state = "<MIDIlearn Ch0=\"0\" Kind0=\"176\" ID0=\"20\" Voice0=\"CapLrn\" VN0=\"128\" "
                              "CapLrnNam0x0=\"Pad\" CapLrnLib0x0=\"Lib\" CapLrnCC0x0=\"10\" "
                              "CapLrnNam0x1=\"Bass\" CapLrnLib0x1=\"Lib\" CapLrnCC0x1=\"60\" "
                              "CapLrnNam0x2=\"Bell\" CapLrnLib0x2=\"Other\" CapLrnCC0x2=\"100\"></MIDIlearn>";
    ASSERT_TRUE(readElement(state, [&](ArchiveElement& e) { table.readLearns(e); }));
    MidiParamCtrlTableEntry source;
    ASSERT_GE(table.findLearn(layerA, -1, -1, -1, -1, nullptr, 0, &source), 0);
    ASSERT_EQ(source.captures.size(), 3u);

    const int changesBefore = owner.changes;
    ASSERT_GE(table.addLearnCopy(source, layerC), 0);
    EXPECT_GT(owner.changes, changesBefore) << "the owner hears of the new learn";
    EXPECT_LT(table.addLearnCopy(source, kLearnSoundsourceTarget + 128 + 5), 0) << "layer 6 does not exist";

    // Values on, between, below and above the captures: both targets load the same entry.
    const std::pair<int, const char*> cases[] = {
        {0, "Pad / Lib"}, {10, "Pad / Lib"}, {35, "Pad / Lib"}, {60, "Bass / Lib"}, {127, "Bell / Other"}};
    const auto expectBoth = [&](MidiLearnManager& t, EntryTriggerOwner& o, const char* when)
    {
        for (const auto& [value, entry] : cases)
            EXPECT_EQ(entriesLoadedBy(t, o, 20, value), (std::map<int, std::string>{{layerA, entry}, {layerC, entry}}))
                << "value " << value << " " << when;
    };
    expectBoth(table, owner, "after the copy");

    // Saved and read into a fresh table, the copy is still a capture list of its own.
    XjString text("");
    ArchiveElement out;
    out.outputText = &text;
    table.writeLearns(out);
    EntryTriggerOwner restoredOwner;
    MidiLearnManager restored(restoredOwner);
    ASSERT_TRUE(readElement(text.getText(), [&](ArchiveElement& e) { restored.readLearns(e); }));
    expectBoth(restored, restoredOwner, "after a restore");

    // Copying again onto the same control replaces the earlier copy rather than doubling it.
    table.addLearnCopy(source, layerC);
    EXPECT_LT(table.findLearn(layerC, -1, -1, -1, -1, nullptr, 1), 0);
}
