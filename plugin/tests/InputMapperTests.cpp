/*
 * Checks how a ToneMaster's input mapper decides, for a part and an incoming event, whether the
 * event gets through and at what gain. Tests drive it mainly as a host would, by writing master
 * parameters, and then read the answer back through routeEvent, getPartGain and the isPart
 * queries. The mode parameter picks which rules apply: live switches, dual halves, stack zones or
 * cycle. A second path runs through the archive: state is written as text, parsed again and handed
 * to readState. Zones, slot maps and controller values have no switch of their own here, so tests
 * set them on the mapper directly.
 */
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/MasterMidiLearn.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Master parameter ids are the mapper's own index plus 1, so id 5 is index 4, "mapMode". Behaviour
// blocks start at index 10 and are 25 wide, with the eight live switches at offset 16 to 23. Slot
// 1 of block 1 is therefore 1 + 10 + 25 + 16 + 1 = 53, which the tests write as 52 + 1.
constexpr int kModeId = 5;
constexpr int kSplitId = 6;
constexpr int kStackCcId = 7;
constexpr int kLiveChannelId = 25;  // Live block, "Channels Accepted"
constexpr int kLiveUseStackId = 16; // Live block, "Use Stack During Live"
// The same block offset as kLiveChannelId: 25 is 1 + 10 + 14, and 100 is 1 + 10 + 3 * 25 + 14.
constexpr int kCycleChannelId = 100;

// GoogleTest builds a new fixture for each test, so parameters, zones and slot maps start from
// their defaults and no test depends on another.
class InputMapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        mapper = master->getInputMapper();
        ASSERT_NE(mapper, nullptr);
    }
    // Goes through the master rather than the mapper, so the path from host parameter to mapper
    // mode is exercised too.
    void setMode(int mode) { master->setParameter(kModeId, intToParam(mode)); }
    /** routeEvent's three answers for a note-on. */
    struct Route
    {
        int accept;
        float gain;
        int channelFlag;
    };
    // The default channel of -1 is accepted even where a channel filter is set, so tests that are
    // not about channels can leave it out. The default kind 0x90 is a note-on.
    Route route(int part, int key, int velocity = 100, int channel = -1, int kind = 0x90)
    {
        // Starts from values routeEvent is not expected to give, so an output it fails to write
        // shows up as a mismatch.
        Route r{-1, -1.0f, -1};
        mapper->routeEvent(kind, key, velocity, part, r.accept, r.gain, channel, r.channelFlag);
        return r;
    }
    // Left is the first value inside the zone and right is the first one past it: 0 to 70 covers
    // 0..69, and the full range is 0 to 128. A bar of -1 means the part is not in the stack.
    static StackZone zone(int bar, int left, int right, int leftRamp = 0, int rightRamp = 0)
    {
        StackZone z;
        z.bar = bar;
        z.left = left;
        z.right = right;
        z.leftRamp = leftRamp;
        z.rightRamp = rightRamp;
        return z;
    }
    /** Sets a parameter of behaviour b (0 Simple, 1 DualLeft, 2 DualRight) at block offset. */
    void setBehavior(int b, int offset, float value) { master->setParameter(1 + 10 + 25 * b + offset, value); }
    /** The stored switches of behaviour b as a string of 0/1 for slots 0..7. */
    std::string switches(int b)
    {
        // Reads the stored parameters, not the routing result. Values above 0.5 count as on, so a
        // switch written as 0.7 shows as 1.
        std::string out;
        for (int slot = 0; slot < 8; ++slot)
            out += master->getParameter(InputMapperWithoutGUI::livePartId(b, slot)) > 0.5f ? '1' : '0';
        return out;
    }
    // Owns the master, and through it the mapper. The raw pointer below is only borrowed and is
    // valid as long as this master lives.
    std::unique_ptr<ToneMaster> master;
    InputMapperWithoutGUI* mapper = nullptr;
};

// Uses EXPECT_TRUE rather than ASSERT_TRUE because GoogleTest's fatal assertions can only be used
// in functions that return void. The text is taken only after the archive, which writes into it,
// has been closed.
std::string writeMapper(const InputMapperWithoutGUI& mapper)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement out;
    EXPECT_TRUE(archive.openForWrite(out));
    mapper.writeState(out);
    archive.close();
    return text.getText();
}

