/*
 * Routes modulation sources through numbered matrix slots into targets and checks the sums that
 * arrive there. A source value enters through setValue with a voice number, or -1 for global use;
 * the slot shapes it by depth, polarity and range, and the result goes into the target's globalSum
 * or voiceSums, which getValue adds to the base. MatrixFixture builds a shared layout, while the
 * last two suites build matrices of their own. A new depth reaches the sums only with the next
 * source value, so tests set up a slot first and send values afterwards.
 */
#include "foundation/testing/AllocationCounter.h"
#include "engine/modulation/ModMatrix.h"

#include <gtest/gtest.h>

#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** A matrix with sources (0 unipolar, 1 bipolar, 2 unipolar) and per-layer targets in one group. */
struct MatrixFixture : ::testing::Test
{
    ModMatrix matrix;
    ModSource sources[3];
    // The matrix is handed plain pointers, so each target has its own heap object; growing this
    // vector moves the owners and not the targets.
    std::vector<std::unique_ptr<ModTarget>> targets;

    void SetUp() override
    {
        sources[1].bipolar = 1;
        matrix.addSource(&sources[0], "Velo");
        matrix.addSource(&sources[1], "LFO1");
        matrix.addSource(&sources[2], "Wheel");
        // This target sits outside the group at index 0, so the grouped ones start at index 1 and
        // their parameter id is their index plus 99.
        addTarget("Note volume", 1);
        // Eight targets over four layers make two parameters per layer. The same parameter of the
        // next layer is therefore two indices on: the cutoffs are 1, 3, 5 and 7, the pans 2, 4, 6
        // and 8.
        matrix.beginTargetGroup(4);
        const char* names[] = {"A cutoff", "A pan", "B cutoff", "B pan",
                               "C cutoff", "C pan", "D cutoff", "D pan"};
        for (int i = 0; i < 8; ++i)
            addTarget(names[i], 100 + i);
        matrix.endTargetGroup();
    }

    ModTarget* addTarget(const char* name, int id)
    {
        targets.push_back(std::make_unique<ModTarget>());
        ModTarget* t = targets.back().get();
        t->paramId = id;
        // The base of 0.5 is the value a target reads when no slot feeds it, and the tests add
        // their sums to it.
        t->base = 0.5f;
        matrix.addTarget(t, name, id, nullptr, 0);
        return t;
    }
    ModTarget& target(int i) { return *targets[i]; }
};
} // namespace

TEST_F(MatrixFixture, ContributionsInBothPolarityModes)
{
    matrix.setSlotSource(1, 0); // bipolar
    matrix.setSlotTarget(1, 0);
    matrix.setSlotSource(0, 1); // unipolar
    matrix.setSlotTarget(3, 1);
    matrix.setSlotDepth(1, 0.5f);
    for (int mode : {0, 1})
    {
        matrix.polarityMode = mode;
        // A bipolar source rests at 0.5 and a unipolar one at 0. On the second pass these calls
        // must also replace the sums left over from the first polarity mode.
        sources[1].setValue(0.5f, -1);
        sources[0].setValue(0.0f, -1);
        EXPECT_EQ(target(1).globalSum, 0.0f) << mode;
        EXPECT_EQ(target(3).globalSum, 0.0f) << mode;
        sources[1].setValue(1.0f, -1);
        sources[0].setValue(0.8f, -1);
        // At full value the bipolar source gives 1 - 0.5 = 0.5 in mode 0 and 2 x 0.5 = 1 in mode
        // 1. The unipolar one gives 0.8 x 0.5 = 0.4 in both.
        EXPECT_FLOAT_EQ(target(1).globalSum, mode == 0 ? 0.5f : 1.0f) << mode;
        EXPECT_FLOAT_EQ(target(3).globalSum, 0.4f) << mode;
    }
    matrix.setSlotLow(1, 1.0f); // range mode: inverted
    sources[0].setValue(0.8f, -1);
    EXPECT_FLOAT_EQ(target(3).globalSum, -0.4f);
    // The negative contribution is taken off the base: 0.5 - 0.4 = 0.1.
    EXPECT_FLOAT_EQ(target(3).getValue(-1), 0.1f);

    // With 2 as the second argument the 0.8 has no effect: 0.3 comes back as it is, or negated
    // when the flag is set.
    EXPECT_FLOAT_EQ(applyModDepth(0.3f, 2, false, 0.8f), 0.3f);
    EXPECT_FLOAT_EQ(applyModDepth(0.3f, 2, true, 0.8f), -0.3f);
}

