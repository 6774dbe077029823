#include "RecordTestSupport.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/MultisampleWithSegues.h"
#include "foundation/testing/AllocationCounter.h"

#include <thread>

using namespace recordtest;

namespace
{
/** One sound (number 60) of one layer with the given stacks. */
struct OneLayer
{
    // Declared before the instrument so that it is destroyed after it: the waveforms hold plain
    // pointers to these streams.
    Streams streams;
    SampledInstrument instrument{"Test"};
    // The initializer uses instrument, so this member has to stay below it. The pointer is
    // borrowed; the layer belongs to the sound added to the instrument.
    LayerWithStackOfVelocities* layer = addSound(instrument, "C4", 60, {"Layer"})->layerAt(0);

    PlayInfoCrossfadePairsPerLayer choose(int velocity, int mode = 0, int fixedVelocity = -1,
                                          const void* requester = nullptr, bool reversed = false)
    {
        PlayInfoCrossfadePairsPerLayer pairs;
        // Key 60 matches the id of the fixture's only sound; another number here would look for a
        // sound that was not added.
        instrument.collectPlayInfo(mode, velocity, 60, 0, pairs, fixedVelocity, reversed, requester);
        return pairs;
    }
};
} // namespace

TEST(SampleChoice, ThePrimaryIsTheNearestStackAndTheSecondaryTheNextNearest)
{
    // In the first row velocity 100 lies 4 from the centre of 81..127 (104), 39.5 from that of
    // 41..80 and 79.5 from that of 1..40, which gives primary 2 and secondary 1. In the third row
    // the fixed velocity 30 makes stack 0 the primary, and the secondary is stack 2, where the
    // played 120 falls, not stack 1, the neighbour of 0.
    const struct
    {
        std::vector<std::pair<int, int>> stacks;
        int velocity, fixedVelocity;
        int primary, secondary; // stack indexes, -1 for an empty entry
    } cases[] = {
        {{{1, 40}, {41, 80}, {81, 127}}, 100, -1, 2, 1},
        {{{1, 127}, {1, 127}}, 64, -1, 0, 1},          // equal centres: the earlier is primary
        {{{1, 40}, {41, 80}, {81, 127}}, 120, 30, 0, 2}, // the fixed velocity's stack wins
        {{{1, 127}}, 10, -1, 0, -1},                   // a single stack: no secondary
    };
    for (const auto& c : cases)
    {
        // A new fixture per row, because stacks added for an earlier row would otherwise compete
        // for the note.
        OneLayer one;
        for (auto [low, high] : c.stacks)
            addStack(*one.layer, low, high, {0}, &one.streams.forward);
        const auto pairs = one.choose(c.velocity, 0, c.fixedVelocity);
        ASSERT_EQ(pairs.size(), 1);
        EXPECT_EQ(pairs.at(0).primary.stack, one.layer->stackAt(c.primary)) << c.velocity;
        EXPECT_EQ(pairs.at(0).secondary.stack, c.secondary < 0 ? nullptr : one.layer->stackAt(c.secondary))
            << c.velocity;
        EXPECT_EQ(pairs.at(0).primary.layer, one.layer);
    }
}

TEST(SampleChoice, RoundRobinModesPickTheirWaveforms)
{
    OneLayer one;
    addStack(*one.layer, 1, 127, {0, 1, 2}, &one.streams.forward);
    // Only the addresses matter, as identities; the equal values show that the content plays no
    // part.
    const int requesterA = 0, requesterB = 0;

    // Cycling: requester A plays 1, 2, 0, 1; requester B keeps a position of its own.
    std::vector<int> played;
    for (int note = 0; note < 4; ++note)
        played.push_back(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requesterA), 0));
    EXPECT_EQ(played, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requesterB), 0), 1);
    // A last played 1, so 2 is next. Had B's note in between moved A's position, this would be 0.
    EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requesterA), 0), 2);

    // Fixed: 1005 plays number 5 mod 3; mode 0 and unknown modes play the first.
    for (int mode : {1005, 0, 7, -3})
        EXPECT_EQ(primaryNumber(one.choose(64, mode, -1, &requesterA), 0), mode == 1005 ? 2 : 0) << mode;

    // Shuffled: never the previous note's waveform again.
    int previous = -1;
    // The start value -1 lets the first note pass whatever it plays. The assertion inside stops at
    // an empty pair, whose -1 could otherwise pass as a different number.
    for (int note = 0; note < 200; ++note)
    {
        const int number = primaryNumber(one.choose(64, 2, -1, &requesterB), 0);
        ASSERT_GE(number, 0);
        EXPECT_NE(number, previous) << note;
        previous = number;
    }

    // Two loaded waveforms alternate.
    OneLayer two;
    // Requester A already has a history in the other fixture, yet starts here at 1, since the
    // position is kept by the stack and not by the requester.
    addStack(*two.layer, 1, 127, {0, 1}, &two.streams.forward);
    played.clear();
    for (int note = 0; note < 4; ++note)
        played.push_back(primaryNumber(two.choose(64, 1, -1, &requesterA), 0));
    EXPECT_EQ(played, (std::vector<int>{1, 0, 1, 0}));
}

