/*
 * Drives a rack of effect units through type changes, fades, settings, tails, sub-blocks and bad
 * samples, first on one thread and then with a second one rendering. Test units put into the type
 * registry count resets, blocks and tempo calls, so a test sees what the rack did to a unit as
 * well as what came out. Changes made between blocks generally show only after the next block,
 * which is why many checks render before they look. The registry and the unit counters outlive a
 * single rack, so tests set them up and put them back.
 */
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/TestUnits.h"
#include "dsp/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Types without unit classes yet, given the test unit here. 89 is always rebuilt.
constexpr int kTypeA = 1;
constexpr int kTypeB = 2;
constexpr int kTypeC = 3;
constexpr int kRebuiltType = 89;

// Gives four types a scaling unit before each test and takes it away afterwards. The registry is
// shared by the process, so a class left in it would answer in later tests too.
class RackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int t : {kTypeA, kTypeB, kTypeC, kRebuiltType})
            registerEffectUnitClass(t, [](int type) -> EffModule* { return new ScalingUnit(type); });
    }
    void TearDown() override
    {
        for (int t : {kTypeA, kTypeB, kTypeC, kRebuiltType})
            registerEffectUnitClass(t, nullptr);
    }

    // The cast holds only while the slot contains a scaling unit, and the pointer only until the
    // rack deletes that unit.
    static ScalingUnit* unit(EffRack& rack, int slot) { return static_cast<ScalingUnit*>(rack.getUnit(slot)); }

    /** A block of frames of a constant value on both channels, run through the rack. */
    static float run(EffRack& rack, int frames, float value, int mode = 1)
    {
        XjAudioBuffer block(2);
        block.clear(frames);
        for (int i = 0; i < frames; ++i)
            block.left()[i] = block.right()[i] = value;
        rack.process(block, mode);
        // The last frame is where a ramp across the block has come furthest, so fade tests can
        // compare one number.
        return block.left()[frames - 1];
    }
};
} // namespace

TEST_F(RackTest, ChoosingTypesParksAndRestoresUnits)
{
    EffRack rack(4);
    ASSERT_TRUE(rack.setUnitType(0, kTypeA));
    ScalingUnit* first = unit(rack, 0);
    ASSERT_NE(first, nullptr);
    rack.setUnitParameter(0, 0, 0.25f);
    EXPECT_TRUE(rack.setUnitType(0, kTypeB));
    EXPECT_TRUE(rack.setUnitType(0, kTypeA));
    // The same address and the kept 0.25 show that A was parked and put back, not built again.
    EXPECT_EQ(unit(rack, 0), first);
    EXPECT_EQ(first->getParameter(0), 0.25f);
    EXPECT_EQ(rack.getSlotType(0), kTypeA);

    // A, B, C: the parked A goes.
    const int before = ScalingUnit::live;
    // Two units live here, A in the slot and B parked. Going to B swaps them; going to C builds
    // one, parks B and deletes A, so the count ends at two again.
    rack.setUnitType(0, kTypeB);
    rack.setUnitType(0, kTypeC);
    EXPECT_EQ(ScalingUnit::live, before);
    EXPECT_EQ(rack.getSlotType(0), kTypeC);

    // The same type again resets and reports no change; an always-rebuilt type gets a new unit.
    const int resets = unit(rack, 0)->resets;
    EXPECT_FALSE(rack.setUnitType(0, kTypeC));
    EXPECT_EQ(unit(rack, 0)->resets, resets + 1);
    rack.setUnitType(1, kRebuiltType);
    ScalingUnit* rebuilt = unit(rack, 1);
    EXPECT_TRUE(rack.setUnitType(1, kRebuiltType));
    EXPECT_NE(unit(rack, 1), rebuilt);
}