TEST_F(MatrixFixture, SlotsOnOneTargetAddUpAndMuteZeroes)
{
    matrix.setSlotSource(0, 0);
    matrix.setSlotTarget(1, 0);
    matrix.setSlotSource(2, 1);
    matrix.setSlotTarget(1, 1);
    sources[0].setValue(0.25f, -1);
    sources[2].setValue(0.5f, -1);
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.75f);

    matrix.setSlotMute(1, 1);
    // Muting one slot clears the whole sum, including the share of slot 0, which is not muted.
    // That share comes back when source 0 next sends a value, even an unchanged one.
    EXPECT_EQ(target(1).globalSum, 0.0f);
    sources[0].setValue(0.25f, -1);
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.25f);

    // Putting the same source in again changes nothing.
    matrix.setSlotSource(0, 0);
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.25f);
    // A second route for the same slot would make the source deliver its value twice.
    EXPECT_EQ(sources[0].routeCount, 1);
}

TEST_F(MatrixFixture, ClearingOneOfTwoSlotsKeepsTheTargetAttached)
{
    matrix.setSlotSource(0, 0);
    matrix.setSlotTarget(1, 0);
    matrix.setSlotSource(2, 1);
    matrix.setSlotTarget(1, 1);
    sources[0].setValue(0.25f, -1);
    sources[2].setValue(0.5f, -1);
    matrix.setSlotTarget(-1, 1);
    // Slot 0 still feeds this target, so it stays attached; only its sum is cleared until the next
    // source value. Its matrix pointer becomes null once the last slot lets go.
    EXPECT_EQ(target(1).matrix, &matrix);
    EXPECT_EQ(target(1).globalSum, 0.0f);
    sources[0].setValue(0.25f, -1);
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.25f);

    matrix.setSlotTarget(-1, 0);
    EXPECT_EQ(target(1).matrix, nullptr);
    EXPECT_FLOAT_EQ(target(1).getValue(-1), 0.5f) << "the target reads its base alone";
    EXPECT_EQ(matrix.getSlotTarget(0), -1);
}

TEST_F(MatrixFixture, AllLayersReceiveTheContribution)
{
    matrix.setSlotSource(0, 5);
    matrix.setSlotTarget(3, 5); // B cutoff
    matrix.setSlotAll(5, 1);
    sources[0].setValue(1.0f, -1);
    // The slot names index 3 alone, and the all switch spreads it to the same parameter in the
    // other layers. Pans and the ungrouped target must stay at zero.
    for (int t : {1, 3, 5, 7})
        EXPECT_FLOAT_EQ(target(t).globalSum, 1.0f) << t;
    for (int t : {0, 2, 4, 6, 8})
        EXPECT_EQ(target(t).globalSum, 0.0f) << t;

    matrix.setSlotAll(5, 0);
    // Switching off clears what the slot had put into the other layers at once, while its own
    // target keeps its 1.0 without a new source value.
    EXPECT_EQ(target(1).globalSum, 0.0f);
    EXPECT_FLOAT_EQ(target(3).globalSum, 1.0f);
    EXPECT_EQ(matrix.findActiveSlotFor(&target(3)), 5);
    EXPECT_EQ(matrix.findActiveSlotFor(&target(1)), -1);
}

TEST_F(MatrixFixture, PerVoiceAndGlobalUse)
{
    matrix.setSlotSource(1, 0); // bipolar LFO
    matrix.setSlotTarget(1, 0);
    sources[1].setValue(1.0f, 3);
    sources[1].setValue(0.0f, 7);
    EXPECT_EQ(sources[1].perVoice, 1);
    // In the starting polarity mode the bipolar source gives 1 - 0.5 = 0.5 for voice 3 and 0 - 0.5
    // = -0.5 for voice 7.
    EXPECT_FLOAT_EQ(target(1).voiceSums[3], 0.5f);
    EXPECT_FLOAT_EQ(target(1).voiceSums[7], -0.5f);
    // Asking for the global value while the source runs per voice uses the most recent voice: 0.5
    // - 0.5 = 0. Voice 3 still reads 0.5 + 0.5 = 1.
    EXPECT_FLOAT_EQ(target(1).getValue(-1), 0.0f); // last voice sum
    EXPECT_FLOAT_EQ(target(1).getValue(3), 1.0f);

    sources[1].setValue(0.75f, -1);
    EXPECT_EQ(sources[1].perVoice, 0);
    // Going back to global use has to clear the voice sums, or a voice would go on hearing its old
    // contribution beside the global one.
    for (int v = 0; v < kModVoiceCount; ++v)
        ASSERT_EQ(target(1).voiceSums[v], 0.0f) << v;
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.25f);

    // Out-of-range voices are ignored.
    sources[1].setValue(0.9f, 64);
    sources[1].setValue(0.9f, -2);
    // An ignored voice must not even change the stored source value, so 0.75 is still there.
    EXPECT_EQ(sources[1].value, 0.75f);
}