TEST(SampleChoice, LayersSoundTheSameRoundRobinPositionAndAtMostFourPairs)
{
    Streams streams;
    SampledInstrument instrument("Five");
    SingleSound* sound = addSound(instrument, "C4", 60, {"L1", "L2", "L3", "L4", "L5"});
    // The five layers get identical stacks, so equal numbers across layers mean equal positions.
    for (int l = 0; l < sound->layerCount(); ++l)
        addStack(*sound->layerAt(l), 1, 127, {0, 1, 2, 3}, &streams.forward);
    const int requester = 0;
    for (int note = 0; note < 6; ++note)
    {
        PlayInfoCrossfadePairsPerLayer pairs;
        // Shuffling is the telling mode here: cycling layers would stay in step even if they
        // counted separately, while shuffled ones agree over six notes only if they share the
        // draw. Five layers fill four pairs, the limit.
        instrument.collectPlayInfo(2, 90, 60, 0, pairs, -1, false, &requester);
        ASSERT_EQ(pairs.size(), 4);
        for (int l = 1; l < 4; ++l)
            EXPECT_EQ(primaryNumber(pairs, l), primaryNumber(pairs, 0));
    }
}

TEST(SampleChoice, OnlyReversibleStreamsServeReversedNotes)
{
    OneLayer one;
    addStack(*one.layer, 1, 127, {0, 1}, &one.streams.forward);
    // The layer still takes up a pair, but with nothing in it, so size is 1 while isEmpty holds.
    const auto none = one.choose(64, 0, -1, nullptr, true);
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none.isEmpty());

    // Mode 0 normally plays the first waveform; now number 1 is the only one able to play
    // reversed, so the choice has to pass over number 0.
    one.layer->stackAt(0)->waveformAt(1)->spigot = &one.streams.reversed;
    EXPECT_EQ(primaryNumber(one.choose(64, 0, -1, nullptr, true), 0), 1);

    // Unloaded waveforms never play, and round-robin numbers may have gaps.
    OneLayer gaps;
    addStack(*gaps.layer, 1, 127, {0, 2, 3}, &gaps.streams.forward);
    // Position 2 carries number 3. Mode 1001 asks for position 1, which carries number 2. Mode
    // 1003 gives 3 mod 3 = 0, with the unloaded waveform counted; 3 mod 2 would lead to position 1
    // and number 2 instead.
    gaps.layer->stackAt(0)->waveformAt(2)->spigot = nullptr;
    EXPECT_EQ(primaryNumber(gaps.choose(64, 1001), 0), 2);
    EXPECT_EQ(primaryNumber(gaps.choose(64, 1003), 0), 0) << "index 3 wraps round to 0";
}

TEST(SampleChoice, ABusyRoundRobinTablePlaysWithoutWaiting)
{
    OneLayer one;
    VelocityWithStackOfSampleWaveforms* stack = addStack(*one.layer, 1, 127, {0, 1, 2}, &one.streams.forward);
    const int requester = 0;
    // The counter is shared by the whole process, so the test compares against its value
    // beforehand rather than with zero.
    const uint32_t before = roundRobinCollisions().load();
    // Holding the lock here while another thread chooses forces the collision. If the choice
    // waited for the lock, join would never return and the test would hang.
    stack->roundRobinStates.lock.lock();
    std::thread chooser([&] { EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requester), 0), 1); });
    chooser.join();
    stack->roundRobinStates.lock.unlock();
    EXPECT_EQ(roundRobinCollisions().load(), before + 1);
    // Nothing was remembered: the next cycling note plays 1 again.
    EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requester), 0), 1);
}

TEST(SampleChoice, ManyRequestersBeyondTheTableStillPlay)
{
    OneLayer one;
    addStack(*one.layer, 1, 127, {0, 1, 2}, &one.streams.forward);
    int requesters[RoundRobinTable::kCapacity + 3];
    // Taken by reference so that &r is the address of a distinct array element; a copy would offer
    // the same local address each time and look like one requester. The last three find the table
    // full and still play 1.
    for (int& r : requesters)
        EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &r), 0), 1);
    EXPECT_EQ(primaryNumber(one.choose(64, kRoundRobinCycle, -1, &requesters[0]), 0), 2) << "remembered";
}

