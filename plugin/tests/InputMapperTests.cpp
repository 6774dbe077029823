#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
constexpr int kModeId = 5;
constexpr int kSplitId = 6;
constexpr int kStackCcId = 7;
constexpr int kLiveChannelId = 25;  // Live block, "Channels Accepted"
constexpr int kLiveUseStackId = 16; // Live block, "Use Stack During Live"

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
    void setMode(int mode) { master->setParameter(kModeId, intToParam(mode)); }
    /** routeEvent's three answers for a note-on. */
    struct Route
    {
        int accept;
        float gain;
        int channelFlag;
    };
    Route route(int part, int key, int velocity = 100, int channel = -1, int kind = 0x90)
    {
        Route r{-1, -1.0f, -1};
        mapper->routeEvent(kind, key, velocity, part, r.accept, r.gain, channel, r.channelFlag);
        return r;
    }
    static StackZone zone(int row, int low, int high, int lowRamp = 0, int highRamp = 0)
    {
        StackZone z;
        z.row = row;
        z.low = low;
        z.high = high;
        z.lowRamp = lowRamp;
        z.highRamp = highRamp;
        return z;
    }
    std::unique_ptr<ToneMaster> master;
    InputMapperWithoutGUI* mapper = nullptr;
};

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
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    return read(root);
}
} // namespace

TEST(InputMapperNames, NamesOfTheHundredAndTenParameters)
{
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
            int b = -2, p = -2;
            const int id = InputMapperWithoutGUI::livePartId(block, part);
            EXPECT_EQ(id, (block == 0 ? 27 : block == 1 ? 52 : block == 2 ? 77 : 102) + part);
            ASSERT_TRUE(InputMapperWithoutGUI::decodeLivePartId(id, b, p));
            EXPECT_EQ(b, block);
            EXPECT_EQ(p, part);
        }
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
    const int expected[] = {0, 1, 1, 2, 3};
    for (int mode = 0; mode <= 4; ++mode)
    {
        setMode(mode);
        EXPECT_EQ(mapper->getMapMode(), mode);
        EXPECT_EQ(mapper->getLiveMode(), expected[mode]);
    }
}

TEST_F(InputMapper, OffAcceptsEverythingAtUnityGain)
{
    for (int part = 0; part < 8; ++part)
    {
        const Route r = route(part, 60, 100, 3);
        EXPECT_EQ(r.accept, 1);
        EXPECT_EQ(r.gain, 1.0f);
        EXPECT_EQ(r.channelFlag, 1);
        EXPECT_EQ(mapper->getPartGain(part), 1.0f);
        EXPECT_TRUE(mapper->isPartLive(part));
    }
}

TEST_F(InputMapper, LiveSelectsOnePartAndSwitchesAreExclusive)
{
    setMode(InputMapperWithoutGUI::kModeLive);
    master->setParameter(27 + 2, 0.7f);
    EXPECT_EQ(master->getParameter(29), 1.0f) << "an accepted switch is stored as 1";
    EXPECT_EQ(route(2, 60).accept, 1);
    EXPECT_EQ(route(1, 60).accept, 0);
    EXPECT_TRUE(mapper->isPartLive(2));
    EXPECT_FALSE(mapper->isPartLive(1));
    EXPECT_TRUE(mapper->isPartEnabled(2));

    master->setParameter(27 + 5, 1.0f);
    EXPECT_EQ(master->getParameter(29), 0.0f);
    EXPECT_EQ(route(2, 60).accept, 0);
    EXPECT_EQ(route(5, 60).accept, 1);
    EXPECT_TRUE(mapper->isPartLive(5));

    // Switching the live part off leaves no part live.
    master->setParameter(27 + 5, 0.0f);
    EXPECT_EQ(master->getParameter(32), 0.0f);
    EXPECT_EQ(route(5, 60).accept, 0);
    EXPECT_FALSE(mapper->isPartLive(5));
}