TEST_F(MatrixFixture, NegativeOrLargeSlotsAreRejected)
{
    matrix.setSlotSource(0, -1);
    matrix.setSlotTarget(1, -1);
    matrix.setSlotSource(0, 48);
    matrix.setSlotDepth(-3, 0.2f);
    matrix.setSlotSmoothing(-1, 1.0f);
    // A rejected slot must leave the source untouched as well; a route recorded before the range
    // check would show up here.
    EXPECT_EQ(sources[0].routeCount, 0);
    EXPECT_EQ(sources[0].matrix, nullptr);
    // There is no result to compare: the call passes by returning normally for slot -1.
    matrix.onSourceValue(&sources[0], -1, 1.0f, -1, 0);
    EXPECT_EQ(matrix.getSlot(-1), nullptr);
}

TEST_F(MatrixFixture, SourceRampsAreBounded)
{
    matrix.setSlotSource(2, 0);
    matrix.setSlotTarget(1, 0);
    // The starting value is sent first because the ramp runs from the source's present value: from
    // 0 to 1 over 256 frames it stands at 0.5 after 128.
    sources[2].setValue(0.0f, -1);
    ASSERT_TRUE(matrix.addSourceRamp(&sources[2], 1.0f, 256));
    matrix.advanceSourceRamps(128);
    EXPECT_FLOAT_EQ(sources[2].value, 0.5f);
    // A ramp goes through the source, so the routed target follows without a separate call.
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.5f);
    matrix.advanceSourceRamps(128);
    EXPECT_FLOAT_EQ(sources[2].value, 1.0f);
    // A finished ramp gives its entry back, which leaves the whole list free for the filling
    // below.
    EXPECT_EQ(matrix.sourceRampCount, 0);

    // Ramps on one source are not merged, so repeating the same call fills the list. The next one
    // is refused by the return value and leaves the count as it was.
    for (int i = 0; i < kModSourceRampCount; ++i)
        ASSERT_TRUE(matrix.addSourceRamp(&sources[0], 0.5f, 1000));
    EXPECT_FALSE(matrix.addSourceRamp(&sources[0], 0.5f, 1000));
    EXPECT_EQ(matrix.sourceRampCount, kModSourceRampCount);
}

TEST_F(MatrixFixture, SmoothingGlidesToTheContribution)
{
    const ModSmoothingSteps steps = smoothingSteps(1.0f);
    EXPECT_TRUE(steps.enabled);
    EXPECT_NEAR(steps.globalStep, 0.0018383f, 1e-6f);
    EXPECT_NEAR(steps.voiceStep, 0.0150063f, 1e-6f);
    EXPECT_FALSE(smoothingSteps(0.0f).enabled);

    matrix.setSlotSource(0, 0);
    matrix.setSlotTarget(1, 0);
    matrix.setSlotSmoothing(0, 1.0f);
    sources[0].setValue(0.3f, 2);
    // setValue already takes the first step, so the sum stands one voice step from zero before
    // advanceSmoothing has run.
    EXPECT_NEAR(target(1).voiceSums[2], steps.voiceStep, 1e-6f);
    AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
        matrix.advanceSmoothing();
    EXPECT_EQ(counter.allocations(), 0);
    // 0.3 / 0.0150063 is just under 20 steps, so 40 blocks are plenty. The tolerance is slightly
    // over one step, leaving room for a glide that ends within a step of its goal.
    EXPECT_NEAR(target(1).voiceSums[2], 0.3f, 0.0151f);
    // A glide that has arrived must leave the pending set, or it would be advanced in every later
    // block.
    EXPECT_EQ(matrix.voiceRampsPending, 0);
}

