/*
 * Checks when a note's modal filter buffers come into being and that playing through them
 * allocates nothing. A modal type set off the audio thread, directly or by reading a patch, has
 * its buffers at once; one set on the audio thread gets them from a pool thread while blocks go
 * on. Each case ends by comparing the rendered samples with those of a part set up directly.
 */
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int kFilterSection = kLayerBase + 300;

/** A part playing a sine on layer A; with a modal type, through slot 1 of the layer's filter section. */
std::unique_ptr<ModulationTestPart> makeSinePart(int modalType = 0)
{
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(44100.0f);
    for (const auto& [id, value] : sineLayerValues())
        part->change(id, value);
    if (modalType != 0)
    {
        part->change(kFilterSection, 1.0f);
        part->change(kFilterSection + 12, intToParam(1));
        part->change(kFilterSection + 13, intToParam(modalType));
    }
    return part;
}

/** Whether every pooled note's filter of layer A holds reserved modal buffers (and no other layer's does). */
bool modalBuffersReserved(SynthEngine& part)
{
    for (int i = 0; i < part.getNotePool().getCount(); ++i)
    {
        const auto& filters = part.getNote(i).ownFilter;
        // Checked on each call, so a polling loop also fails the test if another layer ever
        // reserves buffers.
        for (int layer = 1; layer < 4; ++layer)
            EXPECT_FALSE(filters[layer].module.hasReservedModalBuffers()) << "layer " << layer;
        if (!filters[0].module.hasReservedModalBuffers()) return false;
    }
    // An empty pool answers false; otherwise a part without notes would pass as fully reserved.
    return part.getNotePool().getCount() > 0;
}

/** Plays a note for 20 blocks as the audio thread, counting the allocations from its start on. */
std::vector<float> playNote(ModulationTestPart& part, long& allocations)
{
    const AudioThreadLogScope audio;
    XjAudioBufferStereoBundle bundle;
    std::vector<float> left;
    // Room for 20 full blocks, 2560 samples, is taken before counting starts. The loop collects 7
    // x 128 + 13 x 77 = 1897, so appending never allocates.
    left.reserve(20 * 128);
    // One block runs before the counter exists, which keeps work left waiting by the setup out of
    // the count.
    renderPart(part, bundle, 128);
    AllocationCounter counter;
    EXPECT_NE(part.startNote(60, 100, 0, 0), nullptr);
    for (int b = 0; b < 20; ++b)
        renderPart(part, bundle, b % 3 == 0 ? 128 : 77, &left);
    allocations = counter.allocations();
    return left;
}
} // namespace

TEST(ModalFilterBuffers, APartWithoutModalTypesMakesNoneAndARestoredPatchWithOnePlaysItAtOnce)
{
    auto source = makeSinePart(25);
    EXPECT_TRUE(modalBuffersReserved(*source)) << "chosen off the audio thread: made at once";
    const std::string text = writePatch(*source);

    auto restored = makeSinePart();
    EXPECT_FALSE(modalBuffersReserved(*restored)) << "a part without a modal type makes no modal buffers";
    ASSERT_TRUE(readPatchText(*restored, text, static_cast<int>(0xdfffffff)));
    EXPECT_TRUE(modalBuffersReserved(*restored));

    long allocations = -1;
    const std::vector<float> heard = playNote(*restored, allocations);
    EXPECT_EQ(allocations, 0);
    long sourceAllocations = -1;
    // Compared sample for sample, so both parts must play the same note through the same sequence
    // of block sizes.
    EXPECT_EQ(heard, playNote(*source, sourceAllocations));
    long dryAllocations = -1;
    auto dry = makeSinePart();
    EXPECT_NE(heard, playNote(*dry, dryAllocations)) << "the modal filter is heard";
}

TEST(ModalFilterBuffers, AModalTypeChosenOnTheAudioThreadIsHeardOnceItsBuffersAreMadeInTheBackground)
{
    auto part = makeSinePart();
    {
        // The scope covers the parameter changes as well as the rendering, since the thread that
        // sets the type decides how the buffers are made.
        const AudioThreadLogScope audio;
        XjAudioBufferStereoBundle bundle;
        part->change(kFilterSection, 1.0f);
        part->change(kFilterSection + 12, intToParam(1));
        part->change(kFilterSection + 13, intToParam(25));
        // The buffers are made on a pool thread while the blocks go on.
        for (int b = 0; b < 2000 && !modalBuffersReserved(*part); ++b)
        {
            renderPart(*part, bundle, 128);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(modalBuffersReserved(*part));
    long allocations = -1;
    const std::vector<float> heard = playNote(*part, allocations);
    EXPECT_EQ(allocations, 0);
    long referenceAllocations = -1;
    auto reference = makeSinePart(25);
    // The part has rendered idle blocks that the reference has not, so equality also shows that
    // they leave no trace in the note.
    EXPECT_EQ(heard, playNote(*reference, referenceAllocations));
}