TEST_F(InputMapper, DualHalvesHaveTheirOwnSwitches)
{
    setMode(InputMapperWithoutGUI::kModeDual);
    master->setParameter(52 + 1, 1.0f);
    master->setParameter(77 + 6, 1.0f);
    for (int part = 0; part < 8; ++part)
    {
        const bool on = part == 1 || part == 6;
        EXPECT_EQ(route(part, 60).accept, on ? 1 : 0) << part;
        EXPECT_EQ(mapper->isPartEnabled(part), on) << part;
        EXPECT_TRUE(mapper->isPartLive(part)) << "every part counts as live outside the Live mode";
    }
    EXPECT_EQ(route(1, 60).gain, 1.0f);
    // The Live block's switch does not cover a part in Dual mode.
    master->setParameter(27 + 3, 1.0f);
    EXPECT_FALSE(mapper->isPartEnabled(3));
}

TEST_F(InputMapper, ChannelSettingRefusesOtherChannels)
{
    setMode(InputMapperWithoutGUI::kModeLive);
    master->setParameter(27, 1.0f);
    master->setParameter(kLiveChannelId, intToParam(3)); // listens on the third channel (index 2)
    struct Case
    {
        int channel, accept, flag;
    } cases[] = {{2, 1, 1}, {5, 0, 0}, {0, 0, 0}, {-1, 1, 1}};
    for (const Case& c : cases)
    {
        const Route r = route(0, 60, 100, c.channel);
        EXPECT_EQ(r.accept, c.accept) << c.channel;
        EXPECT_EQ(r.channelFlag, c.flag) << c.channel;
    }
    // A part that is not live is refused but keeps the channel flag.
    const Route other = route(4, 60, 100, 2);
    EXPECT_EQ(other.accept, 0);
    EXPECT_EQ(other.channelFlag, 1);
}

TEST_F(InputMapper, StackZonesCrossFadeOverTheirRamps)
{
    setMode(InputMapperWithoutGUI::kModeStack);
    mapper->setZone(0, zone(0, 0, 64, 0, 8));
    mapper->setZone(1, zone(0, 40, 128));
    mapper->alignZones(0);
    const StackZone aligned = mapper->getZone(1);
    EXPECT_EQ(aligned.low, 56);
    EXPECT_EQ(aligned.lowRamp, 8);

    // Independent expectation: over a ramp t runs 0..1 and the weight is 1 - (1 - t)^2; part 0
    // fades out over keys 56..63 (t = (64 - key) / 8), part 1 fades in over 56..64 (t = (key - 56) / 8).
    auto weight = [](float t) { return 1.0f - (1.0f - t) * (1.0f - t); };
    for (int key = 0; key < 128; ++key)
    {
        const Route a = route(0, key);
        const Route b = route(1, key);
        EXPECT_EQ(a.accept, key < 64 ? 1 : 0) << key;
        EXPECT_EQ(b.accept, key >= 56 ? 1 : 0) << key;
        if (a.accept == 1)
        {
            EXPECT_FLOAT_EQ(a.gain, key < 56 ? 1.0f : weight((64.0f - key) / 8.0f)) << key;
        }
        if (b.accept == 1)
        {
            EXPECT_FLOAT_EQ(b.gain, key > 64 ? 1.0f : weight((key - 56.0f) / 8.0f)) << key;
        }
    }
    // A zone 40..80 with a ramp of 10: note 45 is half way up the ramp.
    mapper->setZone(2, zone(1, 40, 80, 10, 0));
    EXPECT_FLOAT_EQ(route(2, 45).gain, 0.75f);
    EXPECT_EQ(route(2, 39).accept, 0);
    // Unstacked parts hear nothing; stacked parts take controllers whatever their zone.
    EXPECT_EQ(route(3, 60).accept, 0);
    EXPECT_EQ(route(0, 100, 0, -1, 0xB0).accept, 1);
}