TEST_F(MatrixFixture, SmoothingFollowsItsSlotThroughEveryChange)
{
    // The slot glides whatever order its source, target and smoothing came in, and after either was
    // taken away and given back.
    enum Step { Source, Target, Smooth, ClearSource, ClearTarget };
    const std::vector<std::vector<Step>> orders = {
        {Smooth, Source, Target},
        {Target, Smooth, Source},
        {Source, Target, Smooth, ClearTarget, Target},
        {Source, Target, Smooth, ClearSource, Source},
    };
    const float voiceStep = smoothingSteps(1.0f).voiceStep;
    for (size_t n = 0; n < orders.size(); ++n)
    {
        // Each order gets a slot of its own, 5 to 8, so no smoothing state is inherited from the
        // order before.
        const int slot = 5 + static_cast<int>(n);
        for (const Step step : orders[n])
        {
            if (step == Source) matrix.setSlotSource(0, slot);
            if (step == Target) matrix.setSlotTarget(1, slot);
            if (step == Smooth) matrix.setSlotSmoothing(slot, 1.0f);
            if (step == ClearSource) matrix.setSlotSource(-1, slot);
            if (step == ClearTarget) matrix.setSlotTarget(-1, slot);
        }
        // Clearing makes the glide start from zero, so the first step can be compared with
        // voiceStep alone.
        target(1).clearSums();
        sources[0].setValue(0.3f, 2);
        EXPECT_NEAR(target(1).voiceSums[2], voiceStep, 1e-6f) << n;
        for (int block = 0; block < 40; ++block)
            matrix.advanceSmoothing();
        EXPECT_NEAR(target(1).voiceSums[2], 0.3f, 0.0151f) << n;
        sources[0].setValue(0.0f, 2);
        // Slots on one target add up, so the slot is taken apart before the next order routes
        // another one into target 1.
        matrix.setSlotSource(-1, slot);
        matrix.setSlotTarget(-1, slot);
    }
}

