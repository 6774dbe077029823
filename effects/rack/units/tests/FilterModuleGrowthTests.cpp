// A part whose layers choose the effect-unit filter types: the units are made off the audio thread,
// never while it renders, and take a bounded amount of memory.

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/units/EffFlanger.h"
#include "engine/modulation/FilterModule.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kFilterSection = kLayerBase + 300;
constexpr int kEffectTypes[] = {19, 20, 21, 22, 36, 37};

/** A part playing a sine on layer A with slot 1 of its filter section on (type "Off"). */
std::unique_ptr<ModulationTestPart> makeSinePart()
{
    registerBuiltEffectUnits();
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(44100.0f);
    for (const auto& [id, value] : sineLayerValues())
        part->change(id, value);
    part->change(kFilterSection, 1.0f);
    part->change(kFilterSection + 12, intToParam(1));
    part->change(kFilterSection + 13, intToParam(0));
    return part;
}

/** Whether every made note's module of layer's slot has units for type reserved. */
bool unitsReserved(SynthEngine& part, int layer, int slot, int type)
{
    for (int i = 0; i < part.getNotePool().getCount(); ++i)
        if (part.getNote(i).ownFilter[layer].module.reservedEffectUnitRate(slot, type) <= 0.0f) return false;
    return part.getNotePool().getCount() > 0;
}