TEST_F(InputMapper, StackSplitsByVelocityOrController)
{
    setMode(InputMapperWithoutGUI::kModeStack);
    mapper->setZone(0, zone(0, 0, 64));
    mapper->setZone(1, zone(0, 64, 128));
    master->setParameter(kSplitId, intToParam(1));
    EXPECT_EQ(route(0, 100, 30).accept, 1);
    EXPECT_EQ(route(1, 100, 30).accept, 0);
    EXPECT_EQ(route(1, 10, 90).accept, 1);

    // Split by controller 74: the value comes from the MIDI the master dispatched.
    master->setParameter(kSplitId, intToParam(2));
    master->setParameter(kStackCcId, intToParam(74));
    Vst2::VstMidiEvent cc{};
    cc.type = Vst2::kVstMidiType;
    cc.byteSize = sizeof(cc);
    cc.midiData[0] = static_cast<char>(0xB0);
    cc.midiData[1] = 74;
    cc.midiData[2] = 100;
    Vst2::VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<Vst2::VstEvent*>(&cc);
    master->processEvents(&events);
    EXPECT_EQ(mapper->getControllerValue(74), 100);
    EXPECT_EQ(route(1, 10, 10).accept, 1);
    EXPECT_EQ(route(0, 10, 10).accept, 0);
}

TEST_F(InputMapper, UseStackDuringLiveAppliesTheLivePartsZone)
{
    setMode(InputMapperWithoutGUI::kModeLive);
    master->setParameter(27, 1.0f);
    mapper->setZone(0, zone(0, 48, 72));
    EXPECT_EQ(route(0, 30).accept, 1) << "without the switch the zone is ignored";
    master->setParameter(kLiveUseStackId, 1.0f);
    EXPECT_EQ(route(0, 30).accept, 0);
    EXPECT_EQ(route(0, 60).accept, 1);
}

TEST_F(InputMapper, ZoneNormalisationKeepsRampsInside)
{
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
        mapper->normaliseZone(3);
        const StackZone z = mapper->getZone(3);
        EXPECT_EQ(z.low, c.out.low);
        EXPECT_EQ(z.high, c.out.high);
        EXPECT_EQ(z.lowRamp, c.out.lowRamp);
        EXPECT_EQ(z.highRamp, c.out.highRamp);
    }
}

TEST_F(InputMapper, CycleModeGivesTheRenderGain)
{
    setMode(InputMapperWithoutGUI::kModeCycle);
    master->setParameter(102 + 3, 1.0f);
    for (int i = 0; i < 8; ++i)
        master->part(i).dcMode = true;
    OutputPairs out(64);
    master->processReplacing(nullptr, out.pointers(), 64);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(master->part(i).lastGain > 0.0f, i == 3) << i;
    EXPECT_EQ(route(3, 60).accept, 1);
    EXPECT_EQ(route(2, 60).accept, 0);
}

TEST_F(InputMapper, StepFollowsTheRowOrder)
{
    RecordingHost host(master.get());
    master->setHostCallback(&host);
    setMode(InputMapperWithoutGUI::kModeLive);
    mapper->swapPositions(0, 1, 5); // row 1 shows part 5, row 5 shows part 1
    master->setParameter(27 + 0, 1.0f);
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
    master->setControlParameter(2, 27 + 4, 1.0f);
    master->setControlParameter(2, 27 + 4, 1.0f);
    master->setControlParameter(2, 27 + 4, 0.0f);
    ASSERT_EQ(host.changes.size(), 3u);
    EXPECT_GE(host.changes[0].value, 0.6f);
    EXPECT_LE(host.changes[0].value, 1.0f);
    EXPECT_NE(host.changes[0].value, host.changes[1].value);
    EXPECT_EQ(host.changes[2].value, 0.0f);
    EXPECT_EQ(mapper->getSwitchSource(), 2);
    master->setControlParameter(2, 132, 0.3f); // not a switch: set directly
    EXPECT_EQ(host.changes.size(), 3u);
    EXPECT_FLOAT_EQ(master->getParameter(132), 0.3f);
    master->setHostCallback(nullptr);
}