TEST_F(RackTest, EmptySlotsAndTypesWithoutUnitsPassAudioThrough)
{
    EffRack rack(4);
    rack.setUnitType(0, 0);
    rack.setUnitType(1, 40); // a type whose unit class is not built
    rack.setSlotActive(1, true);
    // The rack counts as empty because no slot has a unit, even though slot 1 still remembers type
    // 40.
    EXPECT_TRUE(rack.isEmpty());
    EXPECT_EQ(rack.getSlotType(1), 40);
    EXPECT_FALSE(rack.isSlotActive(1));
    EXPECT_EQ(run(rack, 64, 0.5f), 0.5f);
    rack.setUnitType(2, 1000);
    EXPECT_EQ(rack.getUnit(2), nullptr);
}

TEST_F(RackTest, SlotCountIsCappedAndOutOfRangeSlotsAreIgnored)
{
    // Twelve slots are cut to eight, so 7 is the last index that takes a type.
    EffRack wide(12);
    EXPECT_EQ(wide.getSlotCount(), 8);
    EXPECT_TRUE(wide.setUnitType(7, kTypeA));
    EXPECT_FALSE(wide.setUnitType(8, kTypeA));
    EffRack four(4);
    EXPECT_FALSE(four.setUnitType(4, kTypeA));
    four.setSlotActive(5, true);
    EXPECT_EQ(four.getUnit(4), nullptr);
    EXPECT_FALSE(four.isSlotActive(5));
}

TEST_F(RackTest, MeterLevelsAreWhatEachUnitReportedAfterItsLastBlock)
{
    EffRack rack(4);
    rack.setUnitType(0, kTypeA);
    rack.setUnitType(2, kTypeB);
    // The scaling unit reports its parameter 1 as its meter value, so each slot has a level of its
    // own to look for.
    rack.setUnitParameter(0, 1, 0.6f);
    rack.setUnitParameter(2, 1, 0.3f);
    rack.setSlotActive(0, true);
    EXPECT_EQ(rack.getMeterLevel(0), 0.0f) << "nothing before the first block";
    run(rack, 64, 0.5f);
    EXPECT_FLOAT_EQ(rack.getMeterLevel(0), 0.6f);
    EXPECT_EQ(rack.getMeterLevel(2), 0.0f) << "a unit that is off shows nothing";
    EXPECT_EQ(rack.getMeterLevel(1), 0.0f) << "an empty slot shows nothing";
    for (int slot : {-1, 4, 100}) EXPECT_EQ(rack.getMeterLevel(slot), 0.0f) << slot;
    rack.setUnitType(0, 0);
    // One more block runs before the level of the emptied slot is read.
    run(rack, 64, 0.5f);
    EXPECT_EQ(rack.getMeterLevel(0), 0.0f) << "an emptied slot drops its level";
}

TEST_F(RackTest, RestoredUnitsGetTheRacksTempoRateAndAReset)
{
    EffRack rack(4);
    rack.setUnitType(0, kTypeA);
    ScalingUnit* a = unit(rack, 0);
    rack.setUnitType(0, kTypeB);
    // A is parked during both changes and misses them, so the rack has to pass them on when it
    // puts A back.
    rack.setTempo(133.0f);
    rack.setSampleRate(96000.0f);
    const int resets = a->resets;
    rack.setUnitType(0, kTypeA);
    EXPECT_EQ(a->getTempo(), 133.0f);
    EXPECT_EQ(a->getSampleRate(), 96000.0f);
    EXPECT_EQ(a->resets, resets + 1);
}

TEST_F(RackTest, TempoChangesBelowAThousandthOfABeatAreIgnored)
{
    EffRack rack(4);
    rack.setUnitType(0, kTypeA);
    rack.setUnitType(1, kTypeB);
    rack.setSlotActive(0, true);
    const int calls = unit(rack, 0)->tempoCalls;
    // 0.0005 is under the 0.001 limit, so neither the unit nor the rack's own tempo moves; 120.002
    // is over it and does.
    rack.setTempo(120.0005f);
    EXPECT_EQ(unit(rack, 0)->tempoCalls, calls);
    EXPECT_EQ(rack.getTempo(), 120.0f);
    rack.setTempo(120.002f);
    EXPECT_EQ(unit(rack, 0)->tempoCalls, calls + 1);
    EXPECT_EQ(unit(rack, 0)->getTempo(), 120.002f);
    EXPECT_NE(unit(rack, 1)->getTempo(), 120.002f); // off: it gets the tempo when switched on
    rack.setSlotActive(1, true);
    EXPECT_EQ(unit(rack, 1)->getTempo(), 120.002f);
}

