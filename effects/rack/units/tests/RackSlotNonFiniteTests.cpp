// Every effect type meets one sample that is not a number, is infinite, or lies far beyond full scale, in
// the middle of a signal: its rack slot passes nothing that is not finite and sounds again at once, and as
// it does without the fault by the end; and the unit's reset, which the rack calls on the audio thread when
// a unit's block comes out faulty, clears such a value without allocating.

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
constexpr float kSlotRate = 48000.0f;
constexpr int kSlotBlock = 128;
constexpr int kBlocksBefore = 40;
constexpr int kBlocksAfter = 24;

struct BadSample
{
    const char* name;
    float value;
};
const BadSample kBadSamples[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                 {"infinity", std::numeric_limits<float>::infinity()},
                                 {"1e30", 1.0e30f}};

void setDefaults(int type, const std::function<void(int, float)>& set)
{
    for (int k = 0; k < getEffectParamCount(type); ++k)
        set(k, getEffectParamDefault(type, k));
}

/** Root-mean-square level of frames [from, to) of both channels. */
double rmsBetween(const StereoSignal& s, size_t from, size_t to)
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
    rack.setSampleRate(kSlotRate);
    rack.setUnitType(0, type);
    setDefaults(type, [&](int k, float v) { rack.setUnitParameter(0, k, v); });
    rack.setSlotActive(0, true);
    XjAudioBuffer block(2);
    for (size_t at = 0; at + kSlotBlock <= signal.size(); at += kSlotBlock)
    {
        const float* in[2] = {signal.left.data() + at, signal.right.data() + at};
        block.copyFromChannels(in, 2, kSlotBlock);
        rack.process(block, 1);
        std::copy(block.left(), block.left() + kSlotBlock, signal.left.begin() + long(at));
        std::copy(block.right(), block.right() + kSlotBlock, signal.right.begin() + long(at));
    }
}
} // namespace

TEST(RackSlotNonFinite, EveryTypesSlotStaysFiniteAndSoundsAgainAfterABadSample)
{
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    const size_t frames = size_t(kBlocksBefore + 1 + kBlocksAfter) * kSlotBlock;
    const size_t badFrame = size_t(kBlocksBefore) * kSlotBlock + 50;
    const size_t nextBlock = size_t(kBlocksBefore + 1) * kSlotBlock;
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
            const double cleanLevel = rmsBetween(clean, nextBlock, nextBlock + kSlotBlock);
            const double heardLevel = rmsBetween(heard, nextBlock, nextBlock + kSlotBlock);
            if (cleanLevel > 1e-5)
            {
                EXPECT_GT(heardLevel, 0.5 * cleanLevel);
            }
            // By the end it sounds as without the fault, neither silenced nor driven.
            const double cleanEnd = rmsBetween(clean, frames - 4 * kSlotBlock, frames);
            const double heardEnd = rmsBetween(heard, frames - 4 * kSlotBlock, frames);
            if (cleanEnd > 1e-5)
            {
                EXPECT_GT(heardEnd, 0.5 * cleanEnd);
            }
            EXPECT_LT(heardEnd, 2.0 * cleanEnd + 1e-5);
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
            unit->setSampleRate(kSlotRate);
            setDefaults(type, [&](int k, float v) { unit->setParameter(k, v); });
            unit->reset();
            StereoSignal poisoned = makeNoise(size_t(8 * kSlotBlock), 0.25f);
            poisoned.left[3 * kSlotBlock + 50] = bad.value;
            runUnit(*unit, poisoned);
            long allocations = 0;
            {
                AllocationCounter counter;
                unit->reset();
                allocations = counter.allocations();
            }
            EXPECT_EQ(allocations, 0);
            StereoSignal after = makeNoise(size_t(16 * kSlotBlock), 0.25f, 777u);
            runUnit(*unit, after);
            EXPECT_TRUE(allFinite(after));
        }
    }
}