TEST_F(InputMapper, StateSurvivesWriteAndRead)
{
    setMode(InputMapperWithoutGUI::kModeDual);
    master->setParameter(kSplitId, intToParam(1));
    master->setParameter(52 + 2, 1.0f);
    master->setParameter(77 + 7, 1.0f);
    master->setParameter(102 + 4, 1.0f);
    master->setParameter(kLiveChannelId, intToParam(9));
    mapper->setZone(2, zone(3, 10, 90, 4, 6));
    mapper->swapPositions(1, 0, 6);
    const std::string text = writeMapper(*mapper);

    ToneMaster other;
    other.initialize(nullptr);
    ASSERT_TRUE(
        readRoot(text, [&](ArchiveElement& root) { return other.getInputMapper()->readState(root); }));
    for (int id = 1; id <= 110; ++id)
        EXPECT_EQ(other.getParameter(id), master->getParameter(id)) << id;
    const StackZone z = other.getInputMapper()->getZone(2);
    EXPECT_EQ(z.row, 3);
    EXPECT_EQ(z.low, 10);
    EXPECT_EQ(z.high, 90);
    EXPECT_EQ(z.lowRamp, 4);
    EXPECT_EQ(z.highRamp, 6);
    EXPECT_EQ(other.getInputMapper()->getZone(0).row, -1);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(1, 0), 6);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(1, 6), 0);
    EXPECT_EQ(other.getInputMapper()->partAtPosition(0, 0), 0);
    // The same document again gives the same text.
    EXPECT_EQ(writeMapper(*other.getInputMapper()), text);
}

TEST_F(InputMapper, BadStateIsRefusedPieceByPiece)
{
    mapper->swapPositions(0, 2, 3);
    const char* text = "<InputMapper mapMode=\"0.06\" >\n"
                       "<StackRamps SnapshotNum=\"0\" Name=\"x\" >\n"
                       "<SplitPart Part=\"9\" Bar=\"0\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"-1\" Bar=\"0\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"1\" Bar=\"40\" Left=\"0\" Right=\"20\" >\n</SplitPart>\n"
                       "<SplitPart Part=\"2\" Bar=\"1\" Left=\"-50\" LeftRamp=\"2147483647\" "
                       "Right=\"2147483647\" RightRamp=\"-9\" >\n</SplitPart>\n"
                       "</StackRamps>\n"
                       "<LiveSeq0 P0=\"0\" P1=\"0\" P2=\"2\" P3=\"3\" P4=\"4\" P5=\"5\" P6=\"6\" P7=\"7\" >\n"
                       "</LiveSeq0>\n"
                       "<LiveSeq1 P0=\"9\" >\n</LiveSeq1>\n"
                       "</InputMapper>\n";
    ASSERT_TRUE(readRoot(text, [&](ArchiveElement& root) { return mapper->readState(root); }));
    EXPECT_EQ(mapper->getMapMode(), InputMapperWithoutGUI::kModeStack);
    for (int part : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_EQ(mapper->getZone(part).row, -1) << part;
    const StackZone z = mapper->getZone(2);
    EXPECT_EQ(z.row, 1);
    EXPECT_EQ(z.low, 0);
    EXPECT_EQ(z.high, 128);
    EXPECT_GE(z.lowRamp, 0);
    EXPECT_LT(z.lowRamp + z.highRamp, z.high - z.low);
    for (int pos = 0; pos < 8; ++pos)
    {
        EXPECT_EQ(mapper->partAtPosition(0, pos), pos) << "a repeated row leaves the identity order";
        EXPECT_EQ(mapper->partAtPosition(1, pos), pos);
    }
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
    master->resetMulti();
    EXPECT_EQ(mapper->getZone(4).row, -1);
    EXPECT_EQ(mapper->partAtPosition(2, 0), 0);
    EXPECT_EQ(mapper->getControllerValue(7), -1);
}

TEST_F(InputMapper, ParameterIndexAndControllerValuesAreBounded)
{
    master->setParameter(110, 0.25f); // mapper parameter 109, the last one
    master->setParameter(111, 0.75f); // not a mapper parameter
    EXPECT_FLOAT_EQ(mapper->getMapperParameter(110), 0.25f);
    EXPECT_FLOAT_EQ(mapper->getMapperParameter(5000), 0.25f);
    mapper->setControllerValue(1, 16383);
    EXPECT_EQ(mapper->getControllerValue(1), 127);
    mapper->setControllerValue(1, -4);
    EXPECT_EQ(mapper->getControllerValue(1), 0);
}