TEST_F(RackTest, SwitchingFadesWithTheOnePoleCurve)
{
    EffRack rack(4);
    rack.setUnitType(0, kTypeA);
    // The scaling unit's gain is 1 plus parameter 0.
    rack.setUnitParameter(0, 0, 1.0f); // gain 2
    rack.setSlotActive(0, true);
    // One block of 128 frames: the wet gain goes from 0 to 1 - 0.999^128 along a linear ramp.
    const float reached = 1.0f - std::pow(0.999f, 128.0f);
    // 0.999^128 is about 0.8798, so the wet gain reaches 0.1202 at the end of the block. The last
    // frame sits at 127/128 of that ramp, and blending dry 1 with wet 2 gives about 1.1193.
    const float last = run(rack, 128, 1.0f);
    EXPECT_NEAR(last, 1.0f + reached * 127.0f / 128.0f, 1e-4f);
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    // After 61 blocks the curve alone would still be about 0.04 % short of full, so an exact 2.0
    // needs the fade to end at full gain rather than creep towards it.
    EXPECT_EQ(run(rack, 128, 1.0f), 2.0f);

    // Off: fades out from full level, then the slot turns off and the unit is reset.
    const int resets = unit(rack, 0)->resets;
    rack.setSlotActive(0, false);
    // A slot that is fading out still counts as on; it turns off, and its unit is reset, only once
    // blocks have carried the fade to its end.
    EXPECT_TRUE(rack.isSlotActive(0));
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    EXPECT_FALSE(rack.isSlotActive(0));
    EXPECT_EQ(unit(rack, 0)->resets, resets + 1);
    EXPECT_EQ(run(rack, 128, 1.0f), 1.0f);

    // Off and on again within the fade restarts the fade-in from gain 0.
    rack.setSlotActive(0, true);
    run(rack, 128, 1.0f);
    // No block runs between off and on, so nothing is heard of the fade-out. The output is again
    // about 1.1193; a fade carried on from the 0.1202 already reached would give about 1.225.
    rack.setSlotActive(0, false);
    rack.setSlotActive(0, true);
    EXPECT_NEAR(run(rack, 128, 1.0f), 1.0f + reached * 127.0f / 128.0f, 1e-4f);
}

TEST_F(RackTest, UnitsWithoutTailStopInSilenceAndTailFlagsRunUntilLongSilence)
{
    EffRack rack(4);
    rack.setUnitType(0, kTypeA);
    rack.setUnitParameter(0, 0, 1.0f);
    rack.setSlotActive(0, true);
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    // Mode 0 stands for blocks after the sound has ended. The slot is on with gain 2, but a unit
    // without a tail is skipped, so the dry 1.0 comes out.
    EXPECT_EQ(run(rack, 128, 1.0f, 0), 1.0f); // tail kind 0: not run after the sound

    ScalingUnit* delay = unit(rack, 0);
    // With this switch the unit hands the rack a tail flag. While the flag is 1, the unit runs in
    // mode 0 as well as in mode 1.
    delay->withTailFlag = true;
    delay->tailFlag = 1;
    rack.setUnitParameter(0, 0, 0.0f); // input level 0
    const int blocks = delay->blocks;
    run(rack, 128, 1.0f, 0);
    run(rack, 128, 1.0f, 1);
    EXPECT_EQ(delay->blocks, blocks + 2);
    // Mode 2 is the long silence: the rack clears the flag instead of running the unit, so the
    // block count stands still.
    run(rack, 128, 1.0f, 2);
    EXPECT_EQ(delay->blocks, blocks + 2);
    EXPECT_EQ(delay->tailFlag, 0);
    // With the flag cleared and parameter 0 at zero, even an ordinary block leaves the unit alone.
    run(rack, 128, 1.0f, 1);
    EXPECT_EQ(delay->blocks, blocks + 2);
}