TEST_F(MatrixFixture, RouteKindsComeFromTheSourcesOwnSlots)
{
    // Sources 0 and 1 feed slots here (source 1 one whose target is taken away again); source 2 none.
    target(1).updateKind = 1;
    target(3).updateKind = 2;
    matrix.setSlotSource(0, 3);
    matrix.setSlotTarget(1, 3);
    matrix.setSlotSource(0, 40);
    matrix.setSlotTarget(3, 40);
    matrix.setSlotSource(1, 7);
    matrix.setSlotTarget(1, 7);
    // With the target gone, slot 7 still has source 1 but leads nowhere, so it must not count as a
    // route for that source.
    matrix.setSlotTarget(-1, 7);
    // A second matrix also takes source 0 (its route list then names slots of both).
    ModMatrix other;
    other.addSource(&sources[0], "Velo");
    ModTarget elsewhere;
    other.addTarget(&elsewhere, "elsewhere", 1, nullptr, 0);
    other.setSlotSource(0, 12);
    other.setSlotTarget(0, 12);

    const struct
    {
        const ModMatrix* matrix;
        const ModSource* source;
        bool found;
        int kind;
    } cases[] = {
        {&matrix, &sources[0], true, 2}, {&matrix, &sources[1], false, 0}, {&matrix, &sources[2], false, 0},
        {&other, &sources[0], true, 0},  {&other, &sources[1], false, 0},  {&matrix, nullptr, false, 0},
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
    {
        // Starting from -1 shows that the call writes a kind of 0 even when it finds no route.
        int kind = -1;
        EXPECT_EQ(cases[n].matrix->routeKindOfSource(cases[n].source, kind), cases[n].found) << n;
        EXPECT_EQ(kind, cases[n].kind) << n;
    }
}

TEST_F(MatrixFixture, QueriesAndNames)
{
    matrix.setSlotSource(0, 4);
    matrix.setSlotTarget(2, 4);
    matrix.setSlotSource(0, 9);
    matrix.setSlotTarget(6, 9);
    EXPECT_EQ(matrix.getSlotSource(4), 0);
    EXPECT_EQ(matrix.getSlotTarget(9), 6);
    // Slots 4 and 9 lead to targets 2 and 6, whose ids are 101 and 105; the larger is returned.
    EXPECT_EQ(matrix.largestParamIdOf(&sources[0]), 105);
    EXPECT_EQ(matrix.findSlotForParam(101, 0, true), 4);
    EXPECT_EQ(matrix.countSlotsForParam(101, false), 1);
    EXPECT_EQ(matrix.findFreeSlot(-1), 0);
    // Slot 9 is taken, so the answer for it is its free neighbour 8, while -1 gives the first free
    // slot.
    EXPECT_EQ(matrix.findFreeSlot(9), 8);
    EXPECT_EQ(matrix.indexOfTargetName("C cutoff", false), 5);
    EXPECT_EQ(matrix.indexOfTargetName("nothing", false), -1);
    // The flag decides what an unknown name yields: index 0 when set, -1 when not. Callers that
    // pass true cannot tell a miss from the first target.
    EXPECT_EQ(matrix.indexOfTargetName("nothing", true), 0);
    EXPECT_EQ(matrix.indexOfSourceName("Wheel"), 2);
    // Only three sources exist, so index 7 yields an empty text and not a null pointer.
    EXPECT_STREQ(matrix.getSourceName(7), "");
    XjString name;
    matrix.getSlotTargetName(4, name);
    EXPECT_STREQ(name.getText(), "A pan");
    // A slot without a target gives the word unused, replacing the name left in the string by the
    // call before.
    matrix.getSlotTargetName(5, name);
    EXPECT_STREQ(name.getText(), "unused");
    XjStringList names;
    matrix.getTargetNamesOfSource(&sources[0], names);
    ASSERT_EQ(names.count, 2);
    EXPECT_STREQ(names.stringAt(1)->getText(), "C pan");

    EXPECT_STREQ(ModMatrix::sourceDisplayName("Velo"), "Velocity");
    EXPECT_STREQ(ModMatrix::sourceDisplayName("SceneSel"), "Orb");
    EXPECT_STREQ(ModMatrix::sourceDisplayName("Nope"), "");
    XjString key;
    ModMatrix::sourceKeyForLayer("Amp Envelope", 2, key);
    // Layer index 2 becomes the letter C. The pitch bender belongs to no layer, so its key is the
    // same whatever index is passed.
    EXPECT_STREQ(key.getText(), "Layer C AENV");
    ModMatrix::sourceKeyForLayer("Pitch Bender", 2, key);
    EXPECT_STREQ(key.getText(), "Bender");
    ModMatrix::sourceKeyForLayer("Unknown", 1, key);
    // The string still holds the previous key, so an unknown name has to empty it instead of
    // leaving it alone.
    EXPECT_STREQ(key.getText(), "");
}

TEST_F(MatrixFixture, EditorRangeAndValueText)
{
    matrix.setSlotSource(1, 0);
    matrix.setSlotTarget(1, 0);
    matrix.setSlotDepth(0, 0.6f);
    matrix.polarityMode = 1;
    float lower = 0.0f, upper = 0.0f;
    matrix.slotRange(0, lower, upper);
    EXPECT_FLOAT_EQ(lower, -0.6f);
    EXPECT_FLOAT_EQ(upper, 0.6f);
    // The low value 0.9 lies above the depth 0.6, which turns the range round: the lower end is
    // now 0.6 and the upper -0.6.
    matrix.setSlotLow(0, 0.9f);
    matrix.slotRange(0, lower, upper);
    EXPECT_FLOAT_EQ(lower, 0.6f);
    EXPECT_FLOAT_EQ(upper, -0.6f);

    XjString text;
    // Halfway from 0.0 to 0.5 is 0.25, shown as a percentage.
    matrix.formatSlotValue(0, 0.5f, 0.0f, 0.5f, text);
    EXPECT_STREQ(text.getText(), "25.0"); // two decimals at most, three digits in all

    matrix.setSlotSource(1, 3);
    matrix.setSlotTarget(2, 3);
    matrix.setSlotLow(3, 0.2f);
    matrix.setSlotDepth(3, 0.4f);
    // The source value 0.5 is halved between each slot's ends: (0.9 + 0.6) / 2 = 0.75 and (0.2 +
    // 0.4) / 2 = 0.30, joined in slot order.
    matrix.formatSourceValues(&sources[1], 0.5f, text);
    EXPECT_STREQ(text.getText(), "75.0, 30.0"); // slot 0 spans 0.9..0.6, slot 3 0.2..0.4
}

/** Automation routes slots on the audio thread: sources, targets and the all switch, each slot onto several
    targets in turn, allocate nothing, and the sums stay those of the slots routed. */
TEST_F(MatrixFixture, RoutingNeverAllocates)
{
    // The C heap as well as operator new: the matrix's arrays would come from the former.
    const size_t heapBefore = mallinfo2().uordblks;
    AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
        for (int s = 0; s < kModSlotCount; ++s)
        {
            matrix.setSlotSource(s % 3, s);
            // The round shifts the target: slot 0 goes to 1, 2 and then 3. Every later round
            // therefore has to release one target before it takes the next.
            matrix.setSlotTarget(1 + (s + round) % 8, s);
            matrix.setSlotAll(s, (s + round) % 2);
        }
    for (int s = 0; s < kModSlotCount; ++s)
        matrix.setSlotAll(s, 0);
    // These slots lose their source but keep their target, so a slot with only half a route must
    // feed nothing.
    for (int s = 2; s < kModSlotCount; ++s)
        matrix.setSlotSource(-1, s);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(mallinfo2().uordblks, heapBefore);

    // Slots 0 and 1 remain: source 0 into target 1 + 2 = 3, source 1 (bipolar) into target 1 + 3 = 4.
    sources[0].setValue(0.5f, -1);
    sources[1].setValue(1.0f, -1);
    EXPECT_FLOAT_EQ(target(3).globalSum, 0.5f);
    EXPECT_GT(target(4).globalSum, 0.0f);
    // Equality with the slot's own stored contribution shows that nothing from the removed slots
    // is left in this sum.
    EXPECT_FLOAT_EQ(target(4).globalSum, matrix.getSlot(1)->globalContribution);
    EXPECT_FLOAT_EQ(target(1).globalSum, 0.0f);
    EXPECT_EQ(matrix.findActiveSlotFor(&target(3)), 0);
    EXPECT_EQ(matrix.findActiveSlotFor(&target(4)), 1);
    // Slot 6 still names target 1, since 1 + (6 + 2) % 8 = 1, but it has no source and so is not
    // active.
    EXPECT_EQ(matrix.findActiveSlotFor(&target(1)), -1);
}

TEST_F(MatrixFixture, SourceValuesNeverAllocate)
{
    for (int s = 0; s < kModSlotCount; ++s)
    {
        matrix.setSlotSource(s % 3, s);
        matrix.setSlotTarget(1 + s % 8, s);
        // Even slots glide and odd ones jump, so both paths run under the counter.
        matrix.setSlotSmoothing(s, s % 2 == 0 ? 0.5f : 0.0f);
    }
    AllocationCounter counter;
    for (int block = 0; block < 50; ++block)
    {
        for (int v = 0; v < 8; ++v)
            sources[v % 3].setValue(0.01f * static_cast<float>(block), v);
        // Source 2 has just been used for voices 2 and 5, so this global value makes it switch
        // between the two uses in every block.
        sources[2].setValue(0.3f, -1);
        matrix.advanceSmoothing();
        matrix.advanceSourceRamps(128);
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST_F(MatrixFixture, TargetIdLookupFindsTheFirstTargetOfAnId)
{
    // A second target with a known id, ids at and past the lookup table's ends, and no id.
    addTarget("A cutoff again", 100);
    addTarget("Zero", 0);
    addTarget("Negative", -5);
    addTarget("Huge", 1 << 20);
    addTarget("Unnumbered", -1);
    // The reference is a plain scan in index order, which defines first for duplicate ids and
    // gives -1 for missing ones.
    const auto firstInList = [&](int id)
    {
        for (int i = 0; i < matrix.getTargetCount(); ++i)
            if (matrix.getTargetParamId(i) == id) return i;
        return -1;
    };
    for (int id : {100, 101, 107, 108, 0, 1, -5, -1, -7, 1 << 20, (1 << 20) + 1, 65535, 65536, 99})
        EXPECT_EQ(matrix.indexOfTargetId(id), firstInList(id)) << id;
    // A fixed answer beside the scan: id 100 belongs to target 1 and to the later duplicate, and
    // the earlier one wins.
    EXPECT_EQ(matrix.indexOfTargetId(100), 1);
}

TEST_F(MatrixFixture, GenerationCountsChangedBasesSumsAndRouting)
{
    // Each step either changes what a reader of the targets sees (the count moves) or not (it stays).
    const struct
    {
        const char* what;
        std::function<void()> step;
        bool moves;
    } steps[] = {
        {"route", [&] { matrix.setSlotSource(2, 0); matrix.setSlotTarget(1, 0); }, true},
        {"global value", [&] { sources[2].setValue(0.8f, -1); }, true},
        {"same global value", [&] { sources[2].setValue(0.8f, -1); }, false},
        {"depth alone", [&] { matrix.setSlotDepth(0, 0.5f); }, false},
        {"depth reaching the sum", [&] { sources[2].setValue(0.8f, -1); }, true},
        {"voice value", [&] { sources[2].setValue(0.3f, 5); }, true},
        {"same voice value", [&] { sources[2].setValue(0.3f, 5); }, false},
        {"base", [&] { matrix.setTargetBase(100, 0.25f); }, true},
        {"same base", [&] { matrix.setTargetBase(100, 0.25f); }, false},
        {"mute", [&] { matrix.setSlotMute(0, 1); }, true},
        {"new target", [&] { addTarget("Extra", 300); }, true},
        {"written from outside", [&] { matrix.targetsChanged(); }, true},
        {"sums cleared", [&] { matrix.clearAllSums(); }, true},
    };
    for (const auto& s : steps)
    {
        const uint32_t before = matrix.getGeneration();
        s.step();
        // Only a difference is tested, so a step may raise the count more than once.
        EXPECT_EQ(matrix.getGeneration() != before, s.moves) << s.what;
    }
}

/** Slots are routed, taken away and routed again onto ever other targets of an eight-layer group: over the rounds
    more targets are fed than a matrix can feed at once, at times exactly that many. Routing allocates nothing,
    and every target's per-voice sums are those of the slots feeding it now (zero for the others). */
TEST(ModMatrixRows, ReroutingManyTargetsKeepsEverySumAndNeverAllocates)
{
    // 8 layers of 60 parameters make 480 grouped targets, plus one outside the group.
    constexpr int kLayers = 8, kParams = 60, kVoices = 6;
    ModMatrix matrix;
    ModSource sources[3];
    for (ModSource& source : sources)
        matrix.addSource(&source, "");
    std::vector<std::unique_ptr<ModTarget>> targets;
    targets.push_back(std::make_unique<ModTarget>());
    matrix.addTarget(targets.back().get(), "first", 1, nullptr, 0); // index 0 links no other layer
    matrix.beginTargetGroup(kLayers);
    for (int i = 0; i < kLayers * kParams; ++i)
    {
        targets.push_back(std::make_unique<ModTarget>());
        matrix.addTarget(targets.back().get(), "", 100 + i, nullptr, 0);
    }
    matrix.endTargetGroup();
    // Targets were added layer by layer, so a layer spans 60 indices: layer 2, parameter 5 is 1 +
    // 120 + 5 = 126.
    const auto targetIndex = [&](int layer, int param) { return 1 + layer * kParams + param; };

    // The routing the model expects: per slot its target's layer and parameter (-1 unrouted) and the all switch.
    struct Route
    {
        int layer = 0, param = -1, all = 0;
    } routes[kModSlotCount];
    // Values differ by source, voice and round, so a sum left from an earlier round or a
    // neighbouring voice tends to stand out. The remainder applies to the round alone: source 2,
    // voice 5, round 4 gives 0.05 + 0.2 + 0.18 = 0.43.
    const auto sourceValue = [](int source, int voice, int round)
    { return 0.05f + 0.1f * static_cast<float>(source) + 0.02f * static_cast<float>(voice + round % 5); };
    const auto depth = [](int s) { return 0.2f + 0.015f * static_cast<float>(s); };
    for (int s = 0; s < kModSlotCount; ++s)
    {
        matrix.setSlotSource(s % 3, s);
        matrix.setSlotDepth(s, depth(s));
    }

    std::vector<int> everFed(targets.size(), 0);
    for (int round = 0; round < 12; ++round)
    {
        // The C heap as well as operator new.
        const size_t heapBefore = mallinfo2().uordblks;
        {
            AllocationCounter counter;
            for (int s = 0; s < kModSlotCount; ++s)
            {
                Route& route = routes[s];
                // Rounds 0, 4, 8: every slot feeds all eight layers of its own parameter (the most fed at once).
                if (round % 4 == 0 || (s + round) % 3 != 0)
                {
                    // Adding 7 per round moves every slot to another parameter, which brings fresh
                    // targets into use while the old ones have to be released.
                    route = {(s + round) % kLayers, (s + 7 * round) % kParams, round % 4 == 0 || (s + round) % 2};
                    matrix.setSlotTarget(targetIndex(route.layer, route.param), s);
                    // The target is set first, so the slot moves while its switch from the
                    // previous routing is still in force, and both states of the switch get
                    // exercised.
                    matrix.setSlotAll(s, route.all);
                }
                else
                {
                    // The model is emptied together with the slot's target; the switch need not be
                    // reset because the next routing sets it again.
                    route = {};
                    matrix.setSlotTarget(-1, s);
                }
            }
            EXPECT_EQ(counter.allocations(), 0) << round;
        }
        EXPECT_EQ(mallinfo2().uordblks, heapBefore) << round;

        // Values go out after all routing is done, so every routed slot contributes afresh and
        // whatever remains of an old route shows up as an excess.
        for (int v = 0; v < kVoices; ++v)
            for (int n = 0; n < 3; ++n)
                sources[n].setValue(sourceValue(n, v, round), v);

        // Allocated after both memory checks, so the test's own vectors do not disturb the
        // measurement.
        std::vector<std::vector<float>> expected(targets.size(), std::vector<float>(kVoices, 0.0f));
        for (int s = 0; s < kModSlotCount; ++s)
        {
            const Route& route = routes[s];
            if (route.param < 0) continue;
            for (int layer = 0; layer < kLayers; ++layer)
            {
                if (layer != route.layer && route.all == 0) continue;
                const size_t t = static_cast<size_t>(targetIndex(layer, route.param));
                everFed[t] = 1;
                // Sources are unipolar, so a contribution is depth times value. In round 0, slot 4
                // gives voice 3 of source 1: 0.26 x 0.21 = 0.0546.
                for (int v = 0; v < kVoices; ++v)
                    expected[t][static_cast<size_t>(v)] += depth(s) * sourceValue(s % 3, v, round);
            }
        }
        for (size_t t = 0; t < targets.size(); ++t)
            for (int v = 0; v < kModVoiceCount; ++v)
            {
                // Voices from 6 up never receive a value and must read zero even on targets that
                // are fed.
                const float want = v < kVoices ? expected[t][static_cast<size_t>(v)] : 0.0f;
                ASSERT_NEAR(targets[t]->voiceSums[v], want, 1e-5f)
                    << "round " << round << " target " << t << " voice " << v;
            }
    }
    int fedTargets = 0;
    for (int fed : everFed)
        fedTargets += fed;
    // Guards the test itself: if too few different targets had been fed, the rounds would never
    // have forced the matrix to reuse its storage.
    EXPECT_GT(fedTargets, kModSlotCount * kModLinkedTargetCount);

    // A slot that goes on to feed every layer keeps its target's sums until the next value; the new layers
    // start from zero.
    matrix.setSlotAll(5, 0);
    sources[5 % 3].setValue(0.5f, 2);
    // The last round, 11, left slot 5 on layer 0, parameter 22, so this is index 23. The slot adds
    // 0.275 x 0.5 = 0.1375 for voice 2.
    const int main = matrix.getSlotTarget(5);
    const float before = targets[static_cast<size_t>(main)]->voiceSums[2];
    EXPECT_NE(before, 0.0f);
    matrix.setSlotAll(5, 1);
    EXPECT_EQ(targets[static_cast<size_t>(main)]->voiceSums[2], before);
}

/** Target names are kept by the matrix: many short ones across its storage blocks, one longer than a block, none
    and empty ones, and renames; every name reads back as given, and a rename leaves the old text readable. */
TEST(ModMatrixNames, EveryNameReadsBackAsGiven)
{
    ModMatrix matrix;
    // Index 700 is the long name and multiples of 97, including 0, are empty; the rest are short
    // and differ by number.
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i)
        names.push_back(i == 700       ? std::string(20000, 'x')
                        : i % 97 == 0 ? std::string()
                                      : "Target " + std::to_string(i));
    // Created at full size and never resized, so the addresses given to the matrix stay valid.
    std::vector<ModTarget> targets(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        matrix.addTarget(&targets[i], i == 5 ? nullptr : names[i].c_str(), static_cast<int>(i) + 1, nullptr, 0);
    // Index 5 was added with a null name, which has to read back as an empty text.
    names[5].clear();
    // Fetched before the rename on purpose: the pointer must still read Target 3 afterwards, so a
    // rename may not overwrite the old text in place.
    const char* before = matrix.getTargetName(3);
    matrix.setTargetName(3, "Renamed");
    names[3] = "Renamed";
    // The temporary string is gone once this statement ends, so the later comparison passes only
    // if the matrix keeps its own copy.
    matrix.setTargetName(701, std::string(9000, 'y').c_str());
    names[701] = std::string(9000, 'y');
    EXPECT_STREQ(before, "Target 3");
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_STREQ(matrix.getTargetName(static_cast<int>(i)), names[i].c_str()) << i;
    EXPECT_EQ(matrix.indexOfTargetName("Target 1499", false), 1499);
    // The search must forget the old name, and it must match whole names, since Target 30 is still
    // in the list.
    EXPECT_EQ(matrix.indexOfTargetName("Target 3", false), -1);
}
