/*
 * Checks a part's modulation targets, parameter handling and note pool. Each test takes its own
 * part at 48 kHz from makePart, so no part state passes between tests. Where a parameter acts on
 * running objects, setParameter is followed by applyDeferredParameters; applyParameter is checked
 * at once, and change is awaited over rendered blocks.
 */
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<ModulationTestPart> makePart()
{
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(48000.0f);
    return part;
}
} // namespace

TEST(ZadizEriruTest, RegistersTheEnvelopeTargets)
{
    auto part = makePart();
    ModMatrix& matrix = part->getModMatrix();
    for (const char* name :
         {"Voice1 AmpEnv Depth", "Voice4 AmpEnv Depth", "Mod Env 1 Depth", "Mod Env 4 Speed"})
        EXPECT_GE(matrix.indexOfTargetName(name, false), 0) << name;
    EXPECT_LT(matrix.indexOfTargetName("Mod Env 5 Depth", false), 0); // four modulation envelopes
    for (int k = 0; k < 4; ++k)
        for (int offset : {7, 8})
        {
            // Offsets 7 and 8 from each envelope's base must hold handles resting at 0.5; the
            // assert ends the test before a null one is read.
            ModTarget* target = part->findParameterTarget(part->modEnvelopeBase(k) + offset);
            ASSERT_NE(target, nullptr) << k;
            EXPECT_FLOAT_EQ(target->base, 0.5f);
        }
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        for (int id : {b + 308, b + 174, b + 278})
            EXPECT_NE(part->findParameterTarget(id), nullptr) << id;
    }
}

TEST(ZadizEriruTest, ModulationEnvelopeParametersRebuildTheRunningEnvelope)
{
    auto part = makePart();
    const int base = kModEnvelope2Base; // modulation envelope 2
    MultiModeEnvelope* envelope = part->getModEnvelope(1);
    ASSERT_NE(envelope, nullptr);
    // Starting with eight segments, against the four points set below, makes the later count of 4
    // show that the running envelope was rebuilt from the part's shape.
    MultiModeEnvelopeInitializer looping(8);
    looping.loop = 1;
    envelope->start(looping, 1, 0, 0.0f, 48000.0f, 0.0f, 0, 0, 120.0f);
    ASSERT_EQ(envelope->envelope.segmentCount, 8);

    part->getModEnvelopeShape(1).setPointCount(4);
    part->setParameter(base + 3, intToParam(1)); // loop
    part->applyDeferredParameters();
    EXPECT_EQ(envelope->envelope.segmentCount, 4);
}

TEST(ZadizEriruTest, UnusedIdsAreIgnoredAndTheRestPassOn)
{
    auto part = makePart();
    ModTarget unused, spare, lastOfEnvelopes;
    part->registerNamedTarget(&unused, "unused", 2714);
    part->registerNamedTarget(&spare, "spare", 2926);
    part->registerNamedTarget(&lastOfEnvelopes, "beyond", 2901);
    // A base of 0.9 differs from the applied 0.3, so it shows which ids were written and which
    // were skipped.
    for (ModTarget* t : {&unused, &spare, &lastOfEnvelopes})
        t->base = 0.9f;
    part->applyParameter(2714, 0.3f);
    part->applyParameter(2926, 0.3f);
    part->applyParameter(2901, 0.3f); // no sixth envelope there, but still applied
    EXPECT_FLOAT_EQ(unused.base, 0.9f);
    EXPECT_FLOAT_EQ(spare.base, 0.9f);
    EXPECT_FLOAT_EQ(lastOfEnvelopes.base, 0.3f);
}

TEST(ZadizEriruTest, SharedSampleLayersAreNamedByTheirOscillatorType)
{
    auto part = makePart();
    const int typeId = kLayerBase + kLayerStride * 2;
    part->setParameter(typeId, intToParam(9000));
    EXPECT_EQ(part->sharedSampleIndex(2), -1); // no shared sample in this part
    // The stored type stays at 9000 while the count goes to 1, so the index has to follow the
    // current count at each call.
    part->sharedSamples = 1;
    EXPECT_EQ(part->sharedSampleIndex(2), 0);
    part->setParameter(typeId, intToParam(9001)); // a SoundFont preset or an imported sample
    EXPECT_EQ(part->sharedSampleIndex(2), -1);
    EXPECT_EQ(part->sharedSampleIndex(4), -1);
}

TEST(ZadizEriruTest, NotePoolIsSizedByPolyphonyAndGrowsWithoutAllocating)
{
    auto part = makePart();
    NotePool& pool = part->getNotePool();
    const int built = pool.getCount();
    EXPECT_EQ(built, std::min(part->stepped(2496) + 7, 65));
    EXPECT_EQ(part->buildNotePool(), 0); // built once
    EXPECT_EQ(pool.getCount(), built);

    struct Step
    {
        int polyphony, poolSize;
    };
    // The pool wants polyphony + 7 notes, capped at 65: 9 gives 16, 4 would need 11 but keeps 16,
    // 58 gives 65, and 63 would give 70 but stops at 65. The first step also needs the starting
    // pool to hold at most 16.
    for (const Step& step : {Step{9, 16}, Step{4, 16}, Step{58, 65}, Step{63, 65}})
    {
        part->setParameter(2496, intToParam(step.polyphony)); // off the audio thread: makes the notes
        // Counting begins after setParameter, so the allocations for making notes stay out of it.
        AllocationCounter counter;
        part->applyDeferredParameters(); // the audio thread's side
        EXPECT_EQ(counter.allocations(), 0) << step.polyphony;
        EXPECT_EQ(pool.getCount(), step.poolSize) << step.polyphony; // grows, never shrinks
    }
    // No note has been started, so walking the free notes visits the entire pool.
    int pos = 0, seen = 0;
    while (void* note = pool.nextFree(pos))
    {
        auto* product = dynamic_cast<ZadizeriruNote*>(static_cast<PoolableNote*>(note));
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->voiceIndex, pool.indexOf(note)); // numbered in pool order
        ++seen;
    }
    EXPECT_EQ(seen, 65);
}

TEST(ZadizEriruTest, PolyphonyRaisedOnTheAudioThreadGrowsThePoolInTheBackground)
{
    auto part = makePart();
    NotePool& pool = part->getNotePool();
    const int built = pool.getCount();
    // Without room left to grow, the wait below would pass without testing anything.
    ASSERT_LT(built, 65);
    XjAudioBufferStereoBundle bundle;
    {
        const AudioThreadLogScope audio;
        part->change(2496, intToParam(63));
        EXPECT_LE(pool.getCount(), 65);
        // The notes are made on a pool thread; the render takes them in at a block start.
        for (int b = 0; b < 2000 && pool.getCount() < 65; ++b)
        {
            renderPart(*part, bundle, 128);
            // Up to 2000 rounds of at least 1 ms give the pool thread about two seconds before the
            // final check fails.
            if (pool.getCount() < 65) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(pool.getCount(), 65);
}