TEST_F(RackTest, ParameterTextsJoinValueLabelAndName)
{
    EffRack rack(4);
    rack.setUnitType(1, kTypeA);
    rack.setUnitParameter(1, 0, 0.25f);
    XjString text;
    // Rack parameters are numbered in runs of 17 a slot. The first two of a run give no text, then
    // come the unit's own, so 17 + 2 = 19 is parameter 0 of the unit in slot 1.
    for (int k : {0, 1})
    {
        rack.getParamText(17 + k, 0.5f, text);
        EXPECT_STREQ(text.getText(), "");
    }
    rack.getParamText(17 + 2, 0.5f, text);
    EXPECT_STREQ(text.getText(), "0.500 x Gain0");
    EXPECT_EQ(rack.getUnit(1)->getParameter(0), 0.25f); // the shown value was set back
    // The marker shows the stored value, still 0. An empty label leaves its place between the two
    // blanks.
    rack.getParamText(17 + 3, EffModule::kShowCurrentValue, text);
    EXPECT_STREQ(text.getText(), "0.000  Gain1");
    // Index 2 would be the first unit parameter of slot 0, which is empty, so the text is too.
    rack.getParamText(2, 0.5f, text);
    EXPECT_STREQ(text.getText(), "");
    // Index -1 asks for the name of the unit itself.
    rack.getUnitParamName(1, -1, text);
    EXPECT_STREQ(text.getText(), "Scaler1");
}

TEST_F(RackTest, SubBlocksDelayByOneBlockOnlyAfterAnUnevenCall)
{
    EffRack rack(4);
    rack.setReblocking(true);
    rack.setUnitType(0, kTypeA);
    rack.setSlotActive(0, true);
    rack.setUnitParameter(0, 0, 0.0f);
    // Lets the switch-on fade finish in blocks that divide into 32-frame sub-blocks (128 = 4 *
    // 32), which need no delay and leave the mode at 1.
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    EXPECT_EQ(rack.getProcessingMode(), 1);

    // A ramp in blocks of 100 frames comes out 32 frames late.
    std::vector<float> input(600), output;
    // The ramp starts at 1, so a 0 in the output can only be the silence put in by the delay.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i + 1);
    for (size_t at = 0; at < input.size(); at += 100)
    {
        XjAudioBuffer block(2);
        block.copyFromChannels(std::vector<const float*>{&input[at], &input[at]}.data(), 2, 100);
        // 100 frames are three sub-blocks and 4 frames over. The first such call switches to the
        // delayed mode, and the rack must then keep the leftover frames from call to call.
        rack.process(block, 1);
        output.insert(output.end(), block.left(), block.left() + 100);
    }
    EXPECT_EQ(rack.getProcessingMode(), 0);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(output[i], 0.0f) << i;
    // Parameter 0 is 0, so the gain is 1 and the samples must match exactly: output 32 is input 0.
    for (size_t i = 32; i < output.size(); ++i)
        ASSERT_EQ(output[i], input[i - 32]) << i;
}