TEST(SampleChoice, ANoteOnTheAudioThreadNeitherAllocatesNorWaits)
{
    // The worst case: 128 zones, four layers, sixteen stacks of four waveforms.
    Streams streams;
    SampledInstrument instrument("Big");
    InstrumentMultisample multisample("Big");
    for (int key = 0; key < 128; ++key)
    {
        XjString soundName;
        soundName.appendFormat("K%d", key);
        SingleSound* sound = addSound(instrument, soundName.getText(), key, {"A", "B", "C", "D"});
        // Stack s covers velocities s*8 to s*8+7, from 0..7 for the first to 120..127 for the
        // sixteenth, without gaps or overlap.
        for (int l = 0; l < 4; ++l)
            for (int s = 0; s < 16; ++s)
                addStack(*sound->layerAt(l), s * 8, s * 8 + 7, {0, 1, 2, 3}, &streams.forward);
        auto* zone = new MultisampleZone();
        zone->minPitch = zone->maxPitch = key;
        zone->maxVelocity = 127;
        zone->id = key;
        zone->names.group = &instrument;
        multisample.addZone(zone);
    }
    multisample.roundRobinMode = 2;
    MultisampleWithSegues holder;
    holder.setMultisample(&multisample, MultisampleWithSegues::kMainSlot, -1, -1);

    PlayInfoCrossfadePairsPerLayer pairs;
    // Created after the instrument and the pairs, so that only the lookups in the loop are
    // counted.
    AllocationCounter counter;
    for (int note = 0; note < 300; ++note)
    {
        // Keys run from 0 to 139, so 128 to 139 have no zone and the failing lookup is measured
        // too. The slot alternates between 0 and 2, though only the main slot is filled.
        holder.findZones(note % 140, 1 + note % 127, 0, nullptr, &pairs, (note % 2) * 2, true, false, false);
        if (note % 140 < 128)
        {
            ASSERT_EQ(pairs.size(), 4) << note;
        }
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_NE(holder.findZones(60, 100, 0, nullptr, nullptr, 0, false, true, false), nullptr)
        << "without pairs the first sample's stream";
}

TEST(SampleChoice, TheLayerHolderAsksItsMultisamplesAndRemembersItsOwnRoundRobin)
{
    OneLayer one;
    addStack(*one.layer, 1, 127, {0, 1, 2}, &one.streams.forward);
    InstrumentMultisample main("Main"), legato("Legato");
    for (InstrumentMultisample* m : {&main, &legato})
    {
        auto* zone = new MultisampleZone();
        zone->minPitch = zone->maxPitch = 60;
        zone->maxVelocity = 127;
        zone->id = m == &main ? 60 : 61; // the legato zone names a sound that does not exist
        zone->names.group = &one.instrument;
        m->addZone(zone);
        m->roundRobinMode = kRoundRobinCycle;
    }
    // Both holders share one multisample and therefore the same stacks, so different positions can
    // only come from the holders being different requesters.
    MultisampleWithSegues first, second;
    first.setMultisample(&main, MultisampleWithSegues::kMainSlot, 48, 72);
    second.setMultisample(&main, MultisampleWithSegues::kMainSlot, -1, -1);

    PlayInfoCrossfadePairsPerLayer pairs;
    int zones = 0;
    first.findZones(60, 100, 0, &zones, &pairs, MultisampleWithSegues::kLegatoSlot, true, true, false);
    EXPECT_EQ(primaryNumber(pairs, 0), 1) << "no legato soundsource: the main one plays";
    EXPECT_EQ(zones, 1);
    // The legato slot now has a zone for key 60, but its sound id 61 is missing. Falling back
    // continues first's position from 1 to 2.
    first.setMultisample(&legato, MultisampleWithSegues::kLegatoSlot, -1, -1);
    first.findZones(60, 100, 0, nullptr, &pairs, MultisampleWithSegues::kLegatoSlot, true, true, false);
    EXPECT_EQ(primaryNumber(pairs, 0), 2) << "no legato sample for the note: the main one plays";
    second.findZones(60, 100, 0, nullptr, &pairs, MultisampleWithSegues::kMainSlot, false, true, false);
    EXPECT_EQ(primaryNumber(pairs, 0), 1) << "each holder keeps its own round-robin position";

    // The pairs still hold the waveform of the previous note, so this also shows that a failed
    // lookup clears them.
    EXPECT_EQ(first.findZones(80, 100, 0, nullptr, &pairs, 0, false, true, false), nullptr);
    EXPECT_TRUE(pairs.isEmpty()) << "outside the layer's key range";
    EXPECT_EQ(first.findZones(60, 100, 0, nullptr, nullptr, 0, false, true, false), &one.streams.forward);
}