/** Parses text and hands its root element to read; returns read's answer. */
template <typename Read> bool readRoot(const std::string& text, Read read)
{
    // The archive works on this string by pointer, so it has to stay alive until read has finished
    // with the root element.
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document, root;
    // A false answer therefore covers both text that does not parse and a root that read refuses;
    // a true answer proves that both steps worked.
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    return read(root);
}
} // namespace

TEST(InputMapperNames, NamesOfTheHundredAndTenParameters)
{
    // Indices here are the mapper's own, one less than the master ids. The rows sit on block
    // edges: 26 and 33 are the first and last live switch of the first behaviour, 83 and 84 end
    // the third one. The fourth block, from 85 on, has empty names, as do indices outside 0..109.
    struct Case
    {
        int index;
        const char* key;
        const char* name;
    } cases[] = {
        {0, "liveOnOff_v2", "LiveOnOff"},
        {4, "mapMode", "Live Mode"},
        {8, "stackChan", "stackChan"},
        {9, "", ""},
        {10, "trig", "GUI Trigger"},
        {20, "nxt", "Step Next"},
        {26, "p0", "LivePart1"},
        {33, "p7", "LivePart8"},
        {34, "ooend", "OnOff End"},
        {46, "prev", "Step Previous"},
        {83, "p7", "LivePart8"},
        {84, "ooend", "OnOff End"},
        {85, "", ""},
        {109, "", ""},
        {110, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, so the empty answers prove that the call clears both strings instead
        // of leaving them untouched.
        XjString key("x"), name("x");
        InputMapperWithoutGUI::getParameterNames(c.index, key, name);
        EXPECT_STREQ(key.getText(), c.key) << c.index;
        EXPECT_STREQ(name.getText(), c.name) << c.index;
    }
}

TEST(InputMapperNames, LiveSwitchIdsDecode)
{
    for (int block = 0; block < 4; ++block)
        for (int part = 0; part < 8; ++part)
        {
            // Seeded with a value that is no block or part, so a decode that returns true without
            // writing its outputs still fails.
            int b = -2, p = -2;
            const int id = InputMapperWithoutGUI::livePartId(block, part);
            EXPECT_EQ(id, (block == 0 ? 27 : block == 1 ? 52 : block == 2 ? 77 : 102) + part);
            ASSERT_TRUE(InputMapperWithoutGUI::decodeLivePartId(id, b, p));
            EXPECT_EQ(b, block);
            EXPECT_EQ(p, part);
        }
    // Ids right beside the switch ranges 27..34, 52..59, 77..84 and 102..109, to catch a range
    // that is off by one at either end.
    for (int id : {26, 35, 51, 60, 76, 85, 101, 110})
        EXPECT_FALSE(InputMapperWithoutGUI::isLivePartId(id)) << id;
}

TEST_F(InputMapper, MasterGivesEveryPartTheMapper)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(master->part(i).mapper, mapper);
}

TEST_F(InputMapper, LiveModeFromMapMode)
{
    // Indexed by map mode. Modes 1 and 2 both give live mode 1, so the live mode alone cannot tell
    // those two apart.
    const int expected[] = {0, 1, 1, 2, 3};
    for (int mode = 0; mode <= 4; ++mode)
    {
        setMode(mode);
        EXPECT_EQ(mapper->getMapMode(), mode);
        EXPECT_EQ(mapper->getLiveMode(), expected[mode]);
    }
}

TEST_F(InputMapper, OffLeavesTheRoutingToTheParts)
{
    for (int part = 0; part < 8; ++part)
    {
        // When the mapper is off, accept stays 0 although the gain is 1 and the channel flag is
        // set. A caller has to check the mode before it treats accept as a refusal.
        const Route r = route(part, 60, 100, 3);
        EXPECT_EQ(r.accept, 0) << "the parts only ask a mapper that is on";
        EXPECT_EQ(r.gain, 1.0f);
        EXPECT_EQ(r.channelFlag, 1);
        EXPECT_EQ(mapper->getPartGain(part), 1.0f);
        EXPECT_TRUE(mapper->isPartLive(part));
    }
}