TEST_F(RackTest, NoSampleThatIsNotFiniteLeavesTheRackAndALatchedUnitSoundsAgain)
{
    struct Case
    {
        const char* name;
        // Goes into frame 40 of the left channel. The cases where the unit makes the fault use a
        // plain 0.5 here, so the input is then finite.
        float bad;
        bool reblocking;
        bool fromUnit;
    };
    const Case cases[] = {{"NaN in", std::nanf(""), false, false},
                          {"infinity in", INFINITY, false, false},
                          {"NaN in, sub-blocks", std::nanf(""), true, false},
                          {"-infinity in, sub-blocks", -INFINITY, true, false},
                          {"NaN made by the unit", 0.5f, false, true},
                          {"NaN made by the unit, sub-blocks", 0.5f, true, true}};
    // Takes the place of the scaling unit for this type; the registry keeps one class for a type.
    registerEffectUnitClass(kTypeC, [](int) -> EffModule* { return new LatchingUnit(); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EffRack rack(2);
        rack.setReblocking(c.reblocking);
        rack.setUnitType(0, kTypeC);
        rack.setSlotActive(0, true);
        for (int b = 0; b < 60; ++b)
            run(rack, 128, 0.5f);
        XjAudioBuffer block(2);
        block.clear(128);
        for (int i = 0; i < 128; ++i)
            block.left()[i] = block.right()[i] = 0.5f;
        block.left()[40] = c.bad;
        // Tells the unit whether to make a NaN of its own in the next block. The fade has ended by
        // now, so the unit's output is heard at full level.
        static_cast<LatchingUnit*>(rack.getUnit(0))->poisonNext = c.fromUnit;
        rack.process(block, 1);
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(block.left()[i]) && std::isfinite(block.right()[i])) << "frame " << i;
        // The next block sounds again (with sub-blocks, the next but one holds only frames after the fault).
        run(rack, 128, 0.5f);
        // A unit that had kept the bad value in its state would still spoil this block, so the
        // clean 0.5 shows that it was freed from it.
        EXPECT_FLOAT_EQ(run(rack, 128, 0.5f), 0.5f);
    }
    registerEffectUnitClass(kTypeC, [](int type) -> EffModule* { return new ScalingUnit(type); });
}

TEST_F(RackTest, SettingsPostedWhileTheRackRendersReachTheUnitAtTheNextBlock)
{
    EffRack rack(1);
    rack.setUnitType(0, kTypeA);
    rack.setSlotActive(0, true);
    // Before any block: handed at once, so a load before processing starts lands.
    rack.setUnitParameter(0, 0, 0.5f);
    EXPECT_EQ(unit(rack, 0)->getParameter(0), 0.5f);
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    // These blocks also make the rack count as rendering, which turns the setter from handing over
    // at once to posting.
    EXPECT_EQ(run(rack, 128, 1.0f), 1.5f);
    // While it renders: the caller only posts; the rack answers the posted value, the unit takes it at the
    // start of the next block.
    rack.setUnitParameter(0, 0, 1.0f);
    rack.setUnitParameter(0, 1, 2.0f); // kept within 0..1 by the unit
    // The unit and the rack differ on purpose here: the unit still holds 0.5, while the rack
    // already answers the 1.0 that waits for the next block.
    EXPECT_EQ(unit(rack, 0)->getParameter(0), 0.5f);
    EXPECT_EQ(rack.getUnitParameter(0, 0), 1.0f);
    EXPECT_EQ(run(rack, 128, 1.0f), 2.0f);
    EXPECT_EQ(unit(rack, 0)->getParameter(0), 1.0f);
    // Posted as 2.0; after the block the rack answers the 1.0 the unit made of it.
    EXPECT_EQ(rack.getUnitParameter(0, 1), 1.0f);
    // A NaN is dropped when it is posted, so the last good value goes on being answered.
    rack.setUnitParameter(0, 0, std::nanf(""));
    EXPECT_EQ(rack.getUnitParameter(0, 0), 1.0f);
}

