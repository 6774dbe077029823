// The plug-in's timing heard through the host: whatever sizes the host's blocks take, mixed in one stream,
// the output is the same as with even 128-frame blocks, late by exactly the latency the plug-in reports;
// choosing a unit with latency changes the report and the host is told.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/PacedBlocks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kEZVerb = 33;
constexpr int kPitchShifter = 78;
/** Blocks rendered before the note, so every instance's units have run the same frames. */
constexpr int kPrerollBlocks = 200;
/** Frames compared after the note-on. */
constexpr size_t kHeardFrames = 16384;

KestrinEngine& partOf(Vst3HostPlugin& instance, int p)
{
    return *dynamic_cast<KestrinEngine*>(masterOf(instance).getPart(p));
}

KestrinEngine& firstPartOf(Vst3HostPlugin& instance)
{
    return partOf(instance, 0);
}

/** Puts a unit of type into slot 0 of a part's rack at the type's defaults, switched on or off. */
void placePartRackUnit(KestrinEngine& part, int type, bool on)
{
    part.setParameter(kPartRackBase, intToParam(type));
    part.setParameter(kPartRackBase + 1, on ? 1.0f : 0.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        part.setParameter(kPartRackBase + 2 + k, getEffectParamDefault(type, k));
}

uint32 reportedLatency(Vst3HostPlugin& instance)
{
    return dynamic_cast<VST3_Processor*>(instance.getComponent())->getLatencySamples();
}

/** What a render heard: the left output from the note-on, and the latency reported after it. */
struct Heard
{
    std::vector<float> left;
    uint32 latency = 0;
};

class LatencyListening : public InProcessShellTest
{
protected:
    /**
        A fresh instance plays the sine patch in parts 1 and 2 with a unit of type (0: none) in part 1's rack
        (on) or in part 2's (off): after the same pre-roll, A4 on channel (part channel + 1) from the start of
        a stream of blocks cycling through sizes, rendered in real time.
    */
    Heard playThrough(int type, const std::vector<int>& sizes, int channel = 0, bool secondPartRack = false)
    {
        Heard heard;
        Vst3HostPlugin instance(*context);
        std::string error;
        EXPECT_TRUE(instance.create(factory, error)) << error;
        EXPECT_TRUE(loadMulti(instance, [](KestrinMasterEngine& m)
                              {
                                  makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0)));
                                  makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(1)));
                              }));
        KestrinEngine& part = partOf(instance, secondPartRack ? 1 : 0);
        if (type != 0) placePartRackUnit(part, type, !secondPartRack);
        EffRack& rack = part.getPartRack();
        int blocks = 0;
        for (; blocks < kPrerollBlocks && (rack.getSlotType(0) != type || (rack.getUnit(0) != nullptr) != (type != 0));
             ++blocks)
        {
            instance.process(kListenBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_LT(blocks, kPrerollBlocks) << "the unit is built";
        for (; blocks < kPrerollBlocks; ++blocks)
            instance.process(kListenBlock);

        BlockPacer pacer(instance, true);
        instance.getEvents().addNoteOn(0, channel, 69, 0.8f);
        for (size_t b = 0; heard.left.size() < kHeardFrames + 2048; ++b)
        {
            const int frames = sizes[b % sizes.size()];
            EXPECT_EQ(pacer.process(frames), kResultOk);
            heard.left.insert(heard.left.end(), instance.getOutput(0, 0), instance.getOutput(0, 0) + frames);
        }
        heard.latency = reportedLatency(instance);
        return heard;
    }
};
} // namespace