TEST_F(InputMapper, FreshBehavioursShowTheirOwnSlotsSwitchedOn)
{
    EXPECT_EQ(switches(0), "11111111");
    EXPECT_EQ(switches(1), "11110000");
    EXPECT_EQ(switches(2), "00001111");
    EXPECT_STREQ(mapper->getBehavior(2).getName(), "DualRight");
    for (int b = 0; b < 3; ++b)
    {
        // Same id arithmetic as setBehavior: the controller switch starts on and the stack option
        // starts off in each of the three named behaviours.
        EXPECT_GT(master->getParameter(1 + 10 + 25 * b + InputMapperBehavior::kCcOnOff), 0.5f);
        EXPECT_EQ(master->getParameter(1 + 10 + 25 * b + InputMapperBehavior::kUseStack), 0.0f);
    }
    setMode(InputMapperWithoutGUI::kModeLive);
    for (int part = 0; part < 8; ++part)
        EXPECT_EQ(route(part, 60).accept, 1) << part;
}

TEST_F(InputMapper, LiveSwitchesFollowTheirTriggerAndMode)
{
    // The same switch write has a different effect for a controller, a note and the mouse, so each
    // write below is preceded by setTriggerSource. The steps build on each other: the string
    // expected at one step is the starting point of the next, and they cannot be reordered.
    setMode(InputMapperWithoutGUI::kModeLive);
    // A controller in CC mode 1 selects one slot: the page's other switches go off.
    setBehavior(0, InputMapperBehavior::kCcMode, intToParam(1));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerController);
    master->setParameter(27 + 2, 0.7f);
    EXPECT_EQ(switches(0), "00100000");
    EXPECT_EQ(route(2, 60).accept, 1);
    EXPECT_EQ(route(1, 60).accept, 0);
    EXPECT_TRUE(mapper->isPartLive(2));
    EXPECT_FALSE(mapper->isPartLive(1));

    // Notes in note mode 1 add and remove slots; the note-off of a slot reports it to the host.
    RecordingHost host(master.get());
    master->setHostCallback(&host);
    setBehavior(0, InputMapperBehavior::kNoteMode, intToParam(1));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerNote);
    // Slot 2 is still on from the controller step. Adding 5 gives 00100100, adding 6 gives
    // 00100110, and the note-off of 2 leaves 5 and 6.
    master->setParameter(27 + 5, 1.0f);
    EXPECT_EQ(switches(0), "00100100");
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerNote);
    master->setParameter(27 + 6, 1.0f);
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerNote);
    master->setParameter(27 + 2, 0.0f);
    int slots[8];
    ASSERT_EQ(mapper->getSelection(0, slots), 2);
    EXPECT_EQ(slots[0], 5);
    EXPECT_EQ(slots[1], 6);
    // The last change the host sees carries the released slot's id with the value 1, although the
    // write that caused it was 0.
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().id, 27 + 2);
    EXPECT_EQ(host.changes.back().value, 1.0f);
    // The host is a local of this test and is destroyed before the fixture's master, so the master
    // must not keep its address.
    master->setHostCallback(nullptr);

    // Note mode 3: a note-on makes its slot the only one, and is refused.
    setBehavior(0, InputMapperBehavior::kNoteMode, intToParam(3));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerNote);
    // False means the caller's value is refused, not that nothing happened: the mapper has already
    // rearranged the page itself, as the next line shows.
    EXPECT_FALSE(mapper->handleLiveSwitch(27 + 4, 1.0f));
    EXPECT_EQ(switches(0), "00001000");

    // Notes switched off for the page: refused, nothing changes.
    setBehavior(0, InputMapperBehavior::kNoteOnOff, 0.0f);
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerNote);
    EXPECT_FALSE(mapper->handleLiveSwitch(27 + 7, 1.0f));
    EXPECT_EQ(switches(0), "00001000");

    // The mouse in mouse mode 1: quick clicks add slots; the change itself is refused.
    setBehavior(0, InputMapperBehavior::kMouseMode, intToParam(1));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerMouse);
    // Starting from 00001000, the first click drops slot 4 and selects slot 0; the second follows
    // at once and adds slot 1. The result depends on the two calls being close together in time.
    EXPECT_FALSE(mapper->handleLiveSwitch(27 + 0, 1.0f));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerMouse);
    EXPECT_FALSE(mapper->handleLiveSwitch(27 + 1, 1.0f));
    EXPECT_EQ(switches(0), "11000000");
}