TEST_F(RackTest, ATypeChangeInASlotThatIsOnCrossfadesOverFiveMilliseconds)
{
    EffRack rack(1);
    rack.setUnitType(0, kTypeA);
    rack.setUnitParameter(0, 0, 1.0f); // gain 2
    rack.setSlotActive(0, true);
    for (int b = 0; b < 60; ++b)
        run(rack, 128, 1.0f);
    rack.setUnitType(0, kTypeB); // gain 1
    // 220 frames at 44.1 kHz: a straight line from the leaving unit's 2 to the new unit's 1.
    std::vector<float> out;
    // Three blocks make 384 frames: the 220 of the fade, which runs across the first block
    // boundary, and 164 after it.
    for (int b = 0; b < 3; ++b)
    {
        XjAudioBuffer block(2);
        block.clear(128);
        for (int i = 0; i < 128; ++i)
            block.left()[i] = block.right()[i] = 1.0f;
        rack.process(block, 1);
        out.insert(out.end(), block.left(), block.left() + 128);
    }
    // 5 ms at 44100 Hz are 220.5 frames, cut to 220. Frame 0 has already moved one step, to 2 -
    // 1/220, and frame 219 arrives at exactly the new level of 1.
    for (int i = 0; i < 220; ++i)
        EXPECT_NEAR(out[size_t(i)], 2.0f - float(i + 1) / 220.0f, 1e-5f) << "frame " << i;
    for (size_t i = 220; i < out.size(); ++i)
        EXPECT_EQ(out[i], 1.0f) << "frame " << i;
}

TEST(EffRackThreaded, SwappingUnitsWhileRenderingNeverFreesARunningUnit)
{
    for (int t : {kTypeA, kTypeB, kTypeC})
        registerEffectUnitClass(t, [](int type) -> EffModule* { return new ScalingUnit(type); });
    // Counts uses of a unit after its end. It belongs to the class, so an earlier test's count has
    // to go first.
    ScalingUnit::deadUse = 0;
    {
        EffRack rack(4);
        for (int s = 0; s < 4; ++s)
            rack.setSlotActive(s, true);
        std::atomic<bool> done{false};
        std::thread audio(
            [&]
            {
                XjAudioBuffer block(2);
                while (!done.load())
                {
                    block.clear(32);
                    rack.process(block, 1);
                }
            });
        // A, B, C in turn: every change parks one unit and deletes another.
        for (int i = 0; i < 10000; ++i)
        {
            const int slot = i % 4;
            // The slot goes round in fours and the type in threes, so each visit brings a slot its
            // next type: slot 0 gets 1, 2, 3 at i = 0, 4, 8. With one unit parked per slot, a
            // third type always pushes one out.
            rack.setUnitType(slot, kTypeA + i % 3);
            rack.setSlotActive(slot, true);
        }
        // The audio thread must have ended before the rack goes at the end of this scope.
        done = true;
        audio.join();
    }
    EXPECT_EQ(ScalingUnit::deadUse, 0);
    // Read after the rack is gone, so units that were still in slots or parked must be deleted as
    // well.
    EXPECT_EQ(ScalingUnit::live, 0);
    for (int t : {kTypeA, kTypeB, kTypeC})
        registerEffectUnitClass(t, nullptr);
}

namespace
{
/** A unit whose parameter 0 waits, inside the unit, until the test lets it go; it notes who set parameter 1. */
class HoldingUnit : public ScalingUnit
{
public:
    // Parameter 0 first reports that it is inside, then sleeps until released. The wait gives up
    // after ten seconds, so a rack that never lets the test go on shows as a failed check rather
    // than a hang.
    void setParameter(int k, float value) override
    {
        if (k == 0)
        {
            std::unique_lock<std::mutex> guard(lock);
            inside = true;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
        }
        // Written without the lock; the test reads it only after joining the writing thread.
        if (k == 1) secondSetter = std::this_thread::get_id();
        ScalingUnit::setParameter(k, value);
    }
    // The flag comes by reference so that its current value is read under the lock at each
    // wake-up. Pass only a flag that this lock guards. After ten seconds it returns even if the
    // flag is still false.
    void await(bool& flag)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [&flag] { return flag; });
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        // Notified after the lock is given up, so the woken thread can take it at once.
        changed.notify_all();
    }

    // Guards the two flags below.
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, released = false;
    std::thread::id secondSetter;
};
} // namespace

