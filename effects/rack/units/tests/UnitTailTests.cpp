// A rack stops a unit that reports no tail soon after the sound ends: every unit that still sounds a
// quarter second after its input ended must report a tail.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(UnitTails, EveryUnitThatRingsAfterItsInputEndsReportsATail)
{
    constexpr float kRate = 48000.0f;
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    const size_t input = size_t(kRate) / 2, ring = size_t(kRate) / 2;
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        std::unique_ptr<EffModule> unit(createEffectUnit(type));
        unit->setSampleRate(kRate);
        for (int k = 0; k < getEffectParamCount(type); ++k)
            unit->setParameter(k, getEffectParamDefault(type, k));
        unit->reset();
        StereoSignal signal = makeNoise(input + ring, 0.5f);
        std::fill(signal.left.begin() + long(input), signal.left.end(), 0.0f);
        std::fill(signal.right.begin() + long(input), signal.right.end(), 0.0f);
        runUnit(*unit, signal);
        // Above -80 dBFS from 0.25 s to 0.5 s after the input ended.
        const float late = peakBetween(signal, input + ring / 2, input + ring);
        if (late > 1e-4f)
        {
            EXPECT_GE(unit->getTailKind(), 1) << "peak " << late << " after the input ended";
        }
    }
}