TEST_F(InputMapper, DualHalvesHaveTheirOwnSwitches)
{
    // Block 1 serves the left half and block 2 the right. A part gets through if its slot is on in
    // either one, so parts 4 to 7 stay audible while the left half is cut down to slot 1.
    setMode(InputMapperWithoutGUI::kModeDual);
    setBehavior(1, InputMapperBehavior::kCcMode, intToParam(3));
    mapper->setTriggerSource(InputMapperWithoutGUI::kTriggerController);
    master->setParameter(52 + 1, 1.0f);
    EXPECT_EQ(switches(1), "01000000");
    EXPECT_EQ(switches(2), "00001111") << "the right half keeps its slots";
    for (int part = 0; part < 8; ++part)
    {
        const bool on = part == 1 || part >= 4;
        EXPECT_EQ(route(part, 60).accept, on ? 1 : 0) << part;
        EXPECT_EQ(mapper->isPartEnabled(part), on) << part;
        EXPECT_EQ(mapper->isPartLive(part), on) << part;
    }
    // The single page's switches do not cover a part in Dual mode.
    master->setParameter(27 + 3, 1.0f);
    EXPECT_FALSE(mapper->isPartEnabled(3));
    // A part moved to another slot follows that slot's switch.
    mapper->swapPositions(1, 0, 1);
    EXPECT_EQ(route(0, 60).accept, 1);
    EXPECT_EQ(route(1, 60).accept, 0);
}

TEST_F(InputMapper, ChannelSettingsRefuseOtherChannels)
{
    struct Case
    {
        int mode, channelId, channel, accept, flag;
    } cases[] = {
        {InputMapperWithoutGUI::kModeLive, kLiveChannelId, 2, 1, 1},
        {InputMapperWithoutGUI::kModeLive, kLiveChannelId, 5, 0, 0},
        {InputMapperWithoutGUI::kModeLive, kLiveChannelId, -1, 1, 1},
        {InputMapperWithoutGUI::kModeStack, 9, 2, 1, 1},
        {InputMapperWithoutGUI::kModeStack, 9, 0, 0, 0},
        {InputMapperWithoutGUI::kModeCycle, kCycleChannelId, 2, 1, 1},
        {InputMapperWithoutGUI::kModeCycle, kCycleChannelId, 3, 0, 0},
    };
    // Stack mode refuses notes for a part without a zone. A full-range zone makes the channel the
    // only possible cause of a refusal in the stack cases.
    mapper->setZone(0, zone(0, 0, 128));
    for (const Case& c : cases)
    {
        setMode(c.mode);
        master->setParameter(c.channelId, intToParam(3)); // listens on the third channel (index 2)
        const Route r = route(0, 60, 100, c.channel);
        EXPECT_EQ(r.accept, c.accept) << c.mode << " " << c.channel;
        EXPECT_EQ(r.channelFlag, c.flag) << c.mode << " " << c.channel;
        // Back to 0, so the filter of one case does not carry over into the next case that uses
        // the same id.
        master->setParameter(c.channelId, intToParam(0));
        EXPECT_EQ(route(0, 60, 100, c.channel).accept, 1) << "0 accepts every channel";
    }
}

TEST_F(InputMapper, OverlappingZonesMeetInACrossfade)
{
    // Both zones lie on bar 0, which is why the first one fades although it has no ramp itself. At
    // key 63 the first has t = 0.7 and weight 0.91, the second t = 0.3 and weight 0.51, so the two
    // weights do not add up to 1.
    setMode(InputMapperWithoutGUI::kModeStack);
    // Independent expectation: over a ramp t runs 0..1 and the weight is 1 - (1 - t)^2.
    auto weight = [](float t) { return 1.0f - (1.0f - t) * (1.0f - t); };
    // Zones 0..70 and 60..127 with a ramp of 10 on the second: both fade across 60..70.
    mapper->setZone(0, zone(0, 0, 70));
    mapper->setZone(1, zone(0, 60, 127, 10, 0));
    for (int key = 0; key < 128; ++key)
    {
        const Route a = route(0, key);
        const Route b = route(1, key);
        EXPECT_EQ(a.accept, key < 70 ? 1 : 0) << key;
        // Key 60 is accepted with a gain of 0, because the ramp starts there at t = 0: accept
        // tells whether the key is in the zone, not whether it is audible.
        EXPECT_EQ(b.accept, key >= 60 && key < 127 ? 1 : 0) << key;
        if (a.accept == 1)
        {
            EXPECT_FLOAT_EQ(a.gain, key <= 60 ? 1.0f : weight((70.0f - key) / 10.0f)) << key;
        }
        if (b.accept == 1)
        {
            EXPECT_FLOAT_EQ(b.gain, key >= 70 ? 1.0f : weight((key - 60.0f) / 10.0f)) << key;
        }
    }
    // The fade and the cut are worked out from the neighbouring zones for routing only. Writing
    // them back would shrink the zones a little more with each change.
    EXPECT_EQ(mapper->getZone(0).right, 70) << "the stored zones stay as the user set them";
    // Without the ramp the first zone is cut where the second begins.
    mapper->setZone(1, zone(0, 60, 127));
    EXPECT_EQ(route(0, 59).accept, 1);
    EXPECT_EQ(route(0, 60).accept, 0);
    EXPECT_FLOAT_EQ(route(0, 59).gain, 1.0f);
    // A zone 40..80 with a ramp of 10: note 45 is half way up the ramp.
    mapper->setZone(2, zone(1, 40, 80, 10, 0));
    EXPECT_FLOAT_EQ(route(2, 45).gain, 0.75f);
    EXPECT_EQ(route(2, 39).accept, 0);
    // A part outside the stack hears no notes but takes controllers.
    EXPECT_EQ(route(3, 60).accept, 0);
    EXPECT_EQ(route(3, 100, 0, -1, 0xB0).accept, 1);
}