TEST(EffRackThreaded, AChangeMadeWhileAnotherThreadWritesTheUnitIsHandedByThatThread)
{
    registerEffectUnitClass(kTypeA, [](int) -> EffModule* { return new HoldingUnit(); });
    {
        EffRack rack(1);
        rack.setUnitType(0, kTypeA);
        rack.setSlotActive(0, true);
        auto& unit = *static_cast<HoldingUnit*>(rack.getUnit(0));
        const int tempoCalls = unit.tempoCalls;
        std::thread::id writer;
        std::thread other(
            [&]
            {
                writer = std::this_thread::get_id();
                // No block has run yet, so the rack hands the value over at once and this thread
                // stops inside the unit.
                rack.setUnitParameter(0, 0, 0.5f);
            });
        // Without this wait the main thread could get to the unit first, and there would be nobody
        // to leave its changes to.
        unit.await(unit.inside);
        // Neither call waits for the thread inside the unit: each leaves its change to it.
        rack.setUnitParameter(0, 1, 0.25f);
        rack.setTempo(90.0f);
        // The rack has taken the tempo, but the unit must not see it while the other thread is
        // inside.
        EXPECT_EQ(unit.tempoCalls, tempoCalls);
        unit.release();
        other.join();
        EXPECT_EQ(unit.getParameter(0), 0.5f);
        EXPECT_EQ(unit.getParameter(1), 0.25f);
        // The thread that was held up hands over what was left meanwhile before it returns, so
        // parameter 1 arrives on it and not on the caller's thread.
        EXPECT_EQ(unit.secondSetter, writer);
        EXPECT_EQ(unit.getTempo(), 90.0f);
    }
    registerEffectUnitClass(kTypeA, nullptr);
}

TEST(EffRackThreaded, SettingsTypesAndResetsFromOneThreadWhileAnotherRendersNeverMeetInAUnit)
{
    registerEffectUnitClass(kTypeA, [](int) -> EffModule* { return new LatchingUnit(); });
    registerEffectUnitClass(kTypeB, [](int) -> EffModule* { return new LatchingUnit(); });
    // Counts calls that meet inside one unit; shared by all units of the class, so it starts from
    // zero here.
    LatchingUnit::overlaps = 0;
    {
        EffRack rack(2);
        for (int s = 0; s < 2; ++s)
        {
            rack.setUnitType(s, kTypeA);
            rack.setSlotActive(s, true);
        }
        std::atomic<bool> done{false};
        std::atomic<int> blocks{0};
        std::thread audio(
            [&]
            {
                XjAudioBuffer block(2);
                while (!done.load())
                {
                    block.clear(64);
                    rack.process(block, 1);
                    ++blocks;
                }
            });
        // Waits for a first block, so the settings below are made against a rack that is already
        // rendering.
        while (blocks.load() == 0)
            std::this_thread::yield();
        // What a state restore does to a rack: types, then every setting, then resets and the tempo.
        for (int i = 0; i < 2000; ++i)
        {
            const int slot = i % 2;
            // Multiples of 50 are even, so only slot 0 changes type, to B at 0, 100, 200 and to A
            // at 50, 150, 250. Slot 1 keeps one unit through the whole run.
            if (i % 50 == 0) rack.setUnitType(slot, i % 100 == 0 ? kTypeB : kTypeA);
            for (int k = 0; k < EffRack::kSlotParameterCount - 2; ++k)
                rack.setUnitParameter(slot, k, float((i + k) % 10) / 10.0f);
            if (i % 10 == 0) rack.resetUnits();
            rack.setTempo(100.0f + float(i % 40));
        }
        done = true;
        audio.join();
        // Once no block runs, what is still posted is answered by the rack.
        EXPECT_EQ(rack.getUnitParameter(1, 3), float((1999 + 3) % 10) / 10.0f);
    }
    EXPECT_EQ(LatchingUnit::overlaps, 0);
    registerEffectUnitClass(kTypeA, nullptr);
    registerEffectUnitClass(kTypeB, nullptr);
}