/** Bytes the heap holds in use. */
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST(FilterModuleGrowth, EffectTypesChosenOnTheAudioThreadAreMadeInTheBackgroundAndPlayWithoutAllocating)
{
    auto part = makeSinePart();
    {
        // Another thread keeps the pool's queue busy, as other parts' jobs do in a host: a request the audio
        // thread could not queue at once must still be served.
        std::atomic<bool> contending{true};
        std::thread contender(
            [&]
            {
                while (contending.load())
                    for (int i = 0; i < 1000; ++i)
                        ThreadPool::getSubPoolStatus(0, nullptr, nullptr);
            });
        const AudioThreadLogScope audio;
        XjAudioBufferStereoBundle bundle;
        for (const int type : kEffectTypes)
        {
            SCOPED_TRACE(type);
            part->change(kFilterSection + 13, intToParam(type));
            // The background job may wait behind other work on a loaded machine: a bound in time, not blocks.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!unitsReserved(*part, 0, 0, type) && std::chrono::steady_clock::now() < deadline)
            {
                renderPart(*part, bundle, 128);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(unitsReserved(*part, 0, 0, type));
            EXPECT_FALSE(unitsReserved(*part, 1, 0, type)) << "only the layer that chose it";
            EXPECT_FALSE(unitsReserved(*part, 0, 1, type)) << "only the slot that chose it";
        }
        contending.store(false);
        contender.join();
    }
    // Every kind is made: a note started and taken through all six types allocates nothing, and each
    // type changes what is heard (against a twin part left at "Off").
    auto dry = makeSinePart();
    const AudioThreadLogScope audio;
    XjAudioBufferStereoBundle bundle, dryBundle;
    part->change(kFilterSection + 13, intToParam(0));
    renderPart(*part, bundle, 128);
    renderPart(*dry, dryBundle, 128);
    std::vector<float> heard, reference;
    heard.reserve(8 * 128);
    reference.reserve(8 * 128);
    // Only this (the rendering) thread counts: pool workers and the log's writer may allocate beside it.
    AllocationCounter::markThisThread(true);
    AllocationCounter counter(true);
    ASSERT_NE(part->startNote(60, 100, 0, 0), nullptr);
    ASSERT_NE(dry->startNote(60, 100, 0, 0), nullptr);
    for (const int type : kEffectTypes)
    {
        part->change(kFilterSection + 13, intToParam(type));
        heard.clear();
        reference.clear();
        for (int b = 0; b < 8; ++b)
        {
            renderPart(*part, bundle, b % 3 == 0 ? 128 : 77, &heard);
            renderPart(*dry, dryBundle, b % 3 == 0 ? 128 : 77, &reference);
        }
        double difference = 0.0;
        for (size_t i = 0; i < std::min(heard.size(), reference.size()); ++i)
            difference = std::max(difference, std::fabs(double(heard[i]) - double(reference[i])));
        EXPECT_GT(difference, 1e-3) << "type " << type << " is heard";
    }
    EXPECT_EQ(counter.allocations(), 0);
    AllocationCounter::markThisThread(false);
}

TEST(FilterModuleGrowth, EveryLayerAndSlotOnAFlangerTypeStaysWithinItsBound)
{
    // The largest case: both slots of all four layers on flanger types, for every note the part made.
    // Each slot of a note holds two flangers of two comb lines each.
    auto part = makeSinePart();
    const size_t before = heapInUse();
    for (int layer = 0; layer < 4; ++layer)
    {
        const int section = kLayerBase + 300 + layer * kLayerStride;
        part->change(section + 13, intToParam(21));
        part->change(section + 18, intToParam(36));
    }
    const size_t grown = heapInUse() - before;
    const int notes = part->getNotePool().getCount();
    ASSERT_GT(notes, 0);
    for (int layer = 0; layer < 4; ++layer)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_TRUE(unitsReserved(*part, layer, slot, 21)) << layer << " " << slot;
    const size_t lineBytes = sizeof(float) * size_t(EffFlanger::combLineLength(44100.0f));
    const size_t perSlot = 2 * (2 * lineBytes + sizeof(EffFlanger) + 256);
    RecordProperty("notes", notes);
    RecordProperty("bytes", std::to_string(grown));
    std::printf("effect-unit memory: %zu bytes for %d notes x 4 layers x 2 slots (%.1f KB a slot)\n", grown, notes,
                double(grown) / (8.0 * notes * 1024.0));
    EXPECT_LE(grown, size_t(notes) * 8 * perSlot);
    EXPECT_LT(grown, size_t(32) << 20) << "a part stays below 32 MB even with every slot a flanger";
}

TEST(FilterModuleGrowth, AHigherPartRateRemakesTheFlangersForIt)
{
    // A flanger's comb lines are sized for the part's rate: a rise remakes them, a fall keeps them.
    auto part = makeSinePart();
    part->change(kFilterSection + 13, intToParam(20));
    EXPECT_EQ(part->getNote(0).ownFilter[0].module.reservedEffectUnitRate(0, 20), 44100.0f);
    part->setSampleRate(96000.0f);
    EXPECT_TRUE(unitsReserved(*part, 0, 0, 20));
    for (int i = 0; i < part->getNotePool().getCount(); ++i)
        EXPECT_EQ(part->getNote(i).ownFilter[0].module.reservedEffectUnitRate(0, 20), 96000.0f) << i;
    part->setSampleRate(48000.0f);
    EXPECT_EQ(part->getNote(0).ownFilter[0].module.reservedEffectUnitRate(0, 20), 96000.0f);
}

TEST(FilterModuleGrowth, ATypeChosenWhileNotesAreStillMadeReachesEveryNote)
{
    // A part started quickly makes most of its notes in the background; the slot's type flips between "Off"
    // and a flanger meanwhile, and ends on the flanger: every note, early or late, gets its units.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        SynthEngine::setQuickStart(true);
        auto part = makeSinePart();
        SynthEngine::setQuickStart(false);
        const AudioThreadLogScope audio;
        XjAudioBufferStereoBundle bundle;
        part->finishQuickStart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int flip = 0; part->getNotePool().getCount() < Pool::kCapacity && std::chrono::steady_clock::now() < deadline;
             ++flip)
        {
            part->change(kFilterSection + 13, intToParam(flip % 2 == 0 ? 0 : 20));
            renderPart(*part, bundle, 16);
        }
        part->change(kFilterSection + 13, intToParam(20));
        while (!unitsReserved(*part, 0, 0, 20) && std::chrono::steady_clock::now() < deadline)
        {
            renderPart(*part, bundle, 128);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(part->getNotePool().getCount(), Pool::kCapacity);
        ASSERT_TRUE(unitsReserved(*part, 0, 0, 20));
    }
}