TEST_F(InputMapper, StackSplitsByVelocityOrController)
{
    setMode(InputMapperWithoutGUI::kModeStack);
    mapper->setZone(0, zone(0, 0, 64));
    mapper->setZone(1, zone(1, 64, 128, 16, 0));
    master->setParameter(kSplitId, intToParam(1));
    // The keys are chosen to contradict the velocities: key 100 lies in the second zone and key 10
    // in the first, so these results hold only if velocity alone is compared.
    EXPECT_EQ(route(0, 100, 30).accept, 1);
    EXPECT_EQ(route(1, 100, 30).accept, 0);
    EXPECT_EQ(route(1, 10, 90).accept, 1);

    // Split by controller 74: every note passes at full weight and the part's level follows the controller.
    master->setParameter(kSplitId, intToParam(2));
    master->setParameter(kStackCcId, intToParam(74));
    Vst2::VstMidiEvent cc{};
    cc.type = Vst2::kVstMidiType;
    cc.byteSize = sizeof(cc);
    // Status byte of a control change on the first channel. The event goes through processEvents,
    // so the path from incoming MIDI to the mapper's stored controller value is covered as well.
    cc.midiData[0] = static_cast<char>(0xB0);
    cc.midiData[1] = 74;
    cc.midiData[2] = 72;
    Vst2::VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<Vst2::VstEvent*>(&cc);
    master->processEvents(&events);
    EXPECT_EQ(mapper->getControllerValue(74), 72);
    for (int part : {0, 1})
    {
        EXPECT_EQ(route(part, 10, 10).accept, 1) << part;
        EXPECT_EQ(route(part, 10, 10).gain, 1.0f) << part;
    }
    // With the controller at 72, the first zone ends at 64 and is silent. The second starts at 64
    // with a ramp of 16, so t = 8 / 16 and the weight is 0.75. The level comes from getPartGain,
    // while the gain given by routeEvent stays at 1.
    EXPECT_FLOAT_EQ(mapper->getPartGain(0), 0.0f);
    EXPECT_FLOAT_EQ(mapper->getPartGain(1), 0.75f) << "half way up a ramp of 16";
    EXPECT_FLOAT_EQ(mapper->getPartGain(2), 0.0f) << "not in the stack";
}

TEST_F(InputMapper, UseStackDuringLiveAppliesTheLivePartsZone)
{
    setMode(InputMapperWithoutGUI::kModeLive);
    mapper->setZone(0, zone(0, 48, 72));
    EXPECT_EQ(route(0, 30).accept, 1) << "without the switch the zone is ignored";
    master->setParameter(kLiveUseStackId, 1.0f);
    EXPECT_EQ(route(0, 30).accept, 0);
    EXPECT_EQ(route(0, 60).accept, 1);
}

