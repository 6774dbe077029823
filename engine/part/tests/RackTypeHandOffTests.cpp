// Rack unit types chosen on the audio thread (host automation) in a part's racks: the part job builds the new
// unit off the audio thread from the part's stored values, and the slot plays its old unit until then.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/TestEffectUnit.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/testing/AllocationCounter.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
/** The test unit, scaling its input by 1 + P0. */
class HandOffScalingUnit : public TestEffectUnit
{
public:
    using TestEffectUnit::TestEffectUnit;
    void processBuffers(XjAudioBuffer& block) override
    {
        for (uint32_t i = 0; i < block.frameCount; ++i)
        {
            block.left()[i] *= 1.0f + values[0];
            block.right()[i] *= 1.0f + values[0];
        }
    }
};

constexpr int kOldType = 49, kNewType = 50, kEditorType = 121;

/** A rack slot of a part: its type parameter and its rack. */
struct HandOffSlot
{
    const char* name;
    int first;
    int slot;
    EffRack& (*rack)(SynthEngine& part);
};

const HandOffSlot kHandOffSlots[] = {
    {"part rack slot 0", kPartRackBase, 0, [](SynthEngine& p) -> EffRack& { return p.getPartRack(); }},
    {"aux rack slot 2", kAuxRackBase + 2 * 17, 2, [](SynthEngine& p) -> EffRack& { return p.getAuxRack(); }},
    {"layer B rack slot 1", kLayerBase + kLayerStride + 198 + 17, 1,
     [](SynthEngine& p) -> EffRack& { return p.getLayer(1).getRack(); }},
};

/** The gain of the rack's units on a steady signal, once their fades are done. */
float handOffGain(EffRack& rack)
{
    XjAudioBuffer block(2);
    for (int b = 0; b < 100; ++b)
    {
        block.clear(128);
        for (int i = 0; i < 128; ++i)
            block.left()[i] = block.right()[i] = 1.0f;
        rack.process(block, 1);
    }
    return block.left()[127];
}

/** Renders blocks of the part as the audio thread, at least one, until done() or 5 s; answers done(). */
template <typename Done>
bool renderUntil(SynthEngine& part, Done done)
{
    const AudioThreadLogScope audio;
    XjAudioBufferStereoBundle bundle;
    for (int tries = 0; tries < 500; ++tries)
    {
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/**
    Allocations on the audio thread while it renders a block, makes choose() (a rack type choice, say) and
    renders four blocks more.
*/
template <typename Choose>
long audioThreadAllocations(SynthEngine& part, Choose choose)
{
    XjAudioBufferStereoBundle bundle;
    bundle.resizeAndClear(128);
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    const AudioThreadLogScope audio;
    part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
    AllocationCounter::markThisThread(true);
    AllocationCounter counter(true);
    choose();
    for (int b = 0; b < 4; ++b)
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
    const long allocations = counter.allocations();
    AllocationCounter::markThisThread(false);
    return allocations;
}

/** A test part whose reads of a rack unit's preset wait at their start, while held, until let go (at most 5 s). */
class HeldPresetReadPart : public SynthEngine
{
public:
    HeldPresetReadPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4)
    {
        setLoadMask(static_cast<int>(0xdfffffff));
        setSampleRate(48000.0f);
    }
    void archiveEffectUnit(ArchiveElement& archive, int base, bool writing, bool keepHeaderValue,
                           int source) override
    {
        if (!writing && hold.load())
        {
            readStarted.store(true);
            for (int i = 0; i < 500 && !letGo.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SynthEngine::archiveEffectUnit(archive, base, writing, keepHeaderValue, source);
    }
    std::atomic<bool> hold{false}, readStarted{false}, letGo{false};
};

/** The test unit of another sound: it inverts its input and scales it by 1 + P0. */
class HandOffInvertingUnit : public TestEffectUnit
{
public:
    using TestEffectUnit::TestEffectUnit;
    void processBuffers(XjAudioBuffer& block) override
    {
        for (uint32_t i = 0; i < block.frameCount; ++i)
        {
            block.left()[i] *= -(1.0f + values[0]);
            block.right()[i] *= -(1.0f + values[0]);
        }
    }
};

class RackTypeHandOff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int t : {kOldType, kNewType, kEditorType})
            registerEffectUnitClass(t, [](int type) -> EffModule* { return new HandOffScalingUnit(type); });
        ThreadPool::initialize();
    }
    void TearDown() override
    {
        for (int t : {kOldType, kNewType, kEditorType})
            registerEffectUnitClass(t, nullptr);
    }

    /** A part (a plain test part unless given) whose slot holds the old type at P0 0.25, switched on (gain 1.25). */
    std::unique_ptr<SynthEngine> partWithOldUnit(const HandOffSlot& c, std::unique_ptr<SynthEngine> part = nullptr)
    {
        if (part == nullptr) part = makeTestPart();
        part->setParameter(c.first, intToParam(kOldType));
        part->setParameter(c.first + 1, 1.0f);
        part->setParameter(c.first + 2, 0.25f);
        settlePart(*part);
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.25f);
        return part;
    }

    /** Whether the slot holds a unit of type whose P0 is p0. */
    static bool holds(const HandOffSlot& c, SynthEngine& part, int type, float p0)
    {
        EffRack& rack = c.rack(part);
        EffModule* unit = rack.getUnit(c.slot);
        return rack.getSlotType(c.slot) == type && unit != nullptr && unit->getParameter(0) == p0;
    }

    /** Writes the new type's default preset through a part's own preset writer (P0 0.75, switched on); its path. */
    XjString writeNewTypesDefaultPreset()
    {
        XjString presetPath;
        auto writer = partWithOldUnit(kHandOffSlots[0]);
        writer->setParameter(kPartRackBase, intToParam(kNewType));
        writer->setParameter(kPartRackBase + 2, 0.75f);
        writer->getDefaultEffectPresetPath(kNewType, presetPath);
        std::filesystem::create_directories(std::filesystem::path(presetPath.getText()).parent_path());
        EXPECT_NE(writer->saveEffectPresetFile(presetPath.getText(), kPartRackBase), 0);
        return presetPath;
    }
};
} // namespace

