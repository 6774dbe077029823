// Every effect type meets one sample that is not a number, or is infinite, in the middle of a signal: its
// rack slot passes nothing that is not finite and sounds again at once; and the unit's reset, which the
// rack calls on the audio thread when a unit's block comes out not finite, clears such a value without
// allocating.

#include "effects/rack/EffRack.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;
constexpr int kBlocksBefore = 40;
constexpr int kBlocksAfter = 24;

struct BadSample
{
    const char* name;
    float value;
};
const BadSample kBadSamples[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                 {"infinity", std::numeric_limits<float>::infinity()}};

void setDefaults(int type, const std::function<void(int, float)>& set)
{
    for (int k = 0; k < getEffectParamCount(type); ++k)
        set(k, getEffectParamDefault(type, k));
}

/** Root-mean-square level of frames [from, to) of both channels. */
double rms(const StereoSignal& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    return std::sqrt(sum / double(2 * (to - from)));
}

/** Runs the signal through a one-slot rack holding a unit of type at its defaults, in 128-frame blocks. */
void runSlot(int type, StereoSignal& signal)
{
    EffRack rack(1);
    rack.setSampleRate(kRate);
    rack.setUnitType(0, type);
    setDefaults(type, [&](int k, float v) { rack.setUnitParameter(0, k, v); });
    rack.setSlotActive(0, true);
    XjAudioBuffer block(2);
    for (size_t at = 0; at + kBlock <= signal.size(); at += kBlock)
    {
        const float* in[2] = {signal.left.data() + at, signal.right.data() + at};
        block.copyFromChannels(in, 2, kBlock);
        rack.process(block, 1);
        std::copy(block.left(), block.left() + kBlock, signal.left.begin() + long(at));
        std::copy(block.right(), block.right() + kBlock, signal.right.begin() + long(at));
    }
}
} // namespace

TEST(RackSlotNonFinite, EveryTypesSlotStaysFiniteAndSoundsAgainAfterABadSample)
{
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    const size_t frames = size_t(kBlocksBefore + 1 + kBlocksAfter) * kBlock;
    const size_t badFrame = size_t(kBlocksBefore) * kBlock + 50;
    const size_t nextBlock = size_t(kBlocksBefore + 1) * kBlock;
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        StereoSignal clean = makeNoise(frames, 0.25f);
        runSlot(type, clean);
        for (const BadSample& bad : kBadSamples)
        {
            SCOPED_TRACE(bad.name);
            StereoSignal heard = makeNoise(frames, 0.25f);
            heard.left[badFrame] = bad.value;
            runSlot(type, heard);
            EXPECT_TRUE(allFinite(heard));
            // The block after the fault sounds as it does without the fault (within 6 dB), wherever the
            // clean run sounds at all there.
            const double cleanLevel = rms(clean, nextBlock, nextBlock + kBlock);
            const double heardLevel = rms(heard, nextBlock, nextBlock + kBlock);
            if (cleanLevel > 1e-5)
            {
                EXPECT_GT(heardLevel, 0.5 * cleanLevel);
            }
            const double cleanEnd = rms(clean, frames - 4 * kBlock, frames);
            if (cleanEnd > 1e-5)
            {
                EXPECT_GT(rms(heard, frames - 4 * kBlock, frames), 0.5 * cleanEnd);
            }
        }
    }
}

TEST(RackSlotNonFinite, EveryUnitsResetClearsANonFiniteStateWithoutAllocating)
{
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        for (const BadSample& bad : kBadSamples)
        {
            SCOPED_TRACE(bad.name);
            std::unique_ptr<EffModule> unit(createEffectUnit(type));
            unit->setSampleRate(kRate);
            setDefaults(type, [&](int k, float v) { unit->setParameter(k, v); });
            unit->reset();
            StereoSignal poisoned = makeNoise(size_t(8 * kBlock), 0.25f);
            poisoned.left[3 * kBlock + 50] = bad.value;
            runUnit(*unit, poisoned);
            long allocations = 0;
            {
                AllocationCounter counter;
                unit->reset();
                allocations = counter.allocations();
            }
            EXPECT_EQ(allocations, 0);
            StereoSignal after = makeNoise(size_t(16 * kBlock), 0.25f, 777u);
            runUnit(*unit, after);
            EXPECT_TRUE(allFinite(after));
        }
    }
}