TEST_F(InputMapper, ZoneClampKeepsRampsInside)
{
    // A crossed zone keeps its right edge and becomes one step wide: 100..50 turns into 49..50.
    // The ramps together must stay below the width, and the left one is served first: with width
    // 10, ramps 30 and 30 become 9 and 0, and 4 and 30 become 4 and 5. A part outside the stack
    // (bar -1) is left as it is.
    struct Case
    {
        StackZone in;
        StackZone out;
    } cases[] = {
        {zone(0, 100, 50, 5, 5), zone(0, 49, 50, 0, 0)},
        {zone(1, 10, 20, 30, 30), zone(1, 10, 20, 9, 0)},
        {zone(2, 10, 20, 4, 30), zone(2, 10, 20, 4, 5)},
        {zone(-1, 100, 50, 5, 5), zone(-1, 100, 50, 5, 5)},
    };
    for (const Case& c : cases)
    {
        mapper->setZone(3, c.in);
        mapper->clampZone(3);
        const StackZone z = mapper->getZone(3);
        EXPECT_EQ(z.left, c.out.left);
        EXPECT_EQ(z.right, c.out.right);
        EXPECT_EQ(z.leftRamp, c.out.leftRamp);
        EXPECT_EQ(z.rightRamp, c.out.rightRamp);
    }
}

TEST_F(InputMapper, CyclePassesEverything)
{
    setMode(InputMapperWithoutGUI::kModeCycle);
    for (int part = 0; part < 8; ++part)
    {
        EXPECT_EQ(route(part, 60).accept, 1) << part;
        EXPECT_EQ(mapper->getPartGain(part), 1.0f) << part;
    }
}

TEST_F(InputMapper, StepFollowsTheRowOrder)
{
    RecordingHost host(master.get());
    master->setHostCallback(&host);
    setMode(InputMapperWithoutGUI::kModeLive);
    // The step walks rows, not switch numbers. Row 1 maps to 5, so the first step turns on id 32;
    // row 2 still maps to 2, so the second turns on id 29.
    mapper->swapPositions(0, 1, 5); // row 1 shows part 5, row 5 shows part 1
    master->stepLivePart(0, 0, true);
    EXPECT_EQ(master->getParameter(27 + 5), 1.0f);
    EXPECT_EQ(master->getParameter(27 + 0), 0.0f);
    master->stepLivePart(0, 0, true);
    EXPECT_EQ(master->getParameter(27 + 2), 1.0f);
    master->setHostCallback(nullptr);
}

TEST_F(InputMapper, ControlSwitchGoesThroughTheHostWithAFreshValue)
{
    RecordingHost host(master.get());
    master->setHostCallback(&host);
    // Two presses in a row send different values, both between 0.6 and 1 and so above the on
    // threshold of 0.5. The second press is thus still a change for the host. Off is sent as
    // exactly 0.
    master->setControlParameter(2, 27 + 4, 1.0f);
    master->setControlParameter(2, 27 + 4, 1.0f);
    master->setControlParameter(2, 27 + 4, 0.0f);
    // Fatal on purpose: the lines below index into changes and would read past its end if fewer
    // had been recorded.
    ASSERT_GE(host.changes.size(), 3u);
    EXPECT_EQ(host.changes[0].id, 27 + 4);
    EXPECT_GE(host.changes[0].value, 0.6f);
    EXPECT_LE(host.changes[0].value, 1.0f);
    EXPECT_NE(host.changes[0].value, host.changes[1].value);
    EXPECT_EQ(host.changes[2].value, 0.0f);
    const size_t before = host.changes.size();
    master->setControlParameter(2, 132, 0.3f); // not a switch: set directly
    EXPECT_EQ(host.changes.size(), before);
    EXPECT_FLOAT_EQ(master->getParameter(132), 0.3f);
    master->setHostCallback(nullptr);
}