TEST_F(RackTypeHandOff, ATypeChosenOnTheAudioThreadIsBuiltOffItFromTheStoredValuesWithoutAllocatingThere)
{
    for (const HandOffSlot& c : kHandOffSlots)
    {
        SCOPED_TRACE(c.name);
        auto part = partWithOldUnit(c);
        const auto choose = [&]
        {
            // The new type's value follows it in the same block; the old unit must not take it.
            part->setParameter(c.first, intToParam(kNewType));
            part->setParameter(c.first + 2, 0.5f);
        };
        EXPECT_EQ(audioThreadAllocations(*part, choose), 0) << "the audio thread allocated";
        EXPECT_TRUE(renderUntil(*part, [&] { return holds(c, *part, kNewType, 0.5f); })) << "built by the job";
        EXPECT_EQ(part->getParameter(c.first), intToParam(kNewType));
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.5f);
        EXPECT_TRUE(c.rack(*part).isSlotActive(c.slot));
    }
}

TEST_F(RackTypeHandOff, AJobThePoolRefusedIsQueuedAgainFromTheNextBlock)
{
    for (const HandOffSlot& c : kHandOffSlots)
    {
        SCOPED_TRACE(c.name);
        auto part = partWithOldUnit(c);
        {
            // The pool's queue is busy: queueing without waiting is refused.
            const std::lock_guard<std::mutex> busy(ThreadPool::pools[0]->mutex);
            std::thread audio(
                [&]
                {
                    const AudioThreadLogScope scope;
                    part->setParameter(c.first, intToParam(kNewType));
                    part->setParameter(c.first + 2, 0.5f);
                });
            audio.join();
        }
        // No job was queued: the slot still plays its old unit, at its own value.
        EXPECT_TRUE(holds(c, *part, kOldType, 0.25f));
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.25f);
        EXPECT_EQ(part->getParameter(c.first), intToParam(kNewType));

        EXPECT_TRUE(renderUntil(*part, [&] { return holds(c, *part, kNewType, 0.5f); })) << "retried and built";
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.5f);
    }
}

TEST_F(RackTypeHandOff, ATypeChosenOffTheAudioThreadReplacesOneStillWaitingToBeBuilt)
{
    const HandOffSlot& c = kHandOffSlots[0];
    auto part = partWithOldUnit(c);
    {
        const std::lock_guard<std::mutex> busy(ThreadPool::pools[0]->mutex);
        std::thread audio(
            [&]
            {
                const AudioThreadLogScope scope;
                part->setParameter(c.first, intToParam(kNewType));
            });
        audio.join();
    }
    // The editor chooses after the host: its choice is built at once, and the job left waiting builds nothing.
    part->setParameter(c.first, intToParam(kEditorType));
    EXPECT_EQ(c.rack(*part).getSlotType(c.slot), kEditorType);
    EXPECT_TRUE(renderUntil(*part,
                            []
                            {
                                int queued = 0;
                                return ThreadPool::getSubPoolStatus(0, &queued, nullptr) == 0 && queued == 0;
                            }));
    EXPECT_EQ(c.rack(*part).getSlotType(c.slot), kEditorType);
    EXPECT_EQ(part->getParameter(c.first), intToParam(kEditorType));
}