// Hosts split their cycles at automation points: block sizes of every kind, mixed in one stream.
TEST_F(LatencyListening, MixedBlockSizesSoundAsEvenBlocksLateByTheReportedLatency)
{
    const std::vector<int> even = {128};
    const std::vector<int> mixed = {256, 33, 128, 7, 512, 1, 31, 127, 64, 96, 5};
    const struct
    {
        const char* name;
        int type;
    } cases[] = {{"no unit", 0}, {"EZ Verb in the part rack", kEZVerb}, {"Pitch Shifter in the part rack", kPitchShifter}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Heard reference = playThrough(c.type, even);
        const Heard heard = playThrough(c.type, mixed);
        ASSERT_EQ(heard.latency, reference.latency);
        EXPECT_GE(heard.latency, 32u) << "the 32-frame processing is reported";
        if (c.type == 0)
        {
            // The sine starts with the note: nothing before the latency, a sound right after it.
            const size_t onset = onsetNear(reference.left, reference.latency, reference.latency, 4096);
            EXPECT_GE(onset, size_t(reference.latency));
            EXPECT_LE(onset, size_t(reference.latency) + 2);
        }
        float worst = 0.0f;
        size_t at = 0;
        for (size_t i = 0; i < kHeardFrames; ++i)
            if (std::fabs(heard.left[i] - reference.left[i]) > worst)
            {
                worst = std::fabs(heard.left[i] - reference.left[i]);
                at = i;
            }
        EXPECT_LT(worst, 1.0e-4f) << "largest difference at frame " << at;
        EXPECT_GT(rmsLevel(heard.left, 4096, 8192), 0.01);
    }
}

TEST_F(LatencyListening, ChoosingAUnitWithLatencyChangesTheReportAndTellsTheHost)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    for (int b = 0; b < 4; ++b)
        plugin->process(kBlock);
    const uint32 dry = reportedLatency(*plugin);
    EXPECT_EQ(dry, 32u);
    context->runFor(50);
    plugin->getComponentHandler().takeCalls();

    const auto toldOfLatency = [&]
    {
        context->runFor(100);
        bool told = false;
        for (const auto& call : plugin->getComponentHandler().takeCalls())
            told = told || (call.kind == 'r' && (call.id & Vst::kLatencyChanged) != 0);
        return told;
    };
    KestrinEngine& part = firstPartOf(*plugin);
    placePartRackUnit(part, kPitchShifter, true);
    EffRack& rack = part.getPartRack();
    ASSERT_TRUE(renderUntil(*plugin, [&] { return rack.getUnit(0) != nullptr; }));
    for (int b = 0; b < 4; ++b)
        plugin->process(kBlock);
    EXPECT_TRUE(toldOfLatency()) << "a unit with latency chosen";
    const uint32 shifted = reportedLatency(*plugin);
    // The part rack's blocking and the unit's own latency on top of the master's.
    EXPECT_EQ(int(shifted), int(dry) + 32 + rack.getUnit(0)->getLatency());
    EXPECT_GT(shifted, dry + 32);

    part.setParameter(kPartRackBase, 0.0f);
    ASSERT_TRUE(renderUntil(*plugin, [&] { return rack.isEmpty(); }));
    for (int b = 0; b < 4; ++b)
        plugin->process(kBlock);
    EXPECT_TRUE(toldOfLatency()) << "the unit taken out";
    EXPECT_EQ(reportedLatency(*plugin), dry);
    // Nothing changed: the host is not told again.
    for (int b = 0; b < 4; ++b)
        plugin->process(kBlock);
    EXPECT_FALSE(toldOfLatency());
}

// A part whose rack runs (here with its one unit switched off, so the sound passes unchanged) waits 32
// frames for the rack's blocking: the other parts wait as long, so parts layered on one key stay in time.
TEST_F(LatencyListening, PartsKeepTimeWithEachOtherWhenOnlyOneRackRuns)
{
    const std::vector<int> even = {128};
    const Heard first = playThrough(kEZVerb, even, 0, true);
    const Heard second = playThrough(kEZVerb, even, 1, true);
    EXPECT_EQ(first.latency, 64u) << "the master's blocking and the part rack's";
    EXPECT_EQ(second.latency, first.latency);
    float worst = 0.0f;
    for (size_t i = 0; i < kHeardFrames; ++i)
        worst = std::max(worst, std::fabs(first.left[i] - second.left[i]));
    EXPECT_LT(worst, 1.0e-4f);
    EXPECT_GT(rmsLevel(first.left, 4096, 8192), 0.01);
    const size_t onset = onsetNear(first.left, first.latency, first.latency, 4096);
    EXPECT_GE(onset, size_t(first.latency));
    EXPECT_LE(onset, size_t(first.latency) + 2);
}