TEST_F(InputMapper, StateSurvivesWriteAndRead)
{
    // Each change moves something away from its default, so the comparison with a newly made
    // master cannot pass just because both hold defaults.
    setMode(InputMapperWithoutGUI::kModeDual);
    master->setParameter(kSplitId, intToParam(1));
    master->setParameter(52 + 2, 0.0f);
    master->setParameter(77 + 7, 0.0f);
    master->setParameter(102 + 4, 1.0f);
    master->setParameter(kCycleChannelId, intToParam(5));
    master->setParameter(kLiveChannelId, intToParam(9));
    mapper->setZone(2, zone(3, 10, 90, 4, 6));
    mapper->swapPositions(1, 0, 6);
    const std::string text = writeMapper(*mapper);
    EXPECT_NE(text.find("<DualRight "), std::string::npos) << text;
    EXPECT_NE(text.find("pa0=\"6\""), std::string::npos) << text;

    ToneMaster other;
    other.initialize(nullptr);
    ASSERT_TRUE(
        readRoot(text, [&](ArchiveElement& root) { return other.getInputMapper()->readState(root); }));
    // Covers the whole mapper range, ids 1 to 110. It compares with the live master instead of
    // fixed numbers, so side effects of the switch writes above are included.
    for (int id = 1; id <= 110; ++id)
        EXPECT_EQ(other.getParameter(id), master->getParameter(id)) << id;
    const StackZone z = other.getInputMapper()->getZone(2);
    EXPECT_EQ(z.bar, 3);
    EXPECT_EQ(z.left, 10);
    EXPECT_EQ(z.right, 90);
    EXPECT_EQ(z.leftRamp, 4);
    EXPECT_EQ(z.rightRamp, 6);
    // Parts that had no zone must stay out of the stack after reading.
    EXPECT_EQ(other.getInputMapper()->getZone(0).bar, -1);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(1, 0), 6);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(1, 6), 0);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(0, 0), 0);
    // The same document again gives the same text.
    EXPECT_EQ(writeMapper(*other.getInputMapper()), text);
}

TEST_F(InputMapper, BadStateIsReadPieceByPiece)
{
    // Disturbs slot map 0, which the document does not mention, so the later check can show that
    // readState resets the maps before it applies what it finds.
    mapper->swapPositions(0, 2, 3);
    const char* text = "<InputMapper mapMode=\"0.06\" Snapshot=\"3\" >\n"
                       "<StackRamps SnapshotNum=\"0\" >\n"
                       "<SplitPart Part=\"9\" Bar=\"0\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"-1\" Bar=\"0\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"1\" Bar=\"40\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"2\" Bar=\"1\" Left=\"-50\" LeftRamp=\"2147483647\" "
                       "Right=\"2147483647\" RightRamp=\"-9\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"3\" Bar=\"2\" Left=\"40\" Right=\"0\" >\n</SplitPart>\n"
                       "</StackRamps>\n"
                       "<StackRamps SnapshotNum=\"1\" Name=\"other set\" >\n"
                       "<SplitPart Part=\"5\" Bar=\"0\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "</StackRamps>\n"
                       "<LiveSeq1 pa0=\"9\" pa1=\"-3\" >\n</LiveSeq1>\n"
                       "</InputMapper>\n";
    // Bad entries do not make the read fail. Part 9 and part -1 are skipped, and bar 40 leaves
    // part 1 out of the stack. Edges and ramps at the limits of int are brought into range. The
    // second StackRamps set gives neither its zone nor its name.
    ASSERT_TRUE(readRoot(text, [&](ArchiveElement& root) { return mapper->readState(root); }));
    EXPECT_EQ(mapper->getMapMode(), InputMapperWithoutGUI::kModeStack);
    EXPECT_STREQ(mapper->getZoneSetName().getText(), "Unnamed");
    for (int part : {0, 1, 4, 5, 6, 7})
        EXPECT_EQ(mapper->getZone(part).bar, -1) << part;
    const StackZone empty = mapper->getZone(3);
    EXPECT_EQ(empty.bar, 2);
    EXPECT_EQ(empty.left, 0) << "a zone that ends at 0 keeps its first key, never a negative left edge";
    EXPECT_EQ(empty.right, 1);
    const StackZone z = mapper->getZone(2);
    EXPECT_EQ(z.bar, 1);
    EXPECT_EQ(z.left, 0);
    EXPECT_EQ(z.right, 128);
    EXPECT_GE(z.leftRamp, 0);
    // The rule routing relies on: with the ramps shorter in total than the zone, they cannot
    // overlap. The loop further down then checks that no key gets a gain outside 0..1.
    EXPECT_LT(z.leftRamp + z.rightRamp, z.right - z.left);
    EXPECT_EQ(mapper->positionOfPart(0, 2), 2) << "reading resets the slot maps first";
    // The attributes pa0 and pa1 give a slot per part, so 9 becomes slot 7 for part 0 and -3
    // becomes slot 0 for part 1.
    EXPECT_EQ(mapper->positionOfPart(1, 0), 7) << "slots are clamped to 0..7";
    EXPECT_EQ(mapper->positionOfPart(1, 1), 0);
    for (int key = 0; key < 128; ++key)
    {
        const Route r = route(2, key);
        EXPECT_GE(r.gain, 0.0f);
        EXPECT_LE(r.gain, 1.0f);
    }

    EXPECT_FALSE(readRoot("<MIDIlearn >\n</MIDIlearn>\n",
                          [&](ArchiveElement& root) { return mapper->readState(root); }));
    EXPECT_FALSE(readRoot("<InputMapper >\n</InputMapper>\n",
                          [&](ArchiveElement& root) { return mapper->readStackRamps(root); }));
}