TEST_F(RackTypeHandOff, ATypeChosenByNameOnTheAudioThreadIsBuiltOffItWithItsDefaultPresetWithoutAllocatingThere)
{
    const XjString presetPath = writeNewTypesDefaultPreset();
    for (const HandOffSlot& c : kHandOffSlots)
    {
        SCOPED_TRACE(c.name);
        auto part = partWithOldUnit(c);
        const auto choose = [&] { part->setParameter(c.first, 0.0f, getEffectTypeDisplayName(kNewType), 1); };
        EXPECT_EQ(audioThreadAllocations(*part, choose), 0) << "the audio thread allocated (or read the preset)";
        EXPECT_EQ(part->getParameter(c.first), intToParam(kNewType)) << "stored at once";
        EXPECT_TRUE(renderUntil(*part, [&] { return holds(c, *part, kNewType, 0.75f); })) << "built with its preset";
        EXPECT_FLOAT_EQ(part->getParameter(c.first + 2), 0.75f);
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.75f);

        // The name of the type the slot holds changes nothing: the unit keeps its values.
        part->setParameter(c.first + 2, 0.5f);
        {
            const AudioThreadLogScope audio;
            part->setParameter(c.first, 0.0f, getEffectTypeDisplayName(kNewType), 1);
        }
        EXPECT_TRUE(renderUntil(*part, [&] { return holds(c, *part, kNewType, 0.5f); }));
        EXPECT_FLOAT_EQ(part->getParameter(c.first + 2), 0.5f);
    }
    std::filesystem::remove(presetPath.getText());
}

TEST_F(RackTypeHandOff, ARestoredPatchReplacesATypeStillWaitingToBeBuilt)
{
    for (const HandOffSlot& c : kHandOffSlots)
    {
        SCOPED_TRACE(c.name);
        // The saved state: the editor's type at P0 0.75.
        auto saved = partWithOldUnit(c);
        saved->setParameter(c.first, intToParam(kEditorType));
        saved->setParameter(c.first + 2, 0.75f);
        const std::string text = writePatch(*saved);

        auto part = partWithOldUnit(c);
        {
            const std::lock_guard<std::mutex> busy(ThreadPool::pools[0]->mutex);
            std::thread audio(
                [&]
                {
                    const AudioThreadLogScope scope;
                    part->setParameter(c.first, intToParam(kNewType));
                });
            audio.join();
        }
        // Restored after the host's choice: the restored unit plays, and the waiting type is never built.
        ASSERT_TRUE(readPatchText(*part, text, static_cast<int>(0xdfffffff)));
        EXPECT_EQ(c.rack(*part).getSlotType(c.slot), kEditorType) << "built by the read";
        EXPECT_TRUE(renderUntil(*part,
                                []
                                {
                                    int queued = 0;
                                    return ThreadPool::getSubPoolStatus(0, &queued, nullptr) == 0 && queued == 0;
                                }));
        EXPECT_TRUE(holds(c, *part, kEditorType, 0.75f));
        EXPECT_EQ(part->getParameter(c.first), intToParam(kEditorType));
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), 1.75f);
        EXPECT_EQ(writePatch(*part), text) << "what plays is what is saved";
    }
}

TEST_F(RackTypeHandOff, ATypeTheHostChoosesWhileTheTypeBeforeReadsItsDefaultPresetIsTheOneHeardAndStored)
{
    const XjString presetPath = writeNewTypesDefaultPreset();
    registerEffectUnitClass(kEditorType, [](int type) -> EffModule* { return new HandOffInvertingUnit(type); });
    for (const HandOffSlot& c : kHandOffSlots)
    {
        SCOPED_TRACE(c.name);
        auto held = std::make_unique<HeldPresetReadPart>();
        HeldPresetReadPart& reads = *held;
        auto part = partWithOldUnit(c, std::move(held));
        reads.hold.store(true);
        // The host chooses the new type by name: the part job builds it and reads its default preset, held at
        // the read's start; the host chooses another type meanwhile.
        {
            const AudioThreadLogScope audio;
            part->setParameter(c.first, 0.0f, getEffectTypeDisplayName(kNewType), 1);
        }
        ASSERT_TRUE(renderUntil(*part, [&] { return reads.readStarted.load(); }));
        {
            const AudioThreadLogScope audio;
            part->setParameter(c.first, intToParam(kEditorType));
        }
        reads.letGo.store(true);

        // The later choice is built once the read ends, from the values the preset left.
        EXPECT_TRUE(renderUntil(*part, [&] { return holds(c, *part, kEditorType, 0.75f); }));
        EXPECT_TRUE(renderUntil(*part,
                                []
                                {
                                    int queued = 0;
                                    return ThreadPool::getSubPoolStatus(0, &queued, nullptr) == 0 && queued == 0;
                                }));
        EXPECT_TRUE(holds(c, *part, kEditorType, 0.75f));
        EXPECT_EQ(part->getParameter(c.first), intToParam(kEditorType)) << "what is saved";
        EXPECT_FLOAT_EQ(handOffGain(c.rack(*part)), -1.75f) << "what is heard";
    }
    std::filesystem::remove(presetPath.getText());
}