TEST_F(InputMapper, ResetMultiResetsTheMapper)
{
    mapper->setZone(4, zone(2, 0, 10));
    mapper->swapPositions(2, 0, 1);
    mapper->setControllerValue(7, 99);
    master->setParameter(27 + 3, 0.0f);
    master->resetMulti();
    EXPECT_EQ(mapper->getZone(4).bar, -1);
    EXPECT_EQ(mapper->partAtPosition(2, 0), 0);
    // Here -1 means no value is held. setControllerValue limits its input to 0..127, so only a
    // reset or a new mapper gives this answer.
    EXPECT_EQ(mapper->getControllerValue(7), -1);
    EXPECT_EQ(switches(0), "11111111");
}

TEST_F(InputMapper, ParameterIndexAndControllerValuesAreBounded)
{
    master->setParameter(110, 0.25f); // mapper parameter 109, the last one
    master->setParameter(111, 0.75f); // not a mapper parameter
    // An index past the end is limited to the last parameter, 109. Reading 0.25 also proves that
    // the write to id 111 did not land in the mapper.
    EXPECT_FLOAT_EQ(mapper->getMapperParam(110), 0.25f);
    EXPECT_FLOAT_EQ(mapper->getMapperParam(5000), 0.25f);
    mapper->setControllerValue(1, 16383);
    EXPECT_EQ(mapper->getControllerValue(1), 127);
    mapper->setControllerValue(1, -4);
    EXPECT_EQ(mapper->getControllerValue(1), 0);
}

TEST_F(InputMapper, SwitchNoteLearnsActOnlyForTheLivePage)
{
    // The table belongs to this local object, which is destroyed before the fixture's master, so
    // the master's pointer to it is cleared at the end.
    MasterMidiLearn owner(*master);
    MidiLearnManager* learns = &owner.table();
    master->setMidiLearnTable(learns);
    // One note learn for the same slot on two pages: note 61 for the single page, note 62 for the
    // left dual half. Only the page the current mode uses may react.
    learns->addLearn(27 + 1, kLearnNote, 61, 0, false, true, false, nullptr, 0);
    learns->addLearn(52 + 1, kLearnNote, 62, 0, false, true, false, nullptr, 0);
    auto enabled = [&](int param) {
        MidiParamCtrlTableEntry r;
        // A learn that is not found also counts as disabled. As each learn is expected to be
        // enabled in one of the two modes, a lost one would still fail the test.
        return learns->getLearnOfParam(0, param, &r) >= 0 && learns->isEnabled(r);
    };
    setMode(InputMapperWithoutGUI::kModeLive);
    mapper->updateSwitchLearns();
    EXPECT_TRUE(enabled(27 + 1));
    EXPECT_FALSE(enabled(52 + 1));
    setMode(InputMapperWithoutGUI::kModeDual);
    mapper->updateSwitchLearns();
    EXPECT_FALSE(enabled(27 + 1));
    EXPECT_TRUE(enabled(52 + 1));
    // A page with note mode 1 read from a document: its switch learns stop toggling.
    setBehavior(1, InputMapperBehavior::kNoteMode, intToParam(1));
    // Writes and reads back the same mapper, so the only differences are those readState makes to
    // the attached learn table. The learn on the left half loses its toggle because of note mode
    // 1; the one on the single page, whose note mode was not changed, keeps it.
    const std::string text = writeMapper(*mapper);
    ASSERT_TRUE(readRoot(text, [&](ArchiveElement& root) { return mapper->readState(root); }));
    MidiParamCtrlTableEntry r;
    ASSERT_GE(learns->getLearnOfParam(0, 52 + 1, &r), 0);
    EXPECT_FALSE(r.toggled);
    ASSERT_GE(learns->getLearnOfParam(0, 27 + 1, &r), 0);
    EXPECT_TRUE(r.toggled);
    master->setMidiLearnTable(nullptr);
}
